// zxing-cpp 1.4 hands out UTF-8 text with this switch (its default is wide strings).
#define ZX_USE_UTF8 1
#include "core/utils/barcode_decoder.h"

#include "platform/camera/camera_device.h"

#include <ZXing/ReadBarcode.h>

namespace BarcodeDecoder {

QList<std::optional<QString>> decode(const QImage &frame)
{
    QList<std::optional<QString>> out;
    if (frame.isNull())
        return out;
    // ZXing's Lum view reads one byte per pixel, so every input format is first turned into 8-bit
    // gray. bytesPerLine is passed as the row stride because Qt pads each scanline.
    const QImage gray = frame.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
        // Unreadable results stay in the list as empty optionals, so the list holds one entry per
        // symbol found.
        if (r.isValid())
            out << std::optional<QString>(QString::fromStdString(r.text()));
        else
            out << std::optional<QString>();
    }
    return out;
}

} // namespace BarcodeDecoder

BarcodeScannerController::BarcodeScannerController(std::unique_ptr<CameraDevice> camera, QObject *parent)
    : QObject(parent), m_camera(std::move(camera))
{
    // Without a camera nothing is connected, and every other method does nothing or answers false.
    if (!m_camera)
        return;
    connect(m_camera.get(), &CameraDevice::frameReady, this, &BarcodeScannerController::onFrame);
    connect(m_camera.get(), &CameraDevice::torchChanged, this, &BarcodeScannerController::torchChanged);
}

BarcodeScannerController::~BarcodeScannerController()
{
    stop();
}

void BarcodeScannerController::start()
{
    if (!m_camera || m_running)
        return;
    m_running = true;
    m_camera->start();
}

void BarcodeScannerController::stop()
{
    if (!m_camera || !m_running)
        return;
    m_running = false;
    m_camera->stop();
}

void BarcodeScannerController::switchCamera()
{
    if (m_camera)
        m_camera->switchCamera();
}

void BarcodeScannerController::toggleTorch()
{
    if (m_camera)
        m_camera->toggleTorch();
}

bool BarcodeScannerController::torchOn() const
{
    return m_camera && m_camera->torchOn();
}

void BarcodeScannerController::onFrame(const QImage &frame)
{
    // Frames that still arrive after stop() are dropped.
    if (!m_running)
        return;
    // The frame is stored before frameShown, so receivers of that signal can read it.
    m_lastFrame = frame;
    Q_EMIT frameShown();
    const QList<std::optional<QString>> codes = BarcodeDecoder::decode(frame);
    // An empty list means no symbol at all; a list holding only empty optionals is still emitted.
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}
