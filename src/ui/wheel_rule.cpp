#include "ui/wheel_rule.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

namespace {

constexpr const char *kDiikuti = "_aturanRodaDiikuti";
constexpr const char *kLewatKlik = "_aturanRodaLewatKlik";
constexpr const char *kSebelum = "_aturanRodaFokusSebelum";

void kembalikanFokus(QComboBox *combo);

// The drop-down or spin box a wheel over `w` would change (a spin box's own line edit too).
QWidget *valueWidget(QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
    return nullptr;
}

class WheelFilter : public QObject {
public:
    explicit WheelFilter(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            if (qobject_cast<QComboBox *>(now) && old && !now->isAncestorOf(old) && !old->isAncestorOf(now)
                && old->window() == now->window())
                now->setProperty(kSebelum, QVariant::fromValue(QPointer<QWidget>(old)));
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Qt gives a wheel-focus widget the focus before any filter sees the turn: such fields
        // take the focus by click and Tab only.
        if (event->type() == QEvent::Polish) {
            if (valueWidget(widget) == widget && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            if (auto *combo = qobject_cast<QComboBox *>(widget); combo && !combo->property(kDiikuti).toBool()) {
                combo->setProperty(kDiikuti, true);
                connect(combo, &QComboBox::activated, this, [combo] { kembalikanFokus(combo); });
            }
            return false;
        }
        // How the drop-down got the focus, its own popup closing aside.
        if (event->type() == QEvent::FocusIn && qobject_cast<QComboBox *>(widget)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                widget->setProperty(kLewatKlik, reason == Qt::MouseFocusReason);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *field = valueWidget(widget);
        if (!field || field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()))
            return false;
        // The page under the field takes the turn.
        for (QWidget *p = field->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                break;
            }
        return true;
    }
};

QPointer<WheelFilter> s_filter;

// A choice made by the mouse hands the focus back to where it was (or to nobody), so the
// next turn of the wheel with the pointer still over the drop-down changes nothing. One
// reached by Tab keeps it: the keyboard goes on from there.
void kembalikanFokus(QComboBox *combo)
{
    if (!combo->property(kLewatKlik).toBool())
        return;
    QPointer<QComboBox> c(combo);
    QTimer::singleShot(0, combo, [c] {
        // The window's focus widget, even while the closing popup leaves the window inactive.
        if (!c || c->window()->focusWidget() != c || c->view()->isVisible())
            return;
        c->setProperty(kLewatKlik, false);
        const QPointer<QWidget> sebelum = c->property(kSebelum).value<QPointer<QWidget>>();
        if (sebelum && sebelum->isVisible() && sebelum->isEnabled() && sebelum->window() == c->window()
            && sebelum->focusPolicy() != Qt::NoFocus)
            sebelum->setFocus(Qt::OtherFocusReason);
        else
            c->clearFocus();
    });
}

} // namespace

void WheelRule::install()
{
    if (s_filter || !qApp)
        return;
    s_filter = new WheelFilter(qApp);
    qApp->installEventFilter(s_filter);
}
