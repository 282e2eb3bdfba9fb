/*
 * Tests MainController, the dashboard shell: which role and stored rights may open which tab, what
 * a refused or repeated tab tap does, how the till's controller is registered and asked for focus,
 * the right panel's recent-sales and low-stock lists, when the shown figures are read again, and
 * the static text formatters. Most tests follow the same order: build a TestEnv, write a session
 * with Fixture::session, then get the controller from Registry::put. Registry::put returns the
 * instance already registered, so a new login on the same controller needs resetForLogin. Tests
 * that install till hooks rely on cleanup to remove them afterwards.
 */
#include "dashboard_fixture.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QtTest>

// Each private slot is a QtTest test function, and a slot ending in _data feeds rows to the slot
// with the same name without that suffix.
class TestMainController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls cleanup after every test function. Several tests install hooks as lambdas that
    // capture their own locals by reference. Resetting both hooks to empty keeps a later test's
    // controller from calling into a test that has already returned.
    void cleanup() { MainController::setTillHooks({}, {}); }

    void hasAccess_data();
    void hasAccess();
    void changeTabGate_data();
    void changeTabGate();
    void refusedTabChangesNothing();
    void retappingTabRerunsItsEffects();
    void reusedControllerTakesTheNewLoginsRights();
    void startRegistersTheTillOnce();
    void tillTabAsksTheTillForTheKeyboard();
    void startRegistersTheTillForTheRun();
    void recentSalesAreTheFiveNewest();
    void lowStockIsTheFiveLowestAtOrBelowTen();
    void emptyListsAndFailedLoadKeepOldContent();
    void shownFiguresFollowEveryChange_data();
    void shownFiguresFollowEveryChange();
    void unchangedFileIsNotReadAgain();
    void loginAfterAnUpgradeBuildsNoIndex();
    void formatRupiah_data();
    void formatRupiah();
    void rowTexts_data();
    void rowTexts();
    void stockText_data();
    void stockText();
};

// The rows pin the rights rule. OWNER gets every key, whatever hak holds or even when it is
// missing. Any other role gets a key only when hak is a JSON object whose value for that key is
// the boolean true. The text "true", the number 1, null, unparsable text and a JSON array all
// count as denied.
void TestMainController::hasAccess_data()
{
    QTest::addColumn<QString>("role");
    // hak is a QVariant so that a row can pass a null value, meaning no stored rights at all, as
    // well as JSON text.
    QTest::addColumn<QVariant>("hak");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");

    QTest::newRow("owner, empty rights") << "OWNER" << QVariant("{}") << "barang" << true;
    QTest::newRow("owner, right set false") << "OWNER" << QVariant(R"({"barang":false})") << "barang" << true;
    QTest::newRow("owner, no rights key") << "OWNER" << QVariant() << "setting" << true;
    QTest::newRow("kasir, empty rights") << "KASIR" << QVariant("{}") << "pos" << false;
    QTest::newRow("kasir, true") << "KASIR" << QVariant(R"({"pos":true})") << "pos" << true;
    QTest::newRow("kasir, other key true") << "KASIR" << QVariant(R"({"pos":true})") << "stok" << false;
    QTest::newRow("kasir, false") << "KASIR" << QVariant(R"({"pos":false})") << "pos" << false;
    QTest::newRow("kasir, text true") << "KASIR" << QVariant(R"({"pos":"true"})") << "pos" << false;
    QTest::newRow("kasir, number 1") << "KASIR" << QVariant(R"({"pos":1})") << "pos" << false;
    QTest::newRow("kasir, null") << "KASIR" << QVariant(R"({"pos":null})") << "pos" << false;
    QTest::newRow("kasir, unreadable text") << "KASIR" << QVariant("{pos:true") << "pos" << false;
    QTest::newRow("kasir, not an object") << "KASIR" << QVariant("[true]") << "pos" << false;
    // The role match is case-sensitive: "owner" is treated as an ordinary role, and with empty
    // rights it is refused.
    QTest::newRow("owner in lower case") << "owner" << QVariant("{}") << "pos" << false;
    // With an empty role and no rights there is no session, and every key is refused.
    QTest::newRow("no session") << "" << QVariant() << "pos" << false;
}

