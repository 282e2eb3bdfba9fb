#pragma once
// The one-time prompt for the owner's first PIN on a new installation. It stands in place
// of the login form until the PIN is stored, so it cannot be skipped.
#include <QCoroTask>
#include <QWidget>

class AuthController;
class PinField;
class QPushButton;

class FirstPinPrompt : public QWidget {
    Q_OBJECT
public:
    explicit FirstPinPrompt(AuthController *auth, QWidget *parent = nullptr);

    PinField *pinField() const { return m_pin; }
    PinField *ulangField() const { return m_ulang; }
    QPushButton *simpanButton() const { return m_simpan; }

private:
    QCoro::Task<> simpan();

    AuthController *m_auth;
    PinField *m_pin;
    PinField *m_ulang;
    QPushButton *m_simpan;
};
