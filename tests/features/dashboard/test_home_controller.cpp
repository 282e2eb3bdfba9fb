/*
 * Tests HomeController, which reads the shop name and the day's figures from the database and
 * keeps a clock line updated by a repeating one-minute timer. Each test builds a fresh TestEnv,
 * seeds rows through Fixture, pins the time with Clock::set, and only then registers the
 * controller with Registry::put, whose first load sees that state. Later loads come from explicit
 * loadDashboardData calls or from the event loop after the controller is registered. The
 * assertions pin down the day boundaries, name fallbacks, a missing table, partial failure, timer
 * ownership and the single shared LAN server.
 */
#include "dashboard_fixture.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/lan/controllers/local_server_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {
// Parses a zoneless ISO string such as "2025-03-03T09:05:00" as local time.
QDateTime at(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}
} // namespace

class TestHomeController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clockText_data();
    void clockText();
    void figuresFollowTheDay();
    void shopName_data();
    void shopName();
    void storeCreditHasNoDateFilter();
    void missingExpensesTableShowsZero();
    void failedLoadKeepsFiguresAndLogs();
    void clockTicksEveryMinuteAndDiesWithTheController();
    void readyStepReloadsAfterTheFirstFrame();
    void startStartsTheLanServerOnce();
};

// The rows fix the format: the month as a word, the hour without a leading zero, minutes in two
// digits, and seconds dropped. For example, 00:00:59 shows as "Jam 0:00".
void TestHomeController::clockText_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning") << "2025-03-03T09:05:00" << "Ringkasan Hari Ini, 3 Maret 2025, Jam 9:05";
    QTest::newRow("midnight") << "2025-01-01T00:00:59" << "Ringkasan Hari Ini, 1 Januari 2025, Jam 0:00";
    QTest::newRow("evening") << "2024-12-31T23:59:00" << "Ringkasan Hari Ini, 31 Desember 2024, Jam 23:59";
    QTest::newRow("Mei") << "2025-05-17T14:07:00" << "Ringkasan Hari Ini, 17 Mei 2025, Jam 14:07";
    QTest::newRow("Agustus") << "2025-08-09T10:10:00" << "Ringkasan Hari Ini, 9 Agustus 2025, Jam 10:10";
    QTest::newRow("Februari") << "2024-02-29T12:00:00" << "Ringkasan Hari Ini, 29 Februari 2024, Jam 12:00";
}

void TestHomeController::clockText()
{
    QFETCH(QString, when);
    QFETCH(QString, text);
    TestEnv env;
    // The clock is set before the controller exists, so the text read straight after put already
    // uses this time.
    Clock::set(at(when));
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->waktuSekarang.get(), text);
}

// The day's window includes 23:59:59.000 and 08:00 on the 3rd but not 23:59:59.999 on the 2nd. So
// omzet is 15000 + 2500.5 = 17500.5 from 2 sales, and only the 7000 expense counts.
void TestHomeController::figuresFollowTheDay()
{
    TestEnv env;
    Fixture::sale(QStringLiteral("INV-1"), QStringLiteral("2025-03-03T23:59:59.000"), 15000);
    Fixture::sale(QStringLiteral("INV-2"), QStringLiteral("2025-03-03T08:00:00.000"), 2500.5);
    Fixture::sale(QStringLiteral("INV-0"), QStringLiteral("2025-03-02T23:59:59.999"), 99000);
    Fixture::pengeluaran(QStringLiteral("2025-03-03T12:00:00.000"), 7000);
    Fixture::pengeluaran(QStringLiteral("2025-03-04T00:00:01.000"), 3000);

    Clock::set(at(QStringLiteral("2025-03-03T23:59:59")));
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->omzetHariIni.get(), 17500.5);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 2);
    QCOMPARE(home->pengeluaranHariIni.get(), 7000.0);

    // Half a minute past midnight the sales of the 3rd no longer count.
    Clock::set(at(QStringLiteral("2025-03-04T00:00:30")));
    // Moving the Clock alone does not recompute the figures; a reload is needed. The expense at
    // 00:00:01 on the 4th then counts, and the 3rd's sales drop out.
    home->loadDashboardData();
    QCOMPARE(home->omzetHariIni.get(), 0.0);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 0);
    QCOMPARE(home->pengeluaranHariIni.get(), 3000.0);
}

