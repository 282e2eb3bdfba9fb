/*
 * Builds the product page as one column: an app bar whose title swaps with a search field, a tab
 * bar, and then a stacked body. The body shows a loading page, the goods list or an empty state,
 * and a floating add button sits over its bottom-right corner. Every piece reads and writes the
 * shared ProductController. The list's model is daftarBarang, a click sets selectedProduct, typing
 * sets searchCtrl and calls searchProduct, and tab clicks call changeTab. The controller's signals
 * drive the view back, and searchCtrl and activeTab are copied into the widgets only when they
 * differ, so the copy does not feed back into the controller.
 */
#include "features/product/screens/product_list_screen.h"

#include "features/product/controllers/product_controller.h"
#include "features/product/screens/add_product_screen.h"
#include "features/product/screens/product_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/list_page.h"
#include "ui/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These values are stack indexes, so the constructor must add the loading page, the list and the
// empty state in exactly this order for updateBody to pick the right page.
enum BodyPage { PageLoading = 0, PageList = 1, PageEmpty = 2 };

// Paints one goods row: title, subtitle and chevron, tinted when it is the selected one.
class BarangDelegate : public QStyledItemDelegate {
public:
    // The controller is kept only to read the current selection at paint time. The delegate is
    // parented to the list, so Qt deletes it with the list.
    BarangDelegate(ProductController *c, QObject *parent) : QStyledItemDelegate(parent), m_c(c) {}

    // Every row is a fixed 64 pixels high, which is what makes setUniformItemSizes on the view
    // valid; the 200 width is only a hint.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 64}; }

    // The highlight is decided here from the controller, because the view itself is set to no
    // selection and never marks a row.
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QColor primary = ProductUi::primer();
        // A row counts as selected only when its id equals the controller's selected id and the
        // controller reports a selection at all.
        const bool selected = index.data(BarangListModel::IdRole).toString() == m_c->selectedId() &&
                              m_c->hasSelection();
        p->save();
        QColor bg = Qt::white;
        if (selected) {
            bg = primary;
            bg.setAlphaF(0.10);
        }
        // White goes down first so that the 10% primary tint laid over it gives a light shade of
        // the theme colour instead of mixing with whatever lies beneath.
        p->fillRect(opt.rect, Qt::white);
        p->fillRect(opt.rect, bg);
        p->setPen(QColor(QStringLiteral("#EEEEEE")));
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());

        // The text keeps a 16px inset on the left and 48px free on the right for the chevron. The
        // 64px row leaves 48px of height, split into two 24px halves for the title and subtitle.
        const QRect text = opt.rect.adjusted(16, 8, -48, -8);
        QFont title = opt.font;
        // The title is 5% larger than the view's font and heavier when selected. Both lines are
        // cut with an ellipsis at the width of their half-row.
        title.setPointSizeF(title.pointSizeF() * 1.05);
        title.setWeight(selected ? QFont::Black : QFont::Bold);
        p->setFont(title);
        p->setPen(selected ? primary : QColor(QStringLiteral("#212121")));
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(BarangListModel::TitleRole).toString(), Qt::ElideRight,
                                                top.width()));
        p->setFont(opt.font);
        p->setPen(QColor(QStringLiteral("#757575")));
        const QRect bottom(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
        p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(BarangListModel::SubtitleRole).toString(), Qt::ElideRight,
                                                bottom.width()));
        const QPixmap chevron =
            Icons::pixmap(QStringLiteral("chevron_right"), selected ? primary : QColor(QStringLiteral("#9E9E9E")), 24);
        // The 24px chevron starts 36px in from the right edge, inside the 48px kept free, and is
        // moved up by half its height so it is centred vertically.
        p->drawPixmap(opt.rect.right() - 36, opt.rect.center().y() - 12, chevron);
        p->restore();
    }

private:
    ProductController *m_c;
};

} // namespace

