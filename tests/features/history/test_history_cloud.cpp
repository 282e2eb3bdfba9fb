// The cloud sales pull against a fake service on 127.0.0.1: what is sent, what is written
// (known columns only, present rows kept, is_sync 1, all or nothing) and what the user sees.
#include "features/history/controllers/history_controller.h"
#include "history_fixture.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace HistoryFixture;

namespace {

// A local HTTP server that sends every path to one handler; each request's body, path and
// Content-Type are recorded before it is answered with answer and status.
struct FakeCloud {
    QHttpServer server;
    quint16 port = 0;
    QByteArray answer;
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QList<QByteArray> bodies;
    QStringList paths;
    QStringList contentTypes;
    bool hang = false; // keeps every request unanswered
    std::vector<std::unique_ptr<QHttpServerResponder>> held;

    FakeCloud()
    {
        // With hang set, the responder is kept in held so the request stays unanswered.
        server.setMissingHandler([this](const QHttpServerRequest &req, QHttpServerResponder &&resp) {
            bodies << req.body();
            paths << req.url().path();
            contentTypes << QString::fromLatin1(req.value("Content-Type"));
            if (hang) {
                held.push_back(std::make_unique<QHttpServerResponder>(std::move(resp)));
                return;
            }
            resp.write(answer, "application/json", status);
        });
        // Port 0 lets the system pick a free port; listen returns the one chosen.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    // The base address the pull is pointed at through the cloud_pull_url preference.
    QString base() const { return k("http://127.0.0.1:") + QString::number(port); }
};

// This shop's id on the service.
const QString kShop = QStringLiteral("0812999");

// The shop's profile with its id, and the owner signed in: the pull is the owner's.
void thisShop()
{
    // Sets the tenant on every profile row; the pull sends this id as id_tenant.
    db().execute(k("UPDATE table_pengaturan SET id_tenant = ?"), {kShop});
    OwnerSession::masukOwner();
}

QJsonObject saleJson(const QString &id, const QString &faktur, double total, const QString &tenant = kShop)
{
    // A sale as the service sends it, with is_sync 0 and a server_created_at field; tenant
    // defaults to this shop.
    return {{k("id"), id},
            {k("id_tenant"), tenant},
            {k("id_device"), k("Android")},
            {k("no_faktur"), faktur},
            {k("tanggal"), k("2025-02-01T08:00:00.000")},
            {k("nama_kasir"), k("Rina")},
            {k("total_item"), 1},
            {k("total_qty"), 2},
            {k("grand_total"), total},
            {k("bayar"), total},
            {k("kembalian"), 0},
            {k("created_at"), k("2025-02-01T08:00:00.000")},
            {k("is_sync"), 0},
            {k("server_created_at"), k("2025-02-01 08:00:05")}};
}

QJsonObject lineJson(const QString &id, const QString &idTransaksi, const QString &tenant = kShop)
{
    // A sale line for goods g1, 2 at 5000, tied to idTransaksi.
    return {{k("id"), id},
            {k("id_tenant"), tenant},
            {k("id_device"), k("Android")},
            {k("id_transaksi"), idTransaksi},
            {k("id_barang"), k("g1")},
            {k("qty"), 2},
            {k("satuan"), k("Pcs")},
            {k("harga_jual"), 5000},
            {k("subtotal"), 10000},
            {k("server_created_at"), k("x")}};
}

QByteArray success(const QJsonArray &sales, const QJsonArray &lines)
{
    // The success envelope: status "success" and data holding the sales and line arrays.
    return QJsonDocument(QJsonObject{{k("status"), k("success")},
                                     {k("data"), QJsonObject{{k("transaksi"), sales}, {k("detail_transaksi"), lines}}}})
        .toJson();
}

int count(const char *table)
{
    // The table name is joined into the SQL, so only the literal names in these tests are passed.
    return db().scalar(k("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}

// Runs one pull to its end (bounded by the pull's own time-out).
void pull(HistoryController &c)
{
    // The spy exists before the call, so a finished signal sent during the call is caught; only
    // when none came is it waited for, up to the pull's time-out plus 5 seconds.
    QSignalSpy done(&c, &HistoryController::tarikCloudSelesai);
    c.downloadTransaksiCloud();
    if (done.isEmpty())
        QVERIFY(done.wait(HistoryController::kBatasTarikMs + 5000));
    QVERIFY(!c.isLoading.get());
}

} // namespace

class TestHistoryCloud : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pullKeepsPresentSalesAndDropsUnknownFields()
    {
        TestEnv env;
        FakeCloud cloud;
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        thisShop();
        // S1 exists locally as TRX-LOCAL for 777 before the pull.
        sale(k("S1"), k("TRX-LOCAL"), k("2025-01-01T08:00:00.000"), {{k("grand_total"), 777}});
        HistoryController c;
        QVERIFY(dimuat(c));

        // The service sends S1 changed to TRX-CHANGED for 1, and a new S2 with one line L2.
        cloud.answer = success({saleJson(k("S1"), k("TRX-CHANGED"), 1), saleJson(k("S2"), k("TRX-HP"), 10000)},
                               {lineJson(k("L2"), k("S2"))});
        pull(c);

        // One request, to the download path, as JSON whose body holds only the tenant id.
        QCOMPARE(cloud.paths, QStringList{k("/ekosistem/api_download_transaksi.php")});
        QCOMPARE(cloud.contentTypes.value(0), k("application/json"));
        QCOMPARE(QJsonDocument::fromJson(cloud.bodies.value(0)).object(), (QJsonObject{{k("id_tenant"), k("0812999")}}));

        QCOMPARE(count("table_transaksi"), 2);
        // The present sale keeps its local invoice number and total.
        const QVariantMap kept = db().rawQuery(k("SELECT * FROM table_transaksi WHERE id = 'S1'")).value(0);
        QCOMPARE(kept.value(k("no_faktur")).toString(), k("TRX-LOCAL"));
        QCOMPARE(kept.value(k("grand_total")).toDouble(), 777.0);
        const QVariantMap pulled = db().rawQuery(k("SELECT * FROM table_transaksi WHERE id = 'S2'")).value(0);
        QCOMPARE(pulled.value(k("id_device")).toString(), k("Android"));
        // Pulled rows are stored with is_sync 1, though the service sent 0.
        QCOMPARE(pulled.value(k("is_sync")).toInt(), 1);
        QCOMPARE(pulled.value(k("nama_kasir")).toString(), k("Rina"));
        const QVariantMap line = db().rawQuery(k("SELECT * FROM table_detail_transaksi WHERE id = 'L2'")).value(0);
        QCOMPARE(line.value(k("is_sync")).toInt(), 1);
        QCOMPARE(line.value(k("subtotal")).toDouble(), 10000.0);

        // The list is reloaded (off the UI thread) and the count is of what was stored.
        QVERIFY(dimuat(c));
        QCOMPARE(int(c.transactions.get().size()), 2);
        // Only S2 was stored, so the message counts 1; the first snack is the orange start notice,
        // the last green with white text.
        QCOMPARE(env.snackTexts(),
                 (QStringList{k("Sinkronisasi|Menarik data transaksi dari Cloud..."),
                              k("Berhasil|Tarik data selesai. 1 Transaksi ditarik dari HP Android!")}));
        QCOMPARE(env.snacks[0].tone, Tone::Orange);
        QCOMPARE(env.snacks[1].tone, Tone::Green);
        QCOMPARE(env.snacks[1].textColor, QColor(Qt::white));

        // The same answer again writes nothing new and says so.
        env.snacks.clear();
        // The same answer again finds S2 present, so nothing is added and the count is 0.
        pull(c);
        QCOMPARE(count("table_transaksi"), 2);
        QCOMPARE(count("table_detail_transaksi"), 1);
        QVERIFY(env.hasSnack(k("Berhasil"), k("Tarik data selesai. 0 Transaksi ditarik dari HP Android!")));
    }

    void answersThatWriteNothing_data()
    {
        // The HTTP status is given as an int and cast to the responder's status type.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("after"); // messages after "Sinkronisasi"
        // Each row writes nothing: an error status, a message that is not text, a body that is not
        // JSON, HTTP 500 even with a valid body, empty data, and a sale that is not an object.
        QTest::newRow("other status") << QByteArray(R"({"status":"error","message":"Tenant tidak dikenal"})") << 200
                                      << QStringList{k("Gagal|Tenant tidak dikenal")};
        QTest::newRow("message that is no text") << QByteArray(R"({"status":"error","message":5})") << 200
                                                 << QStringList{k("Koneksi Gagal|Gagal menarik transaksi dari server: jawaban server tanpa pesan")};
        QTest::newRow("no JSON") << QByteArray("<html>oops</html>") << 200
                                 << QStringList{k("Koneksi Gagal|Gagal menarik transaksi dari server: jawaban server bukan JSON yang dikenal")};
        QTest::newRow("HTTP 500") << success({saleJson(k("S2"), k("TRX-HP"), 1)}, {}) << 500
                                  << QStringList{k("Gagal|Gagal menarik transaksi dari server: server Cloud menjawab "
                                                   "HTTP 500.")};
        QTest::newRow("empty data") << QByteArray(R"({"status":"success","data":{}})") << 200
                                    << QStringList{
                                           k("Berhasil|Tarik data selesai. 0 Transaksi ditarik dari HP Android!")};
        QTest::newRow("a row that is no object")
            << QByteArray(R"({"status":"success","data":{"transaksi":[5]}})") << 200
            << QStringList{k("Koneksi Gagal|Gagal menarik transaksi dari server: baris table_transaksi bukan objek")};
    }
    void answersThatWriteNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QStringList, after);
        TestEnv env;
        FakeCloud cloud;
        cloud.answer = answer;
        cloud.status = QHttpServerResponder::StatusCode(status);
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        thisShop();
        HistoryController c;
        QVERIFY(dimuat(c));
        pull(c);
        // One request was made in every case.
        QCOMPARE(cloud.bodies.size(), 1);
        QCOMPARE(count("table_transaksi"), 0);
        QCOMPARE(count("table_detail_transaksi"), 0);
        // Database errors carry their statement after the reason.
        const QStringList expected = QStringList{k("Sinkronisasi|Menarik data transaksi dari Cloud...")} + after;
        const QStringList shown = env.snackTexts();
        QCOMPARE(shown.size(), expected.size());
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(shown[i].startsWith(expected[i]), qPrintable(shown[i]));
        // Every snack after the start notice is red or green.
        for (int i = 1; i < env.snacks.size(); ++i)
            QVERIFY(env.snacks[i].tone == Tone::Red || env.snacks[i].tone == Tone::Green);
    }

