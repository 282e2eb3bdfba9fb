/*
 * Builds the wide settings page: a scrolling two-column layout whose left column holds the device
 * identity, cloud sync, LAN and device cards, and whose right column holds a three-column grid of
 * menu tiles that open dialogs or navigate. Every tile is a SettingTile whose click runs a stored
 * std::function. Actions reach the shared SettingController and SyncController only through
 * QPointer copies, so a click after a controller is gone does nothing. Dialogs get the top-level
 * window as parent, looked up at click time. For non-owners, owner-only tiles are marked through
 * SettingStyle::khususOwner, and the sync labels keep a reason suffix as the syncing state
 * changes.
 */
#include "features/setting/screens/setting_desktop_screen.h"

#include "ui/screen_factories.h"
#include "features/auth/controllers/owner_access.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_dialogs.h"
#include "features/setting/screens/setting_screen.h"
#include "features/setting/screens/setting_widgets.h"
#include "features/sync/controllers/sync_controller.h"
#include "features/user/screens/user_management_dialog.h"
#include "platform/navigation.h"
#include "ui/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Accent colors shared by the menu grid (user management, backup) and the upload and download
// buttons.
const QColor kBlue(QStringLiteral("#1E88E5"));
const QColor kTeal(QStringLiteral("#00897B"));

// The ID selector limits the white rounded box to this frame; a plain QFrame selector would also
// paint every nested QFrame, such as the sync card's header strip.
QFrame *kartu(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E6E6E6; border-radius: 14px; }")
                         .arg(name));
    return f;
}
} // namespace

