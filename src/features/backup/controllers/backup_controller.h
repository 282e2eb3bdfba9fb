#pragma once
// Copies of the shop's database file: a backup to a file the user chooses, and a restore of
// such a copy in place of the database, after which the program ends and is started again.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class BackupController : public QObject {
    Q_OBJECT
public:
    explicit BackupController(QObject *parent = nullptr);

    void backupDatabase();
    void restoreDatabase();

    // The database file, as DatabaseHelper opens it.
    static QString getDbPath();
    // "Backup_Tendrel_yyyyMMdd_HHmm.db"
    static QString suggestedBackupName(const QDateTime &at);

    // Why a chosen file cannot be restored, or empty when it is a database of this program.
    static QString checkBackupFile(const QString &path);

    // Ends the process after "Tutup Aplikasi"; tests replace it.
    static void setExitHandler(std::function<void(int)> handler);
    // Tests: called at the steps "salin" (copy written, not yet checked) and "ganti" (database
    // closed, file not yet replaced); throwing there stands for a failure of that step.
    static void setFaultHook(std::function<void(const QString &step)> hook);
};
