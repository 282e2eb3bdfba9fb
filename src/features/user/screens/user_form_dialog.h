#pragma once
// The add/edit form of one account: name, job title, PIN and the ten rights boxes.
#include "features/user/hak_akses.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QVariantMap>
#include <functional>
#include <optional>

class PinField;
class QCheckBox;
class QLineEdit;
class QPushButton;

class UserFormDialog : public QDialog {
    Q_OBJECT
public:
    // No row: a new account. With a `users` row: that account.
    explicit UserFormDialog(const std::optional<QVariantMap> &user, QWidget *parent = nullptr);

    struct Hasil {
        std::optional<QString> id;
        QString nama;
        QString jabatan;
        QString pin;
        HakAkses::Peta hakAkses;
    };
    // What SIMPAN DATA accepted (set once the form closed with it).
    const std::optional<Hasil> &hasil() const { return m_hasil; }
    // Stores what SIMPAN DATA hands over and gives whether it was stored; the form closes only
    // then, so a refusal (a short PIN, a name in use, a failed write) keeps everything typed.
    // The form waits for it with its button off, so a second click stores nothing twice.
    using Penyimpan = std::function<QCoro::Task<bool>(const Hasil &)>;
    void setPenyimpan(Penyimpan simpan) { m_penyimpan = std::move(simpan); }

    QLineEdit *namaField() const { return m_nama; }
    QLineEdit *jabatanField() const { return m_jabatan; }
    PinField *pinField() const { return m_pin; }
    QCheckBox *box(const QString &key) const { return m_boxes.value(key); }
    QPushButton *simpanButton() const { return m_simpan; }
    const HakAkses::Peta &rights() const { return m_rights; }

private:
    void simpan();
    QCoro::Task<> simpanLatar();

    std::optional<QVariantMap> m_user;
    HakAkses::Peta m_rights;
    QLineEdit *m_nama;
    QLineEdit *m_jabatan;
    PinField *m_pin;
    QHash<QString, QCheckBox *> m_boxes;
    QPushButton *m_simpan;
    std::optional<Hasil> m_hasil;
    Penyimpan m_penyimpan;
    bool m_menyimpan = false;
};
