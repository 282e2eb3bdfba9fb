/*
 * Builds the panel that pairs this PC with a master: a toggle that asks the controller to open or
 * close, and a body with a scan button, IP and PIN fields and "Hubungkan". The fields and the
 * controller's IP and PIN values mirror each other both ways, and the controller's showLanPanel
 * decides whether the body is shown. The constructor hands the controller callbacks that open,
 * update and close a modal progress dialog and ask for the owner's PIN. At most one progress
 * dialog exists at a time, and the scanner used is either a replaceable static one or the camera
 * screen.
 */
#include "features/lan_client/screens/lan_client_panel.h"

#include "features/scanner/screens/barcode_scanner_screen.h"
#include "ui/busy_spinner.h"
#include "ui/icons.h"
#include "ui/theme_style.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QScrollArea>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kBiru(QStringLiteral("#1976D2"));
const QColor kAbuTua(QStringLiteral("#616161"));

// Function-local static shared by every panel in the process; it stays empty unless
// setScannerUntukUji fills it, and while empty scan() opens the real camera screen.
LanClientPanel::Scanner &scannerUji()
{
    static LanClientPanel::Scanner s;
    return s;
}

// A progress dialog that neither Esc nor the window's close button dismisses.
class ProgressLan : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // Esc is swallowed here; every other key goes on to QDialog as usual.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(e);
    }
    // Empty, so neither Esc nor the close button can dismiss it; only hideProgress removes the
    // dialog.
    void reject() override {}
};

// The PIN field appends to the style sheet set here, so a change to it also reaches the PIN field.
QLineEdit *field(const QString &objectName, const QString &icon, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setObjectName(objectName);
    f->addAction(Icons::icon(icon, kAbuTua), QLineEdit::LeadingPosition);
    f->setMinimumHeight(40);
    f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 0 8px; "
                                    "background: white; } QLineEdit:focus { border-color: #1976D2; }"));
    return f;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    return l;
}

} // namespace

