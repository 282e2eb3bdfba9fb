/*
 * Drives the dashboard's MainLayout through its sidebar and checks what follows each click: the
 * selected tab, the stacked tab page, refusals for missing rights, the right panel's width and
 * animation, when tab pages are built and kept, which controllers the Registry holds, and what the
 * global right panel shows. Most tests build a TestEnv, sign in through Fixture::session with a
 * role and a JSON rights text, then open the layout with openLayout. finishAnimation jumps a
 * running panel animation to its end before widths are read, and rowTexts reads label texts out of
 * the panel's lists.
 */
#include "ui/screen_factories.h"
#include "app/tillora_app.h"
#include "dashboard_fixture.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/global_right_panel.h"
#include "features/dashboard/screens/home_screen.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/dashboard/screens/main_sidebar.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/setting/controllers/setting_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QtTest>
#include <memory>

namespace {
// The default 1400 by 900 size is what the width sums below rely on: the tab area gets 1400 less
// the 240 sidebar less the panel width, so 810 beside the 350 goods panel.
std::unique_ptr<MainLayout> openLayout(int width = 1400, int height = 900)
{
    auto layout = std::make_unique<MainLayout>();
    layout->resize(width, height);
    layout->show();
    // Lets the posted show and layout events run, so sizes read right after opening are the
    // laid-out ones.
    QCoreApplication::processEvents();
    return layout;
}

void click(QWidget *w)
{
    // On a null widget QVERIFY records the failure and returns from this helper only; the calling
    // test carries on.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

void finishAnimation(MainLayout &layout)
{
    // Only a running animation is moved: setting its time to the full duration gives it its end
    // value, so the panel takes its final width at once, and the event turn lets the layout
    // follow.
    QVariantAnimation *anim = layout.panelAnimation();
    if (anim->state() == QAbstractAnimation::Running)
        anim->setCurrentTime(anim->duration());
    QCoreApplication::processEvents();
}

// For each direct child named rowName, in the order findChildren returns them, takes the text of
// the QLabel named label inside it; every such row is expected to hold that label.
QStringList rowTexts(QWidget *list, const QString &rowName, const QString &label)
{
    QStringList out;
    for (QWidget *row : list->findChildren<QWidget *>(rowName, Qt::FindDirectChildrenOnly))
        out << row->findChild<QLabel *>(label)->text();
    return out;
}
} // namespace

class TestMainLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Defined once for the whole run, so tab 0 builds a real HomeScreen; other screen names stay
    // undefined here.
    void initTestCase()
    {
        ScreenFactories::define(QStringLiteral("HomeScreen"), [](const QVariantMap &) { return new HomeScreen(); });
    }

    void ownerOpensEveryTabFromTheSidebar();
    void sidebarGroupsAndCaptions();
    void refusedEntryKeepsTheTab();
    void rightPanelFollowsTheTab_data();
    void rightPanelFollowsTheTab();
    void panelWidthAnimates();
    void tabScreensStayMounted();
    void controllersLiveWithTheLayout();
    void reusedControllerIsJudgedByTheNewLogin();
    void serverFooterFollowsTheServer();
    void globalPanelShowsTheLists();
    void globalPanelEmptyTexts();
    void globalPanelHeaderAndClock();
    void savedProfileShowsAtOnce_data();
    void savedProfileShowsAtOnce();
    void ownerInTheWindowOpensEveryTab();
    void tabsAreBuiltWhenFirstShown();
};

// An owner with the rights text "{}" visits tabs 1 to 10 and back to 0; after each click the
// controller's tab, the stack index and the sidebar selection must all name the clicked tab and no
// other, and no snack may appear.
void TestMainLayout::ownerOpensEveryTabFromTheSidebar()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    MainSidebar *bar = layout->sidebar();
    // The sidebar's fixed width, which the tab-area sums in the other tests subtract.
    QCOMPARE(bar->width(), 240);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}) {
        click(bar->item(i));
        QCOMPARE(layout->mainController()->currentTab.get(), i);
        QCOMPARE(layout->tabArea()->currentIndex(), i);
        // Every item is checked, so a second selected item fails the test, not only an unselected
        // clicked one.
        for (int j = 0; j < MainController::TabCount; ++j)
            QCOMPARE(bar->item(j)->isSelected(), j == i);
    }
    QVERIFY(env.snacks.isEmpty());
}

