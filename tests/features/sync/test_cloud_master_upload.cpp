// The settings screens' upload of unsent goods, units, prices and customers with the settings row.
#include "cloud_fixture.h"
#include "test_env.h"

#include <QJsonArray>
#include <QtTest>

using namespace CloudFixture;

namespace {
QHash<QString, QJsonObject> byId(const QJsonArray &rows)
{
    // Rows are keyed by their "id". With duplicate ids the later row replaces the earlier.
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &v : rows)
        out.insert(v["id"].toString(), v.toObject());
    return out;
}

// One unsent row in each of the four tables, and one already sent.
void unsentMaster()
{
    // b1 and b-null (plus k1, h1 and m1) are unsent. b-sent and m-sent are marked 1 and must be
    // neither sent nor changed.
    barang(QStringLiteral("b1"));
    barang(QStringLiteral("b-sent"), 1);
    barang(QStringLiteral("b-null"), QVariant()); // never marked either way: goes up
    kemasan(QStringLiteral("k1"), QStringLiteral("b1"));
    harga(QStringLiteral("h1"), QStringLiteral("b1"), QStringLiteral("k1"));
    member(QStringLiteral("m1"), QStringLiteral("0812"));
    member(QStringLiteral("m-sent"), QStringLiteral("0813"), 1);
}
} // namespace

