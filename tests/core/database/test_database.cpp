#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "test_env.h"

#include <QFile>
#include <QMutex>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Expected columns of schema 7, written from the table layouts:
// "name TYPE [NN] [PK] [=default]" separated by ';'.
const QMap<QString, QString> &expectedSchema()
{
    // Built once on first call and shared by the data function and the test. Each value must equal
    // describeColumns' output character for character: columns in declared order, defaults as
    // SQLite keeps their text with quotes, so DEFAULT 'RETAIL' reads ='RETAIL' and DEFAULT NULL
    // reads =NULL. Key columns carry PK and never NN.
    static const QMap<QString, QString> s = {
        {"table_barang",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;kode_item TEXT NN;nama_barang TEXT NN;kategori TEXT;"
         "supplier TEXT;merk TEXT;tipe_item TEXT ='RETAIL';is_track_stok INTEGER =1;allow_desimal INTEGER =0;"
         "image_path TEXT;expired_date TEXT;satuan_dasar TEXT NN;stok REAL =0;stok_minimal REAL =0;"
         "harga_modal REAL =0;status_jual INTEGER =1;is_poin_aktif INTEGER =1;created_at TEXT;updated_at TEXT;"
         "deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_kemasan",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;id_barang TEXT NN;nama_kemasan TEXT NN;"
         "faktor_konversi REAL NN;barcode TEXT;created_at TEXT;updated_at TEXT;deleted_at TEXT =NULL;"
         "is_sync INTEGER =0"},
        {"table_harga",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;id_barang TEXT NN;id_kemasan TEXT =NULL;"
         "tipe_pelanggan TEXT ='ECER';min_qty REAL =1;harga_jual REAL NN;created_at TEXT;updated_at TEXT;"
         "deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_varian_topping",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;id_barang TEXT NN;kategori_varian TEXT NN;"
         "nama_varian TEXT NN;harga_tambahan REAL =0;created_at TEXT;updated_at TEXT;deleted_at TEXT =NULL;"
         "is_sync INTEGER =0"},
        {"table_transaksi",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;no_faktur TEXT NN;tanggal TEXT NN;id_member TEXT;"
         "nama_member TEXT;nama_kasir TEXT ='-';tipe_pesanan TEXT ='REGULAR';sales_id TEXT =NULL;"
         "nama_sales TEXT =NULL;outlet_id TEXT =NULL;order_status TEXT ='completed';total_item INTEGER NN;"
         "total_qty REAL NN;grand_total REAL NN;bayar REAL NN;kembalian REAL NN;catatan TEXT;created_at TEXT NN;"
         "updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_detail_transaksi",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;id_transaksi TEXT NN;id_barang TEXT NN;"
         "catatan_item TEXT;varian_terpilih TEXT;is_obral INTEGER =0;qty REAL NN;satuan TEXT NN;"
         "harga_jual REAL NN;harga_modal REAL =0;diskon REAL =0;subtotal REAL NN;created_at TEXT;"
         "updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_member",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;no_wa TEXT NN;nama_member TEXT NN;alamat_member TEXT;"
         "kategori_member TEXT NN;total_belanja REAL =0;poin_member INTEGER =0;kasbon_member REAL =0;"
         "limit_kasbon REAL =0;created_at TEXT;updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_riwayat_stok",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;id_barang TEXT NN;jenis_transaksi TEXT NN;qty REAL =0;"
         "satuan TEXT NN;no_transaksi TEXT;keterangan TEXT;masuk REAL =0;keluar REAL =0;saldo REAL =0;"
         "stok_akhir REAL =0;created_at TEXT;updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_pengaturan",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;nama_toko TEXT;alamat_toko TEXT;no_wa_toko TEXT;"
         "no_wa_bos TEXT;kelipatan_poin REAL =100000;nilai_tukar_poin REAL =100;pesan_struk TEXT;"
         "ukuran_printer TEXT ='58';pin_pairing TEXT;created_at TEXT;updated_at TEXT;is_sync INTEGER =0"},
        {"users",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;username TEXT NN;password TEXT NN;nama_lengkap TEXT NN;"
         "role TEXT NN;jabatan TEXT;pin TEXT;status_user INTEGER =1;hak_akses TEXT ='{}';created_at TEXT;"
         "updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_pengeluaran",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;tanggal TEXT NN;keterangan TEXT NN;nominal REAL NN;"
         "created_at TEXT NN;updated_at TEXT;deleted_at TEXT =NULL;is_sync INTEGER =0"},
        {"table_riwayat_kasbon",
         "id TEXT PK;id_tenant TEXT NN;id_device TEXT NN;no_ref TEXT NN;tanggal TEXT NN;id_member TEXT NN;"
         "nominal_bayar REAL NN;created_at TEXT NN;is_sync INTEGER =0;id_member_row TEXT"},
    };
    return s;
}

QString describeColumns(Database &db, const QString &table)
{
    QStringList cols;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        QString d = c.value("name").toString() + QLatin1Char(' ') + c.value("type").toString();
        // NN is written only for columns outside the key; for id TEXT PRIMARY KEY the row has pk 1
        // and the result is just "id TEXT PK".
        if (c.value("notnull").toInt() && !c.value("pk").toInt())
            d += QStringLiteral(" NN");
        if (c.value("pk").toInt())
            d += QStringLiteral(" PK");
        // dflt_value is the default's text as written, so DEFAULT NULL comes back as the text NULL
        // and prints =NULL; a column with no default gives a null value and adds nothing.
        if (!c.value("dflt_value").isNull())
            d += QStringLiteral(" =") + c.value("dflt_value").toString();
        cols << d;
    }
    // Example: a table (a TEXT PRIMARY KEY, b REAL DEFAULT 0) yields "a TEXT PK;b REAL =0".
    return cols.join(QLatin1Char(';'));
}

QStringList foreignKeys(Database &db, const QString &table)
{
    QStringList out;
    // Each foreign key becomes from->table.to plus its ON DELETE action, for example
    // id_barang->table_barang.id CASCADE; a table with none yields an empty list.
    for (const QVariantMap &f : db.rawQuery(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table)))
        out << QStringLiteral("%1->%2.%3 %4")
                   .arg(f.value("from").toString(), f.value("table").toString(), f.value("to").toString(),
                        f.value("on_delete").toString());
    // Sorted so the order the keys were declared in does not matter to the comparison.
    out.sort();
    return out;
}

