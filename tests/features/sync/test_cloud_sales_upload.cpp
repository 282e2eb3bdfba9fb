// The silent upload of unsent sales after every sale at the till.
#include "cloud_fixture.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace CloudFixture;

// Each slot builds its own TestEnv, FakeCloud and pairing, so the slots share no rows or requests.
class TestCloudSalesUpload : public QObject {
    Q_OBJECT

private:
    // A prefix match is used because failure lines carry changing text after their fixed start.
    bool syncLogged(const TestEnv &env, const QString &start)
    {
        for (const QString &l : env.console)
            if (l.startsWith(start))
                return true;
        return false;
    }

private Q_SLOTS:
    // Either missing piece is enough for the upload to send nothing.
    void skippedWithoutAddressOrSales_data()
    {
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<bool>("withSale");
        QTest::newRow("no address, a sale waiting") << false << true;
        QTest::newRow("address, nothing waiting") << true << false;
    }
    void skippedWithoutAddressOrSales()
    {
        QFETCH(bool, withAddress);
        QFETCH(bool, withSale);
        TestEnv env;
        FakeCloud cloud;
        setPair();
        if (withSale)
            sale(QStringLiteral("s1"));
        // An empty string stands for a controller with no cloud address.
        SyncController *c = controller(withAddress ? cloud.base() : QString());
        // The spy counts every change of isSyncing, so it catches even a set-and-reset.
        QSignalSpy busy(&c->isSyncing, &RxSignal::changed);

        c->uploadTransaksiTertunda();
        // Whatever it started (a look for unsent sales off the window's thread) has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!c->isSyncing.get(), kAnswerArrives);
        // The short extra wait leaves room for a late request or snack to appear before the
        // checks.
        QTest::qWait(50);

        QVERIFY(cloud.requests.isEmpty());
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(!c->isSyncing.get());
        QVERIFY(!syncLogged(env, QStringLiteral("⚠️ [Sync]")));
        if (!withAddress)
            QCOMPARE(busy.count(), 0); // not even a flicker of the busy flag
        if (withSale)
            QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 0);
    }

    // What goes up: this shop's unsent sales with their lines, the ids renamed, and nothing else.
    void bodyCarriesThisShopsUnsentSales()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        sale(QStringLiteral("s1"));
        line(QStringLiteral("d1"), QStringLiteral("s1"));
        line(QStringLiteral("d2"), QStringLiteral("s1"));
        // Taken over from a client till: this shop, another branch.
        sale(QStringLiteral("s2"), kToko, QStringLiteral("KASIR-2"));
        line(QStringLiteral("d3"), QStringLiteral("s2"), kToko, QStringLiteral("KASIR-2"));
        // s-sent is already marked sent (last argument 1), so neither it nor its line d-sent may
        // appear in the body.
        sale(QStringLiteral("s-sent"), kToko, kCabang, 1);
        line(QStringLiteral("d-sent"), QStringLiteral("s-sent"));
        // Restored from another shop's backup.
        sale(QStringLiteral("x1"), QStringLiteral("0899999"), QStringLiteral("0899999-UTAMA"));
        sale(QStringLiteral("x2"), QStringLiteral("0899999"), QStringLiteral("0899999-UTAMA"));

        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));

        // All eligible rows fit in one POST of JSON to the upload path.
        QCOMPARE(cloud.requests.size(), 1);
        const FakeCloud::Request &r = cloud.requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/api_upload_transaksi.php"));
        QCOMPARE(r.contentType, QByteArray("application/json"));

        const QJsonObject body = r.json();
        // QJsonObject keeps its keys sorted, so the list reads detail_transaksi before transaksi,
        // and no other key is allowed.
        QCOMPARE(body.keys(), (QStringList{"detail_transaksi", "transaksi"}));
        QHash<QString, QJsonObject> sales;
        for (const QJsonValue &v : body.value("transaksi").toArray())
            sales.insert(v["id"].toString(), v.toObject());
        // Only s1 and s2 qualify: s-sent is already marked sent, and x1 and x2 belong to another
        // shop.
        QCOMPARE(QSet<QString>(sales.keyBegin(), sales.keyEnd()), (QSet<QString>{"s1", "s2"}));
        QCOMPARE(sales["s1"]["id_toko"].toString(), kToko);
        QCOMPARE(sales["s1"]["id_cabang"].toString(), kCabang);
        QCOMPARE(sales["s2"]["id_cabang"].toString(), QStringLiteral("KASIR-2")); // the row's own branch
        for (const QJsonObject &s : sales) {
            QVERIFY(!s.contains("id_tenant"));
            QVERIFY(!s.contains("id_device"));
            // All seeded sales have the same fixture values, so every one is checked against
            // 12.500 and cashier Sari.
            QCOMPARE(s["grand_total"].toDouble(), 12500.0);
            QCOMPARE(s["nama_kasir"].toString(), QStringLiteral("Sari"));
            QVERIFY(s.contains("deleted_at") && s["deleted_at"].isNull());
            QCOMPARE(s.size(), 23); // every column, the two local ids swapped for the cloud ones
        }

        QHash<QString, QJsonObject> lines;
        for (const QJsonValue &v : body.value("detail_transaksi").toArray())
            lines.insert(v["id"].toString(), v.toObject());
        // Only the lines of sales being sent go up; d-sent belongs to the sale that was sent
        // before.
        QCOMPARE(QSet<QString>(lines.keyBegin(), lines.keyEnd()), (QSet<QString>{"d1", "d2", "d3"}));
        QCOMPARE(lines["d3"]["id_cabang"].toString(), QStringLiteral("KASIR-2"));
        QVERIFY(!lines["d1"].contains("id_tenant"));
        QCOMPARE(lines["d1"]["qty"].toDouble(), 2.0);

        // The cloud ids close each row, after its own columns.
        QVERIFY(r.body.contains(QByteArray("\"is_sync\":0,\"id_toko\":\"") + kToko.toUtf8() + "\",\"id_cabang\":\"" +
                                kCabang.toUtf8() + "\"}"));

        // Accepted: the sent sales are marked, their lines and the other shop's sales are not.
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 1);
        // The sales are marked while x1 stays unsent, and d1 stays at 0 because the marking
        // touches only table_transaksi.
        QCOMPARE(isSyncOf("table_transaksi", "s2").toInt(), 1);
        QCOMPARE(isSyncOf("table_transaksi", "x1").toInt(), 0);
        QCOMPARE(isSyncOf("table_detail_transaksi", "d1").toInt(), 0);
        // The log counts the two skipped other-shop sales, x1 and x2.
        QVERIFY(env.console.contains(
            QStringLiteral("⚠️ [Sync] 2 transaksi berstempel toko lain dilewati (tidak ikut diunggah).")));
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(!c->isSyncing.get());
    }

    // The body is written by hand to keep the column order: texts and numbers must survive it.
    void valuesSurviveTheBody_data()
    {
        // Each value goes into nama_member, which is text, to test escaping and null in the
        // hand-written body.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("quotes and backslash") << QVariant(QStringLiteral("Bu \"Tini\" \\ Pasar"));
        QTest::newRow("line break and tab") << QVariant(QStringLiteral("Toko\nBaru\tJaya"));
        QTest::newRow("emoji and accents") << QVariant(QStringLiteral("Kopi ☕ 😀 café"));
        QTest::newRow("control character") << QVariant(QString(QChar(0x01)) + QStringLiteral("x"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("null") << QVariant();
    }
    void valuesSurviveTheBody()
    {
        QFETCH(QVariant, value);
        TestEnv env;
        FakeCloud cloud;
        setPair();
        sale(QStringLiteral("s1"));
        // The UPDATE has no WHERE, which is fine because s1 is the only sale; 1234567.5 checks
        // that a fraction and seven digits pass through unchanged.
        db().execute("UPDATE table_transaksi SET nama_member = ?, grand_total = 1234567.5, total_item = 3", {value});
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QCOMPARE(cloud.requests.size(), 1);
        QJsonParseError pe{};
        // The body must parse as JSON at all; a bare quote, backslash or control character left
        // unescaped would break it here.
        const QJsonDocument doc = QJsonDocument::fromJson(cloud.requests.first().body, &pe);
        QCOMPARE(pe.error, QJsonParseError::NoError);
        const QJsonObject s = doc["transaksi"][0].toObject();
        if (value.isNull())
            QVERIFY(s["nama_member"].isNull());
        else
            QCOMPARE(s["nama_member"].toString(), value.toString());
        QCOMPARE(s["grand_total"].toDouble(), 1234567.5);
        QCOMPARE(s["total_item"].toInt(), 3);
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 1);
    }

    // A sale stamped for another shop counts as nothing to send: no request goes out, the skip is
    // logged and the sale is left unmarked.
    void onlyOtherShopsSalesSendNothing()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        sale(QStringLiteral("x1"), QStringLiteral("0899999"), QStringLiteral("0899999-UTAMA"));
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QTest::qWait(50);
        QVERIFY(cloud.requests.isEmpty());
        QVERIFY(env.console.contains(
            QStringLiteral("⚠️ [Sync] 1 transaksi berstempel toko lain dilewati (tidak ikut diunggah).")));
        QCOMPARE(isSyncOf("table_transaksi", "x1").toInt(), 0);
    }

    // Only HTTP 200 with status "success" marks; everything else leaves the sales for next time
    // and is shown as a red "Upload Gagal".
    void answers_data()
    {
        // Each row gives the fake's HTTP status and body, whether it never answers, and whether
        // the sale ends marked and a "Gagal upload" line is logged.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("logged");
        // The log line comes only where no readable object came back (not JSON, JSON without an
        // object, or a time-out); a refusal or an HTTP 500 gives the red snack alone.
        QTest::newRow("accepted") << 200 << QByteArray(R"({"status":"success"})") << false << true << false;
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":"error","message":"x"})") << false << false << false;
        QTest::newRow("success text, HTTP 500")
            << 500 << QByteArray(R"({"status":"success"})") << false << false << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>Fatal error</html>") << false << false << true;
        QTest::newRow("JSON but no object") << 200 << QByteArray(R"(["success"])") << false << false << true;
        QTest::newRow("status not a text") << 200 << QByteArray(R"({"status":true})") << false << false << false;
        QTest::newRow("no answer in time") << 200 << QByteArray() << true << false << true;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(bool, marked);
        QFETCH(bool, logged);
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.status = status;
        cloud.answer.body = body;
        cloud.answer.hang = hang;
        setPair();
        sale(QStringLiteral("s1"));
        // A hanging answer gets the kNoAnswer time-out so the row ends by timing out.
        SyncController *c = controller(cloud.base(), hang ? kNoAnswer : kAnswerArrives);

        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));

        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), marked ? 1 : 0);
        // The prefix check allows any reason after "Gagal upload: ".
        QCOMPARE(syncLogged(env, QStringLiteral("⚠️ [Sync] Gagal upload: ")), logged);
        if (marked) {
            QVERIFY(env.snacks.isEmpty());
        } else {
            QCOMPARE(env.snacks.size(), 1);
            QCOMPARE(env.snacks[0].title, QStringLiteral("Upload Gagal"));
            QCOMPARE(env.snacks[0].tone, Tone::Red);
            // The red snack's message begins with a fixed phrase; what follows it varies by
            // failure.
            QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Transaksi belum terkirim ke Cloud (")));
        }
        QVERIFY(!c->isSyncing.get());
    }

    void unreachableServiceIsLogged()
    {
        TestEnv env;
        setPair();
        sale(QStringLiteral("s1"));
        // No fake runs behind this address, so the request fails to connect and is handled like
        // any other failed upload.
        SyncController *c = controller(FakeCloud::deadBase());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QVERIFY(syncLogged(env, QStringLiteral("⚠️ [Sync] Gagal upload: ")));
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 0);
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Upload Gagal"));
        QVERIFY(!c->isSyncing.get());
    }

    void failedMarkingKeepsSalesUnsent()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        sale(QStringLiteral("s1"));
        sale(QStringLiteral("s2"));
        SyncController *c = controller(cloud.base());
        // The counter is atomic because the hook is called on the marking's own thread.
        std::atomic<int> updates = 0;
        // The marking runs on a connection of its own off the window's thread.
        db().readerHook = [&](const QString &sql) {
            // The second mark fails: the first must be rolled back with it.
            if (sql.startsWith("UPDATE table_transaksi") && ++updates == 2)
                throw DbError(QStringLiteral("disk I/O error"));
        };
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        db().readerHook = nullptr;
        // The database error's text goes into the log line unchanged.
        QVERIFY(env.console.contains(QStringLiteral("⚠️ [Sync] Gagal upload: disk I/O error")));
        // Both sales stay unsent, so the first mark did not survive the failure of the second.
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 0);
        QCOMPARE(isSyncOf("table_transaksi", "s2").toInt(), 0);
        QVERIFY(!c->isSyncing.get());
    }

    void unreadableDatabaseIsLogged()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        sale(QStringLiteral("s1"));
        SyncController *c = controller(cloud.base());
        // Any statement reading table_transaksi fails, so the upload stops before anything is
        // sent.
        db().readerHook = [](const QString &sql) {
            if (sql.contains("FROM table_transaksi"))
                throw DbError(QStringLiteral("database is locked"));
        };
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        db().readerHook = nullptr;
        // The read error's text is logged and no request reaches the cloud.
        QVERIFY(env.console.contains(QStringLiteral("⚠️ [Sync] Gagal upload: database is locked")));
        QVERIFY(cloud.requests.isEmpty());
        QVERIFY(!c->isSyncing.get());
    }

    // Many unsent sales go up in bounded pages: every sale once, each with all its lines in
    // its own page, and all of them marked.
    void manySalesGoUpInPagesWithTheirLines_data()
    {
        // Each row gives how many sales to seed, how many lines each has, and the least number of
        // requests expected.
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("linesPerSale");
        QTest::addColumn<int>("pages");
        // 1203 sales with one line each must take at least three requests; 40 sales with 1.500
        // lines each, 60.000 lines in all, must split by body size into at least three.
        QTest::newRow("more sales than a page holds") << 1203 << 1 << 3;
        QTest::newRow("sales with long lists of lines fill a page's bytes first") << 40 << 1500 << 3;
    }
    void manySalesGoUpInPagesWithTheirLines()
    {
        QFETCH(int, sales);
        QFETCH(int, linesPerSale);
        QFETCH(int, pages);
        TestEnv env;
        FakeCloud cloud;
        setPair();
        // One transaction keeps the seeding of up to 60.000 rows short.
        db().transaction([&] {
            for (int i = 0; i < sales; ++i) {
                sale(QStringLiteral("s%1").arg(i));
                for (int l = 0; l < linesPerSale; ++l)
                    line(QStringLiteral("d%1-%2").arg(i).arg(l), QStringLiteral("s%1").arg(i));
            }
        });
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        // Only a lower bound is checked, so the exact page size can change without breaking the
        // test.
        QVERIFY2(cloud.requests.size() >= pages, qPrintable(QString::number(cloud.requests.size())));
        QSet<QString> sent;
        for (const FakeCloud::Request &r : cloud.requests) {
            // Every request body stays under 5 MiB.
            QVERIFY2(r.body.size() < 5 * 1024 * 1024, qPrintable(QString::number(r.body.size())));
            const QJsonObject body = r.json();
            QCOMPARE(body.keys(), (QStringList{"detail_transaksi", "transaksi"}));
            QSet<QString> inPage;
            for (const QJsonValue &v : body["transaksi"].toArray()) {
                // No sale id may appear in two pages.
                QVERIFY(!sent.contains(v["id"].toString()));
                sent.insert(v["id"].toString());
                inPage.insert(v["id"].toString());
                // No helper column named "_baris" may leak into a sent sale.
                QVERIFY(!v.toObject().contains("_baris"));
            }
            // The line count per page equals that page's sales times linesPerSale, and each line's
            // sale is in the same page, so no sale's lines are split across pages.
            QCOMPARE(body["detail_transaksi"].toArray().size(), inPage.size() * linesPerSale);
            for (const QJsonValue &v : body["detail_transaksi"].toArray())
                QVERIFY(inPage.contains(v["id_transaksi"].toString()));
        }
        QCOMPARE(sent.size(), sales);
        // Every seeded sale ends marked, across all the pages.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 1").toInt(), sales);
        QVERIFY(env.snacks.isEmpty());
    }

    // A failure after the first page: that page stays marked, the rest stay unsent and go up,
    // once, with the next upload.
    void failureMidwayKeepsTheRestForTheNextUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}") << false;
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":"error","message":"penuh"})") << false;
        QTest::newRow("no answer in time") << 200 << QByteArray() << true;
    }
    void failureMidwayKeepsTheRestForTheNextUpload()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        TestEnv env;
        FakeCloud cloud;
        setPair();
        db().transaction([&] {
            // 700 sales with one line each are enough for two pages, as the two requests checked
            // below show.
            for (int i = 0; i < 700; ++i) {
                sale(QStringLiteral("s%1").arg(i));
                line(QStringLiteral("d%1").arg(i), QStringLiteral("s%1").arg(i));
            }
        });
        SyncController *c = controller(cloud.base());
        // The hook runs as each request arrives: on the first it shortens the time-outs for a
        // hanging row, and on the second it switches the fake to the row's failing answer.
        cloud.onRequest = [&](const FakeCloud::Request &) {
            // The second page is posted after the first is answered, with the time-out set now.
            if (cloud.requests.size() == 1 && hang)
                c->setTimeouts(kNoAnswer, kNoAnswer);
            if (cloud.requests.size() == 2) {
                cloud.answer.status = status;
                cloud.answer.body = body;
                cloud.answer.hang = hang;
            }
        };
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        // After the failed second page, no further request is made in this run.
        QCOMPARE(cloud.requests.size(), 2);
        const auto idsOf = [](const FakeCloud::Request &r) {
            QSet<QString> ids;
            for (const QJsonValue &v : r.json()["transaksi"].toArray())
                ids.insert(v["id"].toString());
            return ids;
        };
        const QSet<QString> first = idsOf(cloud.requests[0]);
        const QSet<QString> second = idsOf(cloud.requests[1]);
        // The two pages hold all 700 sales between them; only the first page's sales are marked.
        QCOMPARE(first.size() + second.size(), 700);
        for (const QString &id : first)
            QCOMPARE(isSyncOf("table_transaksi", id).toInt(), 1);
        for (const QString &id : second)
            QCOMPARE(isSyncOf("table_transaksi", id).toInt(), 0);
        // The failure shows one red snack, even though one page had already succeeded.
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Upload Gagal"));

        // The fake and the time-outs are reset so the next upload succeeds.
        cloud.onRequest = nullptr;
        cloud.answer = FakeCloud::Answer{};
        c->setTimeouts(kAnswerArrives, kAnswerArrives);
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QCOMPARE(cloud.requests.size(), 3);
        // The next upload sends exactly the second page's sales again and none from the first.
        QCOMPARE(idsOf(cloud.requests[2]), second);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0").toInt(), 0);
    }

    // The upload reads, encodes and marks off the window's thread: the window's own connection
    // runs none of it, and every read runs on a thread other than the window's.
    void nothingOfTheUploadRunsOnTheWindowsThread()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        for (int i = 0; i < 3; ++i)
            sale(QStringLiteral("s%1").arg(i));
        SyncController *c = controller(cloud.base());
        QStringList onWindow;
        QMutex m;
        QList<QThread *> threads;
        // beforeStatement collects statements run on the window's connection, and readerHook
        // records the thread of each read, under the mutex because reads run off this thread.
        db().beforeStatement = [&](const QString &sql) { onWindow << sql; };
        db().readerHook = [&](const QString &) {
            QMutexLocker lock(&m);
            threads << QThread::currentThread();
        };
        QSignalSpy done(c, &SyncController::selesai);
        c->uploadTransaksiTertunda();
        // Right after the call returns, nothing has run on the window's connection.
        QVERIFY(onWindow.isEmpty());
        QVERIFY(done.wait(kAnswerArrives));
        db().beforeStatement = nullptr;
        db().readerHook = nullptr;
        QVERIFY2(onWindow.isEmpty(), qPrintable(onWindow.join('\n')));
        QVERIFY(!threads.isEmpty());
        // At least one read ran, and none of them on this thread.
        QVERIFY(!threads.contains(QThread::currentThread()));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 1").toInt(), 3);
    }

    // The till's call comes back before the service answers; one upload at a time.
    void uploadDoesNotHoldTheTillAndRunsOnce()
    {
        TestEnv env;
        FakeCloud cloud;
        // holdBack keeps the fake from answering until release(), so the upload stays in flight.
        cloud.answer.holdBack = true;
        setPair();
        sale(QStringLiteral("s1"));
        SyncController *c = controller(cloud.base());
        QSignalSpy done(c, &SyncController::selesai);

        c->uploadTransaksiTertunda();
        // Back at the till: the upload runs, nothing is marked yet.
        QVERIFY(c->isSyncing.get());
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 0);

        // Once the first request is at the fake, the three calls below all come while that upload
        // is still running.
        QVERIFY(cloud.waitForRequest());
        sale(QStringLiteral("s2")); // the next sale while the first upload waits
        c->uploadTransaksiTertunda();
        c->uploadMasterData();
        c->downloadMasterData(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("1234"));
        QTest::qWait(100);
        // None of the three calls made during the upload sent a request or showed a snack.
        QCOMPARE(cloud.requests.size(), 1);
        QVERIFY(env.snacks.isEmpty());

        cloud.release();
        QVERIFY(done.wait(kAnswerArrives));
        // selesai fires once, for the one upload that ran.
        QCOMPARE(done.count(), 1);
        QVERIFY(!c->isSyncing.get());
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 1);
        QCOMPARE(isSyncOf("table_transaksi", "s2").toInt(), 0); // it goes with the next sale's upload

        cloud.answer.holdBack = false;
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QCOMPARE(cloud.requests.size(), 2);
        // The next upload carries s2 alone, since s1 is already marked.
        QCOMPARE(cloud.requests[1].json()["transaksi"].toArray().size(), 1);
        QCOMPARE(isSyncOf("table_transaksi", "s2").toInt(), 1);
    }

    void oneInstanceForTheRun()
    {
        TestEnv env;
        // A second put returns the instance already in the registry rather than a new controller.
        SyncController *first = Registry::put<SyncController>();
        QCOMPARE(Registry::put<SyncController>(), first);
    }
};

QTEST_GUILESS_MAIN(TestCloudSalesUpload)
#include "test_cloud_sales_upload.moc"
