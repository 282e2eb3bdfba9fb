/*
 * Builds the scan screen as three stacked pages (checking, refused, scanning) over a
 * BarcodeScannerController. Its camera comes from the installed factory, or from a QtCameraDevice
 * when none is installed. After construction, a zero-delay timer settles camera access. A refusal
 * shows the refused page and a snackbar and finishes with no code; a grant switches to the live
 * page and starts the camera. Each frame signal repaints ScanView, which reads the controller's
 * last frame. Detected codes and the back button both go through finish, which uses m_closed so
 * that finished is emitted once. open wraps the screen in a self-deleting modal dialog and calls
 * its callback exactly once, whichever side closes first.
 */
#include "features/scanner/screens/barcode_scanner_screen.h"

#include "features/scanner/controllers/barcode_scanner_controller.h"
#include "features/scanner/controllers/camera_device.h"
#include "devices/qt_camera_device.h"
#include "platform/snackbar.h"
#include "ui/icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These values match the order in which the constructor adds the pages: checking, then refused,
// then the scan page.
enum Page { PageChecking = 0, PageRefused = 1, PageScanning = 2 };
const QColor kGreenAccent(QStringLiteral("#69F0AE"));

// The live picture, scaled to cover the whole area, with the aiming frame and the hint.
class ScanView : public QWidget {
public:
    // Holds the controller only to read its last frame and does not own it.
    ScanView(BarcodeScannerController *scanner, QWidget *parent) : QWidget(parent), m_scanner(scanner)
    {
        setObjectName(QStringLiteral("scanView"));
        // Declared opaque because paintEvent fills every pixel black first, so Qt can skip
        // clearing the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QImage &frame = m_scanner->lastFrame();
        if (!frame.isNull()) {
            // Scales the frame to cover the view. For example, a 640x480 frame in a 400x600 view
            // becomes 800x600 and is drawn at x = -200, so the crop stays centred.
            const QSize scaled = frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                               scaled.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, frame);
        }
        p.setRenderHint(QPainter::Antialiasing);
        // A fixed 260-pixel square centred in the view, drawn only as a guide; the controller
        // decodes the whole frame.
        const QRectF box((width() - 260) / 2.0, (height() - 260) / 2.0, 260, 260);
        p.setPen(QPen(kGreenAccent, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 16, 16);

        QFont f = font();
        f.setPointSize(14);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 178));
        // The hint box is one font line tall, spans the full width, and ends 60 pixels above the
        // bottom edge.
        const int h = p.fontMetrics().height();
        p.drawText(QRect(0, height() - 60 - h, width(), h), Qt::AlignCenter,
                   QStringLiteral("Arahkan kamera ke barcode produk"));
    }

private:
    BarcodeScannerController *m_scanner;
};

// WA_StyledBackground lets the stylesheet's black background paint on a plain QWidget.
QWidget *blackPage(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("background: black;"));
    return w;
}

QToolButton *barButton(const QString &objectName, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

} // namespace

BarcodeScannerScreen::BarcodeScannerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BarcodeScannerScreen"));
    const Camera::Factory &factory = Camera::factory();
    // An empty factory falls back to the Qt Multimedia device; an installed factory supplies any
    // other CameraDevice.
    std::unique_ptr<CameraDevice> camera = factory ? factory() : std::make_unique<QtCameraDevice>();
    m_scanner = std::make_unique<BarcodeScannerController>(std::move(camera));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    lay->addWidget(m_pages);

    QWidget *checking = blackPage(m_pages);
    auto *cl = new QVBoxLayout(checking);
    auto *spinner = new QProgressBar(checking);
    spinner->setObjectName(QStringLiteral("permissionSpinner"));
    // A 0..0 range makes QProgressBar show a busy indicator instead of a fraction.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    spinner->setStyleSheet(QStringLiteral("QProgressBar { background: #212121; border: none; height: 4px; }"
                                          "QProgressBar::chunk { background: %1; }")
                               .arg(kGreenAccent.name()));
    cl->addStretch();
    cl->addWidget(spinner, 0, Qt::AlignCenter);
    cl->addStretch();
    m_pages->addWidget(checking);

    QWidget *refused = blackPage(m_pages);
    auto *rl = new QVBoxLayout(refused);
    auto *msg = new QLabel(QStringLiteral("Izin kamera tidak diberikan."), refused);
    msg->setObjectName(QStringLiteral("refusedLabel"));
    msg->setStyleSheet(QStringLiteral("color: white;"));
    msg->setAlignment(Qt::AlignCenter);
    rl->addWidget(msg);
    m_pages->addWidget(refused);

    m_pages->addWidget(buildScanPage());
    // Starts on the spinner; checkCameraPermission later switches to the refused or the scanning
    // page.
    m_pages->setCurrentIndex(PageChecking);

    connect(m_scanner.get(), &BarcodeScannerController::detected, this, &BarcodeScannerScreen::onDetect);
    // Only schedules a repaint; ScanView pulls the frame from the controller when it paints.
    connect(m_scanner.get(), &BarcodeScannerController::frameShown, this, [this] { m_view->update(); });
    connect(m_scanner.get(), &BarcodeScannerController::torchChanged, this, &BarcodeScannerScreen::updateTorch);
    // Not waited for: the screen shows its spinner until access is settled.
    QTimer::singleShot(0, this, &BarcodeScannerScreen::checkCameraPermission);
}

// This body runs before the QWidget destructor deletes the child widgets, so the camera is stopped
// while the view still exists.
BarcodeScannerScreen::~BarcodeScannerScreen()
{
    // Releasing the controller stops the camera.
    m_scanner.reset();
}

