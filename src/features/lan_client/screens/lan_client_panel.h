#pragma once
// The login card's lower panel that pairs this PC with a master as a client till: scan the
// master's pairing QR code or type its address and LAN PIN, then "Hubungkan".
#include "features/lan_client/controllers/lan_client_controller.h"

#include <QWidget>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;
class QToolButton;

class LanClientPanel : public QWidget {
    Q_OBJECT
public:
    explicit LanClientPanel(QWidget *parent = nullptr);
    ~LanClientPanel() override;

    LanClientController *controller() const { return m_controller; }
    QToolButton *toggleButton() const { return m_toggle; }
    QWidget *body() const { return m_body; }
    QPushButton *scanButton() const { return m_scan; }
    QLineEdit *ipField() const { return m_ip; }
    QLineEdit *pinField() const { return m_pin; }
    QPushButton *hubungkanButton() const { return m_hubungkan; }
    // The progress dialog of a running connect, or null.
    QDialog *progressDialog() const { return m_progress; }

    // Opens the camera scanner and hands its text back; tests put a stand-in here.
    using Scanner = std::function<void(QWidget *parent, std::function<void(std::optional<QString>)> done)>;
    static void setScannerUntukUji(Scanner scanner);

private:
    void buildBody();
    void bindController();
    void syncOpen();
    void scan();
    void showProgress(LanClientController::Progres p);
    void hideProgress();

    LanClientController *m_controller;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_scan = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_pin = nullptr;
    QPushButton *m_hubungkan = nullptr;
    QDialog *m_progress = nullptr;
};