void TestMainController::hasAccess()
{
    QFETCH(QString, role);
    QFETCH(QVariant, hak);
    QFETCH(QString, key);
    QFETCH(bool, expected);
    // TestEnv collects the snack messages and console lines that the assertions below read back.
    TestEnv env;
    Fixture::session(role, hak);
    // put comes after Fixture::session, so the row's role and rights are already in place when the
    // controller is built.
    auto *mc = Registry::put<MainController>();
    QCOMPARE(mc->hasAccess(key), expected);
}

// The rows cover tab indexes 0 to 10. Home, index 0, opens for anyone. A KASIR with empty rights
// is refused every other index, while OWNER opens all eleven. A single true right opens only its
// own tab: kasbon opens 8 but not 9, and riwayat opens 10.
void TestMainController::changeTabGate_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("hak");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("opens");

    QTest::newRow("empty rights, home") << "KASIR" << "{}" << 0 << true;
    // The loop builds one row per index, and the index in each name keeps the row names distinct.
    // qPrintable converts the name because newRow takes a C string.
    for (int i = 1; i <= 10; ++i)
        QTest::newRow(qPrintable(QStringLiteral("empty rights, tab %1").arg(i))) << "KASIR" << "{}" << i << false;
    for (int i = 0; i <= 10; ++i)
        QTest::newRow(qPrintable(QStringLiteral("owner, tab %1").arg(i))) << "OWNER" << "{}" << i << true;
    QTest::newRow("kasbon right opens tab 8") << "KASIR" << R"({"kasbon":true})" << 8 << true;
    QTest::newRow("kasbon right does not open tab 9") << "KASIR" << R"({"kasbon":true})" << 9 << false;
    QTest::newRow("text true refused") << "KASIR" << R"({"laporan":"true"})" << 2 << false;
    QTest::newRow("number 1 refused") << "KASIR" << R"({"setting":1})" << 3 << false;
    QTest::newRow("riwayat right opens tab 10") << "KASIR" << R"({"riwayat":true})" << 10 << true;
}

void TestMainController::changeTabGate()
{
    QFETCH(QString, role);
    QFETCH(QString, hak);
    QFETCH(int, index);
    QFETCH(bool, opens);
    TestEnv env;
    Fixture::session(role, hak);
    auto *mc = Registry::put<MainController>();
    // The starting tab always differs from the target, so the outcome is visible. For example, the
    // row "kasbon right does not open tab 9" starts at 0, the refused changeTab(9) leaves
    // currentTab at 0, and exactly one snack is shown. For index 0 the start is 5, so opening home
    // moves the tab from 5 to 0.
    const int before = index == 0 ? 5 : 0;
    // currentTab is set directly, which skips the gate, so any starting index can be used here.
    mc->currentTab.set(before);
    mc->changeTab(index);
    if (opens) {
        QCOMPARE(mc->currentTab.get(), index);
        // An allowed change shows no message at all.
        QVERIFY(env.snacks.isEmpty());
    } else {
        QCOMPARE(mc->currentTab.get(), before);
        // Each refusal shows exactly one snack. Every field is pinned here, so changing the
        // refusal's text, tone, colour or icon means changing these expected values too.
        QCOMPARE(env.snacks.size(), 1);
        const SnackMessage &m = env.snacks.first();
        QCOMPARE(m.title, QStringLiteral("Akses Ditolak 🔒"));
        QCOMPARE(m.message, QStringLiteral("Akun Anda tidak memiliki izin untuk membuka menu ini."));
        QCOMPARE(m.tone, Tone::Red);
        QCOMPARE(m.textColor, QColor(Qt::white));
        QCOMPARE(m.icon, QStringLiteral("lock"));
    }
}

// The refusal must happen before any side effect of the tab. A sale is written after the
// controller has loaded its empty panel. After the refused TabBarang tap, the panel is still
// empty, home's omzet is still zero, and the focus hook has not been called.
void TestMainController::refusedTabChangesNothing()
{
    TestEnv env;
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"pos":true})"));
    int focus = 0;
    // The first hook, the start hook, is left empty. The second one counts every time the till is
    // asked for the keyboard.
    MainController::setTillHooks({}, [&] { ++focus; });
    auto *mc = Registry::put<MainController>();
    auto *home = Registry::put<HomeController>();
    QVERIFY(mc->transaksiTerbaru.get().isEmpty());

    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 5000);
    mc->changeTab(MainController::TabBarang);
    QCOMPARE(mc->currentTab.get(), 0);
    QVERIFY(mc->transaksiTerbaru.get().isEmpty()); // the panel was not reloaded
    QCOMPARE(home->omzetHariIni.get(), 0.0);
    QCOMPARE(focus, 0);
}

