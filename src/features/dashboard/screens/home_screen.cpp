/*
 * Builds the home tab in two forms, a wide desktop page and a narrow scrolling page, kept in one
 * stacked widget; every resize picks the one that fits the new width. Both forms are made once in
 * the constructor and read the same HomeController registered here, whose Rx fields drive the
 * greeting, the shop name, the clock line and the four summary cards. Menu tiles in both forms
 * come from one static table and all route through _handleMenuTap, which checks rights with
 * MainController, then either switches tab or pushes a screen, and for some screens reloads the
 * figures when that screen closes.
 */
#include "features/dashboard/screens/home_screen.h"

#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/home_widgets.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Accent colours of the four summary cards.
const QColor kRed(QStringLiteral("#E53935"));
const QColor kGreen(QStringLiteral("#43A047"));
const QColor kBlue(QStringLiteral("#1E88E5"));
const QColor kOrange(QStringLiteral("#FB8C00"));

// Trims first, so a blank name gives T and "  warung" gives W.
QString initialOf(const QString &name)
{
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("T") : t.left(1).toUpper();
}

// Same look as the badge in GlobalRightPanel's header; the narrow form sets its letter through
// initialOf.
QLabel *shopBadge(QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("shopBadge"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:#E53935; color:white; font-weight:bold; font-size:18px;"
                                        " border-radius:10px;"));
    return badge;
}
} // namespace

const QList<HomeScreen::MenuEntry> &HomeScreen::menu()
{
    // One row per tile, in display order, shared by both forms. Rows with tab 1, 2 or 3 switch to
    // MainController's TabKasir, TabLaporan or TabSetting; rows with -1 push the named screen
    // instead. The rights keys are the strings MainController::rightsKey uses, and the rows marked
    // true reload the figures when their screen closes.
    static const QList<MenuEntry> m = {
        {"Kasir", "Transaksi Penjualan", "Transaksi", "point_of_sale", QColor("#43A047"), "pos", 1, "", false},
        {"Riwayat", "Nota & Transaksi", "Nota", "receipt_long", QColor("#1E88E5"), "riwayat", -1, "HistoryScreen", true},
        {"Barang", "Kelola Data Barang", "Kelola", "inventory_2", QColor("#FB8C00"), "barang", -1, "ProductListScreen",
         false},
        {"Stok", "Persediaan Barang", "Persediaan", "layers", QColor("#00897B"), "stok", -1, "StockScreen", false},
        {"Member", "Data Pelanggan", "Pelanggan", "people", QColor("#3949AB"), "member", -1, "MemberListScreen", false},
        {"Kasbon", "Piutang Pelanggan", "Piutang", "account_balance_wallet", QColor("#E53935"), "kasbon", -1,
         "KasbonScreen", true},
        {"Pembelian", "Transaksi Pembelian", "Kulakan", "shopping_cart_checkout", QColor("#6D4C41"), "pembelian", -1,
         "PembelianScreen", false},
        {"Pengeluaran", "Biaya Operasional", "Biaya", "payments", QColor("#F4511E"), "pengeluaran", -1,
         "PengeluaranScreen", true},
        {"Laporan", "Grafik & Analitik", "Grafik", "bar_chart", QColor("#8E24AA"), "laporan", 2, "", false},
        {"Pengaturan", "Sistem Aplikasi", "Sistem", "settings", QColor("#546E7A"), "setting", 3, "", false},
    };
    return m;
}

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomeScreen"));
    // m_home is set before the builders below, which read it and connect to it.
    m_home = Registry::put<HomeController>(this);

    m_forms = new QStackedWidget(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_forms);
    // Both forms exist for the life of the screen; switching only changes which one the stack
    // shows, so their connections stay live.
    m_desktop = _buildDesktopLayout();
    m_narrow = _buildMobileLayout();
    m_forms->addWidget(m_desktop);
    m_forms->addWidget(m_narrow);
    // The first choice uses the width at construction; resizeEvent chooses again once the real
    // size is known.
    chooseForm(width());
}

bool HomeScreen::isDesktopForm() const
{
    return m_forms->currentWidget() == m_desktop;
}

void HomeScreen::resizeEvent(QResizeEvent *e)
{
    // The form is chosen from the new size before the base handler runs.
    chooseForm(e->size().width());
    QWidget::resizeEvent(e);
}