// Needs no session: only the captions, groups and brand labels are read.
void TestMainLayout::sidebarGroupsAndCaptions()
{
    TestEnv env;
    auto layout = openLayout();
    QStringList groups;
    for (QLabel *l : layout->sidebar()->findChildren<QLabel *>(QStringLiteral("groupCaption")))
        groups << l->text();
    QCOMPARE(groups, (QStringList{"MAIN NAVIGATION", "MASTER & INVENTORI", "KASBON & MEMBER", "SISTEM APLIKASI"}));
    // Entries in the order they stand, top to bottom.
    QList<SidebarItem *> items = layout->sidebar()->findChildren<SidebarItem *>();
    // Each item is mapped to window coordinates because items sit in different group containers,
    // whose local y values cannot be compared; sorting by that y gives the order on screen.
    std::sort(items.begin(), items.end(), [](SidebarItem *a, SidebarItem *b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    QList<int> order;
    QStringList captions;
    for (SidebarItem *it : items) {
        order << it->index();
        captions << it->caption();
    }
    // Visual order is not index order: history (10) sits third under the till (1), and reports (2)
    // and settings (3) come last.
    QCOMPARE(order, (QList<int>{0, 1, 10, 4, 5, 6, 7, 8, 9, 2, 3}));
    QCOMPARE(captions, (QStringList{"Beranda", "Kasir Penjualan", "Riwayat & Nota", "Data Barang", "Stok Persediaan",
                                    "Kulakan / Pembelian", "Pelanggan / Member", "Kasbon & Piutang",
                                    "Pengeluaran Biaya", "Laporan Analitik", "Pengaturan Sistem"}));
    QCOMPARE(layout->sidebar()->findChild<QLabel *>(QStringLiteral("brandName"))->text(), QStringLiteral("tendrel"));
    QCOMPARE(layout->sidebar()->findChild<QLabel *>(QStringLiteral("brandBadge"))->text(), QStringLiteral("T"));
}

// A cashier whose rights text allows only "riwayat" opens history, then is refused store credit
// (8): one snack, and tab, stack index, selection and panel width stay as they were.
void TestMainLayout::refusedEntryKeepsTheTab()
{
    TestEnv env;
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"riwayat":true})"));
    auto layout = openLayout();
    click(layout->sidebar()->item(MainController::TabRiwayat));
    QCOMPARE(layout->tabArea()->currentIndex(), 10);
    // Home and history both use the 260 panel, so there may be no animation here; finishAnimation
    // copes with either case and leaves none running.
    finishAnimation(*layout);

    click(layout->sidebar()->item(MainController::TabKasbon));
    QCOMPARE(env.snackTexts(),
             QStringList{"Akses Ditolak 🔒|Akun Anda tidak memiliki izin untuk membuka menu ini."});
    QCOMPARE(layout->mainController()->currentTab.get(), 10);
    QCOMPARE(layout->tabArea()->currentIndex(), 10);
    QVERIFY(layout->sidebar()->item(10)->isSelected());
    QVERIFY(!layout->sidebar()->item(8)->isSelected());
    QCOMPARE(layout->rightPanel()->width(), 260);
    // Stopped shows the refused click started no panel change.
    QCOMPARE(layout->panelAnimation()->state(), QAbstractAnimation::Stopped);
}

