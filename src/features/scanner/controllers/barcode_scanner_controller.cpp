/*
 * Connects an owned camera to the barcode decoder. While the controller is running, each incoming
 * frame is stored as the last frame, announced for repainting, and then decoded; a non-empty list
 * of codes is passed on. start and stop reach the camera only when the running flag actually
 * changes, so repeated calls do nothing.
 */
#include "features/scanner/controllers/barcode_scanner_controller.h"

#include "core/barcode/barcode_decoder.h"
#include "features/scanner/controllers/camera_device.h"

BarcodeScannerController::BarcodeScannerController(std::unique_ptr<CameraDevice> camera, QObject *parent)
    : QObject(parent), m_camera(std::move(camera))
{
    // Without a camera, every later call does nothing, because start, stop, switchCamera,
    // toggleTorch and torchOn each check m_camera first.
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
    // Frames that arrive after stop are dropped, so nothing is detected once scanning has stopped.
    if (!m_running)
        return;
    m_lastFrame = frame;
    Q_EMIT frameShown();
    const QList<std::optional<QString>> codes = BarcodeDecoder::decode(frame);
    if (!codes.isEmpty())
        Q_EMIT detected(codes);
}
