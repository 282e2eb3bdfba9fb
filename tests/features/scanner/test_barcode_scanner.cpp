// Exercises barcode decoding and the scanner screen against a fake camera. codeImage and
// onBackground render real codes with ZXing and place them on a grey frame, so
// BarcodeDecoder::decode sees something like a camera picture. Fakes installs a Camera factory
// that builds a FakeCamera with the chosen permission status and answer. Screen tests create Fakes
// before the screen, then reach the newest camera through FakeCamera::last to push frames and
// count calls. The finished signal carries a std::optional<QString>, which is registered as a
// metatype so QSignalSpy can record it, and page() works out which stacked page is showing.
#define ZX_USE_UTF8 1
#include "core/barcode/barcode_decoder.h"
#include "features/scanner/controllers/barcode_scanner_controller.h"
#include "features/scanner/controllers/camera_device.h"
#include "features/scanner/screens/barcode_scanner_screen.h"
#include "devices/qt_camera_device.h"
#include "test_env.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace {

// A printed code as the camera would see it: black modules on white with a quiet zone.
QImage codeImage(ZXing::BarcodeFormat format, const std::string &text, int width, int height)
{
    // setMargin(10) gives the quiet zone around the symbol. The image is sized from the returned
    // matrix, not from width and height, so whatever size the writer produces is copied pixel for
    // pixel.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, width, height);
    QImage img(m.width(), m.height(), QImage::Format_RGB32);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            img.setPixel(x, y, m.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return img;
}

// Places the codes side by side, top-aligned at y = 40, with a 40-pixel gap before, between and
// after them. For example, one code 330 wide and 120 high gives a frame of 40 + 330 + 40 = 410 by
// 120 + 80 = 200.
QImage onBackground(const QList<QImage> &codes)
{
    int w = 40, h = 0;
    for (const QImage &c : codes) {
        w += c.width() + 40;
        h = std::max(h, c.height());
    }
    // The extra 80 rows are the 40-pixel bands above and below the tallest code. Shorter codes
    // leave more grey beneath them.
    QImage frame(w, h + 80, QImage::Format_RGB32);
    frame.fill(QColor(200, 200, 190));
    QPainter p(&frame);
    int x = 40;
    for (const QImage &c : codes) {
        p.drawImage(x, 40, c);
        x += c.width() + 40;
    }
    return frame;
}

// Records every call the screen makes so tests can count permission requests, starts, stops and
// camera switches. running follows start and stop. Each toggleTorch flips torch and emits
// torchChanged.
class FakeCamera : public CameraDevice {
public:
    Permission status = Permission::Granted;
    Permission answer = Permission::Granted;
    int requests = 0, starts = 0, stops = 0, switches = 0;
    bool torch = false;
    bool running = false;
    // Points at the most recently built fake. The destructor clears it only while it still points
    // at itself, so destroying an older fake does not hide a newer one.
    static inline FakeCamera *last = nullptr;

    FakeCamera() { last = this; }
    ~FakeCamera() override
    {
        if (last == this)
            last = nullptr;
    }
    Permission permissionStatus() override { return status; }
    // Counts each request and returns the preset answer. The granted test expects 0 requests and
    // the refusal rows expect 1.
    Permission requestPermission() override
    {
        ++requests;
        return answer;
    }
    void start() override
    {
        ++starts;
        running = true;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    void switchCamera() override { ++switches; }
    void toggleTorch() override
    {
        torch = !torch;
        Q_EMIT torchChanged(torch);
    }
    bool torchOn() const override { return torch; }
    // Emits frameReady directly. The tests read the screen's results right after calling this, so
    // they depend on the screen's slot running within the emit.
    void show(const QImage &frame) { Q_EMIT frameReady(frame); }
};

// Scope guard for the camera factory. The constructor installs a factory that copies status and
// answer into each new FakeCamera, and the destructor clears the factory again. The lambda
// captures this, so a Fakes object must stay alive and in place for as long as a screen may still
// create its camera.
struct Fakes {
    CameraDevice::Permission status, answer;
    explicit Fakes(CameraDevice::Permission s = CameraDevice::Permission::Granted,
                   CameraDevice::Permission a = CameraDevice::Permission::Granted)
        : status(s), answer(a)
    {
        Camera::setFactory([this] {
            auto cam = std::make_unique<FakeCamera>();
            cam->status = status;
            cam->answer = answer;
            return cam;
        });
    }
    ~Fakes() { Camera::setFactory({}); }
};

// Decides the page from the stacked widget. A refusedLabel inside the current page means the
// refusal page; otherwise index 0 is the checking page and any other index is the scanning page.
QString page(BarcodeScannerScreen &s)
{
    return s.findChild<QStackedWidget *>()->currentWidget()->findChild<QLabel *>("refusedLabel")
               ? QStringLiteral("refused")
           : s.findChild<QStackedWidget *>()->currentIndex() == 0 ? QStringLiteral("checking")
                                                                  : QStringLiteral("scanning");
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestBarcodeScanner : public QObject {
    Q_OBJECT
private slots:
    // Registering at runtime is needed on top of Q_DECLARE_METATYPE so QSignalSpy can store
    // finished's argument and tests can read it back with value<std::optional<QString>>().
    void initTestCase() { qRegisterMetaType<std::optional<QString>>(); }
    void decodesGeneratedCodes_data();
    void decodesGeneratedCodes();
    void frameWithoutACodeGivesNothing();
    void grantedCameraScansAndClosesOnceWithTheFirstCode();
    void captureWithSeveralCodesTakesTheFirstWithAValue();
    void emptyCodeIsReturnedAsSuch();
    void refusedAccessReportsAndClosesWithoutResult_data();
    void refusedAccessReportsAndClosesWithoutResult();
    void torchSwitchAndBackArrow();
    void openHandsTheResultToTheCallerOnce();
    void machineWithoutCameraTakesTheRefusalPath();
};

void TestBarcodeScanner::decodesGeneratedCodes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    // Each row gets a size suited to the symbol: wide and short for the two linear formats, square
    // for the QR code. The format travels as an int through the table.
    QTest::newRow("EAN-13") << int(ZXing::BarcodeFormat::EAN13) << "5901234123457" << 330 << 120;
    QTest::newRow("QR") << int(ZXing::BarcodeFormat::QRCode) << "KODE-ITEM 8991002101" << 240 << 240;
    QTest::newRow("Code 128") << int(ZXing::BarcodeFormat::Code128) << "BRG-00042" << 360 << 100;
}

void TestBarcodeScanner::decodesGeneratedCodes()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    QFETCH(int, w);
    QFETCH(int, h);
    // The int is cast back to a format. toStdString hands the writer the text as UTF-8 bytes.
    const QImage frame = onBackground({codeImage(ZXing::BarcodeFormat(format), text.toStdString(), w, h)});
    const QList<std::optional<QString>> codes = BarcodeDecoder::decode(frame);
    // A frame holding one code must give exactly one result, and that result must hold the encoded
    // text.
    QCOMPARE(codes.size(), 1);
    QVERIFY(codes[0].has_value());
    QCOMPARE(*codes[0], text);
}

void TestBarcodeScanner::frameWithoutACodeGivesNothing()
{
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    // Both a featureless grey frame and a null QImage give an empty list, not a list holding
    // std::nullopt.
    QVERIFY(BarcodeDecoder::decode(blank).isEmpty());
    QVERIFY(BarcodeDecoder::decode(QImage()).isEmpty());
}

void TestBarcodeScanner::grantedCameraScansAndClosesOnceWithTheFirstCode()
{
    TestEnv env;
    Fakes fakes;
    BarcodeScannerScreen screen;
    QSignalSpy finished(&screen, &BarcodeScannerScreen::finished);
    screen.resize(800, 600);
    screen.show();
    // Right after show, the permission check has not finished yet, so the screen is still loading
    // on the checking page. QTRY_VERIFY then runs the event loop until loading ends.
    QVERIFY(screen.isLoading());
    QCOMPARE(page(screen), QString("checking"));
    QTRY_VERIFY(!screen.isLoading());
    // Read after loading has ended, when the screen holds its camera.
    FakeCamera *cam = FakeCamera::last;
    QVERIFY(screen.hasPermission());
    QCOMPARE(cam->requests, 0); // already granted: nothing asked
    QCOMPARE(page(screen), QString("scanning"));
    QVERIFY(cam->running);
    QCOMPARE(screen.findChild<QLabel *>("scanTitle")->text(), QString("Scan Barcode Produk"));

    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A white frame has no code in it, so the screen must stay open.
    cam->show(blank);
    QCOMPARE(finished.count(), 0);

    const QImage ean = onBackground({codeImage(ZXing::BarcodeFormat::EAN13, "5901234123457", 330, 120)});
    const QImage qr = onBackground({codeImage(ZXing::BarcodeFormat::QRCode, "LAIN", 200, 200)});
    // Only the first detection counts. The QR frame and the direct onDetect call that follow are
    // dropped, so the spy sees a single finished carrying the EAN text.
    cam->show(ean);
    cam->show(qr); // a second read right after: ignored
    screen.onDetect({QString("LAGI")});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<std::optional<QString>>(), std::optional<QString>(QString("5901234123457")));
    // Finishing with a code also stops the camera, and no snack is shown.
    QVERIFY(!cam->running);
    QVERIFY(env.snacks.isEmpty());
}