// Writes an old-version file the way older installations left it.
void writeOldFile(const QString &path, int version, bool withJabatan, bool withExpenseTables,
                  const QString &deviceId)
{
    // A plain Database, not the helper, so no upgrade step, seed row or index check runs while the
    // old file is built.
    Database db;
    db.open(path);
    // These eight tables take today's create statements; the upgrade steps under test are expected
    // to leave them as they are.
    for (const char *table : {"table_barang", "table_kemasan", "table_harga", "table_varian_topping",
                                 "table_transaksi", "table_detail_transaksi", "table_member",
                                 "table_riwayat_stok"})
        db.execute(DatabaseHelper::createTableSql(table));
    // Settings as before version 6: no pin_pairing column.
    db.execute("CREATE TABLE table_pengaturan (id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, "
               "nama_toko TEXT, alamat_toko TEXT, no_wa_toko TEXT, no_wa_bos TEXT, kelipatan_poin REAL DEFAULT 100000, "
               "nilai_tukar_poin REAL DEFAULT 100, pesan_struk TEXT, ukuran_printer TEXT DEFAULT '58', "
               "created_at TEXT, updated_at TEXT, is_sync INTEGER DEFAULT 0)");
    // %1 becomes the jabatan column or nothing, so the version 5 step meets both a file without
    // the column and one where it already exists.
    db.execute(QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, "
                              "username TEXT NOT NULL, password TEXT NOT NULL, nama_lengkap TEXT NOT NULL, "
                              "role TEXT NOT NULL, %1pin TEXT, status_user INTEGER DEFAULT 1, "
                              "hak_akses TEXT DEFAULT '{}', created_at TEXT, updated_at TEXT, "
                              "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0)")
                   .arg(withJabatan ? QStringLiteral("jabatan TEXT, ") : QString()));
    // Without these tables the version 4 step has to create both.
    if (withExpenseTables) {
        db.execute(DatabaseHelper::createTableSql("table_pengeluaran"));
        // The book's repayments as files before version 8 hold them: by number only.
        db.execute("CREATE TABLE table_riwayat_kasbon (id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, "
                   "id_device TEXT NOT NULL, no_ref TEXT NOT NULL, tanggal TEXT NOT NULL, id_member TEXT NOT NULL, "
                   "nominal_bayar REAL NOT NULL, created_at TEXT NOT NULL, is_sync INTEGER DEFAULT 0)");
        // One repayment row, so the test can see what the version 8 step leaves in the new column
        // for rows already there.
        db.execute("INSERT INTO table_riwayat_kasbon (id, id_tenant, id_device, no_ref, tanggal, id_member, "
                   "nominal_bayar, created_at) VALUES ('k1','0811111','x','CR-1','2025-01-01','0812',5000,'2025-01-01')");
    }
    // deviceId is the value the version 7 step may rewrite; the tenant written here is what the
    // expected rewritten id_device starts with.
    db.execute("INSERT INTO table_pengaturan (id, id_tenant, id_device, nama_toko) VALUES (?,?,?,?)",
               {"p1", "0811111", deviceId, "Toko Lama"});
    db.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role) "
               "VALUES ('u1','0811111','x','budi','h','Budi','STAFF')");
    // Stock 12 lets the test check that a product row comes through every step unchanged.
    db.execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok) "
               "VALUES ('b1','0811111','x','K1','Gula','PCS',12)");
    // The stored user_version decides which steps the helper runs at its next open.
    db.setUserVersion(version);
    db.close();
}

QString dbFile()
{
    return DatabaseHelper::instance().filePath();
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newFileHasSchemaSeven_data();
    void newFileHasSchemaSeven();
    void newFileForeignKeys();
    void indexesCheckedAtOpen();
    void commitsSurviveAPowerCut();
    void seedRows();
    void migrations_data();
    void migrations();
    void versionAboveSevenOpensWithoutSteps();
    void versionSevenPrintsOnlyLocation();
    void poisonedFileIsHealedAtOpen_data();
    void poisonedFileIsHealedAtOpen();
    void failedFirstUpgradeStepCachesNothing();
    void tenantAndDevice();
    void closeThenDatabase();
    void closeBeforeOpenCreatesFile();
    void cascades();
    void purchaseLineBlocksDelete();
    void wrapperTransactionsRollBack();
    void wrapperNestedStatementsKeepTheirValues();
    void wrapperNestedRunOfTheSameStatement();
    void wrapperRejectsOddNames();
    void readerOfABackgroundLoad();
};

