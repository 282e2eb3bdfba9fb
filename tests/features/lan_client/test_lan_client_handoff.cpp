// A paired client till hands its closed shifts and its sales to the master through the send
// queue, against a fake master on 127.0.0.1.
#include "../shift/test_shift_fixture.h"
#include "features/history/controllers/history_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "lan_fake_master.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "posting.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

namespace {

QVariantMap antrean(const QString &id)
{
    return fx::db().rawQuery(QStringLiteral("SELECT * FROM lan_sync_queue WHERE id_transaksi = ?"), {id}).value(0);
}

QJsonObject badan(const FakePermintaan &p)
{
    return QJsonDocument::fromJson(p.body).object();
}

// One sale posted at the till, as the payment dialog ends it; its id, empty when not posted.
QString jualDiKasir(double harga = 12000)
{
    // The good g1 is inserted only when missing, so a second sale in the same test reuses it
    // instead of failing on a duplicate id.
    if (fx::db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE id = 'g1'")).toInt() == 0)
        fx::db().insert(QStringLiteral("table_barang"), {{QStringLiteral("id"), QStringLiteral("g1")},
                                                         {QStringLiteral("id_tenant"), QStringLiteral("T")},
                                                         {QStringLiteral("id_device"), QStringLiteral("T-UTAMA")},
                                                         {QStringLiteral("kode_item"), QStringLiteral("g1")},
                                                         {QStringLiteral("nama_barang"), QStringLiteral("Gula")},
                                                         {QStringLiteral("satuan_dasar"), QStringLiteral("Pcs")},
                                                         {QStringLiteral("stok"), 100},
                                                         {QStringLiteral("harga_modal"), 1000}});
    // The controller comes from the registry and the cart and amount below are set on it directly,
    // without going through the screen's input.
    PosController *pos = Registry::put<PosController>();
    CheckoutService *checkout = CheckoutService::instance();
    // The success popup is replaced by an immediate call to selesaiTransaksi, so each sale ends at
    // once without a dialog waiting for input.
    checkout->setPopupOpener([checkout](const SuccessPopupArgs &) { checkout->selesaiTransaksi(); });
    // The amount is the price as a whole number; for example 12000.0 becomes "12000", and the
    // qint64 cast drops any fraction.
    pos->bayarController = QString::number(qint64(harga));
    // A single cart line with qty 1, so the line's subtotal equals the price passed in.
    pos->keranjang.set({{{QStringLiteral("id_barang"), QStringLiteral("g1")},
                         {QStringLiteral("nama_barang"), QStringLiteral("Gula")},
                         {QStringLiteral("satuan"), QStringLiteral("Pcs")},
                         {QStringLiteral("faktor_konversi"), 1.0},
                         {QStringLiteral("harga_jual"), harga},
                         {QStringLiteral("qty"), 1.0},
                         {QStringLiteral("subtotal"), harga},
                         {QStringLiteral("harga_modal_dasar"), 1000.0}}});
    // A failed post returns an empty id; callers check for that with isEmpty before using the id.
    if (!posting(checkout, false, 0))
        return {};
    // Takes the newest sale. rowid breaks the tie when two sales share a created_at value, as the
    // two quick sales in saleWhileASendWaitsIsPostedAtOnce may.
    return fx::db()
        .scalar(QStringLiteral("SELECT id FROM table_transaksi ORDER BY created_at DESC, rowid DESC LIMIT 1"))
        .toString();
}

} // namespace

class TestLanClientHandoff : public QObject {
    Q_OBJECT

private:
    // Points the till at a master on loopback with PIN 1357. closedShiftGoesToTheMaster expects
    // that PIN to arrive in the x-lan-pin header. The port and the test-only limits for the send
    // and the profile pull are set here too.
    void pasangMaster(quint16 port)
    {
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("1357"));
        LanSyncService::setPortMasterUntukUji(port);
        LanSyncService::setBatasKirimUntukUji(1000);
        LanProfileSync::setBatasWaktuUntukUji(500, 500);
    }

private Q_SLOTS:
    // Both services keep test settings between calls, such as the master's port. Resetting them
    // before and after each test stops one test's port or limits from reaching the next.
    void init()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