    // With the profile table emptied, the pull stops with one red error and shows no start notice.
    void noRequestWithoutProfileOrAddress()
    {
        TestEnv env;
        FakeCloud cloud;
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        OwnerSession::masukOwner();
        db().execute(k("DELETE FROM table_pengaturan"));
        HistoryController c;
        QVERIFY(dimuat(c));
        pull(c);
        QCOMPARE(env.snackTexts(), QStringList{k("Error|Profil toko belum diatur.")});
        QCOMPARE(env.snacks[0].tone, Tone::Red);

        // With a profile but no address: no request, the connection failure.
        db().execute(k("INSERT INTO table_pengaturan (id_tenant, id_device) VALUES ('T', 'T-UTAMA')"));
        Preferences::setValue(k("cloud_pull_url"), QString());
        env.snacks.clear();
        pull(c);
        // Without an address the start notice shows, then a connection failure, and the server
        // gets no request.
        QVERIFY(cloud.bodies.isEmpty());
        QCOMPARE(env.snacks.size(), 2);
        QCOMPARE(env.snacks[1].title, k("Koneksi Gagal"));
        QVERIFY(env.snacks[1].message.startsWith(k("Gagal menarik transaksi dari server: ")));
    }

    void unreachableServiceIsAConnectionFailure()
    {
        TestEnv env;
        // The server in the inner scope bound a free port and closed it on leaving, so the port
        // should have no listener.
        quint16 closedPort = 0;
        {
            FakeCloud gone;
            closedPort = gone.port;
        }
        Preferences::setValue(k("cloud_pull_url"), k("http://127.0.0.1:") + QString::number(closedPort));
        thisShop();
        HistoryController c;
        QVERIFY(dimuat(c));
        pull(c);
        QCOMPARE(env.snacks.size(), 2);
        QCOMPARE(env.snacks[1].title, k("Koneksi Gagal"));
        QCOMPARE(env.snacks[1].tone, Tone::Red);
    }

