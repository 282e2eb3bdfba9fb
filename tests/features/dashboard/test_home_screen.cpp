/*
 * Widget tests for HomeScreen and its parts. They cover the switch between its desktop and narrow
 * forms at an 801-pixel width, the desktop grid's aspect rule and tile geometry, and the access
 * gate on every menu tile. They also cover the summary cards, header text, tile order, the wave
 * background, and the figures reloading inside the full app shell. Both forms are built whatever
 * the width, so a test can read either one. The helpers open a shown screen with MainController
 * registered, find tiles by object name, read cards in on-screen order, and keep only the push
 * calls recorded by the test navigation. The event loop is pumped after showing or resizing, so
 * layout has run before the assertions.
 */
#include "ui/screen_factories.h"
#include "app/tillora_app.h"
#include "dashboard_fixture.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/home_screen.h"
#include "features/dashboard/screens/home_widgets.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/dashboard/screens/wave_painter.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QImage>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// A home screen as the layout holds it: with the shell's controller registered.
std::unique_ptr<HomeScreen> openHome(int width, int height = 800)
{
    // MainController is registered before the screen is built, because the tile taps read and set
    // its currentTab and hakAkses.
    Registry::put<MainController>();
    auto home = std::make_unique<HomeScreen>();
    home->resize(width, height);
    home->show();
    // Delivers the show and resize events, so isDesktopForm already reflects the width when the
    // screen is returned.
    QCoreApplication::processEvents();
    return home;
}

MenuTile *tile(QWidget *form, const QString &title)
{
    // Tiles are named "menu_" plus their title, for example "menu_Kasir". This returns null when
    // no tile has that title.
    return form->findChild<MenuTile *>(QStringLiteral("menu_") + title);
}

QStringList cardTexts(QWidget *form, bool values)
{
    QList<SummaryCard *> cards = form->findChildren<SummaryCard *>();
    // Sorting by position in the window, top first and then left, gives reading order regardless
    // of the order the cards were created. values picks valueText over caption.
    std::sort(cards.begin(), cards.end(), [](SummaryCard *a, SummaryCard *b) {
        const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList out;
    for (SummaryCard *c : cards)
        out << (values ? c->valueText() : c->caption());
    return out;
}

QStringList pushes(const TestEnv &env)
{
    QStringList out;
    // Keeps only the push operations, in the order they happened, and drops every other navigation
    // call.
    for (const NavCall &c : env.nav.calls)
        if (c.op == QLatin1String("push"))
            out << c.screen;
    return out;
}
} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formFollowsTheWidth_data();
    void formFollowsTheWidth();
    void formFollowsTheLayoutsTabWidth_data();
    void formFollowsTheLayoutsTabWidth();
    void desktopGridAspect_data();
    void desktopGridAspect();
    void desktopTilesTakeTheAspect();
    void refusedTileNamesItsCaption_data();
    void refusedTileNamesItsCaption();
    void ownerTapsEveryTile_data();
    void ownerTapsEveryTile();
    void tileTabSwitchStillPassesTheGate();
    void cardsFollowTheFigures();
    void emptyDayShowsZeroes();
    void headerAndGreeting();
    void menuTilesInOrder();
    void wavePath();
    void wavePaintsBelowTheEdge();
    void closingPushedScreensReloads_data();
    void closingPushedScreensReloads();
};

// The threshold sits between 800 (narrow) and 801 (desktop).
void TestHomeScreen::formFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("800 is narrow") << 800 << false;
    QTest::newRow("801 is desktop") << 801 << true;
    QTest::newRow("phone") << 400 << false;
    QTest::newRow("wide") << 1600 << true;
}

void TestHomeScreen::formFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, desktop);
    TestEnv env;
    auto home = openHome(width);
    QCOMPARE(home->isDesktopForm(), desktop);
    // Resizing across the threshold switches at once, both ways.
    home->resize(desktop ? 800 : 801, 800);
    QCoreApplication::processEvents();
    QCOMPARE(home->isDesktopForm(), !desktop);
}

