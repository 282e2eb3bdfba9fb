#include "ui/snackbar_host.h"

#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

SnackbarHost::SnackbarHost(QWidget *window) : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackbarHost::dismissCurrent);
    window->installEventFilter(this);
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
    auto *frame = new QFrame(m_window);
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
    if (m_current)
        m_current->deleteLater();
    m_current = nullptr;
    m_currentText.clear();
    showNext();
}

void SnackbarHost::place()
{
    if (!m_current || !m_window)
        return;
    const int w = qMin(560, m_window->width() - 32);
    m_current->setFixedWidth(qMax(200, w));
    m_current->adjustSize();
    m_current->move((m_window->width() - m_current->width()) / 2, 16);
}

bool SnackbarHost::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_window && ev->type() == QEvent::Resize)
        place();
    if (obj == m_window && ev->type() == QEvent::ChildAdded && m_current)
        QTimer::singleShot(0, this, [this] {
            if (m_current)
                m_current->raise();
        });
    return QObject::eventFilter(obj, ev);
}