void HomeScreen::chooseForm(int width)
{
    // A width equal to kDesktopMinWidth already gets the desktop form.
    m_forms->setCurrentWidget(width >= kDesktopMinWidth ? m_desktop : m_narrow);
}

// ---- menu action

void HomeScreen::_handleMenuTap(const QString &title)
{
    // main is null when no MainController is registered; every entry with a rights key is then
    // refused below.
    auto *main = Registry::find<MainController>();
    const MenuEntry *entry = nullptr;
    // Looks the tapped tile up by its title; a title not in the table does nothing.
    for (const MenuEntry &e : menu())
        if (e.title == title)
            entry = &e;
    if (!entry)
        return;

    // Rights are checked here for every entry with a key, so a screen that is pushed, not only a
    // tab, is refused before it opens.
    if (!entry->rightsKey.isEmpty() && !(main && main->hasAccess(entry->rightsKey))) {
        SnackMessage m;
        m.title = QStringLiteral("Akses Ditolak 🔒");
        m.message = QStringLiteral("Akun Anda tidak diizinkan untuk mengelola ") + title + QLatin1Char('.');
        m.tone = Tone::Red;
        m.textColor = Qt::white;
        m.icon = QStringLiteral("lock");
        Snackbar::show(m);
        return;
    }
    // Tab entries go through changeTab, which checks the same key again and refreshes what the tab
    // shows.
    if (entry->tab >= 0) {
        if (main)
            main->changeTab(entry->tab);
        return;
    }

    Navigation::push(entry->screen);
    // The window holds the pushed screen now; its end is when it is closed.
    QWidget *pushed = Navigation::current();
    // No reload is tied when nothing was pushed, or when current() is the window itself or a
    // widget containing this screen: then there is no separate screen whose close could be
    // watched.
    if (!pushed || pushed == window() || pushed->isAncestorOf(this))
        return;
    if (!entry->reloadOnClose)
        return;
    // The QPointer lets the pushed screen outlive the controller, the reload being skipped when it
    // is gone; this as context drops the connection if the home screen goes first.
    QPointer<HomeController> home = m_home;
    connect(pushed, &QObject::destroyed, this, [home] {
        if (home)
            home->loadDashboardData();
    });
}

// ---- desktop form

QWidget *HomeScreen::heading(bool withHint)
{
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *bar = new QWidget(w);
    bar->setFixedSize(4, 20);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("background:#E53935; border-radius:2px;"));
    row->addWidget(bar);
    auto *title = new QLabel(QStringLiteral("Menu Utama"), w);
    title->setObjectName(QStringLiteral("menuHeading"));
    title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:17px; color:#212121;"));
    row->addWidget(title);
    // Only the desktop form shows the hint beside the heading.
    if (withHint) {
        auto *hint = new ElidedLabel(QStringLiteral("Pilih menu untuk memulai"), w);
        hint->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:13px;"));
        row->addWidget(hint);
    }
    row->addStretch();
    return w;
}

