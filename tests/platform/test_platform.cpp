/*
 * Checks the platform helpers: Registry lifetimes, change notification in Rx, the SnackbarHost
 * queue, Preferences surviving a reload, the settable Clock and Rupiah formatting. The Registry
 * tests register Counter objects, whose static count shows whether the Registry destroyed what it
 * held. An object registered without an owner lives for the whole run. One registered with an
 * owner goes away with that owner, and a second put keeps whichever lifetime the first one set.
 */
#include "core/money/money.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/rx.h"
#include "test_env.h"
#include "ui/snackbar_host.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {
// alive rises and falls with construction and destruction, so a zero after removal proves the
// object was deleted, not just unregistered.
struct Counter : QObject {
    static inline int alive = 0;
    Counter() { ++alive; }
    ~Counter() override { --alive; }
};
// A second type, so the tests can check that registrations are kept per type.
struct Other : QObject {};

SnackMessage snack(const QString &title, const QString &message, Tone tone, int ms)
{
    SnackMessage m;
    m.title = title;
    m.message = message;
    m.tone = tone;
    m.durationMs = ms;
    return m;
}
} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registryRunLifetime();
    void registryOwnerLifetime();
    void registryReuseKeepsFirstLifetime();
    void registryReset();
    void rxNotifiesOnChangeOnly();
    void snackbarsQueueInOrder();
    void snackbarCloseAll();
    void preferencesSurviveRestart();
    void clockCanBeSet();
    void moneyRounding_data();
    void moneyRounding();
};

void TestPlatform::registryRunLifetime()
{
    TestEnv env;
    Counter *a = Registry::put<Counter>();
    // A second put returns the instance already registered.
    QCOMPARE(Registry::put<Counter>(), a);
    QCOMPARE(Registry::find<Counter>(), a);
    QVERIFY(!Registry::isRegistered<Other>());
    Registry::remove<Counter>();
    QVERIFY(!Registry::isRegistered<Counter>());
    QCOMPARE(Counter::alive, 0);
}

void TestPlatform::registryOwnerLifetime()
{
    TestEnv env;
    auto *owner = new QObject;
    Counter *c = Registry::put<Counter>(owner);
    QCOMPARE(Registry::find<Counter>(), c);
    // Deleting the owner removes the registration and destroys the Counter.
    delete owner; // the screen closes: its controller goes with it
    QVERIFY(!Registry::isRegistered<Counter>());
    QCOMPARE(Counter::alive, 0);

    // The next opening registers a fresh one.
    auto *owner2 = new QObject;
    Counter *c2 = Registry::put<Counter>(owner2);
    QVERIFY(c2);
    QCOMPARE(Counter::alive, 1);
    delete owner2;
    QCOMPARE(Counter::alive, 0);
}

void TestPlatform::registryReuseKeepsFirstLifetime()
{
    TestEnv env;
    // Registered for the run (the cashier's direct route), then reused by a layout:
    // the layout's end must not remove it.
    Counter *run = Registry::put<Counter>();
    auto *layout = new QObject;
    // Putting again with a layout returns the run-wide instance, and deleting the layout leaves it
    // registered.
    QCOMPARE(Registry::put<Counter>(layout), run);
    delete layout;
    QCOMPARE(Registry::find<Counter>(), run);

    // Registered by a layout, found by others: removed with the layout.
    Registry::remove<Counter>();
    auto *layout2 = new QObject;
    Counter *mine = Registry::put<Counter>(layout2);
    // A put without an owner reuses the layout's instance, which is still removed with the layout.
    QCOMPARE(Registry::put<Counter>(), mine);
    delete layout2;
    QVERIFY(!Registry::isRegistered<Counter>());
}

void TestPlatform::registryReset()
{
    TestEnv env;
    Registry::put<Counter>();
    Registry::put<Other>(new QObject(this));
    // reset clears owned and unowned registrations alike.
    Registry::reset();
    QVERIFY(!Registry::isRegistered<Counter>());
    QVERIFY(!Registry::isRegistered<Other>());
    QCOMPARE(Counter::alive, 0);
}

