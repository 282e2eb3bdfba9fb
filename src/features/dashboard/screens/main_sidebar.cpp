/*
 * Builds the sidebar as a fixed-width column: a brand header, a scroll area with grouped
 * SidebarItem buttons, and a footer showing whether the LAN server runs. _menuGroup creates each
 * item through _sidebarItem and stores it in m_items at its tab index. A click calls
 * MainController::changeTab. The controller's currentTab signal and the theme's colour signal feed
 * refreshSelection, which restyles items through setSelected's cached check. refreshBrand colours
 * the header and refreshServer shows the server state. Each controller is held in a QPointer and
 * checked before use, so the sidebar still builds when any of them is null.
 */
#include "features/dashboard/screens/main_sidebar.h"

#include "features/dashboard/controllers/main_controller.h"
#include "features/lan/controllers/local_server_controller.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Plain C strings: the caption is read as UTF-8 and the icon name as Latin-1 in _sidebarItem.
struct Entry {
    const char *caption;
    const char *icon;
};

// Captions and icons by tab index.
const Entry kEntries[MainController::TabCount] = {
    {"Beranda", "home"},
    {"Kasir Penjualan", "point_of_sale"},
    {"Laporan Analitik", "bar_chart"},
    {"Pengaturan Sistem", "settings"},
    {"Data Barang", "inventory_2"},
    {"Stok Persediaan", "layers"},
    {"Kulakan / Pembelian", "shopping_cart_checkout"},
    {"Pelanggan / Member", "people"},
    {"Kasbon & Piutang", "account_balance_wallet"},
    {"Pengeluaran Biaya", "payments"},
    {"Riwayat & Nota", "receipt_long"},
};

// kGrey colours unselected icons and kDarkGrey colours unselected captions.
const QColor kGrey(QStringLiteral("#9E9E9E"));
const QColor kDarkGrey(QStringLiteral("#616161"));

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE; border:none;"));
    return line;
}
} // namespace

// ---- SidebarItem

SidebarItem::SidebarItem(int index, const QString &caption, const QString &icon, QWidget *parent)
    : QPushButton(parent), m_index(index), m_caption(caption), m_icon(icon), m_iconLabel(new QLabel(this)),
      m_text(new QLabel(caption, this))
{
    // Each button gets a distinct object name from its tab index, such as sidebar_4 for index 4.
    setObjectName(QStringLiteral("sidebar_%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    // Both labels let mouse events through, so clicks and hover land on the button itself.
    m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_iconLabel);
    row->addWidget(m_text, 1);
    // Sets up the unselected look at once. An invalid colour is fine here because only the
    // selected look reads the theme.
    setSelected(false, QColor());
}

// Example: going from tab 2 to tab 4 with the same theme restyles items 2 and 4, and every other
// item returns early. A theme change restyles only the selected item.
void SidebarItem::setSelected(bool selected, const QColor &theme)
{
    // A tab change touches only the two entries whose look changes: restyling all eleven
    // re-parses their style sheets and repaints the whole sidebar. Only the selected look
    // carries the theme colour.
    if (m_styled && selected == m_selected && (!selected || theme == m_theme))
        return;
    // m_styled is false until the first call, so the constructor's call is never skipped, even
    // though false matches the default m_selected.
    m_styled = true;
    m_selected = selected;
    m_theme = theme;
    // The icon is rendered again at 20 px in the accent colour, because a pixmap cannot follow a
    // style sheet.
    const QColor accent = selected ? theme : kGrey;
    m_iconLabel->setPixmap(Icons::pixmap(m_icon, accent, 20));
    QColor tint = theme;
    // The selected item uses this faint tint for both its normal and hover background, so hovering
    // it shows no change.
    tint.setAlphaF(0.10f);
    setStyleSheet(QStringLiteral("QPushButton { border:none; border-radius:8px; text-align:left; background:%1; }"
                                 "QPushButton:hover { background:%2; }")
                      .arg(selected ? QStringLiteral("rgba(%1,%2,%3,%4)")
                                          .arg(tint.red())
                                          .arg(tint.green())
                                          .arg(tint.blue())
                                          .arg(tint.alpha())
                                    : QStringLiteral("transparent"),
                           selected ? QStringLiteral("rgba(%1,%2,%3,%4)")
                                          .arg(tint.red())
                                          .arg(tint.green())
                                          .arg(tint.blue())
                                          .arg(tint.alpha())
                                    : QStringLiteral("#F5F5F5")));
    // A selected caption is bold in the theme colour. Any other caption is normal weight in dark
    // grey.
    m_text->setStyleSheet(QStringLiteral("background:transparent; font-size:13px; color:%1; font-weight:%2;")
                              .arg(selected ? theme.name() : kDarkGrey.name(),
                                   selected ? QStringLiteral("bold") : QStringLiteral("normal")));
}

// ---- MainSidebar

MainSidebar::MainSidebar(MainController *main, ThemeController *theme, LocalServerController *server,
                         QWidget *parent)
    : QWidget(parent), m_main(main), m_theme(theme), m_server(server)
{
    setObjectName(QStringLiteral("mainSidebar"));
    // The one-pixel right margin set below leaves the style sheet's right border visible beside
    // the child widgets.
    setFixedWidth(240);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#mainSidebar { background:white; border-right:1px solid #E0E0E0; }"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 1, 0);
    col->setSpacing(0);

    // Brand header
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 18, 20, 18);
    headerRow->setSpacing(10);
    // A placeholder. refreshBrand replaces it with the first letter of the brand label in upper
    // case.
    m_brandBadge = new QLabel(QStringLiteral("T"), header);
    m_brandBadge->setObjectName(QStringLiteral("brandBadge"));
    m_brandBadge->setFixedSize(32, 32);
    m_brandBadge->setAlignment(Qt::AlignCenter);
    m_brandName = new QLabel(QStringLiteral("tendrel"), header);
    m_brandName->setObjectName(QStringLiteral("brandName"));
    headerRow->addWidget(m_brandBadge);
    headerRow->addWidget(m_brandName, 1);
    col->addWidget(header);
    col->addWidget(divider(this));

    // Entries
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list is stretched to the viewport's width and only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("sidebarList"));
    list->setStyleSheet(QStringLiteral("QWidget#sidebarList { background:white; }"));
    auto *listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(12, 8, 12, 8);
    listCol->setSpacing(2);
    // Slots are made first so each group can store its items by tab index. A slot that no group
    // fills stays null, which refreshSelection skips and item() returns.
    m_items.resize(MainController::TabCount);
    // The group order sets the visual order. It differs from the tab index order, so tab 10
    // appears third.
    listCol->addWidget(_menuGroup(QStringLiteral("MAIN NAVIGATION"), {0, 1, 10}));
    listCol->addWidget(_menuGroup(QStringLiteral("MASTER & INVENTORI"), {4, 5, 6}));
    listCol->addWidget(_menuGroup(QStringLiteral("KASBON & MEMBER"), {7, 8, 9}));
    listCol->addWidget(_menuGroup(QStringLiteral("SISTEM APLIKASI"), {2, 3}));
    listCol->addStretch();
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    // Footer: the LAN server's state
    col->addWidget(divider(this));
    auto *footer = new QWidget(this);
    auto *footRow = new QHBoxLayout(footer);
    footRow->setContentsMargins(20, 14, 20, 14);
    footRow->setSpacing(8);
    m_serverDot = new QLabel(footer);
    m_serverDot->setObjectName(QStringLiteral("serverDot"));
    m_serverDot->setFixedSize(8, 8);
    m_serverText = new QLabel(footer);
    m_serverText->setObjectName(QStringLiteral("serverCaption"));
    footRow->addWidget(m_serverDot);
    footRow->addWidget(m_serverText, 1);
    col->addWidget(footer);

    if (m_main)
        connect(&m_main->currentTab, &RxSignal::changed, this, &MainSidebar::refreshSelection);
    if (m_theme) {
        connect(&m_theme->themeColor, &RxSignal::changed, this, &MainSidebar::refreshSelection);
        // A theme change restyles both the selected entry and the brand header.
        connect(&m_theme->themeColor, &RxSignal::changed, this, &MainSidebar::refreshBrand);
    }
    if (m_server)
        connect(m_server, &LocalServerController::runningChanged, this, &MainSidebar::refreshServer);
    // Signals only report changes, so the starting state is applied by hand.
    refreshBrand();
    refreshSelection();
    // A null server controller shows as stopped.
    refreshServer(m_server && m_server->isRunning());
}

