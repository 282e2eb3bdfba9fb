#include "features/backup/controllers/backup_file_check.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "platform/console.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>
#include <sqlite3.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace BackupFileCheck {
namespace {

// One table's columns (name, type, not null, key position, hidden), foreign keys and unique
// keys, each as a sorted list of texts: two tables of the same shape give equal lists, whatever
// order an upgrade added their columns in.
struct Shape {
    QStringList columns;
    QStringList foreignKeys;
    QStringList uniqueKeys;
    bool operator==(const Shape &) const = default;
};

struct Reference {
    QStringList required; // tables every file of the current version holds
    QHash<QString, Shape> shapes; // every table the program keeps
};

Shape shapeOf(Database &db, const QString &table)
{
    Shape s;
    // `table` is one of the code's own names, checked by the caller.
    const RowSet cols = db.select(QStringLiteral("PRAGMA main.table_xinfo(\"%1\")").arg(table));
    for (size_t i = 0; i < cols.size(); ++i)
        s.columns << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(cols.value(i, QStringLiteral("name")).toString(),
                              cols.value(i, QStringLiteral("type")).toString().toUpper(),
                              cols.value(i, QStringLiteral("notnull")).toString(),
                              cols.value(i, QStringLiteral("pk")).toString(),
                              cols.value(i, QStringLiteral("hidden")).toString());
    const RowSet fks = db.select(QStringLiteral("PRAGMA main.foreign_key_list(\"%1\")").arg(table));
    for (size_t i = 0; i < fks.size(); ++i)
        s.foreignKeys << QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(fks.value(i, QStringLiteral("table")).toString(),
                                  fks.value(i, QStringLiteral("from")).toString(),
                                  fks.value(i, QStringLiteral("to")).toString(),
                                  fks.value(i, QStringLiteral("on_update")).toString(),
                                  fks.value(i, QStringLiteral("on_delete")).toString());
    const RowSet idx = db.select(QStringLiteral("PRAGMA main.index_list(\"%1\")").arg(table));
    for (size_t i = 0; i < idx.size(); ++i) {
        const QString origin = idx.value(i, QStringLiteral("origin")).toString();
        if (origin == QLatin1String("c"))
            continue; // a CREATE INDEX, checked with the indexes
        const QString name = idx.value(i, QStringLiteral("name")).toString();
        QStringList keyCols;
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const RowSet info = db.select(QStringLiteral("PRAGMA main.index_info(\"%1\")").arg(quoted));
        for (size_t j = 0; j < info.size(); ++j)
            keyCols << info.value(j, QStringLiteral("name")).toString();
        s.uniqueKeys << origin + QLatin1Char('|') + idx.value(i, QStringLiteral("partial")).toString() +
                            QLatin1Char('|') + keyCols.join(QLatin1Char(','));
    }
    s.columns.sort();
    s.foreignKeys.sort();
    s.uniqueKeys.sort();
    return s;
}

Reference buildReference()
{
    Reference r;
    Database db;
    db.open(QStringLiteral(":memory:"));
    DatabaseHelper::createSchema(db);
    r.required = DatabaseHelper::requiredTables();
    for (const QString &t : DatabaseHelper::tableNames())
        r.shapes.insert(t, shapeOf(db, t));
    return r;
}

const Reference &reference()
{
    static const Reference r = buildReference();
    return r;
}

// A column an older file may lack: the program adds it at first use, or its upgrade does for
// a file older than the version that brought it. Its value in the restored file is the one
// that addition gives (`fill`, or the table's default when empty).
struct AddedLater {
    const char *table;
    const char *column;
    int since; // the schema version that brought it; 0: added at first use, any version
    const char *fill;
};
const AddedLater kAddedLater[] = {
    {"users", "jabatan", 5, "'Staff'"},
    {"table_pengaturan", "pin_pairing", 6, nullptr},
    {"table_riwayat_kasbon", "id_member_row", 8, nullptr},
    {"lan_sync_queue", "jenis", 0, nullptr},
};

const AddedLater *addedLater(const QString &table, const QString &column, int version)
{
    for (const AddedLater &a : kAddedLater)
        if (table == QLatin1String(a.table) && column == QLatin1String(a.column) && (a.since == 0 || version < a.since))
            return &a;
    return nullptr;
}

// Tables an older file may lack: its upgrade makes them empty.
bool tableAddedLater(const QString &table, int version)
{
    return version < 4 && (table == QLatin1String("table_pengeluaran") || table == QLatin1String("table_riwayat_kasbon"));
}

bool sameShape(const QString &table, const Shape &found, const Shape &expected, int version)
{
    if (found == expected)
        return true;
    if (found.foreignKeys != expected.foreignKeys || found.uniqueKeys != expected.uniqueKeys)
        return false;
    QStringList missing = expected.columns;
    for (const QString &c : found.columns)
        if (!missing.removeOne(c))
            return false;
    for (const QString &c : missing)
        if (!addedLater(table, c.section(QLatin1Char('|'), 0, 0), version))
            return false;
    return true;
}

class Refused : public std::runtime_error {
public:
    explicit Refused(const QString &why) : std::runtime_error(why.toStdString()), reason(why) {}
    QString reason;
};

[[noreturn]] void refuse(const QString &why)
{
    throw Refused(why);
}

// Every page and every row of the backup is read and whole; what is wrong, or empty. Its
// indexes are not compared with their tables here (the full check takes as long as the rest
// of the restore): the entries that come along are compared in the new file, where they are
// a table's, and the others are built there from the rows.
QString checkIntegrity(Database &db)
{
    const RowSet check = db.select(QStringLiteral("PRAGMA main.quick_check"));
    if (check.size() == 1 && check.value(0, 0).toString() == QLatin1String("ok"))
        return {};
    return check.empty() ? QStringLiteral("?") : check.value(0, 0).toString();
}

void checkVersion(Database &db)
{
    // Version 0 would be taken for a new file and built over; a later version is not ours.
    const int v = db.userVersion();
    if (v < 1 || v > DatabaseHelper::kSchemaVersion)
        refuse(QStringLiteral("Versi skema file cadangan (%1) tidak dikenal.").arg(v));
}

QSet<QString> tablesOf(Database &db)
{
    QSet<QString> present;
    const RowSet tables = db.select(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table'"));
    for (size_t i = 0; i < tables.size(); ++i)
        present.insert(tables.value(i, 0).toString());
    return present;
}

// One column of the program's table as the restored file has it, with the rule its values
// must pass, and how the backup gives its value: a column of the backup's, or what an upgrade
// gives a column the backup's version lacked.
struct Column {
    QString name;
    bool numeric = false;  // REAL or INTEGER; otherwise TEXT
    bool notNull = false;
    bool required = false; // an id: present and not empty
    bool nonNegative = false;
    int maxChars = 0;      // texts
    QString source;        // SQL of the value in the backup's SELECT
};

struct TableCopy {
    QString table;
    QList<Column> columns;
};

// Bounds of what the program itself writes. Names as the goods import bounds them; the
// longer texts of a few columns (a receipt's message, a queued sale's body); numbers within
// the import's bound; no negative where no path of the program writes one (stock may go below
// zero at the till, a shift's difference and a stock entry's balance too).
constexpr int kNameChars = 200;
constexpr int kLongChars = 65536;
constexpr int kBodyChars = 16 * 1024 * 1024;
constexpr double kNumberMax = 1e12;

int maxCharsOf(const QString &column)
{
    static const QSet<QString> longTexts = {
        QStringLiteral("alamat_toko"), QStringLiteral("alamat_member"), QStringLiteral("catatan"),
        QStringLiteral("catatan_item"), QStringLiteral("varian_terpilih"), QStringLiteral("keterangan"),
        QStringLiteral("pesan_struk"), QStringLiteral("hak_akses"), QStringLiteral("image_path"),
        QStringLiteral("last_error"), QStringLiteral("pin"), QStringLiteral("password")};
    if (column == QLatin1String("payload"))
        return kBodyChars;
    return longTexts.contains(column) ? kLongChars : kNameChars;
}

bool neverNegative(const QString &table, const QString &column)
{
    static const QSet<QString> columns = {
        QStringLiteral("table_barang.harga_modal"), QStringLiteral("table_barang.stok_minimal"),
        QStringLiteral("table_kemasan.faktor_konversi"), QStringLiteral("table_harga.min_qty"),
        QStringLiteral("table_harga.harga_jual"), QStringLiteral("table_varian_topping.harga_tambahan"),
        QStringLiteral("table_transaksi.total_item"), QStringLiteral("table_transaksi.total_qty"),
        QStringLiteral("table_transaksi.grand_total"), QStringLiteral("table_transaksi.bayar"),
        QStringLiteral("table_detail_transaksi.harga_jual"), QStringLiteral("table_detail_transaksi.harga_modal"),
        QStringLiteral("table_detail_transaksi.diskon"), QStringLiteral("table_member.total_belanja"),
        QStringLiteral("table_member.poin_member"), QStringLiteral("table_member.kasbon_member"),
        QStringLiteral("table_member.limit_kasbon"), QStringLiteral("table_pengaturan.kelipatan_poin"),
        QStringLiteral("table_pengaturan.nilai_tukar_poin"), QStringLiteral("table_pengeluaran.nominal"),
        QStringLiteral("table_riwayat_kasbon.nominal_bayar"), QStringLiteral("table_shift.kas_awal"),
        QStringLiteral("table_shift.jml_transaksi"), QStringLiteral("table_shift.omzet"),
        QStringLiteral("table_shift.uang_fisik"), QStringLiteral("table_shift.disetor"),
        QStringLiteral("table_pembelian_header.total_faktur"), QStringLiteral("table_pembelian_detail.qty"),
        QStringLiteral("table_pembelian_detail.harga_beli"), QStringLiteral("table_pembelian_detail.subtotal"),
        QStringLiteral("lan_sync_queue.status"), QStringLiteral("lan_sync_queue.attempts"),
        QStringLiteral("users.status_user")};
    return column.startsWith(QLatin1String("is_")) || column == QLatin1String("allow_desimal") ||
           column == QLatin1String("status_jual") || columns.contains(table + QLatin1Char('.') + column);
}

bool isIdColumn(const QString &table, const QString &column, bool notNull)
{
    if (column == QLatin1String("id"))
        return table != QLatin1String("table_pembelian_detail"); // its id is a number SQLite gives
    return notNull && (column == QLatin1String("id_barang") || column == QLatin1String("id_transaksi"));
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The program's tables that the backup holds, each with its columns and rules. The shape is
// compared so that a file of someone else's making is named as such instead of being read into
// the wrong columns.
QList<TableCopy> tablesToCopy(Database &src, Database &fresh, const Reference &ref, int version)
{
    const QSet<QString> present = tablesOf(src);
    QList<TableCopy> out;
    for (const QString &t : DatabaseHelper::tableNames()) {
        if (!present.contains(t)) {
            if (ref.required.contains(t) && !tableAddedLater(t, version))
                refuse(QStringLiteral("Tabel %1 tidak ada di file cadangan.").arg(t));
            continue;
        }
        if (!sameShape(t, shapeOf(src, t), ref.shapes.value(t), version))
            refuse(QStringLiteral("Kolom tabel %1 tidak sesuai.").arg(t));
        QSet<QString> inBackup;
        const RowSet have = src.select(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(t));
        for (size_t i = 0; i < have.size(); ++i)
            inBackup.insert(have.value(i, QStringLiteral("name")).toString());
        TableCopy copy{t, {}};
        const RowSet info = fresh.select(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(t));
        for (size_t i = 0; i < info.size(); ++i) {
            Column c;
            c.name = info.value(i, QStringLiteral("name")).toString();
            const QString type = info.value(i, QStringLiteral("type")).toString().toUpper();
            c.numeric = type == QLatin1String("REAL") || type == QLatin1String("INTEGER");
            c.notNull = info.value(i, QStringLiteral("notnull")).toInt() != 0;
            c.required = isIdColumn(t, c.name, c.notNull);
            c.nonNegative = c.numeric && neverNegative(t, c.name);
            c.maxChars = c.numeric ? 0 : maxCharsOf(c.name);
            if (inBackup.contains(c.name)) {
                c.source = quoted(c.name);
            } else {
                const AddedLater *a = addedLater(t, c.name, version);
                if (!a)
                    refuse(QStringLiteral("Kolom tabel %1 tidak sesuai.").arg(t));
                if (!a->fill)
                    continue; // the new table's default, as the upgrade's column gives it
                c.source = QLatin1String(a->fill);
            }
            copy.columns.append(c);
        }
        out.append(copy);
    }
    return out;
}

qint64 charCount(const unsigned char *p, int bytes)
{
    qint64 n = 0;
    for (int i = 0; i < bytes; ++i)
        n += (p[i] & 0xC0) != 0x80;
    return n;
}

// Why a value breaks its column's rule, or empty.
QString breaks(const Column &c, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        if (c.required)
            return QStringLiteral("id kosong");
        return c.notNull ? QStringLiteral("kosong") : QString();
    }
    if (c.numeric) {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return type == SQLITE_BLOB ? QStringLiteral("berisi data biner, bukan angka")
                                       : QStringLiteral("berisi teks, bukan angka");
        const double d = sqlite3_value_double(v);
        if (!std::isfinite(d) || std::abs(d) > kNumberMax)
            return QStringLiteral("angka di luar batas (lebih dari 1.000.000.000.000)");
        if (c.nonNegative && d < 0)
            return QStringLiteral("angka negatif");
        return {};
    }
    if (type == SQLITE_BLOB)
        return QStringLiteral("berisi data biner, bukan teks");
    const int bytes = sqlite3_value_bytes(v);
    if (bytes > c.maxChars && charCount(sqlite3_value_text(v), bytes) > c.maxChars)
        return QStringLiteral("lebih dari %1 karakter").arg(c.maxChars);
    if (c.required && bytes == 0)
        return QStringLiteral("id kosong");
    return {};
}

class Cancelled : public std::exception {};

// How far a rebuild has come, and whether Batal was pressed.
struct Flow {
    const Progress *progress;
    double at = 0;
    bool stopped = false;
    bool report(double fraction)
    {
        at = fraction;
        return go();
    }
    bool go()
    {
        if (!stopped && *progress && !(*progress)(at))
            stopped = true;
        return !stopped;
    }
    static int onProgress(void *flow) { return static_cast<Flow *>(flow)->go() ? 0 : 1; }
};

// Whether the backup's table holds the program's columns in the program's order: then its
// records go across as they are (SQLite's transfer of a table into an empty one of the same
// shape), several times faster than row by row.
bool sameColumnsInOrder(Database &src, Database &out, const TableCopy &t)
{
    const auto names = [&t](Database &db) {
        QStringList out;
        const RowSet cols = db.select(QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(t.table)));
        for (size_t i = 0; i < cols.size(); ++i)
            out << cols.value(i, QStringLiteral("name")).toString();
        return out;
    };
    const QStringList program = names(out);
    if (names(src) != program || program.size() != t.columns.size())
        return false;
    for (qsizetype i = 0; i < program.size(); ++i)
        if (t.columns[i].name != program[i] || t.columns[i].source != quoted(program[i]))
            return false;
    return true;
}

// Each index of a table as SQLite's transfer compares them: unique or not, partial or not, and
// its columns with their order and collation. Index names are the file's own: bound, not spliced.
QStringList indexShapes(Database &db, const QString &table)
{
    QStringList shapes;
    const RowSet list = db.select(QStringLiteral("SELECT name, \"unique\", partial FROM pragma_index_list(?1, 'main')"), {table});
    for (size_t i = 0; i < list.size(); ++i) {
        QStringList parts{list.value(i, 1).toString(), list.value(i, 2).toString()};
        const RowSet cols = db.select(QStringLiteral("SELECT cid, \"desc\", upper(coll), \"key\" FROM pragma_index_xinfo(?1, 'main') "
                                                     "ORDER BY seqno"),
                                      {list.value(i, 0)});
        for (size_t j = 0; j < cols.size(); ++j)
            parts << QStringLiteral("%1:%2:%3:%4").arg(cols.value(j, 0).toString(), cols.value(j, 1).toString(),
                                                       cols.value(j, 2).toString(), cols.value(j, 3).toString());
        shapes << parts.join(QLatin1Char(','));
    }
    return shapes;
}

// Whether every index the program gives the table has its like in the backup's: then the
// transfer brings their entries along with the records, to be checked against them.
bool indexesComeAlong(Database &src, Database &out, const QString &table)
{
    const QStringList theirs = indexShapes(src, table);
    for (const QString &mine : indexShapes(out, table))
        if (!mine.startsWith(QLatin1String("0,0")) && !mine.startsWith(QLatin1String("1,0")))
            return false; // a partial index of the program's would have to be compared by its condition
        else if (!theirs.contains(mine))
            return false;
    return true;
}

// The indexes the program made on a table itself (not those of its keys, which belong to it).
QStringList createdIndexes(Database &out, const QString &table)
{
    QStringList names;
    const RowSet list = out.select(QStringLiteral("SELECT name FROM pragma_index_list(?1, 'main') WHERE origin = 'c'"), {table});
    for (size_t i = 0; i < list.size(); ++i)
        names << list.value(i, 0).toString();
    return names;
}

// The rows of every table, copied inside SQLite from the backup (attached read-only to the new
// file's connection as "cadangan") into the program's own tables, to be judged there. A table
// of the program's exact columns goes record for record, and the entries of its indexes with
// it where the backup's indexes are the program's own: those tables are returned, their
// indexes to be checked against the rows. Any other table goes by named columns, with the
// values an upgrade gives the columns it lacks, and its indexes are built from the rows.
// Nothing of the backup is written, and nothing of its schema runs: its triggers are on its
// own tables, which are only read, and views and triggers are switched off on the connection.
QStringList copyRows(Database &src, Database &out, const QList<TableCopy> &tables, const QList<qint64> &counts,
                     const Progress &progress, const Step &step)
{
    qint64 total = 0;
    for (qint64 c : counts)
        total += c;
    qint64 done = 0;
    QStringList whole;
    for (const TableCopy &t : tables) {
        if (sameColumnsInOrder(src, out, t) && indexesComeAlong(src, out, t.table)) {
            whole << t.table;
            continue;
        }
        // Filled first, indexed after: sorting the rows once beats placing every entry.
        for (const QString &index : createdIndexes(out, t.table))
            out.execute(QStringLiteral("DROP INDEX main.%1").arg(quoted(index)));
    }
    out.transaction([&] {
        for (qsizetype ti = 0; ti < tables.size(); ++ti) {
            const TableCopy &t = tables[ti];
            if (whole.contains(t.table)) {
                out.execute(QStringLiteral("INSERT INTO main.%1 SELECT * FROM cadangan.%1").arg(quoted(t.table)));
            } else {
                QStringList from, into;
                for (const Column &c : t.columns) {
                    from << c.source;
                    into << quoted(c.name);
                }
                // Table and column names are the program's own; rows keep their order.
                out.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM cadangan.%1 ORDER BY rowid")
                                .arg(quoted(t.table), into.join(QStringLiteral(", ")), from.join(QStringLiteral(", "))));
            }
            done += counts[ti];
            if (ti == 0 && step)
                step(QStringLiteral("baris"));
            if (progress && !progress(total ? double(done) / double(total) : 1.0))
                throw Cancelled();
        }
        DatabaseHelper::ensureIndexes(out);
    });
    return whole;
}

