#pragma once
// Sign-in: the accounts offered on the login screen, the PIN check, the session it writes,
// the routing by role and rights, and logout. Registered by the first login screen of a run
// and kept for the run, so every later login screen shows the same list and choice.
#include "features/auth/controllers/shift_gate.h"
#include "platform/rx.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class AuthController : public QObject {
    Q_OBJECT
public:
    // Loads the account list at once.
    explicit AuthController(QObject *parent = nullptr);

    Rx<QList<QVariantMap>> users;
    Rx<QString> selectedUserId;
    Rx<bool> isLoading{true};
    Rx<bool> isLoggingIn{false};
    // The text of the login screen's PIN field.
    Rx<QString> pinController;
    // The owner account that has no PIN yet; while set, nobody logs in until the owner's
    // first PIN is stored.
    Rx<QString> pemilikTanpaPin;
    // The database file could not be opened: the login shows a short reason and the restore.
    Rx<bool> databaseRusak{false};
    static inline const QString kPesanRusak =
        QStringLiteral("Database rusak atau tidak bisa dibuka. Pulihkan dari file cadangan.");
    // Another program holds the file's lock: the login shows so and a retry, never the restore.
    Rx<bool> databaseSibuk{false};
    static inline const QString kPesanSibuk = QStringLiteral("Database sedang dipakai program lain. Coba lagi.");

    // Opens the file (the login's retry calls it again) and reads the accounts.
    void loadUsersForLogin();
    // The PIN's hash is checked off the window's thread (it is slow by design); a second
    // Enter meanwhile does nothing.
    QCoro::Task<> login();
    void logout();

    QCoro::Task<> _arahKanBerdasarkanHakAkses(QVariantMap account);
    // Removes every preference key of the session; false when one could not be removed.
    bool _hapusSesi();

    // Stores the owner's first PIN (typed twice). Only ever fills an owner account that
    // has no PIN; true when it was stored. The hash and the write run off the window's
    // thread; while they run another save does nothing. The task never throws.
    QCoro::Task<bool> simpanPinPemilik(QString pin, QString ulang);
    // The warning for a pair of entries the first PIN refuses; none when the pair may be stored.
    static std::optional<QString> pinDitolak(const QString &pin, const QString &ulang);
    // A first PIN is being hashed and written.
    Rx<bool> menyimpanPin{false};

    // True exactly when `hakAkses` decodes to a JSON object whose `key` is the boolean true.
    static bool hakDipegang(const QString &hakAkses, const QString &key);

    // The neighbouring services that login and logout call. Sign-in knows none of them: the
    // features that own them install them at start-up (`terpasang`), and tests put recorders
    // in `layanan()`. A service left empty is skipped (no shift gate means the till opens).
    struct Layanan {
        // Awaited: its dialogs answer on the window's thread, its writes run off it.
        std::function<QCoro::Task<ShiftGate>()> gerbangShift;
        std::function<bool()> tutupShiftJikaAda;
        // Started after a login and not waited for.
        std::function<void()> tarikProfil;
        // Registers the till's, home and main controllers for the run before a cashier's
        // direct route opens the till.
        std::function<void()> daftarkanControllerKasir;
    };
    static Layanan &layanan();
    // What the program installed at start-up; `resetLayanan()` puts these back.
    static Layanan &terpasang();
    static void resetLayanan();

Q_SIGNALS:
    // The navigation stack was replaced after a successful login.
    void diarahkan();

private:
    static bool kasirMurni(const QVariantMap &account);
    void periksaPinPemilik();
    void tulisSesi(const QVariantMap &account);
};
