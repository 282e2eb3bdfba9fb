#pragma once
// Reads one item code with the camera: settles camera access, shows the live picture with
// a frame and a hint, and closes at the first code read, handing over its text.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BarcodeScannerController;
class QLabel;
class QStackedWidget;
class QToolButton;

class BarcodeScannerScreen : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeScannerScreen(QWidget *parent = nullptr);
    ~BarcodeScannerScreen() override;

    // Opens the scanner over `parent`, modal, and hands the outcome to `done` when it closes.
    static void open(QWidget *parent, std::function<void(std::optional<QString>)> done,
                     const QString &title = QStringLiteral("Scan Barcode Produk"));
    // The text of the top bar (the master's pairing scan has a title of its own).
    void setTitle(const QString &title);

    bool isLoading() const { return m_isLoading; }
    bool hasPermission() const { return m_hasPermission; }
    BarcodeScannerController *scannerController() const { return m_scanner.get(); }

    // A capture's codes: the first one with a text closes the screen with it.
    void onDetect(const QList<std::optional<QString>> &codes);

Q_SIGNALS:
    // Once: the code read, or nothing (left, or camera access refused).
    void finished(const std::optional<QString> &result);

private:
    void checkCameraPermission();
    QWidget *buildScanPage();
    void updateTorch();
    void finish(const std::optional<QString> &result);

    std::unique_ptr<BarcodeScannerController> m_scanner;
    bool m_isLoading = true;
    bool m_hasPermission = false;
    bool m_closed = false;
    QStackedWidget *m_pages = nullptr;
    QToolButton *m_torch = nullptr;
    QWidget *m_view = nullptr;
};