QWidget *MainSidebar::_menuGroup(const QString &caption, const QList<int> &tabs)
{
    auto *group = new QWidget(this);
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 12, 0, 4);
    col->setSpacing(2);
    auto *title = new QLabel(caption, group);
    title->setObjectName(QStringLiteral("groupCaption"));
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:10px; font-weight:bold; padding-left:12px;"));
    col->addWidget(title);
    for (int tab : tabs)
        col->addWidget(_sidebarItem(tab));
    return group;
}

SidebarItem *MainSidebar::_sidebarItem(int index)
{
    // The index is not checked here. It must lie within kEntries and m_items.
    auto *item = new SidebarItem(index, QString::fromUtf8(kEntries[index].caption),
                                 QString::fromLatin1(kEntries[index].icon), this);
    m_items[index] = item;
    // The index is captured by value. m_main is checked on each click because the controller may
    // be gone by then.
    connect(item, &QPushButton::clicked, this, [this, index] {
        if (m_main)
            m_main->changeTab(index);
    });
    return item;
}

SidebarItem *MainSidebar::item(int index) const
{
    // Any index outside m_items gives null instead of reading out of range.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

void MainSidebar::refreshSelection()
{
    // Without a theme controller a fixed fallback colour is used. refreshBrand uses the same one.
    const QColor theme = m_theme ? m_theme->themeColor.get() : QColor(QStringLiteral("#6D28D9"));
    // Without a main controller, tab 0 shows as selected.
    const int current = m_main ? m_main->currentTab.get() : 0;
    for (SidebarItem *item : m_items)
        if (item)
            item->setSelected(item->index() == current, theme);
}

void MainSidebar::refreshBrand()
{
    const QColor theme = m_theme ? m_theme->themeColor.get() : QColor(QStringLiteral("#6D28D9"));
    // The badge always shows the first character of the brand label, upper-cased.
    m_brandBadge->setText(m_brandName->text().left(1).toUpper());
    m_brandBadge->setStyleSheet(
        QStringLiteral("background:%1; color:white; font-weight:bold; font-size:16px; border-radius:8px;")
            .arg(theme.name()));
    m_brandName->setStyleSheet(
        QStringLiteral("color:%1; font-weight:bold; font-size:20px; background:transparent;").arg(theme.name()));
}

void MainSidebar::refreshServer(bool running)
{
    // The text and the dot share one colour: green while running, red otherwise.
    const QString color = running ? QStringLiteral("#43A047") : QStringLiteral("#E53935");
    m_serverText->setText(running ? QStringLiteral("Server Local Aktif") : QStringLiteral("Server Local Mati"));
    m_serverText->setStyleSheet(QStringLiteral("color:%1; font-size:12px; font-weight:bold;").arg(color));
    m_serverDot->setStyleSheet(QStringLiteral("background:%1; border-radius:4px;").arg(color));
}
