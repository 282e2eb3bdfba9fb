/*
 * Shows this screen's own goods list as cards, narrowed by a name search, with a busy view, an
 * empty view and the list stacked in one body. StokCardDelegate paints each card, and its
 * tombolRect is the single source of the adjust button's area. paint, helpEvent, eventFilter and
 * tombolPos all pass it the raw item rect, so the drawn icon, the tooltip and the click target
 * stay in step. A release on that area queues showOpnameDialog, which hands the counted stock to
 * StockController::updateStockOpname. refresh picks the visible body page whenever loading state,
 * list contents or search text change.
 */
#include "features/stock/screens/stock_screen.h"

#include "features/product/controllers/barang_list_model.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/product/controllers/product_controller.h"
#include "features/stock/controllers/nama_barang_filter.h"
#include "features/stock/controllers/stock_controller.h"
#include "features/stock/screens/penyesuaian_stok_dialog.h"
#include "features/stock/screens/stock_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// Every card has this fixed height, which is why the list can use uniform item sizes.
constexpr int kCardHeight = 72;
constexpr int kMargin = 6;
} // namespace

// ---- card delegate ----

QRect StokCardDelegate::tombolRect(const QRect &card)
{
    // The margins match the card painted in paint. For an item rect (0,0,400,72): inner runs from
    // x 6 to 393 and y 3 to 68, with centre y 35. That gives a 36×36 button at (345,17), 12 px
    // from the card's right edge.
    const QRect inner = card.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    return QRect(inner.right() - 12 - 36, inner.center().y() - 18, 36, 36);
}

QSize StokCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kCardHeight);
}

void StokCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap barang = index.data(BarangListModel::RowMapRole).toMap();
    // The rounded card is inset from the item rect so that neighbouring cards show a gap: 6 px at
    // the sides and 3 px top and bottom on each card.
    const QRect card = option.rect.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    p->fillPath(path, Qt::white);
    p->setPen(QColor(QStringLiteral("#E0E0E0")));
    p->drawPath(path);

    const QRect button = tombolRect(option.rect);
    const QString stok = StockScreen::labelStok(barang);
    QFont bold = option.font;
    bold.setBold(true);
    // The chip is as wide as the bold label plus 16 px of padding, so that a longer quantity or
    // unit pushes the text area further left.
    const int stokWidth = QFontMetrics(bold).horizontalAdvance(stok) + 16;
    // The chip sits 8 px left of the button, 28 px tall and vertically centred on the card.
    const QRect stokRect(button.left() - 8 - stokWidth, card.center().y() - 14, stokWidth, 28);
    // The text area starts 16 px inside the card and ends 8 px before the chip, so that an elided
    // name never runs under the chip.
    const QRect text(card.left() + 16, card.top() + 10, stokRect.left() - card.left() - 24, card.height() - 20);

    p->setPen(QColor(QStringLiteral("#212121")));
    p->setFont(bold);
    // The name takes the top half of the text area in bold, elided at the right to the area's
    // width. The category line takes the bottom half.
    p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(bold).elidedText(barang.value(QStringLiteral("nama_barang")).toString(), Qt::ElideRight,
                                              text.width()));
    p->setFont(option.font);
    p->setPen(QColor(QStringLiteral("#757575")));
    p->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                StockScreen::subjudul(barang));

    QPainterPath chip;
    chip.addRoundedRect(stokRect, 8, 8);
    QColor tint = StockUi::primer();
    // The chip's fill is the primary colour at low alpha (30 of 255), with the label drawn in the
    // full colour over it.
    tint.setAlpha(30);
    p->fillPath(chip, tint);
    p->setPen(StockUi::primer());
    p->setFont(bold);
    p->drawText(stokRect, Qt::AlignCenter, stok);
    // Shrinking the 36 px button by 6 px on each side leaves 24 px, the size the icon pixmap is
    // requested at.
    p->drawPixmap(button.adjusted(6, 6, -6, -6), Icons::pixmap(QStringLiteral("tune"), StockUi::primer(), 24));
    p->restore();
}

