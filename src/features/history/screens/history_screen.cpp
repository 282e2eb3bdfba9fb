/*
 * Shows stored sales as a list of painted cards, with a LAN status banner and cashier filter above
 * it, and opens detail, resend, reprint and share actions from them. HistoryListModel holds only
 * indexes into the controller's transactions that pass its filters, and HistoryCardDelegate paints
 * each row and hit-tests it with one shared geometry (zones and lineThree). Changes in the
 * controller's reactive signals drive the screen: the banner refreshes at once, while list
 * rebuilds are gathered into one deferred pass. A sale that comes in alone is inserted in place
 * through sisipkan instead of a full reload. Card clicks are turned into a zone and emitted after
 * the click has finished, and the screen then sends each zone to its action.
 */
#include "features/history/screens/history_screen.h"

#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "features/history/controllers/history_controller.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/console.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/busy_spinner.h"
#include "ui/icons.h"
#include "ui/theme_style.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QAbstractItemView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

using Teks::k;

// Shared palette for badges, the banner, the round buttons and the total; pale backgrounds are
// made from these through muda.
const QColor kHijau(0x2E, 0x7D, 0x32);
const QColor kMerah(0xC6, 0x28, 0x28);
const QColor kOranye(0xEF, 0x6C, 0x00);
const QColor kBiru(0x15, 0x65, 0xC0);
const QColor kUngu(0x6A, 0x1B, 0x9A);
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kAbu(0x75, 0x75, 0x75);
const QColor kAbuTua(0x42, 0x42, 0x42);

// Returns a copy of the colour with only its alpha changed, 30 by default, so a badge or button
// background is a faint tint of its text colour.
QColor muda(const QColor &c, int alpha = 30)
{
    QColor t = c;
    t.setAlpha(alpha);
    return t;
}

// The list shows a stored figure as it reads, an infinite one included.
double angka(const QVariant &v)
{
    return Teks::angka(v, 0, Teks::TakHingga::Dibiarkan);
}

// True for a NULL column value and for a key missing from the row, since QVariantMap::value then
// returns an invalid QVariant.
bool kosong(const QVariant &v)
{
    return v.isNull() || !v.isValid();
}

struct LanState {
    QString word;
    QColor color;
    QString icon;
};

// Maps lan_status to its badge: 1 delivered, 2 failed, 3 rejected; any other number, including 0
// from a null status, reads as pending. showLanDetail uses the same numbering for its longer
// wording.
LanState lanState(int status)
{
    if (status == 1)
        return {k("Terkirim"), kHijau, k("check_circle")};
    if (status == 2)
        return {k("Gagal"), kMerah, k("error")};
    if (status == 3)
        return {k("Ditolak"), kMerah, k("block")};
    return {k("Pending"), kOranye, k("schedule")};
}

// Creates a label parented to the widget; an empty style leaves the default look.
QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// Card geometry, shared by painting and hit-testing.
constexpr int kCardHeight = 104;
// kButton is the diameter of the print and share circles; kBadgeHeight is the height of every
// badge and of the total's box on the third line.
constexpr int kButton = 36;
constexpr int kBadgeHeight = 20;

// Fonts are sized in pixels so the measured text widths match the fixed card geometry on any
// screen density.
QFont fontOf(int px, bool bold)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Must match drawBadge's layout: 6 px padding on each side, plus 16 px (a 14 px icon and a 2 px
// gap) when there is an icon. Example: text 60 px wide with an icon gives 60 + 14 + 16 = 90; a
// maxWidth of 150 caps long cashier names, and drawBadge then elides the text.
int badgeWidth(const QString &text, bool withIcon, int maxWidth = 0)
{
    const QFontMetrics fm(fontOf(11, true));
    // 6 px before, 6 after and one spare so the text is never cut by rounding.
    int w = fm.horizontalAdvance(text) + 14 + (withIcon ? 16 : 0);
    if (maxWidth > 0)
        w = std::min(w, maxWidth);
    return w;
}

// Draws a rounded pill in r with optional icon and a border in the text colour; saves and restores
// the painter so the caller's pen, brush and font survive.
void drawBadge(QPainter *p, const QRect &r, const QString &text, const QColor &fg, const QColor &bg,
               const QString &icon = {}, bool border = false)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(border ? QPen(fg, 1) : Qt::NoPen);
    p->setBrush(bg);
    // The half-pixel inset keeps the 1 px border inside r and on whole pixels when antialiased.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    int x = r.left() + 6;
    if (!icon.isEmpty()) {
        // Centres the 14 px icon vertically: in a 20 px badge it sits 3 px below the top.
        p->drawPixmap(x, r.top() + (r.height() - 14) / 2, Icons::pixmap(icon, fg, 14));
        x += 16;
    }
    p->setFont(fontOf(11, true));
    p->setPen(fg);
    // The text box runs from after the icon to 6 px before the right edge; text wider than that is
    // elided with an ellipsis.
    const QRect tr(x, r.top(), r.left() + r.width() - x - 6, r.height());
    p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    p->restore();
}

