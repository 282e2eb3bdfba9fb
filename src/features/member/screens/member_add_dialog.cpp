/*
 * Builds the add-customer form, each entry bound through MemberUi::bind to the controller's shared
 * form values, so typing edits the controller's state directly. Simpan runs addMember; the dialog
 * accepts only when the customer was saved, and stays open with what was typed after a refusal or
 * failure. Batal or the controller's destruction rejects it.
 */
#include "features/member/screens/member_add_dialog.h"

#include "features/member/controllers/member_controller.h"
#include "features/member/screens/limit_line_edit.h"
#include "features/member/screens/member_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

MemberAddDialog::MemberAddDialog(MemberController *controller, QWidget *parent)
    : QDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("MemberAddDialog"));
    setWindowTitle(QStringLiteral("Tambah Member Baru"));
    setMinimumWidth(420);
    setStyleSheet(MemberUi::entryStyle());
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 20, 16);
    lay->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Tambah Member Baru"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    lay->addWidget(title);

    m_nama = new QLineEdit(this);
    m_nama->setObjectName(QStringLiteral("namaField"));
    MemberUi::bind(m_nama, controller->nama);
    lay->addWidget(MemberUi::labelled(QStringLiteral("Nama Lengkap *"), m_nama, this));

    m_noWa = new QLineEdit(this);
    m_noWa->setObjectName(QStringLiteral("noWaField"));
    m_noWa->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    MemberUi::bind(m_noWa, controller->noWa);
    lay->addWidget(MemberUi::labelled(QStringLiteral("No WA (Cth: 0812...) *"), m_noWa, this));

    m_alamat = new QPlainTextEdit(this);
    m_alamat->setObjectName(QStringLiteral("alamatField"));
    m_alamat->setTabChangesFocus(true);
    // Room for two lines of the address plus 20 pixels of frame and padding.
    m_alamat->setFixedHeight(m_alamat->fontMetrics().lineSpacing() * 2 + 20);
    MemberUi::bind(m_alamat, controller->alamat);
    lay->addWidget(MemberUi::labelled(QStringLiteral("Alamat (Opsional)"), m_alamat, this));

    m_kategori = new QComboBox(this);
    m_kategori->setObjectName(QStringLiteral("kategoriField"));
    MemberUi::bind(m_kategori, controller->kategori);
    lay->addWidget(MemberUi::labelled(QStringLiteral("Kategori Harga *"), m_kategori, this));

    m_limit = new LimitLineEdit(this);
    m_limit->setObjectName(QStringLiteral("limitField"));
    m_limit->setPlaceholderText(QStringLiteral("-1 = Bebas, 0 = Dilarang"));
    MemberUi::bind(m_limit, controller->limitKasbon);
    lay->addWidget(MemberUi::labelled(QStringLiteral("Limit Kasbon (Rp)"), m_limit, this));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_batal = new QPushButton(QStringLiteral("Batal"), this);
    m_batal->setObjectName(QStringLiteral("batalButton"));
    // Not auto-default, so focusing Batal does not make Enter cancel.
    m_batal->setAutoDefault(false);
    m_simpan = new QPushButton(QStringLiteral("Simpan"), this);
    m_simpan->setObjectName(QStringLiteral("simpanButton"));
    m_simpan->setAutoDefault(false);
    m_simpan->setDefault(true); // Enter in an entry saves; the address keeps Enter for its second line
    buttons->addWidget(m_batal);
    buttons->addWidget(m_simpan);
    lay->addLayout(buttons);

    connect(m_batal, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog belongs to the window, the controller to the screen: it goes with the screen.
    connect(controller, &QObject::destroyed, this, &QDialog::reject);
    connect(m_simpan, &QPushButton::clicked, this, [this] { simpan(); });
    // While the customer is written the button waits, so a second click stores nothing twice.
    connect(&m_controller->menyimpan, &RxSignal::changed, m_simpan,
            [this] { m_simpan->setEnabled(!m_controller->menyimpan.get()); });
    m_nama->setFocus();
}

QCoro::Task<> MemberAddDialog::simpan()
{
    // The dialog may be destroyed while the save is awaited, so accept goes through the guarded
    // pointer.
    const QPointer<MemberAddDialog> self(this);
    // False covers an empty field, a save already running, a refused number and a failed write;
    // each has shown its own message, so nothing more is needed here.
    const bool tersimpan = co_await m_controller->addMember();
    if (self && tersimpan)
        self->accept();
}
