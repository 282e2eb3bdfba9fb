/*
 * Wraps one SQLite connection with a cache of prepared statements keyed by their SQL text. It
 * binds QVariant parameters, steps rows, builds INSERT/UPDATE/DELETE/SELECT from checked names,
 * and nests transactions through savepoints. Every statement goes through prepare, bind and step.
 * prepare hands out a Dipegang that marks a cached statement in use until it is destroyed, so
 * running the same SQL from inside its own rows gets a fresh statement. While window watching is
 * on, writes and lock waits on the window's thread are reported to JagaJendela. Failures surface
 * as DbError carrying the SQLite result code.
 */
#include "core/database/sqlite_db.h"

#include "core/database/jaga_jendela.h"

#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

bool isPlainIdentifier(const QString &name)
{
    // A name must start with a letter or underscore and hold only letters, digits and underscores.
    // "table_transaksi" passes; "a b" and "t;x" fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

namespace {
// Every table and column name that the builders splice into SQL text passes through here; any
// other name throws DbError before a statement is built.
const QString &checked(const QString &name)
{
    if (!isPlainIdentifier(name))
        throw DbError(QStringLiteral("Nama tabel atau kolom tidak sah: ") + name);
    return name;
}

QString conflictClause(Conflict c)
{
    switch (c) {
    case Conflict::Replace:
        return QStringLiteral("INSERT OR REPLACE");
    case Conflict::Ignore:
        return QStringLiteral("INSERT OR IGNORE");
    // Abort falls through to plain INSERT, whose conflict handling in SQLite is ABORT.
    case Conflict::Abort:
        break;
    }
    return QStringLiteral("INSERT");
}

QVariant columnValueOf(sqlite3_stmt *stmt, int i)
{
    // Picks the QVariant type from the storage class of the current row's column. A NULL column
    // gives an invalid QVariant.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        // Text and blobs are copied out with their byte count, since SQLite's pointer is good only
        // until the row moves on.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}
} // namespace

bool DbError::isBusy() const
{
    // Extended result codes keep the primary code in the low byte. For example,
    // SQLITE_BUSY_SNAPSHOT (517) masks to 5, which is SQLITE_BUSY.
    const int primary = m_code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QVariantMap RowSet::map(size_t row) const
{
    QVariantMap m;
    const QVariantList &r = rows[row];
    // Pairs each column name with the value at the same index. If two columns share a name, the
    // later one wins in the map.
    for (int i = 0; i < columns.size(); ++i)
        m.insert(columns[i], r[i]);
    return m;
}

Database::~Database()
{
    close();
}

void Database::startEngine()
{
    // Memory statistics must be configured before sqlite3_initialize. call_once does this once per
    // process, whichever thread opens first.
    static std::once_flag sekali;
    std::call_once(sekali, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

void Database::open(const QString &path, Mode mode)
{
    startEngine();
    close();
    sqlite3 *db = nullptr;
    // A "file:" URI carries its open options (a backup read where it lies, with no lock and no
    // file beside it); the program's own paths never start with it.
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) |
                      SQLITE_OPEN_URI;
    // Read-only connections never create the file and run without SQLite's own mutex. Read-write
    // ones create a missing file and are serialized by SQLite across threads.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // SQLite may return a handle even when opening fails. Its message is read before that handle
    // is closed.
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("tidak dapat membuka");
        if (db)
            sqlite3_close_v2(db);
        throw DbError(QStringLiteral("Gagal membuka database %1: %2").arg(path, msg), rc);
    }
    m_db = db;
    m_path = path;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

void Database::awasiJendela(bool awasi)
{
    // With no connection open, only the flag is stored.
    m_awasiJendela = awasi;
    if (!m_db)
        return;
    // The engine's own busy wait cannot say on which thread it waits: a handler of our own
    // waits as long and names a wait on the window's thread.
    if (awasi)
        sqlite3_busy_handler(m_db, &Database::tungguSibuk, this);
    else
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

int Database::tungguSibuk(void *self, int kali)
{
    // Delays in milliseconds for the first twelve waits. Every wait past the table repeats the
    // last delay, 100 ms.
    static constexpr int kJeda[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kJumlahJeda = int(sizeof(kJeda) / sizeof(kJeda[0]));
    // Logged only on the first call of a wait, naming the file of the main schema.
    if (kali == 0 && JagaJendela::aktif() && JagaJendela::diJendela())
        JagaJendela::catat(QString::fromUtf8(sqlite3_db_filename(static_cast<Database *>(self)->m_db, "main")),
                           QStringLiteral("menunggu kunci"));
    // sudah is the time already waited before this call. Example: at kali 3 it is 1+2+5 = 8 ms and
    // the next delay is 10 ms. At kali 14 it is 328 + 2*100 = 528 ms, with a 100 ms delay.
    int sudah = 0;
    for (int i = 0; i < std::min(kali, kJumlahJeda); ++i)
        sudah += kJeda[i];
    if (kali >= kJumlahJeda)
        sudah += (kali - kJumlahJeda) * kJeda[kJumlahJeda - 1];
    const int jeda = kJeda[std::min(kali, kJumlahJeda - 1)];
    // Returning 0 ends the wait and the statement fails as busy. The last sleep is cut short so
    // the total never passes kBusyTimeoutMs.
    if (sudah >= kBusyTimeoutMs)
        return 0;
    sqlite3_sleep(std::min(jeda, kBusyTimeoutMs - sudah));
    return 1;
}

// Whether the statement's program opens a write transaction on a file of the connection (its
// temp schema aside): such a statement waits for another connection's lock. "CREATE TABLE IF
// NOT EXISTS" of a table that exists counts as no read-only statement, yet only reads.
static bool tulisKeFile(sqlite3 *db, const QString &sql)
{
    // With EXPLAIN in front, the statement is prepared to list its program's opcodes instead of
    // running.
    const QByteArray teks = QByteArrayLiteral("EXPLAIN ") + sql.toUtf8();
    sqlite3_stmt *rencana = nullptr;
    if (sqlite3_prepare_v2(db, teks.constData(), int(teks.size()), &rencana, nullptr) != SQLITE_OK || !rencana) {
        sqlite3_finalize(rencana);
        return true; // not to be told apart: counted as a write
    }
    bool tulis = false;
    // The columns of EXPLAIN: addr, opcode, p1, p2, ...; Transaction's p1 is the schema
    // (1: temp), p2 is 0 for a read.
    while (!tulis && sqlite3_step(rencana) == SQLITE_ROW) {
        const auto *op = reinterpret_cast<const char *>(sqlite3_column_text(rencana, 1));
        if (op && std::strcmp(op, "Transaction") == 0)
            tulis = sqlite3_column_int(rencana, 2) != 1 && sqlite3_column_int(rencana, 3) != 0;
    }
    sqlite3_finalize(rencana);
    return tulis;
}

void Database::periksaJendela(sqlite3_stmt *stmt, const QString &sql) const
{
    // sqlite3_stmt_readonly is checked first, so the costlier EXPLAIN pass runs only for
    // statements SQLite does not call read-only.
    if (!JagaJendela::aktif() || !JagaJendela::diJendela())
        return;
    // A write takes the file's write lock and waits for whoever holds it; so do BEGIN
    // IMMEDIATE and EXCLUSIVE.
    if (!sqlite3_stmt_readonly(stmt) && tulisKeFile(m_db, sql))
        JagaJendela::catat(sql, QStringLiteral("tulis"));
}

void Database::Reader::open(Database &db) const
{
    // Each statement the reader's connection prepares passes through the Reader's hook.
    db.open(path, Mode::ReadOnly);
    db.beforeStatement = hook;
}

void Database::clearCache()
{
    // Cached statements are finalized before the handle is closed, since statements still open
    // keep sqlite3_close_v2 from freeing the connection at once.
    for (Tersimpan *t : std::as_const(m_cache)) {
        sqlite3_finalize(t->stmt);
        delete t;
    }
    m_cache.clear();
}

void Database::close()
{
    if (!m_db)
        return;
    clearCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // A closed connection holds no transaction, so the nesting depth restarts at 0.
    m_depth = 0;
}

void Database::fail(const QString &what, int rc)
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database tidak terbuka");
    throw DbError(msg + QStringLiteral(" (") + what + QLatin1Char(')'), rc);
}

Database::Dipegang::~Dipegang()
{
    // A cached statement is only marked free for the next prepare of the same SQL. One prepared
    // for a nested run is finalized here.
    if (m_cache)
        m_cache->dipakai = false;
    else
        sqlite3_finalize(m_stmt);
}

Database::Dipegang Database::prepare(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("Database tidak terbuka"));
    if (beforeStatement)
        beforeStatement(sql);
    // The key is the exact SQL text, so texts that differ only in spacing get separate entries.
    Tersimpan *cached = m_cache.value(sql);
    if (cached && !cached->dipakai) {
        sqlite3_reset(cached->stmt); // every parameter is bound again before the next step
        cached->dipakai = true;
        if (m_awasiJendela)
            periksaJendela(cached->stmt, sql);
        return Dipegang(cached->stmt, cached);
    }
    // A nested run of a statement already in use gets one of its own, dropped after its run.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Only the copy kept in the cache is prepared as persistent; a nested copy lives for one run.
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), cached ? 0 : SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(sql, rc);
    if (m_awasiJendela)
        periksaJendela(stmt, sql);
    if (cached)
        return Dipegang(stmt, nullptr);
    // A new entry starts as in use, and the returned Dipegang frees it when it goes out of scope.
    cached = new Tersimpan{stmt, true};
    m_cache.insert(sql, cached);
    return Dipegang(stmt, cached);
}

void Database::periksaJumlahParameter(sqlite3_stmt *stmt, qsizetype diberikan)
{
    // For "WHERE a = ? AND b = ?", a list of one value throws here, before anything is bound.
    if (diberikan != sqlite3_bind_parameter_count(stmt))
        throw DbError(QStringLiteral("Jumlah parameter tidak cocok: %1 diberikan, %2 diminta")
                          .arg(diberikan)
                          .arg(sqlite3_bind_parameter_count(stmt)));
}

void Database::bind(sqlite3_stmt *stmt, const QVariantList &args)
{
    periksaJumlahParameter(stmt, args.size());
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args[i];
        const int idx = i + 1;
        int rc = SQLITE_OK;
        // Both invalid and null QVariants bind SQL NULL; bools bind as 1 and 0.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // Every integer kind goes through toLongLong and binds as a 64-bit integer.
                rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since b ends with this case.
                rc = sqlite3_bind_blob(stmt, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Every type not listed, such as QString or QDate, binds as the UTF-8 text of
            // toString().
            default: {
                // Copied by SQLite: a statement run from inside another one's rows binds again
                // while the outer one still reads its own values.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("bind"), rc);
    }
}

void Database::step(sqlite3_stmt *stmt, const QString &sql, const std::function<void(sqlite3_stmt *)> &onRow)
{
    // The statement is reset on every way out, so it holds no read lock or half-run state for its
    // next use.
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            if (onRow) {
                try {
                    onRow(stmt);
                } catch (...) {
                    sqlite3_reset(stmt); // a reader that stops early must not keep its read lock
                    throw;
                }
            }
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        // Any code other than ROW or DONE is an error: the statement is reset, then fail throws.
        sqlite3_reset(stmt);
        fail(sql, rc);
    }
    sqlite3_reset(stmt);
}

int Database::execute(const QString &sql, const QVariantList &args)
{
    Dipegang stmt = prepare(sql);
    bind(stmt, args);
    step(stmt, sql, nullptr);
    // sqlite3_changes gives the rows changed by the last completed INSERT, UPDATE or DELETE on
    // this connection.
    return sqlite3_changes(m_db);
}

void Database::executeScript(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("Database tidak terbuka"));
    if (beforeStatement)
        beforeStatement(sql);
    // A script is not examined statement by statement: on the window's thread every script is
    // logged.
    if (m_awasiJendela && JagaJendela::aktif() && JagaJendela::diJendela())
        JagaJendela::catat(sql, QStringLiteral("skrip"));
    char *err = nullptr;
    // sqlite3_exec runs each statement of the text in turn, with no statement cache and no
    // parameters.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("error");
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

RowSet Database::select(const QString &sql, const QVariantList &args)
{
    Dipegang stmt = prepare(sql);
    bind(stmt, args);
    RowSet out;
    const int n = sqlite3_column_count(stmt);
    out.columns.reserve(n);
    for (int i = 0; i < n; ++i)
        out.columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    // The hot path of every list: stepped inline, without a callback per row.
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(columnValueOf(stmt, i));
            out.rows.push_back(std::move(row));
            continue;
        }
        // The statement is reset both at the end and on error, before fail, so the cached
        // statement gives up its read.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            fail(sql, rc);
        break;
    }
    return out;
}

void Database::forEachRow(const QString &sql, const QVariantList &args,
                          const std::function<void(sqlite3_stmt *)> &onRow)
{
    Dipegang stmt = prepare(sql);
    bind(stmt, args);
    step(stmt, sql, onRow);
}

void Database::forEachRowTeks(const QString &sql, std::initializer_list<QByteArrayView> texts,
                              const std::function<void(sqlite3_stmt *)> &onRow)
{
    Dipegang stmt = prepare(sql);
    periksaJumlahParameter(stmt, qsizetype(texts.size()));
    int idx = 0;
    for (QByteArrayView t : texts) {
        // Copied, as bind() does: the bytes may belong to a row of another statement.
        const int rc = sqlite3_bind_text(stmt, ++idx, t.data() ? t.data() : "", int(t.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("bind"), rc);
    }
    step(stmt, sql, onRow);
}

QList<QVariantMap> Database::rawQuery(const QString &sql, const QVariantList &args)
{
    const RowSet rs = select(sql, args);
    QList<QVariantMap> out;
    out.reserve(qsizetype(rs.size()));
    for (size_t i = 0; i < rs.size(); ++i)
        out << rs.map(i);
    return out;
}

QVariant Database::scalar(const QString &sql, const QVariantList &args)
{
    Dipegang stmt = prepare(sql);
    bind(stmt, args);
    QVariant out;
    bool first = true;
    // Every row is stepped, but only the first row's first column is kept. No rows or a NULL value
    // give an invalid QVariant.
    step(stmt, sql, [&](sqlite3_stmt *s) {
        if (first && sqlite3_column_count(s) > 0)
            out = columnValueOf(s, 0);
        first = false;
    });
    return out;
}

QList<QVariantMap> Database::query(const QString &table, const QString &where, const QVariantList &whereArgs,
                                   const QString &orderBy, int limit)
{
    // where and orderBy are used as given, with whereArgs bound to their placeholders. A negative
    // limit adds no LIMIT.
    QString sql = QStringLiteral("SELECT * FROM ") + checked(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return rawQuery(sql, whereArgs);
}

qint64 Database::insert(const QString &table, const QVariantMap &values, Conflict conflict)
{
    QStringList cols;
    QStringList marks;
    QVariantList args;
    // QVariantMap iterates in key order, keeping columns and values aligned. For example,
    // {"b":2,"a":1} gives "INSERT INTO t (a,b) VALUES (?,?)" with [1,2].
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << checked(it.key());
        marks << QStringLiteral("?");
        args << it.value();
    }
    const QString sql = conflictClause(conflict) + QStringLiteral(" INTO ") + checked(table) + QStringLiteral(" (") +
                        cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                        QLatin1Char(')');
    execute(sql, args);
    // Gives the connection's last inserted rowid. When OR IGNORE skips the row, this is the rowid
    // of an earlier insert.
    return sqlite3_last_insert_rowid(m_db);
}

int Database::update(const QString &table, const QVariantMap &values, const QString &where,
                     const QVariantList &whereArgs)
{
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << checked(it.key()) + QStringLiteral(" = ?");
        args << it.value();
    }
    QString sql = QStringLiteral("UPDATE ") + checked(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // SET values come first and where values after, in the order of their placeholders in the
    // text.
    return execute(sql, args + whereArgs);
}

int Database::remove(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    QString sql = QStringLiteral("DELETE FROM ") + checked(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return execute(sql, whereArgs);
}

void Database::transaction(const std::function<void()> &fn)
{
    // BEGIN IMMEDIATE takes the write lock at the start, so a write inside fn does not first wait
    // for another connection's lock.
    jalankanTransaksi(fn, QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::transactionDeferred(const std::function<void()> &fn)
{
    jalankanTransaksi(fn, QStringLiteral("BEGIN"));
}

void Database::jalankanTransaksi(const std::function<void()> &fn, const QString &begin)
{
    // The savepoint is named after the depth before entry: a call at depth 1 uses sp_1, and the
    // same name is rolled back or released below.
    const QString sp = QStringLiteral("sp_%1").arg(m_depth);
    if (m_depth == 0)
        execute(begin);
    else
        execute(QStringLiteral("SAVEPOINT ") + sp);
    ++m_depth;
    try {
        fn();
    } catch (...) {
        // Depth is lowered first, so 0 here means this call opened the outer transaction and must
        // end it.
        --m_depth;
        try {
            if (m_depth == 0) {
                execute(QStringLiteral("ROLLBACK"));
            } else {
                // ROLLBACK TO keeps the savepoint open, so RELEASE follows to drop it while the
                // outer transaction goes on.
                execute(QStringLiteral("ROLLBACK TO ") + sp);
                execute(QStringLiteral("RELEASE ") + sp);
            }
        } catch (...) {
            // The original failure is the one worth reporting.
        }
        throw;
    }
    --m_depth;
    try {
        execute(m_depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + sp);
    } catch (...) {
        // After a failed COMMIT the transaction is rolled back, so the connection is not left
        // inside it. A failed RELEASE is only rethrown, leaving the outer level to roll back.
        if (m_depth == 0) {
            try {
                execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
}

int Database::userVersion()
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::setUserVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Database::checkpoint()
{
    if (!m_db)
        throw DbError(QStringLiteral("Database tidak terbuka"));
    if (m_awasiJendela && JagaJendela::aktif() && JagaJendela::diJendela())
        JagaJendela::catat(QStringLiteral("wal_checkpoint"), QStringLiteral("kunci tulis"));
    // TRUNCATE writes the whole log into the database and empties the -wal file. It waits on other
    // connections through the busy handler in place.
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("wal_checkpoint"), rc);
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

QVariant Database::columnValue(sqlite3_stmt *stmt, int column)
{
    return columnValueOf(stmt, column);
}
