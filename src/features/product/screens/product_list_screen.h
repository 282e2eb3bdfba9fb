#pragma once
// The product page: title bar with search, the stock tabs, the goods list and "+".
// As tab 4 of the main layout its back arrow does nothing; pushed from the home menu it
// goes back one screen.
#include <QWidget>

class ProductController;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

class ProductListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductListScreen(bool asTab = false, QWidget *parent = nullptr);

    ProductController *controller() const { return m_controller; }
    bool isTab() const { return m_asTab; }

    static QString toTitleCase(const QString &text);
    static QString formatAngka(const QVariant &value);

    // The add-product dialog opened by "+", while it is open.
    QWidget *addDialog() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildAppBar();
    void updateSearchMode();
    void updateBody();
    void openAddDialog();
    void placeFab();
    void applyColours();

    ProductController *m_controller;
    bool m_asTab;
    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchToggle = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_fab = nullptr;
    QWidget *m_dialog = nullptr;
};