ProductListScreen::ProductListScreen(bool asTab, QWidget *parent)
    : QWidget(parent),
      // As a tab it lives with the main layout; pushed, it finds the one the layout registered.
      // A new one reads the catalogue off the window's thread: a large one takes seconds.
      m_controller(Registry::put<ProductController>(
          [] { return new ProductController(ProductController::Muat::DiLatar); }, asTab ? this : nullptr)),
      m_asTab(asTab)
{
    // The object name limits the stylesheet to this widget alone. WA_StyledBackground is what lets
    // a plain QWidget paint a stylesheet background.
    setObjectName(QStringLiteral("ProductListScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#ProductListScreen { background: #FAFAFA; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    m_body->addWidget(ListPage::loadingPage(m_body));

    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("productList"));
    m_list->setModel(&m_controller->daftarBarang);
    m_list->setItemDelegate(new BarangDelegate(m_controller, m_list));
    m_list->setUniformItemSizes(true); // rows are laid out only as they scroll into view
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A click only stores that row's goods in selectedProduct. The repaint comes from the
    // selectedProduct handler below, and any other listener on the same signal, such as the right
    // panel, reacts to the same change.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_controller->selectedProduct.set(m_controller->daftarBarang.barang(index.row()));
    });
    m_body->addWidget(m_list);

    auto *empty = ProductUi::emptyState(QStringLiteral("inventory_2"), QStringLiteral("Barang Tidak Ditemukan"),
                                        QStringLiteral("Coba kata kunci lain atau tambah barang baru."), 10, m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_body->addWidget(empty);
    lay->addWidget(m_body, 1);

    // The add button is a child of the screen but not of the layout, so it floats over the body;
    // placeFab positions it on every resize.
    m_fab = ListPage::addButton(QStringLiteral("add"), QStringLiteral("Tambah Barang"), this);
    connect(m_fab, &QPushButton::clicked, this, &ProductListScreen::openAddDialog);

    // Both a loading change and a change in the list's contents pick the body page again, so an
    // empty search result shows the empty state once loading has ended.
    connect(&m_controller->isLoading, &RxSignal::changed, this, &ProductListScreen::updateBody);
    connect(&m_controller->daftarBarang, &BarangListModel::changed, this, &ProductListScreen::updateBody);
    connect(&m_controller->isSearching, &RxSignal::changed, this, &ProductListScreen::updateSearchMode);
    connect(&m_controller->selectedProduct, &RxSignal::changed, m_list->viewport(), [this] { m_list->viewport()->update(); });
    // The comparison avoids calling setText when the change came from typing in this same field,
    // which would otherwise reset the cursor mid-word.
    connect(&m_controller->searchCtrl, &RxSignal::changed, this, [this] {
        if (m_search->text() != m_controller->searchCtrl.get())
            m_search->setText(m_controller->searchCtrl.get());
    });
    // setCurrentIndex emits currentChanged, whose handler finds the index already equal to
    // activeTab and calls nothing, so changeTab is never called twice.
    connect(&m_controller->activeTab, &RxSignal::changed, this, [this] {
        if (m_tabs->currentIndex() != m_controller->activeTab.get())
            m_tabs->setCurrentIndex(m_controller->activeTab.get());
    });
    if (auto *theme = Registry::find<ThemeController>())
        connect(theme, &ThemeController::themeChanged, this, &ProductListScreen::applyColours);
    // These first calls put the widgets into the controller's present state, since the connections
    // above only react to later changes.
    applyColours();
    updateSearchMode();
    updateBody();
}

void ProductListScreen::applyColours()
{
    // Only the app bar and the add button take the primary colour through stylesheets. The list
    // reads it at paint time, hence the viewport repaint.
    const QString primary = ProductUi::primer().name();
    m_appBar->setStyleSheet(QStringLiteral("QWidget#productAppBar { background: %1; }").arg(primary));
    m_fab->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 28px; }").arg(primary));
    m_list->viewport()->update();
}

