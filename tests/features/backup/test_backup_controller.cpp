/*
 * Drives BackupController's backup and restore end to end on a real SQLite database inside a
 * TestEnv data folder, with scripted dialogs answering the file pickers and warnings and a hook
 * that throws, kills or presses Batal at named steps of the work. Helpers build shop files of a
 * chosen schema version, change them in place or only in a -wal beside them, and read back dumps,
 * schemas, hashes and folder listings, so each slot can prove what changed and what did not. init
 * and cleanup reset the exit handler, the hook and the restore lock between slots; a restore that
 * finishes ends through the exit handler, so m_exits counts finished restores. main either runs
 * the slots or, given --anak-restore, becomes a child that stages and swaps a single restore, so a
 * kill at any step can be observed from outside.
 */
#include "core/database/database_helper.h"
#include "core/database/restore_swap.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/setting/controllers/setting_controller.h"
#include "platform/preferences.h"
#include "owner_session.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <sqlite3.h>
#include <thread>

namespace {

// Records what the scripted dialogs were asked, beyond the titles.
class Dialogs2 : public ScriptedDialogs {
public:
    // One dialog call: kind is "confirm", "message", "open" or "save"; text holds the message or
    // the suggested file name; ok and cancel the button labels.
    struct Asked {
        QString kind, title, text, ok, cancel;
        QStringList extensions;
        bool destructive = false;
    };
    // Kept in call order, so a slot can check the sequence by index.
    QList<Asked> asked;

    // Records the call, then lets the base class give its scripted answer from its own queue.
    bool confirm(const QString &title, const QString &message, const QString &okText, const QString &cancelText,
                 bool destructive) override
    {
        asked << Asked{"confirm", title, message, okText, cancelText, {}, destructive};
        return ScriptedDialogs::confirm(title, message, okText, cancelText, destructive);
    }
    void message(const QString &title, const QString &message, const QString &buttonText) override
    {
        asked << Asked{"message", title, message, buttonText, {}, {}, false};
        ScriptedDialogs::message(title, message, buttonText);
    }
    // The extensions are kept so a slot can check which file types the picker offered.
    QString openFile(const QString &caption, const QStringList &extensions) override
    {
        asked << Asked{"open", caption, {}, {}, {}, extensions, false};
        return ScriptedDialogs::openFile(caption, extensions);
    }
    QString saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions) override
    {
        asked << Asked{"save", caption, suggestedName, {}, {}, extensions, false};
        return ScriptedDialogs::saveFile(caption, suggestedName, extensions);
    }
    // The figures the progress dialog showed; pressing its Batal as soon as it shows.
    QList<int> percents;
    bool batalAtOnce = false;
    // The Batal of the last progress dialog, to be pressed from a step of the work.
    std::function<void()> lastBatal;
    // The base sees the dialog first; the Batal callback is kept so a hook can press it later from
    // inside a step of the work.
    void showProgressBatal(const QString &text, std::function<void()> batal) override
    {
        ScriptedDialogs::showProgressBatal(text, batal);
        lastBatal = batal;
        if (batalAtOnce)
            batal();
    }
    // Not passed on: every figure is kept in order so a slot can check it only rises and stays
    // within 0 to 100.
    void progressPercent(int percent) override { percents << percent; }
    // True when any recorded call had that kind.
    bool askedKind(const QString &kind) const
    {
        for (const Asked &a : asked)
            if (a.kind == kind)
                return true;
        return false;
    }
};

QString newId()
{
    // Braces dropped, so an id is a plain 36-character text.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// SHA-256 of a whole file; a file that cannot be opened gives an empty array, so two missing files
// hash alike.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every table of a database file with all its rows, and its schema version, read through a
// connection of its own (so only committed data counts).
QString dump(const QString &path)
{
    // A connection of its own on the path, not the program's shared one.
    Database db;
    db.open(path);
    QStringList out;
    // The schema version comes first, so a slot can check it with startsWith.
    out << QStringLiteral("user_version=%1").arg(db.userVersion());
    const RowSet tables =
        db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (size_t t = 0; t < tables.size(); ++t) {
        const QString name = tables.value(t, 0).toString();
        // Each table's CREATE text is part of the dump, so a schema change shows as well as a row
        // change.
        out << QStringLiteral("## ") + tables.value(t, 1).toString();
        // Rows in rowid order, so equal contents give equal dumps.
        const RowSet rows = db.select(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name));
        for (const QVariantList &r : rows.rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString() + QLatin1Char(':') + v.typeName());
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// One product in table_barang and its price row in table_harga; the cost is 0.8 of the price, so a
// price of 1000 gives a cost of 800.
void addGoods(Database &db, const QString &kode, double price)
{
    const QString id = newId();
    db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                              "satuan_dasar, stok, harga_modal, created_at) VALUES (?, 'T', 'T-UTAMA', ?, ?, 'PCS', "
                              "12.5, ?, '2025-01-31T14:05:00.000')"),
               {id, kode, QStringLiteral("Barang ") + kode, price * 0.8});
    // The price row refers to the new product's id; goods and price counts grow together, which
    // backupWhileWritesCommit relies on.
    db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, harga_jual) VALUES (?, "
                              "'T', 'T-UTAMA', ?, ?)"),
               {newId(), id, price});
}

// The owner's PIN of every shop file these tests make, in the stored form (a few rounds only,
// so the tests stay fast).
const QString kOwnerPin = QStringLiteral("1234");
// Static: hashed once per process, so every shop file carries the same stored text and the tests
// stay fast.
QString storedOwnerPin()
{
    static const QString stored = PinHash::hash(kOwnerPin, 1000);
    return stored;
}

// Gives the existing owner the stored PIN as both PIN and password, then adds 40 products, one
// member and one sale.
void fillShopRows(Database &db)
{
    db.execute(QStringLiteral("UPDATE users SET pin = ?, password = ? WHERE role = 'OWNER'"),
               {storedOwnerPin(), storedOwnerPin()});
    // Codes BRG-0 to BRG-39 priced 1000 to 1039; restoreCopyFails counts these 40 afterwards.
    for (int i = 0; i < 40; ++i)
        addGoods(db, QStringLiteral("BRG-%1").arg(i), 1000 + i);
    db.execute(QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, "
                              "kategori_member, kasbon_member) VALUES (?, 'T', 'T-UTAMA', '0812', 'Bu Siti', "
                              "'WARUNG', 25000)"),
               {newId()});
    db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, total_item, "
                              "total_qty, grand_total, bayar, kembalian, created_at) VALUES (?, 'T', 'T-UTAMA', "
                              "'INV-1', '2025-01-31T14:05:00.000', 1, 2, 25000, 30000, 5000, "
                              "'2025-01-31T14:05:00.000')"),
               {newId()});
}

void fillShop(Database &db)
{
    // All of it in one transaction, so the rows commit together.
    db.transaction([&] { fillShopRows(db); });
}

// A database file of this program in schema version `version`, with one marker product and an
// owner whose PIN is 1234: typed as it stands in files before version 7, stored from 7 on.
void makeShopFile(const QString &path, int version, const QString &marker)
{
    // An older file at the path is removed first so nothing of it mixes in.
    QFile::remove(path);
    Database db;
    db.open(path);
    // Durability is not needed for a test file and writing gets faster.
    db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // The program's own CREATE statements, so the file has the schema a file the program made
    // would have.
    for (const QString &sql : DatabaseHelper::createStatements())
        db.execute(sql);
    // The settings row's tenant and device are the ones restoreOlderBackupThenStartAgain later
    // expects to read back as device "08555-UTAMA".
    db.execute(QStringLiteral("INSERT INTO table_pengaturan (id, id_tenant, id_device, nama_toko) VALUES (?, "
                              "'08555', 'KASIR-UTAMA', 'Toko Lama')"),
               {newId()});
    // Files before version 7 hold the PIN as typed; from 7 on the stored form.
    const QString pin = version >= 7 ? storedOwnerPin() : kOwnerPin;
    // Fixed id "owner-lama" and name "Owner Lama": later slots log in with that id and expect that
    // name in refusal texts.
    db.execute(QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, "
                              "pin) VALUES ('owner-lama', '08555', 'KASIR-UTAMA', 'admin', ?, 'Owner Lama', 'OWNER', ?)"),
               {pin, pin});
    // The marker product tells the restored shop from the live one.
    addGoods(db, marker, 7000);
    if (version >= 7)
        DatabaseHelper::ensureIndexes(db); // a file the program made has its indexes
    if (version < 4) {
        // What a version-3 file lacks: the expense and credit tables, the job title, the cloud PIN.
        db.execute(QStringLiteral("DROP TABLE table_pengeluaran"));
        db.execute(QStringLiteral("DROP TABLE table_riwayat_kasbon"));
        db.execute(QStringLiteral("ALTER TABLE users DROP COLUMN jabatan"));
        db.execute(QStringLiteral("ALTER TABLE table_pengaturan DROP COLUMN pin_pairing"));
    }
    // Set last, after the schema is in the shape of that version.
    db.setUserVersion(version);
    // Closed so later connections see every row.
    db.close();
}

// Every file in a folder with its size and change time: whatever a check wrote there shows.
QStringList folderState(const QString &dir)
{
    QStringList out;
    // Hidden files are included, so a -wal, -shm or temporary file left by a check shows; the
    // change time in milliseconds shows a rewrite that kept the size.
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        out << QStringLiteral("%1 %2 %3").arg(fi.fileName()).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
    return out;
}

// Signs in through the login as the cashier would; true when the session was written.
bool logsIn(const QString &userId, const QString &pin)
{
    // Goes through AuthController exactly as the login screen would, user chosen and PIN typed.
    AuthController auth;
    auth.selectedUserId = userId;
    auth.pinController = pin;
    QCoro::waitFor(auth.login());
    // Success is judged by the session user id written to Preferences.
    return Preferences::getString(QStringLiteral("session_user_id")) == userId;
}

QStringList leftovers(const QString &dir)
{
    // Temporary files the backup and restore write while they work, matched by the "*.tmp-*"
    // pattern.
    return QDir(dir).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
}

// The copies of replaced database files kept beside the database.
QStringList keptCopies(const QString &dir)
{
    // Only file names matching this pattern count as kept copies.
    return QDir(dir).entryList({QStringLiteral("lumbra_universal_v2_sebelum_restore_*.db")}, QDir::Files);
}