// The card's third line: total, "Ada Kasbon", cashier and LAN badge, left to right.
struct LineThree {
    // A part that is not shown stays a null QRect, which both paint and zones test with isNull.
    QRect total, kasbon, kasir, lan;
};

} // namespace

// ---------------------------------------------------------------- model

HistoryListModel::HistoryListModel(HistoryController *controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
}

// A flat list: only the invisible root has children.
int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// m_rows maps a view row to an index in the controller's transactions. UserRole returns the whole
// sale row from transaksi, which paint, hit-testing and actions all read; DisplayRole gives only
// the invoice number.
QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const size_t row = size_t(m_rows[size_t(index.row())]);
    if (role == Qt::UserRole)
        return m_controller->transaksi(row);
    if (role == Qt::DisplayRole)
        return m_controller->transactions.get().value(row, k("no_faktur"));
    return {};
}

// A full reset with the controller's current filtered indexes; used by every rebuild that is not a
// single inserted sale.
void HistoryListModel::reload()
{
    beginResetModel();
    m_rows = m_controller->filteredIndexes();
    endResetModel();
}

// posisi is where a new sale was inserted in the controller's list. Indexes at or after it move up
// by one, and this is done before the filter check so the mapping stays right even when the new
// sale is hidden. Example: m_rows {0, 2, 5} and posisi 2 give {0, 3, 6}; if the sale passes the
// filters it becomes view row 1, giving {0, 2, 3, 6}. lower_bound needs m_rows in ascending order.
void HistoryListModel::sisipkan(int posisi)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), posisi);
    for (auto it = at; it != m_rows.end(); ++it)
        ++*it;
    if (!m_controller->lolosSaringan(size_t(posisi)))
        return;
    const int baris = int(at - m_rows.begin());
    beginInsertRows({}, baris, baris);
    m_rows.insert(m_rows.begin() + baris, posisi);
    endInsertRows();
}

// ---------------------------------------------------------------- card delegate

HistoryCardDelegate::HistoryCardDelegate(HistoryController *controller, QObject *parent)
    : QStyledItemDelegate(parent), m_controller(controller)
{
}

QSize HistoryCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The list gives every card its full width; a width taken from option.rect would be cached
    // by the uniform item sizes and outlast a narrower list.
    return QSize(1, kCardHeight);
}

// The LAN badge appears only in client mode and only for rows whose lan_status is not null; zones
// and paint both ask here so the clickable area matches what is drawn.
bool HistoryCardDelegate::lanBadgeShown(const QVariantMap &row) const
{
    return m_controller->isClientMode.get() && !kosong(row.value(k("lan_status")));
}

namespace {
LineThree lineThree(const QRect &card, const QVariantMap &row, bool lanShown)
{
    LineThree l;
    const int y = card.top() + 68;
    int x = card.left() + 14;
    const QString total = Money::formatRupiah(angka(row.value(k("grand_total"))));
    const int tw = QFontMetrics(fontOf(15, true)).horizontalAdvance(total);
    l.total = QRect(x, y, tw, kBadgeHeight);
    x += tw + 8;
    if (angka(row.value(k("bayar"))) < angka(row.value(k("grand_total")))) {
        l.kasbon = QRect(x, y, badgeWidth(k("Ada Kasbon"), false), kBadgeHeight);
        x = l.kasbon.right() + 7;
    }
    const QString kasir = HistoryController::namaKasirDari(row);
    if (!kasir.isEmpty()) {
        l.kasir = QRect(x, y, badgeWidth(kasir, true, 150), kBadgeHeight);
        x = l.kasir.right() + 7;
    }
    if (lanShown) {
        const LanState s = lanState(row.value(k("lan_status")).toInt());
        l.lan = QRect(x, y, badgeWidth(k("LAN: ") + s.word, true), kBadgeHeight);
    }
    return l;
}
} // namespace

// Card is the item rect inset 10 px sideways and 5 px vertically. Both buttons are centred
// vertically, share 12 px inside the right edge and print 8 px to its left. paint, toolTipAt and
// editorEvent all use this, so the hit areas always match the drawn ones.
HistoryCardDelegate::Zones HistoryCardDelegate::zones(const QRect &rect, const QVariantMap &row) const
{
    Zones z;
    z.card = rect.adjusted(10, 5, -10, -5);
    const int cy = z.card.center().y() - kButton / 2;
    z.share = QRect(z.card.right() - 12 - kButton, cy, kButton, kButton);
    z.print = QRect(z.share.left() - 8 - kButton, cy, kButton, kButton);
    z.lanBadge = lineThree(z.card, row, lanBadgeShown(row)).lan;
    return z;
}

