#include "ui/snackbar_host.h"

#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

SnackbarHost::SnackbarHost(QWidget *window) : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackbarHost::dismissCurrent);
    // Application-wide: the host must see dialogs opening and closing, and the back step in any
    // window, not only in the main one.
    qApp->installEventFilter(this);
}

SnackbarHost::~SnackbarHost() = default;

QColor SnackbarHost::background(Tone tone)
{
    switch (tone) {
    case Tone::Red:
        return QColor(QStringLiteral("#D32F2F"));
    case Tone::Orange:
        return QColor(QStringLiteral("#F57C00"));
    case Tone::Green:
        return QColor(QStringLiteral("#388E3C"));
    case Tone::Blue:
        return QColor(QStringLiteral("#1976D2"));
    case Tone::Primary:
        if (auto *t = Registry::find<ThemeController>())
            return t->themeColor.get();
        return QColor(QStringLiteral("#6D28D9"));
    case Tone::Default:
        break;
    }
    return QColor(230, 230, 230, 230); // light translucent grey
}

void SnackbarHost::enqueue(const SnackMessage &msg)
{
    m_queue.enqueue(msg);
    if (!m_current)
        showNext();
}

void SnackbarHost::closeAll()
{
    m_queue.clear();
    m_timer->stop();
    if (m_current)
        m_current->deleteLater();
    m_current = nullptr;
    m_currentText.clear();
}

QString SnackbarHost::currentText() const
{
    return m_currentText;
}

void SnackbarHost::showNext()
{
    if (m_queue.isEmpty() || !m_window)
        return;
    const SnackMessage msg = m_queue.dequeue();
    const QColor bg = background(msg.tone);
    const QColor fg = msg.textColor.isValid() ? msg.textColor
                                              : (msg.tone == Tone::Default ? QColor(33, 33, 33) : QColor(Qt::white));
    auto *frame = new QFrame(target());
    frame->setObjectName(QStringLiteral("snackbar"));
    frame->setStyleSheet(QStringLiteral("QFrame#snackbar { background: rgba(%1,%2,%3,%4); border-radius: 10px; }"
                                        "QLabel { color: %5; background: transparent; }")
                             .arg(bg.red())
                             .arg(bg.green())
                             .arg(bg.blue())
                             .arg(bg.alpha())
                             .arg(fg.name()));
    auto *outer = new QHBoxLayout(frame);
    outer->setContentsMargins(16, 10, 16, 10);
    outer->setSpacing(12);
    if (!msg.icon.isEmpty())
        outer->addWidget(Icons::label(msg.icon, fg, 22, frame), 0, Qt::AlignVCenter);
    auto *lay = new QVBoxLayout();
    lay->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(lay, 1);
    auto *title = new QLabel(msg.title, frame);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    auto *body = new QLabel(msg.message, frame);
    body->setWordWrap(true);
    lay->addWidget(title);
    lay->addWidget(body);
    m_current = frame;
    m_currentText = msg.title + QLatin1Char('\n') + msg.message;
    place();
    frame->show();
    frame->raise();
    m_timer->start(msg.durationMs > 0 ? msg.durationMs : 3000);
}

void SnackbarHost::dismissCurrent()
{
    m_timer->stop();
    if (m_current)
        m_current->deleteLater();
    m_current = nullptr;
    m_currentText.clear();
    showNext();
}

bool SnackbarHost::isBackStep(const QAbstractButton *button)
{
    if (!button)
        return false;
    if (button->property("backStep").toBool() || button->toolTip() == QLatin1String("Kembali") ||
        button->objectName() == QLatin1String("backButton") || button->objectName() == QLatin1String("tombolKembali"))
        return true;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    return text == QLatin1String("Batal") || text == QLatin1String("Tutup") || text == QLatin1String("Kembali");
}

// The window the user looks at: the innermost modal dialog, else the active window, else the
// main window. `leaving` is a window being hidden, which must not take the snack bar with it.
QWidget *SnackbarHost::target(const QWidget *leaving) const
{
    auto usable = [leaving](QWidget *w) {
        return w && w != leaving && w->isVisible() && !(w->windowType() == Qt::Popup) &&
               !(w->windowType() == Qt::ToolTip);
    };
    if (QWidget *modal = QApplication::activeModalWidget(); usable(modal))
        return modal;
    // A modal dialog that is still opening is not on the modal stack yet, but it is visible.
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        auto *dlg = qobject_cast<QDialog *>(w);
        if (dlg && dlg->isModal() && usable(dlg) && dlg->isActiveWindow())
            return dlg;
    }
    if (QWidget *active = QApplication::activeWindow();
        usable(active) && active != m_window && qobject_cast<QDialog *>(active))
        return active;
    return m_window;
}

void SnackbarHost::follow(const QWidget *leaving)
{
    if (!m_current)
        return;
    QWidget *to = target(leaving);
    if (!to)
        return;
    if (m_current->parentWidget() != to) {
        m_current->setParent(to);
        place();
        m_current->show();
    }
    m_current->raise();
}

void SnackbarHost::place()
{
    if (!m_current)
        return;
    QWidget *host = m_current->parentWidget();
    if (!host)
        return;
    const int w = qMin(560, host->width() - 32);
    m_current->setFixedWidth(qMax(qMin(200, host->width()), w));
    m_current->adjustSize();
    m_current->move((host->width() - m_current->width()) / 2, 16);
}

bool SnackbarHost::eventFilter(QObject *obj, QEvent *ev)
{
    if (!m_current)
        return QObject::eventFilter(obj, ev);
    auto *widget = qobject_cast<QWidget *>(obj);
    switch (ev->type()) {
    case QEvent::Resize:
        if (widget && widget == m_current->parentWidget())
            place();
        break;
    case QEvent::ChildAdded:
        if (widget && widget == m_current->parentWidget())
            QTimer::singleShot(0, this, [this] {
                if (m_current)
                    m_current->raise();
            });
        break;
    case QEvent::Show:
        if (widget && widget->isWindow() && widget != m_current)
            QTimer::singleShot(0, this, [this] { follow(); });
        break;
    case QEvent::Hide:
        // Re-home before the window goes, or a closing dialog would take the message with it.
        if (widget && widget->isWindow() && widget == m_current->window())
            follow(widget);
        break;
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(ev);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Claim Esc, so no shortcut fires; the key press that follows closes the snack bar.
            ev->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(ev);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                dismissCurrent();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (isBackStep(qobject_cast<QAbstractButton *>(obj))) {
            dismissCurrent();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, ev);
}