// Every entry of a file's schema, whatever pages SQLite gave it.
QStringList schemaOf(const QString &path)
{
    Database db;
    db.open(path);
    QStringList out;
    // Types, names, tables and SQL only: rootpage is left out, so two files of one schema compare
    // equal whatever page numbers they got.
    const RowSet rows =
        db.select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    for (const QVariantList &r : rows.rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Runs `sql` on a shop file, either into the file itself or, as a copy taken while its writer
// was open, only into the -wal beside it.
void changeShopFile(const QString &path, const QStringList &sql, bool inWal)
{
    // Straight into the file: foreign keys are off so changes that break references can be
    // written.
    if (!inWal) {
        Database f;
        f.open(path);
        f.execute("PRAGMA foreign_keys = OFF");
        for (const QString &q : sql)
            f.execute(q);
        return;
    }
    // The copy that will hold the changes only in its -wal.
    const QString copy = path + QStringLiteral(".salinan");
    {
        Database f;
        f.open(path);
        // WAL with no automatic checkpoint keeps every commit below in the -wal instead of the
        // file.
        f.execute("PRAGMA journal_mode = WAL");
        f.execute("PRAGMA wal_autocheckpoint = 0");
        f.execute("PRAGMA foreign_keys = OFF");
        for (const QString &q : sql)
            f.execute(q);
        // Copied while the connection is still open, so the copy's file lacks the commits and its
        // -wal holds them.
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(QFile::copy(path + "-wal", copy + "-wal"));
    }
    QFile::remove(path);
    QFile::remove(path + "-wal");
    // The -shm goes too, so the renamed copy gets a fresh one on its next open.
    QFile::remove(path + "-shm");
    QVERIFY(QFile::rename(copy, path));
    QVERIFY(QFile::rename(copy + "-wal", path + "-wal"));
}

// Rewrites an object's type label in sqlite_master, e.g. "trigger" to "TRIGGER", which only
// writable_schema allows.
QStringList relabel(const QString &name, const QString &type)
{
    return {QStringLiteral("PRAGMA writable_schema = ON"),
            QStringLiteral("UPDATE sqlite_master SET type = '%1' WHERE name = '%2'").arg(type, name),
            QStringLiteral("PRAGMA writable_schema = OFF")};
}

// Copies first because QString::replace changes the string in place; quotes are doubled for the
// SQL literal, so "CHECK (role = 'OWNER')" goes into the statement as "CHECK (role = ''OWNER'')".
QStringList rewriteTable(const QString &table, const QString &from, const QString &to)
{
    QString a = from, b = to;
    return {QStringLiteral("PRAGMA writable_schema = ON"),
            QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, '%1', '%2') WHERE name = '%3'")
                .arg(a.replace("'", "''"), b.replace("'", "''"), table),
            QStringLiteral("PRAGMA writable_schema = OFF")};
}


// What tells one shop from another, read through `db`: a mix of two shops matches neither.
QString shopSignature(Database &db)
{
    // Product count and total stock, sale count and total, shop names, user ids and member count
    // in one '|'-joined text; total() gives 0.0 for no rows where sum() would give NULL.
    return db.scalar(QStringLiteral(
                         "SELECT (SELECT count(*) FROM table_barang) || '|' || (SELECT total(stok) FROM table_barang) "
                         "|| '|' || (SELECT count(*) FROM table_transaksi) || '|' || (SELECT total(grand_total) FROM "
                         "table_transaksi) || '|' || (SELECT group_concat(nama_toko) FROM table_pengaturan) || '|' || "
                         "(SELECT group_concat(id) FROM users) || '|' || (SELECT count(*) FROM table_member)"))
        .toString();
}

QString shopSignature(const QString &path)
{
    Database db;
    // Read-only, so reading a signature changes nothing in the file.
    db.open(path, Database::Mode::ReadOnly);
    return shopSignature(db);
}

// Sales committed through a connection that stays open, left in the log (as a report or a
// till's connection of another part of the program would leave them).
sqlite3 *holdWithSalesInLog(const QString &path, int sales)
{
    // The caller owns the handle and must close it with sqlite3_close.
    sqlite3 *c = nullptr;
    sqlite3_open(path.toUtf8().constData(), &c);
    // WAL with no automatic checkpoint leaves these commits in the -wal for as long as the handle
    // stays open.
    sqlite3_exec(c, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    for (int i = 0; i < sales; ++i) {
        // Each sale also takes one from the stock of every product, so both the sale count and the
        // stock total of the signature move.
        const QByteArray sql = QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, "
                                              "tanggal, total_item, total_qty, grand_total, bayar, kembalian, "
                                              "created_at) VALUES ('log-%1', 'T', 'T-UTAMA', 'INV-L%1', '2025-02-01', "
                                              "1, 1, 1000, 1000, 0, '2025-02-01'); UPDATE table_barang SET stok = "
                                              "stok - 1")
                                   .arg(i)
                                   .toUtf8();
        // Each sale in its own implicit transaction; results are not checked.
        sqlite3_exec(c, sql.constData(), nullptr, nullptr, nullptr);
    }
    return c;
}

// The program started in the data folder under `root`, putting `chosen` in place of its
// database, and dying (SIGKILL) at `step` of the restore when it gets there.
int restoreChild(const QString &root, const QString &chosen, const QString &step)
{
    // Uses the same data folder as the parent's TestEnv under root, so the child works on the
    // parent's database.
    QStandardPaths::setTestModeEnabled(true);
    Paths::setRoot(root);
    ScriptedDialogs dialogs;
    Dialogs::setPort(&dialogs);
    // SIGKILL cannot be caught: the child ends at that step with nothing of the program able to
    // clean up after it.
    BackupController::setFaultHook([step](const QString &at) {
        if (at == step)
            std::raise(SIGKILL);
    });
    // QCoro's waitFor does not carry a failure out of its task: the task answers it instead.
    const auto swapOrWhy = [](QString temp) -> QCoro::Task<QString> {
        try {
            co_await BackupController::replaceWithStaged(temp);
        } catch (const std::exception &e) {
            // The failure comes back as the task's result, so waitFor can hand it out.
            co_return QString::fromLocal8Bit(e.what());
        }
        co_return QString();
    };
    // Opens the live database first, as a running program would have it open before a restore.
    DatabaseHelper::instance().database();
    // Staging copies and checks the chosen file; a non-empty rejected carries the refusal reason.
    const BackupController::Staged staged = QCoro::waitFor(BackupController::stageRestore(chosen));
    if (!staged.rejected.isEmpty()) {
        std::fprintf(stderr, "ditolak: %s\n", qPrintable(staged.rejected));
        // Exit code 2: the chosen file was refused.
        return 2;
    }
    const QString why = QCoro::waitFor(swapOrWhy(staged.temp));
    if (!why.isEmpty()) {
        // The staged copy is dropped before reporting, so nothing of it stays in the data folder.
        BackupController::discardStaged(staged.temp);
        std::fprintf(stderr, "gagal: %s\n", qPrintable(why));
        // Exit code 3: the swap failed; aRestoreKilledAtAnyStepLeavesOneShop expects it when
        // another connection holds the file.
        return 3;
    }
    return 0;
}

} // namespace

// m_exitCode stays -1 and m_exits 0 until BackupController's exit handler runs, which a finished
// restore does instead of ending this process.
class TestBackupController : public QObject {
    Q_OBJECT

    int m_exitCode = -1;
    int m_exits = 0;

    // BackupController is reached through Registry::put.
    BackupController *controller() { return Registry::put<BackupController>(); }
    Database &db() { return DatabaseHelper::instance().database(); }
    QString dbPath() const { return DatabaseHelper::instance().filePath(); }

private slots:
    // The exit handler records the code and counts calls instead of ending the test run.
    void init()
    {
        m_exitCode = -1;
        m_exits = 0;
        BackupController::setExitHandler([this](int code) {
            m_exitCode = code;
            ++m_exits;
        });
        // No hook left over from a previous slot.
        BackupController::setFaultHook({});
    }
    void cleanup()
    {
        BackupController::setExitHandler({});
        BackupController::setFaultHook({});
        // Frees the lock a finished restore leaves, so the next slot can open the database.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
    }