// An empty string, NULL, and a missing settings row all show the same fallback name.
void TestHomeController::shopName_data()
{
    QTest::addColumn<QVariant>("nama");
    QTest::addColumn<bool>("noRow");
    QTest::addColumn<QString>("shown");
    QTest::newRow("own name") << QVariant("Toko Maju") << false << "Toko Maju";
    QTest::newRow("empty") << QVariant("") << false << "Warung Saya";
    QTest::newRow("null") << QVariant() << false << "Warung Saya";
    QTest::newRow("no settings row") << QVariant("Toko Maju") << true << "Warung Saya";
}

void TestHomeController::shopName()
{
    QFETCH(QVariant, nama);
    QFETCH(bool, noRow);
    QFETCH(QString, shown);
    TestEnv env;
    Fixture::namaToko(nama);
    // The row is deleted after the update, so the controller finds no settings row at all.
    if (noRow)
        Fixture::db().execute(QStringLiteral("DELETE FROM table_pengaturan"));
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->namaToko.get(), shown);
}

// Backdating created_at shows kasbon is summed over all members regardless of date. With no
// members the total starts at 0, and the negative balance is subtracted: 50000 + 25000 - 5000 =
// 70000.
void TestHomeController::storeCreditHasNoDateFilter()
{
    TestEnv env;
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->totalKasbon.get(), 0.0);
    Fixture::member(QStringLiteral("0811"), 50000);
    Fixture::member(QStringLiteral("0812"), 25000);
    Fixture::member(QStringLiteral("0813"), -5000); // paid in advance lowers the total
    Fixture::db().execute(QStringLiteral("UPDATE table_member SET created_at = '2020-01-01T00:00:00.000'"));
    home->loadDashboardData();
    QCOMPARE(home->totalKasbon.get(), 70000.0);
}

void TestHomeController::missingExpensesTableShowsZero()
{
    TestEnv env;
    const QString now = Clock::isoNow();
    Fixture::sale(QStringLiteral("INV-1"), now, 4000);
    Fixture::member(QStringLiteral("0811"), 1000);
    Fixture::pengeluaran(now, 500);
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->pengeluaranHariIni.get(), 500.0);

    // Dropping the table makes the expense query fail. The test expects that figure to read 0
    // while every other figure still loads and no failure message is logged, unlike the thrown
    // error in the next test.
    Fixture::db().execute(QStringLiteral("DROP TABLE table_pengeluaran"));
    Fixture::sale(QStringLiteral("INV-2"), now, 1000);
    home->loadDashboardData();
    QCOMPARE(home->pengeluaranHariIni.get(), 0.0);
    QCOMPARE(home->omzetHariIni.get(), 5000.0);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 2);
    QCOMPARE(home->totalKasbon.get(), 1000.0);
    QCOMPARE(home->namaToko.get(), QStringLiteral("Warung Saya"));
    QVERIFY(env.console.filter(QStringLiteral("Gagal memuat data dashboard")).isEmpty());
}

