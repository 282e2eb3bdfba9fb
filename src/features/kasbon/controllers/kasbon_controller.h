#pragma once
// The store-credit book: the customers who owe something, their repayments, and the proof
// of a repayment (a Bluetooth thermal receipt or a WhatsApp text to the customer).
#include "core/async/background_load.h"
#include "platform/bluetooth_printer.h"
#include "platform/rx.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

struct PerubahanTabel;

class KasbonController : public QObject {
    Q_OBJECT
public:
    enum class Nota { Lewati, CetakStruk, KirimWA };

    // The dialogs the book needs answered; the screen implements it, tests script it.
    class Ui {
    public:
        virtual ~Ui() = default;
        virtual void tutupDialogBayar() = 0;
        // "Nota Pembayaran": which proof the cashier wants, if any.
        virtual Nota pilihNota() = 0;
        // "Cetak Bukti Kasbon": the chosen printer's address, or none for "Lewati".
        virtual std::optional<QString> pilihPrinter(const QList<BluetoothDevice> &devices) = 0;
    };

    static constexpr int kLebar = 32;

    // Registering the controller loads the list once.
    explicit KasbonController(QObject *parent = nullptr);

    Rx<QList<QVariantMap>> debtors;
    Rx<bool> isLoading{true};
    Rx<QString> bayar;
    // A receipt is on its way to a printer (looking for printers, connecting, writing, and the
    // moment the link stays up after): the screen shows it, and another print is refused.
    Rx<bool> sedangMencetak{false};
    // A repayment is on its way to the file: another one does nothing meanwhile.
    Rx<bool> membayar{false};

    void setUi(Ui *ui) { m_ui = ui; } // not owned
    Ui *ui() const { return m_ui; }

    void fetchDebtors();
    // fetchDebtors on a worker thread; the list shows its rows until the new ones arrive.
    void fetchDebtorsDiLatar();
    // A change notice that names the customers: the book reads them again.
    void terimaPerubahan(const PerubahanTabel &p);
    // Takes the stored rows of one number into the list (a sale moved its credit): in, out or
    // in place, in the order a full fetch would give; falls back to that fetch where it must.
    void terimaMemberBerubah(const QString &noWa);
    // Records a repayment of the amount in `bayar` against the credit shown (`total`), then
    // offers the proof. true when the repayment was recorded. The write runs on the background
    // writer; while it runs another repayment does nothing. The task never throws.
    QCoro::Task<bool> prosesBayarKasbon(QVariantMap member, double total);

    void kirimWAKasbon(const QVariantMap &member, double paid, double remaining);
    // Both end at once, doing nothing, while another print runs.
    QCoro::Task<> cetakStrukKasbonDialog(QVariantMap member, double paid, double remaining);
    QCoro::Task<> eksekusiCetakKasbon(QVariantMap member, QString address, double paid, double remaining);
    static bool checkAndRequestBluetoothPermissions();

    // Tests: how long the link stays up after the receipt is written.
    void setJedaPutusMs(int ms) { m_jedaPutusMs = ms; }

    // The shop header of both proofs, from the first settings row, defaults filled in.
    // Throws when the settings cannot be read.
    static QVariantMap profilToko();
    static double kreditDari(const QVariantMap &row);

    // Pure text and byte rules of the proofs.
    static QString formatRupiahStruk(double amount); // 12500 -> "12.500"
    static QString cMax(const QString &text);
    static QString lMax(const QString &text);
    static QString lrMax(const QString &label, const QString &value);
    static QString teksWA(const QVariantMap &profil, const QVariantMap &member, double paid, double remaining,
                          const QDateTime &waktu);
    static QByteArray bytesStruk(const QVariantMap &profil, const QVariantMap &member, double paid, double remaining,
                                 const QDateTime &waktu);
    // Digits only, a leading 0 becomes 62.
    static QString nomorWA(const QString &nomor);

private:
    QCoro::Task<> cetakKe(QVariantMap member, QString address, double paid, double remaining);

    Ui *m_ui = nullptr;
    int m_jedaPutusMs = 1000;
    BackgroundLoad m_muat; // last: its destructor waits for a read still running
};
