#pragma once
// User management: the accounts and their rights, added, edited and soft-deleted from the
// user dialog. Lives with the dialog, so every opening loads the list afresh.
#include "features/user/hak_akses.h"
#include "platform/rx.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>
#include <optional>

class UserController : public QObject {
    Q_OBJECT
public:
    explicit UserController(QObject *parent = nullptr);

    Rx<QList<QVariantMap>> users;
    Rx<bool> isLoading{true};

    void onInit();
    void fetchUsers();
    // Adds (no id) or updates an account; reports the outcome in a snack bar and gives whether
    // it was stored. An empty PIN keeps an edited account's PIN. Only an owner's session may
    // change the owner's record. The PIN's hash and the write run off the window's thread.
    QCoro::Task<bool> simpanUser(std::optional<QString> id, QString nama, QString jabatan, QString pin,
                                 HakAkses::Peta hakAkses);
    // Soft-deletes a staff account on the background writer (the owner's account never) and
    // reloads the list off the window's thread; reports the outcome in a snack bar.
    QCoro::Task<> hapusUser(QString id, QString nama);

    static QString usernameDari(const QString &nama);
    static bool isOwner(const QVariantMap &row);
    // Whether the session may change this row (the owner's record only from an owner's session).
    static bool bolehUbah(const QVariantMap &row);

private:
    // fetchUsers() through a reader of its own on a worker, for the reloads after a write.
    QCoro::Task<> muatUlangLatar();
};
