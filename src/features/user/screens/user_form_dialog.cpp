/*
 * Builds the add/edit form of one account and hands what SIMPAN DATA gathers to the penyimpan set
 * by the caller. m_rights starts all false, is replaced by the stored rights when they parse, and
 * each box writes its own key back into it when toggled. simpanLatar turns the trimmed fields and
 * the rights into a Hasil and waits for the penyimpan with the button off. Only when the penyimpan
 * answers true does it keep the Hasil and accept the dialog.
 */
#include "features/user/screens/user_form_dialog.h"

#include "features/auth/screens/pin_field.h"
#include "features/user/user_controller.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #616161; font-weight: 600;"));
    return l;
}
} // namespace

UserFormDialog::UserFormDialog(const std::optional<QVariantMap> &user, QWidget *parent)
    : QDialog(parent), m_user(user), m_rights(HakAkses::kosong())
{
    setModal(true);
    setWindowTitle(user ? QStringLiteral("Edit Data User") : QStringLiteral("Tambah User Baru"));
    setFixedWidth(450);
    resize(450, 620);

    if (user) {
        bool ok = false;
        // When the stored text is missing or not an object, the all-false starting map stays and
        // every box starts unticked.
        const HakAkses::Peta stored = HakAkses::decode(user->value(QStringLiteral("hak_akses")), &ok);
        if (ok)
            m_rights = stored; // replaces the starting map as a whole
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    scroll->setWidget(body);
    auto *lay = new QVBoxLayout(body);
    lay->setContentsMargins(20, 20, 20, 20);
    lay->setSpacing(8);

    auto *title = new QLabel(windowTitle(), body);
    title->setObjectName(QStringLiteral("userFormTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    lay->addWidget(title);
    lay->addSpacing(6);

    lay->addWidget(caption(QStringLiteral("Nama Lengkap"), body));
    m_nama = new QLineEdit(body);
    m_nama->setObjectName(QStringLiteral("userNama"));
    if (user)
        m_nama->setText(user->value(QStringLiteral("nama_lengkap")).toString());
    lay->addWidget(m_nama);

    lay->addWidget(caption(QStringLiteral("Jabatan / Role"), body));
    m_jabatan = new QLineEdit(body);
    m_jabatan->setObjectName(QStringLiteral("userJabatan"));
    m_jabatan->setPlaceholderText(QStringLiteral("Cth: Kasir, Admin"));
    if (user)
        m_jabatan->setText(user->value(QStringLiteral("jabatan")).toString());
    lay->addWidget(m_jabatan);

    // A stored PIN cannot be shown: the field starts empty, and empty keeps it when editing.
    lay->addWidget(caption(QStringLiteral("PIN Login (Minimal 4 Angka)"), body));
    m_pin = new PinField(body);
    m_pin->setObjectName(QStringLiteral("userPin"));
    m_pin->addAction(Icons::icon(QStringLiteral("dialpad"), QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    lay->addWidget(m_pin);

    lay->addSpacing(6);
    lay->addWidget(caption(QStringLiteral("Hak Akses (Centang yang diizinkan):"), body));
    auto *boxFrame = new QFrame(body);
    boxFrame->setObjectName(QStringLiteral("userRights"));
    boxFrame->setStyleSheet(QStringLiteral("QFrame#userRights { border: 1px solid #D0D0D0; border-radius: 8px; }"));
    auto *boxLay = new QVBoxLayout(boxFrame);
    boxLay->setContentsMargins(10, 6, 10, 6);
    boxLay->setSpacing(2);
    for (const QString &key : HakAkses::keys()) {
        // "&" in a caption is a plain ampersand, not a shortcut marker.
        auto *box = new QCheckBox(QString(HakAkses::caption(key)).replace(QLatin1Char('&'), QStringLiteral("&&")), boxFrame);
        box->setObjectName(QStringLiteral("hak_") + key);
        box->setChecked(m_rights.value(key, false));
        // Connected after setChecked, so the starting tick writes nothing; a key absent from a
        // stored map stays absent until its box is toggled, and reads as false meanwhile.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_rights.insert(key, on); });
        m_boxes.insert(key, box);
        boxLay->addWidget(box);
    }
    lay->addWidget(boxFrame);

    lay->addSpacing(8);
    m_simpan = new QPushButton(QStringLiteral("SIMPAN DATA"), body);
    m_simpan->setObjectName(QStringLiteral("userSimpan"));
    m_simpan->setProperty("primary", true);
    m_simpan->setMinimumHeight(44);
    // Not auto-default, so Enter in a text field does not press SIMPAN DATA.
    m_simpan->setAutoDefault(false);
    lay->addWidget(m_simpan);
    lay->addStretch();

    connect(m_simpan, &QPushButton::clicked, this, &UserFormDialog::simpan);
}

void UserFormDialog::simpan()
{
    // The task is not kept; the guard flag and the disabled button in simpanLatar are what stop a
    // second save.
    [[maybe_unused]] const auto simpan = simpanLatar();
}

QCoro::Task<> UserFormDialog::simpanLatar()
{
    // A click that arrives while a save is awaited does nothing.
    if (m_menyimpan)
        co_return;
    const QString nama = m_nama->text().trimmed();
    const QString jabatan = m_jabatan->text().trimmed();
    const QString pin = m_pin->text().trimmed();
    Hasil h;
    if (m_user)
        h.id = m_user->value(QStringLiteral("id")).toString();
    h.nama = nama;
    h.jabatan = jabatan;
    h.pin = pin;
    // The owner's record always saves all ten rights true, whatever the boxes show.
    if (m_user && UserController::isOwner(*m_user)) {
        h.hakAkses = HakAkses::semua();
    } else {
        // Only the ten table keys are copied, so a stray key from the stored object does not
        // travel to the save.
        for (const QString &key : HakAkses::keys())
            h.hakAkses.insert(key, m_rights.value(key, false));
    }
    // Without a penyimpan the form accepts at once with what was typed.
    if (m_penyimpan) {
        // The dialog can be destroyed while the save is awaited; after resuming, it is touched
        // only if this pointer still holds it.
        const QPointer<UserFormDialog> self(this);
        m_menyimpan = true;
        m_simpan->setEnabled(false);
        const bool tersimpan = co_await m_penyimpan(h);
        if (!self)
            co_return;
        m_menyimpan = false;
        m_simpan->setEnabled(true);
        // A refused save leaves the form open with its input and the button usable again.
        if (!tersimpan)
            co_return;
    }
    m_hasil = h;
    accept();
}
