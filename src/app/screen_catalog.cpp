/*
 * Registers each screen's builder under the name that navigation passes, so a push by name builds
 * a fresh widget from its arguments map. Most builders either ignore the map or read one flag from
 * it; three take the whole map, and two take the parent widget the caller supplies. Navigation
 * looks names up through the ScreenFactories functions, so defineAll must run before the first
 * screen is built by name.
 */
#include "app/screen_catalog.h"

#include "features/about/screens/about_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/dashboard/screens/home_screen.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/history/screens/history_screen.h"
#include "features/kasbon/screens/kasbon_screen.h"
#include "features/lan/screens/lan_setting_section.h"
#include "features/member/screens/member_list_screen.h"
#include "features/member/screens/member_right_panel.h"
#include "features/owner_dashboard/screens/owner_dashboard_screen.h"
#include "features/pembelian/screens/pembelian_history_screen.h"
#include "features/pembelian/screens/pembelian_screen.h"
#include "features/pengeluaran/screens/pengeluaran_screen.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/product/screens/product_list_screen.h"
#include "features/product/screens/product_right_panel.h"
#include "features/report/screens/reports_screen.h"
#include "features/setting/screens/setting_screen.h"
#include "features/shift/screens/shift_report_screen.h"
#include "features/stock/screens/stock_screen.h"
#include "ui/screen_factories.h"

namespace ScreenCatalog {

// Each name appears once in this list, and every call registers the same names with the same
// builders.
void defineAll()
{
    // The "asTab" flag is read as a bool, and a map without it gives false. For example, a push
    // with {asTab: true} builds MemberListScreen(true), while an empty map builds
    // MemberListScreen(false).
    ScreenFactories::define(QStringLiteral("MemberListScreen"), [](const QVariantMap &args) {
        return new MemberListScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("MemberRightPanel"), [](const QVariantMap &) { return new MemberRightPanel; });
    ScreenFactories::define(QStringLiteral("KasbonScreen"), [](const QVariantMap &args) {
        return new KasbonScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("LoginScreen"), [](const QVariantMap &) { return new LoginScreen(); });
    ScreenFactories::define(QStringLiteral("ProductListScreen"), [](const QVariantMap &args) {
        return new ProductListScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("ProductRightPanel"), [](const QVariantMap &) { return new ProductRightPanel; });
    ScreenFactories::define(QStringLiteral("PembelianHistoryScreen"), [](const QVariantMap &) { return new PembelianHistoryScreen; });
    // These three screens receive the caller's whole map, so any keys they read come straight from
    // the push call.
    ScreenFactories::define(QStringLiteral("PengeluaranScreen"), [](const QVariantMap &args) { return new PengeluaranScreen(args); });
    ScreenFactories::define(QStringLiteral("ShiftReportScreen"), [](const QVariantMap &) { return new ShiftReportScreen; });
    ScreenFactories::define(QStringLiteral("PembelianScreen"), [](const QVariantMap &args) { return new PembelianScreen(args); });
    ScreenFactories::define(QStringLiteral("StockScreen"), [](const QVariantMap &args) { return new StockScreen(args); });
    // The POS screen supplies its own builder from its factory() instead of a lambda written here.
    ScreenFactories::define(QStringLiteral("PosDesktopScreen"), PosDesktopScreen::factory());
    // These use defineUnder, so their builders get the parent widget the caller hands to build;
    // the window passes its page stack. The other builders create their widget without a parent.
    ScreenFactories::defineUnder(QStringLiteral("MainLayout"), [](const QVariantMap &, QWidget *parent) { return new MainLayout(parent); });
    ScreenFactories::defineUnder(QStringLiteral("HomeScreen"), [](const QVariantMap &, QWidget *parent) { return new HomeScreen(parent); });
    ScreenFactories::define(QStringLiteral("HistoryScreen"), [](const QVariantMap &args) {
        return new HistoryScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("SettingScreen"), [](const QVariantMap &args) {
        return new SettingScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("AboutScreen"), [](const QVariantMap &) { return new AboutScreen(); });
    ScreenFactories::define(QStringLiteral("ReportsScreen"), [](const QVariantMap &args) {
        return new ReportsScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    ScreenFactories::define(QStringLiteral("OwnerDashboardScreen"), [](const QVariantMap &) { return new OwnerDashboardScreen; });
    ScreenFactories::define(QStringLiteral("LanSettingSection"), [](const QVariantMap &) { return new LanSettingSection(); });
}

} // namespace ScreenCatalog
