/*
 * Declares the dialog that adds a member through the controller it is given. Each entry and button
 * is reachable from outside through a getter, and saving runs as a private awaitable task.
 */
#pragma once
// "Tambah Member Baru": the add form, bound to the controller's shared form.
#include <QCoroTask>
#include <QDialog>

class MemberController;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class MemberAddDialog : public QDialog {
    Q_OBJECT
public:
    explicit MemberAddDialog(MemberController *controller, QWidget *parent = nullptr);

    QLineEdit *namaField() const { return m_nama; }
    QLineEdit *noWaField() const { return m_noWa; }
    QPlainTextEdit *alamatField() const { return m_alamat; }
    QComboBox *kategoriField() const { return m_kategori; }
    QLineEdit *limitField() const { return m_limit; }
    QPushButton *simpanButton() const { return m_simpan; }
    QPushButton *batalButton() const { return m_batal; }

private:
    // Returns a QCoro task, so its body can suspend on co_await while the dialog stays responsive.
    QCoro::Task<> simpan();
    MemberController *m_controller;
    QLineEdit *m_nama;
    QLineEdit *m_noWa;
    QPlainTextEdit *m_alamat;
    QComboBox *m_kategori;
    QLineEdit *m_limit;
    QPushButton *m_simpan;
    QPushButton *m_batal;
};
