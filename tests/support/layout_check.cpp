/*
 * Checks a shown window for layout faults and sets up the offscreen screens such checks run on.
 * faults walks every visible child widget of one window and sends each, by type, to geometry,
 * height, label, button, line-edit, header, cell and scroll-area checks; all of them append one
 * text line per fault to a shared list, and duplicates are dropped at the end. messageFaults runs
 * faults on a message widget, then adds width, placement and overlap checks against the main
 * window and a dialog. useScreens must run before the QApplication is built; screenOfSize and
 * showOn then pick one of those screens by size and show a window on it.
 */
#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace LayoutCheck {

namespace {

// Builds the name each fault line starts with: class name, object name and up to 40 characters of
// visible text (button text, label text or a field's placeholder); a 50-character label shows its
// first 40 and an ellipsis.
QString describe(const QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *e = qobject_cast<const QLineEdit *>(w))
        text = e->placeholderText();
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return QStringLiteral("%1 '%2' \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// isVisibleTo asks whether the widget would show once its window does, so this works before the
// window itself is shown; a widget of zero width or height draws nothing and is skipped.
bool visibleInWindow(const QWidget *w)
{
    return w->isVisibleTo(w->window()) && w->width() > 0 && w->height() > 0;
}

// Matches by pointer; entries whose widget is gone hold null and never match.
bool scrollsOnPurpose(const QWidget *w, const Options &o)
{
    for (const auto &p : o.scrollsOnPurpose)
        if (p && p == w)
            return true;
    return false;
}

// The nearest scrolling container (scroll area or item view) whose viewport holds `w`.
QAbstractScrollArea *scrollerOf(const QWidget *w)
{
    // Stops at the window, so a scroll area in an enclosing window is never taken.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            return area;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

// Text with line breaks is as wide as its widest line: "Total\nRp 10.000" measures "Rp 10.000".
int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// The placeholder keeps "&&" out of the single-"&" removal: "Save && &Close" becomes "Save &
// Close".
QString shownButtonText(QString text)
{
    // A single "&" marks a shortcut and is not drawn; "&&" draws one.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Three stages: a widget inside a list's viewport may be excused as scrolled out, then it must lie
// inside the window, then inside every parent up to the window; at most one fault is recorded per
// widget.
void checkGeometry(QWidget *w, const Options &o, QStringList &out)
{
    QWidget *win = w->window();
    // Rows scrolled out of a list (cell widgets, cards) are the list's business.
    for (QWidget *p = w->parentWidget(); p && p != win; p = p->parentWidget()) {
        // Only the innermost viewport ancestor is looked at; a scroller that neither scrolls on
        // purpose nor is an item view ends the search and the normal checks below apply.
        auto *scroller = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        if (!scroller || scroller->viewport() != p)
            continue;
        if (!qobject_cast<QAbstractItemView *>(scroller) && !scrollsOnPurpose(scroller, o))
            break;
        const QRect inViewport(w->mapTo(p, QPoint(0, 0)), w->size());
        // A list scrolls up and down on purpose, never sideways: a field past its right edge
        // is cut, scroll bar or not.
        if (qobject_cast<QScrollArea *>(scroller) &&
            (inViewport.left() < -1 || inViewport.right() > p->width() + 1)) {
            out << QStringLiteral("%1: cut sideways by the scroll area '%2' (%3..%4 of %5)")
                       .arg(describe(w), scroller->objectName())
                       .arg(inViewport.left())
                       .arg(inViewport.right())
                       .arg(p->width());
            return;
        }
        // A row partly or wholly scrolled out of the list is not a fault; only a row wholly inside
        // the viewport goes on to the checks below.
        if (!p->rect().contains(inViewport))
            return;
        break;
    }
    const QRect inWindow(w->mapTo(win, QPoint(0, 0)), w->size());
    // One pixel of slack on each side absorbs rounding at the window's edges.
    const QRect winRect = win->rect().adjusted(-1, -1, 1, 1);
    if (!winRect.contains(inWindow)) {
        out << QStringLiteral("%1: outside the window (%2,%3 %4x%5 in %6x%7)")
                   .arg(describe(w))
                   .arg(inWindow.x())
                   .arg(inWindow.y())
                   .arg(inWindow.width())
                   .arg(inWindow.height())
                   .arg(win->width())
                   .arg(win->height());
        return;
    }
    // Cut by a parent: the parents' clip rectangles, a scroll area's viewport included.
    for (QWidget *p = w->parentWidget(); p && p != win->parentWidget(); p = p->parentWidget()) {
        const QRect inParent(w->mapTo(p, QPoint(0, 0)), w->size());
        // The same one-pixel slack as at the window's edge.
        if (p->rect().adjusted(-1, -1, 1, 1).contains(inParent))
            continue;
        auto *scroller = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        const bool isViewport = scroller && scroller->viewport() == p;
        if (isViewport && scrollsOnPurpose(scroller, o))
            return; // a row scrolled out of a list
        if (isViewport && qobject_cast<QAbstractItemView *>(scroller))
            return; // cell widgets of a table scroll with their rows
        out << QStringLiteral("%1: cut by %2 '%3'")
                   .arg(describe(w), QString::fromLatin1(p->metaObject()->className()), p->objectName());
        return;
    }
}

// One pixel of slack: with a font 17 px high, a widget 16 px high passes and one 15 px high fails.
void checkHeight(QWidget *w, QStringList &out)
{
    const int need = w->fontMetrics().height();
    if (w->height() + 1 < need)
        out << QStringLiteral("%1: %2 px high, its text needs %3").arg(describe(w)).arg(w->height()).arg(need);
}

void checkLabel(QLabel *l, QStringList &out)
{
    // Labels that elide on purpose, by property or by class, may show less than their text.
    if (l->text().isEmpty() || l->property("elides").toBool() || l->inherits("ElidedLabel") || l->inherits("FitLabel"))
        return;
    // The label's own margin is taken off each side of the contents rectangle, since text is never
    // drawn there.
    const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (cr.width() <= 0)
        return;
    int wantW = 0;
    int wantH = 0;
    // Rich text is laid out as the label would: wrapped text gives a height at the label's width,
    // unwrapped text gives its ideal width; the other measure stays 0 and is not checked.
    if (Qt::mightBeRichText(l->text()) && l->textFormat() != Qt::PlainText) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        if (l->wordWrap()) {
            doc.setTextWidth(cr.width());
            wantH = int(doc.size().height());
        } else {
            wantW = int(doc.idealWidth());
        }
    } else if (l->wordWrap()) {
        // A rectangle 100000 px tall never limits the layout, so the height returned is what the
        // wrapped text needs.
        const QRect r = l->fontMetrics().boundingRect(QRect(0, 0, cr.width(), 100000),
                                                      Qt::TextWordWrap | int(l->alignment()), l->text());
        wantH = r.height();
        // A single word longer than the width cannot wrap.
        for (const QString &word : l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            wantW = qMax(wantW, l->fontMetrics().horizontalAdvance(word));
    } else {
        wantW = textWidth(l->fontMetrics(), l->text());
        // Unwrapped plain text needs one line height per line: two newlines mean three lines.
        wantH = l->fontMetrics().height() * int(l->text().count(QLatin1Char('\n')) + 1);
    }
    // A width fault wins over a height fault, so a label reports at most one; width has one pixel
    // of slack, height two.
    if (wantW > cr.width() + 1)
        out << QStringLiteral("%1: text needs %2 px, has %3").arg(describe(l)).arg(wantW).arg(cr.width());
    else if (wantH > cr.height() + 2)
        out << QStringLiteral("%1: text needs %2 px high, has %3").arg(describe(l)).arg(wantH).arg(cr.height());
}

// Text in a scrolling list keeps a gap to the list's right edge, where its scroll bar shows.
void checkEdgeGap(QLabel *l, QStringList &out)
{
    if (l->text().isEmpty() || l->wordWrap())
        return;
    auto *scroller = qobject_cast<QScrollArea *>(scrollerOf(l));
    if (!scroller || !scroller->verticalScrollBar()->isVisible())
        return;
    QWidget *viewport = scroller->viewport();
    const QRect r(l->mapTo(viewport, QPoint(0, 0)), l->size());
    const QRect cr = l->contentsRect();
    // Text can never reach past the contents rectangle, so its width is capped there.
    const int text = qMin(cr.width(), textWidth(l->fontMetrics(), l->text()));
    // Right-aligned text ends at the contents' right edge; other text ends where its width runs
    // out from the contents' left edge.
    const int right = (l->alignment() & Qt::AlignRight) ? r.left() + cr.right() : r.left() + cr.left() + text;
    // At least 4 px must stay free: a label at x 200 in the viewport with 150 px of text ends at
    // 350, a fault when the viewport is 352 px wide.
    if (right > viewport->width() - 4)
        out << QStringLiteral("%1: touches the scroll bar of '%2' (text ends at %3 of %4)")
                   .arg(describe(l), scroller->objectName())
                   .arg(right)
                   .arg(viewport->width());
}

void checkButton(QAbstractButton *b, QStringList &out)
{
    const QString text = shownButtonText(b->text());
    if (text.isEmpty())
        return;
    // An icon-only tool button draws no text, so there is nothing to fit.
    if (auto *tb = qobject_cast<QToolButton *>(b); tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    int contents = b->width();
    // A push button's room comes from the style's contents rectangle, which leaves out its frame
    // and padding; other buttons lose a flat 8 px.
    if (auto *pb = qobject_cast<QPushButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(pb);
        opt.text = pb->text();
        opt.icon = pb->icon();
        opt.iconSize = pb->iconSize();
        opt.features = pb->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        contents = pb->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, pb).width();
    } else {
        contents -= 8;
    }
    int need = textWidth(b->fontMetrics(), text);
    // An icon beside the text takes its width plus a 4 px gap.
    if (!b->icon().isNull())
        need += b->iconSize().width() + 4;
    // With the text under the icon, the two do not share a line, so only the text counts.
    if (qobject_cast<QToolButton *>(b) &&
        static_cast<QToolButton *>(b)->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        need = textWidth(b->fontMetrics(), text);
    // A check box 100 px wide (92 px of room) with 70 px of text needs 94 px and is reported,
    // being over 93.
    if (!qobject_cast<QPushButton *>(b) && !qobject_cast<QToolButton *>(b))
        need += 24; // check box or radio indicator
    if (need > contents + 1)
        out << QStringLiteral("%1: text needs %2 px, has %3").arg(describe(b)).arg(need).arg(contents);
}

void checkLineEdit(QLineEdit *e, QStringList &out)
{
    // Two pixels over the font's height leave room for the frame.
    const int need = e->fontMetrics().height() + 2;
    if (e->height() < need)
        out << QStringLiteral("%1: %2 px high, needs %3").arg(describe(e)).arg(e->height()).arg(need);
    // The value (a price) or, while empty, the hint must show whole: frame, padding and the
    // field's own margins take about 18 px.
    const QString text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
    if (text.isEmpty() || e->property("elides").toBool())
        return;
    const QMargins m = e->textMargins();
    int icons = 0;
    // Each visible action shows as an icon inside the field, counted as 24 px.
    for (QAction *a : e->actions())
        if (a->isVisible())
            icons += 24;
    // For example 80 px of text, no margins and one visible action want 122 px, a fault in a field
    // 120 px wide.
    const int want = e->fontMetrics().horizontalAdvance(text) + 18 + m.left() + m.right() + icons;
    if (want > e->width())
        out << QStringLiteral("%1: text \"%2\" needs %3 px, has %4").arg(describe(e), text).arg(want).arg(e->width());
}

void checkHeader(QHeaderView *h, QStringList &out)
{
    QAbstractItemModel *m = h->model();
    if (!m)
        return;
    const int count = h->count();
    for (int i = 0; i < count; ++i) {
        if (h->isSectionHidden(i))
            continue;
        const QString text = m->headerData(i, h->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        // Eight pixels of padding are counted around each header label.
        const int need = h->fontMetrics().horizontalAdvance(text) + 8;
        const int have = h->sectionSize(i);
        if (need > have)
            out << QStringLiteral("header '%1' of %2: needs %3 px, has %4")
                       .arg(text, h->parentWidget() ? h->parentWidget()->objectName() : QString())
                       .arg(need)
                       .arg(have);
        // A section's position turns negative or runs past the viewport when the header is
        // scrolled or wider than its table; one pixel of slack on the right.
        const int left = h->sectionViewportPosition(i);
        if (left < 0 || left + have > h->viewport()->width() + 1)
            out << QStringLiteral("header '%1': outside its table (%2..%3 of %4)")
                       .arg(text)
                       .arg(left)
                       .arg(left + have)
                       .arg(h->viewport()->width());
    }
}

// Table cells in view: an amount or a number stays on one line; other text may wrap but must
// fit its row.
void checkCells(QTableView *t, QStringList &out)
{
    QAbstractItemModel *m = t->model();
    if (!m)
        return;
    // Matches amounts and numbers such as "Rp 12.500", "Rp12.500", "-3,5" or "1200"; these must
    // never wrap.
    static const QRegularExpression number(QStringLiteral("^-?(Rp ?)?[0-9][0-9.,]*$"));
    const QRect viewport = t->viewport()->rect();
    // Every row and column of the model is visited; only cells meeting the viewport are measured.
    for (int r = 0; r < m->rowCount(); ++r) {
        if (t->isRowHidden(r))
            continue;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (t->isColumnHidden(c))
                continue;
            const QModelIndex idx = m->index(r, c);
            const QRect cell = t->visualRect(idx);
            // A cell carrying an index widget is checked as that widget in faults, not as text.
            if (!viewport.intersects(cell) || t->indexWidget(idx))
                continue;
            const QString text = idx.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QFont f = t->font();
            // A font given by the model for this cell replaces the table's font.
            if (const QVariant v = idx.data(Qt::FontRole); v.isValid())
                f = v.value<QFont>();
            const QFontMetrics fm(f);
            const int room = cell.width() - 8;
            // All text stays on one line when the table does not wrap words, numbers whatever it
            // does.
            const bool oneLine = number.match(text.trimmed()).hasMatch() || !t->wordWrap();
            if (oneLine && fm.horizontalAdvance(text) > room)
                out << QStringLiteral("cell \"%1\" of %2: needs %3 px on one line, has %4")
                           .arg(text, t->objectName())
                           .arg(fm.horizontalAdvance(text))
                           .arg(room);
            else if (!oneLine &&
                     fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height() > cell.height())
                out << QStringLiteral("cell \"%1\" of %2: wrapped, needs %3 px high, has %4")
                           .arg(text, t->objectName())
                           .arg(fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height())
                           .arg(cell.height());
        }
    }
}

void checkScroller(QAbstractScrollArea *a, const Options &o, QStringList &out)
{
    const QString name =
        QStringLiteral("%1 '%2'").arg(QString::fromLatin1(a->metaObject()->className()), a->objectName());
    // Sideways scrolling is a fault in any scroller, even one named as scrolling on purpose.
    if (a->horizontalScrollBar()->isVisible() && a->horizontalScrollBar()->maximum() > 0)
        out << name + QStringLiteral(": scrolls sideways");
    // Item views are exempt here: their rows may always scroll vertically.
    if (!scrollsOnPurpose(a, o) && !qobject_cast<QAbstractItemView *>(a) && a->verticalScrollBar()->isVisible() &&
        a->verticalScrollBar()->maximum() > 0)
        out << name + QStringLiteral(": its content needs a scroll bar");
    // A resizable area's content meant to fill it: a strip of the viewport beside it shows as a
    // band of another colour.
    if (auto *area = qobject_cast<QScrollArea *>(a); area && area->widgetResizable() && area->widget() &&
                                                    area->widget()->width() + 4 < area->viewport()->width())
        out << name + QStringLiteral(": its content leaves a band of %1 px at the side")
                          .arg(area->viewport()->width() - area->widget()->width());
    if (auto *view = qobject_cast<QAbstractItemView *>(a)) {
        auto *table = qobject_cast<QTableView *>(view);
        if (table)
            checkCells(table, out);
        // A hidden header is a fault only when the model gives header data for column 0 and the
        // table does not carry the "noHeader" property.
        if (table && table->horizontalHeader()->isHidden() && table->model() &&
            table->model()->headerData(0, Qt::Horizontal).isValid() && !table->property("noHeader").toBool())
            out << name + QStringLiteral(": header hidden");
    }
}

} // namespace

QStringList faults(QWidget *window, const Options &o)
{
    QStringList out;
    if (QScreen *s = window->screen()) {
        const QRect avail = s->availableGeometry();
        // The client area: a maximised window's frame lies outside the screen on a desktop too.
        const QRect frame = window->geometry();
        // geometry is the client area without the frame; one pixel of slack on each side.
        if (frame.width() > avail.width() + 1 || frame.height() > avail.height() + 1)
            out << QStringLiteral("window %1x%2 larger than the screen's %3x%4")
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(avail.width())
                       .arg(avail.height());
        // A window laid out wider than the screen grows past its edge as soon as it is shown
        // or a page of it changes, whatever size it was given.
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        // Only a top-level window is held to its least size; a child widget checked as a window
        // skips this.
        if (window->isWindow() && (least.width() > avail.width() + 1 || least.height() > avail.height() + 1))
            out << QStringLiteral("window needs at least %1x%2, more than the screen's %3x%4")
                       .arg(least.width())
                       .arg(least.height())
                       .arg(avail.width())
                       .arg(avail.height());
    }
    // findChildren goes through all descendants, including those of other windows, which the next
    // test skips.
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (w->window() != window || !visibleInWindow(w))
            continue;
        auto *scroller = scrollerOf(w);
        // Widgets in a list scrolled away are the list's business.
        const bool inList = scroller && scrollsOnPurpose(scroller, o);
        // QHeaderView is itself a scroll area, so it has to be tested before the scroll-area
        // branch or it would get the wrong checks.
        if (auto *h = qobject_cast<QHeaderView *>(w)) {
            checkGeometry(h, o, out);
            if (h->orientation() == Qt::Horizontal)
                checkHeader(h, out);
        } else if (auto *a = qobject_cast<QAbstractScrollArea *>(w)) {
            checkScroller(a, o, out);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            checkGeometry(b, o, out);
            // In such a list, a button's size and text are checked only when it is wholly shown,
            // its visible height equal to its own height.
            if (!inList || b->visibleRegion().boundingRect().height() == b->height()) {
                checkButton(b, out);
                if (!b->text().isEmpty())
                    checkHeight(b, out);
            }
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            checkGeometry(l, o, out);
            checkLabel(l, out);
            checkEdgeGap(l, out);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            checkGeometry(e, o, out);
            checkLineEdit(e, out);
        }
    }
    // A widget that must be in view is reported once for each enclosing viewport that does not
    // wholly hold it.
    for (const auto &w : o.inView) {
        if (!w || !visibleInWindow(w))
            continue;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
            if (!area || area->viewport() != p)
                continue;
            const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
            if (!p->rect().contains(r))
                out << QStringLiteral("%1: not in view without scrolling (%2..%3 of %4 px shown)")
                           .arg(describe(w))
                           .arg(r.top())
                           .arg(r.bottom())
                           .arg(p->height());
        }
    }
    // The same line may be produced more than once, for example by the same widget named twice in
    // inView; it is kept once.
    out.removeDuplicates();
    return out;
}

QStringList messageFaults(QWidget *message, QWidget *window, QWidget *mainWindow, int minWidth)
{
    if (!message || !message->isVisible())
        return {QStringLiteral("no message shows")};
    // The message is first checked as a window of its own, with no lists scrolling on purpose.
    QStringList out = faults(message);
    // Both rectangles are in global coordinates, so a message shown as a separate window still
    // compares with the main window.
    const QRect r(message->mapToGlobal(QPoint(0, 0)), message->size());
    const QRect main(mainWindow->mapToGlobal(QPoint(0, 0)), mainWindow->size());
    // The wanted width shrinks on a narrow main window: 360 px wide wants 328 px, not 340.
    const int want = qMin(minWidth, main.width() - 32);
    if (r.width() < want)
        out << QStringLiteral("message %1 px wide, needs %2").arg(r.width()).arg(want);
    if (!main.contains(r))
        out << QStringLiteral("message (%1,%2 %3x%4) outside the main window").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    // Over the main window itself there is no dialog to protect, so the checks end here.
    if (window == mainWindow)
        return out;
    const QRect frame = window->frameGeometry();
    // The title bar is the strip between the frame's top and the client area's top; with no such
    // strip nothing is checked.
    if (window->geometry().top() > frame.top() &&
        r.intersects(QRect(frame.left(), frame.top(), frame.width(), window->geometry().top() - frame.top())))
        out << QStringLiteral("message covers the dialog's title bar");
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !visibleInWindow(w))
            continue;
        auto *l = qobject_cast<QLabel *>(w);
        // Only what the user reads or uses counts: labels with text or a picture, buttons, fields
        // and item views.
        const bool control = (l && (!l->text().isEmpty() || !l->pixmap().isNull())) ||
                             qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QAbstractItemView *>(w);
        if (!control)
            continue;
        // The visible region leaves out parts hidden by parents and siblings, then is moved to
        // global coordinates to meet the message's rectangle.
        const QRect shown = w->visibleRegion().boundingRect();
        if (!shown.isEmpty() && shown.translated(w->mapToGlobal(QPoint(0, 0))).intersects(r))
            out << QStringLiteral("message covers %1").arg(describe(w));
    }
    return out;
}

