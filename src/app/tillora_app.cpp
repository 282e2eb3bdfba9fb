/*
 * Runs the program's single main window: a stacked widget holding the navigation pages, plus the
 * snack bar host and the dialog port. The constructor sizes the window, installs itself and its
 * helpers as program-wide ports, wires the features, applies the theme and opens the login screen.
 * push, replaceAll and their widget forms add a page on top or clear the stack first; pop and
 * popWidget remove pages from the top and delete them later.
 */
#include "app/tillora_app.h"

#include "app/feature_wiring.h"
#include "app/screen_catalog.h"
#include "ui/screen_factories.h"
#include "features/pos/screens/sale_success_popup.h"
#include "features/shift/screens/widget_shift_dialogs.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "ui/desktop_print_service.h"
#include "ui/snackbar_host.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"
#include "ui/wheel_rule.h"
#include "ui/widget_dialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

namespace {
// Set by the constructor, and cleared by the destructor only while it still points at this window.
TilloraApp *g_instance = nullptr;
}

TilloraApp::TilloraApp(QWidget *parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_snackbars(new SnackbarHost(this)),
      m_dialogs(std::make_unique<WidgetDialogs>(this))
{
    g_instance = this;
    setWindowTitle(QStringLiteral("TENDREL"));
    setCentralWidget(m_stack);
    // 1280x800 where it fits; a 1366x768 or 1280x720 screen gets its whole available area.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // boundedTo clips each side to the available area. On a 1920x1040 area the window is
        // 1280x800, placed at x 320 along the top. On a 1366x728 area it is 1280x728, and because
        // 728 is within 40 of 728 it is maximized.
        const QSize want = QSize(1280, 800).boundedTo(avail.size());
        resize(want);
        move(avail.topLeft() + QPoint((avail.width() - want.width()) / 2, 0));
        if (want.height() >= avail.height() - 40)
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(1280, 720);
    }

    // The ports and wiring are installed before any screen is built below, so each screen finds
    // them already set.
    Navigation::setPort(this);
    Dialogs::setPort(m_dialogs.get());
    DesktopPrintService::install();
    WheelRule::install();
    FeatureWiring::install();
    SaleSuccessPopup::pasangKeKasir();
    WidgetShiftDialogs::pasang(this);
    Snackbar::setSink([this](const SnackMessage &m) { m_snackbars->enqueue(m); },
                      [this] { m_snackbars->closeAll(); });

    auto *theme = Registry::put<ThemeController>();
    connect(theme, &ThemeController::themeChanged, this, &TilloraApp::applyTheme);
    applyTheme();

    // Names must be defined before replaceAll builds the login screen by name.
    ScreenCatalog::defineAll();
    replaceAll(QStringLiteral("LoginScreen"), {});
}

TilloraApp::~TilloraApp()
{
    if (Navigation::port() == this)
        Navigation::setPort(nullptr);
    if (Dialogs::port() == m_dialogs.get())
        Dialogs::setPort(nullptr);
    Snackbar::clearSink();
    if (g_instance == this)
        g_instance = nullptr;
}

TilloraApp *TilloraApp::instance()
{
    return g_instance;
}

void TilloraApp::applyTheme()
{
    if (auto *theme = Registry::find<ThemeController>())
        ThemeStyle::apply(theme->themeData());
}

void TilloraApp::push(const QString &screen, const QVariantMap &args)
{
    pushWidget(ScreenFactories::build(screen, args, m_stack));
}

void TilloraApp::pop()
{
    // With one page or none nothing is removed, so the bottom page always stays.
    if (m_stack->count() <= 1)
        return;
    QWidget *top = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(top);
    // deleteLater defers the deletion to the event loop, so a page can pop itself from inside its
    // own slot.
    top->deleteLater();
    m_stack->setCurrentIndex(m_stack->count() - 1);
}

void TilloraApp::replaceAll(const QString &screen, const QVariantMap &args)
{
    replaceAllWidget(ScreenFactories::build(screen, args, m_stack));
}

int TilloraApp::depth() const
{
    return m_stack->count();
}

void TilloraApp::pushWidget(QWidget *w)
{
    m_stack->addWidget(w);
    m_stack->setCurrentWidget(w);
}

void TilloraApp::replaceAllWidget(QWidget *w)
{
    while (m_stack->count() > 0) {
        QWidget *old = m_stack->widget(0);
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    pushWidget(w);
}

void TilloraApp::popWidget(QWidget *w)
{
    const int idx = m_stack->indexOf(w);
    if (idx < 0)
        return;
    // Removes pages from the top down to and including w. With pages A, B, C, D and w = B, pages
    // B, C and D go and A becomes current.
    while (m_stack->count() > idx) {
        QWidget *top = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(top);
        top->deleteLater();
    }
    if (m_stack->count() > 0)
        m_stack->setCurrentIndex(m_stack->count() - 1);
}

QWidget *TilloraApp::currentScreen() const
{
    return m_stack->currentWidget();
}
