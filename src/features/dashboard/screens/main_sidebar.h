/*
 * SidebarItem is one tab's button that remembers the look it last applied, so setSelected can skip
 * restyling that changes nothing. MainSidebar keeps its items by tab index and restyles them when
 * the tab or theme colour changes.
 */
#pragma once
// The main layout's sidebar: the brand, the eleven entries in four groups and the LAN
// server's state at the foot.
#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class MainController;
class ThemeController;
class LocalServerController;
class QLabel;
class QVBoxLayout;

class SidebarItem : public QPushButton {
    Q_OBJECT
public:
    SidebarItem(int index, const QString &caption, const QString &icon, QWidget *parent = nullptr);
    int index() const { return m_index; }
    QString caption() const { return m_caption; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, const QColor &theme);

private:
    int m_index;
    QString m_caption;
    QString m_icon;
    // m_selected and m_theme hold the last look applied, and setSelected compares against them
    // before doing any work.
    bool m_selected = false;
    // Stays false until the first setSelected call, so that call always styles the item.
    bool m_styled = false;
    QColor m_theme;
    QLabel *m_iconLabel;
    QLabel *m_text;
};

class MainSidebar : public QWidget {
    Q_OBJECT
public:
    MainSidebar(MainController *main, ThemeController *theme, LocalServerController *server,
                QWidget *parent = nullptr);

    SidebarItem *item(int index) const;
    QLabel *serverCaption() const { return m_serverText; }

private:
    QWidget *_menuGroup(const QString &caption, const QList<int> &tabs);
    SidebarItem *_sidebarItem(int index);
    void refreshSelection();
    void refreshBrand();
    void refreshServer(bool running);

    QPointer<MainController> m_main;
    QPointer<ThemeController> m_theme;
    QPointer<LocalServerController> m_server;
    // Indexed by tab number. A slot can be null if no group created that item.
    QList<SidebarItem *> m_items;
    QLabel *m_brandBadge = nullptr;
    QLabel *m_brandName = nullptr;
    QLabel *m_serverDot = nullptr;
    QLabel *m_serverText = nullptr;
};
