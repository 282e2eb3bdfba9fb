#pragma once
// The camera as the scanner sees it: a permission to settle, frames to read, a torch and a
// second camera. The window's implementation sits on Qt Multimedia; tests feed frames.
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

class CameraDevice : public QObject {
    Q_OBJECT
public:
    enum class Permission { Granted, Denied, NotDetermined };

    using QObject::QObject;
    ~CameraDevice() override = default;

    virtual Permission permissionStatus() = 0;
    // Asks the user (where the platform asks) and answers the outcome.
    virtual Permission requestPermission() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void switchCamera() = 0;
    virtual void toggleTorch() = 0;
    virtual bool torchOn() const = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void torchChanged(bool on);
};

namespace Camera {
using Factory = std::function<std::unique_ptr<CameraDevice>()>;
// The camera the scanner opens; empty means the window's own (Qt Multimedia).
void setFactory(Factory factory);
const Factory &factory();
} // namespace Camera
