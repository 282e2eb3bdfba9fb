#pragma once
// A small RAII wrapper over the SQLite C API.
// Every value is bound as a positional parameter; table and column names must come from the
// code's own fixed lists (they are checked to be plain identifiers). Failures throw DbError.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QByteArrayView>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    QString message() const { return m_message; }
    int code() const { return m_code; }
    // Another connection or process holds the file's lock (SQLITE_BUSY, SQLITE_LOCKED, any of
    // their extended codes): the file is in use, not damaged, and the same step may succeed later.
    bool isBusy() const;

private:
    QString m_message;
    int m_code;
};

// A compact result: one shared column list and a vector of values per row.
struct RowSet {
    QStringList columns;
    std::vector<QVariantList> rows;

    int columnIndex(const QString &name) const { return int(columns.indexOf(name)); }
    QVariant value(size_t row, int column) const { return column < 0 ? QVariant() : rows[row][column]; }
    QVariant value(size_t row, const QString &name) const { return value(row, columnIndex(name)); }
    QVariantMap map(size_t row) const;
    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
};

enum class Conflict { Abort, Replace, Ignore };

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Sets the engine up once for the process, before its first connection: it keeps no
    // count of its own memory, which would make every allocation of every connection wait on
    // one lock (readers on several threads spend much of their time there). open() calls it.
    static void startEngine();

    enum class Mode { ReadWrite, ReadOnly };
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;
    // ReadOnly: a second connection to an existing file, for readers off the UI thread. It is
    // used by one thread at a time (it may be handed from one to the next), so it takes no lock
    // of its own on every call.
    void open(const QString &path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }
    // One column of the current row, as select() stores it.
    static QVariant columnValue(sqlite3_stmt *stmt, int column);

    // Runs one statement; returns the number of rows changed.
    int execute(const QString &sql, const QVariantList &args = {});
    // Runs a script of several statements without parameters (schema creation).
    void executeScript(const QString &sql);

    QList<QVariantMap> rawQuery(const QString &sql, const QVariantList &args = {});
    RowSet select(const QString &sql, const QVariantList &args = {});
    // Streams the rows of a statement to onRow without building them, for readers that keep
    // large results in a compact form of their own (read the columns with sqlite3_column_*).
    void forEachRow(const QString &sql, const QVariantList &args, const std::function<void(sqlite3_stmt *)> &onRow);
    // forEachRow for a statement whose parameters are all texts, given as their UTF-8 bytes: a
    // look-up run many times over binds without building a QVariant for each.
    void forEachRowTeks(const QString &sql, std::initializer_list<QByteArrayView> texts,
                        const std::function<void(sqlite3_stmt *)> &onRow);
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const QVariantList &args = {});

    QList<QVariantMap> query(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {},
                             const QString &orderBy = {}, int limit = -1);
    qint64 insert(const QString &table, const QVariantMap &values, Conflict conflict = Conflict::Abort);
    int update(const QString &table, const QVariantMap &values, const QString &where = {},
               const QVariantList &whereArgs = {});
    int remove(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {});

    // Runs fn inside a transaction (a savepoint when nested); commits when fn returns,
    // rolls back everything fn did when it throws, and rethrows.
    void transaction(const std::function<void()> &fn);
    // The same, begun deferred: it takes the file's write lock only at its first write of the
    // file, none for a write to this connection's own temp schema.
    void transactionDeferred(const std::function<void()> &fn);
    bool inTransaction() const { return m_depth > 0; }

    int userVersion();
    void setUserVersion(int version);

    // Writes every commit the write-ahead log holds into the file itself and empties the log,
    // waiting (within the busy time-out) for readers that still use its frames. Throws DbError.
    void checkpoint();

    // This connection's statements that may wait for the file are recorded when they run on
    // the window's thread while JagaJendela is on. The program's own connection asks for it.
    void awasiJendela(bool awasi);

    qint64 lastInsertRowId() const;
    int changes() const;

    // Tests: a hook run before every statement on this connection, which may throw to
    // simulate a failure. It runs on this connection's thread only.
    std::function<void(const QString &sql)> beforeStatement;
    // Tests: the hook the background readers (history, report) put on their own connections.
    // Kept apart from beforeStatement because it runs on the readers' threads, possibly after
    // the code that set it has moved on: it must be safe to call from any thread.
    std::function<void(const QString &sql)> readerHook;

    // A load off the window's thread reads through a read-only connection of its own to this
    // connection's file. What it needs is taken here, on the window's thread (the worker never
    // touches this connection), and open() opens it on the worker's, with readerHook before
    // every statement.
    struct Reader {
        QString path;
        std::function<void(const QString &sql)> hook;
        void open(Database &db) const;
    };
    Reader reader() const { return {m_path, readerHook}; }

private:
    // A cached statement and whether a caller holds it right now.
    struct Tersimpan {
        sqlite3_stmt *stmt = nullptr;
        bool dipakai = false;
    };
    // A statement held for one run. A cached one is marked in use until the holder lets go, so
    // a nested run of the same SQL text (a look-up inside the rows of its own walk) gets a
    // fresh statement of its own, finalized when that run ends, instead of resetting the outer.
    class Dipegang {
    public:
        Dipegang(sqlite3_stmt *stmt, Tersimpan *cache) : m_stmt(stmt), m_cache(cache) {}
        ~Dipegang();
        Dipegang(const Dipegang &) = delete;
        Dipegang &operator=(const Dipegang &) = delete;
        operator sqlite3_stmt *() const { return m_stmt; }

    private:
        sqlite3_stmt *m_stmt;
        Tersimpan *m_cache; // null for a fresh statement
    };

    Dipegang prepare(const QString &sql);
    static void periksaJumlahParameter(sqlite3_stmt *stmt, qsizetype diberikan);
    void bind(sqlite3_stmt *stmt, const QVariantList &args);
    void step(sqlite3_stmt *stmt, const QString &sql, const std::function<void(sqlite3_stmt *)> &onRow);
    [[noreturn]] void fail(const QString &what, int rc);
    void clearCache();
    void jalankanTransaksi(const std::function<void()> &fn, const QString &begin);
    void periksaJendela(sqlite3_stmt *stmt, const QString &sql) const;
    static int tungguSibuk(void *self, int kali);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QHash<QString, Tersimpan *> m_cache; // owned; a pointer so a holder's flag survives a rehash
    int m_depth = 0;
    bool m_awasiJendela = false;
};

// Identifier check for names built into SQL text.
bool isPlainIdentifier(const QString &name);
