#pragma once
// The checkout: turns the till's cart into a stored sale in one transaction (header, lines,
// stock in base units, the customer's credit and points), then hands it to the master on a
// client till, refreshes what shows sales, opens the success popup and starts the cloud push.
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>

class Database;
class PosController;

// What the success popup is opened with, in the checkout's order.
struct SuccessPopupArgs {
    QString noFaktur;
    QList<QVariantMap> lines; // a copy of the cart at posting
    QVariantMap profil;       // getProfilTokoLokal
    QString namaKasir;
    double grandTotal = 0;
    double bayar = 0;
    double potongKasbon = 0; // store credit repaid from the change
    double kasbonBaru = 0;   // new credit of a credit sale
    double kasbonLalu = 0;   // the customer's credit before the sale
};

// The payment figures of one checkout, worked out before anything is written.
struct CheckoutFigures {
    double bayar = 0;
    double grandTotal = 0;
    int poinDitukar = 0;
    int poinDiperoleh = 0;
    double kasbonLalu = 0;
    double kekurangan = 0; // grand total - paid
    double kembalian = 0;  // change handed back, less the credit repaid from it
    double kasbonBaru = 0;
};

class CheckoutService : public QObject {
    Q_OBJECT
public:
    explicit CheckoutService(PosController *pos, QObject *parent = nullptr);

    // The run's instance, on the run's PosController (both registered when missing).
    static CheckoutService *instance();

    // Told of every sale this till posts, by id, after the popup is open. The features that
    // show sales install themselves at start-up, so the till includes none of them.
    struct Pengikut {
        const char *nama; // for the console line when it fails
        std::function<void(const QString &idTransaksi)> jalan;
    };
    static QList<Pengikut> &pengikutTerposting();

    // Opens the success popup; the cashier screen installs it. Without one the sale is still
    // posted (and can be shown again by the next checkout call on the same cart).
    using PopupOpener = std::function<void(const SuccessPopupArgs &)>;
    void setPopupOpener(PopupOpener opener) { m_opener = std::move(opener); }

    // The payment dialog's end: posts the cart with the write on the background writer
    // (PenulisLatar), so a lock held by another connection never holds the window: the till
    // shows it is storing (PosController::menyimpan) and takes no second posting until the
    // answer; the popup and the refreshes follow it. A failure leaves the cart as it was.
    // Never throws.
    QCoro::Task<bool> eksekusiTransaksiLatar(bool isKasbon, double potongKasbon);

    // A posting is running: the till's End, Enter and payment actions must do nothing.
    bool sedangMemproses() const { return m_sedangMemproses; }
    // The cart on the till has been stored already; it waits for the popup's finish (or for
    // the cart to be emptied) and is never posted a second time.
    bool sudahDiposting() const { return m_terposting.has_value(); }

    // The popup's finish: empties the cart, the customer and the amount for the next sale.
    void selesaiTransaksi();

    CheckoutFigures hitungAngka(bool isKasbon, double potongKasbon) const;

    // Queues the stored sale `idTransaksi` for the master on the given handle, inside the
    // caller's transaction. Throws when the sale cannot be read back or queued. Each line goes
    // with the unit factor it was sold by (`faktorBaris`, by line id), which no table keeps: the
    // master judges the stock cut by it, whatever its catalogue says by then.
    static void antreKeMaster(Database &db, const QString &idTransaksi, const QString &noFaktur,
                              const QVariant &idMember, int netPoin, const QVariantMap &stokPotong, double tambahKasbon,
                              double potongKasbon, const QString &idBarisMember = {},
                              const QHash<QString, double> &faktorBaris = {});
    // Sends a sale that was queued with its transaction; `gagalAntre` is the queueing's error.
    // Started without waiting: the till goes on while it runs.
    static QCoro::Task<> kirimAntrean(QString idTransaksi, QString noFaktur, QString gagalAntre);
    // The hand-off body for POST /api/simpan_transaksi. Beside the customer's number
    // (`id_member`) it carries the customer's own row id as `id_member_row` (null for a walk-in
    // sale), so that the master moves exactly that customer when several share a number.
    static QVariantMap bodyKirim(const QVariantMap &header, const QList<QVariantMap> &lines, const QVariant &idMember,
                                 double tambahKasbon, double potongKasbon, int netPoin, const QVariantMap &stokPotong,
                                 const QString &idBarisMember = {});
    // Base units sold per goods id.
    static QVariantMap hitungStokPotong(const QList<QVariantMap> &lines);

Q_SIGNALS:
    void transaksiTersimpan(const QString &noFaktur);
    // A stale repayment or redemption was refused: nothing is stored, the customer was read again.
    void transaksiDitolak();

private:
    struct Posted {
        SuccessPopupArgs popup;
    };
    // Everything one posting writes, taken from the till before the write begins.
    struct Rencana {
        CheckoutFigures f;
        bool isKasbon = false;
        double potongKasbon = 0;
        QString noFaktur;
        QString idTransaksi;
        QString namaKasir;
        bool antreLan = false;
        QVariant tenant;
        QVariant device;
        QList<QVariantMap> lines;
        QVariantMap member; // empty for a walk-in customer
        QString now;
    };

    // The checks before a posting; none when nothing is to be stored (the reason is shown).
    // `gerbang`: passes the shift gate first (the caller that awaited it already says false).
    std::optional<Rencana> siapkan(bool isKasbon, double potongKasbon, bool gerbang = true);
    // Stores the sale on `db` in one transaction. Returns the error of queueing the sale for
    // the master (empty when queued or not a client). Touches nothing but `db` and `r`.
    static QString simpan(Database &db, const Rencana &r);
    // A posting that stored nothing: the message, the cart kept.
    void gagalSimpan(std::exception_ptr gagal);
    void setelahSimpan(const Rencana &r, const QString &gagalAntre);
    void bukaPopup(const SuccessPopupArgs &args);

    QPointer<PosController> m_pos;
    PopupOpener m_opener;
    bool m_sedangMemproses = false;
    std::optional<Posted> m_terposting;
};