// The controller is a child of the panel and dies with it, so the callbacks below may capture
// this.
LanClientPanel::LanClientPanel(QWidget *parent) : QWidget(parent), m_controller(new LanClientController(this))
{
    setObjectName(QStringLiteral("lanClientPanel"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("lanToggle"));
    m_toggle->setText(QStringLiteral("Jadikan Kasir Cabang (Koneksi LAN)"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    const QColor abu(0x61, 0x61, 0x61);
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 12px; font-weight: bold; border: none; }"
                                           "QToolButton:disabled { color: %2; }")
                                .arg(abu.name(), ThemeStyle::pudar(abu)));
    connect(m_toggle, &QToolButton::clicked, m_controller, &LanClientController::togglePanel);
    lay->addWidget(m_toggle, 0, Qt::AlignHCenter);

    // buildBody must run before bindController, which connects to the fields it creates.
    buildBody();
    lay->addWidget(m_body);

    m_controller->bukaProgres = [this](LanClientController::Progres p) { showProgress(p); };
    m_controller->tutupProgres = [this] { hideProgress(); };
    // Does nothing when no dialog is open, and finds its label and bar by the object names
    // showProgress gives them. Example: nilai 3,000,000,000 of maks 6,000,000,000 gives 500 of
    // 1000; maks 0 sets the range to 0..0, a busy bar; std::min keeps the value at 1000 when nilai
    // passes maks.
    m_controller->perbaruiProgres = [this](const QString &teks, qint64 nilai, qint64 maks) {
        if (!m_progress)
            return;
        if (auto *l = m_progress->findChild<QLabel *>(QStringLiteral("lanProgressLangkah")))
            l->setText(teks);
        if (auto *bar = m_progress->findChild<QProgressBar *>(QStringLiteral("lanProgressBar"))) {
            // The bar counts in thousandths: a count of bytes or rows may pass an int's range.
            bar->setRange(0, maks > 0 ? 1000 : 0);
            bar->setValue(maks > 0 ? int(std::min<qint64>(1000, nilai * 1000 / maks)) : 0);
        }
    };
    // Runs modally and returns nullopt on cancel; on accept it returns the typed text, which may
    // be empty.
    m_controller->mintaPinPemilik = [this]() -> std::optional<QString> {
        // Qt's own input dialog speaks English and shows its title only in the window frame.
        QInputDialog dialog(window());
        dialog.setObjectName(QStringLiteral("pinPemilikDialog"));
        dialog.setWindowTitle(QStringLiteral("PIN Owner"));
        dialog.setLabelText(QStringLiteral("<b style=\"font-size:16px\">PIN Owner</b><br><br>Data akun, barang dan "
                                           "pelanggan perangkat ini akan diganti dengan data Master.<br>"
                                           "Masukkan PIN owner perangkat ini:"));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("Lanjut"));
        dialog.setCancelButtonText(QStringLiteral("Batal"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
    bindController();
}

// The dialog's parent is the window, not this panel, so without this it would outlive the panel.
LanClientPanel::~LanClientPanel()
{
    hideProgress();
}

void LanClientPanel::setScannerUntukUji(Scanner scanner)
{
    scannerUji() = std::move(scanner);
}

void LanClientPanel::buildBody()
{
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("lanBody"));
    auto *lay = new QVBoxLayout(m_body);
    lay->setContentsMargins(0, 4, 0, 0);
    lay->setSpacing(8);

    m_scan = new QPushButton(Icons::icon(QStringLiteral("qr_code_scanner"), kBiru),
                             QStringLiteral("Scan QR Code Master"), m_body);
    m_scan->setObjectName(QStringLiteral("lanScan"));
    m_scan->setMinimumHeight(40);
    m_scan->setStyleSheet(QStringLiteral("QPushButton { color: #1976D2; border: 1px solid #1976D2; border-radius: 8px; "
                                         "background: white; font-weight: bold; }"));
    connect(m_scan, &QPushButton::clicked, this, &LanClientPanel::scan);
    lay->addWidget(m_scan);

    auto *atau = new QLabel(QStringLiteral("Atau masukkan manual:"), m_body);
    atau->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    lay->addWidget(atau);

    lay->addWidget(caption(QStringLiteral("IP Server Master"), m_body));
    m_ip = field(QStringLiteral("lanIp"), QStringLiteral("computer"), m_body);
    m_ip->setPlaceholderText(QStringLiteral("Contoh: 192.168.1.2"));
    m_ip->setInputMethodHints(Qt::ImhPreferNumbers);
    lay->addWidget(m_ip);

    lay->addWidget(caption(QStringLiteral("PIN Validasi Master"), m_body));
    m_pin = field(QStringLiteral("lanPin"), QStringLiteral("lock"), m_body);
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Only ASCII digits pass, and the empty string is allowed.
    m_pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pin));
    // Each digit shows as a bullet.
    m_pin->setStyleSheet(m_pin->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
    lay->addWidget(m_pin);

    m_hubungkan = new QPushButton(QStringLiteral("Hubungkan"), m_body);
    m_hubungkan->setObjectName(QStringLiteral("lanHubungkan"));
    m_hubungkan->setMinimumHeight(44);
    m_hubungkan->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; font-weight: bold; "
                                              "border: none; border-radius: 8px; }"));
    lay->addWidget(m_hubungkan);
}

// Each mirror compares before calling setText: setText emits textChanged, which writes the
// controller again, and the check ends that loop. It also keeps the caret from jumping while the
// user types.
void LanClientPanel::bindController()
{
    connect(m_ip, &QLineEdit::textChanged, this, [this](const QString &t) { m_controller->masterIpController = t; });
    connect(m_pin, &QLineEdit::textChanged, this, [this](const QString &t) { m_controller->masterPinController = t; });
    connect(&m_controller->masterIpController, &RxSignal::changed, this, [this] {
        if (m_ip->text() != m_controller->masterIpController.get())
            m_ip->setText(m_controller->masterIpController.get());
    });
    connect(&m_controller->masterPinController, &RxSignal::changed, this, [this] {
        if (m_pin->text() != m_controller->masterPinController.get())
            m_pin->setText(m_controller->masterPinController.get());
    });
    // syncOpen also runs once at the end, so the body matches showLanPanel's starting value.
    connect(&m_controller->showLanPanel, &RxSignal::changed, this, &LanClientPanel::syncOpen);

    // The button and Enter in either field all start the same connect.
    const auto hubungkan = [this] { m_controller->hubungkan(); };
    connect(m_hubungkan, &QPushButton::clicked, this, hubungkan);
    connect(m_ip, &QLineEdit::returnPressed, this, hubungkan);
    connect(m_pin, &QLineEdit::returnPressed, this, hubungkan);
    syncOpen();
}