void TestBarcodeScanner::captureWithSeveralCodesTakesTheFirstWithAValue()
{
    TestEnv env;
    Fakes fakes;
    BarcodeScannerScreen screen;
    QSignalSpy finished(&screen, &BarcodeScannerScreen::finished);
    QTRY_VERIFY(!screen.isLoading());
    // Neither an empty list nor a list holding only std::nullopt counts as a detection.
    screen.onDetect({});
    screen.onDetect({std::nullopt});
    QCOMPARE(finished.count(), 0);
    // The first entry that has a value is taken, even when a valueless entry comes before it.
    screen.onDetect({std::nullopt, QString("KEDUA"), QString("KETIGA")});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<std::optional<QString>>(), std::optional<QString>(QString("KEDUA")));

    // A real frame holding two codes gives both, in a stable order.
    const QImage both = onBackground({codeImage(ZXing::BarcodeFormat::EAN13, "5901234123457", 330, 120),
                                      codeImage(ZXing::BarcodeFormat::QRCode, "QR-ITEM", 200, 200)});
    // value_or keeps a valueless result visible as an empty string instead of dropping it.
    QStringList texts;
    for (const auto &c : BarcodeDecoder::decode(both))
        texts << c.value_or(QString());
    // Sorting makes the comparison independent of which code the decoder reports first.
    texts.sort();
    QCOMPARE(texts, (QStringList{"5901234123457", "QR-ITEM"}));
}