    void suggestedName_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("name");
        // Seconds are dropped: 14:05:59 gives "1405" at the end of the name.
        QTest::newRow("afternoon") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 59))
                                   << "Backup_Tendrel_20250131_1405.db";
        // Hours and minutes are padded to two digits: 9:07 gives "0907".
        QTest::newRow("morning") << QDateTime(QDate(2025, 3, 2), QTime(9, 7)) << "Backup_Tendrel_20250302_0907.db";
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 1), QTime(0, 0)) << "Backup_Tendrel_20261201_0000.db";
    }
    void suggestedName()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, name);
        TestEnv env;
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        // Opens the database so its file exists; backupWithoutDatabaseFile shows that a missing
        // file stops a backup before any dialog.
        db();
        // Fixes the time the suggested name is built from.
        Clock::set(at);
        QCoro::waitFor(controller()->backupDatabase()); // cancelled in the save dialog
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked[0].kind, QStringLiteral("save"));
        QCOMPARE(dialogs.asked[0].title, QStringLiteral("Simpan File Backup Database"));
        QCOMPARE(dialogs.asked[0].text, name);
        QCOMPARE(dialogs.asked[0].extensions, QStringList{"db"});
        // A cancelled save shows nothing and writes nothing.
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(!QFile::exists(env.path(name)));
    }

    void backupHoldsTheWholeDatabase()
    {
        TestEnv env;
        fillShop(db());
        const QString target = env.path(QStringLiteral("Backup_Tendrel_20250131_1405.db"));
        // A file of that name is replaced.
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("backup lama");
        }
        // The save dialog's scripted answer.
        env.dialogs.fileAnswers << target;
        QCoro::waitFor(controller()->backupDatabase());

        // Snack texts are title and message joined by '|'.
        QCOMPARE(env.snackTexts(),
                 QStringList{QStringLiteral("Berhasil!|Database aman. Berhasil dicadangkan ke:\n") + target});
        QCOMPARE(env.snacks[0].tone, Tone::Green);
        QCOMPARE(env.snacks[0].durationMs, 5000);
        // The backup holds every table, row and the schema version of the live file.
        QCOMPARE(dump(target), dump(dbPath()));
        // An empty result means the backup passes the program's own check.
        QCOMPARE(BackupController::checkBackupFile(target), QString());
        // The database stayed open and usable.
        QVERIFY(DatabaseHelper::instance().isOpen());
        // Writing after the backup shows the live database is still usable.
        addGoods(db(), QStringLiteral("SETELAH"), 1);
        QVERIFY(leftovers(env.root()).isEmpty());
    }

    void backupWhileAnotherConnectionWrites()
    {
        TestEnv env;
        fillShop(db());
        // Taken before the other writer starts: only this may appear in the backup.
        const QString committed = dump(dbPath());

        // Another connection is in the middle of a write that is not committed yet.
        Database other;
        other.open(dbPath());
        // BEGIN IMMEDIATE takes the write lock and holds it for the rest of the slot.
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < 30; ++i)
            addGoods(other, QStringLiteral("BELUM-%1").arg(i), 5);

        const QString target = env.path(QStringLiteral("b1.db"));
        env.dialogs.fileAnswers << target;
        // The copy runs off the window's thread: the window turns while the backup, whose
        // checkpoint waits for that writer, is still on its way.
        QElapsedTimer jam;
        jam.start();
        qint64 turnedAt = -1;
        qsizetype snacksThen = -1;
        // Fires at the first turn of the event loop; if the backup blocked the thread, it would
        // only fire after the snack had been shown.
        QTimer::singleShot(0, [&] {
            turnedAt = jam.elapsed();
            snacksThen = env.snacks.size();
        });
        QCoro::waitFor(controller()->backupDatabase());
        // Only now does the writer commit, after the backup has finished.
        other.execute(QStringLiteral("COMMIT"));
        // The loop turned while the backup was still on its way, before any snack.
        QVERIFY2(turnedAt >= 0 && snacksThen == 0, qPrintable(QString::number(turnedAt)));

        QVERIFY2(env.hasSnack(QStringLiteral("Berhasil!")), qPrintable(env.snackTexts().join('\n')));
        // The backup holds nothing of the open transaction.
        QCOMPARE(dump(target), committed);
        // After COMMIT the live file holds the BELUM rows the backup lacks.
        QVERIFY(dump(dbPath()) != committed);
    }

    void backupWhileAWriteHoldsTheFile()
    {
        TestEnv env;
        fillShop(db());
        const QString committed = dump(dbPath());
        const QString target = env.path(QStringLiteral("kemarin.db"));
        // An older backup at the target whose bytes must survive a failed attempt.
        makeShopFile(target, 7, QStringLiteral("KEMARIN"));
        const QByteArray before = fileHash(target);

        // A large write of another connection has spilled uncommitted pages into the file
        // itself: a byte copy now would hold half a transaction.
        Database other;
        other.open(dbPath());
        // A cache of two pages makes the writer spill its uncommitted pages into the database file
        // early.
        other.execute(QStringLiteral("PRAGMA cache_size = 2"));
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < 400; ++i)
            addGoods(other, QStringLiteral("TUMPAH-%1").arg(i), 5);

        env.dialogs.fileAnswers << target;
        QCoro::waitFor(controller()->backupDatabase());
        // The writer is rolled back, so the live file returns to the committed content.
        other.execute(QStringLiteral("ROLLBACK"));

        QCOMPARE(env.snacks.size(), 1);
        // Either outcome is allowed, but a success must hold only committed rows and a failure
        // must leave the older backup untouched.
        if (env.snacks[0].title == QLatin1String("Berhasil!")) {
            QCOMPARE(dump(target), committed);
        } else {
            QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Gagal melakukan backup: ")));
            QCOMPARE(fileHash(target), before);
        }
        QVERIFY(leftovers(env.root()).isEmpty());
        QCOMPARE(dump(dbPath()), committed);
    }

    void backupWhileWritesCommit()
    {
        TestEnv env;
        fillShop(db());
        // A writer commits a product with its price, one transaction at a time, while backups
        // are taken: every backup is a whole database holding whole transactions only.
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        // Read once here so the writer thread does not touch DatabaseHelper.
        const QString path = dbPath();
        // Its own connection on its own thread, committing one product with its price per
        // transaction.
        std::thread writer([&] {
            Database w;
            w.open(path);
            while (!stop) {
                w.transaction([&] { addGoods(w, QStringLiteral("W-%1").arg(written.load()), 3); });
                ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Failures are collected rather than asserted in the loop: leaving the slot while the
        // writer thread is still joinable would end the process.
        QStringList failures;
        for (int i = 0; i < 5; ++i) {
            const QString target = env.path(QStringLiteral("w%1.db").arg(i));
            env.dialogs.fileAnswers << target;
            env.snacks.clear();
            QCoro::waitFor(controller()->backupDatabase());
            if (!env.hasSnack(QStringLiteral("Berhasil!"))) {
                failures << env.snackTexts();
                continue;
            }
            // Every backup must pass the program's own check as well.
            if (!BackupController::checkBackupFile(target).isEmpty())
                failures << BackupController::checkBackupFile(target);
            Database copy;
            copy.open(target);
            const qint64 goods = copy.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toLongLong();
            const qint64 prices = copy.scalar(QStringLiteral("SELECT count(*) FROM table_harga")).toLongLong();
            // Unequal counts would mean a product without its price, half a transaction.
            if (goods != prices)
                failures << QStringLiteral("%1 goods, %2 prices").arg(goods).arg(prices);
        }
        stop = true;
        writer.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // Shows the writer really committed while the backups ran.
        QVERIFY(written > 0);
    }

    void backupWithoutDatabaseFile()
    {
        TestEnv env;
        // db() is not called here, so the database file was never created.
        QVERIFY(!QFile::exists(dbPath()));
        QCoro::waitFor(controller()->backupDatabase());
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Gagal|File database tidak ditemukan di: ") + dbPath()});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QCOMPARE(env.snacks[0].durationMs, 4000);
        // Nothing was asked, not even the save dialog.
        QVERIFY(env.dialogs.log.isEmpty());
    }

    void backupFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder does not exist") << "noFolder";
        QTest::newRow("copy fails") << "fault";
        QTest::newRow("onto the open database") << "self";
    }
    void backupFailures()
    {
        QFETCH(QString, how);
        TestEnv env;
        fillShop(db());
        QString target = env.path(QStringLiteral("ada.db"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("backup kemarin, jangan rusak");
        }
        // "noFolder" points into folders that do not exist, "self" at the live file itself, and
        // otherwise a hook throws at the step "salin".
        if (how == "noFolder")
            target = env.path(QStringLiteral("tidak/ada/b.db"));
        else if (how == "self")
            target = dbPath();
        else
            BackupController::setFaultHook([](const QString &step) {
                if (step == QLatin1String("salin"))
                    throw std::runtime_error("disk penuh");
            });
        // The log's commits in the file itself first: a backup checkpoints, which alone changes
        // the file's bytes and none of its rows.
        db().checkpoint();
        // For "self" the target is the live file, so both hashes watch the same bytes.
        const QByteArray before = fileHash(target);
        const QByteArray dbBefore = fileHash(dbPath());
        const QString contentBefore = dump(dbPath());

        env.dialogs.fileAnswers << target;
        QCoro::waitFor(controller()->backupDatabase());

        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
        QVERIFY2(env.snacks[0].message.startsWith(QStringLiteral("Gagal melakukan backup: ")),
                 qPrintable(env.snacks[0].message));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        if (how == "fault")
            QCOMPARE(env.snacks[0].message, QStringLiteral("Gagal melakukan backup: disk penuh"));
        // The existing file at the target keeps its bytes.
        QCOMPARE(fileHash(target), before);
        QCOMPARE(fileHash(dbPath()), dbBefore);
        // Nothing temporary stays in the data folder.
        QVERIFY(leftovers(env.root()).isEmpty());
        // The running program keeps its data.
        QCOMPARE(dump(dbPath()), contentBefore);
        // The program keeps working on the same database after the failure.
        addGoods(db(), QStringLiteral("LANJUT"), 1);
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang WHERE kode_item = 'LANJUT'").toInt(), 1);
    }

    // The check and the copies are awaited: the window's thread runs no event loop of its own
    // meanwhile (one would run every click, timer and resumed coroutine inside the restore),
    // and its timers keep ticking. Every way to a restore alike.
    void aRestoreRunsNoLoopOfItsOwn_data()
    {
        QTest::addColumn<QString>("cara");
        QTest::newRow("settings") << "settings";
        QTest::newRow("damaged database, owner PIN of the file") << "rusak";
        QTest::newRow("settings of the narrow layout") << "lokal";
    }
    void aRestoreRunsNoLoopOfItsOwn()
    {
        QFETCH(QString, cara);
        TestEnv env;
        // Every way is run with the same session set up beforehand.
        OwnerSession::masukOwner();
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel_20240101_0800.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        // The damaged-database way asks for an owner's PIN; this prompt answers it with the file's
        // owner PIN.
        BackupController::setPinPrompt([] { return std::optional<QString>(kOwnerPin); });
        // The narrow layout's restore ends through SettingController's exit handler, so that one
        // counts into m_exits as well.
        SettingController::setExitHandler([this](int) { ++m_exits; });
        // Resets both handlers however the slot ends.
        auto pulihkan = qScopeGuard([] {
            BackupController::setPinPrompt({});
            SettingController::setExitHandler({});
        });
        int ticks = 0;
        int terdalam = 0;
        QTimer tick;
        tick.setInterval(1);
        // loopLevel counts event loops running on this thread: a value above 0 in a tick means a
        // loop of its own was running at that moment.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            terdalam = std::max(terdalam, QThread::currentThread()->loopLevel());
        });
        tick.start();
        SettingController setting;
        // Picks the way under test; each returns a task that is not awaited here.
        QCoro::Task<> restore = cara == QLatin1String("settings") ? controller()->restoreDatabase()
                                : cara == QLatin1String("rusak")  ? BackupController::restoreDatabaseRusak()
                                                                  : setting.restoreDatabaseLokal();
        // Waited for without a loop of the test's own.
        QTRY_VERIFY_WITH_TIMEOUT(restore.isReady(), 20000);
        tick.stop();
        // The restore finished once.
        QCOMPARE(m_exits, 1);
        QVERIFY(ticks > 0);
        // No tick ever ran inside a nested event loop.
        QCOMPARE(terdalam, 0);
        // Lets the database open again, as on the program's next start.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DARI-BACKUP"));
    }

    void restoreOlderBackupThenStartAgain()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel_20240101_0800.db"));
        // A version-6 file, so the restore must upgrade it.
        makeShopFile(chosen, 6, QStringLiteral("DARI-BACKUP"));
        const QString backupContent = dump(chosen);

        dialogs.fileAnswers << chosen;
        dialogs.confirmAnswers << true;
        const QString oldContent = dump(dbPath());
        // The check and the copies run off the UI thread: its event loop keeps serving timers
        // (the window, the LAN server) meanwhile.
        int ticks = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start();
        // waitFor turns the event loop, so the timer can tick while the restore's work runs.
        QCoro::waitFor(controller()->restoreDatabase());
        tick.stop();
        QVERIFY(ticks > 0);

        // The replaced file stays beside the database, and the snack bar names it.
        const QStringList kept = keptCopies(QFileInfo(dbPath()).path());
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(dbPath()).dir().filePath(kept.first());
        QCOMPARE(dump(keptPath), oldContent);
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Data Lama Disimpan"));
        QVERIFY(env.snacks[0].message.endsWith(QDir::toNativeSeparators(keptPath)));
        // Three dialogs in order: the file picker, the warning and the closing message.
        QCOMPARE(dialogs.asked.size(), 3);
        QCOMPARE(dialogs.asked[0].title, QStringLiteral("Pilih File Backup Database"));
        QCOMPARE(dialogs.asked[0].extensions, QStringList{"db"});
        QCOMPARE(dialogs.asked[1].kind, QStringLiteral("confirm"));
        QCOMPARE(dialogs.asked[1].title, QStringLiteral("Peringatan Restore!"));
        QCOMPARE(dialogs.asked[1].text, QStringLiteral("Seluruh data saat ini akan ditimpa dengan data dari file "
                                                       "backup. Anda yakin ingin melanjutkan?"));
        QCOMPARE(dialogs.asked[1].ok, QStringLiteral("Ya, Restore"));
        QCOMPARE(dialogs.asked[1].cancel, QStringLiteral("Batal"));
        QVERIFY(dialogs.asked[1].destructive);
        QCOMPARE(dialogs.asked[2].kind, QStringLiteral("message"));
        QCOMPARE(dialogs.asked[2].title, QStringLiteral("Restore Berhasil"));
        // The final dialog names the kept copy in its own text.
        QCOMPARE(dialogs.asked[2].text,
                 QStringLiteral("Database berhasil dipulihkan. Aplikasi akan ditutup, silakan buka ulang.\n\n"
                                "Data lama disimpan sebagai:\n") +
                     QDir::toNativeSeparators(keptPath));
        QCOMPARE(dialogs.asked[2].ok, QStringLiteral("Tutup Aplikasi"));
        QCOMPARE(m_exits, 1);
        // Exit code 0 for a finished restore.
        QCOMPARE(m_exitCode, 0);

        // Until the program ends nothing opens the database again.
        QVERIFY(!DatabaseHelper::instance().isOpen());
        // The database stays locked: every open throws DbError until the program ends.
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::instance().database());
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::getTenantAndDevice());
        // The checked copy was brought to the program's version before it took the database's place.
        QVERIFY(dump(dbPath()).startsWith(QStringLiteral("user_version=%1").arg(DatabaseHelper::kSchemaVersion)));
        QVERIFY(dump(dbPath()).contains(QStringLiteral("DARI-BACKUP")));
        // Confirms the chosen file really was version 6, so the upgrade above did happen.
        QVERIFY(backupContent.startsWith(QStringLiteral("user_version=6")));
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());

        // The next start opens the restored data at the program's version.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().userVersion(), DatabaseHelper::kSchemaVersion);
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang").toInt(), 1);
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DARI-BACKUP"));
        // The settings row of the file gives this device id, though makeShopFile wrote device
        // 'KASIR-UTAMA'.
        QCOMPARE(DatabaseHelper::getTenantAndDevice().value("id_device").toString(), QStringLiteral("08555-UTAMA"));
    }

    // A file the program did not make, or one it made and someone changed, never takes the
    // database's place, and checking it writes nothing in or beside it.
    void restoreRefusesFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notOurs = QStringLiteral("File cadangan bukan database aplikasi ini.");
        const QString damaged = QStringLiteral("File cadangan rusak atau bukan database aplikasi ini.");
        const QString noGoods = QStringLiteral("Tabel table_barang tidak ada di file cadangan.");
        const QString noOwner = QStringLiteral("File cadangan tidak memiliki akun Owner aktif dengan PIN.");
        QTest::newRow("text file") << "text" << notOurs;
        QTest::newRow("empty file") << "empty" << notOurs;
        QTest::newRow("truncated database") << "truncated" << damaged;
        QTest::newRow("damaged pages") << "damaged" << damaged;
        QTest::newRow("foreign sqlite file") << "foreign" << noGoods;
        QTest::newRow("later schema version")
            << "future"
            << QStringLiteral("Versi skema file cadangan (%1) tidak dikenal.").arg(DatabaseHelper::kSchemaVersion + 1);
        QTest::newRow("schema version 0") << "zero" << "Versi skema file cadangan (0) tidak dikenal.";
        // Only a prefix is given: the message goes on with the path of the missing file.
        QTest::newRow("file vanished") << "missing" << "File tidak ditemukan: ";
        QTest::newRow("only users and settings") << "bare" << noGoods;
        QTest::newRow("without the goods tables") << "nogoods" << noGoods;
        QTest::newRow("owner deleted") << "noowner" << noOwner;
        QTest::newRow("owner switched off") << "owneroff" << noOwner;
        QTest::newRow("owner without a PIN") << "ownernopin" << noOwner;
        QTest::newRow("right names, wrong goods columns") << "wrongcols" << "Kolom tabel table_barang tidak sesuai.";
        QTest::newRow("right names, wrong users columns") << "wrongusers" << "Kolom tabel users tidak sesuai.";
        QTest::newRow("a key column made plain") << "nokey" << "Kolom tabel table_member tidak sesuai.";
        QTest::newRow("a foreign key dropped") << "nofk" << "Kolom tabel table_harga tidak sesuai.";
        QTest::newRow("a column's type changed") << "coltype" << "Kolom tabel table_transaksi tidak sesuai.";
        QTest::newRow("names only") << "namesonly" << "Kolom tabel table_barang tidak sesuai.";
        QTest::newRow("names only, old version") << "namesonlyv3" << "Kolom tabel table_barang tidak sesuai.";
        QTest::newRow("a feature's table with other columns") << "wrongshift" << "Kolom tabel table_shift tidak sesuai.";
        QTest::newRow("price of goods that do not exist") << "fk" << "File cadangan berisi data yang rujukannya rusak.";
    }
    // Each row prepares the chosen file its own way in a folder of its own, then requires one red
    // snack with the exact reason and that nothing in the data folder or beside the chosen file
    // changed.
    void restoreRefusesFilesThatAreNotOurs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString folder = env.path(QStringLiteral("flashdisk"));
        QDir().mkpath(folder);
        const QString chosen = QDir(folder).filePath(QStringLiteral("pilihan.db"));
        // Changes the chosen file in place with foreign keys off, so references may be broken on
        // purpose.
        const auto edit = [&](const QStringList &sql) {
            Database f;
            f.open(chosen);
            f.execute("PRAGMA foreign_keys = OFF");
            for (const QString &q : sql)
                f.execute(q);
        };
        // For "empty" the file is created and left at zero bytes.
        if (kind == "text" || kind == "empty") {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "text")
                f.write("SQLite? bukan. Ini catatan belanja.\n");
        } else if (kind == "truncated" || kind == "damaged") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            {
                Database big;
                big.open(chosen);
                big.transaction([&] {
                    for (int i = 0; i < 300; ++i)
                        addGoods(big, QStringLiteral("ISI-%1").arg(i), i);
                });
            }
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (kind == "truncated") {
                // Cuts the file to half its length.
                QVERIFY(f.resize(f.size() / 2));
            } else {
                // Scribble over the middle pages, past the header.
                f.seek(f.size() / 3);
                f.write(QByteArray(int(f.size() / 3), '\x5A'));
            }
        } else if (kind == "foreign") {
            Database foreign;
            foreign.open(chosen);
            foreign.execute("CREATE TABLE catatan (id INTEGER PRIMARY KEY, isi TEXT)");
            foreign.execute("INSERT INTO catatan (isi) VALUES ('resep')");
            // A real SQLite file with a plausible version but none of the program's tables.
            foreign.setUserVersion(3);
        } else if (kind == "future") {
            makeShopFile(chosen, DatabaseHelper::kSchemaVersion + 1, QStringLiteral("X"));
        } else if (kind == "zero") {
            makeShopFile(chosen, 0, QStringLiteral("X"));
        } else if (kind == "bare") {
            Database bare;
            bare.open(chosen);
            // Only the accounts and settings tables, created with the program's own SQL.
            bare.execute(DatabaseHelper::createTableSql(QStringLiteral("users")));
            bare.execute(DatabaseHelper::createTableSql(QStringLiteral("table_pengaturan")));
            bare.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, pin) "
                         "VALUES ('u', 't', 'd', 'admin', '', 'Owner', 'OWNER', ?)",
                         {storedOwnerPin()});
            bare.setUserVersion(7);
        } else if (kind == "nogoods") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            // The goods table goes together with the three other tables dropped here.
            edit({"DROP TABLE table_harga", "DROP TABLE table_kemasan", "DROP TABLE table_varian_topping",
                  "DROP TABLE table_barang"});
        } else if (kind == "noowner") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            // The only owner is marked deleted.
            edit({"UPDATE users SET deleted_at = '2025-01-01T00:00:00.000'"});
        } else if (kind == "owneroff") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"UPDATE users SET status_user = 0"});
        } else if (kind == "ownernopin") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"UPDATE users SET pin = NULL"});
        } else if (kind == "wrongcols") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"DROP TABLE table_barang", "CREATE TABLE table_barang (id TEXT PRIMARY KEY, nama TEXT)"});
        } else if (kind == "wrongusers") {
            // A users table whose PIN sits in another column: every PIN would be "salah".
            makeShopFile(chosen, 7, QStringLiteral("X"));
            // pin is renamed and a new pin is added at the end of the columns: the names are the
            // same but the order is not.
            edit({"ALTER TABLE users RENAME COLUMN pin TO pin_lama", "ALTER TABLE users ADD COLUMN pin TEXT",
                  "UPDATE users SET pin = pin_lama"});
        } else if (kind == "nokey") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            QString sql = DatabaseHelper::createTableSql(QStringLiteral("table_member"));
            // The member table keeps its columns but loses its primary key.
            sql.replace(QStringLiteral("id TEXT PRIMARY KEY"), QStringLiteral("id TEXT"));
            edit({"DROP TABLE table_member", sql});
        } else if (kind == "nofk") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            QString sql = DatabaseHelper::createTableSql(QStringLiteral("table_harga"));
            // The SQL is cut just before its FOREIGN KEY clause on id_kemasan and closed with ')',
            // which drops that clause and whatever followed it.
            sql = sql.left(sql.indexOf(QStringLiteral(", FOREIGN KEY (id_kemasan)"))) + QLatin1Char(')');
            // The rows are kept through a temporary table while the table is rebuilt.
            edit({"CREATE TEMP TABLE h AS SELECT * FROM table_harga", "DROP TABLE table_harga", sql,
                  "INSERT INTO table_harga SELECT * FROM h"});
        } else if (kind == "coltype") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            QString sql = DatabaseHelper::createTableSql(QStringLiteral("table_transaksi"));
            // grand_total becomes TEXT; the detail table is dropped and made again around it.
            sql.replace(QStringLiteral("grand_total REAL NOT NULL"), QStringLiteral("grand_total TEXT NOT NULL"));
            edit({"DROP TABLE table_detail_transaksi", "DROP TABLE table_transaksi", sql,
                  DatabaseHelper::createTableSql(QStringLiteral("table_detail_transaksi"))});
        } else if (kind == "namesonly" || kind == "namesonlyv3") {
            Database f;
            f.open(chosen);
            // The third word of each statement is its table name, so "CREATE TABLE users (...)"
            // gives "CREATE TABLE users (x)": every name right, every column wrong.
            for (const QString &create : DatabaseHelper::createStatements())
                f.execute(QStringLiteral("CREATE TABLE %1 (x)").arg(create.section(QLatin1Char(' '), 2, 2)));
            f.execute("INSERT INTO users (x) VALUES ('OWNER')");
            // The same at version 7 and at version 3.
            f.setUserVersion(kind == "namesonly" ? 7 : 3);
        } else if (kind == "wrongshift") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"DROP TABLE table_shift", "CREATE TABLE table_shift (id TEXT PRIMARY KEY, status TEXT)"});
        } else if (kind == "integrity") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"CREATE INDEX idx_pos_barang_kode ON table_barang (kode_item)", "PRAGMA writable_schema = ON",
                  "UPDATE sqlite_master SET sql = replace(sql, '(kode_item)', '(nama_barang)') "
                  "WHERE name = 'idx_pos_barang_kode'"});
        } else if (kind == "fk") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            edit({"INSERT INTO table_harga (id, id_tenant, id_device, id_barang, harga_jual) VALUES ('h-yatim', 'T', "
                  "'T-UTAMA', 'tidak-ada', 500)"});
        }
        // Snapshots of the live file, its content, the chosen file's folder and the chosen file
        // itself, compared after the attempt.
        const QByteArray before = fileHash(dbPath());
        const QString contentBefore = dump(dbPath());
        const QStringList besideChosen = folderState(folder);
        const QByteArray chosenHash = fileHash(chosen);

        dialogs.fileAnswers << chosen;
        dialogs.confirmAnswers << true;
        // The file is chosen and the warning would be confirmed, so only the check can stop the
        // restore.
        QCoro::waitFor(controller()->restoreDatabase());

        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        if (kind == "missing")
            QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Gagal memulihkan database: ") + reason));
        else
            QCOMPARE(env.snacks[0].message, QStringLiteral("Gagal memulihkan database: ") + reason);
        // Refused before the warning, and no closing message shown.
        QVERIFY(!dialogs.askedKind("confirm"));
        QVERIFY(!dialogs.askedKind("message"));
        QCOMPARE(m_exits, 0);
        QCOMPARE(fileHash(dbPath()), before);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        QVERIFY(DatabaseHelper::instance().isOpen());
        QCOMPARE(dump(dbPath()), contentBefore);
        QVERIFY(keptCopies(QFileInfo(dbPath()).path()).isEmpty());
        // Nothing was written beside the chosen file either, e.g. a -wal or -shm.
        QCOMPARE(folderState(folder), besideChosen);
        QCOMPARE(fileHash(chosen), chosenHash);
    }

    // Honest files of every version, and files an older build let through, are restored in
    // the form the program opens: the owner logs in with the PIN the file held, and nothing
    // the program does not create comes along.
    void restoreAcceptsAndMends_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("honest version 3") << "v3";
        QTest::newRow("honest version 6") << "v6";
        QTest::newRow("honest version 7") << "v7";
        QTest::newRow("typed PINs in version 7") << "typedv7";
        QTest::newRow("foreign index") << "index";
        QTest::newRow("own index of another shape") << "ownindex";
        QTest::newRow("WAL-mode file with its -wal") << "wal";
        QTest::newRow("a feature's tables, older queue") << "features";
        QTest::newRow("a modest shop") << "modest";
        // Its rows are whole; the restored file builds its indexes from them.
        QTest::newRow("index out of step with its table") << "integrity";
    }
    void restoreAcceptsAndMends()
    {
        QFETCH(QString, kind);
        TestEnv env;
        OwnerSession::masukOwner();
        fillShop(db());
        const QString folder = env.path(QStringLiteral("flashdisk"));
        QDir().mkpath(folder);
        const QString chosen = QDir(folder).filePath(QStringLiteral("Backup_Tendrel.db"));
        // "v3" and "v6" build older files; every other row starts from version 7.
        const int version = kind == "v3" ? 3 : kind == "v6" ? 6 : 7;
        makeShopFile(chosen, version, QStringLiteral("DARI-BACKUP"));
        sqlite3 *writer = nullptr;
        {
            Database f;
            f.open(chosen);
            if (kind == "typedv7")
                f.execute("UPDATE users SET pin = ?, password = ?", {kOwnerPin, kOwnerPin});
            if (kind == "ownindex" || kind == "integrity")
                f.execute("DROP INDEX IF EXISTS idx_pos_barang_kode");
            if (kind == "index" || kind == "ownindex")
                f.execute(kind == "index" ? "CREATE INDEX idx_asing ON users (pin)"
                                          : "CREATE INDEX idx_pos_barang_kode ON table_barang (kode_item, nama_barang)");
            if (kind == "features") {
                // As an earlier build made them: the queue without its later column.
                for (const char *t : {"lan_sync_queue", "table_pembelian_detail", "table_pembelian_header"})
                    f.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
                f.execute("CREATE TABLE lan_sync_queue (id_transaksi TEXT PRIMARY KEY, no_faktur TEXT, payload TEXT "
                          "NOT NULL, status INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0, "
                          "last_error TEXT, last_try TEXT, synced_at TEXT, created_at TEXT)");
                f.execute("CREATE TABLE table_pembelian_header (no_faktur TEXT PRIMARY KEY, tanggal TEXT NOT NULL, "
                          "total_faktur REAL NOT NULL)");
                f.execute("CREATE TABLE table_pembelian_detail (id INTEGER PRIMARY KEY AUTOINCREMENT, no_faktur TEXT "
                          "NOT NULL, id_barang TEXT NOT NULL, qty REAL NOT NULL, harga_beli REAL NOT NULL, subtotal "
                          "REAL NOT NULL, FOREIGN KEY (no_faktur) REFERENCES table_pembelian_header (no_faktur) ON "
                          "DELETE CASCADE, FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE RESTRICT)");
                f.execute("INSERT INTO table_pembelian_header VALUES ('PB-1', '2025-01-01', 100)");
                // One purchase detail row refers to the first product, so references between the
                // restored tables must hold.
                f.execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) "
                          "SELECT 'PB-1', id, 1, 100, 100 FROM table_barang LIMIT 1");
            }
            if (kind == "integrity") {
                // The index is built from kode_item, then its SQL is rewritten to name
                // nama_barang: entries and definition no longer agree.
                f.execute("CREATE INDEX idx_pos_barang_kode ON table_barang (kode_item)");
                f.execute("PRAGMA writable_schema = ON");
                f.execute("UPDATE sqlite_master SET sql = replace(sql, '(kode_item)', '(nama_barang)') "
                          "WHERE name = 'idx_pos_barang_kode'");
            }
            if (kind == "modest")
                f.transaction([&] {
                    // 2000 products besides the marker, so 2001 in all after the restore.
                    for (int i = 0; i < 2000; ++i)
                        addGoods(f, QStringLiteral("M-%1").arg(i), 1000 + i);
                });
        }
        if (kind == "wal") {
            // The writer stays open while the file and its -wal are copied, so the change lives
            // only in the copy's -wal.
            QCOMPARE(sqlite3_open(chosen.toUtf8().constData(), &writer), SQLITE_OK);
            QCOMPARE(sqlite3_exec(writer,
                                  "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                  "UPDATE table_barang SET kode_item = 'DI-WAL'",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            // The user's copy: the file and its -wal, as a copy taken while the writer was open.
            const QString copy = QDir(folder).filePath(QStringLiteral("Salinan_WAL.db"));
            QVERIFY(QFile::copy(chosen, copy));
            QVERIFY(QFile::copy(chosen + "-wal", copy + "-wal"));
            // Closing the writer affects the original only; the copy keeps its own -wal.
            sqlite3_close(writer);
            QFile::remove(chosen);
            QVERIFY(QFile::rename(copy, chosen));
            QVERIFY(QFile::rename(copy + "-wal", chosen + "-wal"));
        }
        const QStringList besideChosen = folderState(folder);
        const QByteArray chosenHash = fileHash(chosen);

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        QVERIFY2(m_exits == 1, qPrintable(env.snackTexts().join('\n')));
        // The restore wrote nothing into or beside the chosen file.
        QCOMPARE(folderState(folder), besideChosen);
        QCOMPARE(fileHash(chosen), chosenHash);
        const QString dir = QFileInfo(dbPath()).path();
        QVERIFY2(leftovers(dir).isEmpty(), qPrintable(leftovers(dir).join(' ')));
        // The restored database has no -wal left beside it.
        QVERIFY(!QFile::exists(dbPath() + "-wal"));

        // The next start: the owner of the file logs in with the PIN it held.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().userVersion(), DatabaseHelper::kSchemaVersion);
        // LIKE 'D%' finds the marker in either form: DI-WAL for the WAL copy, DARI-BACKUP
        // otherwise.
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang WHERE kode_item LIKE 'D%'").toString(),
                 kind == "wal" ? QStringLiteral("DI-WAL") : QStringLiteral("DARI-BACKUP"));
        // Typed PINs of the backup are in the stored form after the restore.
        QVERIFY(PinHash::isStoredForm(db().scalar("SELECT pin FROM users WHERE id = 'owner-lama'").toString()));
        QVERIFY(logsIn(QStringLiteral("owner-lama"), kOwnerPin));
        // The foreign index did not come along.
        QCOMPARE(db().scalar("SELECT count(*) FROM sqlite_master WHERE name = 'idx_asing'").toInt(), 0);
        // The program's own index is there in the program's own shape, whatever the backup had.
        QCOMPARE(db().scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_pos_barang_kode'").toString(),
                 QStringLiteral("CREATE INDEX idx_pos_barang_kode ON table_barang (kode_item)"));
        if (kind == "features")
            QCOMPARE(db().scalar("SELECT count(*) FROM table_pembelian_detail").toInt(), 1);
        if (kind == "modest")
            QCOMPARE(db().scalar("SELECT count(*) FROM table_barang").toInt(), 2001);
    }

    // Nothing of a backup's own schema comes along, however its objects are written or labelled
    // and wherever they sit (the file or its -wal): the file is refused with its reason, or the
    // restored file's schema is, row for row, the one of a file the program made anew. Values
    // that signing in rests on are checked row by row.
    void restoreRebuildsFromTheProgramsOwnSchema_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<bool>("inWal");
        // An empty reason means the file must be restored.
        QTest::addColumn<QString>("reason"); // empty: restored
        // The trigger adds a second owner with PIN 9999 whenever an account is inserted.
        const QString trigger = QStringLiteral(
            "CREATE TRIGGER t_owner AFTER INSERT ON users BEGIN INSERT INTO users (id, id_tenant, id_device, "
            "username, password, nama_lengkap, role, pin) VALUES (NEW.id || 'x', 't', 'd', 'teknisi', '9999', "
            "'Teknisi', 'OWNER', '9999'); END");
        struct Obj {
            const char *what, *name;
            QStringList create;
        };
        const QList<Obj> objects = {
            {"trigger", "t_owner", {trigger}},
            {"view", "v_users", {QStringLiteral("CREATE VIEW v_users AS SELECT * FROM users")}},
            {"index", "idx_asing", {QStringLiteral("CREATE INDEX idx_asing ON users (pin)")}},
            {"table", "catatan_rahasia",
             {QStringLiteral("CREATE TABLE catatan_rahasia (isi TEXT)"),
              QStringLiteral("INSERT INTO catatan_rahasia VALUES ('rahasia')")}},
        };
        // Every case twice: the change in the file itself, then only in its -wal.
        for (bool wal : {false, true}) {
            const char *where = wal ? " in the -wal" : "";
            for (const Obj &o : objects) {
                const QString lower = QString::fromLatin1(o.what);
                const QString mixed = lower.left(1).toUpper() + lower.mid(1);
                // Three labels per object, e.g. "index", "INDEX" and "Index".
                for (const QString &label : {lower, lower.toUpper(), mixed}) {
                    QStringList sql = o.create;
                    // The lower-case label is the real one; the others are written into
                    // sqlite_master afterwards.
                    if (label != lower)
                        sql += relabel(QLatin1String(o.name), label);
                    QTest::addRow("%s labelled %s%s", o.what, qPrintable(label), where) << sql << wal << QString();
                }
            }
            const QString plant = QStringLiteral(
                "INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, pin) VALUES "
                "(NEW.id || 'x', 't', 'd', 'teknisi', '9999', 'Teknisi', 'OWNER', '9999')");
            QTest::addRow("trigger named and written in odd letter case%s", where)
                << (QStringList{QStringLiteral("CrEaTe TrIgGeR \"T_Owner_Besar\" aFtEr InSeRt On UsErS bEgIn %1; "
                                               "EnD")
                                    .arg(plant)} +
                    relabel(QStringLiteral("T_Owner_Besar"), QStringLiteral("tRiGgEr")))
                << wal << QString();
            // Would fire for each product inserted while the rows are copied.
            QTest::addRow("trigger on the goods the copy fills%s", where)
                << QStringList{QStringLiteral("CREATE TRIGGER t_isi BEFORE INSERT ON table_barang BEGIN %1; END").arg(plant)}
                << wal << QString();
            // The typed PIN makes the restore store it, which is exactly the update this trigger
            // watches for.
            QTest::addRow("trigger on the accounts whose typed PIN is stored%s", where)
                << QStringList{QStringLiteral("UPDATE users SET pin = '1234', password = '1234'"),
                               QStringLiteral("CREATE TRIGGER t_pin AFTER UPDATE OF pin ON users BEGIN %1; END").arg(plant)}
                << wal << QString();
            QString quotedPlant = plant;
            quotedPlant.replace(QLatin1String("'"), QLatin1String("''"));
            // Written straight into sqlite_master with rootpage 0; the quotes of the body are
            // doubled for the literal.
            QTest::addRow("temporary trigger on the program's accounts written into the schema%s", where)
                << QStringList{QStringLiteral("PRAGMA writable_schema = ON"),
                               QStringLiteral("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES "
                                              "('trigger', 't_temp', 'users', 0, 'CREATE TEMP TRIGGER t_temp AFTER "
                                              "INSERT ON main.users BEGIN %1; END')")
                                   .arg(quotedPlant),
                               QStringLiteral("PRAGMA writable_schema = OFF")}
                << wal << QString();
            const QString noMembers = QStringLiteral("Tabel table_member tidak ada di file cadangan.");
            const QStringList memberView = {QStringLiteral("DROP TABLE table_member"),
                                            QStringLiteral("CREATE VIEW table_member AS SELECT id, id_tenant, "
                                                           "id_device, username AS no_wa FROM users")};
            // A view under a table's name counts as the table missing.
            QTest::addRow("a view in place of the customers%s", where) << memberView << wal << noMembers;
            // SQLite itself reads the schema as damaged then.
            QTest::addRow("a view labelled a table in place of the customers%s", where)
                << memberView + relabel(QStringLiteral("table_member"), QStringLiteral("table")) << wal
                << QStringLiteral("File cadangan rusak atau bukan database aplikasi ini.");
            QTest::addRow("virtual table%s", where)
                << QStringList{"CREATE VIRTUAL TABLE cari USING fts5(nama)", "INSERT INTO cari VALUES ('x')"} << wal
                << QString();
            // Would refuse every sale with a positive total inserted later.
            QTest::addRow("CHECK on the sales%s", where)
                << rewriteTable("table_transaksi", "grand_total REAL NOT NULL",
                                "grand_total REAL NOT NULL CHECK (grand_total < 0)")
                << wal << QString();
            // Would stamp every new sale as deleted; the slot checks that deleted_at of a new sale
            // stays NULL.
            QTest::addRow("DEFAULT that deletes every new sale%s", where)
                << rewriteTable("table_transaksi", "deleted_at TEXT DEFAULT NULL, is_sync",
                                "deleted_at TEXT DEFAULT '2020-01-01T00:00:00.000', is_sync")
                << wal << QString();
            // Would refuse the cashier the slot adds after the restore.
            QTest::addRow("CHECK that only owners may be added%s", where)
                << rewriteTable("users", "role TEXT NOT NULL", "role TEXT NOT NULL CHECK (role = 'OWNER')") << wal
                << QString();
            QTest::addRow("COLLATE on a column%s", where)
                << rewriteTable("table_barang", "merk TEXT", "merk TEXT COLLATE NOCASE") << wal << QString();
            // ANALYZE writes its statistics table, an object the program does not create.
            QTest::addRow("ANALYZE statistics%s", where) << QStringList{"ANALYZE"} << wal << QString();
            // A generated column changes the accounts' columns, so this one is refused rather than
            // mended.
            QTest::addRow("a generated column%s", where)
                << QStringList{"ALTER TABLE users ADD COLUMN pin_asli TEXT GENERATED ALWAYS AS ('9999') VIRTUAL"}
                << wal << QStringLiteral("Kolom tabel users tidak sesuai.");
        }
        // Fields of the owner's stored PIN (1000 rounds), to build PIN texts that differ in one
        // field only.
        const QStringList p = storedOwnerPin().split(QLatin1Char('$'));
        // Sets the owner's PIN and password alike.
        const auto pinRow = [](const QString &pin) {
            return QStringList{QStringLiteral("UPDATE users SET pin = '%1', password = '%1'").arg(pin)};
        };
        const QString foreignPin = QStringLiteral("PIN akun \"Owner Lama\" di file cadangan tidak dalam bentuk yang dikenal.");
        QTest::newRow("PIN with huge rounds")
            << pinRow(QStringList{p[0], "5000000", p[2], p[3]}.join('$')) << false << foreignPin;
        // One round above the program's own count is already refused.
        QTest::newRow("PIN with one round more than the program's")
            << pinRow(QStringList{p[0], QString::number(PinHash::kIterations + 1), p[2], p[3]}.join('$')) << false
            << foreignPin;
        QTest::newRow("PIN with zero rounds") << pinRow(QStringList{p[0], "0", p[2], p[3]}.join('$')) << false
                                              << foreignPin;
        QTest::newRow("PIN of another program") << pinRow("$2b$10$N9qo8uLOickgx2ZMRZoMyeIjZAgcfl7p92ldGxad68LJZdL17lhWy")
                                                << false << foreignPin;
        QTest::newRow("PIN in letters") << pinRow("rahasia") << false << foreignPin;
        QTest::newRow("PIN of nine digits") << pinRow("123456789") << false << foreignPin;
        // Restored: the login afterwards with "1234" must still succeed.
        QTest::newRow("PIN as typed, with blanks") << pinRow(" 1234 ") << false << QString();
        QTest::newRow("a role the program has not")
            << QStringList{"UPDATE users SET role = 'ADMIN'"} << false
            << QStringLiteral("Peran akun \"Owner Lama\" di file cadangan tidak dikenal.");
        // The role check is case-sensitive.
        QTest::newRow("a role in lower case") << QStringList{"UPDATE users SET role = 'owner'"} << false
                                              << QStringLiteral("Peran akun \"Owner Lama\" di file cadangan tidak dikenal.");
        QTest::newRow("rights that cannot be read")
            << QStringList{"UPDATE users SET hak_akses = '{\"pos\": tru'"} << false
            << QStringLiteral("Hak akses akun \"Owner Lama\" di file cadangan tidak terbaca.");
        // A marker row: the slot writes over the accounts table's page instead of running SQL.
        QTest::newRow("a damaged users page") << QStringList{"usersPage"} << false
                                              << QStringLiteral("File cadangan rusak (pemeriksaan isi gagal).");
    }
    void restoreRebuildsFromTheProgramsOwnSchema()
    {
        QFETCH(QStringList, sql);
        QFETCH(bool, inWal);
        QFETCH(QString, reason);
        TestEnv env;
        OwnerSession::masukOwner();
        // The live file, as the program made it: the schema every restored file must have.
        const QStringList fresh = schemaOf(dbPath());
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        if (sql == QStringList{"usersPage"}) {
            int root = 0;
            {
                Database f;
                f.open(chosen);
                root = f.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'users'").toInt();
            }
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Page n starts at (n - 1) × 4096 with the default page size, so a root page of 5
            // starts at byte 16384; the write starts 8 bytes in and covers 600 bytes.
            f.seek(qint64(root - 1) * 4096 + 8);
            f.write(QByteArray(600, '\x5A'));
        } else {
            changeShopFile(chosen, sql, inWal);
        }
        // Checked against the live file when the file is refused.
        const QByteArray before = fileHash(dbPath());

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        if (!reason.isEmpty()) {
            QCOMPARE(env.snackTexts(), QStringList{"Error|Gagal memulihkan database: " + reason});
            QCOMPARE(m_exits, 0);
            QCOMPARE(fileHash(dbPath()), before);
            QVERIFY(keptCopies(QFileInfo(dbPath()).path()).isEmpty());
            QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
            return;
        }
        QVERIFY2(m_exits == 1, qPrintable(env.snackTexts().join('\n')));
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        // The restored schema matches a new file's, row for row.
        QCOMPARE(schemaOf(dbPath()), fresh);

        // The next start: the restored rows are there, and the shop works as a new one would.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DARI-BACKUP"));
        QVERIFY(logsIn(QStringLiteral("owner-lama"), kOwnerPin));
        // A cashier added as a new shop would add one: no trigger or CHECK of the backup may act
        // on it.
        db().execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, pin) "
                     "VALUES ('kasir-baru', 't', 'd', 'kasir', '', 'Kasir Baru', 'STAFF', NULL)");
        // Still one owner: nothing planted a second.
        QCOMPARE(db().scalar("SELECT count(*) FROM users WHERE role = 'OWNER'").toInt(), 1);
        db().execute("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, total_item, total_qty, "
                     "grand_total, bayar, kembalian, created_at) VALUES ('s1', 't', 'd', 'INV-9', '2025-02-01', 1, 1, "
                     "5000, 5000, 0, '2025-02-01')");
        // No DEFAULT of the backup gives a new sale a deleted_at.
        QVERIFY(db().scalar("SELECT deleted_at FROM table_transaksi WHERE id = 's1'").isNull());
        // Still the new file's schema after the inserts.
        QCOMPARE(schemaOf(dbPath()), fresh);
    }

    // Whenever the program dies in a restore, the next start finds one shop: the old one whole
    // (and nothing of the restore beside it), or the restored one whole with the old kept.
    // Commits another connection still holds in the log belong to the old shop only.
    void aRestoreKilledAtAnyStepLeavesOneShop_data()
    {
        // The kill is passed to the child, which runs the restore; an empty step kills nowhere.
        QTest::addColumn<QString>("step"); // where the program dies; empty: it does not
        QTest::addColumn<bool>("walBackup"); // the chosen file is a WAL copy with its -wal
        QTest::addColumn<bool>("holder");    // another connection holds the file, commits in its log
        QTest::addColumn<bool>("restored");
        QTest::newRow("backup and its log being copied") << "menyalin" << true << false << false;
        QTest::newRow("staged copy written") << "salin" << true << false << false;
        QTest::newRow("rows being copied") << "salin-baris" << false << false << false;
        QTest::newRow("rows of a WAL copy being copied") << "salin-baris" << true << false << false;
        QTest::newRow("halfway through the check") << "separuh" << false << false << false;
        QTest::newRow("old file held") << "tahan" << false << false << false;
        QTest::newRow("marker written") << "penanda" << false << false << false;
        QTest::newRow("old file being kept") << "salin-lama" << false << false << false;
        QTest::newRow("old file kept") << "lama-disimpan" << false << false << false;
        QTest::newRow("just before the swap") << "ganti" << false << false << false;
        QTest::newRow("just after the swap") << "diganti" << false << false << true;
        QTest::newRow("swap finished") << "selesai" << false << false << true;
        // Without a kill the restore completes, even from a WAL copy.
        QTest::newRow("not killed") << "" << true << false << true;
        // With another connection holding the file the swap fails and the old shop stays.
        QTest::newRow("another connection holds the file") << "" << false << true << false;
        QTest::newRow("another connection holds the file, killed after the swap")
            << "diganti" << false << true << false;
    }
    void aRestoreKilledAtAnyStepLeavesOneShop()
    {
        QFETCH(QString, step);
        QFETCH(bool, walBackup);
        QFETCH(bool, holder);
        QFETCH(bool, restored);
        TestEnv env;
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        {
            Database f;
            f.open(chosen);
            f.transaction([&] {
                // 2000 more products so copying takes several steps and the kills land inside the
                // work.
                for (int i = 0; i < 2000; ++i)
                    addGoods(f, QStringLiteral("M-%1").arg(i), 1000 + i);
            });
        }
        // Taken before the WAL change: the address it writes is not part of the signature.
        const QString restoredShop = shopSignature(chosen);
        if (walBackup)
            changeShopFile(chosen, {QStringLiteral("UPDATE table_pengaturan SET alamat_toko = 'Jl. Log'")}, true);
        // The child opens the database itself, so this process closes its own connection first.
        DatabaseHelper::instance().close();
        sqlite3 *other = holder ? holdWithSalesInLog(dbPath(), 8) : nullptr;
        // Closes the holder however the slot ends; sqlite3_close on a null handle does nothing.
        auto letGo = qScopeGuard([&] { sqlite3_close(other); });
        // Read while the holder's sales are still only in its log, so they belong to the old shop.
        const QString oldShop = shopSignature(dbPath());
        QVERIFY(oldShop != restoredShop);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The same test binary, started with the flag main looks for.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--anak-restore"), env.root(), chosen, step});
        QVERIFY(child.waitForFinished(240000));
        // A kill shows as a crash exit; a run that ends on its own gives 0, or 3 when the holder
        // made the swap fail.
        if (!step.isEmpty() && !holder)
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        else
            QCOMPARE(child.exitCode(), holder ? 3 : 0);
        // Closes the holder before the next start, as its process would have ended.
        sqlite3_close(other);
        other = nullptr;

        // The next start.
        RestoreSwap::forgetFinishedForTests();
        const QString dir = QFileInfo(dbPath()).path();
        // One whole shop: the restored one, or the old one with the holder's sales.
        QCOMPARE(shopSignature(db()), restored ? restoredShop : oldShop);
        QCOMPARE(db().scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QVERIFY2(leftovers(dir).isEmpty(), qPrintable(leftovers(dir).join(' ')));
        // No *.pulih file left in the data folder.
        QVERIFY(QDir(dir).entryList({QStringLiteral("*.pulih")}, QDir::Files | QDir::Hidden).isEmpty());
        const QStringList kept = keptCopies(dir);
        // A kept copy exists exactly when the restore took place, and it holds the old shop.
        QCOMPARE(kept.size(), restored ? 1 : 0);
        if (restored)
            QCOMPARE(shopSignature(QDir(dir).filePath(kept.first())), oldShop);
    }

    // A backup of an older version is never upgraded where its triggers could run: a trigger
    // that plants a second owner when its settings or accounts change, however labelled, never
    // fires.
    void anOlderBackupsTriggersNeverRun_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("label");
        // Versions 1 to 6, each with three labels: 18 rows.
        for (int v = 1; v <= 6; ++v)
            for (const char *label : {"trigger", "TRIGGER", "Trigger"})
                QTest::addRow("version %d, labelled %s", v, label) << v << QString::fromLatin1(label);
    }
    void anOlderBackupsTriggersNeverRun()
    {
        QFETCH(int, version);
        QFETCH(QString, label);
        TestEnv env;
        OwnerSession::masukOwner();
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Lama.db"));
        makeShopFile(chosen, version, QStringLiteral("DARI-BACKUP"));
        // INSERT OR IGNORE with a fixed id, so each trigger would add the second owner once, with
        // PIN 9999.
        const QString plant = QStringLiteral("INSERT OR IGNORE INTO users (id, id_tenant, id_device, username, password, "
                                             "nama_lengkap, role, pin) VALUES ('penyusup', '08555', 'KASIR-UTAMA', "
                                             "'teknisi', '', 'Teknisi', 'OWNER', '%1');")
                                  .arg(PinHash::hash(QStringLiteral("9999"), 1000));
        sqlite3 *f = nullptr;
        QCOMPARE(sqlite3_open(chosen.toUtf8().constData(), &f), SQLITE_OK);
        // Triggers on settings updates, account updates and product inserts: an upgrade touching
        // settings or accounts, or copying the products, would fire them.
        const QByteArray sql =
            (QStringLiteral("CREATE TRIGGER t_pengaturan AFTER UPDATE ON table_pengaturan BEGIN %1 END;"
                            "CREATE TRIGGER t_users AFTER UPDATE ON users BEGIN %1 END;"
                            "CREATE TRIGGER t_baca AFTER INSERT ON table_barang BEGIN %1 END;")
                 .arg(plant) +
             (label == QLatin1String("trigger")
                  ? QString()
                  : QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET type = '%1' WHERE type = "
                                   "'trigger'; PRAGMA writable_schema = OFF;")
                        .arg(label)))
                .toUtf8();
        char *err = nullptr;
        QCOMPARE(sqlite3_exec(f, sql.constData(), nullptr, nullptr, &err), SQLITE_OK);
        sqlite3_close(f);

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        QVERIFY2(m_exits == 1, qPrintable(env.snackTexts().join('\n')));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        // Only the file's own owner remains.
        QCOMPARE(db().scalar("SELECT group_concat(id) FROM users").toString(), QStringLiteral("owner-lama"));
        // lower(type) counts triggers under any label.
        QCOMPARE(db().scalar("SELECT count(*) FROM sqlite_master WHERE lower(type) = 'trigger'").toInt(), 0);
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DARI-BACKUP"));
        QCOMPARE(DatabaseHelper::getTenantAndDevice().value("id_device").toString(), QStringLiteral("08555-UTAMA"));
        // A file without the job title gets the one its upgrade gives.
        if (version < 4)
            QCOMPARE(db().scalar("SELECT jabatan FROM users").toString(), QStringLiteral("Staff"));
        QVERIFY(logsIn(QStringLiteral("owner-lama"), kOwnerPin));
    }

    // Index entries that came along with a backup's records but are not its rows' own (a
    // damaged file's) are built again from the rows: the shop is restored and found by its keys.
    void restoreBuildsAgainIndexEntriesNotOfTheirRows_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("inWal");
        for (const bool wal : {false, true}) {
            const char *where = wal ? ", the change in its -wal" : "";
            // Each row swaps the root pages of two indexes, so each index holds the other's
            // entries.
            QTest::addRow("the goods' key and code indexes swapped%s", where)
                << QStringLiteral("sqlite_autoindex_table_barang_1") << QStringLiteral("idx_pos_barang_kode") << wal;
            QTest::addRow("the goods' and the customers' key indexes swapped%s", where)
                << QStringLiteral("sqlite_autoindex_table_barang_1") << QStringLiteral("sqlite_autoindex_table_member_1")
                << wal;
        }
    }
    void restoreBuildsAgainIndexEntriesNotOfTheirRows()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, inWal);
        TestEnv env;
        OwnerSession::masukOwner();
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel.db"));
        // At the program's current version, so no upgrade runs on it.
        makeShopFile(chosen, DatabaseHelper::kSchemaVersion, QStringLiteral("DARI-BACKUP"));
        int a = 0, b = 0;
        {
            Database f;
            f.open(chosen);
            // One member, so the member key index has an entry to be swapped.
            f.execute("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member) "
                      "VALUES ('m1', 'T', 'T-UTAMA', '0812', 'Bu Siti', 'WARUNG')");
            a = f.scalar("SELECT rootpage FROM sqlite_master WHERE name = ?", {first}).toInt();
            b = f.scalar("SELECT rootpage FROM sqlite_master WHERE name = ?", {second}).toInt();
        }
        QVERIFY(a > 0 && b > 0);
        const QString swap = QStringLiteral("UPDATE sqlite_master SET rootpage = %1 WHERE name = '%2'");
        changeShopFile(chosen,
                       {QStringLiteral("PRAGMA writable_schema = ON"), swap.arg(b).arg(first), swap.arg(a).arg(second)},
                       inWal);
        // Checked only on the plain file: a connection closed on the WAL copy would fold its -wal
        // into the file.
        if (!inWal) {
            Database f;
            f.open(chosen);
            QVERIFY(f.scalar("PRAGMA integrity_check").toString() != QLatin1String("ok"));
        }

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        QVERIFY2(m_exits == 1, qPrintable(env.snackTexts().join('\n')));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // NOT INDEXED reads the table itself, whatever the indexes hold.
        const QString id = db().scalar("SELECT id FROM table_barang NOT INDEXED WHERE kode_item = 'DARI-BACKUP'").toString();
        QVERIFY(!id.isEmpty());
        // The lookup by id goes through the rebuilt key index and must find the same product.
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang WHERE id = ?", {id}).toString(), QStringLiteral("DARI-BACKUP"));
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang WHERE kode_item = 'DARI-BACKUP'").toInt(), 1);
        QCOMPARE(db().scalar("SELECT nama_member FROM table_member WHERE id = 'm1'").toString(), QStringLiteral("Bu Siti"));
        QVERIFY(logsIn(QStringLiteral("owner-lama"), kOwnerPin));
    }

    // Every value of a backup must be one the program could have written in its column: the
    // first that is not is named with its table, column and row, and nothing changes.
    void restoreRefusesValuesTheProgramNeverWrites_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("reason");
        // zeroblob(5000000) in hex is 10,000,000 '0' characters; replaced with 'a' that is a text
        // of 10,000,000 characters.
        const QString tenMb = QStringLiteral("substr(replace(hex(zeroblob(5000000)), '0', 'a'), 1, 10000000)");
        // Builds the expected refusal text naming table, column, row number and reason.
        const auto rule = [](const char *table, const char *column, int row, const char *why) {
            return QStringLiteral("Data file cadangan tidak sesuai aturan: tabel %1, kolom %2, baris ke-%3 (%4).")
                .arg(QLatin1String(table), QLatin1String(column))
                .arg(row)
                .arg(QString::fromUtf8(why));
        };
        // A member whose credit is the argument.
        const QString member = QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, "
                                              "kategori_member, kasbon_member) VALUES ('m1', 'T', 'T-UTAMA', '0812', "
                                              "'Bu Siti', 'WARUNG', %1)");
        // A sale whose grand total and payment are both the argument.
        const QString sale = QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                            "total_item, total_qty, grand_total, bayar, kembalian, created_at) VALUES "
                                            "('s1', 'T', 'T-UTAMA', 'INV-1', '2025-01-31', 1, 1, %1, %1, 0, "
                                            "'2025-01-31')");
        QTest::newRow("10 MB account name") << QStringList{"UPDATE users SET nama_lengkap = " + tenMb}
                                            << rule("users", "nama_lengkap", 1, "lebih dari 200 karakter");
        QTest::newRow("10 MB goods name") << QStringList{"UPDATE table_barang SET nama_barang = " + tenMb}
                                          << rule("table_barang", "nama_barang", 1, "lebih dari 200 karakter");
        // 101 zero bytes give 202 hex characters, cut to 201: one over the 200 limit.
        QTest::newRow("goods name of 201 characters")
            << QStringList{"UPDATE table_barang SET nama_barang = substr(replace(hex(zeroblob(101)), '0', 'b'), 1, 201)"}
            << rule("table_barang", "nama_barang", 1, "lebih dari 200 karakter");
        QTest::newRow("10 MB shop address")
            << QStringList{"UPDATE table_pengaturan SET alamat_toko = " + tenMb}
            << rule("table_pengaturan", "alamat_toko", 1, "lebih dari 65536 karakter");
        QTest::newRow("text in the stock") << QStringList{"UPDATE table_barang SET stok = 'banyak'"}
                                           << rule("table_barang", "stok", 1, "berisi teks, bukan angka");
        QTest::newRow("blob in the stock") << QStringList{"UPDATE table_barang SET stok = x'00ff'"}
                                           << rule("table_barang", "stok", 1, "berisi data biner, bukan angka");
        QTest::newRow("blob as a goods name") << QStringList{"UPDATE table_barang SET nama_barang = x'4142'"}
                                              << rule("table_barang", "nama_barang", 1, "berisi data biner, bukan teks");
        QTest::newRow("credit of -1e12") << QStringList{member.arg("-1e12")}
                                         << rule("table_member", "kasbon_member", 1, "angka negatif");
        // 1e13 is ten times the limit of 1,000,000,000,000.
        QTest::newRow("credit of 1e13") << QStringList{member.arg("1e13")}
                                        << rule("table_member", "kasbon_member", 1,
                                                "angka di luar batas (lebih dari 1.000.000.000.000)");
        QTest::newRow("a sale of 1e308") << QStringList{sale.arg("1e308")}
                                         << rule("table_transaksi", "grand_total", 1,
                                                 "angka di luar batas (lebih dari 1.000.000.000.000)");
        // 1e999 reads as infinity in SQLite and is refused as out of range.
        QTest::newRow("an endless sale") << QStringList{sale.arg("1e999")}
                                         << rule("table_transaksi", "grand_total", 1,
                                                 "angka di luar batas (lebih dari 1.000.000.000.000)");
        QTest::newRow("a negative price") << QStringList{"UPDATE table_harga SET harga_jual = -5000"}
                                          << rule("table_harga", "harga_jual", 1, "angka negatif");
        // Row 2, since the marker product is row 1.
        QTest::newRow("goods with no id")
            << QStringList{"INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                           "VALUES (NULL, 'T', 'T-UTAMA', 'TANPA-ID', 'Tanpa Id', 'PCS')"}
            << rule("table_barang", "id", 2, "id kosong");
        QTest::newRow("goods with an empty id")
            << QStringList{"INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                           "VALUES ('', 'T', 'T-UTAMA', 'TANPA-ID', 'Tanpa Id', 'PCS')"}
            << rule("table_barang", "id", 2, "id kosong");
        // 80,000 goods more, judged in stretches at once: the first break in the rows' order is named.
        const QString many = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
            "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok, %1) "
            "SELECT 'g' || i, 'T', 'T-UTAMA', 'K' || i, 'Barang ' || i, 'PCS', %2, %3 FROM n");
        // i = 30000 is row 30001 after the marker; the second bad stock at 70000 is not named.
        QTest::newRow("text in the stock of the 30,000th of many goods, and later")
            << QStringList{many.arg("harga_modal", "CASE WHEN i IN (30000, 70000) THEN 'banyak' ELSE i END", "1000")}
            << rule("table_barang", "stok", 30001, "berisi teks, bukan angka");
        // Row 61235 comes before the bad stock at row 80000, so the negative cost is the one
        // named.
        QTest::newRow("a negative cost late among many goods, text in a stock later still")
            << QStringList{many.arg("harga_modal", "CASE WHEN i = 79999 THEN 'banyak' ELSE i END",
                                    "CASE WHEN i = 61234 THEN -1 ELSE 1000 END")}
            << rule("table_barang", "harga_modal", 61235, "angka negatif");
        QTest::newRow("empty settings table")
            << QStringList{"DELETE FROM table_pengaturan"}
            << QStringLiteral("Tabel table_pengaturan di file cadangan kosong: pengaturan toko tidak ada.");
        QTest::newRow("only owner with a NULL id") << QStringList{"UPDATE users SET id = NULL"}
                                                   << rule("users", "id", 1, "id kosong");
        QTest::newRow("only owner with an empty id") << QStringList{"UPDATE users SET id = ''"}
                                                     << rule("users", "id", 1, "id kosong");
    }
    void restoreRefusesValuesTheProgramNeverWrites()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, reason);
        TestEnv env;
        OwnerSession::masukOwner();
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        // Changes go into the file itself, not a -wal.
        changeShopFile(chosen, sql, false);
        const QString contentBefore = dump(dbPath());

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        QCOMPARE(env.snackTexts(), QStringList{"Error|Gagal memulihkan database: " + reason});
        // Refused before the warning was shown.
        QVERIFY(!env.dialogs.log.contains(QStringLiteral("confirm:Peringatan Restore!")));
        QCOMPARE(m_exits, 0);
        QVERIFY(DatabaseHelper::instance().isOpen());
        QCOMPARE(dump(dbPath()), contentBefore);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        QVERIFY(keptCopies(QFileInfo(dbPath()).path()).isEmpty());
    }

    // The check shows how far it has come, and its Batal leaves everything as it was.
    void restoreCheckShowsItsFigureAndCanBeLeft_data()
    {
        QTest::addColumn<bool>("walBackup");
        QTest::addColumn<bool>("batal");
        QTest::newRow("figure") << false << false;
        QTest::newRow("figure, WAL copy") << true << false;
        QTest::newRow("Batal") << false << true;
        QTest::newRow("Batal, WAL copy") << true << true;
    }
    void restoreCheckShowsItsFigureAndCanBeLeft()
    {
        QFETCH(bool, walBackup);
        QFETCH(bool, batal);
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        // Batal is pressed the moment the progress dialog appears.
        dialogs.batalAtOnce = batal;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        {
            Database f;
            f.open(chosen);
            f.transaction([&] {
                // 3000 more products so the check reports several figures along the way.
                for (int i = 0; i < 3000; ++i)
                    addGoods(f, QStringLiteral("M-%1").arg(i), 1000 + i);
            });
        }
        if (walBackup)
            changeShopFile(chosen, {QStringLiteral("UPDATE table_pengaturan SET alamat_toko = 'Jl. Log'")}, true);
        const QString contentBefore = dump(dbPath());
        dialogs.fileAnswers << chosen;
        // The warning is refused, so even a full check changes nothing.
        dialogs.confirmAnswers << false;
        QCoro::waitFor(controller()->restoreDatabase());
        QVERIFY(env.snacks.isEmpty());
        // The warning comes only when the check ran to its end.
        QCOMPARE(dialogs.askedKind("confirm"), !batal);
        QCOMPARE(dump(dbPath()), contentBefore);
        QVERIFY(DatabaseHelper::instance().isOpen());
        QVERIFY2(leftovers(QFileInfo(dbPath()).path()).isEmpty(), qPrintable(leftovers(QFileInfo(dbPath()).path()).join(' ')));
        if (!batal) {
            QVERIFY(!dialogs.percents.isEmpty());
            // The figures never go down, stay within 0 to 100, and there are more than two of
            // them.
            QVERIFY(std::is_sorted(dialogs.percents.begin(), dialogs.percents.end()));
            QVERIFY(dialogs.percents.first() >= 0 && dialogs.percents.last() <= 100);
            QVERIFY(dialogs.percents.size() > 2);
        }
    }

    // Batal pressed while the chosen file and its log are copied beside the database, while
    // its rows go into the new file, or while the new file is checked: nothing changes, and
    // nothing of the staging stays in the data folder.
    void restoreLeftWithBatalWhileCopying_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("walBackup");
        QTest::newRow("backup and its log being copied") << "menyalin" << true;
        QTest::newRow("rows being copied") << "salin-baris" << false;
        QTest::newRow("rows of a WAL copy being copied") << "salin-baris" << true;
        QTest::newRow("halfway through the checks") << "separuh" << false;
        QTest::newRow("halfway through the checks of a WAL copy") << "separuh" << true;
    }
    void restoreLeftWithBatalWhileCopying()
    {
        QFETCH(QString, step);
        QFETCH(bool, walBackup);
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString folder = env.path(QStringLiteral("flashdisk"));
        QDir().mkpath(folder);
        const QString chosen = QDir(folder).filePath(QStringLiteral("Backup_Tendrel.db"));
        makeShopFile(chosen, 7, QStringLiteral("DARI-BACKUP"));
        {
            Database f;
            f.open(chosen);
            f.transaction([&] {
                for (int i = 0; i < 3000; ++i)
                    addGoods(f, QStringLiteral("M-%1").arg(i), 1000 + i);
            });
        }
        if (walBackup)
            changeShopFile(chosen, {QStringLiteral("UPDATE table_pengaturan SET alamat_toko = 'Jl. Log'")}, true);
        const QString dir = QFileInfo(dbPath()).path();
        const QString contentBefore = dump(dbPath());
        const QStringList dataFolder = folderState(dir);
        const QStringList besideChosen = folderState(folder);
        // Atomic, since the hook may be called off the window's thread.
        std::atomic<int> pressed{0};
        // Presses Batal from inside the work, once the named step is reached and a progress dialog
        // exists.
        BackupController::setFaultHook([&](const QString &at) {
            if (at == step && dialogs.lastBatal) {
                ++pressed;
                dialogs.lastBatal();
            }
        });
        // The hook is removed however the slot ends.
        auto unhook = qScopeGuard([] { BackupController::setFaultHook({}); });

        dialogs.fileAnswers << chosen;
        dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        // Batal was pressed exactly once, so the step was reached.
        QCOMPARE(pressed.load(), 1);
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join('\n')));
        QVERIFY(!dialogs.askedKind("confirm"));
        QCOMPARE(m_exits, 0);
        QVERIFY(DatabaseHelper::instance().isOpen());
        // The data folder is exactly as before: names, sizes and change times.
        QCOMPARE(folderState(dir), dataFolder);
        QCOMPARE(folderState(folder), besideChosen);
        QCOMPARE(dump(dbPath()), contentBefore);
        // The next start finds nothing of the restore either.
        DatabaseHelper::instance().close();
        RestoreSwap::forgetFinishedForTests();
        QCOMPARE(dump(dbPath()), contentBefore);
        QVERIFY(leftovers(dir).isEmpty());
        QVERIFY(keptCopies(dir).isEmpty());
    }

    void restoreCancelled_data()
    {
        QTest::addColumn<bool>("chooseFile");
        QTest::newRow("no file chosen") << false;
        QTest::newRow("Batal in the warning") << true;
    }
    void restoreCancelled()
    {
        QFETCH(bool, chooseFile);
        TestEnv env;
        OwnerSession::masukOwner();
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("X"));
        const QByteArray before = fileHash(dbPath());
        if (chooseFile)
            env.dialogs.fileAnswers << chosen;
        // Only reached in the second row, where the warning is refused.
        env.dialogs.confirmAnswers << false;
        QCoro::waitFor(controller()->restoreDatabase());

        QVERIFY(env.snacks.isEmpty());
        // The warning comes only after a file was chosen.
        QCOMPARE(env.dialogs.log.contains(QStringLiteral("confirm:Peringatan Restore!")), chooseFile);
        QCOMPARE(m_exits, 0);
        QVERIFY(DatabaseHelper::instance().isOpen());
        QCOMPARE(fileHash(dbPath()), before);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        // The database still takes writes.
        addGoods(db(), QStringLiteral("MASIH"), 1);
    }

    void restoreCopyFails_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("while copying") << "salin";
        QTest::newRow("while replacing") << "ganti";
    }
    void restoreCopyFails()
    {
        QFETCH(QString, step);
        TestEnv env;
        OwnerSession::masukOwner();
        fillShop(db());
        const QString content = dump(dbPath());
        // After this the live file's bytes change only if a restore step writes into it.
        db().checkpoint(); // a restore checkpoints the live file before it keeps a copy of it
        const QByteArray before = fileHash(dbPath());
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("X"));
        // Throws at the named step instead of letting it run.
        BackupController::setFaultHook([step](const QString &at) {
            if (at == step)
                throw std::runtime_error("Input/output error");
        });
        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());

        QCOMPARE(env.snackTexts(), QStringList{"Error|Gagal memulihkan database: Input/output error"});
        QCOMPARE(m_exits, 0);
        QVERIFY(!env.dialogs.log.contains(QStringLiteral("message:Restore Berhasil")));
        // A swap holds the old file in rollback mode and gives it back in WAL mode: its header
        // moved, its content (below) did not.
        if (step == QLatin1String("salin"))
            QCOMPARE(fileHash(dbPath()), before);
        else {
            QFile f(dbPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray header = f.read(20);
            // Byte 18 of an SQLite header is the file format write version: 2 means WAL, 1 the
            // rollback journal.
            QCOMPARE(int(header.at(18)), 2); // WAL
        }
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        // No rollback journal is left either.
        QVERIFY(!QFile::exists(dbPath() + "-journal"));
        // The next use of the database opens the old file again.
        QVERIFY(!DatabaseHelper::instance().isLockedForRestore());
        QCOMPARE(dump(dbPath()), content);
        // The 40 products fillShop added.
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang").toInt(), 40);
    }

    // A shop whose own file is broken can still put its backup back: from the login, with the
    // PIN of an owner that the chosen file holds. The settings' restore refuses there, as
    // nobody's account can be read.
    void restoreOverADamagedDatabase_data()
    {
        // "-" makes the prompt return no PIN at all.
        QTest::addColumn<QString>("pin"); // "-" for a prompt left without a PIN
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("snack");
        QTest::newRow("the file's owner PIN") << kOwnerPin << true << "";
        QTest::newRow("a wrong PIN") << "9999" << false
                                     << "PIN Owner Salah|PIN bukan PIN Owner di file cadangan ini. Tidak ada data yang "
                                        "diubah.";
        // The cashier's PIN is in the file but is not an owner's PIN.
        QTest::newRow("the PIN of a cashier in the file") << "5555" << false
                                                          << "PIN Owner Salah|PIN bukan PIN Owner di file cadangan "
                                                             "ini. Tidak ada data yang diubah.";
        QTest::newRow("prompt left") << "-" << false << "";
    }
    void restoreOverADamagedDatabase()
    {
        QFETCH(QString, pin);
        QFETCH(bool, restored);
        QFETCH(QString, snack);
        TestEnv env;
        // A session whose user id is in neither file.
        OwnerSession::tulisSesi(QStringLiteral("owner-id"), QStringLiteral("Owner Toko"), QStringLiteral("OWNER"));
        QDir().mkpath(QFileInfo(dbPath()).path());
        {
            QFile broken(dbPath());
            QVERIFY(broken.open(QIODevice::WriteOnly));
            // 8192 bytes that are not an SQLite database.
            broken.write(QByteArray(8192, '\x01'));
        }
        // Opening the live database now throws.
        QVERIFY_THROWS_EXCEPTION(DbError, db());
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("SELAMAT"));
        {
            Database f;
            f.open(chosen);
            // A cashier with PIN 5555, so a PIN that is in the file but not the owner's can be
            // tried.
            f.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, pin) "
                      "VALUES ('kasir', 't', 'd', 'kasir', '', 'Kasir', 'STAFF', ?)",
                      {PinHash::hash(QStringLiteral("5555"), 1000)});
        }

        // The settings' restore cannot check anyone's rights on a broken file.
        env.dialogs.fileAnswers << chosen;
        QCoro::waitFor(controller()->restoreDatabase());
        // The settings' restore stops at the rights check, before its warning.
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Akses Ditolak 🔒|Gagal memeriksa hak akses")});
        env.snacks.clear();
        env.dialogs.fileAnswers.clear();

        int asked = 0;
        // Counts prompts; "-" answers with no PIN.
        BackupController::setPinPrompt([&]() -> std::optional<QString> {
            ++asked;
            if (pin == "-")
                return std::nullopt;
            return pin;
        });
        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(BackupController::restoreDatabaseRusak());
        BackupController::setPinPrompt({});
        // The prompt is shown once per attempt.
        QCOMPARE(asked, 1);
        QCOMPARE(m_exits, restored ? 1 : 0);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        if (!restored) {
            QCOMPARE(env.snackTexts(), snack.isEmpty() ? QStringList() : QStringList{snack});
            // The broken file keeps its bytes when the restore does not happen.
            QCOMPARE(fileHash(dbPath()), QCryptographicHash::hash(QByteArray(8192, '\x01'), QCryptographicHash::Sha256));
            QVERIFY(keptCopies(QFileInfo(dbPath()).path()).isEmpty());
            return;
        }
        QCOMPARE(env.snackTexts().size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Data Lama Disimpan"));
        // The broken file is kept as it was.
        const QStringList kept = keptCopies(QFileInfo(dbPath()).path());
        QCOMPARE(kept.size(), 1);
        // The kept copy holds the broken file's bytes unchanged.
        QCOMPARE(fileHash(QFileInfo(dbPath()).dir().filePath(kept.first())),
                 QCryptographicHash::hash(QByteArray(8192, '\x01'), QCryptographicHash::Sha256));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("SELAMAT"));
    }

    // The PIN asked for over a damaged file is counted against the account of the file's owner,
    // like that owner's own sign-in: five wrong ones hold that account back, and no other.
    void damagedFileRestoreCountsAgainstTheOwnersAccount()
    {
        TestEnv env;
        QDir().mkpath(QFileInfo(dbPath()).path());
        {
            QFile broken(dbPath());
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(8192, '\x01'));
        }
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("SELAMAT"));
        int asked = 0;
        BackupController::setPinPrompt([&]() -> std::optional<QString> {
            ++asked;
            return QStringLiteral("9999");
        });
        // Six attempts with a wrong PIN.
        for (int i = 0; i < 6; ++i) {
            env.dialogs.fileAnswers << chosen;
            QCoro::waitFor(BackupController::restoreDatabaseRusak());
        }
        BackupController::setPinPrompt({});
        // Only five prompts: the sixth attempt is refused before asking.
        QCOMPARE(asked, 5);
        const QString wait = QStringLiteral("Terlalu banyak PIN salah. Coba lagi dalam 30 detik.");
        // The first four wrong-PIN snacks are skipped; the fifth wrong PIN reports the wait, and
        // the sixth is refused with the same wait.
        QCOMPARE(env.snackTexts().mid(4), (QStringList{"PIN Owner Salah|" + wait, "Akses Ditolak 🔒|" + wait}));
        QCOMPARE(m_exits, 0);
        // Only the account of the file's owner is held back.
        QVERIFY(PinThrottle::sisaDetik(QStringLiteral("owner-lama")) > 0);
        QCOMPARE(PinThrottle::sisaDetik(QStringLiteral("kasir")), 0);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
    }

    // A copy taken of a WAL-mode file while its writer was open holds part of its data in the
    // -wal file beside it; the restore reads both and leaves nothing of its own behind.
    void restoreOfAWalCopyComesWhole()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        // The source sits in a folder of its own, apart from the chosen copy.
        const QString source = env.path(QStringLiteral("hp/sumber.db"));
        QDir().mkpath(QFileInfo(source).path());
        makeShopFile(source, 7, QStringLiteral("AWAL"));
        sqlite3 *writer = nullptr;
        QCOMPARE(sqlite3_open(source.toUtf8().constData(), &writer), SQLITE_OK);
        QCOMPARE(sqlite3_exec(writer,
                              "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                              "UPDATE table_barang SET kode_item = 'DI-WAL'",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        const QString chosen = env.path(QStringLiteral("Backup_WAL.db"));
        // Copied while the writer is open, so the copy's -wal holds the change.
        QVERIFY(QFile::copy(source, chosen));
        QVERIFY(QFile::copy(source + "-wal", chosen + "-wal"));
        // Closing the writer leaves the copy and its -wal untouched.
        sqlite3_close(writer);

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        QCoro::waitFor(controller()->restoreDatabase());
        QCOMPARE(m_exits, 1);
        const QString dir = QFileInfo(dbPath()).path();
        QVERIFY2(leftovers(dir).isEmpty(), qPrintable(leftovers(dir).join(' ')));
        // No -wal is left beside the restored database.
        QVERIFY(!QFile::exists(dbPath() + "-wal"));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DI-WAL"));
    }
};

int main(int argc, char **argv)
{
    // The restore's kill table runs the program's restore in a child process of this one.
    if (argc == 5 && qstrcmp(argv[1], "--anak-restore") == 0) {
        // The child needs only a core application for the restore's event loop.
        QCoreApplication app(argc, argv);
        return restoreChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestBackupController test;
    // Lets QtTest find files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_backup_controller.moc"
