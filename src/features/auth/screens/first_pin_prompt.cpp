/*
 * Builds the owner's first-PIN form and passes the two typed PINs to
 * AuthController::simpanPinPemilik, which checks and stores them. Enter in the first field moves
 * focus to the repeat field. Enter there, or the SIMPAN PIN button, runs simpan. The controller's
 * menyimpanPin flag both disables the button and makes simpan return early, so only one write runs
 * at a time. After the await, the outcome decides whether the fields are cleared, kept, or cleared
 * and refocused.
 */
#include "features/auth/screens/first_pin_prompt.h"

#include "features/auth/controllers/auth_controller.h"
#include "features/auth/screens/pin_field.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both PIN fields get this look: 24 px bold digits, centred and spaced 8 px apart, in a field at
// least 52 px tall.
PinField *bigPinField(const QString &objectName, QWidget *parent)
{
    auto *f = new PinField(parent);
    f->setObjectName(objectName);
    f->setAlignment(Qt::AlignCenter);
    f->setPlaceholderText(QStringLiteral("••••"));
    QFont font = f->font();
    font.setPixelSize(24);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    f->setFont(font);
    f->setMinimumHeight(52);
    return f;
}
} // namespace

FirstPinPrompt::FirstPinPrompt(AuthController *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("Buat PIN Pemilik"), this);
    title->setObjectName(QStringLiteral("firstPinTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);

    auto *text = new QLabel(QStringLiteral("Selamat datang! Akun pemilik toko belum memiliki PIN. Buat PIN sekarang: "
                                           "PIN ini dipakai untuk masuk sebagai pemilik dan tidak dapat dilihat lagi, "
                                           "jadi simpan baik-baik."),
                            this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #616161;"));

    auto *pinLabel = new QLabel(QStringLiteral("PIN Baru"), this);
    m_pin = bigPinField(QStringLiteral("firstPin"), this);
    auto *ulangLabel = new QLabel(QStringLiteral("Ulangi PIN"), this);
    m_ulang = bigPinField(QStringLiteral("firstPinUlang"), this);

    m_simpan = new QPushButton(QStringLiteral("SIMPAN PIN"), this);
    m_simpan->setObjectName(QStringLiteral("firstPinSimpan"));
    m_simpan->setProperty("primary", true);
    m_simpan->setMinimumHeight(48);

    lay->addWidget(title);
    lay->addWidget(text);
    lay->addSpacing(6);
    lay->addWidget(pinLabel);
    lay->addWidget(m_pin);
    lay->addWidget(ulangLabel);
    lay->addWidget(m_ulang);
    lay->addSpacing(6);
    lay->addWidget(m_simpan);

    connect(m_pin, &QLineEdit::returnPressed, this, [this] { m_ulang->setFocus(); });
    connect(m_ulang, &QLineEdit::returnPressed, this, [this] { simpan(); });
    connect(m_simpan, &QPushButton::clicked, this, [this] { simpan(); });
    // While the PIN is written the button waits, so a second click stores nothing twice.
    connect(&m_auth->menyimpanPin, &RxSignal::changed, m_simpan,
            [this] { m_simpan->setEnabled(!m_auth->menyimpanPin.get()); });
}

QCoro::Task<> FirstPinPrompt::simpan()
{
    // A press that arrives while a write is still running (Enter and the button both lead here)
    // returns before starting a second one.
    if (m_auth->menyimpanPin.get())
        co_return;
    const QString pin = m_pin->text();
    const QString ulang = m_ulang->text();
    // The rejection is asked of the static check before the await, with the same two texts. The
    // branch below can then tell a refusal of the PINs themselves from a write that failed.
    const bool ditolak = AuthController::pinDitolak(pin, ulang).has_value();
    // The widget may be destroyed while the save is awaited. The guard keeps the code after the
    // await from touching it then.
    const QPointer<FirstPinPrompt> self(this);
    const bool tersimpan = co_await m_auth->simpanPinPemilik(pin, ulang);
    if (!self)
        co_return;
    // A stored PIN is wiped from both fields, so it does not stay in the widgets.
    if (tersimpan) {
        m_pin->clear();
        m_ulang->clear();
        co_return;
    }
    // Both typed again after a mismatch, so no half-remembered PIN is stored; a write that
    // failed keeps them, to be saved again.
    if (ditolak && !pin.isEmpty() && !ulang.isEmpty()) {
        m_pin->clear();
        m_ulang->clear();
        m_pin->setFocus();
    }
}