// A connection that reads a file of someone else's making: no trigger fires and no view is
// read on it, the file's schema may call no function of the program's, and the schema itself
// cannot be written through it.
void guard(Database &db)
{
    sqlite3 *h = db.handle();
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    db.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

QString readOnlyUri(const Source &source)
{
    return QUrl::fromLocalFile(source.path).toString(QUrl::FullyEncoded) +
           (source.unlocked ? QStringLiteral("?mode=ro&immutable=1") : QStringLiteral("?mode=ro"));
}

// A connection of one check's own to a file it only reads; it stops when `stop` is set.
void openReader(Database &db, const QString &uri, const std::atomic<bool> &stop)
{
    db.open(uri, Database::Mode::ReadOnly);
    guard(db);
    db.execute(QStringLiteral("PRAGMA cache_size = -32768"));
    sqlite3_progress_handler(
        db.handle(), 20000, [](void *s) { return static_cast<const std::atomic<bool> *>(s)->load() ? 1 : 0; },
        const_cast<std::atomic<bool> *>(&stop));
}

// Checks that read one file at once, each on a connection of its own, on a few threads of
// the staging's own. Each keeps its answer; a failure of SQLite's is kept to be raised where
// they were awaited, and Batal stops them all.
class Checks {
public:
    Checks(Flow &flow, const Source &file) : m_flow(flow), m_uri(readOnlyUri(file))
    {
        m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 6));
    }
    ~Checks()
    {
        m_stop = true;
        m_pool.waitForDone();
    }
    const std::atomic<bool> &stop() const { return m_stop; }
    std::atomic<qint64> &done() { return m_done; }

    // Runs work(db) on a reader of the file.
    template <class Work>
    void start(Work &work)
    {
        auto guarded = [this, work]() mutable {
            try {
                if (m_stop)
                    return;
                Database db;
                openReader(db, m_uri, m_stop);
                work(db);
            } catch (const DbError &e) {
                const QMutexLocker lock(&m_mutex);
                if (!m_stop && !m_error)
                    m_error.emplace(e);
            }
        };
        OffThread::mulai(guarded, m_pool);
    }
    // Waits for them all, with the progress from `from` to `to` as `done()` reaches `total`.
    void wait(double from, double to, qint64 total)
    {
        while (!m_pool.waitForDone(40)) {
            const double f = total > 0 ? std::min(1.0, double(m_done.load()) / double(total)) : 1.0;
            if (!m_flow.report(from + (to - from) * f))
                m_stop = true;
        }
        if (m_flow.stopped)
            throw Cancelled();
        if (m_error)
            throw *m_error;
        m_flow.report(to);
    }
    // Waits for them all; only a failure of SQLite's is raised.
    void finish()
    {
        m_pool.waitForDone();
        if (m_error)
            throw *m_error;
    }