// Tapping the tab that is already shown is not a no-op: it runs the tab's effects again.
void TestMainController::retappingTabRerunsItsEffects()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    int focus = 0;
    MainController::setTillHooks({}, [&] { ++focus; });
    auto *mc = Registry::put<MainController>();
    auto *home = Registry::put<HomeController>();

    // Home shown already: tapping it again reloads the figures and the panel.
    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 12500);
    // currentTab is already 0, yet this tap reloads home. The sale written just before shows up as
    // omzet 12500, one transaction and one panel row.
    mc->changeTab(MainController::TabHome);
    QCOMPARE(mc->currentTab.get(), 0);
    QCOMPARE(home->omzetHariIni.get(), 12500.0);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 1);
    QCOMPARE(mc->transaksiTerbaru.get().size(), 1);

    // The till's entry asks the till for the keyboard at every tap, also when it is shown.
    mc->changeTab(MainController::TabKasir);
    // A second till tap while the till is already shown still asks for focus, so the counter
    // reaches 2.
    mc->changeTab(MainController::TabKasir);
    QCOMPARE(mc->currentTab.get(), 1);
    QCOMPARE(focus, 2);
    Fixture::sale(QStringLiteral("INV-2"), Clock::isoNow(), 1000);
    // The panel is reloaded on a till tap as well, not only on home: after INV-2 it holds two
    // rows.
    mc->changeTab(MainController::TabKasir);
    QCOMPARE(mc->transaksiTerbaru.get().size(), 2);
    // Other tabs leave the figures for the next visit of the home tab.
    mc->changeTab(MainController::TabLaporan);
    // After the Laporan tap home still counts one transaction, though two sales exist, because
    // only a home tap reloads those figures.
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 1);
}

// resetForLogin reads role and rights again from the current session and puts currentTab back to
// home. This test shows that nothing from the previous login survives the reset.
void TestMainController::reusedControllerTakesTheNewLoginsRights()
{
    TestEnv env;
    // A cashier's direct route keeps the controller for the run.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"pos":true,"barang":true})"));
    auto *mc = Registry::put<MainController>();
    QVERIFY(mc->hasAccess(QStringLiteral("barang")));
    // The till tab is set first, so the reset's return to tab 0 can be seen.
    mc->currentTab.set(MainController::TabKasir);

    // The owner signs in next and is judged by the owner's role.
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    mc->resetForLogin();
    QCOMPARE(mc->currentTab.get(), 0);
    QCOMPARE(mc->role.get(), QStringLiteral("OWNER"));
    QVERIFY(mc->hasAccess(QStringLiteral("setting")));

    // A user whose stored rights do not read gets none, not the previous user's.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"pos":true,"barang":true})"));
    mc->resetForLogin();
    QVERIFY(mc->hasAccess(QStringLiteral("barang")));
    // Rights text that does not parse as JSON leaves hakAkses empty. Even keys the previous KASIR
    // held, such as barang, are then refused.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral("rusak"));
    mc->resetForLogin();
    QCOMPARE(mc->role.get(), QStringLiteral("KASIR"));
    QVERIFY(mc->hakAkses.get().isEmpty());
    QVERIFY(!mc->hasAccess(QStringLiteral("barang")));
    QVERIFY(!mc->hasAccess(QStringLiteral("pos")));
}

// The start hook runs when the controller is first built. A second put returns the same pointer
// and calls the hook no more.
void TestMainController::startRegistersTheTillOnce()
{
    TestEnv env;
    int registered = 0;
    MainController::setTillHooks([&] { ++registered; }, {});
    auto *first = Registry::put<MainController>();
    QCOMPARE(registered, 1);
    QCOMPARE(Registry::put<MainController>(), first); // reuse runs no second start
    QCOMPARE(registered, 1);
}