QWidget *HomeScreen::_buildDesktopLayout()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("homeDesktop"));
    // The form is chosen by the width given; it never asks the layout for more.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(QStringLiteral("QWidget#homeDesktop { background:#F8F9FB; }"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(18);

    // Greeting banner
    auto *banner = new QWidget(page);
    banner->setObjectName(QStringLiteral("homeBanner"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    banner->setStyleSheet(QStringLiteral("QWidget#homeBanner { border-radius:16px; background:qlineargradient("
                                         "x1:0, y1:0, x2:1, y2:0, stop:0 #FFEBEE, stop:1 #FFF3E0); }"
                                         "QLabel { background:transparent; }"));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(24, 18, 24, 18);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *hello = new ElidedLabel(banner);
    hello->setObjectName(QStringLiteral("greeting"));
    hello->setStyleSheet(QStringLiteral("color:#B71C1C; font-weight:bold; font-size:22px;"));
    auto *tagline = new ElidedLabel(QStringLiteral("Kelola bisnis lebih mudah dengan Tendrel."), banner);
    tagline->setStyleSheet(QStringLiteral("color:#757575; font-size:13px;"));
    texts->addWidget(hello);
    texts->addWidget(tagline);
    bannerRow->addLayout(texts, 1);
    auto *shop = new QLabel(banner);
    shop->setFixedSize(56, 56);
    shop->setAlignment(Qt::AlignCenter);
    shop->setPixmap(Icons::pixmap(QStringLiteral("storefront"), kRed, 30));
    shop->setStyleSheet(QStringLiteral("background:white; border-radius:28px;"));
    bannerRow->addWidget(shop);
    col->addWidget(banner);
    // The greeting follows namaToko; hello is the connection's context, so the connection ends
    // with the label.
    auto greet = [this, hello] {
        hello->setText(QStringLiteral("Halo, ") + m_home->namaToko.get() + QStringLiteral("! 👋"));
    };
    connect(&m_home->namaToko, &RxSignal::changed, hello, greet);
    greet();

    // Summary cards
    HomeController *h = m_home;
    auto *cards = new QHBoxLayout();
    cards->setSpacing(16);
    cards->addWidget(_buildDesktopSummaryCard(
        QStringLiteral("Penjualan Hari Ini"), QStringLiteral("trending_up"),
        [h] { return MainController::formatRupiah(h->omzetHariIni.get()); }, QStringLiteral("Omzet Hari Ini"), kGreen,
        {&h->omzetHariIni}));
    cards->addWidget(_buildDesktopSummaryCard(
        QStringLiteral("Transaksi Hari Ini"), QStringLiteral("receipt_long"),
        [h] { return QString::number(h->jumlahTransaksiHariIni.get()) + QStringLiteral(" Transaksi"); },
        QStringLiteral("Total Transaksi"), kBlue, {&h->jumlahTransaksiHariIni}));
    cards->addWidget(_buildDesktopSummaryCard(
        QStringLiteral("Kasbon Piutang"), QStringLiteral("account_balance_wallet"),
        [h] { return MainController::formatRupiah(h->totalKasbon.get()); }, QStringLiteral("Piutang Toko"), kRed,
        {&h->totalKasbon}));
    cards->addWidget(_buildDesktopSummaryCard(
        QStringLiteral("Pengeluaran Hari Ini"), QStringLiteral("payments"),
        [h] { return MainController::formatRupiah(h->pengeluaranHariIni.get()); }, QStringLiteral("Biaya Operasional"),
        kOrange, {&h->pengeluaranHariIni}));
    // Four equal columns whatever their figures say.
    for (int i = 0; i < cards->count(); ++i) {
        cards->setStretch(i, 1);
        // An Ignored horizontal policy keeps a card's text width from widening it, so the stretch
        // alone divides the row.
        if (QWidget *card = cards->itemAt(i)->widget()) {
            QSizePolicy sp = card->sizePolicy();
            sp.setHorizontalPolicy(QSizePolicy::Ignored);
            card->setSizePolicy(sp);
        }
    }
    col->addLayout(cards);

    col->addWidget(heading(true));
    // The menu grid takes the height left below the cards and the heading.
    col->addWidget(_buildDesktopMenuGrid(), 1);
    return page;
}

SummaryCard *HomeScreen::_buildDesktopSummaryCard(const QString &caption, const QString &icon,
                                                  std::function<QString()> value, const QString &subtitle,
                                                  const QColor &accent, const QList<RxSignal *> &sources)
{
    // The subtitle is shown only in the desktop form; the narrow builder passes an empty one.
    auto *card = new SummaryCard(SummaryCard::Form::Desktop, caption, icon, accent, subtitle, this);
    card->setMinimumHeight(104);
    card->setValueSource(std::move(value));
    // Each card refreshes when any of its sources changes; the card is the context, so the
    // connection ends with it.
    for (RxSignal *s : sources)
        connect(s, &RxSignal::changed, card, &SummaryCard::refresh);
    return card;
}

QWidget *HomeScreen::_buildDesktopMenuGrid()
{
    auto *grid = new DesktopMenuGrid(this);
    grid->setObjectName(QStringLiteral("desktopMenuGrid"));
    for (const MenuEntry &e : menu()) {
        auto *tile = new MenuTile(MenuTile::Form::Desktop, e.title, e.desktopSubtitle, e.icon, e.color, grid);
        // Object names such as menu_Kasir let each tile be found by its title.
        tile->setObjectName(QStringLiteral("menu_") + e.title);
        // The title is copied so the lambda holds its own QString, not a reference into the table
        // row.
        const QString title = e.title;
        connect(tile, &QPushButton::clicked, this, [this, title] { _handleMenuTap(title); });
        grid->addTile(tile);
    }
    return grid;
}

// ---- narrow form

QWidget *HomeScreen::_buildMobileLayout()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("homeNarrow"));
    // Like the desktop page, the scroll area ignores its size hint, so the width alone decides the
    // form.
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("homeNarrowPage"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(QStringLiteral("QWidget#homeNarrowPage { background:#F8F9FB; }"));
    scroll->setWidget(page);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);

    // Header
    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    auto *badge = shopBadge(page);
    auto *name = new ElidedLabel(page);
    name->setObjectName(QStringLiteral("shopName"));
    name->setStyleSheet(QStringLiteral("font-weight:bold; font-size:17px; color:#212121;"));
    header->addWidget(badge);
    header->addWidget(name, 1);
    col->addLayout(header);
    // Badge and name follow namaToko together; page is the context, so the connection lasts as
    // long as the narrow page.
    auto showName = [this, badge, name] {
        badge->setText(initialOf(m_home->namaToko.get()));
        name->setText(m_home->namaToko.get());
    };
    connect(&m_home->namaToko, &RxSignal::changed, page, showName);
    showName();

    auto *clock = new QLabel(page);
    clock->setObjectName(QStringLiteral("clockLine"));
    clock->setStyleSheet(QStringLiteral("color:#424242; font-weight:bold; font-size:13px;"));
    // The clock line shows waktuSekarang as HomeController formats it and changes whenever that
    // does.
    auto showClock = [this, clock] { clock->setText(m_home->waktuSekarang.get()); };
    connect(&m_home->waktuSekarang, &RxSignal::changed, clock, showClock);
    showClock();
    col->addWidget(clock);

    HomeController *h = m_home;
    auto *cards = new AspectGrid(2, 2.3, 10, page);
    cards->setObjectName(QStringLiteral("narrowCards"));
    cards->addCell(_buildMobileSummaryCard(QStringLiteral("PENJUALAN"), QStringLiteral("trending_up"),
                                           [h] { return MainController::formatRupiah(h->omzetHariIni.get()); }, kGreen,
                                           {&h->omzetHariIni}));
    cards->addCell(_buildMobileSummaryCard(
        QStringLiteral("TRANSAKSI"), QStringLiteral("receipt_long"),
        [h] { return QString::number(h->jumlahTransaksiHariIni.get()) + QStringLiteral(" Transaksi"); }, kBlue,
        {&h->jumlahTransaksiHariIni}));
    cards->addCell(_buildMobileSummaryCard(QStringLiteral("KASBON"), QStringLiteral("account_balance_wallet"),
                                           [h] { return MainController::formatRupiah(h->totalKasbon.get()); }, kRed,
                                           {&h->totalKasbon}));
    cards->addCell(_buildMobileSummaryCard(QStringLiteral("PENGELUARAN"), QStringLiteral("payments"),
                                           [h] { return MainController::formatRupiah(h->pengeluaranHariIni.get()); },
                                           kOrange, {&h->pengeluaranHariIni}));
    col->addWidget(cards);

    col->addWidget(heading(false));
    col->addWidget(_buildMobileMenuGrid());
    // The closing stretch keeps the content at the top when the page is taller than it.
    col->addStretch();
    return scroll;
}

