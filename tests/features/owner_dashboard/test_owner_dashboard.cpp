/*
 * Runs OwnerDashboardController and OwnerDashboardScreen against a FakeCloud. Each test scripts
 * answers for the branch-list path and the dashboard path. It then points the preferences at the
 * server, signing the owner in, and builds the controller or screen, whose construction starts the
 * branch list and then the figures. selesai is the usual wait: enough requests recorded and the
 * loading flag off. The tests check request bodies, text and number forms of figures, the console
 * lines and snacks on failure, overlapping loads, feed trimming, the answer size bound and the
 * widgets shown.
 */
#include "core/database/database_helper.h"
#include "fake_cloud.h"
#include "features/owner_dashboard/controllers/owner_dashboard_controller.h"
#include "features/owner_dashboard/screens/owner_dashboard_screen.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

namespace {

// FakeCloud keys its scripts on the request-line path, so these must match what the controller
// posts to.
const QString kCabang = QStringLiteral("/api_get_cabang.php");
const QString kDash = QStringLiteral("/api_owner_dashboard.php");

// Two branches; once loaded, the controller's list shows three entries, with the all-branches
// entry in front.
QJsonObject cabangOk()
{
    return {{"status", "success"},
            {"data", QJsonArray{QJsonObject{{"id_cabang", "C1"}, {"nama_cabang", "Pusat"}},
                                QJsonObject{{"id_cabang", "C2"}, {"nama_cabang", "Pasar Baru"}}}}};
}

// Total omzet and count arrive as QJsonValue so tests can send them as text or as numbers. The
// per-branch rows mix both forms too (struk 7 and "5", omzet "750000" and 500000). With lists
// false, both lists are left out of the answer.
QJsonObject dash(const QJsonValue &omzet, const QJsonValue &struk, bool lists = true)
{
    QJsonObject data{{"ringkasan", QJsonObject{{"total_omzet", omzet}, {"total_transaksi", struk}}}};
    if (lists) {
        data["omzet_per_cabang"] = QJsonArray{QJsonObject{{"id_cabang", "C1"}, {"struk", 7}, {"omzet", "750000"}},
                                              QJsonObject{{"id_cabang", "C2"}, {"struk", "5"}, {"omzet", 500000}}};
        data["transaksi_terbaru"] = QJsonArray{QJsonObject{
            {"no_faktur", "TRX-1"}, {"tanggal", "2026-03-15 10:00"}, {"id_cabang", "C1"}, {"grand_total", "50000"}}};
    }
    return {{"status", "success"}, {"data", data}};
}

// The service's address; the dashboard is the owner's, so the owner is signed in too.
void alamat(const QString &url)
{
    Preferences::setValue(QStringLiteral("cloud_base_url"), url);
    OwnerSession::masukOwner();
}

// Sets the tenant id on every settings row; the requests carry it as id_toko.
void tenant(const QString &id)
{
    DatabaseHelper::instance().database().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = ?"), {id});
}

// Both conditions are needed: isLoading is already true before any request lands, and the request
// count alone may be reached before the answer is processed. For example, selesai(c, cloud, 2)
// waits for the branch list and the first figures.
bool selesai(OwnerDashboardController *c, FakeCloud &cloud, int requests)
{
    return cloud.requests.size() >= requests && !c->isLoading.get();
}

// Only non-empty labels visible relative to w count, so sections hidden or removed add no text.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisibleTo(w))
            out << l->text();
    return out;
}

} // namespace

class TestOwnerDashboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startLoadsBranchesThenFigures();
    void branchListNotCounted_data();
    void branchListNotCounted();
    void receiptCount_data();
    void receiptCount();
    void figuresAnswers_data();
    void figuresAnswers();
    void noSettingsRow();
    void serviceNotReachable_data();
    void serviceNotReachable();
    void overlappingLoadsKeepSelectedBranch();
    void feedKeepsTheNewestEntries();
    void bodyPastTheBoundKeepsTheFigures();

    void pageShowsFigures();
    void branchChoiceHidesBranchSection();
    void refreshAndPullReloadFiguresOnly();
    void reopeningStartsAfresh();
    void emptyPage();
};