// No hooks are installed here, so the till tab acts on the PosController that is already
// registered. An empty quantity field becomes "1" while a filled one such as "3" is kept, and
// fokusTrigger goes up by one on each allowed till tap.
void TestMainController::tillTabAsksTheTillForTheKeyboard()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto *pos = Registry::put<PosController>();
    auto *mc = Registry::put<MainController>();
    // Building the shell keeps the till controller that was registered before it rather than
    // replacing it.
    QCOMPARE(Registry::find<PosController>(), pos); // the registered till stays
    pos->qtyController.set(QString());
    const int before = pos->fokusTrigger.get();
    mc->changeTab(MainController::TabKasir);
    QCOMPARE(pos->qtyController.get(), QStringLiteral("1"));
    QCOMPARE(pos->fokusTrigger.get(), before + 1);
    pos->qtyController.set(QStringLiteral("3"));
    mc->changeTab(MainController::TabKasir); // tapped again while shown
    QCOMPARE(pos->qtyController.get(), QStringLiteral("3"));
    QCOMPARE(pos->fokusTrigger.get(), before + 2);
    // A refused till tab asks for nothing.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral("{}"));
    mc->resetForLogin();
    // After the reset this KASIR has no rights, so the till tab is refused and fokusTrigger stays
    // at before + 2.
    mc->changeTab(MainController::TabKasir);
    QCOMPARE(pos->fokusTrigger.get(), before + 2);
}

// Starting the shell registers a PosController even when none existed. Removing the shell leaves
// the till registered, so the till outlives the shell for the rest of the run.
void TestMainController::startRegistersTheTillForTheRun()
{
    TestEnv env;
    QVERIFY(!Registry::isRegistered<PosController>());
    QObject owner;
    // The shell is given a parent object here, unlike the other tests, and the till is still
    // registered.
    Registry::put<MainController>(&owner);
    QVERIFY(Registry::isRegistered<PosController>());
    Registry::remove<MainController>();
    QVERIFY(Registry::isRegistered<PosController>());
}

void TestMainController::recentSalesAreTheFiveNewest()
{
    TestEnv env;
    for (int i = 1; i <= 6; ++i)
        Fixture::sale(QStringLiteral("INV-%1").arg(i), QStringLiteral("2025-03-0%1T10:00:00.000").arg(i), i * 1000);
    auto *mc = Registry::put<MainController>();
    const QList<QVariantMap> rows = mc->transaksiTerbaru.get();
    // Six sales exist but the panel keeps five, newest first, so INV-1 drops out.
    QCOMPARE(rows.size(), 5);
    QStringList faktur;
    for (const QVariantMap &r : rows)
        faktur << r.value(QStringLiteral("no_faktur")).toString();
    QCOMPARE(faktur, (QStringList{"INV-6", "INV-5", "INV-4", "INV-3", "INV-2"}));
    // All columns of the row are there for the till's own list.
    QVERIFY(rows.first().contains(QStringLiteral("grand_total")));
    QVERIFY(rows.first().contains(QStringLiteral("nama_kasir")));
}

// Low stock includes values at or below 10: 10 counts, while 10.01 and 500 do not. That leaves six
// goods, with stock -2, 0, 2.5, 3, 9 and 10. Sorted upward, the first five show, so Pas Sepuluh,
// at 10, is cut off.
void TestMainController::lowStockIsTheFiveLowestAtOrBelowTen()
{
    TestEnv env;
    Fixture::barang(QStringLiteral("Pas Sepuluh"), 10);
    Fixture::barang(QStringLiteral("Lewat Sedikit"), 10.01);
    Fixture::barang(QStringLiteral("Minus"), -2);
    Fixture::barang(QStringLiteral("Nol"), 0);
    Fixture::barang(QStringLiteral("Tiga"), 3);
    Fixture::barang(QStringLiteral("Dua Setengah"), 2.5);
    Fixture::barang(QStringLiteral("Sembilan"), 9);
    Fixture::barang(QStringLiteral("Banyak"), 500);
    auto *mc = Registry::put<MainController>();
    QStringList nama;
    for (const QVariantMap &r : mc->stokMenipis.get())
        nama << r.value(QStringLiteral("nama_barang")).toString();
    // Six goods are at or below ten: the five lowest show, negative stock first.
    QCOMPARE(nama, (QStringList{"Minus", "Nol", "Dua Setengah", "Tiga", "Sembilan"}));

    // Deleting everything below 10 leaves only 10, 10.01 and 500. After the reload the panel holds
    // just Pas Sepuluh, which proves that the limit itself is included.
    Fixture::db().execute(QStringLiteral("DELETE FROM table_barang WHERE stok < 10"));
    mc->loadRightPanelData();
    QCOMPARE(mc->stokMenipis.get().size(), 1);
    QCOMPARE(mc->stokMenipis.get().first().value(QStringLiteral("nama_barang")).toString(),
             QStringLiteral("Pas Sepuluh"));
}

