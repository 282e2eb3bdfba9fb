// The sales history's data: the load with the queue state, the counts, the cashier list, both
// filters, the lines of a sale, the LAN resends and their messages, and the till's refresh.
#include "features/history/controllers/history_controller.h"
#include "history_fixture.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace HistoryFixture;

namespace {

// Three sales on different days; B and C are queued, C failed; a shift and an old row
// without jenis are queued as well.
void threeSales()
{
    // Sari's name is stored with spaces around it and C's cashier as a dash, so the trimming and
    // the no-cashier rule are both exercised; newest first, the list reads B (01-05), C (01-04), A
    // (01-03).
    sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"), {{k("nama_kasir"), k("  Sari ")}});
    sale(k("B"), k("TRX-B"), k("2025-01-05T09:07:33.120"), {{k("nama_kasir"), k("Budi")}});
    sale(k("C"), k("TRX-C"), k("2025-01-04T08:00:00.000"), {{k("nama_kasir"), k("-")}});
    // B's queue row is delivered (status 1) after one attempt, and C's has failed (status 2) after
    // three attempts with an error text; A has no queue row at all, so its LAN columns come back
    // null.
    queued(k("B"), 1, k("transaksi"), {}, 1, k("2025-01-05T09:08:00.000"));
    queued(k("C"), 2, k("transaksi"), k("Timeout: Master tidak merespons (10.0.0.2)"), 3, k("2025-01-04T08:01:00.000"));
    // Neither row has a sale, so they reach only the counts: the shift row is left out of them,
    // while OLD, whose jenis is null, counts as waiting.
    queued(k("SHIFT-1"), 0, k("shift"));
    queued(k("OLD"), 0, QVariant());
}

// Stands in for the controller's LAN port: each call is recorded, `during` runs inside the call
// while the run is still busy, and `fail` makes the call throw instead of returning `summary` or
// `hasil`.
struct FakeLan {
    int syncCalls = 0;
    QStringList kirimCalls;
    LanSyncRingkasan summary;
    LanKirimHasil hasil = LanKirimHasil::sukses;
    bool fail = false;
    std::function<void()> during;

    // The lambdas capture this, so the FakeLan must stay alive as long as the port is installed;
    // cleanup puts an empty port back after each test.
    void install()
    {
        HistoryController::LanPort p;
        p.syncSemua = [this]() -> QCoro::Task<LanSyncRingkasan> {
            ++syncCalls;
            if (during)
                during();
            // Thrown inside the coroutine, the error reaches the controller when it awaits the
            // task, as a failing LAN run would.
            if (fail)
                throw DbError(k("disk I/O error"));
            co_return summary;
        };
        p.kirim = [this](const QString &id) -> QCoro::Task<LanKirimHasil> {
            kirimCalls << id;
            if (during)
                during();
            if (fail)
                throw DbError(k("disk I/O error"));
            co_return hasil;
        };
        HistoryController::setLanPort(p);
    }
};

// Holds the background load at its first statement whose text contains `at`, until let go;
// statements of the UI thread pass.
struct Tahanan {
    // Part of the SQL text to wait at; it is matched as a substring.
    QString at;
    // `sampai` is released by the held thread once it reaches the statement, for the test to wait
    // on; the held thread then waits on `lepas`.
    QSemaphore sampai, lepas;
    // Set by the first matching statement, so only one statement is ever held and later loads pass
    // freely.
    std::atomic<bool> terpakai{false};

    // It releases more permits than the single hold needs, so calling it from both the test body
    // and its scope guard never leaves a waiter blocked.
    void biarkan() { lepas.release(100); }
};

// The hook captures the shared pointer, so the Tahanan lives as long as the hook stays installed
// on the database.
std::shared_ptr<Tahanan> tahanDi(const QString &at)
{
    auto t = std::make_shared<Tahanan>();
    t->at = at;
    db().readerHook = [t](const QString &sql) {
        // The exchange returns the old flag, so a second matching statement finds it already set
        // and is not held.
        if (QThread::currentThread() == QCoreApplication::instance()->thread() || !sql.contains(t->at) ||
            t->terpakai.exchange(true))
            return;
        t->sampai.release();
        // The wait is capped at 30 s, so a test that fails before letting go still ends instead of
        // hanging.
        t->lepas.tryAcquire(1, 30000);
    };
    return t;
}

// Substrings of the statements a load runs, picking the point to hold or fail at: the list read, a
// later slice after the first, and the queue counts. A hook whose text appears in no statement
// never fires.
const QString kBacaDaftar = QStringLiteral("LEFT JOIN lan_sync_queue");
const QString kIrisanBerikut = QStringLiteral("(t.tanggal, t.rowid) <");
const QString kHitungAntrean = QStringLiteral("GROUP BY status");

// The list and counts of a load read here and now, which every other way must equal.
struct Rujukan {
    RowSet rows;
    int pending, terkirim, gagal;

    // The sale numbers in list order, for comparing with fakturOf of another controller.
    QStringList faktur() const
    {
        QStringList out;
        for (size_t i = 0; i < rows.size(); ++i)
            out << rows.value(i, k("no_faktur")).toString();
        return out;
    }
};

Rujukan rujukan()
{
    // fetchTransactions reads on the calling thread, so the list and counts are already set when
    // it returns.
    HistoryController c;
    c.fetchTransactions();
    return {c.transactions.get(), c.jumlahPending.get(), c.jumlahTerkirim.get(), c.jumlahGagal.get()};
}

} // namespace