private:
    Flow &m_flow;
    QString m_uri;
    QThreadPool m_pool;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_done{0};
    QMutex m_mutex;
    std::optional<DbError> m_error;
};

// The first value of a stretch of a table's rows that breaks its column's rule.
struct Broken {
    qsizetype table = -1;
    qint64 rowid = 0;
    QString column;
    QString why;
};

// Every value of every table of the new file judged against its column's rule, the larger
// tables in stretches of their rows at once; the first that breaks one, in the order of the
// tables and of the rows (the backup's order), is named with its table, column and row. The
// values judged are the ones restored, whatever the backup's file did meanwhile.
class Judge {
public:
    Judge(Database &out, const QList<TableCopy> &tables, const QList<qint64> &counts) : m_tables(tables)
    {
        for (qsizetype ti = 0; ti < tables.size(); ++ti) {
            const TableCopy &t = tables[ti];
            Stretch s{ti, {}, {}};
            for (int i = 0; i < int(t.columns.size()); ++i)
                if (t.columns[i].source == quoted(t.columns[i].name))
                    s.judged << i;
            if (s.judged.isEmpty() || counts[ti] == 0)
                continue;
            const RowSet range = out.select(QStringLiteral("SELECT min(rowid), max(rowid) FROM main.%1").arg(quoted(t.table)));
            const qint64 lo = range.value(0, 0).toLongLong(), hi = range.value(0, 1).toLongLong();
            const qint64 parts = std::clamp<qint64>(counts[ti] / kRowsPerStretch, 1, 64);
            const qint64 width = (hi - lo) / parts + 1;
            for (qint64 p = 0; p < parts; ++p) {
                s.from = lo + p * width;
                s.to = p + 1 == parts ? hi : s.from + width - 1;
                m_stretches.append(s);
            }
        }
        m_found.resize(m_stretches.size());
    }
    void startOn(Checks &checks)
    {
        for (qsizetype i = 0; i < m_stretches.size(); ++i) {
            auto work = [this, i, &checks](Database &db) { judge(db, m_stretches[i], checks, m_found[i]); };
            checks.start(work);
        }
    }
    // After the checks: the first value that breaks its rule, refused.
    void refuseFirst(Database &out) const
    {
        const Broken *first = nullptr;
        for (const Broken &b : m_found)
            if (b.table >= 0 && (!first || b.table < first->table || (b.table == first->table && b.rowid < first->rowid)))
                first = &b;
        if (!first)
            return;
        const QString table = m_tables[first->table].table;
        const qint64 row = out.scalar(QStringLiteral("SELECT count(*) FROM main.%1 WHERE rowid <= ?").arg(quoted(table)),
                                      {first->rowid})
                               .toLongLong();
        refuse(QStringLiteral("Data file cadangan tidak sesuai aturan: tabel %1, kolom %2, baris ke-%3 (%4).")
                   .arg(table, first->column)
                   .arg(row)
                   .arg(first->why));
    }

private:
    static constexpr qint64 kRowsPerStretch = 25000;
    struct Stretch {
        qsizetype table;
        QList<int> judged; // the columns read from the backup, by their place in the table's columns
        qint64 from = 0, to = 0;
    };