// The two panel lists are loaded separately. A failure in the stock query keeps that list's old
// rows, but it does not undo the sales list that was already replaced. The failure goes to the
// console only, with no snack.
void TestMainController::emptyListsAndFailedLoadKeepOldContent()
{
    TestEnv env;
    auto *mc = Registry::put<MainController>();
    QVERIFY(mc->transaksiTerbaru.get().isEmpty());
    QVERIFY(mc->stokMenipis.get().isEmpty());

    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 1000);
    Fixture::barang(QStringLiteral("Gula"), 1);
    mc->loadRightPanelData();
    QCOMPARE(mc->transaksiTerbaru.get().size(), 1);
    QCOMPARE(mc->stokMenipis.get().size(), 1);

    // The second query fails: the sales list is replaced, the stock list keeps what it had.
    Fixture::sale(QStringLiteral("INV-2"), Clock::isoNow(), 2000);
    Fixture::db().execute(QStringLiteral("DELETE FROM table_barang"));
    // beforeStatement runs before each SQL statement. Throwing DbError here makes every statement
    // that names table_barang fail. The sales query still runs, so its text does not name that
    // table.
    Fixture::db().beforeStatement = [](const QString &sql) {
        if (sql.contains(QStringLiteral("table_barang")))
            throw DbError(QStringLiteral("disk I/O error"));
    };
    mc->loadRightPanelData();
    // The hook is cleared at once, so the rest of the test reads the file normally.
    Fixture::db().beforeStatement = {};
    QCOMPARE(mc->transaksiTerbaru.get().size(), 2);
    // Although table_barang is now empty, the stock list still holds Gula from the earlier load.
    QCOMPARE(mc->stokMenipis.get().size(), 1);
    QVERIFY(env.console.contains(QStringLiteral("Error memuat panel kanan: disk I/O error")));
    QVERIFY(env.snacks.isEmpty());
}

namespace {
// Ways the shop's file changes while the shell is open, and how the shell learns of it.
enum class Perubahan {
    JualDiProgram,      // a sale written through the program's own connection
    JualKoneksiLain,    // a sale committed by another connection to the file
    JualClientDiMaster, // a client's sale: the master reloads the home figures only
    StokTurun,          // a purchase return or stock count takes goods low
    StokNaik,           // a purchase brings low goods back up
    BarangDihapus,
    KasbonBerubah,
    PengeluaranBaru,
    HariBerganti,
};

// Applies one change to the base data built in shownFiguresFollowEveryChange. The amounts are
// chosen to give distinct expected figures. For example, a new 7000 sale takes the day's total
// from 12500 to 19500 and the count from 1 to 2.
void ubah(Perubahan p)
{
    const QString kini = Clock::isoNow();
    switch (p) {
    case Perubahan::JualDiProgram:
        Fixture::sale(QStringLiteral("INV-BARU"), kini, 7000);
        break;
    case Perubahan::JualKoneksiLain: {
        // A second Database object is opened on the same file path. Its insert therefore goes
        // through a connection other than the fixture's, and the shell must find the row by
        // reading the file.
        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        lain.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                    "total_item, total_qty, grand_total, bayar, kembalian, created_at) "
                                    "VALUES ('lain-1', 't', 'd', 'INV-BARU', ?, 1, 1, 7000, 0, 0, ?)"),
                     {kini, kini});
        break;
    }
    case Perubahan::JualClientDiMaster: {
        Fixture::sale(QStringLiteral("INV-BARU"), kini, 7000);
        // The home figures are reloaded here without any tab change. The row still expects
        // INV-BARU in the recent list, so the panel must follow home's own reload, which the test
        // sets up through followHome.
        Registry::find<HomeController>()->loadDashboardData();
        break;
    }
    case Perubahan::StokTurun:
        // Beras drops from 50 to 1 and joins Gula, stock 5, in the low list, with the lower stock
        // first.
        Fixture::db().execute(QStringLiteral("UPDATE table_barang SET stok = 1 WHERE nama_barang = 'Beras'"));
        break;
    case Perubahan::StokNaik:
        // Gula, the only low item, rises to 40, so the low list becomes empty.
        Fixture::db().execute(QStringLiteral("UPDATE table_barang SET stok = 40 WHERE nama_barang = 'Gula'"));
        break;
    case Perubahan::BarangDihapus:
        // Deleting Gula, the only low item, also empties the low list.
        Fixture::db().execute(QStringLiteral("DELETE FROM table_barang WHERE nama_barang = 'Gula'"));
        break;
    case Perubahan::KasbonBerubah:
        // The statement has no WHERE clause, so every member is changed. The fixture has a single
        // member at 1000, so the total becomes 4500.
        Fixture::db().execute(QStringLiteral("UPDATE table_member SET kasbon_member = 4500"));
        break;
    case Perubahan::PengeluaranBaru:
        Fixture::pengeluaran(kini, 2500);
        break;
    case Perubahan::HariBerganti:
        // Nothing in the file changes. Moving the clock one day makes the earlier sale fall
        // outside today, so the day's count and total go to zero while the lists stay as they
        // were.
        Clock::set(Clock::now().addDays(1));
        break;
    }
}
} // namespace