// Rows give the tab index, its panel width and the object name of the panel content: the till
// hides the panel (0, no content), goods and customers get 350 with their own panels, the rest
// share the 260 global panel.
void TestMainLayout::rightPanelFollowsTheTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("content");
    QTest::newRow("home") << 0 << 260 << "globalRightPanel";
    QTest::newRow("till") << 1 << 0 << "";
    QTest::newRow("reports") << 2 << 260 << "globalRightPanel";
    QTest::newRow("settings") << 3 << 260 << "globalRightPanel";
    QTest::newRow("goods") << 4 << 350 << "ProductRightPanel";
    QTest::newRow("stock") << 5 << 260 << "globalRightPanel";
    QTest::newRow("purchases") << 6 << 260 << "globalRightPanel";
    QTest::newRow("customers") << 7 << 350 << "MemberRightPanel";
    QTest::newRow("store credit") << 8 << 260 << "globalRightPanel";
    QTest::newRow("expenses") << 9 << 260 << "globalRightPanel";
    QTest::newRow("history") << 10 << 260 << "globalRightPanel";
}

void TestMainLayout::rightPanelFollowsTheTab()
{
    QFETCH(int, tab);
    QFETCH(int, width);
    QFETCH(QString, content);
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    // Tab 0 is where the layout opens, so it is checked without a click.
    if (tab != 0) {
        click(layout->sidebar()->item(tab));
        finishAnimation(*layout);
    }
    QCOMPARE(layout->rightPanelTargetWidth(), width);
    QCOMPARE(layout->rightPanel()->width(), width);
    QCOMPARE(layout->rightPanelContent()->objectName(), content);
    // The tab area fills what the sidebar and the panel leave.
    QCOMPARE(layout->tabArea()->width(), 1400 - 240 - width);
}

// The first width is set directly; later changes run one 300 ms InOutCubic animation from the
// width reached to the tab's width.
void TestMainLayout::panelWidthAnimates()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    QCOMPARE(layout->rightPanel()->width(), 260); // the first width comes without animation

    click(layout->sidebar()->item(MainController::TabBarang));
    QVariantAnimation *anim = layout->panelAnimation();
    QCOMPARE(anim->state(), QAbstractAnimation::Running);
    QCOMPARE(anim->duration(), 300);
    QCOMPARE(anim->easingCurve().type(), QEasingCurve::InOutCubic);
    QCOMPARE(anim->startValue().toInt(), 260);
    QCOMPARE(anim->endValue().toInt(), 350);
    // The content is laid out at the final width from the start and clipped meanwhile.
    QCOMPARE(layout->rightPanelContent()->width(), 350);
    // Halfway through, the panel must be strictly between the two widths while the content stays
    // at 350.
    anim->setCurrentTime(150);
    QCoreApplication::processEvents();
    QVERIFY(layout->rightPanel()->width() > 260 && layout->rightPanel()->width() < 350);
    QCOMPARE(layout->rightPanelContent()->width(), 350);
    finishAnimation(*layout);
    QCOMPARE(layout->rightPanel()->width(), 350);

    // The same animation object is reused, so its start value is the 350 just reached and the
    // till's end value is 0, leaving 1160 for the tab area.
    click(layout->sidebar()->item(MainController::TabKasir));
    QCOMPARE(anim->startValue().toInt(), 350);
    QCOMPARE(anim->endValue().toInt(), 0);
    finishAnimation(*layout);
    QCOMPARE(layout->rightPanel()->width(), 0);
    QCOMPARE(layout->tabArea()->width(), 1400 - 240);
}

// Pages are taken before any click and compared after five switches; equal pointers show that
// switching never replaces a page.
void TestMainLayout::tabScreensStayMounted()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    QCOMPARE(layout->tabArea()->count(), 11);
    QList<QWidget *> before;
    for (int i = 0; i < 11; ++i)
        before << layout->tabScreen(i);
    // Only HomeScreen has a factory in this run, so page 4 is the empty page named after its
    // screen.
    QVERIFY(qobject_cast<HomeScreen *>(before[0]));
    // A name no screen is defined for (none are, here) shows an empty page named after it.
    QVERIFY(before[4]);
    QCOMPARE(before[4]->objectName(), QStringLiteral("ProductListScreen"));

    for (int i : {4, 7, 1, 0, 10})
        click(layout->sidebar()->item(i));
    for (int i = 0; i < 11; ++i)
        QCOMPARE(layout->tabScreen(i), before[i]);
    // The layout's HomeController is the one held in the Registry.
    QCOMPARE(Registry::find<HomeController>(), layout->homeController());
}

