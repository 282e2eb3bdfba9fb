#include "features/backup/controllers/backup_file_check.h"

#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "platform/console.h"

#include <QHash>
#include <QJsonDocument>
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

QSet<QString> tablesOf(Database &db)
{
    QSet<QString> present;
    const RowSet tables = db.select(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table'"));
    for (size_t i = 0; i < tables.size(); ++i)
        present.insert(tables.value(i, 0).toString());
    return present;
}

// The program's tables that the upgraded copy holds, each with the columns its rows are read
// by. Only the names matter to the copy; the shape is compared so that a file of someone
// else's making is named as such instead of being read into the wrong columns.
QList<std::pair<QString, QStringList>> tablesToCopy(Database &db, const Reference &ref)
{
    const QSet<QString> present = tablesOf(db);
    QList<std::pair<QString, QStringList>> out;
    for (const QString &t : DatabaseHelper::tableNames()) {
        if (!present.contains(t)) {
            if (ref.required.contains(t))
                refuse(QStringLiteral("Tabel %1 tidak ada di file cadangan.").arg(t));
            continue;
        }
        if (!sameShape(t, shapeOf(db, t), ref.shapes.value(t)))
            refuse(QStringLiteral("Kolom tabel %1 tidak sesuai.").arg(t));
        QStringList cols;
        const RowSet info = db.select(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(t));
        for (size_t i = 0; i < info.size(); ++i)
            cols << QLatin1Char('"') + info.value(i, QStringLiteral("name")).toString() + QLatin1Char('"');
        out.append({t, cols});
    }
    return out;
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
                                                 "AND status_user = 1 AND pin IS NOT NULL AND pin <> ''"));
    for (size_t i = 0; i < rows.size(); ++i)
        owners.append({rows.value(i, 0).toString(), rows.value(i, 1).toString()});
    // Without an active owner who can sign in, nobody could open the restored shop.
    if (owners.isEmpty())
        refuse(QStringLiteral("File cadangan tidak memiliki akun Owner aktif dengan PIN."));
    return owners;
}

// The upgraded copy, read table by table into a file built from the program's own statements.
void copyRows(Database &out, const QString &staged, const QList<std::pair<QString, QStringList>> &tables)
{
    out.execute(QStringLiteral("ATTACH DATABASE ? AS cadangan"), {staged});
    try {
        out.transaction([&] {
            for (const auto &[table, cols] : tables) {
                const QString list = cols.join(QStringLiteral(", "));
                // Table and column names are the program's own; rows keep their order.
                out.execute(QStringLiteral("INSERT INTO main.\"%1\" (%2) SELECT %2 FROM cadangan.\"%1\" ORDER BY rowid")
                                .arg(table, list));
            }
        });
    } catch (...) {
        out.execute(QStringLiteral("DETACH DATABASE cadangan"));
        throw;
    }
    out.execute(QStringLiteral("DETACH DATABASE cadangan"));
}

} // namespace

void prepare()
{
    reference();
}

Result rebuild(const QString &staged, const QString &rebuilt)
{
    const Reference &ref = reference();
    Result result;
    try {
        QList<std::pair<QString, QStringList>> tables;
        {
            Database db;
            db.open(staged);
            // Nothing the file declares may call a function of the program's connection.
            db.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
            // A WAL-mode copy is folded into its main file, so the copy below reads it whole.
            db.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
            checkIntegrity(db);
            checkVersion(db);
            DatabaseHelper::upgradeToCurrent(db);
            tables = tablesToCopy(db, ref);
            db.close();
        }
        Database out;
        out.open(rebuilt);
        out.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
        out.transaction([&] {
            DatabaseHelper::createSchema(out);
            out.setUserVersion(DatabaseHelper::kSchemaVersion);
        });
        copyRows(out, staged, tables);
        checkAccounts(out);
        checkForeignKeys(out);
        checkIntegrity(out);
        result.owners = activeOwners(out);
        out.close();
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
