#include "ui/wheel_rule.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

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
    using QObject::QObject;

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

} // namespace

void WheelRule::install()
{
    if (s_filter || !qApp)
        return;
    s_filter = new WheelFilter(qApp);
    qApp->installEventFilter(s_filter);
}
