/*
 * Builds the "Pengaturan Sistem" screen: a stacked body that shows a spinner while the setting
 * controller's isLoading is true and otherwise hosts one layout, either the desktop screen or the
 * narrow scrolling list built here. chooseLayout swaps the layout when the width crosses
 * kNarrowMaxWidth or the theme color changes, deleting the old one. The narrow list is built from
 * a table of entries, each a tile whose tap runs a lambda that opens a dialog from SettingDialogs
 * or starts a cloud call through SettingCloud. The tiles and labels follow the controllers' Rx
 * fields through connections whose context is the layout's scroll area, so those connections end
 * when that layout is deleted.
 */
#include "features/setting/screens/setting_screen.h"

#include "ui/screen_factories.h"
#include "features/auth/controllers/owner_access.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_desktop_screen.h"
#include "features/setting/screens/setting_dialogs.h"
#include "features/setting/screens/setting_widgets.h"
#include "features/sync/controllers/sync_controller.h"
#include "features/user/screens/user_management_dialog.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/busy_spinner.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Returns a 1 px horizontal divider, placed between the list entries.
QFrame *garis(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #EEEEEE; border: none;"));
    return line;
}

// True when the device id, upper-cased, contains "UTAMA" or equals the tenant id; for example
// "kasir-utama" becomes "KASIR-UTAMA" and matches. The narrow layout shows the live branch
// dashboard entry only in this case.
bool perangkatUtama(const SettingController *c)
{
    const QString device = c->idDevice.get();
    return device.toUpper().contains(QLatin1String("UTAMA")) || device == c->idTenant.get();
}
} // namespace

// The factory calls onInit right after construction, so the controller is initialised before any
// layout reads its fields.
SettingController *SettingScreen::daftarSettingController(QObject *owner)
{
    return Registry::put<SettingController>(
        [] {
            auto *c = new SettingController();
            c->onInit();
            return c;
        },
        owner);
}

SyncController *SettingScreen::daftarSyncController()
{
    // The till's upload after a sale shares it, so it lives for the run.
    return Registry::put<SyncController>();
}

// asTab is accepted but not used; the screen is built the same way either way.
SettingScreen::SettingScreen(bool asTab, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(asTab);
    setObjectName(QStringLiteral("SettingScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#SettingScreen { background: #F7F7F8; }"));
    m_setting = daftarSettingController(this);
    m_sync = daftarSyncController();

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Pengaturan Sistem"), this);
    // The title is made bold only if the app bar exposes a label named appBarTitle; otherwise the
    // bar is used as it comes.
    if (auto *t = bar->findChild<QLabel *>(QStringLiteral("appBarTitle"))) {
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
    }
    lay->addWidget(bar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("settingBody"));
    lay->addWidget(m_body, 1);

    // Page 0 of the stack: a centered spinner in the current theme color, shown instead of the
    // layout while settings load.
    m_spinnerPage = new QWidget(m_body);
    m_spinnerPage->setObjectName(QStringLiteral("settingSpinner"));
    auto *sl = new QVBoxLayout(m_spinnerPage);
    sl->addStretch();
    sl->addWidget(new BusySpinner(SettingStyle::themeColor(), 36, m_spinnerPage), 0, Qt::AlignCenter);
    sl->addStretch();
    m_body->addWidget(m_spinnerPage);

    // Page 1 holds the active layout; chooseLayout adds each new layout to its zero-margin layout.
    m_layoutHost = new QWidget(m_body);
    auto *hl = new QVBoxLayout(m_layoutHost);
    hl->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_layoutHost);

    // Any change of isLoading flips the stack between the spinner and the layout.
    connect(&m_setting->isLoading, &RxSignal::changed, this, &SettingScreen::followLoading);
    if (auto *theme = Registry::find<ThemeController>())
        connect(&theme->themeColor, &RxSignal::changed, this, [this] { chooseLayout(width(), true); });
    // A layout is built at once for the current width; resizeEvent replaces it if the real width
    // falls on the other side of kNarrowMaxWidth.
    chooseLayout(width(), true);
    followLoading();
}

bool SettingScreen::isShowingSpinner() const
{
    return m_body->currentWidget() == m_spinnerPage;
}

void SettingScreen::followLoading()
{
    // With no controller the layout page is shown rather than a spinner that would never clear.
    const bool loading = m_setting && m_setting->isLoading.get();
    m_body->setCurrentWidget(loading ? m_spinnerPage : m_layoutHost);
}

void SettingScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    chooseLayout(e->size().width());
}