// The layout registers its MainController and HomeController when built and removes them when
// destroyed, unless they were already registered before it opened.
void TestMainLayout::controllersLiveWithTheLayout()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    QVERIFY(Registry::isRegistered<MainController>());
    QVERIFY(Registry::isRegistered<HomeController>());
    layout.reset();
    QVERIFY(!Registry::isRegistered<MainController>());
    QVERIFY(!Registry::isRegistered<HomeController>());
    // The LAN server outlives the layout.
    QVERIFY(Registry::isRegistered<LocalServerController>());

    // Kept for the run by a cashier's direct route: the layout reuses them and they stay.
    auto *main = Registry::put<MainController>();
    auto *home = Registry::put<HomeController>();
    layout = openLayout();
    QCOMPARE(layout->mainController(), main);
    QCOMPARE(layout->homeController(), home);
    layout.reset();
    QCOMPARE(Registry::find<MainController>(), main);
    QCOMPARE(Registry::find<HomeController>(), home);
}

// A MainController kept from a cashier's session, left on the till, is reset to tab 0 when the
// owner opens the layout and then obeys the owner's rights.
void TestMainLayout::reusedControllerIsJudgedByTheNewLogin()
{
    TestEnv env;
    // A cashier went straight to the till; the controller stays for the run.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"pos":true,"barang":true})"));
    auto *main = Registry::put<MainController>();
    main->currentTab.set(MainController::TabKasir);

    // Next the owner signs in and reaches the layout.
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto layout = openLayout();
    // The kept controller is back on home though its tab was set to the till.
    QCOMPARE(main->currentTab.get(), 0);
    QCOMPARE(layout->tabArea()->currentIndex(), 0);
    click(layout->sidebar()->item(MainController::TabSetting));
    QCOMPARE(main->currentTab.get(), 3);
    // Destroying this layout leaves main registered, since it was put before the layout opened.
    layout.reset();

    // A user whose rights text does not read is not given the previous user's rights.
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"barang":true)"));
    // The text lacks its closing brace; the new layout again starts on tab 0, and the refused
    // click leaves it there.
    layout = openLayout();
    click(layout->sidebar()->item(MainController::TabBarang));
    QCOMPARE(main->currentTab.get(), 0);
    QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak 🔒"),
                         QStringLiteral("Akun Anda tidak memiliki izin untuk membuka menu ini.")));
}

// Needs no session; emitting runningChanged by hand switches the footer without a server running.
void TestMainLayout::serverFooterFollowsTheServer()
{
    TestEnv env;
    auto layout = openLayout();
    QLabel *caption = layout->sidebar()->serverCaption();
    auto *server = Registry::find<LocalServerController>();
    QVERIFY(server);
    QCOMPARE(caption->text(), QStringLiteral("Server Local Mati"));
    // Off shows in red, on in green, and switching back restores the off text.
    QVERIFY(caption->styleSheet().contains(QStringLiteral("#E53935")));
    Q_EMIT server->runningChanged(true);
    QCOMPARE(caption->text(), QStringLiteral("Server Local Aktif"));
    QVERIFY(caption->styleSheet().contains(QStringLiteral("#43A047")));
    Q_EMIT server->runningChanged(false);
    QCOMPARE(caption->text(), QStringLiteral("Server Local Mati"));
}

