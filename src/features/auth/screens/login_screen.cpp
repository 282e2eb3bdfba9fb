/*
 * Builds the login card and keeps it in step with the shared AuthController. The card has a
 * header, a stack showing either the login form or the first-PIN prompt, and the client-till
 * panel. bindController connects each controller value to a sync method, then calls them all once,
 * so the screen shows the current state without waiting for a change. The form writes the selected
 * account and PIN text into the controller, and syncPin writes the PIN back. Typing and controller
 * updates therefore meet in one value. Database errors, the wrong-PIN countdown and first-PIN mode
 * each hide or disable parts of the form.
 */
#include "features/auth/screens/login_screen.h"

#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/auth/screens/first_pin_prompt.h"
#include "features/auth/screens/pin_field.h"
#include "features/lan_client/screens/lan_client_panel.h"
#include "platform/registry.h"
#include "ui/busy_spinner.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Item-data role that marks whether an account's role is exactly "OWNER". rebuildPicker sets it on
// each item, next to the matching icon.
constexpr int kOwnerRole = Qt::UserRole + 1;

// Without a registered ThemeController the header badge and the picker spinner still get a colour:
// this fixed one.
QColor primaryColor()
{
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

} // namespace

namespace {
// The controller lives for the run while accounts come and go (user management, pairing):
// every login screen lists the accounts as they are now.
AuthController *authTerkini()
{
    // Asked before put, so only a controller that already existed, and whose account list may be
    // stale, is reloaded here.
    const bool sudahAda = Registry::isRegistered<AuthController>();
    auto *auth = Registry::put<AuthController>();
    if (sudahAda) {
        // The account picked before stays picked while it is still listed.
        const QString dipilih = auth->selectedUserId.get();
        auth->loadUsersForLogin();
        // Only an id that is still listed is written back. A removed account leaves whatever
        // selection the reload left.
        for (const QVariantMap &u : auth->users.get())
            if (u.value(QStringLiteral("id")).toString() == dipilih)
                auth->selectedUserId = dipilih;
    }
    return auth;
}
} // namespace