    // Another shop's sales, rows without id or without a required column, and lines whose sale
    // is not here are refused; only what was stored is counted, and nothing comes twice.
    void pullStoresOnlyThisShopsWholeRows()
    {
        TestEnv env;
        FakeCloud cloud;
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        thisShop();
        HistoryController c;
        QVERIFY(dimuat(c));
        QJsonObject noId = saleJson(k("X"), k("TRX-NOID"), 5000);
        noId.remove(k("id"));
        QJsonObject noTotal = saleJson(k("S3"), k("TRX-NOTOTAL"), 5000);
        noTotal.remove(k("grand_total"));
        // Four sales: S2 whole, F1 of another tenant, one without id, S3 without grand_total; and
        // three lines: L2 for S2, LF of the other tenant, L9 for a sale that does not exist.
        cloud.answer = success(
            {saleJson(k("S2"), k("TRX-HP"), 10000), saleJson(k("F1"), k("TRX-LAIN"), 99000, k("LAIN")), noId, noTotal},
            {lineJson(k("L2"), k("S2")), lineJson(k("LF"), k("F1"), k("LAIN")), lineJson(k("L9"), k("NO-SUCH-SALE"))});
        const QString expected = k("Tarik data selesai. 1 Transaksi ditarik dari HP Android! 3 baris ditolak (toko "
                                   "lain atau data tidak lengkap).");
        // Two rounds of the same answer: only S2 and L2 are kept both times, and the second round
        // counts 0 stored with the same 3 refused.
        for (int round = 0; round < 2; ++round) {
            env.snacks.clear();
            pull(c);
            QCOMPARE(db().rawQuery(k("SELECT id FROM table_transaksi")).value(0).value(k("id")).toString(), k("S2"));
            QCOMPARE(count("table_transaksi"), 1);
            QCOMPARE(count("table_detail_transaksi"), 1);
            QVERIFY2(
                env.hasSnack(k("Berhasil"), round == 0 ? expected : QString(expected).replace(k(". 1 "), k(". 0 "))),
                qPrintable(env.snackTexts().join('\n')));
        }
    }