// Draws from the row map the model returns for UserRole: white rounded card, title line, date
// line, total with badges, then the two buttons on the right.
void HistoryCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap row = index.data(Qt::UserRole).toMap();
    const Zones z = zones(option.rect, row);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p->setBrush(Qt::white);
    p->drawRoundedRect(QRectF(z.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const int left = z.card.left() + 14;
    const int textRight = z.print.left() - 10;

    // Title line: invoice number, then the device badge.
    const QVariant dev = row.value(k("id_device"));
    // A sale without id_device shows as "Lokal"; Android sales get a purple badge, all others
    // blue.
    const QString device = kosong(dev) ? k("Lokal") : dev.toString();
    const bool android = device == QLatin1String("Android");
    const int devW = badgeWidth(device, false);
    p->setFont(fontOf(15, true));
    p->setPen(Qt::black);
    const QString faktur = row.value(k("no_faktur")).toString();
    // The invoice number is elided so it leaves room for the device badge before the print button,
    // but it keeps at least 20 px even on a very narrow card.
    const int fakturMax = std::max(20, textRight - left - devW - 8);
    const QString fakturText = p->fontMetrics().elidedText(faktur, Qt::ElideRight, fakturMax);
    const QRect fakturRect(left, z.card.top() + 10, fakturMax, 24);
    p->drawText(fakturRect, Qt::AlignVCenter | Qt::AlignLeft, fakturText);
    // The device badge follows the elided text's real width, not fakturMax, so it sits right after
    // a short invoice number.
    const int devX = left + p->fontMetrics().horizontalAdvance(fakturText) + 8;
    drawBadge(p, QRect(devX, z.card.top() + 12, devW, kBadgeHeight), device, android ? kUngu : kBiru,
              android ? QColor(0xF3, 0xE5, 0xF5) : QColor(0xE3, 0xF2, 0xFD));

    // Date line.
    p->setFont(fontOf(12, false));
    p->setPen(kAbuTua);
    p->drawText(QRect(left, z.card.top() + 38, textRight - left, 22), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("Tanggal: ") + HistoryScreen::formatTanggalLokal(row.value(k("tanggal")).toString()));

    // Total and badges.
    const LineThree l = lineThree(z.card, row, lanBadgeShown(row));
    // Clips the third line to the text column so badges that run long are cut off before the print
    // button instead of painting over it.
    p->setClipRect(QRect(left, z.card.top(), textRight - left, z.card.height()));
    p->setFont(fontOf(15, true));
    p->setPen(kHijau);
    // The 20 px box is widened 2 px above and below so the 15 px bold total is not clipped by its
    // own rect.
    p->drawText(l.total.adjusted(0, -2, 0, 2), Qt::AlignVCenter | Qt::AlignLeft,
                Money::formatRupiah(angka(row.value(k("grand_total")))));
    if (!l.kasbon.isNull())
        drawBadge(p, l.kasbon, k("Ada Kasbon"), kMerah, QColor(0xFF, 0xEB, 0xEE));
    if (!l.kasir.isNull())
        drawBadge(p, l.kasir, HistoryController::namaKasirDari(row), kIndigo, muda(kIndigo, 28), k("person"));
    if (!l.lan.isNull()) {
        const LanState s = lanState(row.value(k("lan_status")).toInt());
        drawBadge(p, l.lan, k("LAN: ") + s.word, s.color, muda(s.color), s.icon, true);
    }
    p->setClipping(false);

    // Printer and share buttons.
    const auto tombol = [&](const QRect &r, const QColor &c, const QString &icon) {
        p->setPen(Qt::NoPen);
        p->setBrush(muda(c, 36));
        p->drawEllipse(r);
        p->drawPixmap(r.left() + (r.width() - 22) / 2, r.top() + (r.height() - 22) / 2, Icons::pixmap(icon, c, 22));
    };
    tombol(z.print, kBiru, k("print"));
    tombol(z.share, kHijau, k("share"));
    p->restore();
}

// Gives a tooltip only over the two round buttons; any other point, the LAN badge included, gets
// an empty string.
QString HistoryCardDelegate::toolTipAt(const QRect &rect, const QVariantMap &row, const QPoint &pos) const
{
    const Zones z = zones(rect, row);
    if (z.print.contains(pos))
        return QStringLiteral("Cetak Ulang Struk");
    if (z.share.contains(pos))
        return QStringLiteral("Kirim Struk WA");
    return {};
}

// For tooltip events it always returns true so the default item tooltip never appears; off the
// buttons it hides any tip left showing from a button.
bool HistoryCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipAt(option.rect, index.data(Qt::UserRole).toMap(), event->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// Acts on a left-button release. Print and share are tested before the LAN badge and the card, so
// a button click never opens the detail; a release in the margin outside the card is left to the
// view.
bool HistoryCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    const QVariantMap row = index.data(Qt::UserRole).toMap();
    const Zones z = zones(option.rect, row);
    // Event and option.rect are both in viewport coordinates, so the point can be tested against
    // the zones directly.
    const QPoint pos = me->position().toPoint();
    Zone zone;
    if (z.print.contains(pos))
        zone = Zone::Print;
    else if (z.share.contains(pos))
        zone = Zone::Share;
    else if (!z.lanBadge.isNull() && z.lanBadge.contains(pos))
        zone = Zone::LanBadge;
    else if (z.card.contains(pos))
        zone = Zone::Card;
    else
        return false;
    // Acted on after the view has finished with this click: the actions may reload the list.
    QPointer<HistoryCardDelegate> self = this;
    // The row is copied into the lambda, so it stays valid if the model resets before it runs; the
    // QPointer skips the emit if the delegate is gone by then.
    QTimer::singleShot(0, this, [self, zone, row] {
        if (self)
            Q_EMIT self->activated(zone, row);
    });
    return true;
}

// ---------------------------------------------------------------- screen

HistoryScreen::HistoryScreen(bool asTab, QWidget *parent) : QWidget(parent), m_asTab(asTab)
{
    setObjectName(QStringLiteral("HistoryScreen"));
    m_controller = Registry::put<HistoryController>(this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // App bar above a padded body of banner, cashier filter and list; only the list area
    // stretches.
    lay->addWidget(buildAppBar());
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 0);
    body->setSpacing(8);
    body->addWidget(buildLanBanner());
    body->addWidget(buildKasirFilter());
    body->addWidget(buildListArea(), 1);
    lay->addLayout(body, 1);

    HistoryController *c = m_controller;
    // The banner is small and follows at once (the resend button must show its state while
    // the resend runs); the list and the cashier entries walk every loaded sale, so one load's
    // several changes are gathered into one rebuild.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&c->isClientMode, &c->filterStatusLan, &c->jumlahPending,
                                                         &c->jumlahGagal, &c->jumlahTerkirim, &c->isSyncingLan})
        connect(s, &RxSignal::changed, this, &HistoryScreen::refreshLanBanner);
    // isClientMode and filterStatusLan are in both sets because they change both the banner and
    // which rows the list keeps.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&c->transactions, &c->isLoading, &c->isClientMode,
                                                         &c->filterStatusLan, &c->filterKasir})
        connect(s, &RxSignal::changed, this, &HistoryScreen::scheduleListRefresh);
    // A single new sale is inserted into the model instead of rebuilding the whole list.
    connect(c, &HistoryController::penjualanMasuk, this, &HistoryScreen::onPenjualanMasuk);
    // Another filter shows another list: it opens at its newest sale, not at the old position.
    // Queued after the list's own rebuild above.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&c->filterStatusLan, &c->filterKasir})
        connect(s, &RxSignal::changed, this, [this] { QTimer::singleShot(0, m_list, &QListView::scrollToTop); });

    // Each opening starts from both filters cleared and a fresh load.
    c->filterStatusLan = HistoryController::kSemua;
    c->filterKasir = HistoryController::kSemua;
    c->fetchTransactionsNanti();
    // Draws the current state at once instead of waiting for the first signal; the list page shown
    // follows isLoading.
    refreshAll();
}