void TestDatabase::newFileHasSchemaSeven_data()
{
    QTest::addColumn<QString>("table");
    // One data row per table, named after it, so a mismatch names the table that differs.
    for (auto it = expectedSchema().cbegin(); it != expectedSchema().cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void TestDatabase::newFileHasSchemaSeven()
{
    QFETCH(QString, table);
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    // Each row gets a fresh TestEnv, so the file is new and built by the helper from nothing.
    QCOMPARE(describeColumns(db, table), expectedSchema().value(table));
}

void TestDatabase::newFileForeignKeys()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    // A new file starts at the current schema version.
    QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
    // foreign_keys is a setting of each connection; 1 here shows the helper switched it on for its
    // own.
    QCOMPARE(db.scalar("PRAGMA foreign_keys").toInt(), 1);
    // Every table of the program, the features' own too, and AUTOINCREMENT's counter.
    QStringList tables;
    for (const QVariantMap &r : db.rawQuery("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
        tables << r.value("name").toString();
    // sqlite_sequence is made by SQLite itself once a table declares AUTOINCREMENT, so it joins
    // the program's list.
    QStringList expectedTables = DatabaseHelper::tableNames() + QStringList{"sqlite_sequence"};
    expectedTables.sort();
    QCOMPARE(tables, expectedTables);
    // 17 with sqlite_sequence means tableNames gives 16 names; adding or removing a table means
    // changing this count.
    QCOMPARE(expectedTables.size(), 17);
    QCOMPARE(foreignKeys(db, "table_kemasan"), QStringList{"id_barang->table_barang.id CASCADE"});
    QCOMPARE(foreignKeys(db, "table_harga"),
             (QStringList{"id_barang->table_barang.id CASCADE", "id_kemasan->table_kemasan.id CASCADE"}));
    QCOMPARE(foreignKeys(db, "table_varian_topping"), QStringList{"id_barang->table_barang.id CASCADE"});
    QCOMPARE(foreignKeys(db, "table_riwayat_stok"), QStringList{"id_barang->table_barang.id CASCADE"});
    QCOMPARE(foreignKeys(db, "table_detail_transaksi"), QStringList{"id_transaksi->table_transaksi.id CASCADE"});
    // These tables must carry no foreign key at all.
    for (const char *t : {"table_barang", "table_transaksi", "table_member", "table_pengaturan", "users",
                             "table_pengeluaran", "table_riwayat_kasbon"})
        QVERIFY2(foreignKeys(db, t).isEmpty(), qPrintable(t));
    // The program's own secondary indexes, built with the file.
    QStringList indexes;
    // sql IS NOT NULL leaves out the automatic indexes SQLite makes for PRIMARY KEY and UNIQUE,
    // which have no statement.
    for (const QVariantMap &r : db.rawQuery("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"))
        indexes << r.value("name").toString();
    indexes.sort();
    QStringList expected = DatabaseHelper::indexNames();
    expected.sort();
    QCOMPARE(indexes, expected);
}

void TestDatabase::indexesCheckedAtOpen()
{
    TestEnv env;
    {
        // A file of version 7 from an earlier build: the sale date indexed twice, the rest
        // missing, one of the program's indexes there already.
        Database raw;
        // The file is written before the helper ever opens it, so the helper's open meets these
        // indexes as found.
        raw.open(dbFile());
        for (const QString &sql : DatabaseHelper::createStatements())
            raw.execute(sql);
        // Two indexes on table_transaksi (tanggal) under different names.
        raw.execute("CREATE INDEX idx_riwayat_transaksi_tanggal ON table_transaksi (tanggal)");
        raw.execute("CREATE INDEX idx_laporan_transaksi_tanggal ON table_transaksi (tanggal)");
        raw.execute("CREATE INDEX idx_laporan_kemasan ON table_kemasan (id_barang, nama_kemasan)");
        // Stamped 7, as a file from an earlier build would be.
        raw.setUserVersion(7);
    }
    // This open through the helper is what checks and repairs the indexes.
    Database &db = DatabaseHelper::instance().database();
    // One index on the sale date; every other one the program reads with is in place.
    QCOMPARE(db.scalar("SELECT count(*) FROM pragma_index_list('table_transaksi') l "
                       "JOIN pragma_index_info(l.name) i WHERE i.name = 'tanggal'")
                 .toInt(),
             1);
    // Each of the program's named indexes must exist exactly once after the open.
    for (const QString &name : DatabaseHelper::indexNames())
        QVERIFY2(db.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?", {name}).toInt() == 1,
                 qPrintable(name));
    // The units' index that the report's own covering one replaced is gone.
    QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'idx_laporan_kemasan'").toInt(), 0);
    // The statements that need them use them.
    const QString plan = db.select("EXPLAIN QUERY PLAN SELECT * FROM table_transaksi ORDER BY created_at DESC LIMIT 5")
                             .rows.front()
                             .back()
                             .toString();
    // EXPLAIN QUERY PLAN gives one row per step with the detail text last; only the first row's
    // detail is checked, so the index must show in the first step.
    QVERIFY2(plan.contains("idx_transaksi_created_at"), qPrintable(plan));
    const QString stok =
        db.select("EXPLAIN QUERY PLAN SELECT * FROM table_barang WHERE stok <= 10 ORDER BY stok ASC LIMIT 5")
            .rows.front()
            .back()
            .toString();
    // stok <= 10 with ORDER BY stok must be answered through idx_barang_stok rather than a scan.
    QVERIFY2(stok.contains("idx_barang_stok"), qPrintable(stok));
    // A sale's customer by number, and the sales the cloud has not had yet.
    const std::pair<const char *, const char *> cari[] = {
        {"UPDATE table_member SET poin_member = poin_member + 1 WHERE no_wa = '0811'", "idx_member_no_wa"},
        {"SELECT * FROM table_transaksi WHERE is_sync = 0 AND id_tenant = 'T'", "idx_transaksi_is_sync"},
        {"SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND id_tenant IS NOT 'T'", "idx_transaksi_is_sync"},
        // The report's look-up of units answered by the index alone.
        {"SELECT rowid, id_barang, nama_kemasan, faktor_konversi FROM table_kemasan "
         "WHERE id_barang IN (SELECT value FROM json_each('[\"B1\"]'))",
         "COVERING INDEX idx_laporan_kemasan_faktor"},
    };
    // Each pair is a statement and a text the first plan row must contain; a failure prints the
    // statement with its plan.
    for (const auto &[sql, indeks] : cari) {
        const QString p =
            db.select(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(sql)).rows.front().back().toString();
        QVERIFY2(p.contains(QLatin1String(indeks)), qPrintable(QLatin1String(sql) + QStringLiteral(": ") + p));
    }
}

void TestDatabase::commitsSurviveAPowerCut()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    // The log mode is kept in the file; wal is what lets the reader below read while a write
    // transaction is open.
    QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(db.scalar("PRAGMA synchronous").toInt(), 2); // FULL: every commit syncs the log
    // Checkpoints come from the program's own hook (log_terbatas.h, tested in test_log_bounded),
    // which takes the place of SQLite's automatic one.
    db.transaction([&] {
        db.execute("INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, nominal, "
                   "created_at) VALUES ('P1', 'T', 'D', '2026-12-16', 'Plastik', 500, '2026-12-16')");
    });
    // The commit is still in the -wal file at this point, which is why the copies below need the
    // close or a full checkpoint first.
    QVERIFY(QFileInfo(dbFile() + QStringLiteral("-wal")).size() > 0);

    // A reader's own connection, while the program's is open, and while a write transaction
    // is open on it: it sees the last commit and never waits for the writer.
    db.execute("BEGIN IMMEDIATE");
    // Inside BEGIN IMMEDIATE, which holds the write lock, this change stays uncommitted until the
    // COMMIT below.
    db.execute("UPDATE table_pengeluaran SET nominal = 700 WHERE id = 'P1'");
    {
        Database reader;
        reader.open(dbFile(), Database::Mode::ReadOnly);
        // A busy timeout of 0 makes any lock wait fail at once with SQLITE_BUSY instead of
        // retrying, so a reader that had to wait for the writer throws rather than passing slowly.
        sqlite3_busy_timeout(reader.handle(), 0);
        // 500, the last committed value; the uncommitted 700 is not visible.
        QCOMPARE(reader.scalar("SELECT nominal FROM table_pengeluaran WHERE id = 'P1'").toInt(), 500);
    }
    db.execute("COMMIT");

    // Closing writes the log into the file: the file alone is the whole database, and a
    // reader opened on it alone (no -wal, no -shm) reads it.
    DatabaseHelper::instance().close();
    // After the close the -wal file is gone or empty, so every commit is in the main file.
    QVERIFY(!QFileInfo::exists(dbFile() + QStringLiteral("-wal")) ||
            QFileInfo(dbFile() + QStringLiteral("-wal")).size() == 0);
    const QString alone = env.path(QStringLiteral("alone.db"));
    // Only the main file is copied; the read-only copy must still show 700 and pass
    // integrity_check, which returns the single text ok for a sound file.
    QVERIFY(QFile::copy(dbFile(), alone));
    Database copy;
    copy.open(alone, Database::Mode::ReadOnly);
    QCOMPARE(copy.scalar("SELECT nominal FROM table_pengeluaran WHERE id = 'P1'").toInt(), 700);
    QCOMPARE(copy.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    copy.close();

    // A copy for a backup reads the file after a full checkpoint, with the program's handle open.
    Database &again = DatabaseHelper::instance().database();
    // The helper opens again after the close; this write puts fresh content in the log.
    again.execute("UPDATE table_pengeluaran SET nominal = 900 WHERE id = 'P1'");
    QVERIFY(QFileInfo(dbFile() + QStringLiteral("-wal")).size() > 0);
    // The return value is not used; the test wants the call's effect, an empty -wal file.
    DatabaseHelper::instance().databaseForCopy();
    QCOMPARE(QFileInfo(dbFile() + QStringLiteral("-wal")).size(), 0);
    // QFile::copy does not overwrite an existing file, so the earlier copy is removed first.
    QFile::remove(alone);
    QVERIFY(QFile::copy(dbFile(), alone));
    // The same Database object, closed above, opens the new copy, which must show 900.
    copy.open(alone, Database::Mode::ReadOnly);
    QCOMPARE(copy.scalar("SELECT nominal FROM table_pengeluaran WHERE id = 'P1'").toInt(), 900);
}

void TestDatabase::seedRows()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    const auto settings = db.query("table_pengaturan");
    QCOMPARE(settings.size(), 1);
    const QVariantMap s = settings.first();
    QCOMPARE(s.value("id").toString().size(), 36);
    QCOMPARE(s.value("id_tenant").toString(), QString(DatabaseHelper::kPlaceholderTenant));
    QCOMPARE(s.value("id_tenant").toString().size(), 11);
    // The device id is the placeholder tenant followed by -UTAMA.
    QCOMPARE(s.value("id_device").toString(), QString(DatabaseHelper::kPlaceholderTenant) + "-UTAMA");
    QCOMPARE(s.value("nama_toko").toString(), QString("Warung Saya"));
    QCOMPARE(s.value("kelipatan_poin").toDouble(), 100000.0);
    QCOMPARE(s.value("nilai_tukar_poin").toDouble(), 100.0);
    QCOMPARE(s.value("ukuran_printer").toString(), QString("58"));
    // pin_pairing starts NULL, and the other settings columns hold their schema defaults.
    QVERIFY(s.value("pin_pairing").isNull());
    QCOMPARE(s.value("is_sync").toInt(), 0);

    const auto users = db.query("users");
    QCOMPARE(users.size(), 1);
    const QVariantMap u = users.first();
    QCOMPARE(u.value("username").toString(), QString("admin"));
    QCOMPARE(u.value("nama_lengkap").toString(), QString("Owner Toko"));
    QCOMPARE(u.value("role").toString(), QString("OWNER"));
    QCOMPARE(u.value("jabatan").toString(), QString("Super Admin"));
    QVERIFY(u.value("pin").isNull());
    // The password is an empty text, not NULL; toString gives "" for both, so the isNull check
    // tells them apart.
    QCOMPARE(u.value("password").toString(), QString(""));
    QVERIFY(!u.value("password").isNull());
    QCOMPARE(u.value("status_user").toInt(), 1);
    // Compared as text, so key order and spacing of the JSON must match exactly.
    QCOMPARE(u.value("hak_akses").toString(),
             QString(R"({"pos": true, "barang": true, "stok": true, "member": true, "laporan": true, "setting": true})"));
    // Both seed rows carry the same created_at, so one timestamp is taken for the pair.
    QCOMPARE(u.value("created_at"), s.value("created_at"));
    // Date, T, time and three digits of milliseconds, with nothing after: no Z and no offset.
    QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)").match(u.value("created_at").toString()).hasMatch());
    QCOMPARE(u.value("id_tenant"), s.value("id_tenant"));
    QCOMPARE(u.value("id_device"), s.value("id_device"));

    // Only settings and the owner are seeded; the other tables start empty.
    for (const char *t : {"table_barang", "table_transaksi", "table_member", "table_pengeluaran"})
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t))).toInt(), 0);
}