void TestBarcodeScanner::emptyCodeIsReturnedAsSuch()
{
    TestEnv env;
    Fakes fakes;
    BarcodeScannerScreen screen;
    QSignalSpy finished(&screen, &BarcodeScannerScreen::finished);
    QTRY_VERIFY(!screen.isLoading());
    // An empty string is a value, not an absence: it closes the screen and is passed on as an
    // engaged optional holding empty text.
    screen.onDetect({QString("")});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<std::optional<QString>>(), std::optional<QString>(QString("")));
}

void TestBarcodeScanner::refusedAccessReportsAndClosesWithoutResult_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("requests");
    // Both rows expect exactly one request. An undetermined status is asked and refused, and a
    // status already Denied is still asked once before the screen gives up.
    QTest::newRow("asked and refused") << int(CameraDevice::Permission::NotDetermined)
                                       << int(CameraDevice::Permission::Denied) << 1;
    QTest::newRow("refused before, still refused") << int(CameraDevice::Permission::Denied)
                                                   << int(CameraDevice::Permission::Denied) << 1;
}

void TestBarcodeScanner::refusedAccessReportsAndClosesWithoutResult()
{
    QFETCH(int, status);
    QFETCH(int, answer);
    QFETCH(int, requests);
    TestEnv env;
    Fakes fakes{CameraDevice::Permission(status), CameraDevice::Permission(answer)};
    BarcodeScannerScreen screen;
    QSignalSpy finished(&screen, &BarcodeScannerScreen::finished);
    QTRY_VERIFY(!screen.isLoading());
    // Read through FakeCamera::last because the screen's camera is reachable only that way.
    QCOMPARE(FakeCamera::last->requests, requests);
    QVERIFY(!screen.hasPermission());
    QCOMPARE(page(screen), QString("refused"));
    QCOMPARE(screen.findChild<QLabel *>("refusedLabel")->text(), QString("Izin kamera tidak diberikan."));
    QVERIFY(env.hasSnack("Akses Ditolak", "Izin kamera diperlukan untuk melakukan scan barcode."));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    // A refusal finishes once with an empty optional and never starts the camera.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<std::optional<QString>>(), std::optional<QString>());
    QCOMPARE(FakeCamera::last->starts, 0);
}