// Six sales INV-1 to INV-6, then INV-5 gets a total that is not a number and INV-4 a creation date
// that is not a date; the list holds five rows, so INV-1, the oldest, is left out.
void TestMainLayout::globalPanelShowsTheLists()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    for (int i = 1; i <= 6; ++i)
        Fixture::sale(QStringLiteral("INV-%1").arg(i), QStringLiteral("2025-03-03T0%1:05:00.000").arg(i), i * 1500);
    Fixture::db().execute(QStringLiteral("UPDATE table_transaksi SET grand_total = 'abc' WHERE no_faktur = 'INV-5'"));
    Fixture::db().execute(QStringLiteral("UPDATE table_transaksi SET created_at = 'kemarin' WHERE no_faktur = 'INV-4'"));
    // Stocks 3, 2.5, 0 and -1; Minyak is given no unit and shows "pcs" below.
    Fixture::barang(QStringLiteral("Beras"), 3, QStringLiteral("kg"));
    Fixture::barang(QStringLiteral("Gula"), 2.5, QStringLiteral("kg"));
    Fixture::barang(QStringLiteral("Minyak"), 0);
    Fixture::barang(QStringLiteral("Kecap"), -1, QStringLiteral("btl"));
    auto layout = openLayout();
    GlobalRightPanel *panel = layout->globalPanel();

    // 'kemarin' sorts above the dates, so the row of INV-4 comes first.
    QCOMPARE(rowTexts(panel->recentList(), "recentRow", "title"),
             (QStringList{"INV-4", "INV-6", "INV-5", "INV-3", "INV-2"}));
    // INV-4's unreadable date shows "-" for its time, but its total of 4 times 1500 still shows.
    QCOMPARE(rowTexts(panel->recentList(), "recentRow", "time"),
             (QStringList{"-", "06:05", "05:05", "03:05", "02:05"}));
    // INV-5's non-numeric total shows as "Rp 0"; totals use a dot between thousands.
    QCOMPARE(rowTexts(panel->recentList(), "recentRow", "total"),
             (QStringList{"Rp 6.000", "Rp 9.000", "Rp 0", "Rp 4.500", "Rp 3.000"}));

    // Lowest stock first; a fractional stock shows two decimals ("2.50") while whole stocks show
    // none.
    QCOMPARE(rowTexts(panel->lowStockList(), "lowStockRow", "title"),
             (QStringList{"Kecap", "Minyak", "Gula", "Beras"}));
    QCOMPARE(rowTexts(panel->lowStockList(), "lowStockRow", "stok"),
             (QStringList{"Stok tersisa -1 btl", "Stok tersisa 0 pcs", "Stok tersisa 2.50 kg", "Stok tersisa 3 kg"}));
    QStringList warn;
    for (QWidget *row : panel->lowStockList()->findChildren<QWidget *>("lowStockRow", Qt::FindDirectChildrenOnly))
        warn << row->findChild<QLabel *>("stok")->property("warning").toString();
    // Stock at or below zero is marked red, the positive low stocks orange.
    QCOMPARE(warn, (QStringList{"red", "red", "orange", "orange"}));

    // A new sale shows after the next refresh (a tab switch).
    Fixture::sale(QStringLiteral("INV-7"), QStringLiteral("2025-03-03T09:00:00.000"), 100);
    // The tab switch refreshes the panel; INV-7 at 09:00 is the newest date but still comes
    // second, under INV-4.
    click(layout->sidebar()->item(MainController::TabStok));
    QCOMPARE(rowTexts(panel->recentList(), "recentRow", "title").value(1), QStringLiteral("INV-7"));
}

// No sales and one item whose stock of 11 is not listed as low, so each list shows its empty note
// and no sale row.
void TestMainLayout::globalPanelEmptyTexts()
{
    TestEnv env;
    Fixture::barang(QStringLiteral("Banyak"), 11);
    auto layout = openLayout();
    GlobalRightPanel *panel = layout->globalPanel();
    QCOMPARE(panel->recentList()->findChild<QLabel *>(QStringLiteral("emptyNote"))->text(),
             QStringLiteral("Belum ada transaksi"));
    QCOMPARE(panel->lowStockList()->findChild<QLabel *>(QStringLiteral("emptyNote"))->text(),
             QStringLiteral("Stok aman"));
    QVERIFY(panel->recentList()->findChildren<QWidget *>(QStringLiteral("recentRow")).isEmpty());
}