void TestOwnerDashboard::startLoadsBranchesThenFigures()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1250000", "12"));
    alamat(cloud.baseUrl());
    tenant(QStringLiteral("0812999"));

    OwnerDashboardController c;
    // Loading starts in the constructor, before any event is processed.
    QVERIFY(c.isLoading.get());
    QCOMPARE(c.cabangTerpilih.get(), QStringLiteral("SEMUA"));
    QTRY_VERIFY(selesai(&c, cloud, 2));
    QCOMPARE(cloud.paths(), (QStringList{kCabang, kDash}));
    QCOMPARE(cloud.requests[0].body, (QJsonObject{{"id_toko", "0812999"}}));
    QCOMPARE(cloud.requests[1].body, (QJsonObject{{"id_toko", "0812999"}, {"id_cabang", "SEMUA"}}));
    QVERIFY(cloud.requests[0].contentType.startsWith("application/json"));

    QCOMPARE(c.idToko.get(), QStringLiteral("0812999"));
    // Three entries: the all-branches entry followed by C1 and C2.
    QCOMPARE(c.daftarCabang.get().size(), 3);
    QCOMPARE(c.daftarCabang.get()[0], (QVariantMap{{"id_cabang", "SEMUA"}, {"nama_cabang", "Semua Cabang"}}));
    QCOMPARE(c.daftarCabang.get()[2].value("nama_cabang").toString(), QStringLiteral("Pasar Baru"));
    QCOMPARE(c.totalOmzet.get(), 1250000.0);
    QCOMPARE(c.totalTransaksi.get(), 12);
    QCOMPARE(c.omzetPerCabang.get().size(), 2);
    QCOMPARE(c.transaksiTerbaru.get().size(), 1);
    QVERIFY(env.snacks.isEmpty());

    // Another branch: its id goes with the request.
    c.ubahCabang(QStringLiteral("C2"));
    QCOMPARE(c.cabangTerpilih.get(), QStringLiteral("C2"));
    QTRY_VERIFY(selesai(&c, cloud, 3));
    QCOMPARE(cloud.requests[2].body.value("id_cabang").toString(), QStringLiteral("C2"));
}

void TestOwnerDashboard::branchListNotCounted_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("entries"); // of daftarCabang afterwards
    QTest::addColumn<bool>("logged");

    // "logged" marks the cases that must write one console line and one red snack. A status
    // "error" refusal and a list with repeated or reserved ids expect neither.
    QTest::newRow("status error") << 200 << QByteArray(R"({"status":"error","data":[{"id_cabang":"C1"}]})") << 0
                                  << false;
    QTest::newRow("http 500") << 500 << QByteArray(R"({"status":"success","data":[{"id_cabang":"C1"}]})") << 0 << true;
    QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>") << 0 << true;
    QTest::newRow("data not a list") << 200 << QByteArray(R"({"status":"success","data":{"id_cabang":"C1"}})") << 1
                                     << true;
    // The list is read up to the 7: C1 is kept and C3 after it is not, which with the leading
    // entry makes 2.
    QTest::newRow("stops at a non-object")
        << 200 << QByteArray(R"({"status":"success","data":[{"id_cabang":"C1","nama_cabang":"A"},7,{"id_cabang":"C3"}]})")
        << 2 << true;
    // The repeated C1 and the reserved "SEMUA" id are dropped without a log, leaving 2 entries.
    QTest::newRow("repeated and reserved ids")
        << 200
        << QByteArray(R"({"status":"success","data":[{"id_cabang":"C1"},{"id_cabang":"C1"},{"id_cabang":"SEMUA"}]})")
        << 2 << false;
}

