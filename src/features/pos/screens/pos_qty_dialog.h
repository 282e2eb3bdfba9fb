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

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    void simpan();
    void batal();

    PosController *m_c;
    int m_index;
    QLineEdit *m_field = nullptr;
};