void TestDatabase::migrations_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("withJabatan");
    QTest::addColumn<bool>("withExpenseTables");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expectedDevice");
    QTest::addColumn<QStringList>("expectedLines");

    // The console line each step prints, in step order; the test matches lines by prefix.
    const QString l4 = "🔄 MIGRASI DATABASE KE VERSI 4: Memastikan tabel pengeluaran & kasbon ada...";
    const QString l5 = "🔄 MIGRASI DATABASE KE VERSI 5: Menambahkan kolom jabatan kustom pada users...";
    const QString l6 = "🔄 MIGRASI DATABASE KE VERSI 6: Menambahkan kolom pin_pairing...";
    const QString l7 = "🔄 MIGRASI DATABASE KE VERSI 7: Memperbarui id_device lama menjadi format aman...";
    const QString l8 = "🔄 MIGRASI DATABASE KE VERSI 8: Menambahkan id pelanggan pada riwayat kasbon...";
    // Version 3 runs steps 4 to 8, and KASIR-UTAMA is rewritten to the tenant writeOldFile wrote
    // plus -UTAMA.
    QTest::newRow("v3") << 3 << false << false << "KASIR-UTAMA" << "0811111-UTAMA" << QStringList{l4, l5, l6, l7, l8};
    // jabatan already exists, so the version 5 step's ALTER fails; it prints a line starting with
    // the given prefix followed by the error, and the later steps still run.
    QTest::newRow("v4 jabatan already there")
        << 4 << true << true << "KASIR-UTAMA" << "0811111-UTAMA"
        << QStringList{l5, "Kolom jabatan mungkin sudah ada: ", l6, l7, l8};
    QTest::newRow("v6 KASIR-UTAMA") << 6 << true << true << "KASIR-UTAMA" << "0811111-UTAMA" << QStringList{l7, l8};
    // At version 6, KASIR-UTAMA is rewritten while HP-KASIR-2 is kept as it was.
    QTest::newRow("v6 other device kept") << 6 << true << true << "HP-KASIR-2" << "HP-KASIR-2" << QStringList{l7, l8};
    // Version 7 runs the version 8 step alone.
    QTest::newRow("v7") << 7 << true << true << "HP-KASIR-2" << "HP-KASIR-2" << QStringList{l8};
}

