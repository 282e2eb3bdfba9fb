/*
 * Resizes a dialog to the height its layout, and optionally its scrolled content, needs, capped to
 * the available area of the screen it belongs to. A visible window is then recentred and kept on
 * screen. fitLater runs fit from the event loop and skips a dialog that has been deleted in the
 * meantime.
 */
#include "ui/dialog_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace DialogFit {

QRect availableArea(const QWidget *window)
{
    // A child dialog is measured against its parent window's screen, because the dialog may not
    // have a screen yet; 1280x720 is the last fallback when there is no screen at all.
    const QWidget *anchor = window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen *s = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 720);
}

void fit(QWidget *dialog, QWidget *content, int width)
{
    if (!dialog)
        return;
    // Layouts are activated first so the size hints count boxes that were just shown or hidden.
    if (QLayout *l = dialog->layout())
        l->activate();
    if (content && content->layout())
        content->layout()->activate();
    const QRect avail = availableArea(dialog);
    // Room for the window frame a desktop draws around a dialog.
    const int frame = dialog->isWindow() ? qMax(0, dialog->frameGeometry().height() - dialog->height()) : 0;
    // With a 30 px title bar on a 1040 px area, maxH is 1010.
    const int maxH = avail.height() - frame;
    int w = width > 0 ? width : dialog->sizeHint().width();
    w = qMin(w, avail.width());
    int h = dialog->sizeHint().height();
    if (content && content != dialog) {
        // Inside a scroll area the dialog's own hint does not see the content's height.
        const int outside = dialog->height() - content->parentWidget()->height();
        const int contentH =
            content->layout() ? content->layout()->totalHeightForWidth(content->width()) : content->sizeHint().height();
        h = qMax(h, qMax(contentH, content->sizeHint().height()) + qMax(0, outside));
    }
    h = qMin(h, maxH);
    const QPoint centre = dialog->geometry().center();
    dialog->resize(w, h);
    if (dialog->isWindow() && dialog->isVisible()) {
        QRect g = dialog->geometry();
        g.moveCenter(centre);
        // Keep it on the screen.
        g.moveTop(qBound(avail.top() + frame, g.top(), qMax(avail.top() + frame, avail.bottom() - g.height())));
        g.moveLeft(qBound(avail.left(), g.left(), qMax(avail.left(), avail.right() - g.width())));
        dialog->move(g.topLeft());
    }
}

void fitLater(QWidget *dialog, QWidget *content, int width)
{
    QPointer<QWidget> d = dialog;
    QPointer<QWidget> c = content;
    QTimer::singleShot(0, dialog, [d, c, width] {
        if (d)
            fit(d, c ? c.data() : nullptr, width);
    });
}

} // namespace DialogFit