bool StokCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    // The tooltip answers only over the adjust button; anywhere else on the card, the base
    // delegate handles the help event.
    if (tombolRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Sesuaikan Stok"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- page ----

StockScreen::StockScreen(const QVariantMap &args, QWidget *parent)
    : QWidget(parent), m_asTab(args.value(QStringLiteral("asTab")).toBool())
{
    setObjectName(QStringLiteral("StockScreen"));
    // As a tab the controllers live with the main layout; a page pushed on its own keeps them for the run.
    QObject *owner = m_asTab ? this : nullptr;
    m_controller = Registry::put<StockController>(owner);
    // Its own goods list: a search on Data Barang never narrows the count's list.
    m_products = new DaftarBarangSendiri(this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(StockUi::appBar(QStringLiteral("Kelola Stok & Opname"), this, [this] {
        // As a tab there is nothing to go back to, so the back arrow does nothing then.
        if (!m_asTab)
            Navigation::pop();
    }));

    auto *searchBox = new QWidget(this);
    auto *sl = new QVBoxLayout(searchBox);
    sl->setContentsMargins(16, 12, 16, 8);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("cariOpname"));
    m_search->setPlaceholderText(QStringLiteral("Cari nama barang untuk opname..."));
    m_search->addAction(Icons::icon(QStringLiteral("search"), QColor(QStringLiteral("#757575")), 20),
                        QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(Icons::icon(QStringLiteral("clear"), QColor(QStringLiteral("#757575")), 20),
                                  QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("hapusCari"));
    m_clear->setVisible(false);
    sl->addWidget(m_search);
    lay->addWidget(searchBox);

    m_body = new QStackedWidget(this);
    lay->addWidget(m_body, 1);
    m_loading = new QWidget(m_body);
    auto *ll = new QVBoxLayout(m_loading);
    auto *bar = new QProgressBar(m_loading);
    // A range of 0 to 0 makes the bar show a busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    ll->addWidget(bar, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_empty = new QLabel(QStringLiteral("Barang tidak ditemukan."), m_body);
    m_empty->setObjectName(QStringLiteral("kosong"));
    // The cast is needed because m_empty is held as a plain QWidget.
    static_cast<QLabel *>(m_empty)->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#757575; font-size:15px;"));
    m_body->addWidget(m_empty);

    // The filter wraps this screen's own list model, so the search only narrows what this screen
    // shows.
    m_filter = new NamaBarangFilter(&m_products->daftarBarang, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("daftarStok"));
    m_list->setModel(m_filter);
    m_list->setItemDelegate(new StokCardDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_body->addWidget(m_list);

    // Each edit updates the filter and then calls refresh, so an empty result switches to the "not
    // found" label at once.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_filter->setCari(text);
        refresh();
    });
    // Clearing the text emits textChanged, so the lambda above also hides the clear action and
    // resets the filter.
    connect(m_clear, &QAction::triggered, m_search, &QLineEdit::clear);
    // Clicks are watched on the viewport, because the list's item positions are in viewport
    // coordinates.
    m_list->viewport()->installEventFilter(this);
    connect(&m_products->isLoading, &RxSignal::changed, this, &StockScreen::refresh);
    connect(&m_products->daftarBarang, &BarangListModel::changed, this, &StockScreen::refresh);
    // The first call shows the right page before any change signal arrives.
    refresh();
}

QString StockScreen::labelStok(const QVariantMap &barang)
{
    return StockUi::qty(barang.value(QStringLiteral("stok"))) + QLatin1Char(' ')
           + barang.value(QStringLiteral("satuan_dasar")).toString();
}

QString StockScreen::subjudul(const QVariantMap &barang)
{
    const QVariant kategori = barang.value(QStringLiteral("kategori"));
    // Only a null category becomes "Umum"; an empty string is shown as an empty category.
    return QStringLiteral("Kategori: ") + (kategori.isNull() ? QStringLiteral("Umum") : kategori.toString());
}

void StockScreen::refresh()
{
    // Loading takes precedence, so the empty label is never shown while the list is still being
    // read.
    if (m_products->isLoading.get())
        m_body->setCurrentWidget(m_loading);
    else if (m_filter->rowCount() == 0)
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(m_list);
}

bool StockScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only the card's adjust button opens the dialog.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        // A click opens the dialog only if it is a left-button release on a card whose button rect
        // contains the point. Other releases fall through to the base filter.
        if (me->button() == Qt::LeftButton && index.isValid()
            && StokCardDelegate::tombolRect(m_list->visualRect(index)).contains(me->position().toPoint())) {
            // The row's map is copied now, since the queued call may run after the model has
            // changed.
            const QVariantMap barang = index.data(BarangListModel::RowMapRole).toMap();
            // Opened after the click has finished, so the list is not in the middle of an event.
            QMetaObject::invokeMethod(this, [this, barang] { showOpnameDialog(barang); }, Qt::QueuedConnection);
            // Returning true consumes the release, so the list does not process this click any
            // further.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPoint StockScreen::tombolPos(int row) const
{
    // The row is taken from the filter model, so it counts shown rows, not rows of the full list.
    return StokCardDelegate::tombolRect(m_list->visualRect(m_filter->index(row, 0))).center();
}

void StockScreen::showOpnameDialog(const QVariantMap &barang)
{
    PenyesuaianStokDialog dlg(barang, this);
    // Cancel, or an accept without a value, leaves the stock untouched.
    if (dlg.exec() != QDialog::Accepted || !dlg.stokFisik())
        return;
    bool ok = false;
    // The stock shown on the card is read through its text, and an unreadable value is passed as
    // 0.
    const double sebelum = barang.value(QStringLiteral("stok")).toString().toDouble(&ok);
    // The returned task is not awaited here, so its result is not read by this screen.
    m_controller->updateStockOpname(barang.value(QStringLiteral("id")).toString(),
                                    barang.value(QStringLiteral("satuan_dasar")).toString(), ok ? sebelum : 0.0,
                                    *dlg.stokFisik());
}