class TestHistoryController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Runs after every test function and data row; without it a FakeLan port or a small slice
        // size would carry into the next test.
        HistoryController::setLanPort({});
        HistoryController::setBarisSekaliBaca(HistoryController::kBarisSekaliBaca);
    }

    void firstLoadRunsAfterConstruction()
    {
        TestEnv env;
        threeSales();
        HistoryController c;
        // Right after construction the load is pending but nothing has been read yet, so the list
        // is still empty.
        QVERIFY(c.isLoading.get());
        QVERIFY(c.transactions.get().empty());
        QVERIFY(dimuat(c));
        QVERIFY(!c.isLoading.get());
        QCOMPARE(int(c.transactions.get().size()), 3);
    }

    void loadsRequestedTogetherRunOnce()
    {
        TestEnv env;
        threeSales();
        HistoryController c;
        QSignalSpy loads(&c.isLoading, &RxSignal::changed);
        // The controller's own start and a screen's opening come in the same turn.
        c.fetchTransactionsNanti();
        // A second load would set isLoading true and false again, and the spy would see three
        // changes instead of one.
        c.fetchTransactionsNanti();
        QVERIFY(dimuat(c));
        QCOMPARE(loads.size(), 1); // true from construction, false once
        QCOMPARE(int(c.transactions.get().size()), 3);
    }

    void aNewSaleJoinsTheListWithoutAReload()
    {
        TestEnv env;
        // Client mode is on, as on a till that queues its sales.
        Preferences::setValue(k("is_client_mode"), true);
        threeSales();
        HistoryController c;
        QVERIFY(dimuat(c));
        QSignalSpy reloads(&c.transactions, &RxSignal::changed);
        QSignalSpy inserted(&c, &HistoryController::penjualanMasuk);

        // Between B and C by time, waiting in the queue.
        sale(k("N"), k("TRX-N"), k("2025-01-04T12:00:00.000"));
        queued(k("N"), 0);
        // The controller reads just this sale and puts it in date order; penjualanMasuk carries
        // the index where it landed: B, N, C, A puts N at 1.
        c.terimaPenjualan(k("N"));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][0].toInt(), 1);
        // The row is added without `transactions` signalling a change, so views learn of it only
        // through penjualanMasuk.
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(fakturOf(c.filteredTransactions()), (QStringList{k("TRX-B"), k("TRX-N"), k("TRX-C"), k("TRX-A")}));
        QCOMPARE(c.transaksi(1).value(k("lan_status")).toInt(), 0);
        // Two waiting rows: OLD and N.
        QCOMPARE(c.jumlahPending.get(), 2);

        // The newest sale goes first; told twice (its queue row delivered meanwhile), it is
        // replaced, not listed twice, and the counts move with it.
        sale(k("Z"), k("TRX-Z"), k("2025-02-01T08:00:00.000"));
        queued(k("Z"), 0);
        c.terimaPenjualan(k("Z"));
        QCOMPARE(inserted.last()[0].toInt(), 0);
        db().execute(k("UPDATE lan_sync_queue SET status = 1 WHERE id_transaksi = 'Z'"));
        c.terimaPenjualan(k("Z"));
        // Still two signals: the second notice for Z replaces its row and emits nothing.
        QCOMPARE(inserted.size(), 2);

        // The same list and counts as a full load.
        HistoryController fresh;
        QVERIFY(dimuat(fresh));
        QCOMPARE(fakturOf(c.filteredTransactions()), fakturOf(fresh.filteredTransactions()));
        QCOMPARE(c.transaksi(0), fresh.transaksi(0));
        QCOMPARE(c.jumlahPending.get(), fresh.jumlahPending.get());
        QCOMPARE(c.jumlahTerkirim.get(), fresh.jumlahTerkirim.get());
        QCOMPARE(c.jumlahGagal.get(), fresh.jumlahGagal.get());

        // An id that no sale has changes nothing.
        c.terimaPenjualan(k("HILANG"));
        // Five rows: A, B, C, N and Z.
        QCOMPARE(int(c.transactions.get().size()), 5);
        QVERIFY(env.snacks.isEmpty());
    }

    void aNewSaleBeforeTheFirstLoadWaitsForIt()
    {
        TestEnv env;
        threeSales();
        HistoryController c;
        QSignalSpy inserted(&c, &HistoryController::penjualanMasuk);
        sale(k("N"), k("TRX-N"), k("2025-03-01T08:00:00.000"));
        // The notice comes before the first load has ended, so it adds nothing and emits nothing;
        // the load itself reads N, which was written before it read the list.
        c.terimaPenjualan(k("N"));
        QVERIFY(dimuat(c));
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(fakturOf(c.filteredTransactions()).first(), k("TRX-N"));
        // Four rows: N is listed once, not once by the load and again by the notice.
        QCOMPARE(int(c.transactions.get().size()), 4);
    }

    void theBackgroundLoadListsWhatOneReadLists_data()
    {
        // Rows read per slice of the background load.
        QTest::addColumn<int>("irisan");
        QTest::newRow("one sale a slice") << 1;
        // C, D, E and F share one time, so a slice of two ends between rows of equal date and the
        // next slice must go on by rowid.
        QTest::newRow("slices end inside a run of the same time") << 2;
        QTest::newRow("slices of three") << 3;
        QTest::newRow("one slice") << HistoryController::kBarisSekaliBaca;
    }
    void theBackgroundLoadListsWhatOneReadLists()
    {
        QFETCH(int, irisan);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        // Client mode lets E's queue row count as waiting.
        threeSales();
        // A run of sales of the same time, whose order is by when they were written.
        for (const char *id : {"D", "E", "F"})
            sale(k(id), k("TRX-") + k(id), k("2025-01-04T08:00:00.000"));
        queued(k("E"), 0);
        // Dates that are no valid UTF-8 text (a file written elsewhere): a slice must go on
        // from their stored bytes, not from the text they read as.
        for (const char *id : {"G", "H", "I"})
            sale(k(id), k("TRX-") + k(id), k("2025-01-02T07:00:00.000"));
        db().execute(k("UPDATE table_transaksi SET tanggal = CAST(X'323032352D30312D3032FF' AS TEXT) "
                       "WHERE id IN ('G', 'H', 'I')"));
        // The reference is taken before the slice size changes, so it holds what one read lists:
        // nine rows.
        const Rujukan r = rujukan();
        QCOMPARE(int(r.rows.size()), 9);

        HistoryController::setBarisSekaliBaca(irisan);
        HistoryController c;
        QVERIFY(dimuat(c));
        QCOMPARE(c.transactions.get().columns, r.rows.columns);
        QCOMPARE(fakturOf(c.filteredTransactions()), r.faktur());
        // Comparing whole rows, not only the sale numbers, catches any value, such as those dates,
        // that comes back different after slicing.
        QVERIFY(c.transactions.get().rows == r.rows.rows);
        QCOMPARE(c.jumlahPending.get(), r.pending);
        QCOMPARE(c.jumlahTerkirim.get(), r.terkirim);
        QCOMPARE(c.jumlahGagal.get(), r.gagal);
        QVERIFY(env.snacks.isEmpty());
    }

    void anOvertakenLoadIsDropped_data()
    {
        // Whether the newer load is read on this thread or in the background.
        QTest::addColumn<bool>("langsung");
        QTest::newRow("overtaken by another opening") << false;
        QTest::newRow("overtaken by a load read here and now") << true;
    }
    void anOvertakenLoadIsDropped()
    {
        QFETCH(bool, langsung);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        threeSales();
        HistoryController c;
        QVERIFY(dimuat(c));

        // The older load has read its list (three sales) and waits before the counts.
        const auto tahan = tahanDi(kHitungAntrean);
        // If a check fails and the test returns early, the guard removes the hook, lets the held
        // load go and calls tungguMuatLatar before the controller and the database go away.
        auto lepas = qScopeGuard([&] {
            db().readerHook = nullptr;
            tahan->biarkan();
            c.tungguMuatLatar();
        });
        c.fetchTransactionsNanti();
        // The requested load starts only once queued events are run.
        drain();
        // Waits up to 10 s for the background thread to reach the counts; the load is still marked
        // as loading.
        QVERIFY(tahan->sampai.tryAcquire(1, 10000));
        QVERIFY(c.isLoading.get());

        // A sale written meanwhile, then a newer load that lists it.
        sale(k("E"), k("TRX-E"), k("2025-03-01T10:00:00.000"));
        queued(k("E"), 0);
        db().readerHook = nullptr;
        if (langsung)
            c.fetchTransactions();
        else
            c.fetchTransactionsNanti();
        QVERIFY(dimuat(c));
        const QStringList baru{k("TRX-E"), k("TRX-B"), k("TRX-C"), k("TRX-A")};
        QCOMPARE(fakturOf(c.filteredTransactions()), baru);
        // Two waiting rows: OLD and E.
        QCOMPARE(c.jumlahPending.get(), 2);

        // The older one ends: what it read never reaches the list or the counts.
        QSignalSpy ubah(&c.transactions, &RxSignal::changed);
        QSignalSpy muat(&c.isLoading, &RxSignal::changed);
        tahan->biarkan();
        c.tungguMuatLatar();
        drain();
        // Neither the list nor the loading flag changes: the overtaken load's result is dropped as
        // a whole, including its end of loading.
        QCOMPARE(ubah.size(), 0);
        QCOMPARE(muat.size(), 0);
        QCOMPARE(fakturOf(c.filteredTransactions()), baru);
        QCOMPARE(c.jumlahPending.get(), 2);
        QVERIFY(!c.isLoading.get());
        QVERIFY(env.snacks.isEmpty());
    }

    void aSaleArrivingDuringALoadIsListedOnce_data()
    {
        // Whether the hold is on a reopening, after a finished first load, or on the very first
        // load.
        QTest::addColumn<bool>("dimuatDulu");
        // The statement at which the load is held.
        QTest::addColumn<QString>("titik");
        QTest::addColumn<int>("irisan");
        QTest::addColumn<QString>("tanggal");
        // The index where N must end up: 0 for the newest date, 1 for the date between B and C (B,
        // N, C, A).
        QTest::addColumn<int>("posisi");
        const QString terbaru = k("2025-03-01T08:00:00.000");
        const QString diTengah = k("2025-01-04T12:00:00.000"); // between B and C
        const int irisan = HistoryController::kBarisSekaliBaca;
        QTest::newRow("first load, before it reads") << false << kBacaDaftar << irisan << terbaru << 0;
        QTest::newRow("first load, after it read the list") << false << kHitungAntrean << irisan << terbaru << 0;
        QTest::newRow("reopening, before it reads") << true << kBacaDaftar << irisan << terbaru << 0;
        QTest::newRow("reopening, after it read the list") << true << kHitungAntrean << irisan << terbaru << 0;
        QTest::newRow("reopening, an older sale after the list") << true << kHitungAntrean << irisan << diTengah << 1;
        // The next slices still reach the place of the sale, so the load reads it as well.
        QTest::newRow("reopening, an older sale between slices") << true << kIrisanBerikut << 1 << diTengah << 1;
        // With slices of one, the first slice read only B; N is newer than B, so the later slices,
        // which go on below B, never reach it and it must come into the list another way.
        QTest::newRow("first load, a newer sale between slices") << false << kIrisanBerikut << 1 << terbaru << 0;
    }
    void aSaleArrivingDuringALoadIsListedOnce()
    {
        QFETCH(bool, dimuatDulu);
        QFETCH(QString, titik);
        QFETCH(int, irisan);
        QFETCH(QString, tanggal);
        QFETCH(int, posisi);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        threeSales();
        HistoryController::setBarisSekaliBaca(irisan);

        std::shared_ptr<Tahanan> tahan;
        // On a first load the hook must be in place before the constructor starts the load.
        if (!dimuatDulu)
            tahan = tahanDi(titik);
        HistoryController c;
        auto lepas = qScopeGuard([&] {
            db().readerHook = nullptr;
            if (tahan)
                tahan->biarkan();
            c.tungguMuatLatar();
        });
        // On a reopening the first load ends unheld, and only the next one is held.
        if (dimuatDulu) {
            QVERIFY(dimuat(c));
            tahan = tahanDi(titik);
            c.fetchTransactionsNanti();
        }
        drain();
        // Waits up to 10 s for the load to reach its hold point.
        QVERIFY(tahan->sampai.tryAcquire(1, 10000));
        QVERIFY(c.isLoading.get());

        // Posted at the till (or applied from a client) while the load is held.
        QSignalSpy masuk(&c, &HistoryController::penjualanMasuk);
        sale(k("N"), k("TRX-N"), tanggal);
        queued(k("N"), 0);
        // The notice arrives while the load is held at its hold point.
        c.terimaPenjualan(k("N"));
        if (dimuatDulu) {
            // The list shown meanwhile takes it at once.
            QCOMPARE(masuk.size(), 1);
            QCOMPARE(masuk[0][0].toInt(), posisi);
            QCOMPARE(fakturOf(c.filteredTransactions()).count(k("TRX-N")), 1);
        } else {
            // Before the first load ends nothing is shown, and the notice adds nothing yet.
            QVERIFY(c.transactions.get().empty());
        }

        db().readerHook = nullptr;
        // Once let go, the held load must end with N listed once and in place.
        tahan->biarkan();
        QVERIFY(dimuat(c));
        const QStringList faktur = fakturOf(c.filteredTransactions());
        QCOMPARE(faktur.count(k("TRX-N")), 1);
        QCOMPARE(faktur.indexOf(k("TRX-N")), posisi);
        // The end state must equal a load read from scratch now, row for row.
        const Rujukan r = rujukan();
        QCOMPARE(c.transactions.get().columns, r.rows.columns);
        QVERIFY(c.transactions.get().rows == r.rows.rows);
        QCOMPARE(c.jumlahPending.get(), r.pending);
        QCOMPARE(c.jumlahTerkirim.get(), r.terkirim);
        QCOMPARE(c.jumlahGagal.get(), r.gagal);
        // Two waiting rows: OLD and N.
        QCOMPARE(c.jumlahPending.get(), 2);
        QVERIFY(env.snacks.isEmpty());
    }

    void aFailedBackgroundLoadIsShown_data()
    {
        QTest::addColumn<bool>("dimuatDulu");
        QTest::addColumn<QString>("gagalDi");
        QTest::newRow("first load, the list") << false << kBacaDaftar;
        QTest::newRow("first load, the counts") << false << kHitungAntrean;
        QTest::newRow("reopening, the list") << true << kBacaDaftar;
        QTest::newRow("reopening, the counts") << true << kHitungAntrean;
        QTest::newRow("reopening, a later slice") << true << kIrisanBerikut;
    }
    void aFailedBackgroundLoadIsShown()
    {
        QFETCH(bool, dimuatDulu);
        QFETCH(QString, gagalDi);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        threeSales();
        // Slices of one give three sales three reads, so there is a later slice to fail at.
        HistoryController::setBarisSekaliBaca(1);
        // Any statement the hook sees whose text contains `gagalDi` throws; the error text becomes
        // part of the snack.
        const auto gagalkan = [gagalDi] {
            db().readerHook = [gagalDi](const QString &sql) {
                if (sql.contains(gagalDi))
                    throw DbError(k("disk I/O error"));
            };
        };
        // Removes the hook even if a check fails, so the fault never reaches the next test.
        auto restore = qScopeGuard([] { db().readerHook = nullptr; });
        if (!dimuatDulu)
            gagalkan();
        HistoryController c;
        if (dimuatDulu) {
            QVERIFY(dimuat(c));
            gagalkan();
            // Added after the list was read: the failed load must not show it.
            sale(k("E"), k("TRX-E"), k("2025-03-01T10:00:00.000"));
            c.fetchTransactionsNanti();
        }
        QVERIFY(dimuat(c));
        // Exactly one red snack with the error text, and the loading flag is cleared.
        QCOMPARE(env.snackTexts(), QStringList{k("Error|Gagal memuat riwayat: disk I/O error")});
        QCOMPARE(env.snacks.last().tone, Tone::Red);
        QVERIFY(!c.isLoading.get());
        // The list and counts shown stay as they were.
        const QStringList sebelum = dimuatDulu ? QStringList{k("TRX-B"), k("TRX-C"), k("TRX-A")} : QStringList{};
        QCOMPARE(fakturOf(c.filteredTransactions()), sebelum);
        QCOMPARE(c.jumlahPending.get(), dimuatDulu ? 1 : 0);
        QCOMPARE(c.jumlahGagal.get(), dimuatDulu ? 1 : 0);

        // The next load, without the fault, lists every sale.
        db().readerHook = nullptr;
        c.fetchTransactionsNanti();
        QVERIFY(dimuat(c));
        // Four rows with E on a reopening; the load that succeeds adds no snack of its own.
        QCOMPARE(int(c.transactions.get().size()), dimuatDulu ? 4 : 3);
        QCOMPARE(env.snacks.size(), 1);
    }

    void aNewSaleThatCannotBeReadIsShown()
    {
        TestEnv env;
        threeSales();
        HistoryController c;
        QVERIFY(dimuat(c));
        // Only the read of a single sale by id fails; the load's statements pass.
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("WHERE t.id = ?")))
                throw DbError(k("disk I/O error"));
        };
        auto restore = qScopeGuard([] { db().beforeStatement = {}; });
        // A is already listed.
        c.terimaPenjualan(k("A"));
        QVERIFY(env.hasSnack(k("Error"), k("Gagal memuat riwayat: disk I/O error")));
        // The list keeps its three rows, and the error is shown with the same text as a failed
        // load.
        QCOMPARE(int(c.transactions.get().size()), 3);
    }

    void loadsEverySaleNewestFirstWithItsQueueRow()
    {
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        threeSales();
        // A soft-deleted sale is still listed.
        sale(k("D"), k("TRX-D"), k("2024-12-31T23:59:00.000"), {{k("deleted_at"), k("2025-01-01T00:00:00.000")}});
        HistoryController c;
        QVERIFY(dimuat(c));

        QVERIFY(c.isClientMode.get());
        const QList<QVariantMap> rows = c.filteredTransactions();
        QCOMPARE(fakturOf(rows), (QStringList{k("TRX-B"), k("TRX-C"), k("TRX-A"), k("TRX-D")}));
        QCOMPARE(rows[0].value(k("lan_status")).toInt(), 1);
        QCOMPARE(rows[0].value(k("lan_attempts")).toInt(), 1);
        QCOMPARE(rows[0].value(k("lan_last_try")).toString(), k("2025-01-05T09:08:00.000"));
        QVERIFY(rows[0].value(k("lan_error")).isNull());
        QCOMPARE(rows[1].value(k("lan_status")).toInt(), 2);
        QCOMPARE(rows[1].value(k("lan_error")).toString(), k("Timeout: Master tidak merespons (10.0.0.2)"));
        QCOMPARE(rows[1].value(k("lan_attempts")).toInt(), 3);
        // A has no queue row, so every LAN column is null.
        for (const char *col : {"lan_status", "lan_error", "lan_attempts", "lan_last_try"})
            QVERIFY2(rows[2].value(k(col)).isNull(), col);
        // Every column of the sale comes along.
        QCOMPARE(rows[0].value(k("grand_total")).toDouble(), 10000.0);
        QCOMPARE(rows[0].value(k("id_device")).toString(), k("T-UTAMA"));

        // Sales only, whatever the filters: the shift is left out, the row without jenis counts.
        QCOMPARE(c.jumlahPending.get(), 1);
        QCOMPARE(c.jumlahTerkirim.get(), 1);
        QCOMPARE(c.jumlahGagal.get(), 1);
        // A new load with the failed filter set still counts every queue state.
        c.filterStatusLan = HistoryController::kGagal;
        c.fetchTransactions();
        QCOMPARE(c.jumlahPending.get(), 1);
    }

    void emptyHistoryOnAPcThatNeverQueued()
    {
        TestEnv env;
        HistoryController c;
        QVERIFY(dimuat(c));
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(c.transactions.get().empty());
        QVERIFY(c.daftarKasir().isEmpty());
        QVERIFY(c.filteredTransactions().isEmpty());
        QCOMPARE(c.jumlahPending.get() + c.jumlahGagal.get() + c.jumlahTerkirim.get(), 0);
        // Client mode defaults to off when no preference is set.
        QVERIFY(!c.isClientMode.get());
    }

    void queueStatesOtherThanTheThreeAreNotCounted()
    {
        TestEnv env;
        // Rows queued with the fixture's default jenis; the two at status 0 count as waiting.
        queued(k("X1"), 0);
        queued(k("X2"), 0);
        // Status 7 is none of the three states, so no count includes it.
        queued(k("X3"), 7);
        HistoryController c;
        QVERIFY(dimuat(c));
        QCOMPARE(c.jumlahPending.get(), 2);
        QCOMPARE(c.jumlahGagal.get(), 0);
        QCOMPARE(c.jumlahTerkirim.get(), 0);
    }

    void cashierNames_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("name");
        // Surrounding spaces are trimmed off the stored name.
        QTest::newRow("trimmed") << QVariant(k("  Sari  ")) << k("Sari");
        QTest::newRow("dash") << QVariant(k("-")) << QString();
        QTest::newRow("blank") << QVariant(k("   ")) << QString();
        QTest::newRow("missing") << QVariant() << QString();
        // The dash is trimmed first and only then recognised, so it still means no name.
        QTest::newRow("dash with spaces") << QVariant(k(" - ")) << QString();
    }
    void cashierNames()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, name);
        QCOMPARE(HistoryController::namaKasirDari(QVariantMap{{k("nama_kasir"), stored}}), name);
        // A map without nama_kasir gives an empty name as well.
        QCOMPARE(HistoryController::namaKasirDari(QVariantMap{}), QString());
    }

    void cashierListIsDistinctAndSortedWithoutCase()
    {
        TestEnv env;
        // Trimmed and without the dash and the blank, these leave five distinct names; budi and
        // Budi both stay because the comparison is case-sensitive.
        const QStringList stored{k("budi"), k(" Sari"), k("Sari "), k("-"), k(""), k("Andi"), k("Budi"), k("citra")};
        int i = 0;
        for (const QString &n : stored) {
            // i % 9 + 1 gives each sale its own day: i = 7 gives 8, so "2025-01-08".
            sale(k("S%1").arg(i), k("TRX-%1").arg(i), k("2025-01-0%1T10:00:00.000").arg(i % 9 + 1),
                 {{k("nama_kasir"), n}});
            ++i;
        }
        sale(k("N"), k("TRX-N"), k("2025-02-01T10:00:00.000"), {{k("nama_kasir"), QVariant()}});
        HistoryController c;
        QVERIFY(dimuat(c));
        const QStringList names = c.daftarKasir();
        // Five names: the dash, the blank and N's null name add none.
        QCOMPARE(names.size(), 5);
        QCOMPARE(names.first(), k("Andi"));
        // The sort ignores case, so the order between budi and Budi is not fixed; either may come
        // first.
        QVERIFY(names.indexOf(k("budi")) >= 1 && names.indexOf(k("budi")) <= 2);
        QVERIFY(names.indexOf(k("Budi")) >= 1 && names.indexOf(k("Budi")) <= 2);
        // Sorted without case: citra comes before Sari.
        QCOMPARE(names.mid(3), (QStringList{k("citra"), k("Sari")}));

        // The list covers every loaded row, not only those the filter passes.
        c.filterKasir = k("Andi");
        // The list is built from every loaded row, so the cashier filter has no effect on it.
        QCOMPARE(c.daftarKasir().size(), 5);
    }

    void filters_data()
    {
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("kasir");
        // LAN state filter: semua, sukses, gagal, pending or any other text.
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{k("TRX-B"), k("TRX-C"), k("TRX-A")};
        QTest::newRow("everything") << true << k("semua") << k("semua") << all;
        QTest::newRow("trimmed name") << true << k("Sari") << k("semua") << QStringList{k("TRX-A")};
        // The cashier filter matches exactly: only Budi is stored, so budi finds nothing.
        QTest::newRow("case counts") << true << k("budi") << k("semua") << QStringList{};
        // The no-cashier value picks sales whose name is empty after the rules of namaKasirDari,
        // here C's dash.
        QTest::newRow("no cashier") << true << k("tidak_diketahui") << k("semua") << QStringList{k("TRX-C")};
        QTest::newRow("delivered") << true << k("semua") << k("sukses") << QStringList{k("TRX-B")};
        QTest::newRow("failed") << true << k("semua") << k("gagal") << QStringList{k("TRX-C")};
        // The only waiting rows are the shift and OLD, which have no sale, and unqueued A has no
        // state at all.
        QTest::newRow("waiting: unqueued sales drop out") << true << k("semua") << k("pending") << QStringList{};
        // Budi's sale B was delivered, not failed, so both filters together pass nothing.
        QTest::newRow("both filters") << true << k("Budi") << k("gagal") << QStringList{};
        QTest::newRow("unknown state value") << true << k("semua") << k("lain") << all;
        QTest::newRow("not a client: state ignored") << false << k("semua") << k("gagal") << all;
        // Outside client mode only the cashier filter counts: Budi's B passes although it was
        // delivered.
        QTest::newRow("not a client: cashier applies") << false << k("Budi") << k("pending") << QStringList{k("TRX-B")};
    }
    void filters()
    {
        QFETCH(bool, client);
        QFETCH(QString, kasir);
        QFETCH(QString, lan);
        QFETCH(QStringList, expected);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), client);
        threeSales();
        HistoryController c;
        QVERIFY(dimuat(c));
        c.filterKasir = kasir;
        c.filterStatusLan = lan;
        QCOMPARE(fakturOf(c.filteredTransactions()), expected);
    }

    void aFailedLoadKeepsThePreviousList()
    {
        TestEnv env;
        threeSales();
        HistoryController c;
        QVERIFY(dimuat(c));
        QCOMPARE(int(c.transactions.get().size()), 3);
        const int pending = c.jumlahPending.get();

        // The counts statement fails after the list has been read, on this thread.
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("GROUP BY status")))
                throw DbError(k("database is locked"));
        };
        auto restore = qScopeGuard([] { db().beforeStatement = nullptr; });
        // E is written first; the failed load must not show it.
        sale(k("E"), k("TRX-E"), k("2025-03-01T10:00:00.000"));
        c.fetchTransactions();
        QVERIFY(env.hasSnack(k("Error"), k("Gagal memuat riwayat: database is locked")));
        QCOMPARE(env.snacks.last().tone, Tone::Red);
        // The list keeps its three rows without E, and the counts keep their earlier value.
        QCOMPARE(int(c.transactions.get().size()), 3);
        QCOMPARE(c.jumlahPending.get(), pending);
        QVERIFY(!c.isLoading.get());
    }

    void linesOfASale()
    {
        TestEnv env;
        goods(k("g1"), k("Kopi"));
        sale(k("A"), k("TRX-1"), k("2025-01-03T10:00:00.000"));
        // Two sales share one number; only one sale's lines may come back.
        sale(k("A2"), k("TRX-1"), k("2025-01-04T10:00:00.000")); // the same number twice
        line(k("l1"), k("A"), k("g1"), 2, k("Pcs"), 1000);
        // Its goods row does not exist, so the line has no goods name.
        line(k("l2"), k("A"), k("gone"), 1.5, k("Kg"), 12000);
        line(k("l3"), k("A2"), k("g1"), 9, k("Pcs"), 1000);
        HistoryController c;
        QVERIFY(dimuat(c));

        QVERIFY(c.getTransactionDetails(k("TRX-404")).isEmpty());
        QList<QVariantMap> lines = c.getTransactionDetails(k("TRX-1"));
        // A's two lines come back; A2's nine-unit line does not.
        QCOMPARE(lines.size(), 2);
        // The lines come back in no fixed order, so they are sorted by id before checking.
        std::sort(lines.begin(), lines.end(),
                  [](const QVariantMap &a, const QVariantMap &b) { return a.value(k("id")).toString() < b.value(k("id")).toString(); });
        QCOMPARE(lines[0].value(k("nama_barang")).toString(), k("Kopi"));
        QCOMPARE(lines[0].value(k("qty")).toDouble(), 2.0);
        // 2 × 1000 = 2000.
        QCOMPARE(lines[0].value(k("subtotal")).toDouble(), 2000.0);
        QVERIFY(lines[1].value(k("nama_barang")).isNull());
        QCOMPARE(lines[1].value(k("satuan")).toString(), k("Kg"));

        // Here the error is not turned into a snack: getTransactionDetails lets the DbError out to
        // its caller.
        db().beforeStatement = [](const QString &) { throw DbError(k("no such table")); };
        auto restore = qScopeGuard([] { db().beforeStatement = nullptr; });
        QVERIFY_THROWS_EXCEPTION(DbError, c.getTransactionDetails(k("TRX-1")));
    }

    void resendAllReportsItsSummary_data()
    {
        QTest::addColumn<int>("berhasil");
        QTest::addColumn<int>("gagal");
        // Sales still waiting, not tried yet in this run.
        QTest::addColumn<int>("sisa");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("ms");
        // The master cannot be reached: red, and the unsent count is gagal plus sisa, 1 + 2 = 3.
        QTest::newRow("master down") << 1 << 1 << 2 << true << k("Master Tidak Terjangkau")
                                     << k("Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala. 1 berhasil, 3 belum terkirim.")
                                     << int(Tone::Red) << 5000;
        // Some sends refused: orange, pointing at the Gagal badge.
        QTest::newRow("some refused") << 2 << 1 << 0 << false << k("Sebagian Gagal")
                                      << k("2 berhasil, 1 gagal. Tap badge \"Gagal\" untuk melihat penyebabnya.")
                                      << int(Tone::Orange) << 5000;
        // Everything delivered: green, shown for 3000 ms rather than 5000.
        QTest::newRow("all delivered") << 3 << 0 << 0 << false << k("Sync Selesai")
                                       << k("3 transaksi berhasil masuk ke Master.") << int(Tone::Green) << 3000;
        // Nothing was sent: no snack at all.
        QTest::newRow("nothing to send") << 0 << 0 << 0 << false << QString() << QString() << 0 << 0;
    }
    void resendAllReportsItsSummary()
    {
        QFETCH(int, berhasil);
        QFETCH(int, gagal);
        QFETCH(int, sisa);
        QFETCH(bool, unreachable);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, tone);
        QFETCH(int, ms);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"));
        queued(k("A"), 2);
        HistoryController c;
        QVERIFY(dimuat(c));

        FakeLan lan;
        lan.summary = {berhasil, gagal, sisa, unreachable};
        // The queue changes during the run; the list must show it afterwards.
        lan.during = [] { db().execute(k("UPDATE lan_sync_queue SET status = 1 WHERE id_transaksi = 'A'")); };
        lan.install();
        // Drops any snacks from the load, so only the run's own message is counted.
        env.snacks.clear();
        c.syncSemuaLan();

        QCOMPARE(lan.syncCalls, 1);
        // The flag is cleared once the run ends.
        QVERIFY(!c.isSyncingLan.get());
        // The list is read again off the UI thread.
        QVERIFY(dimuat(c));
        // The list was read again after the run, so it shows the change made during it.
        QCOMPARE(c.transaksi(0).value(k("lan_status")).toInt(), 1);
        QCOMPARE(c.jumlahTerkirim.get(), 1);
        if (title.isEmpty()) {
            QVERIFY(env.snacks.isEmpty());
            return;
        }
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, title);
        QCOMPARE(env.snacks[0].message, message);
        QCOMPARE(int(env.snacks[0].tone), tone);
        QCOMPARE(env.snacks[0].durationMs, ms);
        // Text is white in every tone.
        QCOMPARE(env.snacks[0].textColor, QColor(Qt::white));
    }

    void resendOneSale_data()
    {
        QTest::addColumn<int>("hasil");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tone");
        QTest::newRow("delivered") << int(LanKirimHasil::sukses) << k("Berhasil") << k("Transaksi masuk ke Master.")
                                   << int(Tone::Green);
        // Refused, unreachable and no queue row all share one red message.
        QTest::newRow("refused") << int(LanKirimHasil::ditolak) << k("Masih Gagal")
                                 << k("Tap badge \"Gagal\" untuk melihat penyebabnya.") << int(Tone::Red);
        QTest::newRow("unreachable") << int(LanKirimHasil::tidakTerjangkau) << k("Masih Gagal")
                                     << k("Tap badge \"Gagal\" untuk melihat penyebabnya.") << int(Tone::Red);
        QTest::newRow("no queue row") << int(LanKirimHasil::tidakAda) << k("Masih Gagal")
                                      << k("Tap badge \"Gagal\" untuk melihat penyebabnya.") << int(Tone::Red);
    }
    void resendOneSale()
    {
        QFETCH(int, hasil);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, tone);
        TestEnv env;
        sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"));
        queued(k("A"), 2);
        HistoryController c;
        QVERIFY(dimuat(c));
        FakeLan lan;
        lan.hasil = LanKirimHasil(hasil);
        // The attempt count changes during the send; the list read afterwards must show 4.
        lan.during = [] { db().execute(k("UPDATE lan_sync_queue SET attempts = 4 WHERE id_transaksi = 'A'")); };
        lan.install();
        c.syncSatuLan(k("A"));
        QCOMPARE(lan.kirimCalls, QStringList{k("A")});
        QVERIFY(dimuat(c));
        QCOMPARE(c.transaksi(0).value(k("lan_attempts")).toInt(), 4);
        QVERIFY(!c.isSyncingLan.get());
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, title);
        QCOMPARE(env.snacks[0].message, message);
        QCOMPARE(int(env.snacks[0].tone), tone);
    }

    void resendsDoNotOverlap()
    {
        TestEnv env;
        HistoryController c;
        QVERIFY(dimuat(c));
        FakeLan lan;
        lan.summary = {1, 0, 0, false};
        // A second click while the run is busy (its sends spin the event loop).
        lan.during = [&] {
            if (lan.syncCalls + lan.kirimCalls.size() == 1) {
                QVERIFY(c.isSyncingLan.get());
                // Both clicks come while the run holds the flag, so neither starts: syncCalls
                // stays 1 and kirim is never called.
                c.syncSemuaLan();
                c.syncSatuLan(k("A"));
            }
        };
        lan.install();
        c.syncSemuaLan();
        QCOMPARE(lan.syncCalls, 1);
        QVERIFY(lan.kirimCalls.isEmpty());
        // One snack, from the first run only.
        QCOMPARE(env.snacks.size(), 1);

        env.snacks.clear();
        // With the earlier run over, a single resend goes ahead: the counted calls now total two,
        // so `during` does nothing.
        c.syncSatuLan(k("A"));
        QCOMPARE(lan.syncCalls, 1);
        QCOMPARE(lan.kirimCalls, QStringList{k("A")});
        QCOMPARE(env.snacks.size(), 1);
    }

    void resendsThroughTheRealQueue()
    {
        TestEnv env;
        // The service state is reset before and after, so queue state does not pass between tests.
        LanSyncService::resetUntukUji();
        auto reset = qScopeGuard([] { LanSyncService::resetUntukUji(); });
        Preferences::setValue(k("is_client_mode"), true);
        sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"));
        // No FakeLan is installed, so the resends go through LanSyncService.
        LanSyncService::enqueue(k("A"), k("TRX-A"), {{k("transaksi"), QVariantMap{}}});
        HistoryController c;
        QVERIFY(dimuat(c));
        QCOMPARE(c.jumlahPending.get(), 1);

        // No master address on this PC: the send is recorded as failed and the list shows it.
        c.syncSatuLan(k("A"));
        QVERIFY(env.hasSnack(k("Masih Gagal")));
        QVERIFY(dimuat(c));
        QCOMPARE(c.transaksi(0).value(k("lan_status")).toInt(), LanSyncService::kGagal);
        QCOMPARE(c.transaksi(0).value(k("lan_attempts")).toInt(), 1);
        QCOMPARE(c.transaksi(0).value(k("lan_error")).toString(), k("IP Master belum diatur di perangkat ini"));
        QCOMPARE(c.jumlahGagal.get(), 1);
        QCOMPARE(c.jumlahPending.get(), 0);

        env.snacks.clear();
        // The run reaches no master: 0 delivered and A still unsent, and its attempt count goes to
        // 2.
        c.syncSemuaLan();
        QCOMPARE(env.snackTexts(),
                 QStringList{k("Master Tidak Terjangkau|Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala. "
                               "0 berhasil, 1 belum terkirim.")});
        QVERIFY(dimuat(c));
        QCOMPARE(c.transaksi(0).value(k("lan_attempts")).toInt(), 2);
    }

    void aFailingResendClearsItsFlagQuietly()
    {
        TestEnv env;
        HistoryController c;
        QVERIFY(dimuat(c));
        FakeLan lan;
        lan.fail = true;
        lan.install();
        // The port throws a DbError; the flag is still cleared and no snack is shown.
        c.syncSemuaLan();
        QVERIFY(!c.isSyncingLan.get());
        c.syncSatuLan(k("A"));
        QVERIFY(!c.isSyncingLan.get());
        QVERIFY(env.snacks.isEmpty());
        // The flag is free again: a later run goes ahead.
        lan.fail = false;
        lan.summary = {1, 0, 0, false};
        c.syncSemuaLan();
        // Two calls: the failed one and this one.
        QCOMPARE(lan.syncCalls, 2);
    }
};

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT test class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestHistoryController)
#include "test_history_controller.moc"