QWidget *HistoryScreen::buildAppBar()
{
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Riwayat Transaksi"), this);
    auto *lay = qobject_cast<QHBoxLayout *>(bar->layout());
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));

    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("tombolKembali"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setProperty("backStep", true);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        // As a tab of the main layout there is nothing to go back to.
        if (!m_asTab)
            Navigation::pop();
    });
    // Index 0 puts the back button before the title the app bar already holds.
    lay->insertWidget(0, back);

    auto *shift = new QToolButton(bar);
    shift->setObjectName(QStringLiteral("tombolRiwayatShift"));
    shift->setToolTip(QStringLiteral("Riwayat Shift / Tutup Kasir"));
    shift->setIcon(Icons::icon(QStringLiteral("checklist"), Qt::white, 24));
    shift->setAutoRaise(true);
    connect(shift, &QToolButton::clicked, this, [] { Navigation::push(QStringLiteral("ShiftReportScreen")); });
    lay->addWidget(shift);

    auto *cloud = new QToolButton(bar);
    cloud->setObjectName(QStringLiteral("tombolTarikCloud"));
    cloud->setToolTip(QStringLiteral("Tarik Transaksi Cloud"));
    cloud->setIcon(Icons::icon(QStringLiteral("cloud_download"), Qt::white, 22));
    // The cloud button has a dark red background, and a faded one from ThemeStyle::pudar when
    // disabled.
    const QColor merahTua(0x8B, 0, 0);
    cloud->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 8px; padding: 5px; }"
                                        "QToolButton:disabled { background: %2; }")
                             .arg(merahTua.name(), ThemeStyle::pudar(merahTua)));
    connect(cloud, &QToolButton::clicked, m_controller, &HistoryController::downloadTransaksiCloud);
    // Ownership is checked once, when the bar is built; non-owners see the button disabled with a
    // tooltip saying why.
    if (!OwnerAccess::isOwner()) {
        cloud->setEnabled(false);
        cloud->setToolTip(QStringLiteral("Tarik Transaksi Cloud: Khusus Owner"));
    }
    lay->addWidget(cloud);
    return bar;
}

