#pragma once
// The root view: the program's one window with its navigation stack and snack bars.
#include "platform/navigation.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QStackedWidget;
class SnackbarHost;
class WidgetDialogs;

class TilloraApp : public QMainWindow, public Navigation::Port {
    Q_OBJECT
public:
    explicit TilloraApp(QWidget *parent = nullptr);
    ~TilloraApp() override;

    static TilloraApp *instance();

    // Navigation::Port
    void push(const QString &screen, const QVariantMap &args) override;
    void pop() override;
    void replaceAll(const QString &screen, const QVariantMap &args) override;
    int depth() const override;
    QWidget *current() const override { return currentScreen(); }

    // Widget-level navigation for screens that build their own pages.
    void pushWidget(QWidget *w);
    void replaceAllWidget(QWidget *w);
    // Pops `w` (and everything above it) off the stack.
    void popWidget(QWidget *w);
    QWidget *currentScreen() const;

    SnackbarHost *snackbars() const { return m_snackbars; }

private:
    void applyTheme();

    QStackedWidget *m_stack;
    SnackbarHost *m_snackbars;
    std::unique_ptr<WidgetDialogs> m_dialogs;
};
