#pragma once
// "Selesaikan Pembayaran": the bill, point redemption, the amount received, the change or the
// shortfall, and the way to post the sale that fits the amount. Each action closes the dialog
// and then emits aksi(isKasbon, potongKasbon) for the checkout.
#include <QColor>
#include <QDialog>

class PosController;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The till's money input rule: digits only, grouped with "." in threes, caret at the end.
// An empty text stays empty; a digit string too long for a 64-bit integer keeps `previous`.
namespace PosCurrencyFormatter {
QString format(const QString &text, const QString &previous);
// Applies the rule to a field as the user edits it.
void attach(QLineEdit *field);
} // namespace PosCurrencyFormatter

class PosPaymentDialog : public QDialog {
    Q_OBJECT
public:
    PosPaymentDialog(PosController *controller, const QColor &primary, QWidget *parent = nullptr);

    double uangDiterima() const { return m_diterima; }
    QLineEdit *bayarField() const { return m_bayar; }

Q_SIGNALS:
    void aksi(bool isKasbon, double potongKasbon);

public Q_SLOTS:
    // Closing is only through the close button or an action; Esc and the window's own close do nothing.
    void reject() override {}

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    void refresh();
    void lunas();
    void potongKasbon();
    void simpanKasbon();
    double kasbonMember() const;
    int poinMember() const;

    PosController *m_c;
    QColor m_primary;
    double m_diterima = 0;
    bool m_fokusAwal = true;

    QFrame *m_kreditBox = nullptr;
    QLabel *m_kreditNama = nullptr;
    QLabel *m_kreditJumlah = nullptr;
    QWidget *m_tukarRow = nullptr;
    QLabel *m_tukarJumlah = nullptr;
    QLabel *m_tagihan = nullptr;
    QFrame *m_poinBox = nullptr;
    QLabel *m_poinLabel = nullptr;
    QCheckBox *m_poinSwitch = nullptr;
    QLineEdit *m_poinField = nullptr;
    QLineEdit *m_bayar = nullptr;
    QFrame *m_kembalianBox = nullptr;
    QLabel *m_kembalian = nullptr;
    QPushButton *m_lunas = nullptr;
    QPushButton *m_potong = nullptr;
    QPushButton *m_kasbon = nullptr;
};