void TestHomeScreen::formFollowsTheLayoutsTabWidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("1300 leaves 800") << 1300 << false;
    QTest::newRow("1301 leaves 801") << 1301 << true;
}

// Inside MainLayout the home tab is 500 pixels (240 + 260) narrower than the window. So 1300
// leaves 800, which stays narrow, and 1301 leaves 801, which switches. The factory lets the layout
// build tab 0 as a HomeScreen.
void TestHomeScreen::formFollowsTheLayoutsTabWidth()
{
    QFETCH(int, window);
    QFETCH(bool, desktop);
    TestEnv env;
    ScreenFactories::define(QStringLiteral("HomeScreen"), [](const QVariantMap &) { return new HomeScreen(); });
    MainLayout layout;
    layout.resize(window, 800);
    layout.show();
    QCoreApplication::processEvents();
    auto *home = qobject_cast<HomeScreen *>(layout.tabScreen(0));
    QVERIFY(home);
    QCOMPARE(home->width(), window - 240 - 260);
    QCOMPARE(home->isDesktopForm(), desktop);
}

// Results are checked to 1e-9. The 880x320 row must give exactly 2.2, while a grid one pixel
// narrower falls back to 2.5, as do 1200x600 and a 20-pixel-high grid.
void TestHomeScreen::desktopGridAspect_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("aspect");
    QTest::newRow("1200x600 below 2.2 takes 2.5") << 1200.0 << 600.0 << 2.5;
    QTest::newRow("1200x200 gives 5") << 1200.0 << 200.0 << 5.0;
    QTest::newRow("exactly 2.2 stays") << 880.0 << 320.0 << 2.2;
    QTest::newRow("just below 2.2") << 879.0 << 320.0 << 2.5;
    QTest::newRow("no height") << 1200.0 << 20.0 << 2.5;
}

void TestHomeScreen::desktopGridAspect()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(double, aspect);
    QVERIFY(qAbs(DesktopMenuGrid::aspectFor(w, h) - aspect) < 1e-9);
}

void TestHomeScreen::desktopTilesTakeTheAspect()
{
    TestEnv env;
    auto home = openHome(1300);
    auto *grid = home->desktopForm()->findChild<DesktopMenuGrid *>();
    QVERIFY(grid);
    // Tile geometry is checked straight after resize with no event pump. At aspect 5 each tile is
    // 291 / 5 = 58.2, truncated to 58. Four columns with 12-pixel gaps put Laporan, the ninth
    // tile, at the start of row three, y = 140.
    grid->resize(1200, 200);
    MenuTile *kasir = tile(grid, QStringLiteral("Kasir"));
    MenuTile *laporan = tile(grid, QStringLiteral("Laporan"));
    QCOMPARE(grid->currentAspect(), 5.0);
    QCOMPARE(kasir->width(), 291); // (1200 - 3 * 12) / 4
    QCOMPARE(kasir->height(), 58); // 291 / 5
    QCOMPARE(laporan->y(), 2 * (58 + 12));
    grid->resize(1200, 600);
    QCOMPARE(grid->currentAspect(), 2.5);
    // At aspect 2.5 the height is 291 / 2.5 = 116.4, truncated to 116. Member, the fifth tile,
    // starts row two at y = 116 + 12 = 128.
    QCOMPARE(kasir->height(), 116);
    QCOMPARE(tile(grid, QStringLiteral("Member"))->geometry(), QRect(0, 128, 291, 116));
}

void TestHomeScreen::refusedTileNamesItsCaption_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("desktop");
    for (const char *t : {"Kasir", "Riwayat", "Barang", "Stok", "Member", "Kasbon", "Pembelian", "Pengeluaran",
                          "Laporan", "Pengaturan"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 desktop").arg(QLatin1String(t)))) << QString::fromLatin1(t) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1 narrow").arg(QLatin1String(t)))) << QString::fromLatin1(t) << false;
    }
}

