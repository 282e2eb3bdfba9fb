/*
 * Implements the customer list page: a list model over the controller's members, a delegate that
 * paints each row, and the screen that stacks the loading, list and empty pages. The model resets
 * whenever the members change. The delegate reads display roles from it and takes the selection
 * highlight from the controller, not from the view. Clicking a row selects it in the controller.
 * The floating add button opens one add dialog at a time, and when that dialog closes the shared
 * form is refilled for the customer still selected.
 */
#include "features/member/screens/member_list_screen.h"

#include "core/money/money.h"
#include "features/member/controllers/member_controller.h"
#include "features/member/screens/member_add_dialog.h"
#include "features/product/screens/product_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/list_page.h"
#include "ui/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These values must match the order in which the constructor adds pages to m_body: loading, then
// list, then empty.
enum BodyPage { PageLoading = 0, PageList = 1, PageEmpty = 2 };

// One customer row: badge, name over number and points, credit at the right, chevron.
class MemberDelegate : public QStyledItemDelegate {
public:
    // Keeps the controller so paint can compare each row with the current selection.
    MemberDelegate(MemberController *c, QObject *parent) : QStyledItemDelegate(parent), m_c(c) {}

    // Every row is 68 px tall, which matches the view's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, 68}; }

    // Paints the background, the highlight and a bottom rule, then the badge, the credit block,
    // the chevron and the two text lines. Each part's rectangle is derived from opt.rect.
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QColor primary = ProductUi::primer();
        // A row counts as selected only when its id equals selectedId() and selectedMember
        // actually holds a value.
        const bool selected = index.data(MemberListModel::IdRole).toString() == m_c->selectedId() &&
                              m_c->selectedMember.get().has_value();
        // Saves the painter state so the pen, brush and font changes below are undone by restore
        // at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(opt.rect, Qt::white);
        if (selected) {
            QColor tint = primary;
            // The tint is the primary colour at 10% opacity laid over the white fill.
            tint.setAlphaF(0.10);
            p->fillRect(opt.rect, tint);
        }
        p->setPen(QColor(QStringLiteral("#EEEEEE")));
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());

        // Badge.
        const QRect badge(opt.rect.left() + 16, opt.rect.center().y() - 20, 40, 40);
        QColor badgeBg = selected ? primary : QColor(QStringLiteral("#E0E0E0"));
        p->setPen(Qt::NoPen);
        p->setBrush(badgeBg);
        p->drawEllipse(badge);
        QFont bold = opt.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(selected ? Qt::white : QColor(QStringLiteral("#424242")));
        p->drawText(badge, Qt::AlignCenter, index.data(MemberListModel::BadgeRole).toString());

        // Credit block at the right.
        const int rightW = 130;
        // A block 130 px wide ending 40 px before the right edge, leaving room for the 24 px
        // chevron drawn at right − 34. For a row from x 0 to 399 it spans x 229 to 358 and is 48
        // px tall, split into two 24 px halves.
        const QRect right(opt.rect.right() - 40 - rightW, opt.rect.top() + 10, rightW, opt.rect.height() - 20);
        p->setFont(opt.font);
        p->setPen(QColor(QStringLiteral("#757575")));
        p->drawText(QRect(right.left(), right.top(), right.width(), right.height() / 2),
                    Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Kasbon"));
        p->setFont(bold);
        p->setPen(QColor(QStringLiteral("#D32F2F")));
        p->drawText(QRect(right.left(), right.top() + right.height() / 2, right.width(), right.height() / 2),
                    Qt::AlignRight | Qt::AlignVCenter, index.data(MemberListModel::KasbonRole).toString());
        p->drawPixmap(opt.rect.right() - 34, opt.rect.center().y() - 12,
                      Icons::pixmap(QStringLiteral("chevron_right"), QColor(QStringLiteral("#9E9E9E")), 24));

        // Name and subtitle.
        const QRect text(badge.right() + 12, opt.rect.top() + 10, right.left() - badge.right() - 20,
                         opt.rect.height() - 20);
        QFont title = bold;
        // The name is drawn 5% larger than the bold base font.
        title.setPointSizeF(title.pointSizeF() * 1.05);
        p->setFont(title);
        p->setPen(selected ? primary : QColor(QStringLiteral("#212121")));
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        // Long names are cut with an ellipsis to fit the top half, so they never run into the
        // credit block.
        p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(MemberListModel::TitleRole).toString(), Qt::ElideRight,
                                                top.width()));
        p->setFont(opt.font);
        p->setPen(QColor(QStringLiteral("#757575")));
        const QRect bottom(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
        p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(MemberListModel::SubtitleRole).toString(), Qt::ElideRight,
                                                bottom.width()));
        p->restore();
    }