    void judge(Database &db, const Stretch &s, Checks &checks, Broken &found) const
    {
        const TableCopy &t = m_tables[s.table];
        QStringList from;
        for (int i : s.judged)
            from << t.columns[i].source;
        // Table and column names are the program's own.
        const QByteArray select = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid")
                                      .arg(from.join(QStringLiteral(", ")), quoted(t.table))
                                      .toUtf8();
        sqlite3_stmt *rd = nullptr;
        const auto finish = qScopeGuard([&] { sqlite3_finalize(rd); });
        int rc = sqlite3_prepare_v2(db.handle(), select.constData(), -1, &rd, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db.handle())), rc);
        sqlite3_bind_int64(rd, 1, s.from);
        sqlite3_bind_int64(rd, 2, s.to);
        qint64 rows = 0;
        while ((rc = sqlite3_step(rd)) == SQLITE_ROW) {
            for (int k = 0; k < int(s.judged.size()); ++k) {
                const Column &c = t.columns[s.judged[k]];
                const QString why = breaks(c, sqlite3_column_value(rd, k + 1));
                if (!why.isEmpty()) {
                    found = {s.table, sqlite3_column_int64(rd, 0), c.name, why};
                    return;
                }
            }
            if ((++rows & 4095) == 0)
                checks.done() += 4096;
        }
        if (rc != SQLITE_DONE && !checks.stop())
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db.handle())), rc);
    }

    const QList<TableCopy> &m_tables;
    QList<Stretch> m_stretches;
    std::vector<Broken> m_found;
};