void TestDatabase::migrations()
{
    QFETCH(int, version);
    QFETCH(bool, withJabatan);
    QFETCH(bool, withExpenseTables);
    QFETCH(QString, device);
    QFETCH(QString, expectedDevice);
    QFETCH(QStringList, expectedLines);

    TestEnv env;
    writeOldFile(dbFile(), version, withJabatan, withExpenseTables, device);
    // writeOldFile never adds pin_pairing, so files at version 6 or above get it by hand, as the
    // version 6 step would have left them.
    if (version >= 6) {
        Database raw;
        raw.open(dbFile());
        raw.execute("ALTER TABLE table_pengaturan ADD COLUMN pin_pairing TEXT");
        raw.close();
    }
    // This open runs the steps from the file's version upwards.
    Database &db = DatabaseHelper::instance().database();
    QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);

    // Console lines after the location line, in order (prefix match for error lines).
    QStringList lines = env.console.mid(1);
    // The first console line is the location line printed at every open, hence mid(1). The count
    // must match exactly, so an extra or missing step line fails; prefixes are compared because an
    // error line ends with SQLite's message.
    QCOMPARE(lines.size(), expectedLines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(expectedLines[i]), qPrintable(lines[i]));

    const QVariantMap s = db.query("table_pengaturan").first();
    QCOMPARE(s.value("id_device").toString(), expectedDevice);
    QCOMPARE(s.value("nama_toko").toString(), QString("Toko Lama"));
    // query returns every column in each map, so the key is present even while the value is NULL.
    QVERIFY(s.contains("pin_pairing"));
    // The product row, the user and the settings name from the old file come through the steps.
    QCOMPARE(db.scalar("SELECT count(*) FROM table_barang WHERE id='b1' AND stok=12").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM users").toInt(), 1);
    QVERIFY(db.scalar("SELECT count(*) FROM sqlite_master WHERE name='table_pengeluaran'").toInt() == 1);
    QVERIFY(db.scalar("SELECT count(*) FROM sqlite_master WHERE name='table_riwayat_kasbon'").toInt() == 1);
    QCOMPARE(db.scalar("PRAGMA foreign_keys").toInt(), 1);

    // Files below 5 went through the version 5 step, and ALTER TABLE ADD COLUMN puts a column
    // last, hence endsWith.
    if (version < 5) {
        // Added columns stand last, with their migration defaults.
        const QString users = describeColumns(db, "users");
        if (!withJabatan)
            QVERIFY(users.endsWith("is_sync INTEGER =0;jabatan TEXT ='Staff'"));
        // The v4 row already had jabatan with no default, so u1 keeps NULL, read as an empty text;
        // the v3 row gets Staff from the added column's default.
        QCOMPARE(db.scalar("SELECT jabatan FROM users WHERE id='u1'").toString(),
                 withJabatan ? QString() : QString("Staff"));
    }
    // Below 6, pin_pairing was added by the version 6 step and so stands last.
    if (version < 6)
        QVERIFY(describeColumns(db, "table_pengaturan").endsWith("is_sync INTEGER =0;pin_pairing TEXT"));
    // The book's repayments gain the customer's row, empty on the rows already there.
    QVERIFY(describeColumns(db, "table_riwayat_kasbon").endsWith("is_sync INTEGER =0;id_member_row TEXT"));
    // Only files with the expense tables hold row k1: id_member stays 0812 and the new
    // id_member_row is NULL, shown as - through COALESCE.
    if (withExpenseTables)
        QCOMPARE(db.scalar("SELECT id_member || '|' || COALESCE(id_member_row, '-') FROM table_riwayat_kasbon "
                           "WHERE id = 'k1'")
                     .toString(),
                 QStringLiteral("0812|-"));
}

void TestDatabase::versionAboveSevenOpensWithoutSteps()
{
    TestEnv env;
    // Version 9 with KASIR-UTAMA: no step line is printed and the version 7 rewrite does not
    // happen, yet user_version ends at kSchemaVersion.
    writeOldFile(dbFile(), 9, true, true, "KASIR-UTAMA");
    Database &db = DatabaseHelper::instance().database();
    QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
    // One console line, the location line.
    QCOMPARE(env.console.size(), 1);
    QCOMPARE(db.query("table_pengaturan").first().value("id_device").toString(), QString("KASIR-UTAMA"));
}

void TestDatabase::versionSevenPrintsOnlyLocation()
{
    TestEnv env;
    // The first open builds the file; the second opens a file already at the current version.
    DatabaseHelper::instance().database();
    DatabaseHelper::instance().close();
    env.console.clear();
    DatabaseHelper::instance().database();
    QCOMPARE(env.console, QStringList{"DEBUG: LOKASI DATABASE CLOUD SYNC -> " + dbFile()});
}

// A file an older build restored may carry a trigger or view, or typed PINs: the next open
// drops the first and stores the second, and the same PIN still logs in.
void TestDatabase::poisonedFileIsHealedAtOpen_data()
{
    QTest::addColumn<QStringList>("poison");
    QTest::addColumn<QString>("typedPin"); // "" when the PINs stay stored
    // On every insert into users this would add a second OWNER row with PIN 9999.
    const QString trigger = "CREATE TRIGGER t_owner AFTER INSERT ON users BEGIN INSERT INTO users (id, id_tenant, "
                            "id_device, username, password, nama_lengkap, role, pin) VALUES (NEW.id || 'x', 't', "
                            "'d', 'x', '9999', 'x', 'OWNER', '9999'); END";
    // A name with a space and doubled quotes, so the drop has to quote it.
    const QString onUpdate = "CREATE TRIGGER \"t \"\"harga\"\"\" AFTER UPDATE ON table_barang BEGIN UPDATE table_harga "
                             "SET harga_jual = 1; END";
    const QString view = "CREATE VIEW v_pin AS SELECT username, pin FROM users";
    QTest::newRow("trigger") << QStringList{trigger} << "";
    QTest::newRow("trigger with an odd name") << QStringList{onUpdate} << "";
    QTest::newRow("view") << QStringList{view} << "";
    // PINs written as plain digits; the open is expected to store a form PinHash::verify accepts
    // for the same digits.
    QTest::newRow("typed PIN") << QStringList{} << "2580";
    QTest::newRow("typed PIN of three digits") << QStringList{} << "258";
    QTest::newRow("all of them") << QStringList{trigger, onUpdate, view} << "2580";
    // The type is only a label: SQLite builds the object from its statement whatever it says.
    const auto relabel = [](const QString &name, const QString &type) {
        // writable_schema lets the test rewrite sqlite_master's type column directly while the
        // object's statement stays as it was.
        return QStringList{"PRAGMA writable_schema = ON",
                           QStringLiteral("UPDATE sqlite_master SET type = '%1' WHERE name = '%2'").arg(type, name),
                           "PRAGMA writable_schema = OFF"};
    };
    // Labels in several cases, so the open must match the type without regard to case, as the
    // checks with lower(type) do.
    for (const QString &label : {QStringLiteral("TRIGGER"), QStringLiteral("Trigger"), QStringLiteral("tRIGGER")})
        QTest::addRow("trigger labelled %s", qPrintable(label)) << QStringList{trigger} + relabel("t_owner", label) << "";
    for (const QString &label : {QStringLiteral("VIEW"), QStringLiteral("View")})
        QTest::addRow("view labelled %s", qPrintable(label)) << QStringList{view} + relabel("v_pin", label) << "";
}

