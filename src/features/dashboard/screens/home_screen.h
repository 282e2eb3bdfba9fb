#pragma once
// Tab 0 of the main layout: greets the shop, shows the day's figures and offers the menu
// of ten tiles. Wider than 800 px it shows the desktop form, otherwise the narrow form.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class HomeController;
class QStackedWidget;
class RxSignal;
class SummaryCard;
class QLabel;

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    struct MenuEntry {
        QString title;
        QString desktopSubtitle;
        QString narrowSubtitle;
        QString icon;
        QColor color;
        QString rightsKey;
        int tab;        // tab switched to, or -1
        QString screen; // screen pushed, or ""
        bool reloadOnClose;
    };
    static const QList<MenuEntry> &menu();
    // Forms switch at this tab width: wider shows the desktop form.
    static constexpr int kDesktopMinWidth = 801;

    explicit HomeScreen(QWidget *parent = nullptr);

    bool isDesktopForm() const;
    QWidget *desktopForm() const { return m_desktop; }
    QWidget *narrowForm() const { return m_narrow; }
    void _handleMenuTap(const QString &title);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *_buildDesktopLayout();
    QWidget *_buildMobileLayout();
    SummaryCard *_buildDesktopSummaryCard(const QString &caption, const QString &icon, std::function<QString()> value,
                                          const QString &subtitle, const QColor &accent,
                                          const QList<RxSignal *> &sources);
    SummaryCard *_buildMobileSummaryCard(const QString &caption, const QString &icon, std::function<QString()> value,
                                         const QColor &accent, const QList<RxSignal *> &sources);
    QWidget *_buildDesktopMenuGrid();
    QWidget *_buildMobileMenuGrid();
    QWidget *heading(bool withHint);
    void chooseForm(int width);

    QPointer<HomeController> m_home;
    QStackedWidget *m_forms = nullptr;
    QWidget *m_desktop = nullptr;
    QWidget *m_narrow = nullptr;
};
