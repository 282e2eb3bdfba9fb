// The client till's send queue against a fake master on 127.0.0.1.
#include "core/database/database_helper.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "lan_fake_master.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Waits for a task and passes on what it threw (QCoro's own wait would keep waiting).
template <class T> T tungguDenganGalat(QCoro::Task<T> task)
{
    // Holds the exception from the awaited task so it can be rethrown outside the event loop.
    std::exception_ptr galat;
    // T must be default-constructible, because hasil needs a value before the task has finished.
    T hasil{};
    // The wrapper catches everything, so waitFor on it always finishes. The stored exception is
    // rethrown only after waitFor returns.
    auto bungkus = [&]() -> QCoro::Task<> {
        try {
            hasil = co_await std::move(task);
        } catch (...) {
            galat = std::current_exception();
        }
    };
    QCoro::waitFor(bungkus());
    if (galat)
        std::rethrow_exception(galat);
    return hasil;
}


// Returns the queue row for one transaction id, or an empty map when there is none.
QVariantMap baris(const QString &id)
{
    const QList<QVariantMap> rows = DatabaseHelper::instance().database().rawQuery(
        QStringLiteral("SELECT * FROM lan_sync_queue WHERE id_transaksi = ?"), {id});
    return rows.value(0);
}

// ensureTable runs first so the COUNT also works in tests that never queued anything.
int jumlahBaris()
{
    LanSyncService::ensureTable();
    return DatabaseHelper::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM lan_sync_queue")).toInt();
}

} // namespace

// Tests LanSyncService's send queue in lan_sync_queue: enqueueing, single sends with kirim, whole
// resend runs with syncSemua, and the counts and notes read back from it.
class TestLanSyncService : public QObject {
    Q_OBJECT

private:
    // A client till paired with `port` on the loopback address.
    void pasangMaster(quint16 port, const QString &ip = QStringLiteral("127.0.0.1"))
    {
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), ip);
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("4321"));
        LanSyncService::setPortMasterUntukUji(port);
    }

    // Queues items whose created_at follow each other, oldest first.
    void antre(const QStringList &ids, const QString &jenis = QStringLiteral("transaksi"))
    {
        // Each id moves the clock forward 1000 ms, so created_at grows strictly in list order, and
        // that order is the resend order.
        for (const QString &id : ids) {
            LanSyncService::enqueue(id, QStringLiteral("INV-") + id, {{QStringLiteral("no_faktur"), id}}, jenis);
            Clock::advance(1000);
        }
    }

