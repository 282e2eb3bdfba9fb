#include "core/database/database_helper.h"

#include "core/database/log_terbatas.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/penulis_latar.h"
#include "core/database/restore_swap.h"
#include "core/database/tulis_bertahap.h"
#include "core/security/pin_hash.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"

#include <QDir>
#include <QSet>
#include <QUuid>
#include <sqlite3.h>

namespace {

struct TableDef {
    const char *name;
    const char *body;
    // Files of version 7 made by earlier builds lack it until the feature that keeps it first
    // runs; a new file has it from the start.
    bool madeAtFirstUse = false;
};

// Column order, types, constraints and keys of schema version 7: every table the program
// keeps, so a new file and a restored one are built from the same statements.
const TableDef kTables[] = {
    {"table_barang",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, kode_item TEXT NOT NULL, "
     "nama_barang TEXT NOT NULL, kategori TEXT, supplier TEXT, merk TEXT, tipe_item TEXT DEFAULT 'RETAIL', "
     "is_track_stok INTEGER DEFAULT 1, allow_desimal INTEGER DEFAULT 0, image_path TEXT, expired_date TEXT, "
     "satuan_dasar TEXT NOT NULL, stok REAL DEFAULT 0, stok_minimal REAL DEFAULT 0, harga_modal REAL DEFAULT 0, "
     "status_jual INTEGER DEFAULT 1, is_poin_aktif INTEGER DEFAULT 1, created_at TEXT, updated_at TEXT, "
     "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0"},
    {"table_kemasan",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, id_barang TEXT NOT NULL, "
     "nama_kemasan TEXT NOT NULL, faktor_konversi REAL NOT NULL, barcode TEXT, created_at TEXT, updated_at TEXT, "
     "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0, "
     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE CASCADE"},
    {"table_harga",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, id_barang TEXT NOT NULL, "
     "id_kemasan TEXT DEFAULT NULL, tipe_pelanggan TEXT DEFAULT 'ECER', min_qty REAL DEFAULT 1, "
     "harga_jual REAL NOT NULL, created_at TEXT, updated_at TEXT, deleted_at TEXT DEFAULT NULL, "
     "is_sync INTEGER DEFAULT 0, "
     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE CASCADE, "
     "FOREIGN KEY (id_kemasan) REFERENCES table_kemasan (id) ON DELETE CASCADE"},
    {"table_varian_topping",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, id_barang TEXT NOT NULL, "
     "kategori_varian TEXT NOT NULL, nama_varian TEXT NOT NULL, harga_tambahan REAL DEFAULT 0, created_at TEXT, "
     "updated_at TEXT, deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0, "
     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE CASCADE"},
    {"table_transaksi",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, no_faktur TEXT NOT NULL, "
     "tanggal TEXT NOT NULL, id_member TEXT, nama_member TEXT, nama_kasir TEXT DEFAULT '-', "
     "tipe_pesanan TEXT DEFAULT 'REGULAR', sales_id TEXT DEFAULT NULL, nama_sales TEXT DEFAULT NULL, "
     "outlet_id TEXT DEFAULT NULL, order_status TEXT DEFAULT 'completed', total_item INTEGER NOT NULL, "
     "total_qty REAL NOT NULL, grand_total REAL NOT NULL, bayar REAL NOT NULL, kembalian REAL NOT NULL, "
     "catatan TEXT, created_at TEXT NOT NULL, updated_at TEXT, deleted_at TEXT DEFAULT NULL, "
     "is_sync INTEGER DEFAULT 0"},
    {"table_detail_transaksi",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, id_transaksi TEXT NOT NULL, "
     "id_barang TEXT NOT NULL, catatan_item TEXT, varian_terpilih TEXT, is_obral INTEGER DEFAULT 0, "
     "qty REAL NOT NULL, satuan TEXT NOT NULL, harga_jual REAL NOT NULL, harga_modal REAL DEFAULT 0, "
     "diskon REAL DEFAULT 0, subtotal REAL NOT NULL, created_at TEXT, updated_at TEXT, "
     "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0, "
     "FOREIGN KEY (id_transaksi) REFERENCES table_transaksi (id) ON DELETE CASCADE"},
    {"table_member",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, no_wa TEXT NOT NULL, "
     "nama_member TEXT NOT NULL, alamat_member TEXT, kategori_member TEXT NOT NULL, total_belanja REAL DEFAULT 0, "
     "poin_member INTEGER DEFAULT 0, kasbon_member REAL DEFAULT 0, limit_kasbon REAL DEFAULT 0, created_at TEXT, "
     "updated_at TEXT, deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0"},
    {"table_riwayat_stok",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, id_barang TEXT NOT NULL, "
     "jenis_transaksi TEXT NOT NULL, qty REAL DEFAULT 0, satuan TEXT NOT NULL, no_transaksi TEXT, keterangan TEXT, "
     "masuk REAL DEFAULT 0, keluar REAL DEFAULT 0, saldo REAL DEFAULT 0, stok_akhir REAL DEFAULT 0, "
     "created_at TEXT, updated_at TEXT, deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0, "
     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE CASCADE"},
    {"table_pengaturan",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, nama_toko TEXT, alamat_toko TEXT, "
     "no_wa_toko TEXT, no_wa_bos TEXT, kelipatan_poin REAL DEFAULT 100000, nilai_tukar_poin REAL DEFAULT 100, "
     "pesan_struk TEXT, ukuran_printer TEXT DEFAULT '58', pin_pairing TEXT, created_at TEXT, updated_at TEXT, "
     "is_sync INTEGER DEFAULT 0"},
    {"users",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, username TEXT NOT NULL, "
     "password TEXT NOT NULL, nama_lengkap TEXT NOT NULL, role TEXT NOT NULL, jabatan TEXT, pin TEXT, "
     "status_user INTEGER DEFAULT 1, hak_akses TEXT DEFAULT '{}', created_at TEXT, updated_at TEXT, "
     "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0"},
    {"table_pengeluaran",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, tanggal TEXT NOT NULL, "
     "keterangan TEXT NOT NULL, nominal REAL NOT NULL, created_at TEXT NOT NULL, updated_at TEXT, "
     "deleted_at TEXT DEFAULT NULL, is_sync INTEGER DEFAULT 0"},
    {"table_riwayat_kasbon",
     "id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT NULL, no_ref TEXT NOT NULL, "
     "tanggal TEXT NOT NULL, id_member TEXT NOT NULL, nominal_bayar REAL NOT NULL, created_at TEXT NOT NULL, "
     "is_sync INTEGER DEFAULT 0, id_member_row TEXT"},
    // The statements below are the ones the shift, purchase and LAN queue features have always
    // run, byte for byte, so the files they made read the same.
    {"table_shift",
     "id TEXT PRIMARY KEY, id_user TEXT, nama_kasir TEXT NOT NULL, jabatan TEXT, waktu_buka TEXT NOT NULL, "
     "waktu_tutup TEXT, status TEXT NOT NULL DEFAULT 'BUKA', kas_awal REAL NOT NULL DEFAULT 0, "
     "jml_transaksi INTEGER DEFAULT 0, omzet REAL DEFAULT 0, kas_penjualan REAL DEFAULT 0, "
     "kasbon_baru REAL DEFAULT 0, bayar_kasbon REAL DEFAULT 0, pengeluaran REAL DEFAULT 0, "
     "kas_seharusnya REAL DEFAULT 0, uang_fisik REAL, selisih REAL, disetor REAL DEFAULT 0, "
     "sisa_laci REAL DEFAULT 0, catatan TEXT, perangkat TEXT, sumber TEXT DEFAULT 'LOKAL', created_at TEXT, "
     "updated_at TEXT",
     true},
    {"table_pembelian_header", "no_faktur TEXT PRIMARY KEY, tanggal TEXT NOT NULL, total_faktur REAL NOT NULL", true},
    {"table_pembelian_detail",
     "id INTEGER PRIMARY KEY AUTOINCREMENT, no_faktur TEXT NOT NULL, id_barang TEXT NOT NULL, qty REAL NOT NULL, "
     "harga_beli REAL NOT NULL, subtotal REAL NOT NULL, "
     "FOREIGN KEY (no_faktur) REFERENCES table_pembelian_header (no_faktur) ON DELETE CASCADE, "
     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE RESTRICT",
     true},
    // `jenis` came later: an older queue gets it added when the queue is first used.
    {"lan_sync_queue",
     "id_transaksi TEXT PRIMARY KEY, no_faktur TEXT, payload TEXT NOT NULL, status INTEGER NOT NULL DEFAULT 0, "
     "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, last_try TEXT, synced_at TEXT, created_at TEXT, "
     "jenis TEXT DEFAULT 'transaksi'",
     true},
};

// Secondary indexes of the program's own reads; they change neither the columns nor the
// schema version. The sale date has one index, shared by the history, the reports and the
// day's figures.
struct IndexDef {
    const char *name;
    const char *sql;
};
const IndexDef kIndexes[] = {
    {"idx_riwayat_transaksi_tanggal", "CREATE INDEX IF NOT EXISTS idx_riwayat_transaksi_tanggal ON table_transaksi (tanggal)"},
    {"idx_transaksi_created_at", "CREATE INDEX IF NOT EXISTS idx_transaksi_created_at ON table_transaksi (created_at)"},
    // Sales are looked up by invoice number (the LAN hand-off, the history); their id is the
    // primary key and indexed already.
    {"idx_transaksi_no_faktur", "CREATE INDEX IF NOT EXISTS idx_transaksi_no_faktur ON table_transaksi (no_faktur)"},
    {"idx_laporan_detail_transaksi",
     "CREATE INDEX IF NOT EXISTS idx_laporan_detail_transaksi ON table_detail_transaksi (id_transaksi)"},
    // The report's look-up of the goods and units of the lines that carry no usable cost: the
    // index alone answers it, without a search of the table row for each one.
    {"idx_laporan_kemasan_faktor",
     "CREATE INDEX IF NOT EXISTS idx_laporan_kemasan_faktor ON table_kemasan (id_barang, nama_kemasan, faktor_konversi)"},
    {"idx_laporan_barang_modal",
     "CREATE INDEX IF NOT EXISTS idx_laporan_barang_modal ON table_barang (id, harga_modal, satuan_dasar, nama_barang)"},
    {"idx_laporan_pengeluaran_tanggal",
     "CREATE INDEX IF NOT EXISTS idx_laporan_pengeluaran_tanggal ON table_pengeluaran (tanggal)"},
    {"idx_barang_stok", "CREATE INDEX IF NOT EXISTS idx_barang_stok ON table_barang (stok)"},
    // The till's lookups by goods, unit, category and code. min_qty stays out of the price
    // index so rules of one key keep the order they were written in (the "first" rule).
    {"idx_pos_harga_cari",
     "CREATE INDEX IF NOT EXISTS idx_pos_harga_cari ON table_harga (id_barang, id_kemasan, tipe_pelanggan)"},
    {"idx_pos_kemasan_barang", "CREATE INDEX IF NOT EXISTS idx_pos_kemasan_barang ON table_kemasan (id_barang)"},
    // The prices of a unit: the cloud download keeps a unit while an unsent price names it, and
    // a unit deleted with the keys on finds its prices by it.
    {"idx_harga_kemasan", "CREATE INDEX IF NOT EXISTS idx_harga_kemasan ON table_harga (id_kemasan)"},
    {"idx_pos_kemasan_barcode", "CREATE INDEX IF NOT EXISTS idx_pos_kemasan_barcode ON table_kemasan (barcode)"},
    {"idx_pos_barang_kode", "CREATE INDEX IF NOT EXISTS idx_pos_barang_kode ON table_barang (kode_item)"},
    // Every sale that moves a customer's credit or points, and the lists that follow it, find
    // the customer by number.
    {"idx_member_no_wa", "CREATE INDEX IF NOT EXISTS idx_member_no_wa ON table_member (no_wa)"},
    // The cloud upload after every posted sale reads the sales not sent yet: a handful among a
    // year of sent ones.
    {"idx_transaksi_is_sync", "CREATE INDEX IF NOT EXISTS idx_transaksi_is_sync ON table_transaksi (is_sync, id_tenant)"},
};
// Indexes that earlier builds made and that another one now covers.
const char *const kRetiredIndexes[] = {"idx_laporan_transaksi_tanggal", "idx_laporan_kemasan"};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString placeholderDevice()
{
    return QString::fromLatin1(DatabaseHelper::kPlaceholderTenant) + QStringLiteral("-UTAMA");
}

// Owner's seeded rights, in this key order.
const char *kOwnerRights =
    R"({"pos": true, "barang": true, "stok": true, "member": true, "laporan": true, "setting": true})";

} // namespace

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

QString DatabaseHelper::createTableSql(const QString &table, bool ifMissing)
{
    for (const TableDef &t : kTables) {
        if (table == QLatin1String(t.name))
            return QStringLiteral("CREATE TABLE %1%2 (%3)")
                .arg(ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(), QLatin1String(t.name),
                     QLatin1String(t.body));
    }
    return {};
}

void DatabaseHelper::createTableIfMissing(Database &db, const QString &table)
{
    const QString sql = createTableSql(table, true);
    if (sql.isEmpty())
        throw DbError(QStringLiteral("tabel tidak dikenal: ") + table);
    db.execute(sql);
}

QStringList DatabaseHelper::createStatements()
{
    QStringList out;
    for (const TableDef &t : kTables)
        out << createTableSql(QLatin1String(t.name));
    return out;
}

QStringList DatabaseHelper::tableNames()
{
    QStringList out;
    for (const TableDef &t : kTables)
        out << QLatin1String(t.name);
    return out;
}

QStringList DatabaseHelper::requiredTables()
{
    QStringList out;
    for (const TableDef &t : kTables)
        if (!t.madeAtFirstUse)
            out << QLatin1String(t.name);
    return out;
}

void DatabaseHelper::createSchema(Database &db)
{
    for (const QString &sql : createStatements())
        db.execute(sql);
    for (const IndexDef &i : kIndexes)
        db.execute(QLatin1String(i.sql));
}

QString DatabaseHelper::filePath() const
{
    return QDir(Paths::appSupportDir()).filePath(QString::fromLatin1(kFileName));
}

bool DatabaseHelper::isOpen() const
{
    return m_database && m_database->isOpen();
}

Database &DatabaseHelper::database()
{
    if (m_lockedForRestore)
        throw DbError(QStringLiteral("Database telah dipulihkan. Tutup dan buka ulang aplikasi."));
    if (isOpen())
        return *m_database;
    auto db = std::make_unique<Database>();
    initDatabase(*db); // throws; nothing is cached then
    // The opening's own writes (schema, indexes) are the start's; what follows is watched.
    db->awasiJendela(true);
    const std::lock_guard<std::mutex> kunci(m_terbitKunci);
    m_database = std::move(db);
    ++m_openings;
    return *m_database;
}

std::optional<DatabaseHelper::Terbitan> DatabaseHelper::terbitan() const
{
    const std::lock_guard<std::mutex> kunci(m_terbitKunci);
    if (m_lockedForRestore || !m_database || !m_database->isOpen())
        return std::nullopt;
    return Terbitan{m_database->reader(), m_openings};
}

std::optional<DatabaseHelper::DataStamp> DatabaseHelper::dataStamp()
{
    Database &db = database();
    if (db.inTransaction() || !sqlite3_get_autocommit(db.handle()))
        return std::nullopt;
    DataStamp s;
    s.opening = m_openings;
    s.ownChanges = sqlite3_total_changes64(db.handle());
    s.dataVersion = db.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    return s;
}

bool DatabaseHelper::unchangedSince(const std::optional<DataStamp> &kept)
{
    if (!kept)
        return false;
    try {
        const std::optional<DataStamp> now = dataStamp();
        return now && *now == *kept;
    } catch (const std::exception &) {
        return false;
    }
}

DatabaseHelper::~DatabaseHelper()
{
    if (isOpen())
        close();
}

void DatabaseHelper::checkpointQuietly(Database &db)
{
    try {
        db.checkpoint();
    } catch (const DbError &e) {
        // The commits stay in the log, which the next open reads: nothing is lost.
        Console::line(QStringLiteral("⚠️ Checkpoint database tertunda: ") + e.message());
    }
}

Database &DatabaseHelper::databaseForCopy()
{
    Database &db = database();
    checkpointQuietly(db);
    return db;
}

void DatabaseHelper::close()
{
    // Other threads stop taking the file first; the writes given to the background writer end
    // next, and its connection with them.
    std::unique_ptr<Database> lama;
    {
        const std::lock_guard<std::mutex> kunci(m_terbitKunci);
        lama = std::move(m_database);
    }
    PenulisLatar::tutupJikaAda();
    if (lama && lama->isOpen())
        checkpointQuietly(*lama);
    if (lama) {
        lama->close();
        return;
    }
    database().close();
    const std::lock_guard<std::mutex> kunci(m_terbitKunci);
    m_database.reset();
}

void DatabaseHelper::lockForRestore()
{
    {
        const std::lock_guard<std::mutex> kunci(m_terbitKunci);
        m_lockedForRestore = true;
    }
    PenulisLatar::tutupJikaAda();
    if (isOpen())
        close();
}

void DatabaseHelper::configure(Database &db)
{
    // Readers (a report over a year of sales, the history) never hold up a sale's commit, nor
    // a commit a reader: a write-ahead log. A committed sale must survive a power cut: with a
    // full sync every commit syncs the log before it is acknowledged (in the log's NORMAL sync
    // only checkpoints sync, and the last commits can vanish). The log is written into the
    // file by SQLite's automatic checkpoints, and fully before a copy and at close; a copy goes
    // through the backup API, which copies a whole state of the file and its log.
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.execute(QStringLiteral("PRAGMA synchronous = FULL"));
    // Readers follow one another all day, so the log is emptied by the program itself (see
    // log_terbatas.h); a log started afresh is cut back to this size.
    db.execute(QStringLiteral("PRAGMA journal_size_limit = 16777216"));
    LogTerbatas::pasang(db);
    // Every connection that writes tells the screens what it committed.
    PemberitahuPerubahan::pasang(db);
}

void DatabaseHelper::initDatabase(Database &db)
{
    const QString path = filePath();
    Console::line(QStringLiteral("DEBUG: LOKASI DATABASE CLOUD SYNC -> ") + path);
    // A restore the process died in is finished or undone before the file is read.
    RestoreSwap::finishInterrupted(path);
    db.open(path);
    try {
        configure(db);
        db.transaction([&] {
            const int version = db.userVersion();
            if (version == 0)
                onCreate(db);
            else if (version < kSchemaVersion)
                onUpgrade(db, version, kSchemaVersion);
            if (version != kSchemaVersion)
                db.setUserVersion(kSchemaVersion);
        });
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    } catch (...) {
        db.close();
        throw;
    }
    heal(db);
    ensureIndexes(db);
    // A large write that a kill cut short is taken back (or, past its last step, finished)
    // before anyone reads the shop.
    try {
        TulisBertahap::selesaikanSisa(db);
    } catch (const DbError &e) {
        Console::line(QStringLiteral("⚠️ Penyimpanan bertahap yang terputus belum bisa dibereskan: ") +
                      e.message());
    }
    // What an earlier run left in the log goes into the file, so a copy of the file alone is whole.
    checkpointQuietly(db);
}

void DatabaseHelper::upgradeToCurrent(Database &db)
{
    db.transaction([&] {
        const int version = db.userVersion();
        if (version >= 1 && version < kSchemaVersion) {
            onUpgrade(db, version, kSchemaVersion);
            db.setUserVersion(kSchemaVersion);
        }
    });
}

void DatabaseHelper::heal(Database &db)
{
    // A file restored by an older build may carry a trigger that writes behind every change,
    // or PINs as typed, which no login accepts.
    try {
        dropForeignTriggersAndViews(db);
    } catch (const DbError &e) {
        Console::line(QStringLiteral("⚠️ Trigger/view asing tidak dapat dihapus: ") + e.message());
    }
    try {
        convertTypedPins(db);
    } catch (const DbError &e) {
        Console::line(QStringLiteral("⚠️ Gagal menyimpan PIN lama: ") + e.message());
    }
}

QStringList DatabaseHelper::dropForeignTriggersAndViews(Database &db)
{
    // The schema table's type is plain text: a file may label a trigger "TRIGGER" and SQLite
    // still builds it from its statement, while DROP TRIGGER only deletes rows labelled in
    // lower case, so the trigger would come back at the next open. The rows go from the schema
    // table itself (triggers and views own no pages), and the schema is then read anew.
    QStringList dropped;
    const RowSet found = db.select(QStringLiteral("SELECT rowid, type, name FROM main.sqlite_master "
                                                  "WHERE lower(type) IN ('trigger', 'view') ORDER BY type, name"));
    if (found.empty())
        return dropped;
    db.transaction([&] {
        const qint64 schemaVersion = db.scalar(QStringLiteral("PRAGMA main.schema_version")).toLongLong();
        db.execute(QStringLiteral("PRAGMA writable_schema = ON"));
        try {
            for (size_t i = 0; i < found.size(); ++i) {
                const QString name = found.value(i, 2).toString();
                Console::line(QStringLiteral("⚠️ %1 asing dihapus dari database: %2").arg(found.value(i, 1).toString(), name));
                db.execute(QStringLiteral("DELETE FROM main.sqlite_master WHERE rowid = ?"), {found.value(i, 0)});
                dropped << name;
            }
        } catch (...) {
            db.execute(QStringLiteral("PRAGMA writable_schema = OFF"));
            throw;
        }
        db.execute(QStringLiteral("PRAGMA writable_schema = OFF"));
        // A new schema version makes every connection, this one too, read the schema again.
        db.execute(QStringLiteral("PRAGMA main.schema_version = %1").arg(schemaVersion + 1));
    });
    return dropped;
}

QStringList DatabaseHelper::indexNames()
{
    QStringList out;
    for (const IndexDef &i : kIndexes)
        out << QLatin1String(i.name);
    return out;
}

void DatabaseHelper::ensureIndexes(Database &db)
{
    // One read of the schema list when they are all there: a new or upgraded file, or a file
    // put in place by a restore, builds what it lacks here, before anyone signs in.
    try {
        QSet<QString> present;
        db.forEachRow(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"), {},
                      [&](sqlite3_stmt *st) { present.insert(Database::columnValue(st, 0).toString()); });
        for (const char *old : kRetiredIndexes) {
            if (present.contains(QLatin1String(old)))
                db.execute(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(old));
        }
        for (const IndexDef &i : kIndexes) {
            if (!present.contains(QLatin1String(i.name)))
                db.execute(QLatin1String(i.sql));
        }
    } catch (const DbError &e) {
        // Without them every read still works, only slower.
        Console::line(QStringLiteral("⚠️ Indeks database tidak dapat dibuat: ") + e.message());
    }
}

void DatabaseHelper::onCreate(Database &db)
{
    Console::line(QStringLiteral("🚀 MEMBANGUN ARSITEKTUR CLOUD SYNC (UUID & TENANT) LUMBRA..."));
    createSchema(db);

    const QString now = Clock::isoNow();
    const QString tenant = QString::fromLatin1(kPlaceholderTenant);
    db.insert(QStringLiteral("table_pengaturan"), {
                                                      {QStringLiteral("id"), newId()},
                                                      {QStringLiteral("id_tenant"), tenant},
                                                      {QStringLiteral("id_device"), placeholderDevice()},
                                                      {QStringLiteral("nama_toko"), QStringLiteral("Warung Saya")},
                                                      {QStringLiteral("kelipatan_poin"), 100000.0},
                                                      {QStringLiteral("nilai_tukar_poin"), 100.0},
                                                      {QStringLiteral("ukuran_printer"), QStringLiteral("58")},
                                                      {QStringLiteral("created_at"), now},
                                                      {QStringLiteral("is_sync"), 0},
                                                  });
    db.insert(QStringLiteral("users"), {
                                           {QStringLiteral("id"), newId()},
                                           {QStringLiteral("id_tenant"), tenant},
                                           {QStringLiteral("id_device"), placeholderDevice()},
                                           {QStringLiteral("username"), QStringLiteral("admin")},
                                           {QStringLiteral("password"), QString(QLatin1String(""))},
                                           {QStringLiteral("nama_lengkap"), QStringLiteral("Owner Toko")},
                                           {QStringLiteral("role"), QStringLiteral("OWNER")},
                                           {QStringLiteral("jabatan"), QStringLiteral("Super Admin")},
                                           {QStringLiteral("pin"), QVariant()},
                                           {QStringLiteral("hak_akses"), QString::fromLatin1(kOwnerRights)},
                                           {QStringLiteral("created_at"), now},
                                           {QStringLiteral("is_sync"), 0},
                                       });
    Console::line(QStringLiteral("✅ DATABASE CLOUD SYNC V2 BERHASIL DIBANGUN & DATA DEFAULT TERISI!"));
}

void DatabaseHelper::onUpgrade(Database &db, int oldVersion, int /*newVersion*/)
{
    if (oldVersion < 4) {
        Console::line(QStringLiteral("🔄 MIGRASI DATABASE KE VERSI 4: Memastikan tabel pengeluaran & kasbon ada..."));
        // Not caught: without these tables the open fails and rolls back.
        for (const char *name : {"table_pengeluaran", "table_riwayat_kasbon"})
            createTableIfMissing(db, QLatin1String(name));
    }
    if (oldVersion < 5) {
        Console::line(QStringLiteral("🔄 MIGRASI DATABASE KE VERSI 5: Menambahkan kolom jabatan kustom pada users..."));
        try {
            db.execute(QStringLiteral("ALTER TABLE users ADD COLUMN jabatan TEXT DEFAULT 'Staff'"));
        } catch (const DbError &e) {
            Console::line(QStringLiteral("Kolom jabatan mungkin sudah ada: ") + e.message());
        }
    }
    if (oldVersion < 6) {
        Console::line(QStringLiteral("🔄 MIGRASI DATABASE KE VERSI 6: Menambahkan kolom pin_pairing..."));
        try {
            db.execute(QStringLiteral("ALTER TABLE table_pengaturan ADD COLUMN pin_pairing TEXT"));
        } catch (const DbError &e) {
            Console::line(QStringLiteral("Kolom pin_pairing mungkin sudah ada: ") + e.message());
        }
    }
    if (oldVersion < 7) {
        Console::line(QStringLiteral("🔄 MIGRASI DATABASE KE VERSI 7: Memperbarui id_device lama menjadi format aman..."));
        try {
            db.execute(QStringLiteral("UPDATE table_pengaturan SET id_device = id_tenant || '-UTAMA' "
                                      "WHERE id_device = 'KASIR-UTAMA'"));
        } catch (const DbError &e) {
            Console::line(QStringLiteral("Gagal update id_device: ") + e.message());
        }
        try {
            convertTypedPins(db);
        } catch (const DbError &e) {
            Console::line(QStringLiteral("Gagal menyimpan PIN lama: ") + e.message());
        }
    }
    if (oldVersion < 8) {
        // A repayment in the book names the customer's row beside the number, so two customers
        // who share a number are told apart; older rows keep only the number.
        Console::line(QStringLiteral("🔄 MIGRASI DATABASE KE VERSI 8: Menambahkan id pelanggan pada riwayat kasbon..."));
        // A file without the book (one the restore refuses for it) is left as it is.
        const bool adaBuku = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                                      "AND name = 'table_riwayat_kasbon'"))
                                 .toInt() > 0;
        if (adaBuku && !db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('table_riwayat_kasbon') "
                                                 "WHERE name = 'id_member_row'"))
                            .toInt())
            db.execute(QStringLiteral("ALTER TABLE table_riwayat_kasbon ADD COLUMN id_member_row TEXT"));
    }
}

