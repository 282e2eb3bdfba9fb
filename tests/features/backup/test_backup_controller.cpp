#include "core/database/database_helper.h"
#include "features/backup/controllers/backup_controller.h"
#include "owner_session.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

// Records what the scripted dialogs were asked, beyond the titles.
class Dialogs2 : public ScriptedDialogs {
public:
    struct Asked {
        QString kind, title, text, ok, cancel;
        QStringList extensions;
        bool destructive = false;
    };
    QList<Asked> asked;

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
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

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
    Database db;
    db.open(path);
    QStringList out;
    out << QStringLiteral("user_version=%1").arg(db.userVersion());
    const RowSet tables =
        db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (size_t t = 0; t < tables.size(); ++t) {
        const QString name = tables.value(t, 0).toString();
        out << QStringLiteral("## ") + tables.value(t, 1).toString();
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

void addGoods(Database &db, const QString &kode, double price)
{
    const QString id = newId();
    db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                              "satuan_dasar, stok, harga_modal, created_at) VALUES (?, 'T', 'T-UTAMA', ?, ?, 'PCS', "
                              "12.5, ?, '2025-01-31T14:05:00.000')"),
               {id, kode, QStringLiteral("Barang ") + kode, price * 0.8});
    db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, harga_jual) VALUES (?, "
                              "'T', 'T-UTAMA', ?, ?)"),
               {newId(), id, price});
}

void fillShopRows(Database &db)
{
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
    db.transaction([&] { fillShopRows(db); });
}

// A database file of this program in schema version `version`, with one marker product.
void makeShopFile(const QString &path, int version, const QString &marker)
{
    QFile::remove(path);
    Database db;
    db.open(path);
    db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    for (const QString &sql : DatabaseHelper::createStatements())
        db.execute(sql);
    db.execute(QStringLiteral("INSERT INTO table_pengaturan (id, id_tenant, id_device, nama_toko) VALUES (?, "
                              "'08555', 'KASIR-UTAMA', 'Toko Lama')"),
               {newId()});
    db.execute(QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role) "
                              "VALUES (?, '08555', 'KASIR-UTAMA', 'admin', '', 'Owner Lama', 'OWNER')"),
               {newId()});
    addGoods(db, marker, 7000);
    db.setUserVersion(version);
    db.close();
}

QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
}

// The copies of replaced database files kept beside the database.
QStringList keptCopies(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("lumbra_universal_v2_sebelum_restore_*.db")}, QDir::Files);
}

} // namespace

class TestBackupController : public QObject {
    Q_OBJECT

    int m_exitCode = -1;
    int m_exits = 0;

    BackupController *controller() { return Registry::put<BackupController>(); }
    Database &db() { return DatabaseHelper::instance().database(); }
    QString dbPath() const { return DatabaseHelper::instance().filePath(); }

private slots:
    void init()
    {
        m_exitCode = -1;
        m_exits = 0;
        BackupController::setExitHandler([this](int code) {
            m_exitCode = code;
            ++m_exits;
        });
        BackupController::setFaultHook({});
    }
    void cleanup()
    {
        BackupController::setExitHandler({});
        BackupController::setFaultHook({});
        DatabaseHelper::instance().unlockAfterRestoreForTests();
    }