void TestOwnerDashboard::branchListNotCounted()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, entries);
    QFETCH(bool, logged);
    TestEnv env;
    FakeCloud cloud;
    cloud.jawab(kCabang, status, body);
    // Number forms here, so the count of 3 checked below comes from a plain JSON number.
    cloud.jawabJson(kDash, dash(500, 3));
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));
    QCOMPARE(c.daftarCabang.get().size(), entries);
    // The figures of all branches load whatever happened to the list.
    QCOMPARE(c.totalTransaksi.get(), 3);
    QCOMPARE(c.cabangTerpilih.get(), QStringLiteral("SEMUA"));
    QCOMPARE(env.console.filter(QStringLiteral("Gagal ambil cabang: ")).size(), logged ? 1 : 0);
    // A failed list is shown in red; a refusal with status "error" is not a failure of the call.
    QCOMPARE(env.snacks.size(), logged ? 1 : 0);
    if (logged) {
        QCOMPARE(env.snacks[0].title, QStringLiteral("Koneksi Gagal"));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
    }
}

void TestOwnerDashboard::receiptCount_data()
{
    QTest::addColumn<QJsonValue>("struk");
    QTest::addColumn<int>("expected"); // -1: unreadable
    // Only whole-number forms are read: "12" and 12 give 12, while "12.0", 12.5, a missing value
    // and words are all unreadable.
    QTest::newRow("text") << QJsonValue("12") << 12;
    QTest::newRow("number") << QJsonValue(12) << 12;
    QTest::newRow("text with decimals") << QJsonValue("12.0") << -1;
    QTest::newRow("fraction") << QJsonValue(12.5) << -1;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << -1;
    QTest::newRow("words") << QJsonValue("dua belas") << -1;
}

void TestOwnerDashboard::receiptCount()
{
    QFETCH(QJsonValue, struk);
    QFETCH(int, expected);
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("99000", struk));
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));
    QCOMPARE(c.totalOmzet.get(), 99000.0); // read before the count
    if (expected >= 0) {
        QCOMPARE(c.totalTransaksi.get(), expected);
        QVERIFY(env.snacks.isEmpty());
        return;
    }
    // An unreadable count fails the whole answer: the count stays 0, the feed stays empty and a
    // red snack is shown, though omzet has already been read.
    QCOMPARE(c.totalTransaksi.get(), 0);
    QVERIFY(c.transaksiTerbaru.get().isEmpty());
    QVERIFY(env.hasSnack(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal menarik data dashboard dari Cloud.")));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

void TestOwnerDashboard::figuresAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("second"); // the answer to a refresh after a good first load
    QTest::addColumn<bool>("snack");
    QTest::addColumn<double>("omzet");
    QTest::addColumn<int>("perCabang");

    // Each row's first load gets a good answer, and the refresh gets "second". A refusal with
    // status "error" keeps the figures silently. HTTP errors, non-JSON and a missing ringkasan
    // keep them with a red snack. A good answer without lists empties both lists.
    QTest::newRow("status error keeps figures") << 200 << QByteArray(R"({"status":"error"})") << false << 1250000.0
                                                << 2;
    QTest::newRow("http 503 keeps figures, shown") << 503 << QByteArray("{}") << true << 1250000.0 << 2;
    QTest::newRow("not json") << 200 << QByteArray("Service Unavailable") << true << 1250000.0 << 2;
    QTest::newRow("no ringkasan") << 200 << QByteArray(R"({"status":"success","data":{}})") << true << 1250000.0 << 2;
    QTest::newRow("lists missing empty them")
        << 200 << QJsonDocument(dash("10", "1", false)).toJson() << false << 10.0 << 0;
}

void TestOwnerDashboard::figuresAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, second);
    QFETCH(bool, snack);
    QFETCH(double, omzet);
    QFETCH(int, perCabang);
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1250000", "12"));
    // The script now holds two answers: the first load consumes the good one, and the refresh and
    // any later load get this one.
    cloud.jawab(kDash, status, second);
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));
    QCOMPARE(c.totalOmzet.get(), 1250000.0);
    c.fetchDashboardData();
    // fetchDashboardData sets the loading flag at once, before any answer.
    QVERIFY(c.isLoading.get());
    QTRY_VERIFY(selesai(&c, cloud, 3));
    QCOMPARE(c.totalOmzet.get(), omzet);
    QCOMPARE(c.omzetPerCabang.get().size(), perCabang);
    QCOMPARE(env.hasSnack(QStringLiteral("Koneksi Gagal")), snack);
}

