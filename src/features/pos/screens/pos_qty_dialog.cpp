/*
 * A popup that changes the quantity of one cart line and tells a typed quantity apart from a
 * barcode scanned into its field. The constructor reads the line at `index` from the controller's
 * cart and fills the field with its current quantity. Enter or Simpan passes the text to
 * ubahJumlah, which accepts or refuses it. The field's event filter collects printable keys in
 * m_ketikan with the time of the last one, and sets m_lambat when a key comes at a person's pace.
 * On Enter or Tab, adalahScan reads that state, and a scan closes the dialog unchanged before
 * emitting selesai and then scan with the code.
 */
#include "features/pos/screens/pos_qty_dialog.h"

#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
using Teks::k;
// A scanner sends a code's keys a few ms apart; no person types two keys and Enter that fast.
constexpr qint64 kJedaScanMs = 50;
} // namespace

PosQtyDialog::PosQtyDialog(PosController *controller, int index, const QColor &primary, QWidget *parent)
    : QDialog(parent), m_c(controller), m_index(index)
{
    // With this flag, done() makes Qt delete the dialog once it closes, so a caller should drop
    // its pointer after selesai or scan.
    setAttribute(Qt::WA_DeleteOnClose);
    // A popup: a click outside it closes it without a change, as Esc does.
    setWindowFlags(Qt::Popup);
    setObjectName(QStringLiteral("qtyDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QDialog#qtyDialog { background: white; border: 1px solid #DDDDDD; border-radius: 12px; }"));

    // An index outside the cart gives an empty map here, so the title and the unit come out blank.
    const QVariantMap line = m_c->keranjang.get().value(index);
    const QString judul = QStringLiteral("Ubah Jumlah: ") + line.value(k("nama_barang")).toString();
    setWindowTitle(judul);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    lay->setSpacing(12);
    auto *title = new QLabel(judul, this);
    title->setObjectName(QStringLiteral("qtyTitle"));
    QFont tf = title->font();
    tf.setPointSize(15);
    tf.setBold(true);
    title->setFont(tf);
    lay->addWidget(title);

    auto *label = new QLabel(QStringLiteral("Jumlah (") + line.value(k("satuan")).toString() + QLatin1Char(')'), this);
    label->setObjectName(QStringLiteral("qtyLabel"));
    lay->addWidget(label);
    // The field starts with the line's current quantity; showEvent selects it so the first key
    // replaces it.
    m_field = new QLineEdit(Money::qty(Teks::angka(line.value(k("qty")), 0)), this);
    m_field->setObjectName(QStringLiteral("qtyDialogField"));
    m_field->setFixedWidth(300);
    // This is only a hint to the input method and lets any text through; ubahJumlah decides what
    // is valid.
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont ff = m_field->font();
    ff.setPointSize(22);
    ff.setBold(true);
    m_field->setFont(ff);
    // The filter sees each key before the line edit does; this is where scan timing is measured.
    m_field->installEventFilter(this);
    lay->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *batal = new QPushButton(QStringLiteral("Batal"), this);
    batal->setObjectName(QStringLiteral("batalButton"));
    // Neither button is an auto-default, so Enter in the field never clicks one; the filter routes
    // Enter itself.
    batal->setAutoDefault(false);
    batal->setFlat(true);
    batal->setStyleSheet(QStringLiteral("QPushButton { color: #757575; border: none; padding: 8px 16px; }"));
    auto *simpan = new QPushButton(QStringLiteral("Simpan"), this);
    simpan->setObjectName(QStringLiteral("simpanButton"));
    simpan->setAutoDefault(false);
    simpan->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                                         "padding: 8px 18px; font-weight: 600; }")
                              .arg(primary.name()));
    buttons->addWidget(batal);
    buttons->addWidget(simpan);
    lay->addLayout(buttons);
    connect(batal, &QPushButton::clicked, this, &PosQtyDialog::batal);
    connect(simpan, &QPushButton::clicked, this, &PosQtyDialog::simpan);
}

void PosQtyDialog::simpan()
{
    // A refused entry keeps the dialog open with the cashier's text, the reason on the snack bar.
    if (!m_c->ubahJumlah(m_index, m_field->text())) {
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
        return;
    }
    // The result is set before selesai is emitted, so listeners already see the dialog as
    // accepted.
    done(QDialog::Accepted);
    Q_EMIT selesai();
}

void PosQtyDialog::batal()
{
    done(QDialog::Rejected);
    Q_EMIT selesai();
}

// Example: keys 8, 9, 9 arrive 10 ms apart and Enter comes 20 ms after the last one. m_lambat
// stays false, the field equals m_ketikan, 20 ≤ 50, and the text is a code of the catalogue, so
// the answer is true. Typing "12" with a 300 ms gap sets m_lambat and leads to a normal save.
bool PosQtyDialog::adalahScan() const
{
    return !m_lambat && !m_ketikan.isEmpty() && m_field->text() == m_ketikan &&
           Clock::nowMs() - m_ketikTerakhir <= kJedaScanMs && m_c->adaKode(m_ketikan);
}

bool PosQtyDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_field && ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Only Enter or Tab can end a scan; a Tab that is not a scan goes on to the field as
        // usual.
        if ((enter || ke->key() == Qt::Key_Tab) && adalahScan()) {
            // The code is copied before the dialog closes, and selesai comes before scan, so
            // listeners know the dialog is gone before they handle the code.
            const QString kode = m_ketikan;
            done(QDialog::Rejected);
            Q_EMIT selesai();
            Q_EMIT scan(kode);
            return true;
        }
        if (enter) {
            // An Enter that is not a scan saves; returning true keeps the key from the line edit.
            simpan();
            return true;
        }
        const QString t = ke->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const qint64 now = Clock::nowMs();
            // The whole text is selected (as after showEvent) or the field is empty. Otherwise a
            // gap over kJedaScanMs marks the entry as typed by a person.
            if (m_field->selectedText() == m_field->text() || m_field->text().isEmpty()) {
                // The key replaces the whole field: a new entry starts.
                m_ketikan.clear();
                m_lambat = false;
            } else if (now - m_ketikTerakhir > kJedaScanMs) {
                m_lambat = true;
            }
            m_ketikan += t;
            m_ketikTerakhir = now;
        } else if (ke->key() != Qt::Key_Shift && ke->key() != Qt::Key_Control && ke->key() != Qt::Key_Alt &&
                   ke->key() != Qt::Key_Meta && !ke->isAutoRepeat()) {
            m_lambat = true; // editing keys: a person at work
        }
    }
    // Every key still reaches the field, so the printable ones are inserted as usual.
    return QDialog::eventFilter(obj, ev);
}

void PosQtyDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // The popup is centred on the parent's window.
    if (QWidget *p = parentWidget()) {
        const QRect area = p->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The first keystroke replaces the old quantity.
    QTimer::singleShot(0, this, [this] {
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
}
