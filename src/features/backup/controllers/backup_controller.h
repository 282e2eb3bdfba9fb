#pragma once
// Copies of the shop's database file: a backup to a file the user chooses, and a restore of
// such a copy in place of the database, after which the program ends and is started again.
#include "features/backup/controllers/backup_file_check.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class BackupController : public QObject {
    Q_OBJECT
public:
    explicit BackupController(QObject *parent = nullptr);

    QCoro::Task<> backupDatabase();
    // The restore of the settings: its checks and copies are awaited off the window's thread
    // under a progress dialog. A click starts it and does not wait for it.
    QCoro::Task<> restoreDatabase();
    // The restore from the login screen when the database itself cannot be read: nobody is
    // signed in, so it asks for the PIN of an owner that the chosen file holds.
    static QCoro::Task<> restoreDatabaseRusak();
    // The PIN prompt of that restore; empty answer for "left without a PIN".
    static void setPinPrompt(std::function<std::optional<QString>()> prompt);

    // The database file, as DatabaseHelper opens it.
    static QString getDbPath();
    // "Backup_Tendrel_yyyyMMdd_HHmm.db"
    static QString suggestedBackupName(const QDateTime &at);

    // Why a chosen file cannot be restored, or empty when it is a database of this program.
    static QString checkBackupFile(const QString &path);

    // The restore every layout shares. The chosen file's data is read into a new file of the
    // program's own making and checked there (BackupFileCheck) on a worker thread under a
    // progress dialog with its figure and a "Batal"; a file with its -wal or -journal beside it
    // is first copied beside the database with it. The chosen file is only read.
    struct Staged {
        QString temp;          // the new file, ready to take the database's place
        QString rejected;      // why the file is no backup of this program (then no copy is left)
        bool cancelled = false; // left with Batal while it was checked (then no copy is left)
        QList<BackupFileCheck::OwnerPin> owners; // the copy's active owners with a PIN
    };
    static QCoro::Task<Staged> stageRestore(QString chosen);
    static void discardStaged(const QString &temp);
    // Keeps the current file beside it under keptCopyName, closes the database and puts the
    // staged copy in its place (RestoreSwap); gives the kept copy's path. Throws, leaving the
    // database file as it was, when a step fails.
    static QCoro::Task<QString> replaceWithStaged(QString temp);
    // "lumbra_universal_v2_sebelum_restore_yyyyMMdd_HHmmss.db"
    static QString keptCopyName(const QDateTime &at);
    // The green snack bar that names the kept copy.
    static void showKeptCopy(const QString &kept);
    // The final dialog's lines that name the kept copy (empty when nothing was kept).
    static QString keptCopyText(const QString &kept);

    // Ends the process after "Tutup Aplikasi"; tests replace it.
    static void setExitHandler(std::function<void(int)> handler);
    // Tests: called at the steps of the staging, on its worker ("menyalin": a chosen file with
    // its log being copied beside the database; "salin": the chosen file ready to be read, not
    // yet checked; "salin-baris": its rows being copied into the new file; "separuh": half of
    // the new file's checks done), and at every step of RestoreSwap::swap ("ganti": database
    // held, file not yet replaced); throwing before the file is replaced stands for a failure
    // of that step.
    static void setFaultHook(std::function<void(const QString &step)> hook);

private:
    // Choice, staged check, `vouch` (when given; false stops with nothing changed),
    // confirmation, replacement and the final dialog.
    static QCoro::Task<> restoreChecked(std::function<QCoro::Task<bool>(const Staged &)> vouch);
};
