#pragma once
// "User & Hak Akses": the accounts with their rights, opened from the settings screens.
// Its controller lives with it, so each opening loads the list afresh.
#include <QDialog>

class UserController;
class QPushButton;
class QToolButton;

class UserManagementDialog : public QDialog {
    Q_OBJECT
public:
    explicit UserManagementDialog(QWidget *parent = nullptr);

    // Shows the dialog modally over `parent` and returns when it is closed.
    static void tampilkan(QWidget *parent);

    UserController *controller() const { return m_controller; }
    QPushButton *tambahButton() const { return m_tambah; }
    QToolButton *closeButton() const { return m_close; }

private:
    UserController *m_controller;
    QPushButton *m_tambah;
    QToolButton *m_close;
};