void TestPlatform::rxNotifiesOnChangeOnly()
{
    Rx<int> v{1};
    QSignalSpy spy(&v, &RxSignal::changed);
    // Setting the value it already holds emits nothing, while assigning 2 emits once.
    v.set(1);
    QCOMPARE(spy.count(), 0);
    v = 2;
    QCOMPARE(spy.count(), 1);
    QCOMPARE(v.get(), 2);
    Rx<QList<int>> list;
    list.edit().append(3);
    list.refresh();
    // The spy watches v only, so the list's edit and refresh leave the count at 1.
    QCOMPARE(spy.count(), 1);
}

void TestPlatform::snackbarsQueueInOrder()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    SnackbarHost host(&window);
    host.enqueue(snack("Satu", "a", Tone::Red, 60));
    host.enqueue(snack("Dua", "b", Tone::Green, 60));
    host.enqueue(snack("Tiga", "c", Tone::Default, 60));
    // The first snack shows at once and the other two wait; each lasts 60 ms, so QTRY sees them
    // take turns.
    QCOMPARE(host.currentText(), QString("Satu\na"));
    QCOMPARE(host.pending(), 2);
    QTRY_COMPARE(host.currentText(), QString("Dua\nb"));
    QTRY_COMPARE(host.currentText(), QString("Tiga\nc"));
    QTRY_VERIFY(!host.isShowing());
    // Drawn at the top of the window.
    host.enqueue(snack("Atas", "x", Tone::Blue, 1000));
    auto *frame = window.findChild<QFrame *>("snackbar");
    QVERIFY(frame);
    // A y below 40 places the snackbar at the top of the window.
    QVERIFY(frame->y() < 40);
}

void TestPlatform::snackbarCloseAll()
{
    QWidget window;
    SnackbarHost host(&window);
    host.enqueue(snack("Satu", "a", Tone::Red, 5000));
    host.enqueue(snack("Dua", "b", Tone::Red, 5000));
    // closeAll hides the current snack and drops the pending ones.
    host.closeAll();
    QVERIFY(!host.isShowing());
    QCOMPARE(host.pending(), 0);
}

void TestPlatform::preferencesSurviveRestart()
{
    TestEnv env;
    QVERIFY(Preferences::setValue("printer_kasir_name", "Kasir-PDF"));
    QVERIFY(Preferences::setValue("is_client_mode", true));
    // reload reads back from storage, which stands for restarting the app.
    Preferences::reload();
    QCOMPARE(Preferences::getString("printer_kasir_name"), QString("Kasir-PDF"));
    QVERIFY(Preferences::getBool("is_client_mode"));
    QVERIFY(Preferences::remove("printer_kasir_name"));
    Preferences::reload();
    QVERIFY(!Preferences::contains("printer_kasir_name"));
}

void TestPlatform::clockCanBeSet()
{
    const QDateTime t(QDate(2026, 3, 1), QTime(23, 59, 59, 5));
    Clock::set(t);
    // The ISO text keeps milliseconds, here 5.
    QCOMPARE(Clock::isoNow(), QString("2026-03-01T23:59:59.005"));
    Clock::advance(1000);
    // Starting 5 ms before midnight less one second, adding 1000 ms moves the date to the next
    // day.
    QCOMPARE(Clock::now().date(), QDate(2026, 3, 2));
    Clock::reset();
    // After reset the clock is real time again, within a minute.
    QVERIFY(qAbs(Clock::nowMs() - QDateTime::currentMSecsSinceEpoch()) < 60000);
}

void TestPlatform::moneyRounding_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "Rp 0";
    QTest::newRow("12500") << 12500.0 << "Rp 12.500";
    QTest::newRow("million") << 1250000.0 << "Rp 1.250.000";
    QTest::newRow("negative") << -1500.0 << "-Rp 1.500";
    // Halves round up, so 999.5 shows as Rp 1.000.
    QTest::newRow("half up") << 999.5 << "Rp 1.000";
    QTest::newRow("negative small") << -250.0 << "-Rp 250";
    // -0.4 rounds to zero and shows without a minus sign.
    QTest::newRow("rounds to zero") << -0.4 << "Rp 0";
    QTest::newRow("float noise") << 3300.0000000000005 << "Rp 3.300";
    // -2.5 rounds away from zero to -3, matching the half-up rule mirrored for negatives.
    QTest::newRow("negative half") << -2.5 << "-Rp 3";
}

void TestPlatform::moneyRounding()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(Money::formatRupiah(amount), text);
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