QWidget *HistoryScreen::buildLanBanner()
{
    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("lanBanner"));
    auto *v = new QVBoxLayout(m_banner);
    v->setContentsMargins(12, 10, 12, 10);
    auto *row = new QHBoxLayout;
    m_bannerIcon = new QLabel(m_banner);
    row->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    m_bannerTitle = new QLabel(m_banner);
    m_bannerTitle->setObjectName(QStringLiteral("lanBannerJudul"));
    m_bannerTitle->setWordWrap(true);
    m_bannerLine = new QLabel(m_banner);
    m_bannerLine->setObjectName(QStringLiteral("lanBannerKeterangan"));
    m_bannerLine->setWordWrap(true);
    texts->addWidget(m_bannerTitle);
    texts->addWidget(m_bannerLine);
    row->addLayout(texts, 1);

    m_syncButton = new QPushButton(m_banner);
    m_syncButton->setObjectName(QStringLiteral("tombolSyncSemua"));
    // The spinner sits inside the button's left padding; refreshLanBanner widens that padding to
    // 30 px while a sync runs so the text clears it.
    m_syncSpinner = new BusySpinner(Qt::white, 14, m_syncButton);
    m_syncSpinner->move(10, 9);
    m_syncSpinner->hide();
    connect(m_syncButton, &QPushButton::clicked, m_controller, &HistoryController::syncSemuaLan);
    row->addWidget(m_syncButton, 0, Qt::AlignVCenter);
    v->addLayout(row);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(filterChip(HistoryController::kSemua, QStringLiteral("chipSemua")));
    chips->addWidget(filterChip(HistoryController::kPending, QStringLiteral("chipPending")));
    chips->addWidget(filterChip(HistoryController::kGagal, QStringLiteral("chipGagal")));
    chips->addWidget(filterChip(HistoryController::kSukses, QStringLiteral("chipTerkirim")));
    chips->addStretch();
    v->addLayout(chips);
    return m_banner;
}

// Chips are kept in m_chips with their filter value, so refreshChips can relabel them and mark the
// chosen one.
QPushButton *HistoryScreen::filterChip(const QString &value, const QString &objectName)
{
    auto *chip = new QPushButton(m_banner);
    chip->setObjectName(objectName);
    chip->setCursor(Qt::PointingHandCursor);
    // A tap always chooses the chip; it never switches it off.
    connect(chip, &QPushButton::clicked, this, [this, value] { m_controller->filterStatusLan = value; });
    m_chips.append({value, chip});
    return chip;
}

QWidget *HistoryScreen::buildKasirFilter()
{
    m_kasirRow = new QWidget(this);
    auto *h = new QHBoxLayout(m_kasirRow);
    h->setContentsMargins(4, 0, 4, 0);
    h->addWidget(Icons::label(QStringLiteral("person"), kAbuTua, 20, m_kasirRow));
    h->addWidget(label(QStringLiteral("Kasir:"), m_kasirRow, QStringLiteral("font-weight: bold;")));
    m_kasirCombo = new QComboBox(m_kasirRow);
    m_kasirCombo->setObjectName(QStringLiteral("filterKasir"));
    m_kasirCombo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; }"));
    m_kasirCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_kasirCombo->setMinimumContentsLength(10);
    h->addWidget(m_kasirCombo, 1);
    // activated fires only on user choice, not on the programmatic rebuild in refreshKasirFilter;
    // an item with empty data falls back to kSemua.
    connect(m_kasirCombo, &QComboBox::activated, this, [this](int i) {
        const QString v = m_kasirCombo->itemData(i).toString();
        m_controller->filterKasir = v.isEmpty() ? HistoryController::kSemua : v;
    });
    return m_kasirRow;
}