private:
    MemberController *m_c;
};

} // namespace

// Any change to the members list resets the whole model. There are no per-row insert or remove
// notifications.
MemberListModel::MemberListModel(MemberController *controller, QObject *parent)
    : QAbstractListModel(parent), m_c(controller)
{
    connect(&m_c->members, &RxSignal::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int MemberListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_c->members.get().size());
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and rows beyond the current list size.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QVariantMap &row = m_c->members.get().at(index.row());
    switch (role) {
    case IdRole:
        return row.value(QStringLiteral("id"));
    case BadgeRole: {
        // The badge is the first letter of the name in upper case, or "M" when the name is empty.
        const QString nama = row.value(QStringLiteral("nama_member")).toString();
        return nama.isEmpty() ? QStringLiteral("M") : nama.left(1).toUpper();
    }
    // DisplayRole and TitleRole both give the name, and a null name becomes "Tanpa Nama".
    case Qt::DisplayRole:
    case TitleRole: {
        const QVariant nama = row.value(QStringLiteral("nama_member"));
        return nama.isNull() ? QStringLiteral("Tanpa Nama") : nama.toString();
    }
    case SubtitleRole: {
        const QVariant wa = row.value(QStringLiteral("no_wa"));
        // A null number shows as "-". A row with no_wa "123" and 5 points reads "WA: 123  •  ⭐ 5
        // Poin".
        return QStringLiteral("WA: ") + (wa.isNull() ? QStringLiteral("-") : wa.toString()) +
               QStringLiteral("  •  ⭐ ") + QString::number(MemberController::poinDari(row)) + QStringLiteral(" Poin");
    }
    case KasbonRole:
        return Money::formatRupiah(MemberController::kasbonDari(row));
    case RowRole:
        // The whole row map, which a click passes on to selectMember.
        return row;
    default:
        return {};
    }
}