void TestDatabase::poisonedFileIsHealedAtOpen()
{
    QFETCH(QStringList, poison);
    QFETCH(QString, typedPin);
    TestEnv env;
    // A PIN already stored as a hash of 1111, to show the open leaves stored PINs as they are.
    const QString stored = PinHash::hash(QStringLiteral("1111"), 1000);
    {
        Database &db = DatabaseHelper::instance().database();
        // pin and password get the same value; after the open both must still be equal.
        db.execute("UPDATE users SET pin = ?, password = ? WHERE role = 'OWNER'",
                   {typedPin.isEmpty() ? stored : typedPin, typedPin.isEmpty() ? stored : typedPin});
        for (const QString &sql : poison)
            db.execute(sql);
        // Closed so the next database() call is a fresh open that heals the file.
        DatabaseHelper::instance().close();
    }
    // Cleared so only lines of the healing open are counted below.
    env.console.clear();
    Database &db = DatabaseHelper::instance().database();
    QCOMPARE(db.scalar("SELECT count(*) FROM main.sqlite_master WHERE lower(type) IN ('trigger', 'view')").toInt(), 0);
    const QString pin = db.scalar("SELECT pin FROM users WHERE role = 'OWNER'").toString();
    const QString password = db.scalar("SELECT password FROM users WHERE role = 'OWNER'").toString();
    QVERIFY(PinHash::verify(typedPin.isEmpty() ? QStringLiteral("1111") : typedPin, pin));
    QCOMPARE(password, pin);
    // An already stored PIN is left unchanged, not hashed again.
    if (typedPin.isEmpty())
        QCOMPARE(pin, stored);
    // The trigger no longer turns a new cashier into an owner.
    db.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role) VALUES ('k', "
               "'t', 'd', 'kasir', '', 'Kasir', 'KASIR')");
    // Had t_owner survived, the insert of kasir would have added a second OWNER row.
    QCOMPARE(db.scalar("SELECT count(*) FROM users WHERE role = 'OWNER'").toInt(), 1);
    // One console line per object dropped: the CREATE statements are counted, the relabel
    // statements are not, so the all-of-them row expects 3.
    QCOMPARE(env.console.filter(QStringLiteral("asing dihapus")).size(), poison.filter(QRegularExpression("^CREATE")).size());
    // Nor at the next open: the objects are gone from the file, not only from this connection.
    DatabaseHelper::instance().close();
    Database &again = DatabaseHelper::instance().database();
    QCOMPARE(again.scalar("SELECT count(*) FROM main.sqlite_master WHERE lower(type) IN ('trigger', 'view')").toInt(), 0);
    // integrity_check after hand edits to sqlite_master and the drops.
    QCOMPARE(again.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    again.execute("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role) VALUES ('k2', "
                  "'t', 'd', 'kasir2', '', 'Kasir 2', 'STAFF')");
    QCOMPARE(again.scalar("SELECT count(*) FROM users WHERE role = 'OWNER'").toInt(), 1);

    // The till's own temporary triggers are no stranger's: they stay.
    again.execute("CREATE TEMP TABLE t_log (n INTEGER)");
    // A TEMP trigger lives in temp.sqlite_master, not main, and must survive the helper's check.
    again.execute("CREATE TEMP TRIGGER pos_uji AFTER INSERT ON main.table_barang BEGIN INSERT INTO t_log VALUES (1); END");
    // Run by hand on the open connection, it finds nothing to drop.
    QVERIFY(DatabaseHelper::dropForeignTriggersAndViews(again).isEmpty());
    QCOMPARE(again.scalar("SELECT count(*) FROM temp.sqlite_master WHERE name = 'pos_uji'").toInt(), 1);
    DatabaseHelper::instance().close();
}

void TestDatabase::failedFirstUpgradeStepCachesNothing()
{
    TestEnv env;
    writeOldFile(dbFile(), 3, false, false, "KASIR-UTAMA");
    {
        // An index holding the name of a table the first step creates makes that step fail.
        Database raw;
        raw.open(dbFile());
        // Index and table names share one namespace in a schema, so CREATE TABLE table_pengeluaran
        // fails.
        raw.execute("CREATE INDEX table_pengeluaran ON table_barang(nama_barang)");
        raw.close();
    }
    // The error comes out of database() itself.
    QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::instance().database());
    // The helper holds no connection after the failure.
    QVERIFY(!DatabaseHelper::instance().isOpen());
    Database raw;
    raw.open(dbFile());
    QCOMPARE(raw.userVersion(), 3); // rolled back
    // No jabatan column: nothing from the later steps reached the file.
    QCOMPARE(raw.scalar("SELECT count(*) FROM pragma_table_info('users') WHERE name='jabatan'").toInt(), 0);
}

void TestDatabase::tenantAndDevice()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    const QString ph = DatabaseHelper::kPlaceholderTenant;
    // With the seed row in place both values are the placeholder ones.
    auto td = DatabaseHelper::getTenantAndDevice();
    QCOMPARE(td.value("id_tenant").toString(), ph);
    QCOMPARE(td.value("id_device").toString(), ph + "-UTAMA");

    // With no settings row at all the same fallback values are returned.
    db.execute("DELETE FROM table_pengaturan");
    td = DatabaseHelper::getTenantAndDevice();
    QCOMPARE(td.value("id_tenant").toString(), ph);
    QCOMPARE(td.value("id_device").toString(), ph + "-UTAMA");

    // id_device NULL: NOT NULL forbids it in schema 7, so drop the constraint the way a
    // hand-edited file might.
    db.execute("PRAGMA writable_schema = ON");
    // Rewriting the stored CREATE statement drops NOT NULL from id_device; the close and reopen
    // make SQLite read the edited schema.
    db.execute("UPDATE sqlite_master SET sql = replace(sql, 'id_device TEXT NOT NULL', 'id_device TEXT') "
               "WHERE name = 'table_pengaturan'");
    db.execute("PRAGMA writable_schema = OFF");
    DatabaseHelper::instance().close();
    Database &db2 = DatabaseHelper::instance().database();
    db2.execute("INSERT INTO table_pengaturan (id, id_tenant, id_device) VALUES ('x', '0855', NULL)");
    // A NULL device is replaced by the row's tenant plus -UTAMA.
    td = DatabaseHelper::getTenantAndDevice();
    QCOMPARE(td.value("id_tenant").toString(), QString("0855"));
    QCOMPARE(td.value("id_device").toString(), QString("0855-UTAMA"));

    // An empty text is not NULL and is returned as it is.
    db2.execute("UPDATE table_pengaturan SET id_device = ''");
    QCOMPARE(DatabaseHelper::getTenantAndDevice().value("id_device").toString(), QString(""));
}

void TestDatabase::closeThenDatabase()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    // An autocommit insert that the reopened connection must find.
    db.execute("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member) "
               "VALUES ('m1','t','d','0812','Ani','ECER')");
    DatabaseHelper::instance().close();
    QVERIFY(!DatabaseHelper::instance().isOpen());
    Database &again = DatabaseHelper::instance().database();
    QCOMPARE(again.scalar("SELECT nama_member FROM table_member").toString(), QString("Ani"));
    // foreign_keys is per connection, so each new helper connection turns it on again.
    QCOMPARE(again.scalar("PRAGMA foreign_keys").toInt(), 1);
}