// Stack pages: loading spinner, nothing loaded, nothing matching, and the list; showListPage
// chooses among them.
QWidget *HistoryScreen::buildListArea()
{
    m_stack = new QStackedWidget(this);
    m_loading = new QWidget(m_stack);
    auto *ll = new QVBoxLayout(m_loading);
    auto *spin = new BusySpinner(kIndigo, 36, m_loading);
    spin->setObjectName(QStringLiteral("spinnerRiwayat"));
    ll->addWidget(spin, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_empty = label(QStringLiteral("Belum ada riwayat transaksi"), m_stack, QStringLiteral("color: #9E9E9E;"));
    m_empty->setObjectName(QStringLiteral("labelKosong"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    m_noMatch = label(QStringLiteral("Tidak ada transaksi dengan status ini"), m_stack, QStringLiteral("color: #9E9E9E;"));
    m_noMatch->setObjectName(QStringLiteral("labelTidakAda"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noMatch);

    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("daftarRiwayat"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Uniform sizes let the view size every card from one sizeHint, which is why that hint ignores
    // the option's width.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new HistoryListModel(m_controller, m_list);
    m_delegate = new HistoryCardDelegate(m_controller, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_stack->addWidget(m_list);

    // The desktop's pull-to-refresh: F5 over the list reloads it.
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The shortcut works while focus is anywhere inside this screen, not only on the list.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, m_controller, &HistoryController::fetchTransactionsNanti);

    // Each zone leads to its own action: reprint and WhatsApp go to the controller, while the LAN
    // badge and the rest of the card open dialogs here.
    connect(m_delegate, &HistoryCardDelegate::activated, this,
            [this](HistoryCardDelegate::Zone zone, const QVariantMap &row) {
                switch (zone) {
                case HistoryCardDelegate::Zone::Print:
                    m_controller->prosesCetakUlang(row);
                    break;
                case HistoryCardDelegate::Zone::Share:
                    m_controller->shareToWhatsApp(row);
                    break;
                case HistoryCardDelegate::Zone::LanBadge:
                    showLanDetail(row);
                    break;
                case HistoryCardDelegate::Zone::Card:
                    openDetail(row);
                    break;
                }
            });
    return m_stack;
}

// The flag gathers changes into one deferred pass. Example: a load that changes transactions and
// then isLoading gives one rebuild, not two. The cashier entries are rebuilt before the list so
// both read the same data.
void HistoryScreen::scheduleListRefresh()
{
    if (m_listRefreshPending)
        return;
    m_listRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_listRefreshPending = false;
        refreshKasirFilter();
        refreshList();
    });
}

void HistoryScreen::refreshAll()
{
    refreshLanBanner();
    refreshKasirFilter();
    refreshList();
}

// Hidden outside client mode. b counts pending plus failed sales. With nothing at all the banner
// is a green notice, with all delivered green, and otherwise it warns, red if any failed and
// orange if they are only pending.
void HistoryScreen::refreshLanBanner()
{
    const HistoryController *c = m_controller;
    m_banner->setVisible(c->isClientMode.get());
    if (!c->isClientMode.get())
        return;
    const int p = c->jumlahPending.get(), g = c->jumlahGagal.get(), t = c->jumlahTerkirim.get();
    const int b = p + g;
    QColor color = kHijau;
    QString icon = k("check_circle");
    QString title, line;
    if (b + t == 0) {
        title = k("Belum ada transaksi LAN");
        line = k("Transaksi dari perangkat ini akan tercatat di sini.");
    } else if (b == 0) {
        title = k("Semua transaksi sudah masuk ke Master");
        line = QString::number(t) + k(" transaksi terkirim. Aman untuk tutup toko.");
    } else {
        color = g > 0 ? kMerah : kOranye;
        icon = k("warning");
        title = QString::number(b) + k(" transaksi belum masuk ke Master");
        line = k("Pastikan terhubung ke Wi-Fi/LAN yang sama, lalu tekan Sync Semua.");
    }
    m_banner->setStyleSheet(QStringLiteral("QFrame#lanBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(muda(color, 26).name(QColor::HexArgb), color.name()));
    m_bannerIcon->setPixmap(Icons::pixmap(icon, color, 26));
    m_bannerTitle->setText(title);
    m_bannerTitle->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(color.darker(160).name()));
    m_bannerLine->setText(line);
    m_bannerLine->setStyleSheet(QStringLiteral("font-size: 11px; color: #424242;"));

    // The sync button appears only when something is unsent, and it is disabled with "Mengirim..."
    // and a spinner while isSyncingLan is set.
    m_syncButton->setVisible(b > 0);
    const bool sending = c->isSyncingLan.get();
    m_syncButton->setEnabled(!sending);
    m_syncButton->setText(sending ? k("Mengirim...") : k("Sync Semua (") + QString::number(b) + QLatin1Char(')'));
    m_syncButton->setIcon(sending ? QIcon() : Icons::icon(k("sync"), Qt::white, 18));
    m_syncButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                               " padding: %2; font-weight: bold; }"
                                               "QPushButton:disabled { background: %3; }")
                                    .arg(color.name(), sending ? k("8px 12px 8px 30px") : k("8px 12px"),
                                         ThemeStyle::pudar(color)));
    m_syncSpinner->setVisible(sending);
    // The chips show the same counts, so they are relabelled with the banner.
    refreshChips();
}

// Each chip shows its count, except Semua; the chip whose value equals filterStatusLan is drawn
// filled as the selected one.
void HistoryScreen::refreshChips()
{
    const HistoryController *c = m_controller;
    for (const auto &[value, chip] : m_chips) {
        QString text = k("Semua");
        if (value == HistoryController::kPending)
            text = k("Pending (") + QString::number(c->jumlahPending.get()) + QLatin1Char(')');
        else if (value == HistoryController::kGagal)
            text = k("Gagal (") + QString::number(c->jumlahGagal.get()) + QLatin1Char(')');
        else if (value == HistoryController::kSukses)
            text = k("Terkirim (") + QString::number(c->jumlahTerkirim.get()) + QLatin1Char(')');
        chip->setText(text);
        const bool selected = value == c->filterStatusLan.get();
        chip->setProperty("selected", selected);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #3F51B5; color: white; border: none;"
                                                      " border-radius: 12px; padding: 4px 10px; font-size: 11px; }")
                                     : QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #BDBDBD;"
                                                      " border-radius: 12px; padding: 4px 10px; font-size: 11px; }"));
    }
}