MemberListScreen::MemberListScreen(bool asTab, QWidget *parent)
    : QWidget(parent),
      // As a tab it lives with the main layout; pushed, it finds the one already registered.
      m_controller(asTab ? Registry::put<MemberController>(this) : Registry::put<MemberController>()), m_asTab(asTab)
{
    // The object name scopes the background rule below to this widget only.
    setObjectName(QStringLiteral("MemberListScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#MemberListScreen { background: #FAFAFA; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    QWidget *loading = ListPage::loadingPage(m_body);
    // Keeps the loading page's progress bar so applyColours can tint it.
    m_loading = loading->findChild<QProgressBar *>();
    m_body->addWidget(loading);

    m_model = new MemberListModel(m_controller, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("memberList"));
    m_list->setModel(m_model);
    // The delegate is parented to the list, so it is deleted along with the list.
    m_list->setItemDelegate(new MemberDelegate(m_controller, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view keeps no selection of its own; the highlight comes from the controller's selection
    // in the delegate.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    // A click passes the row's whole map to selectMember.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_controller->selectMember(index.data(MemberListModel::RowRole).toMap());
    });
    m_body->addWidget(m_list);

    auto *empty =
        ProductUi::emptyState(QStringLiteral("people"), QStringLiteral("Belum Ada Member"),
                              QStringLiteral("Tekan tombol + di bawah untuk mendaftarkan member baru."), 10, m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_body->addWidget(empty);
    lay->addWidget(m_body, 1);

    // The add button sits outside the layout and floats over the body; resizeEvent positions it.
    m_fab = ListPage::addButton(QStringLiteral("person_add"), QStringLiteral("Tambah Member"), this);
    connect(m_fab, &QPushButton::clicked, this, &MemberListScreen::_showAddMemberDialog);

    // Both loading and member changes can change which page should be showing.
    connect(&m_controller->isLoading, &RxSignal::changed, this, &MemberListScreen::updateBody);
    connect(&m_controller->members, &RxSignal::changed, this, &MemberListScreen::updateBody);
    // Repaints the rows so the delegate redraws the highlight for the new selection.
    connect(&m_controller->selectedMember, &RxSignal::changed, m_list->viewport(),
            [this] { m_list->viewport()->update(); });
    if (auto *theme = Registry::find<ThemeController>())
        connect(theme, &ThemeController::themeChanged, this, &MemberListScreen::applyColours);
    applyColours();
    // Shows the right page for the controller's state at construction.
    updateBody();
}

QWidget *MemberListScreen::buildAppBar()
{
    auto *bar = new QWidget(this);
    m_appBar = bar;
    bar->setObjectName(QStringLiteral("memberAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = ProductUi::iconButton(QStringLiteral("arrow_back"), Qt::white, QStringLiteral("backButton"), bar);
    // Pops the navigation stack only when the screen was pushed, not when it is a tab.
    connect(back, &QToolButton::clicked, this, [this] {
        // On the main layout's tab there is no screen beneath to go back to.
        if (!m_asTab)
            Navigation::pop();
    });
    row->addWidget(back);
    auto *title = ProductUi::label(QStringLiteral("Data Pelanggan & Member"), bar,
                                   QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    title->setObjectName(QStringLiteral("titleLabel"));
    row->addWidget(title, 1);
    return bar;
}

void MemberListScreen::applyColours()
{
    // All three colour rules below use the same primary colour name.
    const QString primary = ProductUi::primer().name();
    m_appBar->setStyleSheet(QStringLiteral("QWidget#memberAppBar { background: %1; }").arg(primary));
    m_fab->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 28px; }").arg(primary));
    m_loading->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #E0E0E0; height: 4px; }"
                                            "QProgressBar::chunk { background: %1; }")
                                 .arg(primary));
    // Rows are painted from ProductUi::primer() each time, so a repaint is enough for them to pick
    // up the new colour.
    m_list->viewport()->update();
}

// Loading takes priority: while loading the loading page shows even with no members, and the empty
// page shows only after loading ends with no members.
void MemberListScreen::updateBody()
{
    if (m_controller->isLoading.get())
        m_body->setCurrentIndex(PageLoading);
    else if (m_controller->members.get().isEmpty())
        m_body->setCurrentIndex(PageEmpty);
    else
        m_body->setCurrentIndex(PageList);
}

// Opens at most one add dialog. m_dialog is a QPointer, so it becomes null when the dialog deletes
// itself on close and the next click can open a new one.
void MemberListScreen::_showAddMemberDialog()
{
    if (m_dialog)
        return;
    // The form is cleared before the dialog binds to it, so the new member starts empty rather
    // than holding the selected customer's values.
    m_controller->resetForm();
    auto *dialog = new MemberAddDialog(m_controller, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this] {
        // The panel shares the form: give it back the customer it still shows.
        if (const std::optional<QVariantMap> selected = m_controller->selectedMember.get())
            m_controller->selectMember(*selected);
    });
    // open() shows the dialog window-modal and returns immediately; the finished handler does the
    // follow-up.
    dialog->open();
}

void MemberListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 16 px from the bottom-right corner; for example, a 56×56 button on an
    // 800×600 screen lands at (728, 528).
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    // Raises the button so it stays above the list, which the layout positions beneath it.
    m_fab->raise();
}
