#pragma once
// The sales history: every sale on this PC, newest first, with the LAN delivery state of its
// queue row; the queue counts, the cashier and delivery-state filters, the LAN resends, the
// lines of one sale, the cloud sales pull and the receipts printed or sent again.
#include "core/async/background_load.h"
#include "core/database/sqlite_db.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "platform/rx.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

class HistoryController : public QObject {
    Q_OBJECT
public:
    // Filter values.
    static inline const QString kSemua = QStringLiteral("semua");
    static inline const QString kTidakDiketahui = QStringLiteral("tidak_diketahui");
    static inline const QString kPending = QStringLiteral("pending");
    static inline const QString kGagal = QStringLiteral("gagal");
    static inline const QString kSukses = QStringLiteral("sukses");

    static inline const QString kPullPath = QStringLiteral("/ekosistem/api_download_transaksi.php");
    static constexpr int kBatasTarikMs = 30000;
    // Tests shorten the pull's wait.
    void setBatasTarikMs(int ms) { m_batasTarikMs = ms; }

    // Starts the first load on the next turn of the event loop.
    explicit HistoryController(QObject *parent = nullptr);
    // Stops the loads still reading (at their next row) and waits for them.
    ~HistoryController() override;

    // The loaded sales: every column of table_transaksi plus lan_status, lan_error,
    // lan_attempts and lan_last_try of the sale's queue row (null without one).
    Rx<RowSet> transactions;
    Rx<bool> isLoading{true};
    Rx<bool> isClientMode{false};
    Rx<bool> isSyncingLan{false};
    Rx<QString> filterStatusLan{kSemua};
    Rx<int> jumlahPending{0};
    Rx<int> jumlahGagal{0};
    Rx<int> jumlahTerkirim{0};
    Rx<QString> filterKasir{kSemua};

    void onInit();

    // Reloads the list and the queue counts here and now; a failure is shown, never thrown.
    // A load still reading in the background is overtaken: its answer is dropped.
    void fetchTransactions();
    // Starts a load on the next turn of the event loop (callers that must not wait); calls
    // made before it runs share that one load. The sales are read off the UI thread, on a
    // read-only connection of its own, in slices (a sale being posted meanwhile waits for
    // one slice at most); `isLoading` stays true until the list has landed. A newer load
    // overtakes it and its answer is dropped. A database held in memory alone, which no
    // second connection can open, is read here instead.
    void fetchTransactionsNanti();
    // One sale just written (posted at the till or applied from a client): its row, with its
    // queue row, joins the loaded list at its place by date and the queue counts follow,
    // without reading every sale again. Before the first load it leaves the sale to that load;
    // while a load reads in the background the sale joins the list that load brings as well.
    // A failure is shown as the load's failure, never thrown.
    void terimaPenjualan(const QString &idTransaksi);
    void _hitungStatusLan(Database &db);

    // Waits for the background reads still running; an answer one leaves is applied by the
    // event loop (or dropped when a newer load overtook it).
    void tungguMuatLatar();
    // Sales read per statement by a background load; tests make it small.
    static constexpr int kBarisSekaliBaca = 2000;
    static void setBarisSekaliBaca(int n);

    static QString namaKasirDari(const QVariantMap &row);
    QString namaKasirDari(size_t row) const;
    QStringList daftarKasir() const;
    // Positions in `transactions` of the rows both filters pass, in list order.
    std::vector<int> filteredIndexes() const;
    // Whether the row at this position of `transactions` passes both filters.
    bool lolosSaringan(size_t row) const;
    QList<QVariantMap> filteredTransactions() const;
    QVariantMap transaksi(size_t row) const { return transactions.get().map(row); }

    // Resends run as tasks; while one runs (isSyncingLan) another press does nothing.
    QCoro::Task<> syncSemuaLan();
    QCoro::Task<> syncSatuLan(QString idTransaksi);

    // The lines of the first sale with this invoice number, each with its goods name.
    // Throws DbError.
    QList<QVariantMap> getTransactionDetails(const QString &noFaktur);

    // Pulls the shop's sales from the cloud service; ends with tarikCloudSelesai.
    void downloadTransaksiCloud();

    // Receipts of a stored sale (history_receipt.h builds their content).
    void prosesCetakUlang(const QVariantMap &row);
    void _cetakThermalHybridDesktop(const QVariantMap &row);
    void shareToWhatsApp(const QVariantMap &row);

    // What the history asks of the LAN send queue; tests replace it.
    struct LanPort {
        std::function<void(Database &)> ensureTable;
        std::function<QCoro::Task<LanSyncRingkasan>()> syncSemua;
        std::function<QCoro::Task<LanKirimHasil>(const QString &)> kirim;
    };
    static void setLanPort(LanPort port); // empty members: the real queue
    static LanPort lanPort();

Q_SIGNALS:
    void tarikCloudSelesai();
    // A row was put into `transactions` at `posisi` (terimaPenjualan); `transactions` does not
    // signal for it, so views insert the one row instead of rebuilding the list.
    void penjualanMasuk(int posisi);

private:
    void terapkanTarikan(const QByteArray &body);
    void selesaiTarik();

    void hitungStatus(const QVariant &status, int delta);

    struct Muatan;
    void mulaiMuatLatar();
    // The one place where a background load's answer reaches the fields.
    void terapkanMuatan(Muatan &muatan);
    // Puts one sale into the loaded list (or replaces it there); false when it read the whole
    // list instead. Throws DbError.
    bool sisipkanPenjualan(Database &db, const QString &idTransaksi);

    // The background loads of the list; the newest one's answer is applied.
    BackgroundLoad m_muat;
    // The number of the background load reading now (0: none), and the sales written
    // while it reads, which its list may lack.
    quint64 m_muatBerjalan = 0;
    QStringList m_tibaSaatMuat;

    QNetworkAccessManager *m_net = nullptr;
    int m_tarikBerjalan = 0;
    int m_batasTarikMs = kBatasTarikMs;
    bool m_muatTerjadwal = false;
    bool m_pernahDimuat = false;
};