// Each expected figure is compared with a HomeController property: nota with
// jumlahTransaksiHariIni, omzet with omzetHariIni, kasbon with totalKasbon and keluar with
// pengeluaranHariIni. terbaru and menipis are the expected no_faktur and nama_barang values of the
// two panel lists, in order.
void TestMainController::shownFiguresFollowEveryChange_data()
{
    QTest::addColumn<int>("perubahan");
    QTest::addColumn<bool>("gantiTab"); // the change is seen by showing home again
    QTest::addColumn<int>("nota");
    QTest::addColumn<double>("omzet");
    QTest::addColumn<double>("kasbon");
    QTest::addColumn<double>("keluar");
    QTest::addColumn<QStringList>("terbaru");
    QTest::addColumn<QStringList>("menipis");

    // awal is the recent list in rows that add no sale.
    const QStringList awal{"INV-1"};
    QTest::newRow("sale in the program") << int(Perubahan::JualDiProgram) << true << 2 << 19500.0 << 1000.0 << 0.0
                                         << QStringList{"INV-BARU", "INV-1"} << QStringList{"Gula"};
    QTest::newRow("sale by another connection")
        << int(Perubahan::JualKoneksiLain) << true << 2 << 19500.0 << 1000.0 << 0.0
        << QStringList{"INV-BARU", "INV-1"} << QStringList{"Gula"};
    QTest::newRow("client's sale, home shown") << int(Perubahan::JualClientDiMaster) << false << 2 << 19500.0
                                               << 1000.0 << 0.0 << QStringList{"INV-BARU", "INV-1"}
                                               << QStringList{"Gula"};
    QTest::newRow("goods run low") << int(Perubahan::StokTurun) << true << 1 << 12500.0 << 1000.0 << 0.0 << awal
                                   << QStringList{"Beras", "Gula"};
    QTest::newRow("goods restocked") << int(Perubahan::StokNaik) << true << 1 << 12500.0 << 1000.0 << 0.0 << awal
                                     << QStringList{};
    QTest::newRow("goods deleted") << int(Perubahan::BarangDihapus) << true << 1 << 12500.0 << 1000.0 << 0.0 << awal
                                   << QStringList{};
    QTest::newRow("store credit changed") << int(Perubahan::KasbonBerubah) << true << 1 << 12500.0 << 4500.0 << 0.0
                                          << awal << QStringList{"Gula"};
    QTest::newRow("expense today") << int(Perubahan::PengeluaranBaru) << true << 1 << 12500.0 << 1000.0 << 2500.0
                                   << awal << QStringList{"Gula"};
    // Nothing in the file moved, but the day's figures start from zero.
    QTest::newRow("day turns") << int(Perubahan::HariBerganti) << true << 0 << 0.0 << 1000.0 << 0.0 << awal
                               << QStringList{"Gula"};
}