void LanClientPanel::syncOpen()
{
    const bool open = m_controller->showLanPanel.get();
    // The wifi icon shows while closed, the up arrow while open.
    m_toggle->setIcon(Icons::icon(open ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("wifi"), kAbuTua, 18));
    m_body->setVisible(open);
    if (open) {
        m_ip->setFocus();
        // On a low screen the opened card reaches below the fold: bring it into view down to
        // "Hubungkan" once the page has grown.
        QTimer::singleShot(0, this, [this] {
            for (QWidget *p = parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(m_hubungkan, 0, 16);
                    break;
                }
        });
    }
}

void LanClientPanel::scan()
{
    // The scanner may answer after this panel is gone; the QPointer makes done a no-op then.
    QPointer<LanClientPanel> self(this);
    auto done = [self](std::optional<QString> teks) {
        if (self)
            self->m_controller->terimaHasilScan(teks);
    };
    if (scannerUji()) {
        scannerUji()(this, done);
        return;
    }
    BarcodeScannerScreen::open(this, done, QStringLiteral("Scan QR Master"));
}

void LanClientPanel::showProgress(LanClientController::Progres p)
{
    // Any open dialog is removed first, so m_progress always names the only one.
    hideProgress();
    // Parented to the window, so the modal dialog covers the whole window rather than only this
    // panel.
    auto *dlg = new ProgressLan(window());
    dlg->setObjectName(QStringLiteral("lanProgress"));
    // CustomizeWindowHint with only WindowTitleHint gives a title bar without the usual close
    // button.
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setModal(true);
    dlg->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dlg->setMinimumWidth(360);
    auto *col = new QVBoxLayout(dlg);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    auto *lay = new QHBoxLayout();
    lay->setSpacing(16);
    // Menyinkronkan gets a blue spinner and a subtitle; the other stage gets a green spinner and
    // no subtitle.
    const bool sinkron = p == LanClientController::Progres::menyinkronkan;
    lay->addWidget(new BusySpinner(sinkron ? kBiru : QColor(QStringLiteral("#2E7D32")), 28, dlg));
    auto *teks = new QVBoxLayout();
    auto *judul = new QLabel(sinkron ? QStringLiteral("Sedang menyinkronkan data Master...")
                                     : QStringLiteral("Menyimpan database ke perangkat..."),
                             dlg);
    judul->setObjectName(QStringLiteral("lanProgressText"));
    judul->setStyleSheet(QStringLiteral("font-weight: bold;"));
    teks->addWidget(judul);
    if (sinkron) {
        auto *sub = new QLabel(QStringLiteral("Mohon tunggu sebentar..."), dlg);
        sub->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
        teks->addWidget(sub);
    }
    lay->addLayout(teks, 1);
    col->addLayout(lay);

    auto *langkah = new QLabel(dlg);
    langkah->setObjectName(QStringLiteral("lanProgressLangkah"));
    langkah->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    col->addWidget(langkah);
    auto *bar = new QProgressBar(dlg);
    bar->setObjectName(QStringLiteral("lanProgressBar"));
    // Starts as a busy bar until perbaruiProgres gives it a range.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    col->addWidget(bar);
    auto *batal = new QPushButton(QStringLiteral("Batal"), dlg);
    batal->setObjectName(QStringLiteral("lanProgressBatal"));
    batal->setMinimumHeight(36);
    const QColor merah(0xC6, 0x28, 0x28);
    batal->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; "
                                        "background: white; font-weight: bold; padding: 0 16px; }"
                                        "QPushButton:disabled { color: %2; border-color: %2; }")
                             .arg(merah.name(), ThemeStyle::pudar(merah)));
    // The button disables itself so a second click cannot cancel twice; a new dialog from the next
    // showProgress comes with a fresh button.
    connect(batal, &QPushButton::clicked, this, [this, batal] {
        batal->setEnabled(false);
        m_controller->batalkan();
    });
    col->addWidget(batal, 0, Qt::AlignRight);

    m_progress = dlg;
    dlg->show();
}

void LanClientPanel::hideProgress()
{
    // Hidden at once, but deleted later, so a call that comes from inside the dialog's own event
    // handling does not delete it while it is still in use.
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    // Cleared even when already null, so calling this twice is harmless.
    m_progress = nullptr;
}
