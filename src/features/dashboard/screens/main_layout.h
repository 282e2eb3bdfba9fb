#pragma once
// The desktop shell after login: the sidebar, the tab area of eleven screens, each built when
// it is first shown (or first asked for), and the right-hand panel whose width and content
// follow the tab.
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class MainSidebar;
class GlobalRightPanel;
class QStackedWidget;
class QVariantAnimation;

class MainLayout : public QWidget {
    Q_OBJECT
public:
    // Factory names of the tab screens, by tab index.
    static const QStringList &tabScreenNames();

    explicit MainLayout(QWidget *parent = nullptr);

    MainController *mainController() const { return m_main; }
    HomeController *homeController() const { return m_home; }
    MainSidebar *sidebar() const { return m_sidebar; }
    QStackedWidget *tabArea() const { return m_tabs; }
    // The tab's screen, built now when it has not been shown yet.
    QWidget *tabScreen(int index);
    bool isTabBuilt(int index) const;
    QWidget *rightPanel() const { return m_panel; }
    QWidget *rightPanelContent() const;
    GlobalRightPanel *globalPanel() const { return m_global; }
    int rightPanelTargetWidth() const { return m_targetWidth; }
    QVariantAnimation *panelAnimation() const { return m_anim; }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QWidget *_buildDesktopSidebar();
    void buildTabs();
    void ensureTab(int index);
    void buildRightPanel();
    QWidget *ensurePanel(int tab);
    QWidget *_buildDynamicPanelContent(int tab) const;
    QWidget *_buildGlobalDashboardRightPanel();
    void onTabChanged();
    void placePanelContent();

    QPointer<MainController> m_main;
    QPointer<HomeController> m_home;
    MainSidebar *m_sidebar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QWidget *m_panel = nullptr;
    QStackedWidget *m_panelContent = nullptr;
    std::vector<bool> m_tabBuilt;
    QWidget *m_emptyPanel = nullptr;
    QWidget *m_productPanel = nullptr;
    QWidget *m_memberPanel = nullptr;
    GlobalRightPanel *m_global = nullptr;
    QVariantAnimation *m_anim = nullptr;
    int m_targetWidth = 0;
};