private Q_SLOTS:
    void init()
    {
        // Resetting both services keeps the test port, send limits, run flag and any cached table
        // state from reaching the next test.
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

    // An old queue table without jenis is upgraded in place. jenis is added as the last column,
    // the existing row survives, and a second ensureTable does not add it twice.
    void tableGetsJenisColumnOnOldTables()
    {
        TestEnv env;
        Database &db = DatabaseHelper::instance().database();
        // A queue made before the kind existed.
        db.execute(QStringLiteral("DROP TABLE IF EXISTS lan_sync_queue"));
        db.execute(QStringLiteral("CREATE TABLE lan_sync_queue (id_transaksi TEXT PRIMARY KEY, no_faktur TEXT, "
                                  "payload TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT "
                                  "NULL DEFAULT 0, last_error TEXT, last_try TEXT, synced_at TEXT, created_at TEXT)"));
        db.execute(QStringLiteral("INSERT INTO lan_sync_queue (id_transaksi, no_faktur, payload, status, created_at) "
                                  "VALUES ('lama', 'INV-1', '{}', 2, '2026-01-01T08:00:00.000')"));
        LanSyncService::ensureTable(db);
        LanSyncService::resetUntukUji();
        LanSyncService::ensureTable(db); // a second creation finds the column and leaves it
        const RowSet cols = db.select(QStringLiteral("PRAGMA table_info(lan_sync_queue)"));
        QStringList names;
        for (size_t i = 0; i < cols.size(); ++i)
            names << cols.value(i, QStringLiteral("name")).toString();
        QCOMPARE(names, QStringList({"id_transaksi", "no_faktur", "payload", "status", "attempts", "last_error",
                                     "last_try", "synced_at", "created_at", "jenis"}));
        // The migrated row has status 2, so it counts as undelivered for the default kind, but not
        // for "shift".
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 1);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 0);
    }

    // The first count throws because CREATE TABLE fails. Once creation works, the next count
    // succeeds and returns 0, so a failed creation is not remembered as done.
    void failedCreationIsTriedAgain()
    {
        TestEnv env;
        Database &db = DatabaseHelper::instance().database();
        bool gagal = true;
        db.beforeStatement = [&](const QString &sql) {
            if (gagal && sql.contains(QLatin1String("CREATE TABLE IF NOT EXISTS lan_sync_queue")))
                throw DbError(QStringLiteral("disk I/O error"));
        };
        QVERIFY_THROWS_EXCEPTION(DbError, LanSyncService::jumlahBelumTerkirim());
        gagal = false;
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 0);
        db.beforeStatement = {};
    }

    // A fresh enqueue writes status 0, attempts 0, kind "transaksi", created_at from Clock in
    // millisecond ISO form, null error and time fields, and the body as a JSON payload.
    void enqueueWritesAWaitingRowAndRequeueStartsOver()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        const QVariantMap body{{QStringLiteral("no_faktur"), QStringLiteral("INV-7")},
                               {QStringLiteral("grand_total"), 12500}};
        LanSyncService::enqueue(QStringLiteral("a"), QStringLiteral("INV-7"), body);
        QVariantMap r = baris(QStringLiteral("a"));
        QCOMPARE(r.value("status").toInt(), 0);
        QCOMPARE(r.value("attempts").toInt(), 0);
        QCOMPARE(r.value("jenis").toString(), QStringLiteral("transaksi"));
        QCOMPARE(r.value("created_at").toString(), QStringLiteral("2026-03-01T09:00:00.000"));
        QVERIFY(r.value("last_error").isNull() && r.value("last_try").isNull() && r.value("synced_at").isNull());
        QCOMPARE(QJsonDocument::fromJson(r.value("payload").toString().toUtf8()).object().toVariantMap(), body);

        // A failed item queued again is waiting anew and goes to the end of the resend order.
        LanSyncService::_tandai(DatabaseHelper::instance().database(), QStringLiteral("a"), LanSyncService::kGagal, 3,
                                QStringLiteral("2026-03-01T09:01:00.000"), QStringLiteral("Timeout"));
        // Item b is queued 60000 ms later, and a is queued again after another 60000 ms as a
        // shift. The row is reset rather than duplicated, and its created_at now comes after b's.
        Clock::advance(60000);
        LanSyncService::enqueue(QStringLiteral("b"), QStringLiteral("INV-8"), body);
        Clock::advance(60000);
        LanSyncService::enqueue(QStringLiteral("a"), QStringLiteral("INV-7"), body, QStringLiteral("shift"));
        r = baris(QStringLiteral("a"));
        QCOMPARE(r.value("status").toInt(), 0);
        QCOMPARE(r.value("attempts").toInt(), 0);
        QVERIFY(r.value("last_error").isNull());
        QCOMPARE(r.value("jenis").toString(), QStringLiteral("shift"));
        QVERIFY(r.value("created_at").toString() > baris(QStringLiteral("b")).value("created_at").toString());
        QCOMPARE(jumlahBaris(), 2);
    }

    void kirimRecordsTheMastersAnswer_data()
    {
        QTest::addColumn<QString>("jenis"); // "" = a row whose kind is null
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("hasil");
        QTest::addColumn<int>("statusBaris");
        QTest::addColumn<QString>("error");

        // A 250-byte body: 200 'a' followed by 50 'b'. Only the first 200 bytes may appear in the
        // stored error.
        const QByteArray panjang250 = QByteArray(200, 'a') + QByteArray(50, 'b');
        const QByteArray pas200(200, 'c');
        // Only a 200 answer counts as delivered and sets status 1. The path depends on the row's
        // kind.
        QTest::newRow("sale delivered") << "transaksi" << 200 << QByteArray("{\"status\":\"success\"}")
                                        << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::sukses) << 1
                                        << QString();
        QTest::newRow("shift delivered") << "shift" << 200 << QByteArray("{}") << QByteArray("/api/simpan_shift")
                                         << int(LanKirimHasil::sukses) << 1 << QString();
        // A row whose jenis is NULL is sent to the sale route.
        QTest::newRow("null kind goes as a sale")
            << "" << 200 << QByteArray("{}") << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::sukses) << 1
            << QString();
        // The refusals a cashier can act on are stored in words.
        QTest::newRow("wrong PIN") << "transaksi" << 403 << QByteArray("{\"status\":\"error\"}")
                                   << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::ditolak) << 2
                                   << QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari "
                                                     "layar login.");
        QTest::newRow("held back") << "transaksi" << 429 << QByteArray("{\"status\":\"error\"}")
                                   << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::ditolak) << 2
                                   << QStringLiteral("Master menahan perangkat ini karena terlalu banyak PIN salah. "
                                                     "Tunggu 1 menit, lalu kirim ulang.");
        // A body refused for what it holds is marked so: it would only be refused again.
        QTest::newRow("body refused") << "transaksi" << 400
                                      << QByteArray("{\"status\":\"error\",\"message\":\"qty harus angka\"}")
                                      << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::ditolak) << 3
                                      << QStringLiteral("Ditolak Master: qty harus angka");
        QTest::newRow("shift clash") << "shift" << 409 << QByteArray("{\"message\":\"milik Master\"}")
                                     << QByteArray("/api/simpan_shift") << int(LanKirimHasil::ditolak) << 3
                                     << QStringLiteral("Ditolak Master: milik Master");
        QTest::newRow("long body cut to 200")
            << "transaksi" << 500 << panjang250 << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::ditolak)
            << 2 << QStringLiteral("Master menolak (500): ") + QString(200, 'a');
        QTest::newRow("200 characters kept whole")
            << "transaksi" << 500 << pas200 << QByteArray("/api/simpan_transaksi") << int(LanKirimHasil::ditolak) << 2
            << QStringLiteral("Master menolak (500): ") + QString(200, 'c');
        // A 201 answer is also a refusal, with status and body stored in the error, because
        // success needs exactly 200.
        QTest::newRow("other success codes are refusals")
            << "transaksi" << 201 << QByteArray("ok") << QByteArray("/api/simpan_transaksi")
            << int(LanKirimHasil::ditolak) << 2 << QStringLiteral("Master menolak (201): ok");
    }

    void kirimRecordsTheMastersAnswer()
    {
        QFETCH(QString, jenis);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, path);
        QFETCH(int, hasil);
        QFETCH(int, statusBaris);
        QFETCH(QString, error);

        TestEnv env;
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) { return FakeBalasan{status, body, false}; };
        pasangMaster(master.port());
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        LanSyncService::enqueue(QStringLiteral("t1"), QStringLiteral("INV-1"),
                                {{QStringLiteral("no_faktur"), QStringLiteral("INV-1")}},
                                jenis.isEmpty() ? QStringLiteral("transaksi") : jenis);
        // Clears jenis after enqueue, because enqueue itself always stores a kind.
        if (jenis.isEmpty())
            DatabaseHelper::instance().database().execute(QStringLiteral("UPDATE lan_sync_queue SET jenis = NULL"));
        const QString payload = baris(QStringLiteral("t1")).value("payload").toString();
        // The clock moves 5000 ms after enqueue, so a last_try of 10:00:05.000 proves the stamp is
        // taken at send time.
        Clock::advance(5000);

        QCOMPARE(int(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1")))), hasil);

        QCOMPARE(master.permintaan.size(), 1);
        const FakePermintaan &p = master.permintaan.first();
        QCOMPARE(p.method, QByteArray("POST"));
        QCOMPARE(p.path, path);
        QCOMPARE(p.headers.value("x-lan-pin"), QByteArray("4321"));
        QCOMPARE(p.headers.value("content-type"), QByteArray("application/json"));
        // The request body is exactly the payload stored at enqueue.
        QCOMPARE(p.body, payload.toUtf8());

        const QVariantMap r = baris(QStringLiteral("t1"));
        QCOMPARE(r.value("status").toInt(), statusBaris);
        // Every send, delivered or refused, counts as one attempt.
        QCOMPARE(r.value("attempts").toInt(), 1);
        QCOMPARE(r.value("last_try").toString(), QStringLiteral("2026-03-01T10:00:05.000"));
        if (statusBaris == 1) {
            QVERIFY(r.value("last_error").isNull());
            QCOMPARE(r.value("synced_at").toString(), QStringLiteral("2026-03-01T10:00:05.000"));
            QVERIFY(env.console.contains(QStringLiteral("🚀 LAN sync OK: INV-1")));
        } else {
            QCOMPARE(r.value("last_error").toString(), error);
            QVERIFY(r.value("synced_at").isNull());
            // The log line gives the HTTP status and the first 200 characters of the reply body.
            QVERIFY(env.console.contains(QStringLiteral("⚠️ LAN sync ditolak Master: ") + QString::number(status) +
                                         QLatin1Char(' ') + QString::fromUtf8(body).left(200)));
        }
    }

    void kirimWithoutAReachableMaster_data()
    {
        // keadaan names the setup: "kosong" leaves master_ip empty, "mati" uses a port with
        // nothing listening, and "diam" uses the live master below with a 300 send limit.
        QTest::addColumn<QString>("keadaan");
        QTest::addColumn<QString>("awalError");
        QTest::newRow("no address") << "kosong"
                                    << "IP Master belum diatur di perangkat ini";
        QTest::newRow("switched off") << "mati"
                                      << "Tidak terhubung ke Master (127.0.0.1): ";
        QTest::newRow("no answer") << "diam"
                                   << "Timeout: Master tidak merespons (127.0.0.1)";
    }

    void kirimWithoutAReachableMaster()
    {
        QFETCH(QString, keadaan);
        QFETCH(QString, awalError);
        TestEnv env;
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, "{}", true}; };
        pasangMaster(keadaan == QLatin1String("mati") ? FakeMaster::portMati() : master.port(),
                     keadaan == QLatin1String("kosong") ? QString() : QStringLiteral("127.0.0.1"));
        // The send limit is set to 300 for these cases.
        LanSyncService::setBatasKirimUntukUji(300);
        LanSyncService::enqueue(QStringLiteral("t1"), QStringLiteral("INV-1"), {});
        // An earlier failed try counts: this is the second attempt.
        DatabaseHelper::instance().database().execute(QStringLiteral("UPDATE lan_sync_queue SET attempts = 1"));

        // All three states give tidakTerjangkau. They also set status 2 and raise attempts from 1
        // to 2.
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1"))), LanKirimHasil::tidakTerjangkau);
        const QVariantMap r = baris(QStringLiteral("t1"));
        QCOMPARE(r.value("status").toInt(), 2);
        QCOMPARE(r.value("attempts").toInt(), 2);
        QVERIFY2(r.value("last_error").toString().startsWith(awalError), qPrintable(r.value("last_error").toString()));
        // When nothing listens on the port, the error carries extra detail after the fixed prefix.
        if (keadaan == QLatin1String("mati"))
            QVERIFY(r.value("last_error").toString().size() > awalError.size());
        // Without an address, the master receives no request.
        if (keadaan == QLatin1String("kosong"))
            QVERIFY(master.permintaan.isEmpty());
    }

    // An unknown id gives tidakAda, adds no row, and sends nothing. lanKirimHasilTeks gives the
    // enum's qualified name.
    void kirimOfAnUnknownIdWritesNothing()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("tidak-ada"))), LanKirimHasil::tidakAda);
        QCOMPARE(jumlahBaris(), 0);
        QVERIFY(master.permintaan.isEmpty());
        QCOMPARE(lanKirimHasilTeks(LanKirimHasil::tidakAda), QStringLiteral("LanKirimHasil.tidakAda"));
    }

    // kirim on a delivered item still sends it. The second success keeps status 1 and raises
    // attempts to 2.
    void deliveredItemSentAgainStaysDelivered()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        antre({QStringLiteral("t1")});
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1"))), LanKirimHasil::sukses);
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1"))), LanKirimHasil::sukses);
        QCOMPARE(master.permintaan.size(), 2);
        QCOMPARE(baris(QStringLiteral("t1")).value("attempts").toInt(), 2);
        QCOMPARE(baris(QStringLiteral("t1")).value("status").toInt(), 1);
    }

    // After these sends, s1 and h2 are delivered, s2 is refused with a 500, and s3 and h1 are
    // waiting. The default kind counts s2 and s3, and the shift kind counts h1.
    void countsOnlyUndeliveredItemsOfOneKind()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        master.jawab = [](const FakePermintaan &p) {
            return FakeBalasan{p.body.contains("gagal") ? 500 : 200, "{}", false};
        };
        LanSyncService::enqueue(QStringLiteral("s1"), QStringLiteral("INV-1"), {{"x", "kirim"}});
        LanSyncService::enqueue(QStringLiteral("s2"), QStringLiteral("INV-2"), {{"x", "gagal"}});
        LanSyncService::enqueue(QStringLiteral("s3"), QStringLiteral("INV-3"), {{"x", "menunggu"}});
        LanSyncService::enqueue(QStringLiteral("h1"), QStringLiteral("SHIFT Ani"), {{"x", "menunggu"}},
                                QStringLiteral("shift"));
        LanSyncService::enqueue(QStringLiteral("h2"), QStringLiteral("SHIFT Budi"), {{"x", "kirim"}},
                                QStringLiteral("shift"));
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("s1"))), LanKirimHasil::sukses);
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("s2"))), LanKirimHasil::ditolak);
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("h2"))), LanKirimHasil::sukses);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 2);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 1);
    }

    // Items c, a and b are queued in that order and marked failed after one attempt. With the
    // master unreachable, only the oldest (c) is tried before the run stops, leaving 2 unsent.
    void resendRunStopsAtAnUnreachableMaster()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        pasangMaster(FakeMaster::portMati());
        antre({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        // Sets status 2, attempts 1, the current time and "Timeout" on each row.
        for (const QString &id : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")})
            LanSyncService::_tandai(DatabaseHelper::instance().database(), id, 2, 1, Clock::isoNow(), "Timeout");

        const LanSyncRingkasan r = QCoro::waitFor(LanSyncService::syncSemua());
        QCOMPARE(r.berhasil, 0);
        QCOMPARE(r.gagal, 1);
        QCOMPARE(r.sisa, 2);
        QVERIFY(r.masterTakTerjangkau);
        // Only the oldest was tried.
        QCOMPARE(baris(QStringLiteral("c")).value("attempts").toInt(), 2);
        QCOMPARE(baris(QStringLiteral("a")).value("attempts").toInt(), 1);
        QCOMPARE(baris(QStringLiteral("b")).value("attempts").toInt(), 1);
        QVERIFY(!LanSyncService::sedangSync());
    }

    // A 403 on t1 counts as one failure but does not stop the run. t2 and the shift h1 are still
    // delivered, and the delivered row "sudah" is skipped.
    void resendRunGoesOnAfterARefusal()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        FakeMaster master;
        pasangMaster(master.port());
        master.jawab = [](const FakePermintaan &p) {
            return FakeBalasan{p.body.contains("\"t1\"") ? 403 : 200, "{}", false};
        };
        antre({QStringLiteral("t1"), QStringLiteral("t2")});
        antre({QStringLiteral("h1")}, QStringLiteral("shift"));
        antre({QStringLiteral("sudah")});
        // Marks "sudah" as delivered (status 1) after one attempt, with no error. The final true
        // is passed as well.
        LanSyncService::_tandai(DatabaseHelper::instance().database(), QStringLiteral("sudah"), 1, 1, Clock::isoNow(),
                                {}, true);

        const LanSyncRingkasan r = QCoro::waitFor(LanSyncService::syncSemua());
        QCOMPARE(r.berhasil, 2);
        QCOMPARE(r.gagal, 1);
        QCOMPARE(r.sisa, 0);
        QVERIFY(!r.masterTakTerjangkau);
        // Oldest first, both kinds, delivered items left alone.
        QCOMPARE(master.paths(),
                 QList<QByteArray>({"/api/simpan_transaksi", "/api/simpan_transaksi", "/api/simpan_shift"}));
        QCOMPARE(baris(QStringLiteral("sudah")).value("attempts").toInt(), 1);
    }

    // The master refuses t1 for its content and fails on t2 for a while: runs go on resending
    // t2 until it is delivered, t1 stays on the till with the master's reason and is sent no more.
    void resendRunLeavesARefusedItemAndRetriesAFailedOne()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        FakeMaster master;
        pasangMaster(master.port());
        // t2's first two sends get 503, and the third gets 200.
        int gagalT2 = 2;
        master.jawab = [&](const FakePermintaan &p) {
            if (p.body.contains("\"t1\""))
                return FakeBalasan{400, "{\"status\":\"error\",\"message\":\"grand_total tidak sesuai\"}", false};
            if (gagalT2-- > 0)
                return FakeBalasan{503, "sibuk", false};
            return FakeBalasan{200, "{}", false};
        };
        antre({QStringLiteral("t1"), QStringLiteral("t2")});
        // t1 is refused for its content before any run, which puts it in kDitolak. The runs below
        // never resend it.
        QCOMPARE(int(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1")))), int(LanKirimHasil::ditolak));

        // Each run sends only t2 and reports exactly one outcome: failure, failure, then success.
        for (int run = 0; run < 3; ++run) {
            const LanSyncRingkasan r = QCoro::waitFor(LanSyncService::syncSemua());
            QCOMPARE(r.berhasil + r.gagal, 1);
        }
        QCOMPARE(master.permintaan.size(), 4); // t1 once, t2 three times
        for (qsizetype i = 1; i < master.permintaan.size(); ++i)
            QVERIFY(master.permintaan[i].body.contains("\"t2\""));
        const QVariantMap t1 = baris(QStringLiteral("t1"));
        QCOMPARE(t1.value("status").toInt(), LanSyncService::kDitolak);
        QCOMPARE(t1.value("attempts").toInt(), 1);
        QCOMPARE(t1.value("last_error").toString(), QStringLiteral("Ditolak Master: grand_total tidak sesuai"));
        QCOMPARE(baris(QStringLiteral("t2")).value("status").toInt(), LanSyncService::kTerkirim);
        QCOMPARE(baris(QStringLiteral("t2")).value("attempts").toInt(), 3);
        // Still not delivered: counted as such.
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 1);
    }

    // A delivered sale whose credit no customer on the master took: the note is the till's to show.
    void deliveredSaleCarriesTheMastersNote()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        master.jawab = [](const FakePermintaan &) {
            return FakeBalasan{200,
                               "{\"status\":\"success\",\"message\":\"Transaksi berhasil disimpan di Master\","
                               "\"peringatan\":\"kasbon baru Rp 7.000 tidak dicatat.\"}",
                               false};
        };
        antre({QStringLiteral("t1"), QStringLiteral("t2")});
        QCOMPARE(int(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t1")))), int(LanKirimHasil::sukses));
        // The peringatan field of the success reply is kept as t1's note. t2's reply has none, so
        // its note is empty.
        QCOMPARE(LanSyncService::catatanMaster(QStringLiteral("t1")),
                 QStringLiteral("kasbon baru Rp 7.000 tidak dicatat."));
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, "{}", false}; };
        QCOMPARE(int(QCoro::waitFor(LanSyncService::kirim(QStringLiteral("t2")))), int(LanKirimHasil::sukses));
        QVERIFY(LanSyncService::catatanMaster(QStringLiteral("t2")).isEmpty());
    }

    // A second syncSemua is started from inside the master's handler while the first run is
    // waiting on its send.
    void secondResendRunDuringOneGetsAnEmptySummary()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        LanSyncRingkasan dalam{9, 9, 9, true};
        bool sudah = false;
        bool sibukSaatDalam = false;
        master.jawab = [&](const FakePermintaan &) {
            if (!sudah) {
                sudah = true;
                sibukSaatDalam = LanSyncService::sedangSync();
                // The nested run sees the busy flag and returns an all-zero summary with the
                // unreachable flag false.
                dalam = QCoro::waitFor(LanSyncService::syncSemua());
            }
            // A default reply is counted as delivered, as the outer run's berhasil of 2 shows.
            return FakeBalasan{};
        };
        antre({QStringLiteral("t1"), QStringLiteral("t2")});
        const LanSyncRingkasan r = QCoro::waitFor(LanSyncService::syncSemua());
        QCOMPARE(r.berhasil, 2);
        QVERIFY(sibukSaatDalam);
        QCOMPARE(dalam.berhasil + dalam.gagal + dalam.sisa, 0);
        QVERIFY(!dalam.masterTakTerjangkau);
        QCOMPARE(master.permintaan.size(), 2);
        QVERIFY(!LanSyncService::sedangSync());
    }

    // Any UPDATE on the queue throws. The resend run passes the DbError to its caller but still
    // clears its busy flag.
    void resendRunPassesDatabaseErrorsAndClearsItsFlag()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        antre({QStringLiteral("t1")});
        Database &db = DatabaseHelper::instance().database();
        db.beforeStatement = [](const QString &sql) {
            if (sql.startsWith(QLatin1String("UPDATE lan_sync_queue")))
                throw DbError(QStringLiteral("database is locked"));
        };
        // tungguDenganGalat is needed because QCoro's waitFor would keep waiting instead of
        // rethrowing.
        QVERIFY_THROWS_EXCEPTION(DbError, tungguDenganGalat(LanSyncService::syncSemua()));
        db.beforeStatement = {};
        QVERIFY(!LanSyncService::sedangSync());
        // t1 was never marked delivered, so the next run sends it and counts one success.
        QCOMPARE(QCoro::waitFor(LanSyncService::syncSemua()).berhasil, 1);
    }
};

QTEST_GUILESS_MAIN(TestLanSyncService)
#include "test_lan_sync_service.moc"