void refuseBrokenReferences(qint64 rows, const QString &table)
{
    Console::line(QStringLiteral("Restore: foreign_key_check menemukan %1 baris, mis. di %2").arg(rows).arg(table));
    refuse(QStringLiteral("File cadangan berisi data yang rujukannya rusak."));
}

void checkForeignKeys(Database &db)
{
    const RowSet broken = db.select(QStringLiteral("PRAGMA main.foreign_key_check"));
    if (!broken.empty())
        refuseBrokenReferences(qint64(broken.size()), broken.value(0, 0).toString());
}

QString accountName(const RowSet &rows, size_t i)
{
    const QString name = rows.value(i, QStringLiteral("nama_lengkap")).toString().simplified();
    return name.size() > 40 ? name.left(40) + QStringLiteral("…") : name;
}

// What the sign-in rests on, account by account: a role the program knows, rights it can
// read, and a PIN in the program's own stored form (one kept as typed is put into it, as at
// every open). A PIN in any other form would be checked as no PIN the program writes: the
// account could never sign in, or every sign-in would hold the till for its hashing rounds.
void checkAccounts(Database &db)
{
    DatabaseHelper::convertTypedPins(db);
    const RowSet rows = db.select(QStringLiteral("SELECT nama_lengkap, role, pin, hak_akses FROM users ORDER BY rowid"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString role = rows.value(i, QStringLiteral("role")).toString();
        if (role != QLatin1String("OWNER") && role != QLatin1String("STAFF"))
            refuse(QStringLiteral("Peran akun \"%1\" di file cadangan tidak dikenal.").arg(accountName(rows, i)));
        const QVariant hak = rows.value(i, QStringLiteral("hak_akses"));
        if (!hak.isNull() && !QJsonDocument::fromJson(hak.toString().toUtf8()).isObject())
            refuse(QStringLiteral("Hak akses akun \"%1\" di file cadangan tidak terbaca.").arg(accountName(rows, i)));
        const QVariant pin = rows.value(i, QStringLiteral("pin"));
        if (!pin.isNull() && !pin.toString().isEmpty() && !PinHash::isStoredForm(pin.toString()))
            refuse(QStringLiteral("PIN akun \"%1\" di file cadangan tidak dalam bentuk yang dikenal.")
                       .arg(accountName(rows, i)));
    }
}

QList<OwnerPin> activeOwners(Database &db)
{
    QList<OwnerPin> owners;
    const RowSet rows = db.select(QStringLiteral("SELECT id, pin FROM users WHERE role = 'OWNER' AND deleted_at IS NULL "
                                                 "AND status_user = 1 AND pin IS NOT NULL AND pin <> '' AND id IS NOT NULL AND id <> ''"));
    for (size_t i = 0; i < rows.size(); ++i)
        owners.append({rows.value(i, 0).toString(), rows.value(i, 1).toString()});
    // Without an active owner who can sign in, nobody could open the restored shop.
    if (owners.isEmpty())
        refuse(QStringLiteral("File cadangan tidak memiliki akun Owner aktif dengan PIN."));
    return owners;
}

// The backup beside the new file on its connection, as "cadangan", opened read-only.
void attachReadOnly(Database &out, const Source &source)
{
    const QString uri = readOnlyUri(source);
    out.execute(QStringLiteral("ATTACH DATABASE ? AS cadangan"), {uri});
    if (sqlite3_db_readonly(out.handle(), "cadangan") != 1)
        throw DbError(QStringLiteral("File cadangan tidak dapat dibuka hanya-baca."), SQLITE_CANTOPEN);
}

} // namespace