// The clock is fixed and the base data is written before the controllers are built. Both tabs are
// then shown once, so whatever follows is a change detected after the first load, not the first
// load itself. Only the client's-sale row skips the tab change; it relies on home's direct reload
// instead.
void TestMainController::shownFiguresFollowEveryChange()
{
    QFETCH(int, perubahan);
    QFETCH(bool, gantiTab);
    QFETCH(int, nota);
    QFETCH(double, omzet);
    QFETCH(double, kasbon);
    QFETCH(double, keluar);
    QFETCH(QStringList, terbaru);
    QFETCH(QStringList, menipis);

    TestEnv env;
    // The clock is fixed at ten, so the sale at eight on the same day counts as today's.
    Clock::set(QDateTime(QDate(2026, 3, 3), QTime(10, 0)));
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    Fixture::sale(QStringLiteral("INV-1"), QStringLiteral("2026-03-03T08:00:00.000"), 12500);
    Fixture::barang(QStringLiteral("Gula"), 5);
    Fixture::barang(QStringLiteral("Beras"), 50);
    Fixture::member(QStringLiteral("0811"), 1000);
    auto *mc = Registry::put<MainController>();
    auto *home = Registry::put<HomeController>();
    mc->followHome();
    // Both tabs shown once, so what follows is a change seen by a tab change, not a first load.
    mc->changeTab(MainController::TabLaporan);
    mc->changeTab(MainController::TabHome);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 1);

    ubah(Perubahan(perubahan));
    if (gantiTab) {
        mc->changeTab(MainController::TabLaporan);
        mc->changeTab(MainController::TabHome);
    }

    QCOMPARE(home->jumlahTransaksiHariIni.get(), nota);
    QCOMPARE(home->omzetHariIni.get(), omzet);
    QCOMPARE(home->totalKasbon.get(), kasbon);
    QCOMPARE(home->pengeluaranHariIni.get(), keluar);
    QStringList faktur, nama;
    for (const QVariantMap &r : mc->transaksiTerbaru.get())
        faktur << r.value(QStringLiteral("no_faktur")).toString();
    for (const QVariantMap &r : mc->stokMenipis.get())
        nama << r.value(QStringLiteral("nama_barang")).toString();
    QCOMPARE(faktur, terbaru);
    QCOMPARE(nama, menipis);
    // The fixed clock is put back, so later tests read the normal time again.
    Clock::reset();
}

// After a first load, switching tabs with nothing written must not read the shop's tables again.
// Lists read inside a transaction that is still open are not kept as current, because that
// transaction may still roll back.
void TestMainController::unchangedFileIsNotReadAgain()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 12500);
    Fixture::barang(QStringLiteral("Gula"), 5);
    auto *mc = Registry::put<MainController>();
    Registry::put<HomeController>();
    mc->followHome();
    mc->changeTab(MainController::TabHome);

    // Switching between shown tabs with nothing written reads none of the shop's tables.
    QStringList dibaca;
    // Every statement that names a table_ table is recorded. Statements that name none may still
    // run, for example to check whether anything changed.
    Fixture::db().beforeStatement = [&](const QString &sql) {
        if (sql.contains(QStringLiteral("table_")))
            dibaca << sql;
    };
    for (int i = 0; i < 3; ++i) {
        mc->changeTab(MainController::TabLaporan);
        mc->changeTab(MainController::TabHome);
    }
    Fixture::db().beforeStatement = {};
    QCOMPARE(dibaca, QStringList());

    // Lists read inside an open transaction may show writes that roll back: they are not kept
    // as current, and the next tab change reads them again.
    int dalam = 0;
    try {
        // The sale is written inside the transaction, and the home tap reads two rows. The throw
        // then aborts the transaction, so INV-2 is rolled back.
        Fixture::db().transaction([&] {
            Fixture::sale(QStringLiteral("INV-2"), Clock::isoNow(), 1000);
            mc->changeTab(MainController::TabHome);
            dalam = int(mc->transaksiTerbaru.get().size());
            throw DbError(QStringLiteral("batal"));
        });
    } catch (const DbError &) {
    }
    QCOMPARE(dalam, 2);
    // Nothing was committed since the last read, yet this tap reads again and finds one row. The
    // rows read inside the transaction were therefore not treated as current.
    mc->changeTab(MainController::TabLaporan);
    QCOMPARE(mc->transaksiTerbaru.get().size(), 1);
}

