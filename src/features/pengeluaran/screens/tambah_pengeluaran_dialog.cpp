/*
 * Builds the modal form for adding one expense: a description field and a currency amount field,
 * each kept equal to one of the controller's text values in both directions. Enter in the
 * description moves to the amount, and Enter in the amount presses the default "Simpan" button.
 * Saving runs the controller's asynchronous `tambahPengeluaran`, closes the dialog only when it
 * reports success, and then asks the home controller, when one is registered, to reload its
 * figures. While the controller's `menyimpan` flag is set, the save button is disabled and
 * `simpan` does nothing.
 */
#include "features/pengeluaran/screens/tambah_pengeluaran_dialog.h"

#include "features/dashboard/controllers/home_controller.h"
#include "features/pengeluaran/controllers/pengeluaran_controller.h"
#include "platform/registry.h"
#include "ui/currency_line_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *caption(const QString &text, QWidget *parent)
{
    // A small grey caption placed above each field.
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:#616161; font-size:12px;"));
    return l;
}

// Keeps a field and a controller text equal, whichever of the two changes.
void ikat(QLineEdit *field, Rx<QString> &value)
{
    // Copied before the connections are made, so this first fill is not written back into the
    // controller.
    field->setText(value.get());
    // field->text(), not the signal's copy: the amount field regroups a user edit before the
    // edit's own textChanged arrives.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [field, &value](const QString &) { value.set(field->text()); });
    QObject::connect(&value, &RxSignal::changed, field, [field, &value] {
        // Skips `setText` when the texts already match, so a change that started in the field is
        // not written back into it.
        if (field->text() != value.get())
            field->setText(value.get());
    });
}
} // namespace

TambahPengeluaranDialog::TambahPengeluaranDialog(PengeluaranController *controller, QWidget *parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("TambahPengeluaranDialog"));
    setWindowTitle(QStringLiteral("Tambah Pengeluaran"));
    setModal(true);
    setMinimumWidth(380);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 20, 24, 16);
    lay->setSpacing(8);
    auto *judul = new QLabel(QStringLiteral("Tambah Pengeluaran"), this);
    judul->setObjectName(QStringLiteral("judul"));
    judul->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold;"));
    lay->addWidget(judul);
    lay->addSpacing(6);

    // The same text serves as both the caption and the placeholder.
    const QString labelKet = QStringLiteral("Keterangan (Contoh: Beli Token Listrik)");
    lay->addWidget(caption(labelKet, this));
    m_keterangan = new QLineEdit(this);
    m_keterangan->setObjectName(QStringLiteral("fieldKeterangan"));
    m_keterangan->setPlaceholderText(labelKet);
    lay->addWidget(m_keterangan);

    const QString labelNominal = QStringLiteral("Nominal (Rp)");
    lay->addWidget(caption(labelNominal, this));
    m_nominal = new CurrencyLineEdit(this);
    m_nominal->setObjectName(QStringLiteral("fieldNominal"));
    m_nominal->setPlaceholderText(labelNominal);
    lay->addWidget(m_nominal);
    lay->addSpacing(10);

    auto *tombol = new QHBoxLayout;
    tombol->addStretch();
    m_batal = new QPushButton(QStringLiteral("Batal"), this);
    m_batal->setObjectName(QStringLiteral("tombolBatal"));
    // Without this, focusing "Batal" could make it the button that Enter presses.
    m_batal->setAutoDefault(false);
    m_simpan = new QPushButton(QStringLiteral("Simpan"), this);
    m_simpan->setObjectName(QStringLiteral("tombolSimpan"));
    // As the dialog's default button, it receives Enter pressed in the amount field, because only
    // the description field is filtered.
    m_simpan->setDefault(true);
    m_simpan->setStyleSheet(QStringLiteral("QPushButton { background:#FF9800; color:white; border:none;"
                                           " border-radius:8px; padding:8px 18px; font-weight:600; }"));
    tombol->addWidget(m_batal);
    tombol->addWidget(m_simpan);
    lay->addLayout(tombol);

    ikat(m_keterangan, m_controller->keterangan);
    ikat(m_nominal, m_controller->nominal);
    // Enter in the description goes on to the amount; Enter there saves.
    m_keterangan->installEventFilter(this);
    connect(m_batal, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_simpan, &QPushButton::clicked, this, [this] { simpan(); });
    // While the expense is written the button waits, so a second click stores nothing twice.
    connect(&m_controller->menyimpan, &RxSignal::changed, m_simpan,
            [this] { m_simpan->setEnabled(!m_controller->menyimpan.get()); });
    m_keterangan->setFocus();
}

bool TambahPengeluaranDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the description field is filtered, and only for key presses. Every other event goes to
    // the base class.
    if (watched == m_keterangan && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_nominal->setFocus();
            // Consuming the key keeps the default "Simpan" button from firing on the description's
            // Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<> TambahPengeluaranDialog::simpan()
{
    // A click during a running save returns here, skipping both the save and the home reload.
    if (m_controller->menyimpan.get())
        co_return;
    // The dialog may be destroyed while the save is awaited, so it is reached only through this
    // guard afterwards.
    const QPointer<TambahPengeluaranDialog> self(this);
    // A false result leaves the dialog open with the fields as typed, so the user can correct them
    // and try again.
    const bool tersimpan = co_await m_controller->tambahPengeluaran();
    if (self && tersimpan)
        self->accept();
    // The home figures show today's expenses; they are reloaded after every attempt.
    if (auto *home = Registry::find<HomeController>())
        home->loadDashboardData();
}