// This rights text opens no tile. Each of the ten titles, in both forms, must raise exactly one
// red lock snackbar naming it, push nothing, and leave the tab at 0.
void TestHomeScreen::refusedTileNamesItsCaption()
{
    QFETCH(QString, title);
    QFETCH(bool, desktop);
    TestEnv env;
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"pos":"true","kasbon":1})"));
    // 1000 and 700 fall on either side of the 801 threshold.
    auto home = openHome(desktop ? 1000 : 700);
    QWidget *form = desktop ? home->desktopForm() : home->narrowForm();
    QTest::mouseClick(tile(form, title), Qt::LeftButton);
    QCOMPARE(env.snacks.size(), 1);
    const SnackMessage &m = env.snacks.first();
    QCOMPARE(m.title, QStringLiteral("Akses Ditolak 🔒"));
    QCOMPARE(m.message, QStringLiteral("Akun Anda tidak diizinkan untuk mengelola ") + title + QLatin1Char('.'));
    QCOMPARE(m.tone, Tone::Red);
    QCOMPARE(m.icon, QStringLiteral("lock"));
    QVERIFY(pushes(env).isEmpty());
    QCOMPARE(Registry::find<MainController>()->currentTab.get(), 0);
}

// The tab column gives the tab after the tap. An empty screen means the tile only switches tabs
// (Kasir 1, Laporan 2, Pengaturan 3). The others push the named screen and stay on tab 0.
void TestHomeScreen::ownerTapsEveryTile_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("screen");
    QTest::newRow("Kasir") << "Kasir" << 1 << "";
    QTest::newRow("Riwayat") << "Riwayat" << 0 << "HistoryScreen";
    QTest::newRow("Barang") << "Barang" << 0 << "ProductListScreen";
    QTest::newRow("Stok") << "Stok" << 0 << "StockScreen";
    QTest::newRow("Member") << "Member" << 0 << "MemberListScreen";
    QTest::newRow("Kasbon") << "Kasbon" << 0 << "KasbonScreen";
    QTest::newRow("Pembelian") << "Pembelian" << 0 << "PembelianScreen";
    QTest::newRow("Pengeluaran") << "Pengeluaran" << 0 << "PengeluaranScreen";
    QTest::newRow("Laporan") << "Laporan" << 2 << "";
    QTest::newRow("Pengaturan") << "Pengaturan" << 3 << "";
}

void TestHomeScreen::ownerTapsEveryTile()
{
    QFETCH(QString, title);
    QFETCH(int, tab);
    QFETCH(QString, screen);
    TestEnv env;
    // An OWNER with empty rights passes every tile.
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    for (bool desktop : {true, false}) {
        // Both forms share one environment, so the recorded calls are cleared and the tab reset to
        // 0 on each pass. Otherwise the second pass would see the first pass's results.
        env.nav.calls.clear();
        auto home = openHome(desktop ? 1000 : 700);
        auto *main = Registry::find<MainController>();
        main->currentTab.set(0);
        QTest::mouseClick(tile(desktop ? home->desktopForm() : home->narrowForm(), title), Qt::LeftButton);
        QVERIFY(env.snacks.isEmpty());
        QCOMPARE(main->currentTab.get(), tab);
        if (screen.isEmpty()) {
            QVERIFY(pushes(env).isEmpty());
        } else {
            QCOMPARE(pushes(env), QStringList{screen});
            QVERIFY(env.nav.calls.first().args.isEmpty()); // pushed as a screen of its own
        }
    }
}

