#pragma once
// "Ubah Jumlah: ...": changes or removes the quantity of one cart line.
#include <QColor>
#include <QDialog>

class PosController;
class QLineEdit;

class PosQtyDialog : public QDialog {
    Q_OBJECT
public:
    PosQtyDialog(PosController *controller, int index, const QColor &primary, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    // Saved or cancelled with the dialog's buttons or Enter (not Esc or a click outside).
    void selesai();
    // A code of the catalogue came in at a scanner's pace: the dialog closed without a change
    // and the code is the next item.
    void scan(const QString &kode);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    void simpan();
    void batal();
    // Whether the field holds a code that came in at a scanner's pace (keys and their Enter or
    // Tab each at most kJedaScanMs apart).
    bool adalahScan() const;

    PosController *m_c;
    int m_index;
    QLineEdit *m_field = nullptr;
    QString m_ketikan; // printable keys since the field was last emptied or opened
    qint64 m_ketikTerakhir = 0;
    bool m_lambat = false; // a key among them came at a person's pace
};