void TestOwnerDashboard::noSettingsRow()
{
    // The server outlives both scoped environments, so it can show at the end that neither case
    // sent a request.
    FakeCloud cloud;
    {
        TestEnv env;
        alamat(cloud.baseUrl());
        // With no settings row, the controller stops before any request and shows a default-tone
        // snack.
        DatabaseHelper::instance().database().execute(QStringLiteral("DELETE FROM table_pengaturan"));
        OwnerDashboardController c;
        QVERIFY(!c.isLoading.get());
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Profil toko tidak ditemukan di perangkat ini.")));
        QCOMPARE(env.snacks.last().tone, Tone::Default);
    }
    {
        // An unreadable settings table: logged, nothing shown.
        TestEnv env;
        alamat(cloud.baseUrl());
        // Dropping the table makes the settings read itself fail; this is logged rather than
        // shown.
        DatabaseHelper::instance().database().execute(QStringLiteral("DROP TABLE table_pengaturan"));
        OwnerDashboardController c;
        QVERIFY(!c.isLoading.get());
        QCOMPARE(env.console.filter(QStringLiteral("Error inisialisasi: ")).size(), 1);
        QVERIFY(env.snacks.isEmpty());
    }
    // Gives any late request time to reach the server before checking that none came.
    QTest::qWait(50);
    QVERIFY(cloud.requests.isEmpty());
}

void TestOwnerDashboard::serviceNotReachable_data()
{
    QTest::addColumn<QString>("url");
    // Three addresses the load cannot use: empty, a non-HTTP scheme, and a port expected to refuse
    // connections.
    QTest::newRow("no address") << QString();
    QTest::newRow("not http") << "file:///etc";
    QTest::newRow("closed port") << "http://127.0.0.1:1";
}

void TestOwnerDashboard::serviceNotReachable()
{
    QFETCH(QString, url);
    TestEnv env;
    alamat(url);
    OwnerDashboardController c;
    // QTRY, because a refused connection is reported asynchronously.
    QTRY_VERIFY(!c.isLoading.get());
    // The branch-list failure is logged once, and the failed figures show up as the snack.
    QCOMPARE(env.console.filter(QStringLiteral("Gagal ambil cabang: ")).size(), 1);
    QVERIFY(env.hasSnack(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal menarik data dashboard dari Cloud.")));
    QVERIFY(c.daftarCabang.get().isEmpty());
    QCOMPARE(c.totalOmzet.get(), 0.0);
}

// A feed of thousands of entries: the newest 50 are shown, in the answer's own order.
void TestOwnerDashboard::feedKeepsTheNewestEntries()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    QJsonObject answer = dash("1000", "2000");
    QJsonObject data = answer.value("data").toObject();
    QJsonArray feed;
    // Oldest first but for one late entry at the front.
    feed.append(QJsonObject{
        {"no_faktur", "TRX-BARU"}, {"tanggal", "2026-03-16 09:00"}, {"id_cabang", "C1"}, {"grand_total", 1}});
    // Entry i is dated i minutes after 2026-03-14 08:00, so TRX-0 is the oldest and TRX-1999
    // (about 33 hours later) is still older than TRX-BARU.
    const QDateTime awal(QDate(2026, 3, 14), QTime(8, 0));
    const auto tanggal = [&](int i) { return awal.addSecs(60 * i).toString("yyyy-MM-dd HH:mm"); };
    for (int i = 0; i < 2000; ++i)
        feed.append(QJsonObject{{"no_faktur", QStringLiteral("TRX-%1").arg(i)},
                                {"tanggal", tanggal(i)},
                                {"id_cabang", "C1"},
                                {"grand_total", i}});
    data["transaksi_terbaru"] = feed;
    answer["data"] = data;
    cloud.jawabJson(kDash, answer);
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));
    const QList<QVariantMap> shown = c.transaksiTerbaru.get();
    // The answer holds 2001 entries and is trimmed to kMaksFeed.
    QCOMPARE(shown.size(), OwnerDashboardController::kMaksFeed);
    QCOMPARE(shown.first().value("no_faktur").toString(), QStringLiteral("TRX-BARU"));
    // Newest by date are TRX-BARU and then TRX-1951..TRX-1999, so k=1 expects TRX-1951 and k=49
    // expects TRX-1999. They keep the answer's order, with TRX-BARU still first.
    for (int k = 1; k < shown.size(); ++k)
        QCOMPARE(shown[k].value("no_faktur").toString(), QStringLiteral("TRX-%1").arg(2000 - 50 + k));
}