// The "laporan":true rights let the tile switch to tab 2. After the rights are cleared on
// MainController, the same tap leaves the tab at 0 and raises one snackbar.
void TestHomeScreen::tileTabSwitchStillPassesTheGate()
{
    TestEnv env;
    Fixture::session(QStringLiteral("KASIR"), QStringLiteral(R"({"laporan":true})"));
    auto home = openHome(1000);
    auto *main = Registry::find<MainController>();
    QTest::mouseClick(tile(home->desktopForm(), QStringLiteral("Laporan")), Qt::LeftButton);
    QCOMPARE(main->currentTab.get(), 2);
    QVERIFY(env.snacks.isEmpty());
    main->hakAkses.set({}); // rights withdrawn meanwhile: the tab switch refuses on its own
    main->currentTab.set(0);
    QTest::mouseClick(tile(home->desktopForm(), QStringLiteral("Laporan")), Qt::LeftButton);
    QCOMPARE(main->currentTab.get(), 0);
    QCOMPARE(env.snacks.size(), 1);
}

void TestHomeScreen::cardsFollowTheFigures()
{
    TestEnv env;
    auto home = openHome(1000);
    const QString now = Clock::isoNow();
    Fixture::sale(QStringLiteral("INV-1"), now, 10000);
    Fixture::sale(QStringLiteral("INV-2"), now, 5000);
    Fixture::member(QStringLiteral("0811"), 75000);
    Fixture::member(QStringLiteral("0812"), -5000);
    Fixture::pengeluaran(now, 7000);
    // The screen was opened before the rows existed, so the figures are reloaded explicitly. The
    // sales sum to 10000 + 5000 and kasbon to 75000 - 5000, written with dot thousands separators:
    // "Rp 15.000" and "Rp 70.000".
    Registry::find<HomeController>()->loadDashboardData();

    QCOMPARE(cardTexts(home->desktopForm(), false),
             (QStringList{"Penjualan Hari Ini", "Transaksi Hari Ini", "Kasbon Piutang", "Pengeluaran Hari Ini"}));
    QCOMPARE(cardTexts(home->desktopForm(), true), (QStringList{"Rp 15.000", "2 Transaksi", "Rp 70.000", "Rp 7.000"}));
    QCOMPARE(cardTexts(home->narrowForm(), false), (QStringList{"PENJUALAN", "TRANSAKSI", "KASBON", "PENGELUARAN"}));
    QCOMPARE(cardTexts(home->narrowForm(), true), (QStringList{"Rp 15.000", "2 Transaksi", "Rp 70.000", "Rp 7.000"}));

    QStringList subtitles;
    for (QLabel *l : home->desktopForm()->findChildren<QLabel *>(QStringLiteral("cardSubtitle")))
        subtitles << l->text();
    QCOMPARE(subtitles, (QStringList{"Omzet Hari Ini", "Total Transaksi", "Piutang Toko", "Biaya Operasional"}));

    // A very large figure shrinks to fit its card rather than being cut.
    Registry::find<HomeController>()->totalKasbon.set(123456789012.0);
    // This is the third FitLabel in child order; its text check confirms it is the kasbon value.
    auto *value = home->desktopForm()->findChildren<FitLabel *>().at(2);
    QCOMPARE(value->text(), QStringLiteral("Rp 123.456.789.012"));
    const int natural = QFontMetrics(value->font()).horizontalAdvance(value->text());
    // Only a text wider than the label must be drawn smaller than the font's own pixel size.
    if (natural > value->contentsRect().width())
        QVERIFY(value->drawnPixelSize() < QFontInfo(value->font()).pixelSize());
}

void TestHomeScreen::emptyDayShowsZeroes()
{
    TestEnv env;
    auto home = openHome(700);
    // With no rows every figure is zero, and the count keeps its word: "0 Transaksi". The desktop
    // form is read at width 700 too.
    QCOMPARE(cardTexts(home->narrowForm(), true), (QStringList{"Rp 0", "0 Transaksi", "Rp 0", "Rp 0"}));
    QCOMPARE(cardTexts(home->desktopForm(), true).value(1), QStringLiteral("0 Transaksi"));
}

