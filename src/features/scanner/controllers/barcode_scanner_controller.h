#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CameraDevice;

// The scanner view's controller: decodes every frame of its camera and reports the codes of
// each frame that has any. Owns the camera and stops it when released.
class BarcodeScannerController : public QObject {
    Q_OBJECT
public:
    explicit BarcodeScannerController(std::unique_ptr<CameraDevice> camera, QObject *parent = nullptr);
    ~BarcodeScannerController() override;

    CameraDevice *camera() const { return m_camera.get(); }
    void start();
    void stop();
    void switchCamera();
    void toggleTorch();
    bool torchOn() const;
    // The frame most recently shown by the camera.
    const QImage &lastFrame() const { return m_lastFrame; }

Q_SIGNALS:
    void detected(const QList<std::optional<QString>> &codes);
    void frameShown();
    void torchChanged(bool on);

private:
    void onFrame(const QImage &frame);

    std::unique_ptr<CameraDevice> m_camera;
    QImage m_lastFrame;
    bool m_running = false;
};