    void suggestedName_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("name");
        QTest::newRow("afternoon") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 59))
                                   << "Backup_Tendrel_20250131_1405.db";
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
        db();
        Clock::set(at);
        controller()->backupDatabase(); // cancelled in the save dialog
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked[0].kind, QStringLiteral("save"));
        QCOMPARE(dialogs.asked[0].title, QStringLiteral("Simpan File Backup Database"));
        QCOMPARE(dialogs.asked[0].text, name);
        QCOMPARE(dialogs.asked[0].extensions, QStringList{"db"});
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
        env.dialogs.fileAnswers << target;
        controller()->backupDatabase();

        QCOMPARE(env.snackTexts(),
                 QStringList{QStringLiteral("Berhasil!|Database aman. Berhasil dicadangkan ke:\n") + target});
        QCOMPARE(env.snacks[0].tone, Tone::Green);
        QCOMPARE(env.snacks[0].durationMs, 5000);
        QCOMPARE(dump(target), dump(dbPath()));
        QCOMPARE(BackupController::checkBackupFile(target), QString());
        // The database stayed open and usable.
        QVERIFY(DatabaseHelper::instance().isOpen());
        addGoods(db(), QStringLiteral("SETELAH"), 1);
        QVERIFY(leftovers(env.root()).isEmpty());
    }

    void backupWhileAnotherConnectionWrites()
    {
        TestEnv env;
        fillShop(db());
        const QString committed = dump(dbPath());

        // Another connection is in the middle of a write that is not committed yet.
        Database other;
        other.open(dbPath());
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < 30; ++i)
            addGoods(other, QStringLiteral("BELUM-%1").arg(i), 5);

        const QString target = env.path(QStringLiteral("b1.db"));
        env.dialogs.fileAnswers << target;
        controller()->backupDatabase();
        other.execute(QStringLiteral("COMMIT"));

        QVERIFY2(env.hasSnack(QStringLiteral("Berhasil!")), qPrintable(env.snackTexts().join('\n')));
        QCOMPARE(dump(target), committed);
        QVERIFY(dump(dbPath()) != committed);
    }

    void backupWhileAWriteHoldsTheFile()
    {
        TestEnv env;
        fillShop(db());
        const QString committed = dump(dbPath());
        const QString target = env.path(QStringLiteral("kemarin.db"));
        makeShopFile(target, 7, QStringLiteral("KEMARIN"));
        const QByteArray before = fileHash(target);

        // A large write of another connection has spilled uncommitted pages into the file
        // itself: a byte copy now would hold half a transaction.
        Database other;
        other.open(dbPath());
        other.execute(QStringLiteral("PRAGMA cache_size = 2"));
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        for (int i = 0; i < 400; ++i)
            addGoods(other, QStringLiteral("TUMPAH-%1").arg(i), 5);

        env.dialogs.fileAnswers << target;
        controller()->backupDatabase();
        other.execute(QStringLiteral("ROLLBACK"));

        QCOMPARE(env.snacks.size(), 1);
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
        const QString path = dbPath();
        std::thread writer([&] {
            Database w;
            w.open(path);
            while (!stop) {
                w.transaction([&] { addGoods(w, QStringLiteral("W-%1").arg(written.load()), 3); });
                ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QStringList failures;
        for (int i = 0; i < 5; ++i) {
            const QString target = env.path(QStringLiteral("w%1.db").arg(i));
            env.dialogs.fileAnswers << target;
            env.snacks.clear();
            controller()->backupDatabase();
            if (!env.hasSnack(QStringLiteral("Berhasil!"))) {
                failures << env.snackTexts();
                continue;
            }
            if (!BackupController::checkBackupFile(target).isEmpty())
                failures << BackupController::checkBackupFile(target);
            Database copy;
            copy.open(target);
            const qint64 goods = copy.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toLongLong();
            const qint64 prices = copy.scalar(QStringLiteral("SELECT count(*) FROM table_harga")).toLongLong();
            if (goods != prices)
                failures << QStringLiteral("%1 goods, %2 prices").arg(goods).arg(prices);
        }
        stop = true;
        writer.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(written > 0);
    }

    void backupWithoutDatabaseFile()
    {
        TestEnv env;
        QVERIFY(!QFile::exists(dbPath()));
        controller()->backupDatabase();
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Gagal|File database tidak ditemukan di: ") + dbPath()});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QCOMPARE(env.snacks[0].durationMs, 4000);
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
        if (how == "noFolder")
            target = env.path(QStringLiteral("tidak/ada/b.db"));
        else if (how == "self")
            target = dbPath();
        else
            BackupController::setFaultHook([](const QString &step) {
                if (step == QLatin1String("salin"))
                    throw std::runtime_error("disk penuh");
            });
        const QByteArray before = fileHash(target);
        const QByteArray dbBefore = fileHash(dbPath());
        const QString contentBefore = dump(dbPath());

        env.dialogs.fileAnswers << target;
        controller()->backupDatabase();

        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
        QVERIFY2(env.snacks[0].message.startsWith(QStringLiteral("Gagal melakukan backup: ")),
                 qPrintable(env.snacks[0].message));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        if (how == "fault")
            QCOMPARE(env.snacks[0].message, QStringLiteral("Gagal melakukan backup: disk penuh"));
        QCOMPARE(fileHash(target), before);
        QCOMPARE(fileHash(dbPath()), dbBefore);
        QVERIFY(leftovers(env.root()).isEmpty());
        // The running program keeps its data.
        QCOMPARE(dump(dbPath()), contentBefore);
        addGoods(db(), QStringLiteral("LANJUT"), 1);
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang WHERE kode_item = 'LANJUT'").toInt(), 1);
    }

    void restoreOlderBackupThenStartAgain()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("Backup_Tendrel_20240101_0800.db"));
        makeShopFile(chosen, 6, QStringLiteral("DARI-BACKUP"));
        const QString backupContent = dump(chosen);

        dialogs.fileAnswers << chosen;
        dialogs.confirmAnswers << true;
        const QString oldContent = dump(dbPath());
        controller()->restoreDatabase();

        // The replaced file stays beside the database, and the snack bar names it.
        const QStringList kept = keptCopies(QFileInfo(dbPath()).path());
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(dbPath()).dir().filePath(kept.first());
        QCOMPARE(dump(keptPath), oldContent);
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Data Lama Disimpan"));
        QVERIFY(env.snacks[0].message.endsWith(QDir::toNativeSeparators(keptPath)));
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
        QCOMPARE(dialogs.asked[2].text,
                 QStringLiteral("Database berhasil dipulihkan. Aplikasi akan ditutup, silakan buka ulang."));
        QCOMPARE(dialogs.asked[2].ok, QStringLiteral("Tutup Aplikasi"));
        QCOMPARE(m_exits, 1);
        QCOMPARE(m_exitCode, 0);

        // Until the program ends nothing opens the database again.
        QVERIFY(!DatabaseHelper::instance().isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::instance().database());
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::getTenantAndDevice());
        QCOMPARE(dump(dbPath()), backupContent);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());

        // The next start opens the restored data and migrates it to version 7.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().userVersion(), 7);
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang").toInt(), 1);
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DARI-BACKUP"));
        QCOMPARE(DatabaseHelper::getTenantAndDevice().value("id_device").toString(), QStringLiteral("08555-UTAMA"));
    }

    void restoreRefusesFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("truncated database") << "truncated";
        QTest::newRow("damaged pages") << "damaged";
        QTest::newRow("foreign sqlite file") << "foreign";
        QTest::newRow("later schema version") << "future";
        QTest::newRow("schema version 0") << "zero";
        QTest::newRow("file vanished") << "missing";
        QTest::newRow("only users and settings") << "bare";
        QTest::newRow("without the goods tables") << "nogoods";
        QTest::newRow("owner deleted") << "noowner";
        QTest::newRow("owner switched off") << "owneroff";
    }
    void restoreRefusesFilesThatAreNotOurs()
    {
        QFETCH(QString, kind);
        TestEnv env;
        OwnerSession::masukOwner();
        Dialogs2 dialogs;
        Dialogs::setPort(&dialogs);
        fillShop(db());
        const QString chosen = env.path(QStringLiteral("pilihan.db"));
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
            foreign.setUserVersion(3);
        } else if (kind == "future") {
            makeShopFile(chosen, 8, QStringLiteral("X"));
        } else if (kind == "zero") {
            makeShopFile(chosen, 0, QStringLiteral("X"));
        } else if (kind == "bare") {
            Database bare;
            bare.open(chosen);
            bare.execute(DatabaseHelper::createTableSql(QStringLiteral("users")));
            bare.execute(DatabaseHelper::createTableSql(QStringLiteral("table_pengaturan")));
            bare.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role) "
                         "VALUES ('u', 't', 'd', 'admin', '', 'Owner', 'OWNER')");
            bare.setUserVersion(7);
        } else if (kind == "nogoods") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            Database f;
            f.open(chosen);
            f.execute("PRAGMA foreign_keys = OFF");
            for (const char *t : {"table_harga", "table_kemasan", "table_varian_topping", "table_barang"})
                f.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
        } else if (kind == "noowner" || kind == "owneroff") {
            makeShopFile(chosen, 7, QStringLiteral("X"));
            Database f;
            f.open(chosen);
            f.execute(kind == "noowner" ? "UPDATE users SET deleted_at = '2025-01-01T00:00:00.000'"
                                        : "UPDATE users SET status_user = 0");
        }
        const QByteArray before = fileHash(dbPath());
        const QString contentBefore = dump(dbPath());

        dialogs.fileAnswers << chosen;
        dialogs.confirmAnswers << true;
        controller()->restoreDatabase();

        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        if (kind == "missing")
            QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Gagal memulihkan database: ")));
        else
            QVERIFY2(env.snacks[0].message.startsWith(
                         QStringLiteral("Gagal memulihkan database: File bukan backup database yang valid")),
                     qPrintable(env.snacks[0].message));
        QVERIFY(!dialogs.askedKind("confirm"));
        QVERIFY(!dialogs.askedKind("message"));
        QCOMPARE(m_exits, 0);
        QCOMPARE(fileHash(dbPath()), before);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        QVERIFY(DatabaseHelper::instance().isOpen());
        QCOMPARE(dump(dbPath()), contentBefore);
        QVERIFY(keptCopies(QFileInfo(dbPath()).path()).isEmpty());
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
        env.dialogs.confirmAnswers << false;
        controller()->restoreDatabase();

        QVERIFY(env.snacks.isEmpty());
        QCOMPARE(env.dialogs.log.contains(QStringLiteral("confirm:Peringatan Restore!")), chooseFile);
        QCOMPARE(m_exits, 0);
        QVERIFY(DatabaseHelper::instance().isOpen());
        QCOMPARE(fileHash(dbPath()), before);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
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
        const QByteArray before = fileHash(dbPath());
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("X"));
        BackupController::setFaultHook([step](const QString &at) {
            if (at == step)
                throw std::runtime_error("Input/output error");
        });
        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        controller()->restoreDatabase();

        QCOMPARE(env.snackTexts(), QStringList{"Error|Gagal memulihkan database: Input/output error"});
        QCOMPARE(m_exits, 0);
        QVERIFY(!env.dialogs.log.contains(QStringLiteral("message:Restore Berhasil")));
        QCOMPARE(fileHash(dbPath()), before);
        QVERIFY(leftovers(QFileInfo(dbPath()).path()).isEmpty());
        // The next use of the database opens the old file again.
        QVERIFY(!DatabaseHelper::instance().isLockedForRestore());
        QCOMPARE(dump(dbPath()), content);
        QCOMPARE(db().scalar("SELECT count(*) FROM table_barang").toInt(), 40);
    }

    void restoreOverADamagedDatabase()
    {
        // A shop whose own file is broken can still put its backup back.
        TestEnv env;
        OwnerSession::tulisSesi(QStringLiteral("owner-id"), QStringLiteral("Owner Toko"), QStringLiteral("OWNER"));
        QDir().mkpath(QFileInfo(dbPath()).path());
        {
            QFile broken(dbPath());
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(8192, '\x01'));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, db());
        const QString chosen = env.path(QStringLiteral("b.db"));
        makeShopFile(chosen, 7, QStringLiteral("SELAMAT"));
        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        controller()->restoreDatabase();

        QCOMPARE(env.snackTexts().size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Data Lama Disimpan"));
        QCOMPARE(m_exits, 1);
        // The broken file is kept as it was.
        const QStringList kept = keptCopies(QFileInfo(dbPath()).path());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileHash(QFileInfo(dbPath()).dir().filePath(kept.first())),
                 QCryptographicHash::hash(QByteArray(8192, '\x01'), QCryptographicHash::Sha256));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("SELAMAT"));
    }

    // A copy taken of a WAL-mode file while its writer was open holds part of its data in the
    // -wal file beside it; the restore reads both and leaves nothing of its own behind.
    void restoreOfAWalCopyComesWhole()
    {
        TestEnv env;
        OwnerSession::masukOwner();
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
        QVERIFY(QFile::copy(source, chosen));
        QVERIFY(QFile::copy(source + "-wal", chosen + "-wal"));
        sqlite3_close(writer);

        env.dialogs.fileAnswers << chosen;
        env.dialogs.confirmAnswers << true;
        controller()->restoreDatabase();
        QCOMPARE(m_exits, 1);
        const QString dir = QFileInfo(dbPath()).path();
        QVERIFY2(leftovers(dir).isEmpty(), qPrintable(leftovers(dir).join(' ')));
        QVERIFY(!QFile::exists(dbPath() + "-wal"));
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(db().scalar("SELECT kode_item FROM table_barang").toString(), QStringLiteral("DI-WAL"));
    }
};

QTEST_GUILESS_MAIN(TestBackupController)
#include "test_backup_controller.moc"
