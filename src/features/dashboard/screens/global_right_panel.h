#pragma once
// The right-hand panel of most tabs: the shop, the clock line, the newest sales and the
// goods lowest in stock.
#include <QPointer>
#include <QWidget>

class MainController;
class HomeController;
class QLabel;
class QVBoxLayout;

class GlobalRightPanel : public QWidget {
    Q_OBJECT
public:
    GlobalRightPanel(MainController *main, HomeController *home, QWidget *parent = nullptr);

    // The rows shown now (their widgets carry the object names "recentRow" / "lowStockRow").
    QWidget *recentList() const { return m_recent; }
    QWidget *lowStockList() const { return m_lowStock; }

private:
    QWidget *header();
    QWidget *listSection(const QString &title, QWidget *&list);
    void refreshShop();
    void refreshRecent();
    void refreshLowStock();
    static void clear(QWidget *list);

    QPointer<MainController> m_main;
    QPointer<HomeController> m_home;
    QLabel *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_clock = nullptr;
    QWidget *m_recent = nullptr;
    QWidget *m_lowStock = nullptr;
};