// An answer past 4 MB is refused unread and says so; the figures of the last load stay.
void TestOwnerDashboard::bodyPastTheBoundKeepsTheFigures()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1250000", "12"));
    QJsonObject besar = dash("1", "1");
    QJsonObject data = besar.value("data").toObject();
    // The note alone is kBatasJawaban characters, so with the JSON around it the body goes past
    // the bound.
    data["catatan"] = QString(OwnerDashboardController::kBatasJawaban, QLatin1Char('x'));
    besar["data"] = data;
    // Queued second, so the start gets the normal answer and the refresh gets this large one.
    cloud.jawabJson(kDash, besar);
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));
    c.fetchDashboardData();
    QTRY_VERIFY(selesai(&c, cloud, 3));
    // The figures and the one-entry feed from the first load are unchanged.
    QCOMPARE(c.totalOmzet.get(), 1250000.0);
    QCOMPARE(c.totalTransaksi.get(), 12);
    QCOMPARE(c.transaksiTerbaru.get().size(), 1);
    QVERIFY2(env.hasSnack(QStringLiteral("Koneksi Gagal"),
                          QStringLiteral("Jawaban Cloud lebih dari 4 MB dan tidak dibaca. Data sebelumnya tetap "
                                         "ditampilkan.")),
             qPrintable(env.snackTexts().join('\n')));
}

void TestOwnerDashboard::overlappingLoadsKeepSelectedBranch()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("100", "1"));   // start, all branches
    // Answers are taken as requests arrive: the C1 request consumes this one, leaving the last for
    // C2.
    cloud.jawabJson(kDash, dash("200", "2"));   // C1, answered last
    cloud.jawabJson(kDash, dash("300", "3"));   // C2, the branch chosen last
    alamat(cloud.baseUrl());
    OwnerDashboardController c;
    QTRY_VERIFY(selesai(&c, cloud, 2));

    // Held before the branch changes, so both figure requests wait at the server.
    cloud.tahan(true);
    c.ubahCabang(QStringLiteral("C1"));
    c.ubahCabang(QStringLiteral("C2"));
    // Four requests: branch list, start figures, C1 and C2.
    QTRY_COMPARE(cloud.requests.size(), 4);
    cloud.lepas(true); // the later request is answered first
    QTRY_VERIFY(!c.isLoading.get());
    QTest::qWait(100); // the older answer arrives too, and must change nothing
    // A count of 3 and omzet 300 are C2's figures; the C1 answer that arrives later was ignored.
    QCOMPARE(c.totalTransaksi.get(), 3);
    QCOMPARE(c.totalOmzet.get(), 300.0);
    QCOMPARE(c.cabangTerpilih.get(), QStringLiteral("C2"));
}