void SettingScreen::chooseLayout(int width, bool force)
{
    // Only widths above the limit choose the desktop layout: 801 gives Desktop, 800 gives Narrow.
    // Without force, a resize that stays on the same side keeps the existing layout.
    const Kind want = width > kNarrowMaxWidth ? Kind::Desktop : Kind::Narrow;
    if (want == m_kind && !force)
        return;
    m_kind = want;
    // The old layout is hidden at once so it does not show beside the new one, and deleted later
    // from the event loop; its connections, whose context objects live inside it, end with it.
    if (m_layout) {
        m_layout->hide();
        m_layout->deleteLater();
    }
    m_layout = want == Kind::Desktop ? static_cast<QWidget *>(new SettingDesktopScreen(m_layoutHost))
                                     : _buildMobileLayout(SettingStyle::themeColor());
    m_layoutHost->layout()->addWidget(m_layout);
}

// Builds the narrow layout: a device card, the list of entries and a separate Perangkat card,
// inside a resizable scroll area that is returned as the layout.
QWidget *SettingScreen::_buildMobileLayout(const QColor &theme)
{
    auto *scroll = new QScrollArea(m_layoutHost);
    scroll->setObjectName(QStringLiteral("SettingMobileLayout"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("mobilePage"));
    page->setStyleSheet(QStringLiteral("QWidget#mobilePage { background: #F7F7F8; }"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(14);

    // Device card.
    auto *device = new QFrame(page);
    device->setObjectName(QStringLiteral("mobileDeviceCard"));
    device->setStyleSheet(
        QStringLiteral("QFrame#mobileDeviceCard { background: white; border: 1px solid #E6E6E6; border-radius: 14px; }"));
    auto *dl = new QHBoxLayout(device);
    dl->setContentsMargins(16, 12, 16, 12);
    dl->addWidget(Icons::label(QStringLiteral("verified"), theme, 30, device));
    auto *texts = new QVBoxLayout();
    // Both labels start empty; followIds fills them from the controller below.
    QLabel *title = SettingStyle::bold(QString(), 15, device);
    title->setObjectName(QStringLiteral("deviceTitle"));
    QLabel *sub = SettingStyle::small(QString(), device);
    sub->setObjectName(QStringLiteral("deviceSubtitle"));
    texts->addWidget(title);
    texts->addWidget(sub);
    dl->addLayout(texts, 1);
    lay->addWidget(device);

    // The list of entries.
    auto *list = new QFrame(page);
    list->setObjectName(QStringLiteral("mobileList"));
    list->setStyleSheet(
        QStringLiteral("QFrame#mobileList { background: white; border: 1px solid #E6E6E6; border-radius: 14px; }"));
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(4, 4, 4, 4);
    ll->setSpacing(0);

    // 1: the pairing panel, collapsed until opened.
    SettingTile *pairing = _buildActionCard(QColor(QStringLiteral("#1E88E5")), QStringLiteral("router"), {},
                                            QStringLiteral("Tampilkan QR & IP untuk Cabang"),
                                            QStringLiteral("Pairing Lokal (LAN)"), list);
    pairing->setCheckable(true);
    pairing->setChecked(false);
    auto *pairingBody = new QWidget(list);
    pairingBody->setObjectName(QStringLiteral("pairingBody"));
    auto *pbl = new QVBoxLayout(pairingBody);
    pbl->setContentsMargins(8, 0, 8, 8);
    pairingBody->hide();
    auto *chevron = pairing->findChild<QLabel *>(QStringLiteral("entryChevron"));
    // The LAN section is built on the first opening only, when the panel's layout is still empty;
    // later toggles just show or hide it and switch the chevron icon.
    connect(pairing, &QAbstractButton::toggled, pairingBody, [pairingBody, pbl, chevron](bool open) {
        if (open && pbl->count() == 0) {
            QWidget *lan = ScreenFactories::build(QStringLiteral("LanSettingSection"), {});
            lan->setParent(pairingBody);
            pbl->addWidget(lan);
        }
        pairingBody->setVisible(open);
        if (chevron)
            chevron->setPixmap(Icons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                             QColor(0x9E, 0x9E, 0x9E), 22));
    });
    // Sets the initial collapsed chevron, since the toggled handler runs only on a change.
    if (chevron)
        chevron->setPixmap(Icons::pixmap(QStringLiteral("expand_more"), QColor(0x9E, 0x9E, 0x9E), 22));
    ll->addWidget(pairing);
    ll->addWidget(pairingBody);

    // Each action checks these guarded pointers, so a tap after a controller is deleted does
    // nothing instead of using a dangling pointer.
    QPointer<SettingController> c = m_setting;
    QPointer<SyncController> s = m_sync;
    // window() is read when the entry is tapped, so each dialog opens over the top-level window
    // current at that moment.
    const auto parentFn = [this] { return window(); };
    struct Entry {
        QColor accent;
        const char *icon;
        const char *title;
        const char *subtitle;
        std::function<void()> action;
    };
    const Entry entries[] = {
        {QColor(QStringLiteral("#1E88E5")), "cloud_upload", "Upload Master Data", "Kirim data Barang & Member",
         [s] {
             // A new upload is not started while a sync is already running.
             if (s && !s->isSyncing.get())
                 SettingCloud::upload(s);
         }},
        {QColor(QStringLiteral("#00897B")), "cloud_download", "Tarik Data Server", "Unduh Master terbaru",
         [parentFn, c, s] {
             if (c && s && !s->isSyncing.get())
                 SettingDialogs::_showTarikDataDialog(parentFn(), c, s);
         }},
        {QColor(QStringLiteral("#3949AB")), "trending_up", "Pemantauan Cabang (Live)",
         "Pantau omzet semua cabang (Cloud)",
         [parentFn, c, theme] {
             if (c)
                 SettingDialogs::_showPinDashboardDialog(parentFn(), c, theme, false);
         }},
        {QColor(QStringLiteral("#2E7D32")), "save_alt", "Backup Data ke HP (Offline)",
         "File Back Up tersimpan di folder Download",
         [c] {
             // The backup result is discarded here; the entry only starts it.
             if (c) {
                 [[maybe_unused]] const auto cadang = c->backupDatabaseLokal();
             }
         }},
        {QColor(QStringLiteral("#E65100")), "settings_backup_restore", "Restore Data (Pulihkan)",
         "Kembalikan data dari file Backup",
         [parentFn, c] {
             if (c)
                 SettingDialogs::_showRestoreConfirm(parentFn(), c);
         }},
        {QColor(QStringLiteral("#6A1B9A")), "table_chart", "Import Excel Barang", "Isi data barang dari file .xlsx",
         [] {
             // Runs on by itself behind its own progress dialog; a second start while it runs does nothing.
             [[maybe_unused]] const auto impor = ExcelImportHelper::importExcelBarang();
         }},
        {QColor(QStringLiteral("#1E88E5")), "manage_accounts", "Manajemen User", "Atur kasir & hak akses",
         [parentFn] {
             // The dialog opens only when OwnerAccess::pastikan returns true at tap time, on top
             // of the disabling done when the list is built.
             if (OwnerAccess::pastikan(QStringLiteral("Manajemen user")))
                 UserManagementDialog::tampilkan(parentFn());
         }},
        {QColor(QStringLiteral("#FB8C00")), "storefront", "Profil Toko", "Nama, kontak, struk",
         [parentFn, c, theme] {
             if (c && OwnerAccess::pastikan(QStringLiteral("Profil toko")))
                 SettingDialogs::_showIdentitasDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#8E24AA")), "palette", "Tema Warna", "Ubah warna aplikasi",
         [parentFn] { SettingDialogs::_showThemeDialog(parentFn()); }},
        {QColor(QStringLiteral("#F4511E")), "stars", "Sistem Poin", "Atur kelipatan poin",
         [parentFn, c, theme] {
             if (c && OwnerAccess::pastikan(QStringLiteral("Sistem poin")))
                 SettingDialogs::_showPoinDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#43A047")), "support_agent", "Bantuan & Support", "Hubungi admin via WA",
         [parentFn, c, theme] {
             if (c)
                 SettingDialogs::_showSupportDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#546E7A")), "info", "Tentang", "Info developer",
         [] { Navigation::push(QStringLiteral("AboutScreen")); }},
    };
    // Entries only the owner may use; anyone else sees them disabled with the reason.
    static const QStringList kKhususOwner{QStringLiteral("Upload Master Data"),
                                          QStringLiteral("Tarik Data Server"),
                                          QStringLiteral("Pemantauan Cabang (Live)"),
                                          QStringLiteral("Backup Data ke HP (Offline)"),
                                          QStringLiteral("Restore Data (Pulihkan)"),
                                          QStringLiteral("Manajemen User"),
                                          QStringLiteral("Profil Toko")};
    // Read once while the list is built; nothing here re-reads it, so the disabled entries stay as
    // they are until the layout is rebuilt.
    const bool owner = OwnerAccess::isOwner();
    QList<QLabel *> busySubtitles;
    QWidget *dashboardEntry = nullptr;
    QWidget *dashboardLine = nullptr;
    for (const Entry &e : entries) {
        QFrame *line = garis(list);
        ll->addWidget(line);
        SettingTile *t = _buildActionCard(e.accent, QString::fromLatin1(e.icon), e.action, QString::fromUtf8(e.subtitle),
                                          QString::fromUtf8(e.title), list);
        ll->addWidget(t);
        const QString title = QString::fromUtf8(e.title);
        // A non-owner's upload and download tiles are disabled with the reason as caption, so they
        // are not added to busySubtitles and never show the busy text. For an owner the list ends
        // up as upload then download, the same order as the normal captions below.
        if (!owner && kKhususOwner.contains(title))
            SettingStyle::khususOwner(t, t->findChild<QLabel *>(QStringLiteral("entrySubtitle")));
        else if (title == QLatin1String("Upload Master Data") || title == QLatin1String("Tarik Data Server"))
            busySubtitles << t->findChild<QLabel *>(QStringLiteral("entrySubtitle"));
        // The dashboard tile and the divider above it are kept, whoever is logged in, so followIds
        // can hide both together on a device that is not the main one.
        if (title == QLatin1String("Pemantauan Cabang (Live)")) {
            dashboardEntry = t;
            dashboardLine = line;
        }
    }
    lay->addWidget(list);

    // The device's own settings sit apart from the list.
    auto *perangkat = new QFrame(page);
    perangkat->setObjectName(QStringLiteral("mobilePerangkatCard"));
    perangkat->setStyleSheet(QStringLiteral(
        "QFrame#mobilePerangkatCard { background: white; border: 1px solid #E6E6E6; border-radius: 14px; }"));
    auto *pl = new QVBoxLayout(perangkat);
    pl->setContentsMargins(4, 4, 4, 4);
    // The Perangkat entry is always given the theme color rather than an accent of its own and is
    // disabled for anyone but the owner.
    SettingTile *perangkatEntry = _buildActionCard(
        theme, QStringLiteral("tune"), [parentFn, theme] { SettingDialogs::_showPerangkatDialog(parentFn(), theme); },
        QStringLiteral("PIN LAN, alamat cloud & support"), QStringLiteral("Pengaturan Perangkat"), perangkat);
    if (!owner)
        SettingStyle::khususOwner(perangkatEntry, perangkatEntry->findChild<QLabel *>(QStringLiteral("entrySubtitle")));
    pl->addWidget(perangkatEntry);
    lay->addWidget(perangkat);
    lay->addStretch();
    scroll->setWidget(page);

    // What follows the controllers.
    const auto followIds = [c, title, sub, dashboardEntry, dashboardLine] {
        if (!c)
            return;
        title->setText(QStringLiteral("Device: ") + c->idDevice.get());
        sub->setText(QStringLiteral("ID: ") + c->idTenant.get());
        const bool utama = perangkatUtama(c);
        dashboardEntry->setVisible(utama);
        dashboardLine->setVisible(utama);
    };
    followIds();
    connect(&m_setting->idDevice, &RxSignal::changed, scroll, followIds);
    connect(&m_setting->idTenant, &RxSignal::changed, scroll, followIds);

    // normal[i] is the caption restored to busySubtitles[i] when syncing stops; with an empty
    // busySubtitles the loop does nothing.
    const QStringList normal{QStringLiteral("Kirim data Barang & Member"), QStringLiteral("Unduh Master terbaru")};
    const auto followBusy = [s, busySubtitles, normal] {
        const bool busy = s && s->isSyncing.get();
        for (int i = 0; i < busySubtitles.size(); ++i)
            busySubtitles[i]->setText(busy ? QStringLiteral("Loading...") : normal.value(i));
    };
    followBusy();
    // Without a sync controller the captions keep their normal text and are not connected to
    // anything.
    if (m_sync)
        connect(&m_sync->isSyncing, &RxSignal::changed, scroll, followBusy);
    return scroll;
}

// Builds one list entry: a tinted icon badge, a title and subtitle column that takes the spare
// width, and a chevron. Its child labels are named entryTitle, entrySubtitle and entryChevron so
// callers can find them later with findChild.
SettingTile *SettingScreen::_buildActionCard(const QColor &accent, const QString &icon, std::function<void()> action,
                                             const QString &subtitle, const QString &title, QWidget *parent)
{
    auto *t = new SettingTile(parent);
    t->setObjectName(QStringLiteral("entry_") + title);
    t->setFill(Qt::white, QColor(), 10);
    auto *lay = new QHBoxLayout(t);
    lay->setContentsMargins(12, 10, 12, 10);
    lay->setSpacing(12);
    auto *badge = new QLabel(t);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(icon, accent, 22));
    // The badge background is the accent at alpha 30 of 255; for accent #1E88E5 that is
    // rgba(30,136,229,30).
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,30); border-radius: 10px;")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    lay->addWidget(badge);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel *tl = SettingStyle::bold(title, 14, t);
    tl->setObjectName(QStringLiteral("entryTitle"));
    QLabel *sl = SettingStyle::small(subtitle, t);
    sl->setObjectName(QStringLiteral("entrySubtitle"));
    texts->addWidget(tl);
    texts->addWidget(sl);
    lay->addLayout(texts, 1);
    QLabel *chev = Icons::label(QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E), 22, t);
    chev->setObjectName(QStringLiteral("entryChevron"));
    lay->addWidget(chev);
    // An empty action leaves the tile with no click handler, as the pairing toggle needs.
    if (action)
        connect(t, &QAbstractButton::clicked, t, [action] { action(); });
    return t;
}