QWidget *BarcodeScannerScreen::buildScanPage()
{
    QWidget *page = blackPage(m_pages);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *bar = new QWidget(page);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    QToolButton *back = barButton(QStringLiteral("backButton"), bar);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white));
    back->setProperty("backStep", true);
    // Leaving gives no code and goes through the same one-time finish path as a detection.
    connect(back, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    row->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Scan Barcode Produk"), bar);
    title->setObjectName(QStringLiteral("scanTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));
    row->addWidget(title, 1);
    m_torch = barButton(QStringLiteral("torchButton"), bar);
    // The icon is not changed here; updateTorch runs when the camera reports torchChanged.
    connect(m_torch, &QToolButton::clicked, this, [this] { m_scanner->toggleTorch(); });
    row->addWidget(m_torch);
    QToolButton *flip = barButton(QStringLiteral("switchCameraButton"), bar);
    flip->setIcon(Icons::icon(QStringLiteral("cameraswitch"), Qt::white));
    flip->setToolTip(QStringLiteral("Putar Kamera"));
    connect(flip, &QToolButton::clicked, this, [this] { m_scanner->switchCamera(); });
    row->addWidget(flip);
    col->addWidget(bar);

    m_view = new ScanView(m_scanner.get(), page);
    col->addWidget(m_view, 1);
    // Called once m_torch exists, so the first icon matches the camera's current torch state.
    updateTorch();
    return page;
}

void BarcodeScannerScreen::updateTorch()
{
    const bool on = m_scanner->torchOn();
    m_torch->setIcon(Icons::icon(on ? QStringLiteral("flash_on") : QStringLiteral("flash_off"),
                                 on ? QColor(QStringLiteral("#FFEB3B")) : QColor(QStringLiteral("#9E9E9E"))));
    m_torch->setProperty("torchOn", on);
}

void BarcodeScannerScreen::checkCameraPermission()
{
    CameraDevice *camera = m_scanner->camera();
    // Having no camera counts as refused. Otherwise the user is asked only when access is not
    // already granted, and that answer is final.
    CameraDevice::Permission status = camera ? camera->permissionStatus() : CameraDevice::Permission::Denied;
    if (camera && status != CameraDevice::Permission::Granted)
        status = camera->requestPermission();
    m_hasPermission = status == CameraDevice::Permission::Granted;
    m_isLoading = false;
    if (!m_hasPermission) {
        m_pages->setCurrentIndex(PageRefused);
        SnackMessage m;
        m.title = QStringLiteral("Akses Ditolak");
        m.message = QStringLiteral("Izin kamera diperlukan untuk melakukan scan barcode.");
        m.tone = Tone::Red;
        m.textColor = Qt::white;
        Snackbar::show(m);
        // A refusal ends the screen at once with no code; inside a dialog from open, this also
        // closes the dialog.
        finish(std::nullopt);
        return;
    }
    m_pages->setCurrentIndex(PageScanning);
    // The camera is started only on this granted path, after the live page has been shown.
    m_scanner->start();
}

void BarcodeScannerScreen::onDetect(const QList<std::optional<QString>> &codes)
{
    // Codes that arrive after the screen has closed are ignored.
    if (m_closed)
        return;
    for (const std::optional<QString> &code : codes) {
        // Entries without text are skipped. For codes {none, "A1"} the screen closes with "A1"; a
        // list with only empty entries keeps scanning.
        if (code) {
            // finish stops the camera again, but that second stop returns early because the
            // running flag is already false.
            m_scanner->stop();
            finish(code);
            return;
        }
    }
}

void BarcodeScannerScreen::finish(const std::optional<QString> &result)
{
    if (m_closed)
        return;
    // Set before emitting, so a slot that re-enters finish or onDetect during the signal finds the
    // screen already closed.
    m_closed = true;
    m_scanner->stop();
    Q_EMIT finished(result);
}

void BarcodeScannerScreen::setTitle(const QString &title)
{
    // Finds the label by the object name buildScanPage gave it; without that label, the title is
    // left unchanged.
    if (auto *label = findChild<QLabel *>(QStringLiteral("scanTitle")))
        label->setText(title);
}

void BarcodeScannerScreen::open(QWidget *parent, std::function<void(std::optional<QString>)> done,
                                const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("barcodeScannerDialog"));
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // With a parent, the dialog takes the size of the parent's window, or of the window above it
    // when that window has a parent widget of its own. Without a parent, it opens at 800x600.
    if (QWidget *top = parent ? parent->window() : nullptr) {
        // Over the whole window, as a screen of its own.
        QWidget *main = top->parentWidget() ? top->parentWidget()->window() : top;
        dialog->resize(main->size());
    } else {
        dialog->resize(800, 600);
    }
    auto *lay = new QVBoxLayout(dialog);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *screen = new BarcodeScannerScreen(dialog);
    screen->setTitle(title);
    lay->addWidget(screen);
    // A shared flag, because both the screen's finished and the dialog's finished call deliver.
    // After a scan, closing the dialog fires the second call, and the flag drops its empty result.
    auto delivered = std::make_shared<bool>(false);
    auto deliver = [done, delivered](const std::optional<QString> &result) {
        if (*delivered)
            return;
        *delivered = true;
        // An empty callback is accepted; the result is then dropped.
        if (done)
            done(result);
    };
    connect(screen, &BarcodeScannerScreen::finished, dialog, [dialog, deliver](const std::optional<QString> &r) {
        deliver(r);
        // close ends the dialog, and WA_DeleteOnClose then deletes the dialog together with the
        // screen inside it.
        dialog->close();
    });
    // Closed by the window's own close button: no result.
    connect(dialog, &QDialog::finished, dialog, [deliver] { deliver(std::nullopt); });
    // open() returns at once, so the outcome reaches the caller only through done.
    dialog->open();
}