void TestOwnerDashboard::pageShowsFigures()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1250000", "12"));
    alamat(cloud.baseUrl());
    OwnerDashboardScreen s;
    s.resize(800, 900);
    s.show();
    auto *body = s.findChild<QStackedWidget *>();
    // Right after show, the loading page is current; the content page replaces it once the figures
    // arrive.
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("memuatDashboard"));
    QTRY_COMPARE(body->currentWidget()->objectName(), QStringLiteral("isiDashboard"));

    // Amounts are shown with dots as thousands separators, such as 1250000 as "Rp 1.250.000".
    QCOMPARE(s.findChild<QLabel *>("labelTotalOmzet")->text(), QStringLiteral("Rp 1.250.000"));
    QCOMPARE(s.findChild<QLabel *>("labelTotalTransaksi")->text(), QStringLiteral("12 Struk"));
    auto *combo = s.findChild<QComboBox *>("comboCabang");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("Semua Cabang"));
    QVERIFY(combo->itemData(1, Qt::FontRole).value<QFont>().bold());

    const QStringList t = labelTexts(&s);
    QVERIFY(t.contains(QStringLiteral("Live Dashboard Cloud")));
    QVERIFY(t.contains(QStringLiteral("TOTAL OMZET HARI INI")));
    QVERIFY(t.contains(QStringLiteral("Performa Cabang")));
    // One card per row of omzet_per_cabang, here C1 and C2.
    QCOMPARE(s.findChildren<QWidget *>("kartuCabang").size(), 2);
    QVERIFY(t.contains(QStringLiteral("7 Transaksi")));
    QVERIFY(t.contains(QStringLiteral("Rp 750.000")));
    QVERIFY(t.contains(QStringLiteral("Rp 500.000")));
    QVERIFY(t.contains(QStringLiteral("Live Feed Transaksi")));
    QVERIFY(t.contains(QStringLiteral("TRX-1")));
    QVERIFY(t.contains(QStringLiteral("2026-03-15 10:00 • C1")));
    QVERIFY(t.contains(QStringLiteral("Rp 50.000")));
    // The empty-feed label exists only when there are no recent transactions.
    QVERIFY(!s.findChild<QLabel *>("feedKosong"));
    QCOMPARE(s.findChild<QToolButton *>("tombolRefresh")->toolTip(), QStringLiteral("Refresh Data"));
}

void TestOwnerDashboard::branchChoiceHidesBranchSection()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1250000", "12"));
    alamat(cloud.baseUrl());
    OwnerDashboardScreen s;
    s.resize(800, 900);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_VERIFY(selesai(s.controller(), cloud, 2));

    auto *combo = s.findChild<QComboBox *>("comboCabang");
    combo->setFocus();
    // Down moves from index 0 ("Semua Cabang") to index 1 ("Pusat", id C1). The controller
    // switches at once, as the next check needs no wait.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(s.controller()->cabangTerpilih.get(), QStringLiteral("C1"));
    QTRY_VERIFY(selesai(s.controller(), cloud, 3));
    QCOMPARE(cloud.requests[2].body.value("id_cabang").toString(), QStringLiteral("C1"));
    // The answer still carries per-branch figures, but one branch is chosen.
    QVERIFY(!s.findChild<QLabel *>("judulPerformaCabang"));
    QVERIFY(s.findChildren<QWidget *>("kartuCabang").isEmpty());
    QCOMPARE(s.findChild<QComboBox *>("comboCabang")->currentText(), QStringLiteral("Pusat"));
}

