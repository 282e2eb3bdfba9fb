/*
 * Feeds camera images to the scanner. One QCamera at a time sits in a capture session whose sink
 * hands frames to onFrame. m_running, set by start and stop, decides whether an opened camera
 * starts and whether frames pass. At most one image per kFrameIntervalMs goes on, and the torch
 * wish in m_torch is applied again to each opened camera.
 */
#include "devices/qt_camera_device.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
constexpr int kFrameIntervalMs = 150;
}

QtCameraDevice::QtCameraDevice(QObject *parent)
    : CameraDevice(parent), m_inputs(QMediaDevices::videoInputs()), m_session(std::make_unique<QMediaCaptureSession>()),
      m_sink(std::make_unique<QVideoSink>())
{
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &QtCameraDevice::onFrame);
}

QtCameraDevice::~QtCameraDevice()
{
    stop();
    m_session->setCamera(nullptr);
}

CameraDevice::Permission QtCameraDevice::permissionStatus()
{
    return m_inputs.isEmpty() ? Permission::Denied : Permission::Granted;
}

CameraDevice::Permission QtCameraDevice::requestPermission()
{
    m_inputs = QMediaDevices::videoInputs();
    return permissionStatus();
}

void QtCameraDevice::openCamera(int index)
{
    if (m_inputs.isEmpty())
        return;
    // The index wraps over the inputs: with two, switchCamera from 1 asks for 2 and gets 0.
    m_index = index % int(m_inputs.size());
    if (m_camera)
        m_camera->stop();
    // The old camera is stopped and detached from the session before the new one replaces, and so
    // destroys, it.
    m_session->setCamera(nullptr);
    m_camera = std::make_unique<QCamera>(m_inputs.at(m_index));
    m_session->setCamera(m_camera.get());
    if (m_torch && m_camera->isTorchModeSupported(QCamera::TorchOn))
        m_camera->setTorchMode(QCamera::TorchOn);
    if (m_running)
        m_camera->start();
}

void QtCameraDevice::start()
{
    // Set first so openCamera starts the camera it opens.
    m_running = true;
    if (!m_camera)
        openCamera(m_index);
    else
        m_camera->start();
    // An invalid timer lets the first frame after a start through at once.
    m_sinceFrame.invalidate();
}

void QtCameraDevice::stop()
{
    m_running = false;
    if (m_camera)
        m_camera->stop();
}

void QtCameraDevice::switchCamera()
{
    if (m_inputs.size() > 1)
        openCamera(m_index + 1);
}

void QtCameraDevice::toggleTorch()
{
    const bool want = !m_torch;
    if (m_camera) {
        const QCamera::TorchMode mode = want ? QCamera::TorchOn : QCamera::TorchOff;
        // An unsupported mode changes nothing and emits nothing; with no camera open the wish is
        // only stored for openCamera to apply.
        if (!m_camera->isTorchModeSupported(mode))
            return;
        m_camera->setTorchMode(mode);
    }
    m_torch = want;
    Q_EMIT torchChanged(m_torch);
}

bool QtCameraDevice::torchOn() const
{
    return m_torch;
}

void QtCameraDevice::onFrame(const QVideoFrame &frame)
{
    if (!m_running || !frame.isValid())
        return;
    // At 30 frames a second (one each 33 ms) the frame at 165 ms is the first past 150, so about
    // one in five goes on.
    if (m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kFrameIntervalMs)
        return;
    m_sinceFrame.start();
    const QImage image = frame.toImage();
    if (!image.isNull())
        Q_EMIT frameReady(image);
}