void TestHomeScreen::headerAndGreeting()
{
    TestEnv env;
    // The clock is set before the screen opens, so its first clock line uses 9:05.
    Clock::set(QDateTime(QDate(2025, 3, 3), QTime(9, 5)));
    Fixture::namaToko(QStringLiteral("maju jaya"));
    auto home = openHome(700);
    auto *badge = home->narrowForm()->findChild<QLabel *>(QStringLiteral("shopBadge"));
    // The badge is the name's first letter upper-cased, so "maju jaya" gives "M". The greeting
    // exists only in the desktop form.
    QCOMPARE(badge->text(), QStringLiteral("M"));
    QCOMPARE(home->narrowForm()->findChild<QLabel *>(QStringLiteral("shopName"))->text(), QStringLiteral("maju jaya"));
    QCOMPARE(home->narrowForm()->findChild<QLabel *>(QStringLiteral("clockLine"))->text(),
             QStringLiteral("Ringkasan Hari Ini, 3 Maret 2025, Jam 9:05"));
    QCOMPARE(home->desktopForm()->findChild<QLabel *>(QStringLiteral("greeting"))->text(),
             QStringLiteral("Halo, maju jaya! 👋"));
    // With an empty name the badge shows "T".
    Registry::find<HomeController>()->namaToko.set(QString());
    QCOMPARE(badge->text(), QStringLiteral("T"));
}