void HistoryScreen::refreshKasirFilter()
{
    // The row is hidden when no cashier names are known, but the combo is still rebuilt.
    const QStringList names = m_controller->daftarKasir();
    m_kasirRow->setVisible(!names.isEmpty());
    // Blocks the combo's signals while its items are cleared and re-added.
    QSignalBlocker block(m_kasirCombo);
    m_kasirCombo->clear();
    m_kasirCombo->addItem(QStringLiteral("Semua Kasir"), HistoryController::kSemua);
    for (const QString &n : names)
        m_kasirCombo->addItem(n, n);
    // The list is always "Semua Kasir" first, then the known names, then "Tidak diketahui"; each
    // item's data is the value written to filterKasir.
    m_kasirCombo->addItem(QStringLiteral("Tidak diketahui"), HistoryController::kTidakDiketahui);
    // Restores the current filter's entry; if that value is no longer listed, the first entry is
    // shown and filterKasir itself is left unchanged.
    const int i = m_kasirCombo->findData(m_controller->filterKasir.get());
    m_kasirCombo->setCurrentIndex(i >= 0 ? i : 0);
}

void HistoryScreen::onPenjualanMasuk(int posisi)
{
    // A rebuild already waiting reads the new row anyway.
    if (m_listRefreshPending)
        return;
    m_model->sisipkan(posisi);
    const QString kasir = m_controller->namaKasirDari(size_t(posisi));
    // The combo is rebuilt only when the new sale's cashier has no entry yet.
    if (!kasir.isEmpty() && m_kasirCombo->findData(kasir) < 0)
        refreshKasirFilter();
    // Leaves the empty or loading page if this was the first sale, or the first to pass the
    // filters.
    showListPage();
}

void HistoryScreen::refreshList()
{
    m_model->reload();
    showListPage();
}

// Loading comes first; then "nothing loaded" when the controller has no sales; then "nothing
// matches" when sales exist but the filters hide them all.
void HistoryScreen::showListPage()
{
    if (m_controller->isLoading.get())
        m_stack->setCurrentWidget(m_loading);
    else if (m_controller->transactions.get().empty())
        m_stack->setCurrentWidget(m_empty);
    else if (m_model->rowCount() == 0)
        m_stack->setCurrentWidget(m_noMatch);
    else
        m_stack->setCurrentWidget(m_list);
}

// If the detail lines cannot be read, the failure is logged to the console and no dialog opens.
// The dialog is modal and lives on the stack until exec returns.
void HistoryScreen::openDetail(const QVariantMap &row)
{
    const QString noFaktur = row.value(k("no_faktur")).toString();
    QList<QVariantMap> lines;
    try {
        lines = m_controller->getTransactionDetails(noFaktur);
    } catch (const DbError &e) {
        Console::line(QStringLiteral("⚠️ Detail transaksi tidak terbaca: ") + e.message());
        return;
    } catch (...) {
        Console::line(QStringLiteral("⚠️ Detail transaksi tidak terbaca"));
        return;
    }

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogDetailTransaksi"));
    dlg.setWindowTitle(QStringLiteral("Detail ") + noFaktur);
    auto *v = new QVBoxLayout(&dlg);
    v->addWidget(label(QStringLiteral("Detail ") + noFaktur, &dlg, QStringLiteral("font-size: 16px; font-weight: bold;")));
    auto *scroll = new QScrollArea(&dlg);
    scroll->setFixedHeight(250);
    scroll->setMinimumWidth(360);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(4);
    for (const QVariantMap &line : lines) {
        auto *r = new QWidget(inner);
        r->setObjectName(QStringLiteral("barisDetail"));
        auto *h = new QHBoxLayout(r);
        h->setContentsMargins(2, 2, 2, 2);
        auto *left = new QVBoxLayout;
        const QVariant nama = line.value(k("nama_barang"));
        // A line whose nama_barang is NULL is shown as "Barang Dihapus"; qty is written by
        // ReceiptService::angkaPolos before its unit and price.
        left->addWidget(label(kosong(nama) ? k("Barang Dihapus") : nama.toString(), r, k("font-weight: bold;")));
        left->addWidget(label(ReceiptService::angkaPolos(angka(line.value(k("qty")))) + QLatin1Char(' ') +
                                  line.value(k("satuan")).toString() + QStringLiteral(" x ") +
                                  Money::formatRupiah(angka(line.value(k("harga_jual")))),
                              r, k("color: #616161; font-size: 11px;")));
        h->addLayout(left, 1);
        h->addWidget(label(Money::formatRupiah(angka(line.value(k("subtotal")))), r,
                           k("color: #2E7D32; font-weight: bold;")));
        iv->addWidget(r);
    }
    iv->addStretch();
    scroll->setWidget(inner);
    v->addWidget(scroll);
    auto *tutup = new QPushButton(QStringLiteral("Tutup"), &dlg);
    tutup->setObjectName(QStringLiteral("tombolTutup"));
    tutup->setStyleSheet(QStringLiteral("QPushButton { background: #3F51B5; color: white; border: none; border-radius: 8px;"
                                        " padding: 8px 18px; }"));
    connect(tutup, &QPushButton::clicked, &dlg, &QDialog::accept);
    v->addWidget(tutup, 0, Qt::AlignRight);
    dlg.exec();
}

