#include "ui/snackbar_host.h"

#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

SnackbarHost::SnackbarHost(QWidget *window) : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackbarHost::dismissCurrent);
    // Application-wide: the host must see dialogs opening and closing, and the back buttons in
    // any window, not only in the main one. Esc comes through the key router.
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
    // A window of its own: a child of the main window is covered by every dialog, and a child
    // of a dialog is squeezed to the dialog's width.
    auto *frame = new QFrame(m_window, Qt::ToolTip | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("snackbar"));
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    // Rounded by a mask, not by a translucent window: without a compositor an X server shows a
    // translucent window's clear pixels black.
    frame->setAutoFillBackground(true);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The rounded, tinted card is a child, drawn over the window's own plain background.
    auto *window = new QHBoxLayout(frame);
    window->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(frame);
    card->setObjectName(QStringLiteral("snackbarCard"));
    window->addWidget(card);
    card->setStyleSheet(QStringLiteral("QFrame#snackbarCard { background: rgba(%1,%2,%3,%4); border-radius: 10px; }"
                                       "QLabel { color: %5; background: transparent; }")
                            .arg(bg.red())
                            .arg(bg.green())
                            .arg(bg.blue())
                            .arg(bg.alpha())
                            .arg(fg.name()));
    auto *outer = new QHBoxLayout(card);
    outer->setContentsMargins(16, 10, 16, 10);
    outer->setSpacing(12);
    if (!msg.icon.isEmpty())
        outer->addWidget(Icons::label(msg.icon, fg, 22, card), 0, Qt::AlignVCenter);
    auto *lay = new QVBoxLayout();
    lay->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(lay, 1);
    auto *title = new QLabel(msg.title, card);
    title->setObjectName(QStringLiteral("snackbarTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setWordWrap(true);
    auto *body = new QLabel(msg.message, card);
    body->setObjectName(QStringLiteral("snackbarText"));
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

// The innermost modal dialog, else an active dialog; null when the user looks at the main window.
// `leaving` is a window being hidden.
QWidget *SnackbarHost::activeDialog(const QWidget *leaving) const
{
    auto usable = [this, leaving](QWidget *w) {
        return w && w != leaving && w != m_window && w != m_current && w->isVisible() &&
               w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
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
    if (QWidget *active = QApplication::activeWindow(); usable(active) && qobject_cast<QDialog *>(active))
        return active;
    return nullptr;
}

namespace {

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// What the user reads or presses in a dialog: the message must not lie on any of it.
QList<QRect> controlsOf(const QWidget *dialog)
{
    QList<QRect> out;
    // The window's own title bar, where the platform draws one.
    const QRect frame = dialog->frameGeometry();
    const QRect client = dialog->geometry();
    if (client.top() > frame.top())
        out << QRect(frame.left(), frame.top(), frame.width(), client.top() - frame.top());
    for (const QWidget *w : dialog->findChildren<QWidget *>()) {
        if (w->window() != dialog || !w->isVisibleTo(dialog) || w->width() <= 0 || w->height() <= 0)
            continue;
        const auto *label = qobject_cast<const QLabel *>(w);
        const bool control = (label && (!label->text().isEmpty() || !label->pixmap().isNull())) ||
                             qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
                             qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
                             qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QProgressBar *>(w);
        if (!control)
            continue;
        // Only the part that shows: a label scrolled half out of a form covers no more.
        const QRect shown = w->visibleRegion().boundingRect();
        if (!shown.isEmpty())
            out << shown.translated(w->mapToGlobal(QPoint(0, 0)));
    }
    return out;
}

// The width the text takes on one line, padding and icon included.
int widthNeeded(const QFrame *frame)
{
    const auto *card = frame->findChild<QFrame *>(QStringLiteral("snackbarCard"));
    int text = 0;
    int icon = 0;
    for (const QLabel *l : card->findChildren<QLabel *>()) {
        const QString name = l->objectName();
        if (name != QLatin1String("snackbarTitle") && name != QLatin1String("snackbarText")) {
            icon = l->sizeHint().width() + card->layout()->spacing();
            continue;
        }
        for (const QString &line : l->text().split(QLatin1Char('\n')))
            text = qMax(text, l->fontMetrics().horizontalAdvance(line));
    }
    const QMargins m = card->layout()->contentsMargins();
    return text + icon + m.left() + m.right() + 4;
}

} // namespace

void SnackbarHost::placeLater()
{
    if (m_placePending)
        return;
    m_placePending = true;
    QTimer::singleShot(0, this, [this] {
        m_placePending = false;
        place();
        if (m_current)
            m_current->raise();
    });
}

// At the top of the main window as wide as the text needs; while a dialog is up, clear of its
// title, text, fields and buttons: above it, in a free band inside it, below it or beside it.
void SnackbarHost::place(const QWidget *leaving)
{
    if (!m_current || !m_window)
        return;
    const QRect main = globalRect(m_window);
    const int widest = qMax(120, main.width() - 32);
    const int wanted = qMin(widest, qMax(kMinWidth, widthNeeded(m_current)));
    QLayout *lay = m_current->layout();
    lay->activate();
    auto sized = [lay](int width) {
        return QRect(0, 0, width,
                     lay->hasHeightForWidth() ? lay->totalHeightForWidth(width) : lay->totalSizeHint().height());
    };
    QRect r = sized(wanted);
    r.moveTo(main.center().x() - r.width() / 2, main.top() + 16);

    if (QWidget *dlg = activeDialog(leaving); dlg && r.intersects(dlg->frameGeometry()))
        r = clearOfDialog(dlg, r, main, sized);
    m_current->setFixedSize(r.size());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(r.size())), 10, 10);
    m_current->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_current->move(r.topLeft());
}

namespace {

// How much of the controls the rectangle would hide.
qint64 covered(const QRect &r, const QList<QRect> &controls)
{
    const QRect room = r.adjusted(-4, -4, 4, 4);
    qint64 area = 0;
    for (const QRect &c : controls)
        if (const QRect i = room.intersected(c); !i.isEmpty())
            area += qint64(i.width()) * i.height();
    return area;
}

} // namespace

// Above the dialog when there is room, else wherever in the main window it hides the least of
// the dialog's controls (nothing, where the dialog has a free band or room beside it), nearest
// the top; narrower, down to the readable width, only when that is what frees the controls.
QRect SnackbarHost::clearOfDialog(const QWidget *dlg, const QRect &top, const QRect &main,
                                  const std::function<QRect(int)> &sized) const
{
    const QRect box = dlg->frameGeometry();
    const QRect inMain = main.adjusted(8, 8, -8, -8);
    QRect above = top;
    above.moveBottom(box.top() - 8);
    if (inMain.contains(above))
        return above;
    const QList<QRect> controls = controlsOf(dlg);
    QRect best = top;
    qint64 bestCost = covered(top, controls);
    qint64 bestDistance = 0;
    QList<QRect> shapes{top};
    if (top.width() > kMinWidth)
        shapes << sized(kMinWidth);
    for (const QRect &shape : shapes) {
        if (bestCost == 0)
            break;
        for (int y = inMain.top(); y + shape.height() <= inMain.bottom(); y += 4) {
            for (int x = inMain.left(); x + shape.width() <= inMain.right(); x += 8) {
                const QRect c(QPoint(x, y), shape.size());
                const qint64 cost = covered(c, controls);
                const qint64 distance = qint64(qAbs(y - top.top())) * 4 + qAbs(c.center().x() - top.center().x());
                if (cost < bestCost || (cost == bestCost && distance < bestDistance)) {
                    best = c;
                    bestCost = cost;
                    bestDistance = distance;
                }
            }
        }
    }
    return best;
}

// On a screen of the main window the back step closes the message first; in a dialog it is the
// dialog's own, so Esc and "Batal" never stop working while a message shows.
bool SnackbarHost::onScreen(const QObject *obj) const
{
    auto *widget = qobject_cast<const QWidget *>(obj);
    return widget && widget->window() == m_window && !activeDialog();
}

bool SnackbarHost::takeKey(QWidget *target, QKeyEvent *key)
{
    if (!m_current || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !onScreen(target))
        return false;
    // Esc's shortcut check is claimed too, so no shortcut fires; its press closes the message.
    if (key->type() == QEvent::KeyPress && !key->isAutoRepeat())
        dismissCurrent();
    return true;
}

bool SnackbarHost::eventFilter(QObject *obj, QEvent *ev)
{
    if (!m_current)
        return QObject::eventFilter(obj, ev);
    auto *widget = qobject_cast<QWidget *>(obj);
    switch (ev->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        // A window opening, moving or growing: keep clear of it and above it. A dialog's layout
        // also settles after it shows, so a child's move counts too.
        if (widget && widget != m_current && widget->window() != m_current.data() &&
            (widget->isWindow() || qobject_cast<QDialog *>(widget->window())))
            placeLater();
        break;
    case QEvent::Hide:
        if (widget && widget->isWindow() && widget != m_current) {
            place(widget);
            placeLater();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (onScreen(obj) && isBackStep(qobject_cast<QAbstractButton *>(obj))) {
            dismissCurrent();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, ev);
}