void TestDatabase::closeBeforeOpenCreatesFile()
{
    TestEnv env;
    QVERIFY(!QFile::exists(dbFile()));
    // close on a helper that never opened still leaves a file at the path.
    DatabaseHelper::instance().close();
    QVERIFY(QFile::exists(dbFile()));
    QVERIFY(!DatabaseHelper::instance().isOpen());
    // The next open finds that file at the current schema version.
    QCOMPARE(DatabaseHelper::instance().database().userVersion(), DatabaseHelper::kSchemaVersion);
}

void TestDatabase::cascades()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    db.execute("INSERT INTO table_barang (id,id_tenant,id_device,kode_item,nama_barang,satuan_dasar) "
               "VALUES ('b','t','d','K','Gula','PCS')");
    db.execute("INSERT INTO table_kemasan (id,id_tenant,id_device,id_barang,nama_kemasan,faktor_konversi) "
               "VALUES ('k','t','d','b','DUS',40)");
    // h1 has no pack (id_kemasan NULL), h2 belongs to pack k.
    db.execute("INSERT INTO table_harga (id,id_tenant,id_device,id_barang,id_kemasan,harga_jual) "
               "VALUES ('h1','t','d','b',NULL,1000), ('h2','t','d','b','k',38000)");
    db.execute("INSERT INTO table_riwayat_stok (id,id_tenant,id_device,id_barang,jenis_transaksi,satuan) "
               "VALUES ('r','t','d','b','OPNAME','PCS')");
    // Deleting pack k cascades to h2 only, leaving 1 price.
    db.execute("DELETE FROM table_kemasan WHERE id='k'");
    QCOMPARE(db.scalar("SELECT count(*) FROM table_harga").toInt(), 1);
    // Deleting the product removes h1 and the stock history through their id_barang keys.
    db.execute("DELETE FROM table_barang WHERE id='b'");
    QCOMPARE(db.scalar("SELECT count(*) FROM table_harga").toInt(), 0);
    QCOMPARE(db.scalar("SELECT count(*) FROM table_riwayat_stok").toInt(), 0);

    db.execute("INSERT INTO table_transaksi (id,id_tenant,id_device,no_faktur,tanggal,total_item,total_qty,"
               "grand_total,bayar,kembalian,created_at) VALUES ('t1','t','d','TRX-1','2026','1','1','1','1','0','2026')");
    // id_barang 'gone' names no product; table_detail_transaksi has no key on that column, so the
    // insert goes through.
    db.execute("INSERT INTO table_detail_transaksi (id,id_tenant,id_device,id_transaksi,id_barang,qty,satuan,"
               "harga_jual,subtotal) VALUES ('d1','t','d','t1','gone',1,'PCS',1,1)");
    // Deleting the sale removes its line through id_transaksi.
    db.execute("DELETE FROM table_transaksi");
    QCOMPARE(db.scalar("SELECT count(*) FROM table_detail_transaksi").toInt(), 0);
}

void TestDatabase::purchaseLineBlocksDelete()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    // A key with no ON DELETE clause acts as NO ACTION, which with foreign_keys on refuses to
    // delete a referenced row.
    db.execute("CREATE TABLE purchase_line (id TEXT PRIMARY KEY, id_barang TEXT REFERENCES table_barang(id))");
    db.execute("INSERT INTO table_barang (id,id_tenant,id_device,kode_item,nama_barang,satuan_dasar) "
               "VALUES ('b','t','d','K','Gula','PCS')");
    db.execute("INSERT INTO purchase_line VALUES ('p','b')");
    // The DELETE fails with DbError and the product stays.
    QVERIFY_THROWS_EXCEPTION(DbError, db.execute("DELETE FROM table_barang WHERE id='b'"));
    QCOMPARE(db.scalar("SELECT count(*) FROM table_barang").toInt(), 1);
}