void TestBarcodeScanner::torchSwitchAndBackArrow()
{
    TestEnv env;
    Fakes fakes;
    // Allocated on the heap so the test can delete it and check that the camera goes with it.
    auto *screen = new BarcodeScannerScreen;
    QSignalSpy finished(screen, &BarcodeScannerScreen::finished);
    screen->resize(800, 600);
    screen->show();
    QTRY_VERIFY(!screen->isLoading());
    FakeCamera *cam = FakeCamera::last;
    auto *torch = screen->findChild<QToolButton *>("torchButton");
    // The button's torchOn property starts false and must match the camera's state after each
    // click.
    QCOMPARE(torch->property("torchOn").toBool(), false);
    QTest::mouseClick(torch, Qt::LeftButton);
    QVERIFY(cam->torch);
    QCOMPARE(torch->property("torchOn").toBool(), true);
    QTest::mouseClick(torch, Qt::LeftButton);
    QCOMPARE(torch->property("torchOn").toBool(), false);
    auto *flip = screen->findChild<QToolButton *>("switchCameraButton");
    QCOMPARE(flip->toolTip(), QString("Putar Kamera"));
    QTest::mouseClick(flip, Qt::LeftButton);
    // Each click on the switch button reaches the camera exactly once.
    QCOMPARE(cam->switches, 1);
    // The back arrow finishes without a result and stops the camera.
    QTest::mouseClick(screen->findChild<QToolButton *>("backButton"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].value<std::optional<QString>>(), std::optional<QString>());
    QVERIFY(!cam->running);
    // Releasing the screen releases its camera.
    QPointer<QObject> camera(cam);
    delete screen;
    // QPointer clears itself when its QObject is destroyed, so isNull proves the camera was
    // deleted without touching freed memory.
    QVERIFY(camera.isNull());
}

void TestBarcodeScanner::openHandsTheResultToTheCallerOnce()
{
    TestEnv env;
    Fakes fakes;
    QWidget window;
    window.resize(900, 700);
    window.show();
    QList<std::optional<QString>> results;
    // open puts the screen inside the given window, where findChild finds it next, and passes the
    // outcome to the callback.
    BarcodeScannerScreen::open(&window, [&](std::optional<QString> r) { results << r; });
    auto *screen = window.findChild<BarcodeScannerScreen *>();
    QVERIFY(screen);
    QTRY_VERIFY(!screen->isLoading());
    FakeCamera::last->show(onBackground({codeImage(ZXing::BarcodeFormat::QRCode, "8991002101", 220, 220)}));
    // The callback has fired once by the time show returns. The count is checked again after the
    // screen leaves the window, to prove that closing does not report a second time.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0], std::optional<QString>(QString("8991002101")));
    QTRY_VERIFY(!window.findChild<BarcodeScannerScreen *>());
    QCOMPARE(results.size(), 1);
}

void TestBarcodeScanner::machineWithoutCameraTakesTheRefusalPath()
{
    TestEnv env;
    // No Fakes is installed here. The test skips when the real device reports Granted; otherwise
    // the screen must show the refusal snack and finish once.
    QtCameraDevice probe;
    if (probe.permissionStatus() == CameraDevice::Permission::Granted)
        QSKIP("this machine has a camera");
    BarcodeScannerScreen screen;
    QSignalSpy finished(&screen, &BarcodeScannerScreen::finished);
    QTRY_VERIFY(!screen.isLoading());
    QVERIFY(env.hasSnack("Akses Ditolak", "Izin kamera diperlukan untuk melakukan scan barcode."));
    QCOMPARE(finished.count(), 1);
}

QTEST_MAIN(TestBarcodeScanner)
#include "test_barcode_scanner.moc"
