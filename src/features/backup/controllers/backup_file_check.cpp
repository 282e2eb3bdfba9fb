#include "features/backup/controllers/backup_file_check.h"

#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/console.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <sqlite3.h>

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
    QStringList required; // the schema's tables, in their order
    QStringList optional; // tables features create when first used
    QHash<QString, Shape> shapes;
    QHash<QString, QString> indexSql; // the program's own indexes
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
    for (const QString &sql : DatabaseHelper::createStatements()) {
        db.execute(sql);
        r.required << sql.section(QLatin1Char(' '), 2, 2);
    }
    const QStringList before = r.required;
    ShiftService::ensureTable(db);
    PembelianController::initTable(db);
    LanSyncService::ensureTable(db);
    DatabaseHelper::ensureIndexes(db);
    const RowSet objects = db.select(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    for (size_t i = 0; i < objects.size(); ++i) {
        const QString type = objects.value(i, 0).toString();
        const QString name = objects.value(i, 1).toString();
        if (type == QLatin1String("table")) {
            if (!before.contains(name))
                r.optional << name;
            r.shapes.insert(name, shapeOf(db, name));
        } else if (type == QLatin1String("index") && !objects.value(i, 2).isNull()) {
            r.indexSql.insert(name, objects.value(i, 2).toString());
        }
    }
    // AUTOINCREMENT's own counter table.
    r.optional << QStringLiteral("sqlite_sequence");
    return r;
}

const Reference &reference()
{
    static const Reference r = buildReference();
    return r;
}

// A column the program adds to its table when it first uses a file that lacks it.
bool addedAtUse(const QString &table, const QString &column)
{
    return table == QLatin1String("lan_sync_queue") && column.startsWith(QLatin1String("jenis|"));
}

bool sameShape(const QString &table, const Shape &found, const Shape &expected)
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
        if (!addedAtUse(table, c))
            return false;
    return true;
}

class Refused : public std::runtime_error {
public:
    explicit Refused(const QString &why) : std::runtime_error(why.toStdString()), reason(why) {}
    QString reason;
};

void refuse(const QString &why)
{
    throw Refused(why);
}