void TestHomeController::failedLoadKeepsFiguresAndLogs()
{
    TestEnv env;
    const QString now = Clock::isoNow();
    Fixture::sale(QStringLiteral("INV-1"), now, 4000);
    Fixture::member(QStringLiteral("0811"), 1000);
    Fixture::namaToko(QStringLiteral("Toko Lama"));
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->omzetHariIni.get(), 4000.0);

    // The store-credit step fails: the name and the sales, read before it, are updated.
    Fixture::namaToko(QStringLiteral("Toko Baru"));
    Fixture::sale(QStringLiteral("INV-2"), now, 6000);
    Fixture::member(QStringLiteral("0812"), 9000);
    // The hook throws for any statement whose SQL mentions kasbon_member, so only the store-credit
    // query fails.
    Fixture::db().beforeStatement = [](const QString &sql) {
        if (sql.contains(QStringLiteral("kasbon_member")))
            throw DbError(QStringLiteral("database is locked"));
    };
    home->loadDashboardData();
    // The hook lives on the shared database, so it is cleared at once to keep later statements
    // from throwing.
    Fixture::db().beforeStatement = {};
    QCOMPARE(home->namaToko.get(), QStringLiteral("Toko Baru"));
    QCOMPARE(home->omzetHariIni.get(), 10000.0);
    // kasbon keeps its previous 1000 instead of becoming 10000, while omzet already shows 4000 +
    // 6000. The failure is only logged to the console and raises no snackbar.
    QCOMPARE(home->totalKasbon.get(), 1000.0);
    QVERIFY(env.console.contains(QStringLiteral("Gagal memuat data dashboard: database is locked")));
    QVERIFY(env.snacks.isEmpty());
}

// The timer is active, repeating and set to 60 s. Its text changes only on a tick, and a tick
// leaves the figures alone. Removing the controller from the Registry deletes the timer too, which
// the QPointer shows by turning null.
void TestHomeController::clockTicksEveryMinuteAndDiesWithTheController()
{
    TestEnv env;
    Fixture::sale(QStringLiteral("INV-1"), QStringLiteral("2025-03-03T20:00:00.000"), 8000);
    Clock::set(at(QStringLiteral("2025-03-03T23:59:10")));
    auto *home = Registry::put<HomeController>();
    QPointer<QTimer> timer = home->clockTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60 * 1000);
    QVERIFY(!timer->isSingleShot());

    // Past midnight the line keeps the last tick's minute until the timer fires again.
    Clock::set(at(QStringLiteral("2025-03-04T00:00:40")));
    QCOMPARE(home->waktuSekarang.get(), QStringLiteral("Ringkasan Hari Ini, 3 Maret 2025, Jam 23:59"));
    // Invoking the signal by name in the same thread runs the connected slot at once, standing in
    // for a real tick.
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(home->waktuSekarang.get(), QStringLiteral("Ringkasan Hari Ini, 4 Maret 2025, Jam 0:00"));
    // The figures wait for their next load.
    QCOMPARE(home->omzetHariIni.get(), 8000.0);

    Registry::remove<HomeController>();
    QVERIFY(timer.isNull());
}

// The load at put sees no sales. QTRY_COMPARE keeps running the event loop until its timeout, so
// the test passes only if a later load, with no explicit call, picks up the sale inserted
// afterwards.
void TestHomeController::readyStepReloadsAfterTheFirstFrame()
{
    TestEnv env;
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 0);
    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 3000);
    QTRY_COMPARE(home->jumlahTransaksiHariIni.get(), 1);
    QCOMPARE(home->omzetHariIni.get(), 3000.0);
}

// Registering a HomeController registers a LocalServerController if none exists. The server stays
// registered after the controller is removed, and the next controller reuses the same instance
// instead of making a second one.
void TestHomeController::startStartsTheLanServerOnce()
{
    TestEnv env;
    QVERIFY(!Registry::isRegistered<LocalServerController>());
    Registry::put<HomeController>();
    auto *server = Registry::find<LocalServerController>();
    QVERIFY(server);
    // A later home controller finds the same server, which outlives the first controller.
    Registry::remove<HomeController>();
    QCOMPARE(Registry::find<LocalServerController>(), server);
    Registry::put<HomeController>();
    QCOMPARE(Registry::find<LocalServerController>(), server);
}

QTEST_GUILESS_MAIN(TestHomeController)
#include "test_home_controller.moc"