    void closedShiftGoesToTheMaster()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QVariantMap row = fx::shift();
        const QString id = row.value("id").toString();
        ShiftService::tutupShift(QStringLiteral("Aman"), id, 50000, 100000);

        // The send runs asynchronously after tutupShift returns. QTRY keeps processing events for
        // up to 5000 ms until the fake master has seen one request.
        QTRY_COMPARE_WITH_TIMEOUT(master.permintaan.size(), 1, 5000);
        const FakePermintaan &p = master.permintaan.first();
        QCOMPARE(p.path, QByteArray("/api/simpan_shift"));
        QCOMPARE(p.headers.value("x-lan-pin"), QByteArray("1357"));
        const QJsonObject body = badan(p);
        QCOMPARE(body.value("perangkat").toString(), QStringLiteral("Windows"));
        QCOMPARE(body.value("shift").toObject().value("id").toString(), id);
        QCOMPARE(body.value("shift").toObject().value("status").toString(), QStringLiteral("TUTUP"));
        QCOMPARE(body.value("shift").toObject().value("disetor").toDouble(), 50000.0);

        // The queue row reaches status 1 only after the answer has been handled, so it is awaited
        // separately from the request count. For a shift, no_faktur is "SHIFT " followed by the
        // cashier's name, which gives "SHIFT Budi".
        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 1, 5000);
        QCOMPARE(antrean(id).value("no_faktur").toString(), QStringLiteral("SHIFT Budi"));
        QCOMPARE(antrean(id).value("jenis").toString(), QStringLiteral("shift"));
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 0);
    }

    void shiftClosedWhileTheMasterIsOffIsResentLater()
    {
        TestEnv env;
        // With no master listening, the send fails and the row goes to status 2. The filtered
        // count is then 1, while the unfiltered count stays 0: shift rows are not counted without
        // the "shift" filter.
        pasangMaster(FakeMaster::portMati());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QString id = fx::shift().value("id").toString();
        ShiftService::tutupShift(QString(), id, 0, 100000);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 2, 5000);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 1);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 0);

        FakeMaster master;
        LanSyncService::setPortMasterUntukUji(master.port());
        // QCoro::waitFor runs an event loop until syncSemua finishes. It picks up the failed shift
        // and sends it to the master now on the live port.
        const LanSyncRingkasan r = QCoro::waitFor(LanSyncService::syncSemua());
        QCOMPARE(r.berhasil, 1);
        QCOMPARE(master.paths(), QList<QByteArray>({"/api/simpan_shift"}));
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 0);
    }

    void closedShiftIsQueuedInTheClosesTransaction()
    {
        TestEnv env;
        pasangMaster(FakeMaster::portMati());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QString id = fx::shift().value("id").toString();
        QStringList sql;
        // Only the first 40 characters of each statement are kept. That is enough for the prefixes
        // checked below; the longest, "INSERT OR REPLACE INTO lan_sync_queue", has 37.
        fx::db().beforeStatement = [&](const QString &q) { sql << q.left(40); };
        ShiftService::tutupShift(QString(), id, 0, 100000);
        // The hook is cleared right after the close. Statements from the later send are not
        // recorded, and the hook's reference to the local list is gone before the list is.
        fx::db().beforeStatement = nullptr;
        // The last BEGIN IMMEDIATE is taken, and each marker after it is the first match. If no
        // BEGIN was recorded, begin is -1, the loop does not run, and the check below fails with
        // the statement list.
        const qsizetype begin = sql.lastIndexOf(QStringLiteral("BEGIN IMMEDIATE"));
        qsizetype update = -1, antre = -1, commit = -1;
        for (qsizetype i = begin; begin >= 0 && i < sql.size(); ++i) {
            if (update < 0 && sql[i].startsWith(QStringLiteral("UPDATE table_shift")))
                update = i;
            if (antre < 0 && sql[i].startsWith(QStringLiteral("INSERT OR REPLACE INTO lan_sync_queue")))
                antre = i;
            if (commit < 0 && sql[i] == QStringLiteral("COMMIT"))
                commit = i;
        }
        // The strict order begin < update < antre < commit shows the shift update and the queue
        // insert commit together in one transaction.
        QVERIFY2(begin >= 0 && begin < update && update < antre && antre < commit, qPrintable(sql.join('\n')));
        // Queued before the send has even started.
        QCOMPARE(antrean(id).value("status").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 2, 5000);
    }

    void deliveredSaleStartsAProfilePull()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        fx::shift();
        const QString id = jualDiKasir();
        QVERIFY(!id.isEmpty());
        const QString noFaktur =
            fx::db().scalar(QStringLiteral("SELECT no_faktur FROM table_transaksi WHERE id = ?"), {id}).toString();

        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 1, 5000);
        QCOMPARE(master.permintaan.value(0).path, QByteArray("/api/simpan_transaksi"));
        QCOMPARE(badan(master.permintaan.value(0)).value("transaksi").toObject().value("no_faktur").toString(),
                 noFaktur);
        // The console line ends with the sale's invoice number in parentheses.
        QTRY_VERIFY_WITH_TIMEOUT(env.console.contains(QStringLiteral("🚀 Transaksi LAN berhasil disetor ke Master PC! (") +
                                                      noFaktur + QLatin1Char(')')),
                                 5000);
        // The profile pull follows without being waited for.
        QTRY_VERIFY_WITH_TIMEOUT(master.paths().contains("/api/profil"), 5000);
        // This master holds no profile: the pull ends with its fall-back to /api/ping.
        QTRY_VERIFY_WITH_TIMEOUT(env.console.contains(QStringLiteral("⚠️ Profil toko tidak didapat dari Master")), 5000);
        // Neither the delivered sale nor the failed profile pull shows a snack bar.
        QVERIFY(env.snacks.isEmpty());
    }

    void refusedSaleStaysQueued()
    {
        TestEnv env;
        FakeMaster master;
        // Every request, whatever its path, gets a 403.
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{403, "{\"status\":\"error\"}", false}; };
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        fx::shift();
        const QString id = jualDiKasir();
        QVERIFY(!id.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 2, 5000);
        // A changed PIN on the master is told as such, in the badge's text and the snack bar.
        const QString alasan =
            QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari layar login.");
        // A 403 is stored as the row's last_error, using the same text the snack bar shows.
        QCOMPARE(antrean(id).value("last_error").toString(), alasan);
        QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(QStringLiteral("Ditolak Master"), alasan), 5000);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 1);
        // One more round of events, then only the single sale post may appear: the refusal brings
        // no retry and no profile pull.
        QCoreApplication::processEvents();
        QCOMPARE(master.paths(), QList<QByteArray>({"/api/simpan_transaksi"}));
    }

    // While a send waits for a slow master the window's thread runs no loop of its own, and a
    // second resend pressed meanwhile is refused, not run inside the first.
    void secondResendDuringASendIsRefused()
    {
        TestEnv env;
        FakeMaster master;
        QList<int> tingkatLoop;
        // loopLevel 0 when a request is served means no nested event loop was running on that
        // thread at that moment.
        master.jawab = [&](const FakePermintaan &) {
            tingkatLoop << QThread::currentThread()->loopLevel();
            FakeBalasan b;
            // Each answer is delayed 300 ms, so the second presses land while the first send is
            // waiting.
            b.tundaMs = 300;
            return b;
        };
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QString a = fx::jual(QStringLiteral("Budi"), fx::t("10:30"), 12000, 20000, 8000);
        const QString b = fx::jual(QStringLiteral("Budi"), fx::t("10:40"), 5000, 5000, 0);
        // Both sales are put on the queue directly, each with an empty transaksi map, bypassing
        // the checkout.
        LanSyncService::enqueue(a, QStringLiteral("TRX-A"), {{QStringLiteral("transaksi"), QVariantMap{}}});
        LanSyncService::enqueue(b, QStringLiteral("TRX-B"), {{QStringLiteral("transaksi"), QVariantMap{}}});

        HistoryController *history = Registry::put<HistoryController>();
        // A QCoro task starts eagerly and runs until its first suspension. isSyncingLan is
        // therefore already true when the call returns.
        QCoro::Task<> pertama = history->syncSemuaLan();
        // The first run is under way and holds nothing: this code runs while it waits.
        QVERIFY(history->isSyncingLan.get());
        QTRY_COMPARE_WITH_TIMEOUT(master.permintaan.size(), 1, 5000);
        QCoro::Task<> kedua = history->syncSemuaLan();
        QCoro::Task<> satu = history->syncSatuLan(b);
        // Both tasks are ready at once: each was refused without sending, so the master still sees
        // two requests in total.
        QVERIFY(kedua.isReady());
        QVERIFY(satu.isReady());
        // Waited for without a loop of the test's own, so the master sees the program's loops only.
        QTRY_VERIFY_WITH_TIMEOUT(pertama.isReady(), 5000);

        QCOMPARE(tingkatLoop, QList<int>({0, 0}));
        QCOMPARE(master.permintaan.size(), 2);
        // One attempt per row shows each sale was sent exactly once, by the first run only.
        QCOMPARE(antrean(a).value("attempts").toInt(), 1);
        QCOMPARE(antrean(b).value("attempts").toInt(), 1);
        QVERIFY(!history->isSyncingLan.get());
        // The first run ends with a single summary covering both sales.
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Sync Selesai|2 transaksi berhasil masuk ke Master.")});
    }

    // A second sale posted while the first one's send waits for a slow master is posted at
    // once; each sale goes to the master once.
    void saleWhileASendWaitsIsPostedAtOnce()
    {
        TestEnv env;
        FakeMaster master;
        QList<int> tingkatLoop;
        // Only sale posts record a loop level; the profile pulls that follow are left out of the
        // check.
        master.jawab = [&](const FakePermintaan &p) {
            if (p.path == "/api/simpan_transaksi")
                tingkatLoop << QThread::currentThread()->loopLevel();
            FakeBalasan b;
            b.tundaMs = 300;
            return b;
        };
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        fx::shift();
        const QString a = jualDiKasir(12000);
        QTRY_COMPARE_WITH_TIMEOUT(master.permintaan.size(), 1, 5000);
        // The first request has arrived, but its answer is held for 300 ms, so the row is still at
        // status 0.
        QCOMPARE(antrean(a).value("status").toInt(), 0);
        // This second sale is posted while the first send is still waiting on the master.
        const QString b = jualDiKasir(5000);
        QVERIFY(!b.isEmpty());
        QVERIFY(a != b);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(a).value("status").toInt(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(b).value("status").toInt(), 1, 5000);
        QCOMPARE(tingkatLoop, QList<int>({0, 0}));
        QStringList dikirim;
        for (const FakePermintaan &p : master.permintaan)
            if (p.path == "/api/simpan_transaksi")
                dikirim << badan(p).value("transaksi").toObject().value("id").toString();
        // Each sale was posted to the master once, in the order they were made: a, then b.
        QCOMPARE(dikirim, QStringList({a, b}));
        // The profile pull that follows a delivered sale ends before the master goes.
        QTRY_VERIFY_WITH_TIMEOUT(env.console.contains(QStringLiteral("⚠️ Profil toko tidak didapat dari Master")), 5000);
    }
};

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestLanClientHandoff)
#include "test_lan_client_handoff.moc"
