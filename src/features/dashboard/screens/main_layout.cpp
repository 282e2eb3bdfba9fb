/*
 * Assembles the desktop shell as one horizontal row: the sidebar, a stacked tab area and a right
 * panel. Every tab starts as an empty placeholder. ensureTab swaps in the real screen from
 * ScreenFactories the first time the tab is shown or asked for through tabScreen, and m_tabBuilt
 * records which tabs are done. onTabChanged is tied to the main controller's currentTab. It shows
 * the tab, picks the panel content and animates the panel's width toward
 * MainController::rightPanelWidth. The panel content is positioned by hand at the target width and
 * placed again on every panel resize through the event filter.
 */
#include "features/dashboard/screens/main_layout.h"

#include "ui/screen_factories.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/global_right_panel.h"
#include "features/dashboard/screens/main_sidebar.h"
#include "features/lan/controllers/local_server_controller.h"
#include "platform/registry.h"
#include "ui/theme_controller.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVariantAnimation>

namespace {
constexpr int kPanelAnimationMs = 300;
}

// Index i is tab i of MainController::currentTab, so onTabChanged, ensureTab and buildTabs all
// read this order by position.
const QStringList &MainLayout::tabScreenNames()
{
    // A function-local static: the list is built on the first call and shared after that.
    static const QStringList names = {
        QStringLiteral("HomeScreen"),        QStringLiteral("PosDesktopScreen"), QStringLiteral("ReportsScreen"),
        QStringLiteral("SettingScreen"),     QStringLiteral("ProductListScreen"), QStringLiteral("StockScreen"),
        QStringLiteral("PembelianScreen"),   QStringLiteral("MemberListScreen"), QStringLiteral("KasbonScreen"),
        QStringLiteral("PengeluaranScreen"), QStringLiteral("HistoryScreen"),
    };
    return names;
}

MainLayout::MainLayout(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainLayout"));
    // Both controllers live with this layout unless a cashier's direct route keeps them for
    // the run; either way the layout opens on home, judged by the login just written.
    m_main = Registry::put<MainController>(this);
    m_main->resetForLogin();
    m_home = Registry::put<HomeController>(this);
    m_main->followHome();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_buildDesktopSidebar());
    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabArea"));
    row->addWidget(m_tabs, 1);
    buildTabs();
    buildRightPanel();
    row->addWidget(m_panel);

    connect(&m_main->currentTab, &RxSignal::changed, this, &MainLayout::onTabChanged);
    // Applies the starting tab once. This needs m_anim, so buildRightPanel must run first. The
    // call may start an animation from the panel's first width.
    onTabChanged();
    // The first width is set at once; later changes animate.
    if (m_anim->state() == QAbstractAnimation::Running)
        m_anim->stop();
    m_panel->setFixedWidth(m_targetWidth);
    placePanelContent();
}

QWidget *MainLayout::_buildDesktopSidebar()
{
    auto *theme = Registry::put<ThemeController>();
    auto *server = Registry::put<LocalServerController>();
    m_sidebar = new MainSidebar(m_main, theme, server, this);
    return m_sidebar;
}

void MainLayout::buildTabs()
{
    // Empty slots: a screen and its controller are made when the tab is first shown, so the
    // login opens home without loading every list of the shop.
    const int n = int(tabScreenNames().size());
    for (int i = 0; i < n; ++i)
        m_tabs->addWidget(new QWidget(m_tabs));
    // One flag per placeholder, all false. ensureTab and isTabBuilt treat an index outside this
    // range as not buildable.
    m_tabBuilt.assign(size_t(n), false);
}

void MainLayout::ensureTab(int index)
{
    // Returns for an out-of-range index, so -1 does nothing. It also returns for a tab already
    // built, so repeated calls cost one check.
    if (index < 0 || index >= int(m_tabBuilt.size()) || m_tabBuilt[size_t(index)])
        return;
    // The flag is set before the factory runs, so a call that reaches ensureTab again for this
    // index during the build returns at once.
    m_tabBuilt[size_t(index)] = true;
    const QString &name = tabScreenNames()[index];
    const QVariantMap asTab{{QStringLiteral("asTab"), true}};
    QWidget *screen = ScreenFactories::build(name, asTab, m_tabs);
    QWidget *slot = m_tabs->widget(index);
    // Read before the swap. Inserting at the index pushes the slot to index+1, and removing the
    // current slot makes the stack choose another widget. For example, with index 3 current, the
    // screen goes to 3, the slot to 4, and after the removal setCurrentIndex(3) shows the new
    // screen.
    const bool current = m_tabs->currentIndex() == index;
    m_tabs->insertWidget(index, screen);
    m_tabs->removeWidget(slot);
    // removeWidget only takes the widget out of the stack, so the placeholder is deleted here.
    delete slot;
    if (current)
        m_tabs->setCurrentIndex(index);
}