QScreen *screenOfSize(const QSize &size)
{
    // The first screen whose size matches is taken; with none, the primary screen is used.
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().size() == size)
            return s;
    return QGuiApplication::primaryScreen();
}

void useScreens(const QList<QSize> &sizes)
{
    QJsonArray screens;
    int x = 0;
    // Screens lie side by side along one row, each starting where the last ended: 1024x768 and
    // 1366x768 start at x 0 and 1024.
    for (const QSize &s : sizes) {
        screens.append(
            QJsonObject{{QStringLiteral("name"), QStringLiteral("screen-%1x%2").arg(s.width()).arg(s.height())},
                        {QStringLiteral("x"), x},
                        {QStringLiteral("y"), 0},
                        {QStringLiteral("width"), s.width()},
                        {QStringLiteral("height"), s.height()},
                        {QStringLiteral("logicalDpi"), 96},
                        {QStringLiteral("logicalBaseDpi"), 96},
                        {QStringLiteral("dpr"), 1}});
        x += s.width();
    }
    const QString path =
        QDir::temp().filePath(QStringLiteral("tendrel-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson());
    f.close();
    // The platform plugin reads this variable when the QApplication is built, which is why this
    // must come first.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
}

void showOn(QWidget *window, const QSize &size, bool keepOwnSize)
{
    QScreen *s = screenOfSize(size);
    window->setScreen(s);
    // Without keepOwnSize the window fills the whole screen, like a maximised shop window.
    if (!keepOwnSize)
        window->setGeometry(QRect(s->geometry().topLeft(), size));
    else
        window->move(s->geometry().topLeft());
    window->show();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowExposed(window);
    // Several rounds let layout requests posted during one pass run in the next; a short wait
    // follows for timers.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QTest::qWait(20);
}

} // namespace LayoutCheck
