/*
 * Keeps a table from names to builders that turns a screen name and an arguments map into a new
 * widget. define and defineUnder fill the table, has asks whether a name is in it, and build calls
 * the builder for a name with the arguments and parent. A name with no builder gives a
 * PlaceholderScreen showing that name, so an unknown name still opens a page. defineAll fills the
 * table with every known screen and must run before names are built.
 */
#include "app/screen_factories.h"

#include "app/placeholder_screen.h"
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

#include <QHash>

namespace {
// A function-local static, so the table exists on first use, whatever order the program's other
// statics start in.
QHash<QString, ScreenFactories::BuilderUnder> &builders()
{
    static QHash<QString, ScreenFactories::BuilderUnder> b;
    return b;
}
} // namespace

namespace ScreenFactories {

void define(const QString &name, Builder builder)
{
    // A plain builder is stored as one that takes a parent and ignores it, so every entry has the
    // same shape and build has a single call path.
    builders().insert(name, [builder = std::move(builder)](const QVariantMap &args, QWidget *) { return builder(args); });
}

void defineUnder(const QString &name, BuilderUnder builder)
{
    // QHash::insert replaces any builder already under this name, so defining a name again keeps
    // only the latest builder.
    builders().insert(name, std::move(builder));
}

bool has(const QString &name)
{
    return builders().contains(name);
}

QWidget *build(const QString &name, const QVariantMap &args, QWidget *parent)
{
    auto it = builders().constFind(name);
    // An unknown name is not an error. For example, build("Stok", {}, p) with no "Stok" entry
    // returns a placeholder titled "Stok", made without a parent.
    if (it == builders().constEnd())
        return new PlaceholderScreen(name);
    return (*it)(args, parent);
}

// Calling this again redefines every name with an equal builder, so the table ends up the same.
void defineAll()
{
    // Each screen joins here as it is built; unknown names show a placeholder page.
    define(QStringLiteral("MemberListScreen"), [](const QVariantMap &args) {
        return new MemberListScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("MemberRightPanel"), [](const QVariantMap &) { return new MemberRightPanel; });
    define(QStringLiteral("KasbonScreen"), [](const QVariantMap &args) {
        return new KasbonScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("LoginScreen"), [](const QVariantMap &) { return new LoginScreen(); });
    define(QStringLiteral("ProductListScreen"), [](const QVariantMap &args) {
        return new ProductListScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("ProductRightPanel"), [](const QVariantMap &) { return new ProductRightPanel; });
    define(QStringLiteral("PembelianHistoryScreen"), [](const QVariantMap &) { return new PembelianHistoryScreen; });
    define(QStringLiteral("PengeluaranScreen"), [](const QVariantMap &args) { return new PengeluaranScreen(args); });
    define(QStringLiteral("ShiftReportScreen"), [](const QVariantMap &) { return new ShiftReportScreen; });
    define(QStringLiteral("PembelianScreen"), [](const QVariantMap &args) { return new PembelianScreen(args); });
    define(QStringLiteral("StockScreen"), [](const QVariantMap &args) { return new StockScreen(args); });
    define(QStringLiteral("PosDesktopScreen"), PosDesktopScreen::factory());
    defineUnder(QStringLiteral("MainLayout"), [](const QVariantMap &, QWidget *parent) { return new MainLayout(parent); });
    defineUnder(QStringLiteral("HomeScreen"), [](const QVariantMap &, QWidget *parent) { return new HomeScreen(parent); });
    define(QStringLiteral("HistoryScreen"), [](const QVariantMap &args) {
        return new HistoryScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("SettingScreen"), [](const QVariantMap &args) {
        return new SettingScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("AboutScreen"), [](const QVariantMap &) { return new AboutScreen(); });
    define(QStringLiteral("ReportsScreen"), [](const QVariantMap &args) {
        return new ReportsScreen(args.value(QStringLiteral("asTab")).toBool());
    });
    define(QStringLiteral("OwnerDashboardScreen"), [](const QVariantMap &) { return new OwnerDashboardScreen; });
    define(QStringLiteral("LanSettingSection"), [](const QVariantMap &) { return new LanSettingSection(); });
}

} // namespace ScreenFactories