    void unansweredPullEndsWithTheTimeOut()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.hang = true;
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        thisShop();
        HistoryController c;
        // A 300 ms time-out ends the hung request quickly, with a red connection failure whose
        // message names the expired wait.
        c.setBatasTarikMs(300);
        QVERIFY(dimuat(c));
        pull(c);
        QCOMPARE(count("table_transaksi"), 0);
        QCOMPARE(env.snacks.size(), 2);
        QCOMPARE(env.snacks[1].title, k("Koneksi Gagal"));
        QCOMPARE(env.snacks[1].tone, Tone::Red);
        QVERIFY2(env.snacks[1].message.contains(k("waktu tunggu habis")), qPrintable(env.snacks[1].message));
    }

    // A staff session is refused before any request: one red snack and nothing sent.
    void pullIsTheOwnersOnly()
    {
        TestEnv env;
        FakeCloud cloud;
        Preferences::setValue(k("cloud_pull_url"), cloud.base());
        db().execute(k("UPDATE table_pengaturan SET id_tenant = ?"), {kShop});
        OwnerSession::masukStaff();
        HistoryController c;
        QVERIFY(dimuat(c));
        pull(c);
        QVERIFY(cloud.bodies.isEmpty());
        QCOMPARE(env.snackTexts(), QStringList{k("Akses Ditolak 🔒|Tarik transaksi dari Cloud hanya untuk Owner.")});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
    }
};

// Runs with a QCoreApplication; these tests show no widgets.
QTEST_GUILESS_MAIN(TestHistoryCloud)
#include "test_history_cloud.moc"