// The controllers and theme are fetched before any card is built, because the card builders read
// m_setting, m_sync and m_theme.
SettingDesktopScreen::SettingDesktopScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingDesktopScreen"));
    m_setting = SettingScreen::daftarSettingController(parent);
    m_sync = SettingScreen::daftarSyncController();
    m_theme = SettingStyle::themeColor();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("desktopScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the page takes the scroll area's width and scrolls vertically only once the
    // columns are taller than the view.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("desktopPage"));
    page->setStyleSheet(QStringLiteral("QWidget#desktopPage { background: #F7F7F8; }"));
    auto *cols = new QHBoxLayout(page);
    cols->setContentsMargins(24, 24, 24, 24);
    cols->setSpacing(24);

    auto *left = new QWidget(page);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(16);
    ll->addWidget(_buildPcDeviceIdentityCard());
    ll->addWidget(_buildSyncCenterCard());
    auto *lanPanel = new QWidget(left);
    lanPanel->setObjectName(QStringLiteral("lanPanel"));
    auto *lanLay = new QVBoxLayout(lanPanel);
    lanLay->setContentsMargins(0, 0, 0, 0);
    // The LAN section comes from the screen factory by name, with no arguments, and is then
    // reparented into its own named panel inside the left column.
    QWidget *lan = ScreenFactories::build(QStringLiteral("LanSettingSection"), {});
    lan->setParent(lanPanel);
    lanLay->addWidget(lan);
    ll->addWidget(lanPanel);
    ll->addWidget(deviceSettingsCard());
    ll->addStretch();
    // Stretch factors 4 and 6 split the spare width 40/60 between the columns; AlignTop keeps each
    // column at its natural height.
    cols->addWidget(left, 4, Qt::AlignTop);

    auto *right = new QWidget(page);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(14);
    rl->addWidget(SettingStyle::bold(QStringLiteral("Konfigurasi Sistem PC"), 18, right));
    auto *gridHost = new QWidget(right);
    gridHost->setObjectName(QStringLiteral("desktopGrid"));
    auto *grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(14);

    // Guarded copies captured by the card actions: a click after either controller is destroyed
    // sees null and does nothing.
    QPointer<SettingController> c = m_setting;
    QPointer<SyncController> s = m_sync;
    const QColor theme = m_theme;
    // The parent is asked for on each click rather than stored, so a dialog attaches to whatever
    // window holds the screen at that moment.
    const auto parentFn = [this] { return dialogParent(); };
    // One entry per tile; array order is grid order, filled row by row.
    const struct {
        QColor accent;
        const char *icon;
        const char *title;
        const char *subtitle;
        std::function<void()> action;
    } cards[] = {
        {kBlue, "manage_accounts", "Manajemen User", "Kasir & Hak Akses",
         [parentFn] {
             // The user, shop profile and point dialogs open only when OwnerAccess::pastikan
             // returns true for the named action; the profile and point dialogs also need the
             // controller to still exist.
             if (OwnerAccess::pastikan(QStringLiteral("Manajemen user")))
                 UserManagementDialog::tampilkan(parentFn());
         }},
        {QColor(QStringLiteral("#FB8C00")), "storefront", "Profil Toko", "Nama & Struk",
         [parentFn, c, theme] {
             if (c && OwnerAccess::pastikan(QStringLiteral("Profil toko")))
                 SettingDialogs::_showIdentitasDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#8E24AA")), "palette", "Tema", "Warna Aplikasi",
         [parentFn] { SettingDialogs::_showThemeDialog(parentFn()); }},
        {QColor(QStringLiteral("#F4511E")), "stars", "Poin", "Sistem Poin",
         [parentFn, c, theme] {
             if (c && OwnerAccess::pastikan(QStringLiteral("Sistem poin")))
                 SettingDialogs::_showPoinDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#43A047")), "support_agent", "Support", "Bantuan Teknis",
         [parentFn, c, theme] {
             if (c)
                 SettingDialogs::_showSupportDialog(parentFn(), c, theme);
         }},
        {QColor(QStringLiteral("#3949AB")), "trending_up", "Pemantauan Cabang", "Pantau omzet (Cloud)",
         [parentFn, c, theme] {
             // Opened with the flag set to true, and without an OwnerAccess check before the
             // dialog opens; only the controller's existence is tested.
             if (c)
                 SettingDialogs::_showPinDashboardDialog(parentFn(), c, theme, true);
         }},
        {kTeal, "backup", "Backup Data", "Simpan & Pulihkan",
         [parentFn] { SettingDialogs::_showBackupDialog(parentFn()); }},
        {QColor(QStringLiteral("#546E7A")), "info", "Tentang", "Versi & Dev",
         [] { Navigation::push(QStringLiteral("AboutScreen")); }},
    };
    // Looked up once while building, so the owner markings below reflect the role at construction
    // time only.
    const bool owner = OwnerAccess::isOwner();
    int i = 0;
    for (const auto &card : cards) {
        SettingTile *t = _buildDesktopMenuCard(card.accent, QString::fromLatin1(card.icon), card.action,
                                               QString::fromUtf8(card.subtitle), QString::fromUtf8(card.title), gridHost);
        const QString title = QString::fromUtf8(card.title);
        // For non-owners, these three tiles are marked together with their subtitle label, which
        // is found by the object name that _buildDesktopMenuCard gives it.
        if (!owner && (title == QLatin1String("Manajemen User") || title == QLatin1String("Pemantauan Cabang") ||
                       title == QLatin1String("Profil Toko")))
            SettingStyle::khususOwner(t, t->findChild<QLabel *>(QStringLiteral("cardSubtitle")));
        // Position comes from the running index: the eighth tile, i = 7, lands at row 2, column 1,
        // so the last row holds two tiles.
        grid->addWidget(t, i / 3, i % 3);
        ++i;
    }
    // Equal stretch keeps the three columns the same width, even in the two-tile last row.
    for (int col = 0; col < 3; ++col)
        grid->setColumnStretch(col, 1);
    rl->addWidget(gridHost);
    rl->addStretch();
    cols->addWidget(right, 6, Qt::AlignTop);

    scroll->setWidget(page);
}

// Returns the top-level window rather than this widget, so dialogs belong to the whole window.
QWidget *SettingDesktopScreen::dialogParent()
{
    return window();
}

QWidget *SettingDesktopScreen::_buildPcDeviceIdentityCard()
{
    QFrame *card = kartu(QStringLiteral("deviceCard"), this);
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(18, 16, 18, 16);
    lay->setSpacing(10);
    auto *head = new QHBoxLayout();
    head->addWidget(Icons::label(QStringLiteral("verified"), m_theme, 24, card));
    head->addWidget(SettingStyle::bold(QStringLiteral("Identitas Perangkat PC"), 15, card), 1);
    lay->addLayout(head);
    QWidget *tenant = _buildInfoRow(QStringLiteral("Kavling Tenant (No WA)"), m_setting->idTenant.get(),
                                    QStringLiteral("infoTenant"), card);
    lay->addWidget(tenant);
    lay->addWidget(_buildInfoRow(QStringLiteral("Jabatan / Role"), QStringLiteral("OWNER (Admin Desktop)"),
                                 QStringLiteral("infoRole"), card));
    // Found by the object name passed to _buildInfoRow; renaming either one breaks the live update
    // below.
    auto *value = tenant->findChild<ElideLabel *>(QStringLiteral("infoTenant"));
    QPointer<SettingController> c = m_setting;
    // The label is the connection's context, so the connection ends when the label is destroyed,
    // and the QPointer check covers the controller going first. The row starts with idTenant's
    // value at build time and then follows each change.
    connect(&m_setting->idTenant, &RxSignal::changed, value, [value, c] {
        if (c)
            value->setFullText(c->idTenant.get());
    });
    return card;
}

// Puts the label on the left at its natural width and the value after it, taking the remaining
// width, right-aligned and elided when too long. objectName goes on the value label so callers can
// find it later.
QWidget *SettingDesktopScreen::_buildInfoRow(const QString &label, const QString &value, const QString &objectName,
                                             QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(SettingStyle::small(label, row), 0);
    auto *v = new ElideLabel(row);
    v->setObjectName(objectName);
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setFullText(value);
    lay->addWidget(v, 1);
    return row;
}

QWidget *SettingDesktopScreen::_buildSyncCenterCard()
{
    QFrame *card = kartu(QStringLiteral("syncCard"), this);
    auto *lay = new QVBoxLayout(card);
    // Zero top and side margins let the header strip sit flush with the card edges; the strip's
    // top corners use the card's 14px radius.
    lay->setContentsMargins(0, 0, 0, 14);
    lay->setSpacing(10);
    auto *strip = new QFrame(card);
    strip->setObjectName(QStringLiteral("syncStrip"));
    strip->setStyleSheet(QStringLiteral("QFrame#syncStrip { background: #E3F2FD; border-top-left-radius: 14px;"
                                        " border-top-right-radius: 14px; }"));
    auto *sl = new QHBoxLayout(strip);
    sl->setContentsMargins(16, 10, 16, 10);
    sl->addWidget(Icons::label(QStringLiteral("cloud"), kBlue, 22, strip));
    sl->addWidget(SettingStyle::bold(QStringLiteral("MANAJEMEN DATABASE & CLOUD"), 13, strip, QColor(0x0D, 0x47, 0xA1)),
                  1);
    lay->addWidget(strip);

    QPointer<SyncController> s = m_sync;
    QPointer<SettingController> c = m_setting;
    auto *body = new QWidget(card);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(14, 0, 14, 0);
    bl->setSpacing(10);
    // Upload starts only when the sync controller exists and nothing is syncing, so clicks during
    // a sync are ignored.
    SettingTile *up = _buildSyncButton(kBlue, QStringLiteral("cloud_upload"), QStringLiteral("Upload Master Data"),
                                       [s] {
                                           if (s && !s->isSyncing.get())
                                               SettingCloud::upload(s);
                                       },
                                       QStringLiteral("tombolUpload"), body);
    // Download opens the pull dialog instead of acting directly, and needs both controllers plus
    // an idle sync.
    SettingTile *down = _buildSyncButton(kTeal, QStringLiteral("cloud_download"),
                                         QStringLiteral("Tarik Master Data Cloud"),
                                         [this, s, c] {
                                             if (s && c && !s->isSyncing.get())
                                                 SettingDialogs::_showTarikDataDialog(dialogParent(), c, s);
                                         },
                                         QStringLiteral("tombolDownload"), body);
    bl->addWidget(up);
    bl->addWidget(down);
    lay->addWidget(body);

    auto *upLabel = up->findChild<QLabel *>(QStringLiteral("syncLabel"));
    auto *downLabel = down->findChild<QLabel *>(QStringLiteral("syncLabel"));
    // Non-owners get both buttons marked with no subtitle label and a reason suffix built from
    // OwnerAccess::kAlasan; owners get an empty suffix.
    const bool owner = OwnerAccess::isOwner();
    if (!owner) {
        SettingStyle::khususOwner(up, nullptr);
        SettingStyle::khususOwner(down, nullptr);
    }
    const QString suffix = owner ? QString() : QStringLiteral(" (") + OwnerAccess::kAlasan + QLatin1Char(')');
    // Rewrites both labels from the syncing flag and appends the suffix each time, because this
    // text replaces whatever the button was built with. While any sync runs, both buttons read as
    // busy ("Mengunggah..." and "Mengunduh...") at once.
    const auto follow = [s, upLabel, downLabel, suffix] {
        const bool busy = s && s->isSyncing.get();
        upLabel->setText((busy ? QStringLiteral("Mengunggah...") : QStringLiteral("Upload Master Data")) + suffix);
        downLabel->setText((busy ? QStringLiteral("Mengunduh...") : QStringLiteral("Tarik Master Data Cloud")) +
                           suffix);
    };
    // Run once so the labels carry the suffix and current state before any change arrives; with no
    // sync controller they stay in the idle text.
    follow();
    // The card is the context, so updates stop once the card is destroyed.
    if (m_sync)
        connect(&m_sync->isSyncing, &RxSignal::changed, card, follow);
    return card;
}

// A full-width row tile: icon, bold label named syncLabel, and a chevron. The sync and device
// cards look up that name to rewrite the text, and clicking runs the given action.
SettingTile *SettingDesktopScreen::_buildSyncButton(const QColor &accent, const QString &icon, const QString &label,
                                                     std::function<void()> action, const QString &objectName,
                                                     QWidget *parent)
{
    auto *t = new SettingTile(parent);
    t->setObjectName(objectName);
    t->setFill(QColor(0xFA, 0xFA, 0xFA), QColor(0xE0, 0xE0, 0xE0), 10);
    auto *lay = new QHBoxLayout(t);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->addWidget(Icons::label(icon, accent, 22, t));
    QLabel *l = SettingStyle::bold(label, 14, t);
    l->setObjectName(QStringLiteral("syncLabel"));
    lay->addWidget(l, 1);
    lay->addWidget(Icons::label(QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E), 22, t));
    // The tile is the receiver context, so the stored action goes away with the tile.
    connect(t, &QAbstractButton::clicked, t, [action] { action(); });
    return t;
}

SettingTile *SettingDesktopScreen::_buildDesktopMenuCard(const QColor &accent, const QString &icon,
                                                          std::function<void()> action, const QString &subtitle,
                                                          const QString &title, QWidget *parent)
{
    auto *t = new SettingTile(parent);
    // The object name carries the title with its spaces, e.g. "card_Profil Toko".
    t->setObjectName(QStringLiteral("card_") + title);
    t->setFill(Qt::white, QColor(0xE6, 0xE6, 0xE6), 14);
    // Ratio handed to the tile's own sizing, with a floor of 110 px height.
    t->setAspect(1.2);
    t->setMinimumHeight(110);
    auto *lay = new QVBoxLayout(t);
    lay->setContentsMargins(10, 12, 10, 12);
    lay->setSpacing(6);
    // Stretches above and below the content center the badge, title and subtitle vertically.
    lay->addStretch();
    // A 52 px square with a 26 px radius, half its side, so the tinted background is a circle
    // behind the 28 px icon.
    auto *badge = new QLabel(t);
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(icon, accent, 28));
    // Same hue as the accent at alpha 30: kBlue #1E88E5 gives rgba(30,136,229,30), a pale wash.
    QColor tint = accent;
    tint.setAlpha(30);
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 26px;")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alpha()));
    lay->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *tl = SettingStyle::bold(title, 14, t);
    tl->setObjectName(QStringLiteral("cardTitle"));
    tl->setAlignment(Qt::AlignCenter);
    tl->setWordWrap(true);
    lay->addWidget(tl);
    QLabel *sl = SettingStyle::small(subtitle, t);
    sl->setObjectName(QStringLiteral("cardSubtitle"));
    sl->setAlignment(Qt::AlignCenter);
    sl->setWordWrap(true);
    lay->addWidget(sl);
    lay->addStretch();
    connect(t, &QAbstractButton::clicked, t, [action] { action(); });
    return t;
}