void TestMainLayout::globalPanelHeaderAndClock()
{
    TestEnv env;
    // The clock is fixed so the summary line can be compared word for word.
    Clock::set(QDateTime(QDate(2025, 3, 3), QTime(9, 5)));
    Fixture::namaToko(QStringLiteral("toko berkah jaya"));
    auto layout = openLayout();
    GlobalRightPanel *panel = layout->globalPanel();
    // The badge is the first letter of the shop name in capitals: "toko berkah jaya" gives "T".
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("shopBadge"))->text(), QStringLiteral("T"));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("shopName"))->text(), QStringLiteral("toko berkah jaya"));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("clockLine"))->text(),
             QStringLiteral("Ringkasan Hari Ini, 3 Maret 2025, Jam 9:05"));

    // Setting namaToko updates the badge at once: "Berkah" gives "B", and an empty name shows "T".
    layout->homeController()->namaToko.set(QStringLiteral("Berkah"));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("shopBadge"))->text(), QStringLiteral("B"));
    layout->homeController()->namaToko.set(QString());
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("shopBadge"))->text(), QStringLiteral("T"));
    Clock::set(QDateTime(QDate(2025, 3, 3), QTime(9, 6)));
    // The clock line is re-read through updateWaktu after the clock moves on one minute; the hour
    // shows without a leading zero.
    layout->homeController()->updateWaktu();
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("clockLine"))->text(),
             QStringLiteral("Ringkasan Hari Ini, 3 Maret 2025, Jam 9:06"));
}

void TestMainLayout::savedProfileShowsAtOnce_data()
{
    QTest::addColumn<int>("tab"); // the tab showing while the profile is saved
    QTest::newRow("home") << int(MainController::TabHome);
    QTest::newRow("settings") << int(MainController::TabSetting);
    QTest::newRow("till") << int(MainController::TabKasir);
}