bool MainLayout::isTabBuilt(int index) const
{
    return index >= 0 && index < int(m_tabBuilt.size()) && m_tabBuilt[size_t(index)];
}

void MainLayout::buildRightPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("rightPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("QWidget#rightPanel { background:white; border-left:1px solid #EEEEEE; }"));
    // Lets eventFilter see the panel's resizes, including each step of the width animation.
    m_panel->installEventFilter(this);

    // Not in a layout: the content keeps the final width while the panel's width animates,
    // so it is clipped rather than squeezed.
    m_panelContent = new QStackedWidget(m_panel);
    m_panelContent->setObjectName(QStringLiteral("rightPanelContent"));
    m_emptyPanel = new QWidget(m_panelContent);
    // The goods and customer panels are built with their tabs.
    m_global = static_cast<GlobalRightPanel *>(_buildGlobalDashboardRightPanel());
    m_panelContent->addWidget(m_emptyPanel);
    m_panelContent->addWidget(m_global);

    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(kPanelAnimationMs);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step fixes the panel's width. The resize that follows reaches eventFilter,
    // which places the content again.
    connect(m_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_panel->setFixedWidth(v.toInt()); });
}

QWidget *MainLayout::_buildDynamicPanelContent(int tab) const
{
    // Only the goods and member tabs have a factory name. Any other tab gets an empty name.
    const QString name = tab == MainController::TabBarang   ? QStringLiteral("ProductRightPanel")
                         : tab == MainController::TabMember ? QStringLiteral("MemberRightPanel")
                                                            : QString();
    // A missing factory entry gives a plain QWidget. It has no parent until ensurePanel adds it to
    // the content stack.
    QWidget *w = !name.isEmpty() && ScreenFactories::has(name)
                     ? ScreenFactories::build(name, {{QStringLiteral("asTab"), true}})
                     : nullptr;
    if (!w)
        w = new QWidget();
    // A name the factory already set is kept; otherwise the tab's factory name is used.
    w->setObjectName(w->objectName().isEmpty() ? name : w->objectName());
    return w;
}

QWidget *MainLayout::_buildGlobalDashboardRightPanel()
{
    return new GlobalRightPanel(m_main, m_home);
}

QWidget *MainLayout::tabScreen(int index)
{
    ensureTab(index);
    return m_tabs->widget(index);
}

QWidget *MainLayout::ensurePanel(int tab)
{
    // A reference to the member pointer, so the built widget is stored in its slot. Every tab
    // other than TabBarang maps to the member slot, and onTabChanged only passes TabBarang or
    // TabMember.
    QWidget *&panel = tab == MainController::TabBarang ? m_productPanel : m_memberPanel;
    if (!panel) {
        panel = _buildDynamicPanelContent(tab);
        m_panelContent->addWidget(panel);
    }
    return panel;
}

QWidget *MainLayout::rightPanelContent() const
{
    return m_panelContent->currentWidget();
}

void MainLayout::onTabChanged()
{
    // Without a controller the layout falls back to tab 0.
    const int tab = m_main ? m_main->currentTab.get() : 0;
    // An out-of-range tab leaves the tab area as it is, but the panel below is still updated.
    if (tab >= 0 && tab < m_tabs->count()) {
        ensureTab(tab);
        m_tabs->setCurrentIndex(tab);
    }

    QWidget *content = m_global;
    if (tab == MainController::TabKasir)
        content = m_emptyPanel;
    else if (tab == MainController::TabBarang || tab == MainController::TabMember)
        content = ensurePanel(tab);
    m_panelContent->setCurrentWidget(content);

    const int target = MainController::rightPanelWidth(tab);
    // Skips the restart only when the width is already settled at the target. If an animation is
    // running, it is restarted even toward the same width.
    if (target == m_targetWidth && m_anim->state() != QAbstractAnimation::Running)
        return;
    m_targetWidth = target;
    // The content takes the final width before the animation begins, so a growing panel reveals it
    // rather than squeezing it.
    placePanelContent();
    m_anim->stop();
    // The animation starts from the panel's current width, so a tab change during an animation
    // carries on from where the panel is.
    m_anim->setStartValue(m_panel->width());
    m_anim->setEndValue(target);
    m_anim->start();
}

void MainLayout::placePanelContent()
{
    // Only the height follows the panel. The width stays at the target throughout the animation.
    m_panelContent->setGeometry(0, 0, m_targetWidth, m_panel->height());
}

bool MainLayout::eventFilter(QObject *obj, QEvent *ev)
{
    // Runs on every resize of the panel, including window height changes, so the content always
    // matches the panel's height.
    if (obj == m_panel && ev->type() == QEvent::Resize)
        placePanelContent();
    return QWidget::eventFilter(obj, ev);
}