// A card with a single tile that opens the LAN PIN and server address dialog over the current
// window.
QWidget *SettingDesktopScreen::deviceSettingsCard()
{
    QFrame *card = kartu(QStringLiteral("perangkatCard"), this);
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 12, 14, 14);
    lay->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->addWidget(Icons::label(QStringLiteral("settings_ethernet"), m_theme, 22, card));
    head->addWidget(SettingStyle::bold(QStringLiteral("PENGATURAN PERANGKAT"), 13, card), 1);
    lay->addLayout(head);
    const QColor theme = m_theme;
    SettingTile *t = _buildSyncButton(m_theme, QStringLiteral("tune"), QStringLiteral("PIN LAN & Alamat Server"),
                                      [this, theme] { SettingDialogs::_showPerangkatDialog(dialogParent(), theme); },
                                      QStringLiteral("tombolPerangkat"), card);
    if (!OwnerAccess::isOwner()) {
        SettingStyle::khususOwner(t, nullptr);
        // The suffix is added once here, since nothing later rewrites this label; the null check
        // skips it when the tile has no syncLabel child.
        if (auto *l = t->findChild<QLabel *>(QStringLiteral("syncLabel")))
            l->setText(l->text() + QStringLiteral(" (") + OwnerAccess::kAlasan + QLatin1Char(')'));
    }
    lay->addWidget(t);
    return card;
}