QWidget *ProductListScreen::buildAppBar()
{
    auto *bar = new QWidget(this);
    m_appBar = bar;
    bar->setObjectName(QStringLiteral("productAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *col = new QVBoxLayout(bar);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *top = new QWidget(bar);
    top->setFixedHeight(56);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = ProductUi::iconButton(QStringLiteral("arrow_back"), Qt::white, QStringLiteral("backButton"), top);
    connect(back, &QToolButton::clicked, this, [this] {
        // On the main layout's tab there is no screen beneath to go back to.
        if (!m_asTab)
            Navigation::pop();
    });
    row->addWidget(back);
    m_title = ProductUi::label(QStringLiteral("Produk"), top,
                               QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    m_title->setObjectName(QStringLiteral("titleLabel"));
    row->addWidget(m_title, 1);
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Cari nama barang / barcode..."));
    m_search->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { border: none; background: transparent; "
                                           "color: white; font-size: 16px; }"));
    // The stylesheet makes the typed text white. The placeholder colour comes from the palette
    // instead: white at 170 of 255 alpha, about two-thirds opacity.
    QPalette pal = m_search->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 170));
    m_search->setPalette(pal);
    // textEdited fires only for user edits, not for setText, so filling the field from searchCtrl
    // elsewhere never starts a search of its own.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_controller->searchCtrl.set(text);
        m_controller->searchProduct(text);
    });
    row->addWidget(m_search, 1);
    // The toggle goes straight to the controller. What the bar then shows follows from isSearching
    // in updateSearchMode, which also swaps this button's icon.
    m_searchToggle = ProductUi::iconButton(QStringLiteral("search"), Qt::white, QStringLiteral("searchToggle"), top);
    connect(m_searchToggle, &QToolButton::clicked, m_controller, &ProductController::toggleSearch);
    row->addWidget(m_searchToggle);
    col->addWidget(top);

    m_tabs = new QTabBar(bar);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->addTab(QStringLiteral("Semua"));
    m_tabs->addTab(QStringLiteral("Stok Menipis"));
    m_tabs->addTab(QStringLiteral("Habis"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // The start tab is set before the currentChanged connection below exists, so this first change
    // calls nothing on the controller.
    m_tabs->setCurrentIndex(m_controller->activeTab.get());
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: rgba(255,255,255,0.65); "
                                         "padding: 10px 12px; border: none; border-bottom: 3px solid transparent; }"
                                         "QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }"));
    // tabBarClicked reports -1 for a click outside any tab, hence the check. It does call
    // changeTab even when the active tab is clicked again.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            m_controller->changeTab(index);
    });
    // Keys move the highlighted tab too; the list follows it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != m_controller->activeTab.get())
            m_controller->changeTab(index);
    });
    col->addWidget(m_tabs);
    return bar;
}

void ProductListScreen::updateSearchMode()
{
    const bool searching = m_controller->isSearching.get();
    m_title->setVisible(!searching);
    m_search->setVisible(searching);
    m_searchToggle->setIcon(Icons::icon(searching ? QStringLiteral("close") : QStringLiteral("search"), Qt::white, 24));
    // Opening search refills the field from searchCtrl so an earlier query reappears, then focuses
    // it so typing can begin at once.
    if (searching) {
        m_search->setText(m_controller->searchCtrl.get());
        m_search->setFocus(Qt::OtherFocusReason);
    }
}

void ProductListScreen::updateBody()
{
    // Loading is checked before emptiness, so a list that is empty only because it has not loaded
    // yet shows the loading page, not the empty state.
    if (m_controller->isLoading.get())
        m_body->setCurrentIndex(PageLoading);
    else if (m_controller->daftarBarang.isEmpty())
        m_body->setCurrentIndex(PageEmpty);
    else
        m_body->setCurrentIndex(PageList);
}

void ProductListScreen::openAddDialog()
{
    m_controller->clearForm();
    // The dialog is parented to the window, not this screen, and deletes itself on close. The
    // destroyed handler clears m_dialog only if it still points at this dialog and not at a newer
    // one.
    auto *dialog = new AddProductScreen(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        if (m_dialog == dialog)
            m_dialog = nullptr;
    });
    dialog->open();
}

QWidget *ProductListScreen::addDialog() const
{
    return m_dialog;
}

// Static forwards to the controller's helpers, so callers can format text without holding a
// controller instance.
QString ProductListScreen::toTitleCase(const QString &text)
{
    return ProductController::toTitleCase(text);
}

QString ProductListScreen::formatAngka(const QVariant &value)
{
    return ProductController::formatAngka(value);
}

void ProductListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button is placed again after every resize because no layout moves it.
    placeFab();
}

void ProductListScreen::placeFab()
{
    // The button stays 16px from the right and bottom edges; raise keeps it stacked above its
    // sibling widgets, the body among them.
    m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16);
    m_fab->raise();
}