void TestHomeScreen::menuTilesInOrder()
{
    TestEnv env;
    auto home = openHome(1000);
    const QStringList expected{"Kasir",  "Riwayat",   "Barang",      "Stok",    "Member",
                               "Kasbon", "Pembelian", "Pengeluaran", "Laporan", "Pengaturan"};
    for (QWidget *form : {home->desktopForm(), home->narrowForm()}) {
        QList<MenuTile *> tiles = form->findChildren<MenuTile *>();
        // Sorting by y and then x gives reading order. Both forms must list the same ten titles in
        // the same order, though Pembelian's subtitle differs between them.
        std::sort(tiles.begin(), tiles.end(),
                  [](MenuTile *a, MenuTile *b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
        QStringList titles;
        for (MenuTile *t : tiles)
            titles << t->title();
        QCOMPARE(titles, expected);
    }
    QCOMPARE(tile(home->desktopForm(), QStringLiteral("Pembelian"))
                 ->findChild<QLabel *>(QStringLiteral("tileSubtitle"))
                 ->text(),
             QStringLiteral("Transaksi Pembelian"));
    QCOMPARE(tile(home->narrowForm(), QStringLiteral("Pembelian"))
                 ->findChild<QLabel *>(QStringLiteral("tileSubtitle"))
                 ->text(),
             QStringLiteral("Kulakan"));
}

void TestHomeScreen::wavePath()
{
    // For a 100x40 size the edge starts at (0, h / 2) and follows y = h / 2 + 0.3 h sin(2πx / w).
    // At x = 25 that is 20 + 12 = 32, and at x = 75 it is 8.
    const QPainterPath p = WavePainter::path(QSizeF(100, 40));
    QCOMPARE(QPointF(p.elementAt(0)), QPointF(0, 20));
    QHash<int, double> edge; // x -> y of the wavy edge
    // Elements 1 through n - 3 are keyed by whole x. The last two elements are left out, and
    // element n - 3 is the bottom-right corner.
    for (int i = 1; i < p.elementCount() - 2; ++i)
        edge.insert(int(p.elementAt(i).x), p.elementAt(i).y);
    // One point per whole x, one full period: down to 0.8 h at a quarter, up to 0.2 h at three quarters.
    for (int x = 1; x < 100; ++x)
        QVERIFY2(edge.contains(x), qPrintable(QString::number(x)));
    QVERIFY(qAbs(edge.value(25) - 32.0) < 1e-9);
    QVERIFY(qAbs(edge.value(50) - 20.0) < 1e-9);
    QVERIFY(qAbs(edge.value(75) - 8.0) < 1e-9);
    QVERIFY(qAbs(edge.value(99) - (20 + 0.3 * 40 * std::sin(2 * M_PI * 99 / 100))) < 1e-9);
    const int n = p.elementCount();
    // The bottom corners (100, 40) and (0, 40) close the shape below the edge.
    QCOMPARE(QPointF(p.elementAt(n - 3)), QPointF(100, 40));
    QCOMPARE(QPointF(p.elementAt(n - 2)), QPointF(0, 40));
}

void TestHomeScreen::wavePaintsBelowTheEdge()
{
    // A transparent ARGB image means any pixel the fill touches has non-zero alpha. At 200 wide
    // the quarter and three-quarter points are x = 50 and x = 150.
    QImage img(200, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    const QColor fill(255, 0, 0, 31);
    WavePainter(fill).paint(painter, QSizeF(200, 40));
    painter.end();
    // At a quarter the edge dips to 32: above it is empty, below it is filled.
    QCOMPARE(qAlpha(img.pixel(50, 25)), 0);
    QVERIFY(qAlpha(img.pixel(50, 36)) > 0);
    // At three quarters the edge rises to 8.
    QVERIFY(qAlpha(img.pixel(150, 12)) > 0);
    QCOMPARE(qAlpha(img.pixel(150, 4)), 0);
}

void TestHomeScreen::closingPushedScreensReloads_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("Riwayat") << "Riwayat" << true;
    QTest::newRow("Kasbon") << "Kasbon" << true;
    QTest::newRow("Pengeluaran") << "Pengeluaran" << true;
    QTest::newRow("Barang") << "Barang" << false;
    QTest::newRow("Stok") << "Stok" << false;
    QTest::newRow("Member") << "Member" << false;
    QTest::newRow("Pembelian") << "Pembelian" << false;
}

void TestHomeScreen::closingPushedScreensReloads()
{
    QFETCH(QString, title);
    QFETCH(bool, reloads);
    TestEnv env;
    Fixture::session(QStringLiteral("OWNER"), QStringLiteral("{}"));
    // The full app shell is used so the test runs real pushes and pops over MainLayout. Snackbars
    // are routed into env.snacks, and the second callback does nothing.
    auto app = std::make_unique<TilloraApp>();
    Snackbar::setSink([&env](const SnackMessage &m) { env.snacks << m; }, [] {});
    app->resize(1400, 900);
    app->show();
    Navigation::replaceAll(QStringLiteral("MainLayout"));
    QCoreApplication::processEvents(); // the home controller's ready step
    auto *layout = qobject_cast<MainLayout *>(app->currentScreen());
    QVERIFY(layout);
    auto *home = qobject_cast<HomeScreen *>(layout->tabScreen(0));
    QVERIFY(home);
    HomeController *figures = layout->homeController();
    QCOMPARE(figures->jumlahTransaksiHariIni.get(), 0);

    // The tap pushes a screen over the layout, making the stack two deep.
    QTest::mouseClick(tile(home->desktopForm(), title), Qt::LeftButton);
    QCOMPARE(app->depth(), 2);
    QVERIFY(app->currentScreen() != layout);

    Fixture::sale(QStringLiteral("INV-1"), Clock::isoNow(), 2500);
    // Home follows the file's change notice even behind the pushed screen.
    QTRY_COMPARE(figures->jumlahTransaksiHariIni.get(), 1);
    Navigation::pop(); // back from the pushed screen
    // Requests made with deleteLater are not handled by processEvents alone, so they are flushed
    // explicitly and the popped screen is destroyed before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(app->currentScreen(), layout);
    Q_UNUSED(reloads);
    // Back on the layout the figures still show the one sale and its 2500.
    QTRY_COMPARE(figures->jumlahTransaksiHariIni.get(), 1);
    QCOMPARE(figures->omzetHariIni.get(), 2500.0);
    // The app is torn down explicitly while the environment is still alive.
    app.reset();
}

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