void TestOwnerDashboard::refreshAndPullReloadFiguresOnly()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1000", "1"));
    cloud.jawabJson(kDash, dash("2000", "2"));
    cloud.jawabJson(kDash, dash("3000", "3"));
    alamat(cloud.baseUrl());
    OwnerDashboardScreen s;
    s.resize(800, 900);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_VERIFY(selesai(s.controller(), cloud, 2));

    QTest::mouseClick(s.findChild<QToolButton *>("tombolRefresh"), Qt::LeftButton);
    // A refresh click switches to the loading page at once.
    QCOMPARE(s.findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("memuatDashboard"));
    QTRY_VERIFY(selesai(s.controller(), cloud, 3));
    QCOMPARE(s.findChild<QLabel *>("labelTotalOmzet")->text(), QStringLiteral("Rp 2.000"));

    // Pulling the list down at its top.
    QWidget *viewport = s.findChild<QScrollArea *>("isiDashboard")->viewport();
    const QPointF at(20, 20);
    // A wheel event with a positive vertical angle delta at the top of the scroll area counts as a
    // pull.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QTRY_VERIFY(selesai(s.controller(), cloud, 4));
    QCOMPARE(s.findChild<QLabel *>("labelTotalOmzet")->text(), QStringLiteral("Rp 3.000"));
    // Refresh and pull reload only the figures; the branch list was fetched once.
    QCOMPARE(cloud.paths(), (QStringList{kCabang, kDash, kDash, kDash}));
}

void TestOwnerDashboard::reopeningStartsAfresh()
{
    TestEnv env;
    FakeCloud cloud;
    cloud.jawabJson(kCabang, cabangOk());
    cloud.jawabJson(kDash, dash("1000", "1"));
    alamat(cloud.baseUrl());
    // On the heap so the screen can be destroyed in the middle of the test.
    auto *first = new OwnerDashboardScreen;
    QTRY_VERIFY(selesai(first->controller(), cloud, 2));
    first->controller()->ubahCabang(QStringLiteral("C2"));
    QTRY_VERIFY(selesai(first->controller(), cloud, 3));
    delete first;
    // Destroying the screen unregisters its controller, so the next screen gets a new one.
    QVERIFY(!Registry::isRegistered<OwnerDashboardController>());

    OwnerDashboardScreen second;
    // The branch chosen on the first screen (C2) does not carry over.
    QCOMPARE(second.controller()->cabangTerpilih.get(), QStringLiteral("SEMUA"));
    QVERIFY(second.controller()->isLoading.get());
    // Five requests: three from the first screen, then the branch list and figures of the second.
    QTRY_VERIFY(selesai(second.controller(), cloud, 5));
    QCOMPARE(cloud.paths().mid(3), (QStringList{kCabang, kDash}));
    QCOMPARE(cloud.requests[4].body.value("id_cabang").toString(), QStringLiteral("SEMUA"));
}

void TestOwnerDashboard::emptyPage()
{
    TestEnv env;
    // No address and no settings row, so the screen shows its empty state with no load at all.
    DatabaseHelper::instance().database().execute(QStringLiteral("DELETE FROM table_pengaturan"));
    OwnerDashboardScreen s;
    s.resize(800, 900);
    // The content page is current at once, showing zero figures.
    QCOMPARE(s.findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("isiDashboard"));
    QCOMPARE(s.findChild<QLabel *>("labelTotalOmzet")->text(), QStringLiteral("Rp 0"));
    QCOMPARE(s.findChild<QLabel *>("labelTotalTransaksi")->text(), QStringLiteral("0 Struk"));
    auto *combo = s.findChild<QComboBox *>("comboCabang");
    QCOMPARE(combo->count(), 0);
    // An empty branch list leaves the combo with no items and disabled.
    QVERIFY(!combo->isEnabled());
    QVERIFY(s.findChild<QLabel *>("feedKosong"));
    QCOMPARE(s.findChild<QLabel *>("feedKosong")->text(), QStringLiteral("Belum ada transaksi hari ini."));
    QVERIFY(!s.findChild<QLabel *>("judulPerformaCabang"));

    // The back button leads to a single pop on the navigator.
    QTest::mouseClick(s.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls[0].op, QStringLiteral("pop"));
}

QTEST_MAIN(TestOwnerDashboard)
#include "test_owner_dashboard.moc"