SummaryCard *HomeScreen::_buildMobileSummaryCard(const QString &caption, const QString &icon,
                                                 std::function<QString()> value, const QColor &accent,
                                                 const QList<RxSignal *> &sources)
{
    // No subtitle and no minimum height here, unlike the desktop card.
    auto *card = new SummaryCard(SummaryCard::Form::Narrow, caption, icon, accent, QString(), this);
    card->setValueSource(std::move(value));
    for (RxSignal *s : sources)
        connect(s, &RxSignal::changed, card, &SummaryCard::refresh);
    return card;
}

QWidget *HomeScreen::_buildMobileMenuGrid()
{
    auto *grid = new AspectGrid(4, 0.85, 10, this);
    grid->setObjectName(QStringLiteral("narrowMenuGrid"));
    for (const MenuEntry &e : menu()) {
        auto *tile = new MenuTile(MenuTile::Form::Narrow, e.title, e.narrowSubtitle, e.icon, e.color, grid);
        tile->setObjectName(QStringLiteral("menu_") + e.title);
        const QString title = e.title;
        // Taps route through the same _handleMenuTap as the desktop grid, so rights and navigation
        // behave alike in both forms.
        connect(tile, &QPushButton::clicked, this, [this, title] { _handleMenuTap(title); });
        grid->addCell(tile);
    }
    return grid;
}
