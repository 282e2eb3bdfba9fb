#pragma once
// The one owner of the shop's SQLite file: opens it at the first request, creates or
// migrates the schema, and hands the same handle to everyone until the process ends.
#include "core/database/sqlite_db.h"

#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 8;
    static constexpr const char *kFileName = "lumbra_universal_v2.db";
    // Stand-in shop number until the owner saves the shop's own WhatsApp number.
    static constexpr const char *kPlaceholderTenant = "08123456789";

    static DatabaseHelper &instance();

    // The open handle; opens (creating or migrating) the file when needed. Throws DbError.
    Database &database();
    bool isOpen() const;
    // Closes the handle, after writing the write-ahead log into the file, so that the file
    // alone holds every commit; the next database() opens the file again.
    void close();
    // The open handle after a full checkpoint, for a copy of the file: the copy then reads the
    // file's own pages. The backup API copies a whole state of the file either way, so a
    // checkpoint held up by a reader only costs the copy some speed. Throws DbError.
    Database &databaseForCopy();
    // A full checkpoint of `db`; one held up (a reader or a writer past the busy wait) only
    // leaves the commits in the log, which every open reads, and is named on the console.
    static void checkpointQuietly(Database &db);
    QString filePath() const;
    // Counts the openings of the handle: a new one means the file may be another file.
    quint64 opening() const { return m_openings; }

    // For a thread other than the window's, which never touches the handle: a reader of the file
    // as the handle has it open now, and the handle's opening; none while the handle is closed
    // or locked for a restore. Safe from any thread.
    struct Terbitan {
        Database::Reader reader;
        quint64 opening = 0;
    };
    std::optional<Terbitan> terbitan() const;

    // After a restore has put another file in place: closes the handle, and every later
    // database() throws until the process ends, so nothing writes into the restored file
    // before the program has been started again.
    void lockForRestore();
    bool isLockedForRestore() const { return m_lockedForRestore; }
    // A restore that failed before the file was replaced: the file may be opened again.
    void cancelRestoreLock() { m_lockedForRestore = false; }
    // Tests: stands for a new start of the program after a restore.
    void unlockAfterRestoreForTests() { m_lockedForRestore = false; }

    // Moves whenever what the file holds may have changed since it was taken: a row written
    // through this handle (SQLite counts them), a commit of any other connection or process
    // (PRAGMA data_version), or the file opened anew. A reader that keeps figures compares
    // stamps instead of reading again. Empty while a transaction is open, whose writes may
    // still roll back. Throws DbError like database().
    struct DataStamp {
        quint64 opening = 0;
        qint64 ownChanges = 0;
        qint64 dataVersion = 0;
        bool operator==(const DataStamp &) const = default;
    };
    std::optional<DataStamp> dataStamp();
    // True when a stamp was kept and the file has not changed since it was taken. Never
    // throws: a file that cannot be read counts as changed, so the caller reads it and reports.
    bool unchangedSince(const std::optional<DataStamp> &kept);

    // {"id_tenant", "id_device"} from the settings row.
    static QVariantMap getTenantAndDevice();
    // The same, read through another connection to the file (a worker's).
    static QVariantMap getTenantAndDevice(Database &db);

    // Statement texts of every table the program keeps (the features' tables too), in an
    // order where a table follows those it refers to; also used by tests and fixtures.
    static QStringList createStatements();
    static QString createTableSql(const QString &table, bool ifMissing = false);
    // Creates one of the program's tables when the file lacks it (a feature's first use).
    static void createTableIfMissing(Database &db, const QString &table);
    // Every table's name, in the order of createStatements().
    static QStringList tableNames();
    // The tables every file of the current version holds; the rest come at first use.
    static QStringList requiredTables();
    // Every table and secondary index of a new file (not the schema version, nor any row).
    static void createSchema(Database &db);

    // Builds the program's secondary indexes that the file lacks and drops retired ones;
    // run at every open, where it costs one read of the schema list once they exist.
    static void ensureIndexes(Database &db);
    static QStringList indexNames();
    // The journal and sync settings the program's own connection runs with.
    static void configure(Database &db);

    // Brings a file of schema version 1..6 to the current version in one transaction (a file
    // that is current already is left alone). Throws DbError; the file is then as it was.
    static void upgradeToCurrent(Database &db);
    // Puts every PIN kept as typed (digits only, PinHash::isTypedForm) into the stored form, in
    // one transaction; the same PIN keeps logging in. A PIN text in neither form is left as it
    // is (it logs nobody in). Gives how many were converted. Throws DbError, changing nothing.
    static int convertTypedPins(Database &db);
    // Drops every trigger and view of the main schema, whatever the letter case of its type
    // (the program creates none there; the till's own triggers are temporary ones) and names
    // each on the console. Gives their names.
    static QStringList dropForeignTriggersAndViews(Database &db);

private:
    DatabaseHelper() = default;
    // At the end of the process the handle is closed the same way as by close().
    ~DatabaseHelper();
    void initDatabase(Database &db);
    static void onCreate(Database &db);
    static void onUpgrade(Database &db, int oldVersion, int newVersion);
    // Repairs what an older build may have let in, at every open.
    static void heal(Database &db);

    std::unique_ptr<Database> m_database;
    // Guards m_database's replacement and the restore lock against terbitan() on other threads.
    mutable std::mutex m_terbitKunci;
    quint64 m_openings = 0;
    bool m_lockedForRestore = false;
};