// m_auth is set in the initialiser list because the constructor body passes it to FirstPinPrompt
// and bindController reads it.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), m_auth(authTerkini())
{
    setObjectName(QStringLiteral("LoginScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#LoginScreen, QWidget#loginPage { background: #EEEEEE; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls, so on a short window the card keeps its full height instead of being
    // squeezed.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("loginPage"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    scroll->setWidget(page);
    auto *pageLay = new QVBoxLayout(page);
    pageLay->setContentsMargins(24, 24, 24, 24);
    pageLay->addStretch();

    auto *card = new QFrame(page);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setStyleSheet(QStringLiteral("QFrame#loginCard { background: white; border-radius: 16px; }"));
    card->setMaximumWidth(400);
    card->setMinimumWidth(320);
    auto *cardLay = new QVBoxLayout(card);
    cardLay->setContentsMargins(28, 28, 28, 28);
    cardLay->setSpacing(12);

    cardLay->addWidget(buildHeader(card));

    m_mode = new QStackedWidget(card);
    m_form = buildLoginForm(card);
    // Both pages are built up front. syncMode only chooses which one the stack shows and sizes.
    m_prompt = new FirstPinPrompt(m_auth, card);
    m_mode->addWidget(m_form);
    m_mode->addWidget(m_prompt);
    cardLay->addWidget(m_mode);

    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    cardLay->addWidget(divider);
    m_lanHost = new QVBoxLayout();
    m_lanHost->setContentsMargins(0, 0, 0, 0);
    m_lanHost->addWidget(new LanClientPanel(card));
    cardLay->addLayout(m_lanHost);

    auto *row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    pageLay->addLayout(row);
    pageLay->addStretch();

    // Runs last, because the sync methods it calls touch every widget built above.
    bindController();
}

QWidget *LoginScreen::buildHeader(QWidget *card)
{
    auto *header = new QWidget(card);
    auto *lay = new QVBoxLayout(header);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);

    // The badge background is the primary colour at alpha 30 of 255. It is written as #AARRGGBB so
    // the stylesheet keeps the transparency. A radius of 52 px on a 104 px square makes it a
    // circle.
    const QColor primary = primaryColor();
    auto *badge = Icons::label(QStringLiteral("storefront"), primary, 64, header);
    badge->setObjectName(QStringLiteral("loginBadge"));
    badge->setFixedSize(104, 104);
    badge->setAlignment(Qt::AlignCenter);
    QColor tint = primary;
    tint.setAlpha(30);
    badge->setStyleSheet(QStringLiteral("QLabel#loginBadge { background: %1; border-radius: 52px; }")
                             .arg(tint.name(QColor::HexArgb)));
    lay->addWidget(badge, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("TENDREL"), header);
    title->setObjectName(QStringLiteral("loginTitle"));
    QFont tf = title->font();
    tf.setPixelSize(24);
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    return header;
}

QWidget *LoginScreen::buildLoginForm(QWidget *card)
{
    auto *form = new QWidget(card);
    auto *lay = new QVBoxLayout(form);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);

    m_subtitle = new QLabel(QStringLiteral("Masukkan akun dan PIN Anda"), form);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setStyleSheet(QStringLiteral("color: #757575;"));
    lay->addWidget(m_subtitle);

    // Account picker: spinner while loading, a red note when nobody can log in, else the list.
    m_pickerStack = new QStackedWidget(form);
    auto *spinnerBox = new QWidget(m_pickerStack);
    auto *spinnerLay = new QHBoxLayout(spinnerBox);
    // The spinner sits inside a box. rebuildPicker shows it by selecting the spinner's
    // parentWidget, not the spinner itself.
    m_pickerSpinner = new BusySpinner(primaryColor(), 28, spinnerBox);
    spinnerLay->addWidget(m_pickerSpinner, 0, Qt::AlignCenter);
    m_empty = new QLabel(QStringLiteral("Belum ada user terdaftar. Hubungi Tim Support."), m_pickerStack);
    m_empty->setObjectName(QStringLiteral("loginEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_picker = new QComboBox(m_pickerStack);
    m_picker->setObjectName(QStringLiteral("loginAccount"));
    m_picker->setIconSize(QSize(22, 22));
    m_picker->setMinimumHeight(44);
    QFont pickerFont = m_picker->font();
    pickerFont.setBold(true);
    m_picker->setFont(pickerFont);
    m_pickerStack->addWidget(spinnerBox);
    m_pickerStack->addWidget(m_empty);
    m_pickerStack->addWidget(m_picker);
    m_pickerStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A fixed 48 px height keeps the PIN field from moving as the stack switches between spinner,
    // red note and list.
    m_pickerStack->setFixedHeight(48);
    lay->addWidget(m_pickerStack);

    m_pin = new PinField(form);
    m_pin->setObjectName(QStringLiteral("loginPin"));
    m_pin->setAlignment(Qt::AlignCenter);
    m_pin->setPlaceholderText(QStringLiteral("••••"));
    QFont pf = m_pin->font();
    pf.setPixelSize(24);
    pf.setBold(true);
    pf.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_pin->setFont(pf);
    m_pin->setMinimumHeight(56);
    lay->addWidget(m_pin);

    m_masuk = new QPushButton(QStringLiteral("MASUK"), form);
    m_masuk->setObjectName(QStringLiteral("loginMasuk"));
    m_masuk->setProperty("primary", true);
    m_masuk->setMinimumHeight(48);
    // A layout inside the button lays the spinner over its centre. syncLoggingIn empties the
    // button text while the spinner shows.
    auto *btnLay = new QHBoxLayout(m_masuk);
    btnLay->setContentsMargins(0, 0, 0, 0);
    m_masukSpinner = new BusySpinner(Qt::white, 20, m_masuk);
    m_masukSpinner->hide();
    btnLay->addWidget(m_masukSpinner, 0, Qt::AlignCenter);
    lay->addWidget(m_masuk);

    // One line at every size: the seconds change every second, and a wrapped phrase would
    // jump between lines as they do.
    m_tunggu = new QLabel(form);
    m_tunggu->setObjectName(QStringLiteral("loginTunggu"));
    m_tunggu->setWordWrap(false);
    m_tunggu->setAlignment(Qt::AlignCenter);
    m_tunggu->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11px;"));
    m_tunggu->hide();
    lay->addWidget(m_tunggu);
    // Ticks syncWait once a second while a countdown runs. syncWait alone starts and stops it.
    m_tungguTimer = new QTimer(this);
    m_tungguTimer->setInterval(1000);
    connect(m_tungguTimer, &QTimer::timeout, this, &LoginScreen::syncWait);

    // Shown instead of the account list when the database cannot be opened: a damaged file
    // offers the restore, a file another program holds offers a retry.
    m_rusak = kotakPesan(form, QStringLiteral("loginRusak"), AuthController::kPesanRusak,
                         QStringLiteral("Pulihkan dari File Cadangan"), &m_pulihkan);
    m_pulihkan->setObjectName(QStringLiteral("loginPulihkan"));
    m_pulihkan->setProperty("primary", true);
    lay->addWidget(m_rusak);
    m_sibuk = kotakPesan(form, QStringLiteral("loginSibuk"), AuthController::kPesanSibuk, QStringLiteral("Coba Lagi"),
                         &m_cobaLagi);
    m_cobaLagi->setObjectName(QStringLiteral("loginCobaLagi"));
    m_cobaLagi->setProperty("primary", true);
    lay->addWidget(m_sibuk);
    return form;
}

// The button is handed out through the pointer-to-pointer so the caller can name, style and
// connect it. The box starts hidden until syncDamaged shows it.
QWidget *LoginScreen::kotakPesan(QWidget *parent, const QString &nama, const QString &pesan, const QString &tombol,
                                  QPushButton **button)
{
    auto *box = new QWidget(parent);
    box->setObjectName(nama);
    auto *boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(0, 0, 0, 0);
    boxLay->setSpacing(10);
    auto *text = new QLabel(pesan, box);
    text->setObjectName(nama + QStringLiteral("Pesan"));
    text->setWordWrap(true);
    // A wrapped label asks for the height of a narrow guess at its width: give it the card's.
    text->setMinimumWidth(300);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: bold;"));
    boxLay->addWidget(text);
    *button = new QPushButton(tombol, box);
    (*button)->setMinimumHeight(44);
    boxLay->addWidget(*button);
    box->hide();
    return box;
}

void LoginScreen::bindController()
{
    // Several controller values lead to the same method. rebuildPicker redraws from users,
    // selectedUserId and isLoading together, so any one changing is enough.
    connect(&m_auth->users, &RxSignal::changed, this, &LoginScreen::rebuildPicker);
    connect(&m_auth->selectedUserId, &RxSignal::changed, this, &LoginScreen::rebuildPicker);
    // Each account has its own count of wrong PINs: the wait shown is the chosen account's.
    connect(&m_auth->selectedUserId, &RxSignal::changed, this, &LoginScreen::syncWait);
    connect(&m_auth->isLoading, &RxSignal::changed, this, &LoginScreen::rebuildPicker);
    connect(&m_auth->pinController, &RxSignal::changed, this, &LoginScreen::syncPin);
    // A check that ended may have started the account's countdown.
    connect(&m_auth->isLoggingIn, &RxSignal::changed, this, &LoginScreen::syncWait);
    connect(&m_auth->pemilikTanpaPin, &RxSignal::changed, this, &LoginScreen::syncMode);

    // activated fires only for a user's choice, not for rebuildPicker's setCurrentIndex. The PIN
    // is emptied so digits typed for one account are never sent for another.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        m_auth->selectedUserId = id;
        m_auth->pinController = QString();
    });
    // Listens to pinEdited, not textChanged. syncPin's setText then does not feed back into the
    // controller, and only digits arrive.
    connect(m_pin, &PinField::pinEdited, this, [this](const QString &pin) { m_auth->pinController = pin; });
    connect(m_pin, &QLineEdit::returnPressed, this, [this] {
        // Enter during a running check is dropped. The button itself is disabled then by
        // syncLoggingIn.
        if (!m_auth->isLoggingIn)
            masuk();
    });
    connect(m_masuk, &QPushButton::clicked, this, &LoginScreen::masuk);
    connect(&m_auth->databaseRusak, &RxSignal::changed, this, &LoginScreen::syncDamaged);
    connect(&m_auth->databaseSibuk, &RxSignal::changed, this, &LoginScreen::syncDamaged);
    // Retry only reloads the account list. The busy box hides through syncDamaged when
    // databaseSibuk changes.
    connect(m_cobaLagi, &QPushButton::clicked, m_auth, &AuthController::loadUsersForLogin);
    // The prompt outlives no screen: a later login screen puts its own in place.
    BackupController::setPinPrompt([self = QPointer<LoginScreen>(this)]() -> std::optional<QString> {
        // Qt's own getText() shows English buttons: the dialog is set up here in Indonesian.
        QInputDialog dialog(self ? self->window() : nullptr);
        dialog.setObjectName(QStringLiteral("pinPemilikRestoreDialog"));
        dialog.setWindowTitle(QStringLiteral("PIN Owner"));
        dialog.setLabelText(QStringLiteral("Masukkan PIN Owner yang tersimpan di file cadangan ini:"));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("Lanjut"));
        dialog.setCancelButtonText(QStringLiteral("Batal"));
        // Cancel or closing the dialog gives nullopt, so the restore stops. Accepting returns the
        // text as typed, even when it is empty.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    });
    connect(m_pulihkan, &QPushButton::clicked, this, [this] { pulihkan(); });
    // Once a login has moved on, keys still queued for this screen must not start another.
    connect(m_auth, &AuthController::diarahkan, this, [this] { setEnabled(false); });

    // syncWait comes last because it sets the countdown label's visibility and then calls
    // syncLoggingIn again. The MASUK button's enabled state depends on that label.
    rebuildPicker();
    syncPin();
    syncLoggingIn();
    syncMode();
    syncDamaged();
    syncWait();
}

void LoginScreen::syncDamaged()
{
    const bool rusak = m_auth->databaseRusak;
    const bool sibuk = m_auth->databaseSibuk;
    // Either flag hides the normal controls. Each box follows only its own flag, so both can show
    // at once.
    m_rusak->setVisible(rusak);
    m_sibuk->setVisible(sibuk);
    for (QWidget *w : {static_cast<QWidget *>(m_subtitle), static_cast<QWidget *>(m_pickerStack),
                       static_cast<QWidget *>(m_pin), static_cast<QWidget *>(m_masuk)})
        w->setVisible(!rusak && !sibuk);
    // The form's content changed, so syncMode sizes the stack again to the visible page.
    syncMode();
}

QCoro::Task<> LoginScreen::pulihkan()
{
    // The restore awaits dialogs and a worker, and the screen may be gone when it ends. When a
    // wrong owner PIN was counted, the selected account's countdown may have started, and syncWait
    // shows it.
    QPointer<LoginScreen> self(this);
    co_await BackupController::restoreDatabaseRusak();
    if (self)
        syncWait();
}

void LoginScreen::syncWait()
{
    const QString akun = m_auth->selectedUserId.get();
    // With no account chosen the throttle is not asked and no wait shows. For example, sisa = 45
    // shows pesanTunggu(45) and starts the timer. Each tick recomputes the wait, and at 0 the
    // label hides, the timer stops, and syncLoggingIn re-enables MASUK.
    const int sisa = akun.isEmpty() ? 0 : PinThrottle::sisaDetik(akun);
    m_tunggu->setVisible(sisa > 0);
    if (sisa > 0) {
        m_tunggu->setText(PinThrottle::pesanTunggu(sisa));
        // start() on a running timer restarts it. Every other signal that calls syncWait would
        // then push the next tick later.
        if (!m_tungguTimer->isActive())
            m_tungguTimer->start();
    } else {
        m_tungguTimer->stop();
    }
    syncLoggingIn();
}

void LoginScreen::rebuildPicker()
{
    // Loading wins over any list already held. A finished, empty list shows the red note instead
    // of an empty combo.
    if (m_auth->isLoading) {
        m_pickerStack->setCurrentWidget(m_pickerSpinner->parentWidget());
        return;
    }
    const QList<QVariantMap> &rows = m_auth->users.get();
    if (rows.isEmpty()) {
        m_pickerStack->setCurrentWidget(m_empty);
        return;
    }
    // Keeps the combo's own signals quiet while clear and addItem change its items and index.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    QFont bold = m_picker->font();
    bold.setBold(true);
    for (const QVariantMap &row : rows) {
        // Only the exact role text "OWNER" gets the orange admin icon. Every other role gets the
        // grey person icon.
        const bool owner = row.value(QStringLiteral("role")).toString() == QLatin1String("OWNER");
        const QIcon icon = owner ? Icons::icon(QStringLiteral("admin_panel_settings"), QColor(0xEF, 0x6C, 0x00))
                                 : Icons::icon(QStringLiteral("person"), QColor(0x75, 0x75, 0x75));
        m_picker->addItem(icon, row.value(QStringLiteral("nama_lengkap")).toString(),
                          row.value(QStringLiteral("id")).toString());
        const int i = m_picker->count() - 1;
        m_picker->setItemData(i, bold, Qt::FontRole);
        m_picker->setItemData(i, owner, kOwnerRole);
    }
    // findData gives -1 when the selected id is not listed. The combo then shows no account,
    // rather than quietly picking the first one.
    m_picker->setCurrentIndex(m_picker->findData(m_auth->selectedUserId.get()));
    m_pickerStack->setCurrentWidget(m_picker);
}

void LoginScreen::syncPin()
{
    // Writing only on a difference leaves the field alone after the user's own edit, so setText
    // never moves the caret while typing.
    if (m_pin->text() != m_auth->pinController.get())
        m_pin->setText(m_auth->pinController.get());
}

void LoginScreen::syncLoggingIn()
{
    const bool busy = m_auth->isLoggingIn;
    // isVisibleTo(m_form) reads the label's own shown state, so the rule holds even before the
    // screen itself is on screen.
    m_masuk->setEnabled(!busy && !(m_tunggu && m_tunggu->isVisibleTo(m_form)));
    m_masuk->setText(busy ? QString() : QStringLiteral("MASUK"));
    m_masukSpinner->setVisible(busy);
    // Drawn at once, before the check's answer comes back.
    if (m_masuk->isVisible())
        m_masuk->repaint();
}

void LoginScreen::syncMode()
{
    // Any non-empty pemilikTanpaPin switches the card to the first-PIN prompt. An empty one keeps
    // the login form.
    QWidget *current = m_auth->pemilikTanpaPin.get().isEmpty() ? m_form : static_cast<QWidget *>(m_prompt);
    // The card takes the height of the page it shows, not of the taller one.
    for (QWidget *page : {m_form, static_cast<QWidget *>(m_prompt)})
        page->setSizePolicy(QSizePolicy::Preferred, page == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_mode->setCurrentWidget(current);
    // Asked after the size policies change, so the stack takes the shown page's height at once.
    m_mode->adjustSize();
}

void LoginScreen::masuk()
{
    // The check's progress and outcome reach the screen through isLoggingIn and the other watched
    // values. syncWait right after the call shows any countdown it started or found.
    [[maybe_unused]] const auto masuk = m_auth->login();
    syncWait();
}

QString LoginScreen::pickerState() const
{
    // Anything other than the list or the note counts as "loading", which is the spinner box.
    if (m_pickerStack->currentWidget() == m_picker)
        return QStringLiteral("list");
    if (m_pickerStack->currentWidget() == m_empty)
        return QStringLiteral("empty");
    return QStringLiteral("loading");
}

bool LoginScreen::showsFirstPinPrompt() const
{
    return m_mode->currentWidget() == m_prompt;
}