// An older file is simulated by dropping every index the program creates and lowering the schema
// version. Opening the file again must rebuild all of them. The controllers that a login starts
// must then issue no CREATE INDEX statement.
void TestMainController::loginAfterAnUpgradeBuildsNoIndex()
{
    TestEnv env;
    Fixture::barang(QStringLiteral("Gula"), 5);
    // A file of an older build: none of the program's indexes, an older schema version.
    for (const QString &name : DatabaseHelper::indexNames())
        Fixture::db().execute(QStringLiteral("DROP INDEX ") + name);
    Fixture::db().setUserVersion(6);
    // The shared database is closed, so the next database() call reopens the file and runs the
    // upgrade there.
    DatabaseHelper::instance().close();

    // The login screen opens the file: the upgrade builds them there.
    Database &db = DatabaseHelper::instance().database();
    for (const QString &name : DatabaseHelper::indexNames())
        QVERIFY2(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                           {name})
                         .toInt() == 1,
                 qPrintable(name));

    // What a login starts (the shell, home and the till's controller) builds none.
    QStringList dibangun;
    db.beforeStatement = [&](const QString &sql) {
        // The match ignores case, so lower-case CREATE INDEX text is caught as well.
        if (sql.contains(QStringLiteral("CREATE INDEX"), Qt::CaseInsensitive))
            dibangun << sql;
    };
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto *mc = Registry::put<MainController>();
    Registry::put<HomeController>();
    mc->followHome();
    mc->changeTab(MainController::TabHome);
    db.beforeStatement = {};
    QVERIFY(Registry::isRegistered<PosController>());
    QCOMPARE(dibangun, QStringList());
    // The login path still reads the low-stock list (Gula at 5) with the rebuilt indexes in place.
    QCOMPARE(mc->stokMenipis.get().size(), 1);
}

// The format is "Rp ", then whole rupiah with dots between each group of three digits. The amount
// is rounded half away from zero, so 999.5 gives "Rp 1.000" and -999.5 gives "-Rp 1.000". A
// negative amount puts the minus before "Rp", but -0.4 rounds to zero and shows no minus.
void TestMainController::formatRupiah_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "Rp 0";
    QTest::newRow("12500") << 12500.0 << "Rp 12.500";
    QTest::newRow("one and a quarter million") << 1250000.0 << "Rp 1.250.000";
    QTest::newRow("million") << 1000000.0 << "Rp 1.000.000";
    QTest::newRow("minus 1500") << -1500.0 << "-Rp 1.500";
    QTest::newRow("half rounds up") << 999.5 << "Rp 1.000";
    QTest::newRow("minus half rounds away") << -999.5 << "-Rp 1.000";
    QTest::newRow("minus 250") << -250.0 << "-Rp 250";
    QTest::newRow("rounds to zero from below") << -0.4 << "Rp 0";
    QTest::newRow("below a half") << 12499.49 << "Rp 12.499";
    QTest::newRow("three digits") << 999.0 << "Rp 999";
    QTest::newRow("billions") << 1234567890.0 << "Rp 1.234.567.890";
}

void TestMainController::formatRupiah()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(MainController::formatRupiah(amount), text);
}

// jamDari returns hours and minutes from stored time text, with either T or a blank before the
// time and either milliseconds or microseconds after it. Anything else gives "-". angkaDari takes
// a number value or plain decimal text, and gives 0 for anything else, including text with a
// currency prefix and dots.
void TestMainController::rowTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("jam");
    QTest::addColumn<double>("angka");
    QTest::newRow("stored time") << QVariant("2025-03-03T09:05:07.123") << "09:05" << 0.0;
    QTest::newRow("microseconds") << QVariant("2025-03-03T21:45:00.123456") << "21:45" << 0.0;
    QTest::newRow("blank between date and time") << QVariant("2025-03-03 07:30:00") << "07:30" << 0.0;
    QTest::newRow("null") << QVariant() << "-" << 0.0;
    QTest::newRow("not a date") << QVariant("kemarin") << "-" << 0.0;
    QTest::newRow("number") << QVariant(15000.0) << "-" << 15000.0;
    QTest::newRow("number as text") << QVariant("2500.5") << "-" << 2500.5;
    QTest::newRow("grouped text is no number") << QVariant("Rp 2.500") << "-" << 0.0;
}

void TestMainController::rowTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QString, jam);
    QFETCH(double, angka);
    QCOMPARE(MainController::jamDari(value), jam);
    QCOMPARE(MainController::angkaDari(value), angka);
}

// stokTeks writes whole stock without decimals, negatives included, and any other value with two
// decimals, so 2.5 shows as "2.50" and 0.125 as "0.13".
void TestMainController::stockText_data()
{
    QTest::addColumn<double>("stok");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("half") << 2.5 << "2.50";
    QTest::newRow("negative whole") << -2.0 << "-2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("three decimals") << 0.125 << "0.13";
}

void TestMainController::stockText()
{
    QFETCH(double, stok);
    QFETCH(QString, text);
    QCOMPARE(MainController::stokTeks(stok), text);
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication and no GUI. The moc file is included
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMainController)
#include "test_main_controller.moc"
