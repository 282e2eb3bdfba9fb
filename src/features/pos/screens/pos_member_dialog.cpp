/*
 * A popup for picking the customer of the sale from the keyboard, whose query and results live in
 * PosController rather than in the dialog. Each edit of the field is written to
 * memberSearchController, resets the highlight and starts searchMember. Each change of
 * memberResults redraws the cards. Up and Down move the highlight. Return, or a click on a card,
 * passes that row to selectMember and accepts. The dialog itself keeps only the highlight index
 * and its widgets, so the constructor clears the controller's query and rows before anything is
 * drawn.
 */
#include "features/pos/screens/pos_member_dialog.h"

#include "core/util/teks_angka.h"
#include "features/pos/controllers/pos_controller.h"
#include "ui/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using Teks::k;
} // namespace

PosMemberDialog::PosMemberDialog(PosController *controller, const QColor &primary, QWidget *parent)
    : QDialog(parent), m_c(controller), m_primary(primary)
{
    // Qt deletes the dialog when it closes, so an opener holding a plain pointer must not use it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup: a click outside it closes it, as Esc does.
    setWindowFlags(Qt::Popup);
    setWindowTitle(QStringLiteral("Cari Member"));
    setObjectName(QStringLiteral("memberDialog"));
    // The styled-background attribute lets the #memberDialog rule paint the white rounded panel;
    // the selector keeps that rule off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QDialog#memberDialog { background: white; border: 1px solid #DDDDDD; border-radius: 12px; }"));

    // Every opening starts empty, whatever the last search left.
    m_c->memberSearchController.set(QString());
    m_c->memberResults.set({});

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    auto *title = new QLabel(QStringLiteral("Cari Member"), this);
    QFont tf = title->font();
    tf.setPointSize(15);
    tf.setBold(true);
    title->setFont(tf);
    lay->addWidget(title);

    auto *body = new QWidget(this);
    body->setFixedSize(400, 300);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(body);
    m_field->setObjectName(QStringLiteral("memberField"));
    m_field->setPlaceholderText(QStringLiteral("Ketik Nama / No WA..."));
    m_field->addAction(Icons::icon(QStringLiteral("person_search"), QColor(0x75, 0x75, 0x75), 20),
                       QLineEdit::LeadingPosition);
    // The dialog filters the field's keys so that arrows and Return drive the list while typing
    // focus stays in the field.
    m_field->installEventFilter(this);
    bl->addWidget(m_field);

    // Page 0 is the hint and page 1 the card list; rebuild chooses between them by whether any
    // rows exist.
    m_stack = new QStackedWidget(body);
    auto *hint = new QLabel(QStringLiteral("Ketik untuk mencari..."), m_stack);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    m_stack->addWidget(hint);
    m_listHost = new QWidget(m_stack);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 6, 0, 0);
    m_list->setSpacing(6);
    m_stack->addWidget(m_listHost);
    bl->addWidget(m_stack, 1);
    lay->addWidget(body);

    // A new query starts the highlight at the top row. Rebuild runs here and again on each change
    // of memberResults.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_c->memberSearchController.set(t);
        m_highlight = 0;
        m_c->searchMember(t);
        rebuild();
    });
    connect(&m_c->memberResults, &RxSignal::changed, this, &PosMemberDialog::rebuild);
    rebuild();
}

PosMemberDialog::~PosMemberDialog() = default;

void PosMemberDialog::rebuild()
{
    // Old cards go through deleteLater, so they are removed only once control returns to the event
    // loop. The layout items, the trailing stretch included, are freed at once.
    while (QLayoutItem *it = m_list->takeAt(0)) {
        if (QWidget *w = it->widget())
            w->deleteLater();
        delete it;
    }
    const QList<QVariantMap> &rows = m_c->memberResults.get();
    // Empty results show the hint, so an empty query and a query with no matches look the same.
    m_stack->setCurrentIndex(rows.isEmpty() ? 0 : 1);
    QColor tint = m_primary;
    tint.setAlphaF(0.15);
    const QString tintCss = QStringLiteral("rgba(%1,%2,%3,38)").arg(tint.red()).arg(tint.green()).arg(tint.blue());
    // Each card stores its index in the "row" property, which eventFilter reads on a mouse release
    // over that card.
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap &r = rows[i];
        auto *card = new QFrame(m_listHost);
        card->setObjectName(QStringLiteral("memberCard"));
        card->setProperty("row", i);
        card->setProperty("highlighted", i == m_highlight);
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(i == m_highlight
                                ? QStringLiteral("QFrame#memberCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                      .arg(tintCss, m_primary.name())
                                : QStringLiteral("QFrame#memberCard { background: #FAFAFA; border: 1px solid #E0E0E0; "
                                                 "border-radius: 8px; }"));
        auto *cl = new QHBoxLayout(card);
        cl->setContentsMargins(8, 6, 8, 6);
        auto *avatar = Icons::label(QStringLiteral("person"), Qt::white, 20, card);
        avatar->setFixedSize(34, 34);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 17px;").arg(m_primary.name()));
        cl->addWidget(avatar);
        auto *col = new QVBoxLayout;
        auto *nama = new QLabel(r.value(k("nama_member")).toString(), card);
        QFont nf = nama->font();
        nf.setBold(true);
        nama->setFont(nf);
        col->addWidget(nama);
        col->addWidget(new QLabel(r.value(k("no_wa")).toString(), card));
        cl->addLayout(col, 1);
        card->installEventFilter(this);
        m_list->addWidget(card);
    }
    m_list->addStretch();
}

void PosMemberDialog::choose(int index)
{
    // Works on a copy of the rows, so the map handed to selectMember does not depend on
    // memberResults staying unchanged.
    const QList<QVariantMap> rows = m_c->memberResults.get();
    if (rows.isEmpty())
        return;
    // A search that finished after an arrow key may have left fewer rows: take the last one.
    index = qBound(0, index, int(rows.size()) - 1);
    m_c->selectMember(rows[index]);
    done(QDialog::Accepted);
}

bool PosMemberDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_field && ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        const int n = int(m_c->memberResults.get().size());
        // n is read at every key press, so the bounds follow the latest results. Auto-repeat is
        // ignored, so holding Down moves one row, and with three rows the highlight stops at 2.
        // Up, Down and Return are consumed even when nothing moves.
        switch (ke->key()) {
        case Qt::Key_Down:
            if (!ke->isAutoRepeat() && n > 0 && m_highlight < n - 1) {
                ++m_highlight;
                rebuild();
            }
            return true;
        case Qt::Key_Up:
            if (!ke->isAutoRepeat() && n > 0 && m_highlight > 0) {
                --m_highlight;
                rebuild();
            }
            return true;
        case Qt::Key_Return:
            if (!ke->isAutoRepeat() && n > 0)
                choose(m_highlight);
            return true;
        default:
            break;
        }
    }
    // Only cards carry the memberCard object name, so a release anywhere else falls through to
    // QDialog.
    if (ev->type() == QEvent::MouseButtonRelease && obj->objectName() == QLatin1String("memberCard")) {
        choose(obj->property("row").toInt());
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}

void PosMemberDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // Centred on the parent's top-level window at each show, using the size the fixed body gives
    // the layout.
    if (QWidget *p = parentWidget()) {
        const QRect area = p->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Focus is set on the next pass of the event loop, after the popup has finished showing.
    QTimer::singleShot(0, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
}