void prepare()
{
    reference();
}

Result rebuild(const Source &source, const QString &rebuilt, const Progress &progress, const Step &step)
{
    const Reference &ref = reference();
    Result result;
    // Batal is looked at between rows and, through SQLite's progress callback, inside a long
    // statement (the check of a large file).
    Flow flow{&progress};
    const auto part = [&flow](double from, double to) {
        return Progress([&flow, from, to](double f) { return flow.report(from + (to - from) * f); });
    };
    try {
        Database src;
        if (source.readOnly)
            src.open(readOnlyUri(source), Database::Mode::ReadOnly);
        else
            src.open(source.path);
        guard(src);
        if (!source.readOnly) {
            // A staged copy's log is folded into its main file, so the copy below reads it whole.
            src.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        // From here on the backup is only read: not one of its triggers can fire.
        src.execute(QStringLiteral("PRAGMA query_only = ON"));
        sqlite3_progress_handler(src.handle(), 20000, &Flow::onProgress, &flow);
        flow.report(0.0);
        checkVersion(src);
        const int version = src.userVersion();

        // Every page of the backup is read and checked on a connection of its own while its
        // rows go across; a damaged backup is named as such, whatever its copy met meanwhile.
        QString pages;
        Checks pageCheck(flow, source);
        auto checkPages = [&pages](Database &db) { pages = checkIntegrity(db); };
        pageCheck.start(checkPages);
        const auto refuseDamaged = [&pages] {
            if (!pages.isEmpty()) {
                Console::line(QStringLiteral("Restore: quick_check: ") + pages);
                refuse(QStringLiteral("File cadangan rusak (pemeriksaan isi gagal)."));
            }
        };

        Database out;
        QList<TableCopy> tables;
        QList<qint64> counts;
        QStringList whole;
        try {
            out.open(rebuilt);
            // The file is the caller's to remove on any failure until it is whole: no journal
            // needed while it is built; it is written to the disk before it is handed over. Its
            // indexes are built from the rows by sorting them, which SQLite spreads over a few
            // helper threads of its own.
            out.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
            out.execute(QStringLiteral("PRAGMA synchronous = OFF"));
            out.execute(QStringLiteral("PRAGMA cache_size = -65536"));
            out.execute(QStringLiteral("PRAGMA threads = 4"));
            guard(out);
            sqlite3_progress_handler(out.handle(), 20000, &Flow::onProgress, &flow);
            out.transaction([&] {
                for (const QString &sql : DatabaseHelper::createStatements())
                    out.execute(sql);
                DatabaseHelper::ensureIndexes(out);
                out.setUserVersion(DatabaseHelper::kSchemaVersion);
            });
            tables = tablesToCopy(src, out, ref, version);
            for (const TableCopy &t : tables)
                counts << src.scalar(QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(t.table))).toLongLong();
            attachReadOnly(out, source);
            whole = copyRows(src, out, tables, counts, part(0.05, 0.45), step);
            out.execute(QStringLiteral("DETACH DATABASE cadangan"));
            src.close();
            if (flow.stopped)
                throw Cancelled();
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            pageCheck.finish();
            refuseDamaged();
            throw;
        }
        pageCheck.wait(0.45, 0.5, 0);
        refuseDamaged();
        if (version < 7) {
            // What the upgrade to version 7 does to the settings row of an older file.
            out.execute(QStringLiteral("UPDATE table_pengaturan SET id_device = id_tenant || '-UTAMA' "
                                       "WHERE id_device = 'KASIR-UTAMA'"));
        }

        // The new file is read at once by several checks: every value judged; the index
        // entries that came along with a table's records compared with its rows; every
        // reference followed.
        Judge judge(out, tables, counts);
        QList<QString> indexFound(whole.size());
        QList<qint64> brokenRefs(tables.size(), 0);
        {
            Checks checks(flow, Source{rebuilt});
            qint64 weight = 0;
            QHash<QString, qint64> rowsOf;
            for (qsizetype ti = 0; ti < tables.size(); ++ti)
                rowsOf.insert(tables[ti].table, counts[ti]);
            for (qsizetype i = 0; i < whole.size(); ++i) {
                const qint64 rows = rowsOf.value(whole[i]);
                weight += 2 * rows;
                auto compare = [&checks, &indexFound, &whole, i, rows](Database &db) {
                    const RowSet r = db.select(QStringLiteral("PRAGMA main.integrity_check(%1)").arg(quoted(whole[i])));
                    if (r.size() != 1 || r.value(0, 0).toString() != QLatin1String("ok"))
                        indexFound[i] = r.empty() ? QStringLiteral("?") : r.value(0, 0).toString();
                    checks.done() += 2 * rows;
                };
                checks.start(compare);
            }
            for (qsizetype ti = 0; ti < tables.size(); ++ti) {
                if (!out.scalar(QStringLiteral("SELECT count(*) FROM pragma_foreign_key_list(?1, 'main')"), {tables[ti].table})
                         .toLongLong())
                    continue;
                weight += counts[ti] / 2;
                auto follow = [&checks, &brokenRefs, &tables, &counts, ti](Database &db) {
                    brokenRefs[ti] = qint64(
                        db.select(QStringLiteral("PRAGMA main.foreign_key_check(%1)").arg(quoted(tables[ti].table))).size());
                    checks.done() += counts[ti] / 2;
                };
                checks.start(follow);
            }
            for (qint64 c : counts)
                weight += c;
            judge.startOn(checks);
            checks.wait(0.5, 0.9, weight);
        }
        judge.refuseFirst(out);
        // Entries that are not their rows' own (a damaged backup's index) are built again from
        // the rows, as for every other index; its references are then followed again.
        bool rebuiltIndexes = false;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (indexFound[i].isEmpty())
                continue;
            Console::line(QStringLiteral("Restore: indeks %1 dibangun ulang: %2").arg(whole[i], indexFound[i]));
            out.execute(QStringLiteral("REINDEX main.%1").arg(quoted(whole[i])));
            rebuiltIndexes = true;
        }
        if (!out.scalar(QStringLiteral("SELECT count(*) FROM table_pengaturan")).toLongLong())
            refuse(QStringLiteral("Tabel table_pengaturan di file cadangan kosong: pengaturan toko tidak ada."));
        flow.report(0.92);
        checkAccounts(out);
        if (rebuiltIndexes) {
            checkForeignKeys(out);
        } else {
            for (qsizetype ti = 0; ti < tables.size(); ++ti) {
                if (brokenRefs[ti])
                    refuseBrokenReferences(brokenRefs[ti], tables[ti].table);
            }
        }
        result.owners = activeOwners(out);
        flow.report(0.95);
        out.execute(QStringLiteral("PRAGMA synchronous = FULL"));
        out.close();
        QFile written(rebuilt);
        if (!written.open(QIODevice::ReadWrite))
            throw DbError(QStringLiteral("File restore tidak dapat ditulis."), SQLITE_IOERR);
#ifndef Q_OS_WIN
        if (::fsync(written.handle()) != 0)
            throw DbError(QStringLiteral("File restore tidak dapat ditulis."), SQLITE_IOERR);
#endif
        flow.report(1.0);
    } catch (const Refused &r) {
        result.rejected = r.reason;
    } catch (const Cancelled &) {
        result.cancelled = true;
    } catch (const DbError &e) {
        if (flow.stopped) {
            result.cancelled = true;
            return result;
        }
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM)
            throw;
        Console::line(QStringLiteral("Restore: file cadangan tidak terbaca: ") + e.message());
        result.rejected = QStringLiteral("File cadangan rusak atau bukan database aplikasi ini.");
    }
    return result;
}

} // namespace BackupFileCheck