// A null status or attempt count reads as 0, so a sale never tried shows as waiting with 0
// attempts. The failure cause and the resend button appear only when the sale is not delivered.
void HistoryScreen::showLanDetail(const QVariantMap &row)
{
    const QVariant s = row.value(k("lan_status"));
    const int status = kosong(s) ? 0 : s.toInt();
    const QString error = row.value(k("lan_error")).toString();
    const QVariant a = row.value(k("lan_attempts"));
    const int attempts = kosong(a) ? 0 : a.toInt();
    const QString lastTry = row.value(k("lan_last_try")).toString();
    const QString id = row.value(k("id")).toString();
    const bool delivered = status == 1;

    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogLan"));
    dlg.setWindowTitle(QStringLiteral("LAN ") + row.value(k("no_faktur")).toString());
    auto *v = new QVBoxLayout(&dlg);
    v->addWidget(label(dlg.windowTitle(), &dlg, QStringLiteral("font-size: 16px; font-weight: bold;")));
    auto *scroll = new QScrollArea(&dlg);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *iv = new QVBoxLayout(inner);
    const QString word = status == 1   ? k("Terkirim ke Master")
                         : status == 2 ? k("Gagal terkirim")
                         : status == 3 ? k("Ditolak Master, tidak dikirim ulang otomatis")
                                       : k("Menunggu dikirim");
    auto *statusLabel = label(QStringLiteral("Status: ") + word, inner, k("font-weight: bold;"));
    statusLabel->setObjectName(QStringLiteral("lanStatus"));
    iv->addWidget(statusLabel);
    auto *attemptLabel = label(QStringLiteral("Percobaan kirim: ") + QString::number(attempts) + QStringLiteral(" kali"), inner);
    attemptLabel->setObjectName(QStringLiteral("lanPercobaan"));
    iv->addWidget(attemptLabel);
    if (!lastTry.isEmpty()) {
        auto *l = label(QStringLiteral("Terakhir dicoba: ") + formatTanggalLokal(lastTry), inner);
        l->setObjectName(QStringLiteral("lanTerakhir"));
        iv->addWidget(l);
    }
    if (!delivered && !error.isEmpty()) {
        iv->addWidget(label(QStringLiteral("Penyebab:"), inner, k("font-weight: bold;")));
        auto *e = label(error, inner, k("color: #C62828; font-size: 11px;"));
        e->setObjectName(QStringLiteral("lanPenyebab"));
        e->setWordWrap(true);
        iv->addWidget(e);
    }
    iv->addStretch();
    scroll->setWidget(inner);
    v->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *tutup = new QPushButton(QStringLiteral("Tutup"), &dlg);
    tutup->setObjectName(QStringLiteral("tombolTutup"));
    connect(tutup, &QPushButton::clicked, &dlg, &QDialog::reject);
    buttons->addWidget(tutup);
    bool kirimUlang = false;
    if (!delivered) {
        auto *ulang = new QPushButton(Icons::icon(k("sync"), kIndigo, 18), QStringLiteral("Kirim Ulang"), &dlg);
        ulang->setObjectName(QStringLiteral("tombolKirimUlang"));
        // The button only sets the flag and closes the dialog; the resend itself starts after exec
        // returns.
        connect(ulang, &QPushButton::clicked, &dlg, [&dlg, &kirimUlang] {
            kirimUlang = true;
            dlg.accept();
        });
        buttons->addWidget(ulang);
    }
    v->addLayout(buttons);
    dlg.exec();
    if (kirimUlang) {
        QPointer<HistoryController> c = m_controller;
        // Deferred until the dialog is gone; the QPointer skips the resend if the controller has
        // been destroyed by then.
        QTimer::singleShot(0, c, [c, id] {
            if (c)
                c->syncSatuLan(id);
        });
    }
}

// Accepts ISO dates with or without milliseconds and writes the day without a leading zero, the
// Indonesian month name, the year, then hour and minute with two digits each. Text that neither
// format parses is returned unchanged; since a valid date's month is 1 to 12, the table index is
// always in range.
QString HistoryScreen::formatTanggalLokal(const QString &text)
{
    static const char *const kBulan[] = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                         "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return text;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(kBulan[d.month() - 1]) + QLatin1Char(' ') +
           QString::number(d.year()) + QStringLiteral(", Jam ") + QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}
