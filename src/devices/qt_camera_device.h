#pragma once
// The PC's camera through Qt Multimedia. Frames are handed on a few times a second, which
// is plenty for reading a code and keeps the decoding off the critical path of drawing.
#include "features/scanner/controllers/camera_device.h"

#include <QCameraDevice>
#include <QElapsedTimer>
#include <QList>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QVideoFrame;

class QtCameraDevice : public CameraDevice {
    Q_OBJECT
public:
    explicit QtCameraDevice(QObject *parent = nullptr);
    ~QtCameraDevice() override;

    // Desktop platforms ask nothing: access is granted when the PC has a camera at all.
    Permission permissionStatus() override;
    Permission requestPermission() override;
    void start() override;
    void stop() override;
    void switchCamera() override;
    void toggleTorch() override;
    bool torchOn() const override;

private:
    void openCamera(int index);
    void onFrame(const QVideoFrame &frame);

    QList<QCameraDevice> m_inputs;
    int m_index = 0;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    QElapsedTimer m_sinceFrame;
    bool m_running = false;
    bool m_torch = false;
};