// Triggers, views and tables the program does not create. Run before anything is written to
// the copy, so nothing the file brings can act on a write of the check itself.
void checkObjects(Database &db, const Reference &ref)
{
    const RowSet objects = db.select(QStringLiteral("SELECT type, name, sql FROM main.sqlite_master"));
    QStringList unknownTables;
    for (size_t i = 0; i < objects.size(); ++i) {
        const QString type = objects.value(i, 0).toString();
        const QString name = objects.value(i, 1).toString();
        const QString sql = objects.value(i, 2).toString().simplified().toUpper();
        if (type == QLatin1String("trigger"))
            refuse(QStringLiteral("File cadangan berisi trigger yang tidak dikenal."));
        if (type == QLatin1String("view"))
            refuse(QStringLiteral("File cadangan berisi view yang tidak dikenal."));
        if (type == QLatin1String("table") && sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE")))
            refuse(QStringLiteral("File cadangan berisi tabel virtual yang tidak dikenal."));
        if (type == QLatin1String("table") && !ref.required.contains(name) && !ref.optional.contains(name))
            unknownTables << name;
    }
    if (!unknownTables.isEmpty())
        refuse(QStringLiteral("File cadangan berisi tabel yang tidak dikenal."));
}

// Indexes other than the program's own are dropped; the program's own are built again at the
// next open when they are missing.
void dropForeignIndexes(Database &db, const Reference &ref)
{
    const RowSet indexes =
        db.select(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    for (size_t i = 0; i < indexes.size(); ++i) {
        const QString name = indexes.value(i, 0).toString();
        if (ref.indexSql.value(name) == indexes.value(i, 1).toString())
            continue;
        Console::line(QStringLiteral("Restore: indeks asing dihapus dari salinan: ") + name);
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        db.execute(QStringLiteral("DROP INDEX main.\"%1\"").arg(quoted));
    }
}

void checkIntegrity(Database &db)
{
    const RowSet check = db.select(QStringLiteral("PRAGMA main.integrity_check"));
    if (check.size() != 1 || check.value(0, 0).toString() != QLatin1String("ok")) {
        Console::line(QStringLiteral("Restore: integrity_check: ") +
                      (check.empty() ? QString() : check.value(0, 0).toString()));
        refuse(QStringLiteral("File cadangan rusak (pemeriksaan isi gagal)."));
    }
}

void checkVersion(Database &db)
{
    // Version 0 would be taken for a new file and built over; a later version is not ours.
    const int v = db.userVersion();
    if (v < 1 || v > DatabaseHelper::kSchemaVersion)
        refuse(QStringLiteral("Versi skema file cadangan (%1) tidak dikenal.").arg(v));
}

void checkTables(Database &db, const Reference &ref)
{
    QSet<QString> present;
    const RowSet tables = db.select(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table'"));
    for (size_t i = 0; i < tables.size(); ++i)
        present.insert(tables.value(i, 0).toString());
    for (const QString &t : ref.required) {
        if (!present.contains(t))
            refuse(QStringLiteral("Tabel %1 tidak ada di file cadangan.").arg(t));
        if (!sameShape(t, shapeOf(db, t), ref.shapes.value(t)))
            refuse(QStringLiteral("Kolom tabel %1 tidak sesuai.").arg(t));
    }
    for (const QString &t : ref.optional) {
        if (present.contains(t) && ref.shapes.contains(t) && !sameShape(t, shapeOf(db, t), ref.shapes.value(t)))
            refuse(QStringLiteral("Kolom tabel %1 tidak sesuai.").arg(t));
    }
}

void checkForeignKeys(Database &db)
{
    const RowSet broken = db.select(QStringLiteral("PRAGMA main.foreign_key_check"));
    if (!broken.empty()) {
        Console::line(QStringLiteral("Restore: foreign_key_check menemukan %1 baris, mis. di %2")
                          .arg(broken.size())
                          .arg(broken.value(0, 0).toString()));
        refuse(QStringLiteral("File cadangan berisi data yang rujukannya rusak."));
    }
}

QStringList activeOwnerPins(Database &db)
{
    QStringList pins;
    const RowSet rows = db.select(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER' AND deleted_at IS NULL "
                                                 "AND status_user = 1 AND pin IS NOT NULL"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString pin = rows.value(i, 0).toString();
        if (PinHash::isStoredForm(pin))
            pins << pin;
    }
    // Without an active owner who can sign in, nobody could open the restored shop.
    if (pins.isEmpty())
        refuse(QStringLiteral("File cadangan tidak memiliki akun Owner aktif dengan PIN."));
    return pins;
}

} // namespace

void prepare()
{
    reference();
}

Result checkStaged(const QString &staged)
{
    const Reference &ref = reference();
    Result result;
    Database db;
    try {
        db.open(staged);
        // Nothing the file declares runs here: no trigger or view body, no function of a schema.
        db.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
        // A copy of a WAL-mode file carries that mode in its header: as a rollback-journal file
        // it leaves no -wal/-shm beside the database once it is in place.
        db.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        checkObjects(db, ref);
        checkIntegrity(db);
        checkVersion(db);
        dropForeignIndexes(db, ref);
        DatabaseHelper::upgradeToCurrent(db);
        checkTables(db, ref);
        checkForeignKeys(db);
        DatabaseHelper::convertTypedPins(db);
        result.ownerPins = activeOwnerPins(db);
        db.close();
    } catch (const Refused &r) {
        result.rejected = r.reason;
    } catch (const DbError &e) {
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM)
            throw;
        Console::line(QStringLiteral("Restore: file cadangan tidak terbaca: ") + e.message());
        result.rejected = QStringLiteral("File cadangan rusak atau bukan database aplikasi ini.");
    }
    return result;
}

} // namespace BackupFileCheck