int DatabaseHelper::convertTypedPins(Database &db)
{
    // Older files (and hand-edited ones) keep PINs as typed, and login only accepts the stored
    // form: without this step nobody could log in. The same PIN keeps working.
    const QList<QVariantMap> rows =
        db.rawQuery(QStringLiteral("SELECT id, pin FROM users WHERE pin IS NOT NULL AND pin <> ''"));
    QList<QVariantMap> lama;
    for (const QVariantMap &r : rows)
        if (PinHash::isTypedForm(r.value(QStringLiteral("pin")).toString()))
            lama << r;
    if (lama.isEmpty())
        return 0;
    Console::line(QStringLiteral("🔐 Menyimpan %1 PIN lama dalam bentuk aman...").arg(lama.size()));
    db.transaction([&] {
        for (const QVariantMap &r : lama) {
            const QString stored = PinHash::hash(r.value(QStringLiteral("pin")).toString().trimmed());
            db.execute(QStringLiteral("UPDATE users SET pin = ?, password = ? WHERE id = ?"),
                       {stored, stored, r.value(QStringLiteral("id"))});
        }
    });
    return int(lama.size());
}

QVariantMap DatabaseHelper::getTenantAndDevice()
{
    return getTenantAndDevice(instance().database());
}

QVariantMap DatabaseHelper::getTenantAndDevice(Database &db)
{
    const RowSet rs = db.select(QStringLiteral("SELECT id_tenant, id_device FROM table_pengaturan LIMIT 1"));
    const QString placeholder = QString::fromLatin1(kPlaceholderTenant);
    if (rs.empty())
        return {{QStringLiteral("id_tenant"), placeholder}, {QStringLiteral("id_device"), placeholderDevice()}};
    const QVariant t = rs.value(0, 0);
    const QVariant d = rs.value(0, 1);
    const QString tenant = t.isNull() ? placeholder : t.toString();
    const QString device = d.isNull() ? tenant + QStringLiteral("-UTAMA") : d.toString();
    return {{QStringLiteral("id_tenant"), tenant}, {QStringLiteral("id_device"), device}};
}