// A saved shop profile shows in the right panel and on the till's shop card without another
// login or a change of tab; a failed save changes neither.
void TestMainLayout::savedProfileShowsAtOnce()
{
    // The PosController is put first so the standalone till screen built below can read from it.
    QFETCH(int, tab);
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    Registry::put<PosController>();
    auto layout = openLayout();
    if (tab != 0) {
        click(layout->sidebar()->item(tab));
        finishAnimation(*layout);
    }
    // The till is built outside the layout, so its shop card is checked apart from the panel.
    PosDesktopScreen till(true);
    GlobalRightPanel *panel = layout->globalPanel();
    auto *name = panel->findChild<QLabel *>(QStringLiteral("shopName"));
    auto *card = till.findChild<QLabel *>(QStringLiteral("shopName"));
    // The name shown before any save, from the profile the session starts with.
    QCOMPARE(name->text(), QStringLiteral("Warung Saya"));

    SettingController c;
    // The controller reads the stored profile first; then only the name field is changed.
    c.loadPengaturan();
    c.namaTokoController = QStringLiteral("Toko Sembako Berkah Jaya");
    // QCoro::waitFor runs an event loop until the save's coroutine has finished, so the checks
    // below see its effects.
    QCoro::waitFor(c.simpanPengaturan());
    QVERIFY(env.hasSnack(QStringLiteral("Sukses")));
    QCOMPARE(name->text(), QStringLiteral("Toko Sembako Berkah Jaya"));
    // "Toko Sembako Berkah Jaya" starts with T, so the badge is unchanged.
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("shopBadge"))->text(), QStringLiteral("T"));
    QCOMPARE(card->toolTip(), QStringLiteral("Toko Sembako Berkah Jaya"));

    // A save that fails stores nothing and shows nothing new.
    Fixture::db().execute(QStringLiteral("CREATE TRIGGER tolak BEFORE UPDATE ON table_pengaturan "
                                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    c.namaTokoController = QStringLiteral("Toko Lain");
    QCoro::waitFor(c.simpanPengaturan());
    QCOMPARE(name->text(), QStringLiteral("Toko Sembako Berkah Jaya"));
    QCOMPARE(card->toolTip(), QStringLiteral("Toko Sembako Berkah Jaya"));
}

// Goes through the whole app window and Navigation rather than a bare layout, visiting the tabs in
// sidebar order and ending on home.
void TestMainLayout::ownerInTheWindowOpensEveryTab()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    auto app = std::make_unique<TilloraApp>();
    // Routes every snack into env.snacks, so the final check sees any refusal raised during the
    // tour.
    Snackbar::setSink([&env](const SnackMessage &m) { env.snacks << m; }, [] {});
    app->resize(1400, 900);
    app->show();
    Navigation::replaceAll(QStringLiteral("MainLayout"));
    QCoreApplication::processEvents();
    auto *layout = qobject_cast<MainLayout *>(app->currentScreen());
    QVERIFY(layout);
    QCOMPARE(layout->tabArea()->currentIndex(), 0);
    QVERIFY(qobject_cast<HomeScreen *>(layout->tabScreen(0)));
    for (int i : {1, 10, 4, 5, 6, 7, 8, 9, 2, 3, 0}) {
        click(layout->sidebar()->item(i));
        QCoreApplication::processEvents();
        QCOMPARE(layout->tabArea()->currentIndex(), i);
        // The page must be shown, not only selected in the stack.
        QVERIFY(layout->tabScreen(i)->isVisible());
        finishAnimation(*layout);
        // Each tab's panel ends at the width MainController::rightPanelWidth gives for it.
        QCOMPARE(layout->rightPanel()->width(), MainController::rightPanelWidth(i));
    }
    // No tab switch may replace the layout as the app's current screen.
    QCOMPARE(app->currentScreen(), layout);
    QVERIFY(env.snackTexts().filter(QStringLiteral("Akses Ditolak")).isEmpty());
    app.reset();
}

QTEST_MAIN(TestMainLayout)
void TestMainLayout::tabsAreBuiltWhenFirstShown()
{
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    // Static so the capture-free factory lambda can count builds; reset because a static keeps its
    // value between runs.
    static int built = 0;
    built = 0;
    // The factory counts each build and copies the asTab argument onto the page, so the test can
    // see what the layout passed.
    ScreenFactories::define(QStringLiteral("HistoryScreen"), [](const QVariantMap &args) -> QWidget * {
        ++built;
        auto *w = new QLabel(QStringLiteral("Riwayat"));
        w->setProperty("asTab", args.value(QStringLiteral("asTab")));
        return w;
    });
    auto layout = openLayout();
    // Login opens home only: no other screen, and none of their controllers, exists yet.
    QVERIFY(layout->isTabBuilt(0));
    for (int i = 1; i < 11; ++i)
        QVERIFY2(!layout->isTabBuilt(i), qPrintable(QString::number(i)));
    // The history factory has not run at login.
    QCOMPARE(built, 0);

    click(layout->sidebar()->item(10));
    // The first click on history builds its page, once.
    QCOMPARE(built, 1);
    QWidget *history = layout->tabArea()->currentWidget();
    QCOMPARE(history->property("asTab").toBool(), true);
    QCOMPARE(layout->tabScreen(10), history);
    // Still 11 pages: the built page takes index 10 rather than being added at the end.
    QCOMPARE(layout->tabArea()->count(), 11);

    // Built once: coming back shows the same screen.
    click(layout->sidebar()->item(0));
    click(layout->sidebar()->item(10));
    // The count stays 1 after leaving and coming back.
    QCOMPARE(built, 1);
    QCOMPARE(layout->tabArea()->currentWidget(), history);
    QCOMPARE(layout->tabArea()->indexOf(history), 10);
}

#include "test_main_layout.moc"