class TestCloudMasterUpload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAddressNothingIsSent()
    {
        TestEnv env;
        setPair();
        unsentMaster();
        // With an empty address the upload fails at once with a red snack, before any row is
        // marked.
        SyncController *c = controller(QString());
        c->uploadMasterData();
        QCOMPARE(env.snackTexts(), QStringList{"Koneksi Gagal|Gagal mengirim Master Data."});
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QVERIFY(!c->isSyncing.get());
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
    }

    void nothingUnsentSendsNotEvenTheSettingsRow()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        barang(QStringLiteral("b-sent"), 1);
        // The settings row alone is changed and unsent. With no unsent goods, unit, price or
        // customer, nothing is sent at all.
        db().execute("UPDATE table_pengaturan SET nama_toko = 'Toko Baru', is_sync = 0");
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        // The short wait gives any stray request time to reach the fake cloud before the empty
        // check.
        QTest::qWait(50);
        QVERIFY(cloud.requests.isEmpty());
        QCOMPARE(env.snackTexts(), QStringList{"Info|Data Master sudah sinkron dengan Cloud."});
        QCOMPARE(env.snacks.first().tone, Tone::Blue);
        QVERIFY(!c->isSyncing.get());
    }

    void bodyAndMarksOnSuccess()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.body = R"({"status":"success","message":"4 data master tersimpan"})";
        setPair();
        db().execute("UPDATE table_pengaturan SET nama_toko = 'Toko Makmur', pin_pairing = '7788'");
        unsentMaster();
        SyncController *c = controller(cloud.base());

        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));

        QCOMPARE(cloud.requests.size(), 1);
        const FakeCloud::Request &r = cloud.requests.first();
        QCOMPARE(r.path, QByteArray("/api_upload_master.php"));
        QCOMPARE(r.contentType, QByteArray("application/json"));
        const QJsonObject body = r.json();
        // QJsonObject::keys returns sorted keys, so this checks the exact set of five top-level
        // keys.
        QCOMPARE(body.keys(), (QStringList{"barang", "harga", "kemasan", "member", "profil_toko"}));

        // The settings row whole, its own ids kept, this PC's pair added.
        const QJsonObject profil = body["profil_toko"].toObject();
        QCOMPARE(profil["nama_toko"].toString(), QStringLiteral("Toko Makmur"));
        // The profile carries the pair twice, as id_tenant/id_device and as id_toko/id_cabang, all
        // with this PC's kToko/kCabang.
        QCOMPARE(profil["id_tenant"].toString(), kToko);
        QCOMPARE(profil["id_device"].toString(), kCabang);
        QCOMPARE(profil["id_toko"].toString(), kToko);
        QCOMPARE(profil["id_cabang"].toString(), kCabang);
        QCOMPARE(profil["kelipatan_poin"].toDouble(), 100000.0);
        QVERIFY(profil.contains("alamat_toko"));

        const auto barangRows = byId(body["barang"].toArray());
        // b-null is sent like b1, and b-sent is not.
        QCOMPARE(QSet<QString>(barangRows.keyBegin(), barangRows.keyEnd()), (QSet<QString>{"b1", "b-null"}));
        // Goods, units and prices: this PC's pair, not the row's own stamp.
        for (const char *key : {"barang", "kemasan", "harga"}) {
            const QJsonArray rows = body[key].toArray();
            // None of the three lists may be empty, so the loop below checks at least one row of
            // each.
            QVERIFY2(!rows.isEmpty(), qPrintable(key));
            for (const QJsonValue &row : rows) {
                QCOMPARE(row["id_toko"].toString(), kToko);
                QCOMPARE(row["id_cabang"].toString(), kCabang);
                QVERIFY(!row.toObject().contains("id_tenant"));
                QVERIFY(!row.toObject().contains("id_device"));
            }
        }
        QCOMPARE(body["kemasan"][0]["barcode"].toString(), QStringLiteral("899001"));
        // Customers: the shop id only.
        const QJsonArray members = body["member"].toArray();
        QCOMPARE(members.size(), 1);
        QCOMPARE(members[0]["id"].toString(), QStringLiteral("m1"));
        QCOMPARE(members[0]["id_toko"].toString(), kToko);
        QVERIFY(!members[0].toObject().contains("id_cabang"));
        QVERIFY(!members[0].toObject().contains("id_tenant"));
        // The raw bytes show the customer row ending with is_sync 0 followed by id_toko as its
        // last key.
        QVERIFY(r.body.contains(QByteArray("\"is_sync\":0,\"id_toko\":\"") + kToko.toUtf8() + "\"}"));

        QCOMPARE(env.snackTexts(),
                 (QStringList{"Sinkronisasi|Mengirim Master Data ke Cloud...", "Berhasil|4 data master tersimpan"}));
        QCOMPARE(env.snacks[0].tone, Tone::Orange);
        QCOMPARE(env.snacks[1].tone, Tone::Green);
        // These are the five rows that were sent, each now marked 1.
        for (const auto &[table, id] : QList<QPair<QString, QString>>{{"table_barang", "b1"},
                                                                      {"table_barang", "b-null"},
                                                                      {"table_kemasan", "k1"},
                                                                      {"table_harga", "h1"},
                                                                      {"table_member", "m1"}})
            QCOMPARE(isSyncOf(table, id).toInt(), 1);
        // The settings row went up in the body but is not marked afterwards.
        QCOMPARE(db().scalar("SELECT is_sync FROM table_pengaturan").toInt(), 0); // never marked
        QVERIFY(!c->isSyncing.get());
    }

    void refusedOrFailedAnswersMarkNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QStringList>("snacks");
        // A refusal shows the server's message. A 500 fails even with a "success" body.
        // Unparseable or missing answers fall back to Koneksi Gagal.
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":"error","message":"PIN cabang salah"})") << false
                                 << QStringList{"Sinkronisasi|Mengirim Master Data ke Cloud...",
                                                "Gagal Upload|PIN cabang salah"};
        QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"status":"success","message":"x"})") << false
                                  << QStringList{"Sinkronisasi|Mengirim Master Data ke Cloud...",
                                                 "Gagal Upload|Master Data belum terkirim: server Cloud menjawab HTTP "
                                                 "500."};
        QTest::newRow("not JSON") << 200 << QByteArray("Warning: mysqli_connect()") << false
                                  << QStringList{"Sinkronisasi|Mengirim Master Data ke Cloud...",
                                                 "Koneksi Gagal|Gagal mengirim Master Data."};
        QTest::newRow("no answer in time") << 200 << QByteArray() << true
                                           << QStringList{"Sinkronisasi|Mengirim Master Data ke Cloud...",
                                                          "Koneksi Gagal|Gagal mengirim Master Data."};
    }
    void refusedOrFailedAnswersMarkNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(QStringList, snacks);
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.status = status;
        cloud.answer.body = body;
        cloud.answer.hang = hang;
        setPair();
        unsentMaster();
        SyncController *c = controller(cloud.base(), hang ? kNoAnswer : kAnswerArrives);

        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));

        QCOMPARE(env.snackTexts(), snacks);
        // The tone is checked only when the final snack is there.
        if (snacks.size() > 1)
            QCOMPARE(env.snacks.last().tone, Tone::Red);
        // Only b-sent, marked before the run, counts.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_barang WHERE is_sync = 1").toInt(), 1); // b-sent only
        QCOMPARE(isSyncOf("table_member", "m1").toInt(), 0);
        QVERIFY(!c->isSyncing.get());
    }

    void unreachableServiceShowsKoneksiGagal_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("nothing listens") << FakeCloud::deadBase();
        // An address without a scheme, or with a scheme other than http, ends like an unreachable
        // host.
        QTest::newRow("address without http") << QStringLiteral("cloud.tokoku.id");
        QTest::newRow("other scheme") << QStringLiteral("file:///etc");
    }
    void unreachableServiceShowsKoneksiGagal()
    {
        QFETCH(QString, base);
        TestEnv env;
        setPair();
        unsentMaster();
        SyncController *c = controller(base);
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Koneksi Gagal|Gagal mengirim Master Data."));
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
    }

    // A row changed while its upload was on the way is not marked: the change goes next time.
    void rowEditedDuringUploadStaysUnsent()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        // Both rows start unsent with the same updated_at.
        barang(QStringLiteral("b1"), 0, QStringLiteral("2026-12-15T09:00:00.000"));
        barang(QStringLiteral("b2"), 0, QStringLiteral("2026-12-15T09:00:00.000"));
        // The edit runs while the request is at the cloud. It gives b1 a later updated_at and
        // is_sync 0, so after the success b1 must stay 0 while b2 is marked 1.
        cloud.onRequest = [](const FakeCloud::Request &) {
            db().execute("UPDATE table_barang SET nama_barang = 'Gula 2kg', updated_at = "
                         "'2026-12-15T09:05:00.000', is_sync = 0 WHERE id = 'b1'");
        };
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
        QCOMPARE(isSyncOf("table_barang", "b2").toInt(), 1);
    }

    void failedMarkingMarksNone()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        unsentMaster();
        SyncController *c = controller(cloud.base());
        // The member update throws. b1 and h1 also stay 0, so marking after a success is all or
        // nothing, and the run reports Koneksi Gagal.
        db().beforeStatement = [](const QString &sql) {
            if (sql.startsWith("UPDATE table_member"))
                throw DbError(QStringLiteral("disk full"));
        };
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        db().beforeStatement = nullptr;
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Koneksi Gagal|Gagal mengirim Master Data."));
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
        QCOMPARE(isSyncOf("table_harga", "h1").toInt(), 0);
        QVERIFY(!c->isSyncing.get());
    }

    void busyFlagIsSharedAndSetWhileRunning()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.holdBack = true;
        setPair();
        unsentMaster();
        sale(QStringLiteral("s1"));
        SyncController *c = controller(cloud.base());
        // busy counts isSyncing changes. It reaches exactly 2: on at the start, off at the end.
        QSignalSpy busy(&c->isSyncing, &RxSignal::changed);
        QSignalSpy done(c, &SyncController::selesai);

        c->uploadMasterData();
        QVERIFY(c->isSyncing.get());
        QVERIFY(cloud.waitForRequest());
        // While the first upload is held, a second master upload and a sales upload send nothing
        // and show no snack. s1 stays unsent afterwards, so the sales upload was not run later
        // either.
        c->uploadMasterData();
        c->uploadTransaksiTertunda();
        QTest::qWait(100);
        QCOMPARE(cloud.requests.size(), 1);
        QCOMPARE(env.snacks.size(), 1); // the one "Sinkronisasi"

        cloud.release();
        QVERIFY(done.wait(kAnswerArrives));
        QVERIFY(!c->isSyncing.get());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCloudMasterUpload)
#include "test_cloud_master_upload.moc"