void TestDatabase::wrapperTransactionsRollBack()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    const auto count = [&] { return db.scalar("SELECT count(*) FROM table_member").toInt(); };
    const auto add = [&](const QString &id) {
        db.insert("table_member", {{"id", id}, {"id_tenant", "t"}, {"id_device", "d"}, {"no_wa", "1"},
                                   {"nama_member", "A"}, {"kategori_member", "ECER"}});
    };
    // The exception passes out of transaction unchanged after the rollback.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
                                 add("a");
                                 add("b");
                                 throw std::runtime_error("boom");
                             }));
    QCOMPARE(count(), 0);
    // No transaction is left open after the rollback.
    QVERIFY(!db.inTransaction());

    // A failing statement mid-way (duplicate key) undoes the whole transaction.
    QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] {
                                 // The second insert of a breaks the primary key; the first is
                                 // undone with it.
                                 add("a");
                                 add("a");
                             }));
    QCOMPARE(count(), 0);

    // Nested: the inner failure caught by the outer keeps the outer work.
    db.transaction([&] {
        add("x");
        try {
            // The inner failure rolls back only y; the outer catches it and commits x, leaving 1
            // row.
            db.transaction([&] {
                add("y");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
        }
    });
    QCOMPARE(count(), 1);

    // The injection hook fails a chosen statement.
    db.beforeStatement = [](const QString &sql) {
        // beforeStatement receives each statement's text before it runs; a throw from it fails
        // that statement like a database error.
        if (sql.startsWith("INSERT") && sql.contains("table_member"))
            throw DbError("disk full");
    };
    QVERIFY_THROWS_EXCEPTION(DbError, db.transaction([&] { add("z"); }));
    // Reset so the hook does not reach later statements.
    db.beforeStatement = nullptr;
    QCOMPARE(count(), 1);

    // Values round-trip with their types; NULL stays NULL.
    db.insert("table_barang", {{"id", "b"}, {"id_tenant", "t"}, {"id_device", "d"}, {"kode_item", "K"},
                               {"nama_barang", "N"}, {"satuan_dasar", "PCS"}, {"stok", 2.5}, {"image_path", QVariant()},
                               {"is_track_stok", true}});
    const QVariantMap b = db.query("table_barang", "id = ?", {"b"}).first();
    QCOMPARE(b.value("stok").toDouble(), 2.5);
    QVERIFY(b.value("image_path").isNull());
    // true is stored as 1.
    QCOMPARE(b.value("is_track_stok").toInt(), 1);
    // update and remove return the number of rows changed.
    QCOMPARE(db.update("table_barang", {{"stok", 3}}, "id = ?", {"b"}), 1);
    QCOMPARE(db.remove("table_barang", "id = ?", {"b"}), 1);
}

void TestDatabase::wrapperNestedStatementsKeepTheirValues()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    db.execute("CREATE TABLE t (k TEXT)");
    for (const char *v : {"a1", "a2", "b1"})
        db.execute("INSERT INTO t VALUES (?)", {QString::fromLatin1(v)});
    // A lookup with a text of its own runs inside every row of a text-filtered walk.
    QStringList seen;
    // The outer walk binds a and b; each row runs a scalar with its own bound text. Had that
    // binding replaced the outer one, the walk would stop early or return other rows.
    db.forEachRow(
        "SELECT k FROM t WHERE k >= ? AND k < ? ORDER BY k", {QStringLiteral("a"), QStringLiteral("b")},
        [&](sqlite3_stmt *st) {
            const QString key = Database::columnValue(st, 0).toString();
            seen << key + ":" +
                        db.scalar("SELECT count(*) FROM t WHERE k = ?", {QStringLiteral("zzzzzzzz")}).toString();
        });
    QCOMPARE(seen, (QStringList{"a1:0", "a2:0"}));

    // A look-up by the bytes of the outer row's own column, bound as text.
    seen.clear();
    db.forEachRow("SELECT k FROM t ORDER BY k", {}, [&](sqlite3_stmt *st) {
        // A view into the outer statement's column buffer, used only inside this callback before
        // the outer statement steps again.
        const QByteArrayView k(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
        // forEachRowTeks binds both views as text. For b1, k < 'b' is false, so its count is 0.
        db.forEachRowTeks("SELECT count(*) FROM t WHERE k = ? AND k < ?", {k, "b"}, [&](sqlite3_stmt *in) {
            seen << QString::fromUtf8(k) + ":" + QString::number(sqlite3_column_int(in, 0));
        });
    });
    QCOMPARE(seen, (QStringList{"a1:1", "a2:1", "b1:0"}));
    // Two values for a statement with one placeholder fail with DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, db.forEachRowTeks("SELECT count(*) FROM t WHERE k = ?", {"a1", "a2"}, {}));
}

namespace {
int preparedStatements(sqlite3 *db)
{
    int n = 0;
    // sqlite3_next_stmt walks every statement prepared on the connection and not yet finalized.
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}
} // namespace

void TestDatabase::wrapperNestedRunOfTheSameStatement()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    db.execute("CREATE TABLE t (k TEXT)");
    for (const char *v : {"a1", "a2", "b1"})
        db.execute("INSERT INTO t VALUES (?)", {QString::fromLatin1(v)});
    const QString sql = QStringLiteral("SELECT k FROM t WHERE k >= ? ORDER BY k");
    const auto walk = [&](const QString &from, const std::function<void(const QString &)> &onKey) {
        // More than 10 rows from a 3-row table means the walk started over, as it would if a
        // nested run reset the shared statement.
        int guard = 0;
        db.forEachRow(sql, {from}, [&](sqlite3_stmt *st) {
            if (++guard > 10)
                throw DbError(QStringLiteral("walk restarted"));
            onKey(Database::columnValue(st, 0).toString());
        });
    };

    // The same text run inside its own rows, with other values: each run keeps its own.
    QStringList outer;
    QStringList inner;
    walk(QStringLiteral("a"), [&](const QString &k) {
        outer << k;
        // Nested runs of the same SQL: from b each outer row sees b1, from z nothing, so inner
        // gets three entries.
        walk(QStringLiteral("b"), [&](const QString &in) { inner << k + ">" + in; });
        walk(QStringLiteral("z"), [&](const QString &in) { inner << k + ">" + in; });
    });
    QCOMPARE(outer, (QStringList{"a1", "a2", "b1"}));
    QCOMPARE(inner, (QStringList{"a1>b1", "a2>b1", "b1>b1"}));

    // A nested run that fails leaves the outer one going and the cache whole.
    const int before = preparedStatements(db.handle());
    outer.clear();
    walk(QStringLiteral("a"), [&](const QString &k) {
        outer << k;
        // The nested walk throws on its first row; the outer walk keeps going over all three rows.
        QVERIFY_THROWS_EXCEPTION(
            DbError, walk(QStringLiteral("a"), [](const QString &) { throw DbError(QStringLiteral("stop")); }));
        // The same SQL run as a scalar while the outer walk is mid-way returns b1 for b.
        QCOMPARE(db.scalar(sql, {QStringLiteral("b")}).toString(), QStringLiteral("b1"));
    });
    QCOMPARE(outer, (QStringList{"a1", "a2", "b1"}));
    // The statements made for nested runs are gone again, and the cached one is free.
    QCOMPARE(preparedStatements(db.handle()), before);
    // Running the cached statement again prepares nothing new.
    walk(QStringLiteral("b"), [](const QString &) {});
    QCOMPARE(preparedStatements(db.handle()), before);
}

void TestDatabase::wrapperRejectsOddNames()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    QVERIFY_THROWS_EXCEPTION(DbError, db.insert("users; DROP TABLE users", {{"id", "1"}}));
    QVERIFY_THROWS_EXCEPTION(DbError, db.insert("users", {{"id) VALUES ('x'); --", "1"}}));
    // The seed owner is still the only user: neither call inserted a row or dropped the table.
    QCOMPARE(db.scalar("SELECT count(*) FROM users").toInt(), 1);
}

// A load off the window's thread reads the program's file through a read-only connection of
// its own, opened on the worker, that runs the tests' reader hook before every statement.
void TestDatabase::readerOfABackgroundLoad()
{
    TestEnv env;
    Database &db = DatabaseHelper::instance().database();
    QStringList dilihat;
    QMutex kunci;
    // Set before reader() so the Reader carries it; the mutex guards the list because the hook
    // runs on the worker thread.
    db.readerHook = [&](const QString &sql) {
        QMutexLocker l(&kunci);
        dilihat << sql;
    };
    const Database::Reader reader = db.reader();
    // Cleared on the helper's connection right after; calls still reach dilihat, so the hook was
    // taken into the Reader when it was made.
    db.readerHook = {};
    const auto baca = [reader] {
        Database r;
        // The worker opens its own connection from the Reader, read-only.
        reader.open(r);
        const int users = r.scalar(QStringLiteral("SELECT count(*) FROM users")).toInt();
        try {
            r.execute(QStringLiteral("DELETE FROM users"));
        } catch (const DbError &e) {
            // code() & 0xff keeps the primary result code from SQLite's extended code.
            return std::make_pair(users, e.code() & 0xff);
        }
        return std::make_pair(users, 0);
    };
    // offThread runs baca away from the calling thread; waitFor blocks until it returns the pair.
    const auto [users, kode] = QCoro::waitFor(offThread(baca));
    QCOMPARE(users, 1);
    QCOMPARE(kode, SQLITE_READONLY);
    // The DELETE changed nothing that the helper's own connection sees either.
    QCOMPARE(db.scalar("SELECT count(*) FROM users").toInt(), 1);
    // The hook saw both statements, the failed DELETE too, so it runs before a statement executes.
    QCOMPARE(dilihat, (QStringList{QStringLiteral("SELECT count(*) FROM users"), QStringLiteral("DELETE FROM users")}));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
