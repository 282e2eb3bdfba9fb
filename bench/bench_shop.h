/*
 * Builds the benches' shop database once per shape with raw SQLite inserts and copies it into
 * whatever folder Paths points at. generate() creates the program's schema through Database, fills
 * every table in one transaction through the Raw wrapper with a generator seeded at 2026, then
 * builds indexes. install() calls generate() only when the shared /tmp file is missing, writing to
 * a .part name and renaming it when done, so a half-written file is never taken as finished. After
 * copying, readGoods() fills the process-wide Goods cache that clientSale() draws from, so
 * install() or open() must run before clientSale(). The memory helpers read this process's /proc
 * figures.
 */
#pragma once
// The benches' shop, in the program's own shapes: 100,000 goods with two units (PCS and DUS of
// 12, each with a barcode) and four price rules each, 500 customers, and (unless only the goods
// are asked for) a year of 100,000 sales of 10 lines (1,000,000 lines) spread over 2026 with one
// expense a day. Ids are UUID v4, times yyyy-MM-ddTHH:mm:ss.zzz. Some lines were posted without
// a cost and some below cost, as real files have them. Each shape is generated once into a file
// under /tmp (generating takes longer than the benches) and copied into each bench's folder.
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "platform/console.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace BenchShop {

// Sizes of the generated shop: kSales × kLinesPerSale gives the 1,000,000 detail lines.
// clientSale() also uses kGoods as the bound for its index into goods(), so that cache must hold
// at least this many rows.
constexpr int kGoods = 100000;
constexpr int kSales = 100000;
constexpr int kLinesPerSale = 10;
constexpr int kMembers = 500;
// The owner's PIN before hashing; generate() stores only PinHash::hash of it.
inline const char *kPin = "1234";
// The benches' "now": the last evening of the year, so "Tahun Ini" covers every sale.
inline QDateTime now()
{
    // Generated sales end by 17:00 on this day, so 18:00 falls after the last one.
    return QDateTime(QDate(2026, 12, 31), QTime(18, 0));
}

inline QByteArray uuid()
{
    // Unseeded, so ids from this overload differ on every generation, unlike the seeded overload
    // below.
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// A version-4 UUID from a seeded generator, for data that must come out the same every run.
inline QString uuid(QRandomGenerator &rng)
{
    // Four 32-bit draws fill the 16 bytes. memcpy copies them in the machine's byte order, so a
    // given seed yields the same ids only on machines of the same endianness.
    QByteArray b(16, '\0');
    for (int i = 0; i < 16; i += 4) {
        const quint32 v = rng.generate();
        memcpy(b.data() + i, &v, 4);
    }
    // Forces the version nibble to 4 (the high four bits of byte 6) and the variant bits to binary
    // 10 (the top two bits of byte 8), so the bytes form a valid version-4 UUID.
    b[6] = char((uchar(b[6]) & 0x0F) | 0x40);
    b[8] = char((uchar(b[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces);
}

inline QByteArray stamp(const QDateTime &t)
{
    // The C locale keeps digits and separators independent of the user's locale, for example
    // 2026-01-01T07:00:00.000.
    return QLocale::c().toString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
}

// Thin wrapper over a raw sqlite3 handle. Any failing prepare, exec or step prints the SQL and
// SQLite's message and aborts, so callers never check results. It owns the statements it prepares
// and finalizes them on destruction, but not the connection, which the caller closes after Raw is
// gone.
class Raw {
public:
    explicit Raw(sqlite3 *db) : m_db(db) {}
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(sql);
        m_all.push_back(st);
        return st;
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    // Each statement must finish in one step. A row result (SQLITE_ROW) counts as a failure, so a
    // SELECT cannot go through run().
    void run(sqlite3_stmt *st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            fail(sqlite3_sql(st));
        // Resetting lets the same prepared statement be rebound and run again. Bindings survive a
        // reset, so every parameter must be bound again before the next run or it keeps its old
        // value.
        sqlite3_reset(st);
    }
    ~Raw()
    {
        for (sqlite3_stmt *s : m_all)
            sqlite3_finalize(s);
    }
    [[noreturn]] void fail(const char *what)
    {
        std::fprintf(stderr, "shop data: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::abort();
    }

private:
    sqlite3 *m_db;
    std::vector<sqlite3_stmt *> m_all;
};

inline void text(sqlite3_stmt *st, int i, const QByteArray &v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as "899" + number may be
    // destroyed before run().
    sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}

inline void generate(const QString &path, bool withSales)
{
    std::fprintf(stderr, "generating the shop%s into %s ...\n", withSales ? " and a year of sales" : "",
                 qPrintable(path));
    // Starts from an empty file, so a .part left by an interrupted run is never reused.
    QFile::remove(path);
    {
        Database schema;
        schema.open(path);
        for (const QString &sql : DatabaseHelper::createStatements())
            schema.execute(sql);
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    {
        // Raw lives only in this block, so its statements are finalized before sqlite3_close
        // below; an unfinalized statement would keep the connection from closing.
        Raw r(db);
        // Journal and sync are off for speed. A crash here can only break the .part file, since
        // install() renames it only after generate() returns.
        r.exec("PRAGMA journal_mode = OFF");
        r.exec("PRAGMA synchronous = OFF");
        r.exec("BEGIN");
        // With a fixed seed, costs, prices, chosen goods and amounts repeat from run to run, but
        // ids from uuid() do not. Adding, removing or reordering any rng draw shifts every value
        // drawn after it.
        QRandomGenerator rng(2026);
        const QByteArray tenant = "081234567890", device = "081234567890-UTAMA";
        const QByteArray created = stamp(QDateTime(QDate(2025, 12, 1), QTime(9, 0)));

        sqlite3_stmt *setting = r.prepare(
            "INSERT INTO table_pengaturan (id, id_tenant, id_device, nama_toko, alamat_toko, no_wa_toko, "
            "kelipatan_poin, nilai_tukar_poin, ukuran_printer, created_at) "
            "VALUES (?, ?, ?, 'Toko Sembako Maju', 'Jl. Pasar Baru 12', '081234567890', 100000, 100, '58', ?)");
        text(setting, 1, uuid());
        text(setting, 2, tenant);
        text(setting, 3, device);
        text(setting, 4, created);
        r.run(setting);
        sqlite3_stmt *user = r.prepare(
            "INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, jabatan, pin, "
            "hak_akses, created_at) VALUES (?, ?, ?, 'admin', '', 'Owner Toko', 'OWNER', 'Super Admin', ?, "
            "'{\"pos\": true, \"barang\": true, \"stok\": true, \"member\": true, \"laporan\": true, "
            "\"setting\": true}', ?)");
        text(user, 1, uuid());
        text(user, 2, tenant);
        text(user, 3, device);
        text(user, 4, PinHash::hash(QString::fromLatin1(kPin)).toUtf8());
        text(user, 5, created);
        r.run(user);

        sqlite3_stmt *barang = r.prepare(
            "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, kategori, satuan_dasar, "
            "stok, harga_modal, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'Sembako', 'PCS', ?, ?, ?, ?)");
        sqlite3_stmt *kemasan =
            r.prepare("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, faktor_konversi, "
                      "barcode, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt *harga = r.prepare(
            "INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, min_qty, "
            "harga_jual, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::vector<QByteArray> goodsId(kGoods);
        std::vector<double> cost(kGoods), price(kGoods);
        static const char *const kKata[] = {"Indomie", "Kopi",   "Teh",   "Susu",   "Gula",    "Minyak", "Sabun",
                                            "Beras",   "Tepung", "Kecap", "Sarden", "Biskuit", "Air",    "Sampo"};
        for (int i = 0; i < kGoods; ++i) {
            goodsId[size_t(i)] = uuid();
            // Cost runs from 1,000 to 40,900 in steps of 100, and price from 500 to 5,400 above
            // cost. For example, draws of 12 and 3 give cost 2,200 and price 3,000.
            cost[size_t(i)] = 1000 + 100 * rng.bounded(400);
            price[size_t(i)] = cost[size_t(i)] + 500 + 100 * rng.bounded(50);
            // Two name words cycle by i. For example, i = 15 gives "Kopi Kopi 15 isi 16".
            const QByteArray nama = QByteArray(kKata[i % 14]) + ' ' + kKata[(i / 14) % 14] + ' ' +
                                    QByteArray::number(i) + " isi " + QByteArray::number(1 + i % 24);
            text(barang, 1, goodsId[size_t(i)]);
            text(barang, 2, tenant);
            text(barang, 3, device);
            // The item code is "899" followed by 1000000000 + i, unique for each goods.
            text(barang, 4, "899" + QByteArray::number(1000000000 + i));
            text(barang, 5, nama);
            sqlite3_bind_double(barang, 6, rng.bounded(300)); // about one in thirty at 10 or less
            sqlite3_bind_double(barang, 7, cost[size_t(i)]);
            text(barang, 8, created);
            text(barang, 9, created);
            r.run(barang);
            // Each goods gets two units, PCS with factor 1 and DUS with factor 12. The barcode
            // 8990000000000 + 2i + u keeps every unit distinct; for example, goods 3 gets endings
            // 006 and 007.
            for (int u = 0; u < 2; ++u) {
                const QByteArray idKemasan = uuid();
                text(kemasan, 1, idKemasan);
                text(kemasan, 2, tenant);
                text(kemasan, 3, device);
                text(kemasan, 4, goodsId[size_t(i)]);
                text(kemasan, 5, u == 0 ? "PCS" : "DUS");
                sqlite3_bind_double(kemasan, 6, u == 0 ? 1 : 12);
                text(kemasan, 7, QByteArray::number(8990000000000LL + 2LL * i + u));
                text(kemasan, 8, created);
                r.run(kemasan);
                for (int rule = 0; rule < 2; ++rule) {
                    text(harga, 1, uuid());
                    text(harga, 2, tenant);
                    text(harga, 3, device);
                    text(harga, 4, goodsId[size_t(i)]);
                    text(harga, 5, idKemasan);
                    text(harga, 6, rule == 0 ? "ECER" : "GROSIR");
                    sqlite3_bind_double(harga, 7, rule == 0 ? 1 : 3);
                    // ECER starts at one piece and GROSIR at three, priced at 95%, both scaled by
                    // the unit's factor. For example, price 3,000 gives a DUS GROSIR price of
                    // 3,000 × 12 × 0.95 = 34,200.
                    sqlite3_bind_double(harga, 8, price[size_t(i)] * (u == 0 ? 1 : 12) * (rule == 0 ? 1.0 : 0.95));
                    text(harga, 9, created);
                    r.run(harga);
                }
            }
        }

        sqlite3_stmt *member = r.prepare(
            "INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member, kasbon_member, "
            "poin_member, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)");
        for (int m = 0; m < kMembers; ++m) {
            text(member, 1, uuid());
            text(member, 2, tenant);
            text(member, 3, device);
            text(member, 4, "0812" + QByteArray::number(10000000 + m));
            text(member, 5, "Pelanggan " + QByteArray::number(m));
            // Every third member is GROSIR, and every seventh starts with 50,000 of kasbon.
            text(member, 6, m % 3 == 0 ? "GROSIR" : "ECER");
            sqlite3_bind_double(member, 7, m % 7 == 0 ? 50000 : 0);
            text(member, 8, created);
            r.run(member);
        }

        sqlite3_stmt *jual = r.prepare(
            "INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, id_member, nama_member, "
            "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, created_at, is_sync) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
        sqlite3_stmt *baris = r.prepare(
            "INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, id_barang, qty, satuan, "
            "harga_jual, harga_modal, subtotal, created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
        sqlite3_stmt *biaya = r.prepare(
            "INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, nominal, created_at) "
            "VALUES (?, ?, ?, ?, 'Listrik & plastik', ?, ?)");
        static const char *const kKasir[] = {"Sari", "Budi", "Wati"};
        const QDateTime awal(QDate(2026, 1, 1), QTime(7, 0));
        const qint64 rentangMs = awal.msecsTo(QDateTime(QDate(2026, 12, 31), QTime(17, 0)));
        // Without sales this loop and the expense loop run zero times, but their statements are
        // still prepared.
        for (int s = 0; s < (withSales ? kSales : 0); ++s) {
            // Sales are spread evenly from 07:00 on 1 January to 17:00 on 31 December. The step is
            // about 315 seconds and the jitter under one second, so sales stay in time order and
            // none passes the end.
            const QDateTime t = awal.addMSecs(rentangMs / kSales * s + rng.bounded(1000));
            const QByteArray waktu = stamp(t), idJual = uuid();
            double total = 0, qtyTotal = 0;
            for (int l = 0; l < kLinesPerSale; ++l) {
                const int g = int(rng.bounded(kGoods));
                // One line in five sells a box of 12, which scales both its price and its cost by
                // 12.
                const bool dus = rng.bounded(5) == 0;
                const double faktor = dus ? 12 : 1;
                const double qty = 1 + rng.bounded(3);
                const double jualan = price[size_t(g)] * faktor;
                double modal = cost[size_t(g)] * faktor;
                // One line in twenty gets cost 0, and one in 200 of the rest costs 700 above its
                // price. The second draw happens only when the first misses, so the number of
                // draws per line varies.
                if (rng.bounded(20) == 0)
                    modal = 0; // posted before the goods had a cost
                else if (rng.bounded(200) == 0)
                    modal = jualan + 700; // sold below cost
                text(baris, 1, uuid());
                text(baris, 2, tenant);
                text(baris, 3, device);
                text(baris, 4, idJual);
                text(baris, 5, goodsId[size_t(g)]);
                sqlite3_bind_double(baris, 6, qty);
                text(baris, 7, dus ? "DUS" : "PCS");
                sqlite3_bind_double(baris, 8, jualan);
                sqlite3_bind_double(baris, 9, modal);
                // The subtotal is qty × jualan, and the sale's total below sums these subtotals.
                sqlite3_bind_double(baris, 10, qty * jualan);
                text(baris, 11, waktu);
                r.run(baris);
                total += qty * jualan;
                qtyTotal += qty;
            }
            const bool member = s % 4 == 0;
            // Drawn for every sale, member or not, so the draw sequence does not depend on the
            // member rule.
            const int m = int(rng.bounded(kMembers));
            // Every fortieth sale is also a member sale, since 40 is a multiple of 4, and pays
            // 20,000 short, leaving kasbon with zero change. Others pay the total rounded up to
            // the next 50,000; for example, a total of 63,500 pays 100,000 with 36,500 change.
            const double bayar = member && s % 40 == 0 ? total - 20000 : std::ceil(total / 50000) * 50000;
            text(jual, 1, idJual);
            text(jual, 2, tenant);
            text(jual, 3, device);
            // The invoice number comes from the sale's time down to the millisecond.
            text(jual, 4, "TRX-" + QLocale::c().toString(t, QStringLiteral("yyyyMMdd-HHmmsszzz")).toUtf8());
            text(jual, 5, waktu);
            if (member) {
                text(jual, 6, "0812" + QByteArray::number(10000000 + m));
                text(jual, 7, "Pelanggan " + QByteArray::number(m));
            } else {
                sqlite3_bind_null(jual, 6);
                sqlite3_bind_null(jual, 7);
            }
            text(jual, 8, kKasir[s % 3]);
            sqlite3_bind_int(jual, 9, kLinesPerSale);
            sqlite3_bind_double(jual, 10, qtyTotal);
            sqlite3_bind_double(jual, 11, total);
            sqlite3_bind_double(jual, 12, bayar);
            sqlite3_bind_double(jual, 13, std::max(0.0, bayar - total));
            text(jual, 14, waktu);
            r.run(jual);
        }
        // One expense a day at 06:30 for the 365 days of 2026, each 25,000 to 74,000 in steps of
        // 1,000.
        for (int d = 0; d < (withSales ? 365 : 0); ++d) {
            const QByteArray waktu = stamp(QDateTime(QDate(2026, 1, 1).addDays(d), QTime(6, 30)));
            text(biaya, 1, uuid());
            text(biaya, 2, tenant);
            text(biaya, 3, device);
            text(biaya, 4, waktu);
            sqlite3_bind_double(biaya, 5, 25000 + 1000 * rng.bounded(50));
            text(biaya, 6, waktu);
            r.run(biaya);
        }
        r.exec("COMMIT");
        r.exec("PRAGMA user_version = 7");
    }
    sqlite3_close(db);
    // Indexes are built only after every row is in, on a fresh connection to the closed file, so
    // the million inserts do not update them row by row.
    Database withIndexes;
    withIndexes.open(path);
    DatabaseHelper::ensureIndexes(withIndexes);
    std::fprintf(stderr, "... done\n");
}

// The goods as generated, in table order: ids, names, item codes, the barcode of the box and
// the stock in pieces.
struct Goods {
    // Parallel lists: index i of each list describes the same goods row, in rowid order.
    QStringList id, nama, kode, barcodeDus;
    std::vector<double> stok;
};
inline Goods &goods()
{
    static Goods g;
    return g;
}

inline void readGoods(Database &db)
{
    Goods &g = goods();
    // Cleared first, so a second install replaces the lists rather than appending to them.
    g = Goods{};
    QHash<QString, QString> box;
    // Maps each goods id to its DUS barcode. Goods with no DUS row get an empty barcode through
    // value() below.
    db.forEachRow(QStringLiteral("SELECT id_barang, barcode FROM table_kemasan WHERE nama_kemasan = 'DUS'"), {},
                  [&](sqlite3_stmt *st) { box.insert(Database::columnValue(st, 0).toString(), Database::columnValue(st, 1).toString()); });
    db.forEachRow(QStringLiteral("SELECT id, nama_barang, kode_item, stok FROM table_barang ORDER BY rowid"), {},
                  [&](sqlite3_stmt *st) {
                      const QString id = Database::columnValue(st, 0).toString();
                      g.id << id;
                      g.nama << Database::columnValue(st, 1).toString();
                      g.kode << Database::columnValue(st, 2).toString();
                      g.barcodeDus << box.value(id);
                      g.stok.push_back(sqlite3_column_double(st, 3));
                  });
}

// DatabaseHelper::close() opens the file first when it is not open: only an open one is closed
// here, so nothing is created where Paths pointed before.
inline void closeDatabase()
{
    if (DatabaseHelper::instance().isOpen())
        DatabaseHelper::instance().close();
}

// Puts the shop's file where the program's database lives under the current Paths root (the
// goods alone, or with the year of sales), generating the shared copy first when it is
// missing, and reads the goods back.
inline void install(bool withSales = true)
{
    // An existing shared file is reused as it stands, so any change to generate() needs a new name
    // here, or the old data keeps being used.
    const QString shared = withSales ? QStringLiteral("/tmp/tendrel-bench-shop-year-v1.db")
                                     : QStringLiteral("/tmp/tendrel-bench-shop-goods-v2.db");
    if (!QFileInfo::exists(shared)) {
        // Generated under a .part name and renamed only when complete, so an interrupted
        // generation is never mistaken for a finished file.
        const QString part = shared + QStringLiteral(".part");
        generate(part, withSales);
        QFile::rename(part, shared);
    }
    closeDatabase();
    // The target path comes from the current Paths root. It is removed first because QFile::copy
    // does not overwrite an existing file.
    const QString target = DatabaseHelper::instance().filePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(shared, target)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shared));
        std::abort();
    }
    // Owner read and write, so the bench's copy is writable whatever mode the shared file carries.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Opens the copied file through DatabaseHelper and refills the goods cache from it.
    readGoods(DatabaseHelper::instance().database());
}

// The same, under `root` as the Paths root, the console quiet.
inline void open(const QString &root, bool withSales)
{
    Console::setCapture([](const QString &) {});
    // Closes before switching roots, so any open connection belongs to the old root and install()
    // then starts with nothing open.
    closeDatabase();
    Paths::setRoot(root);
    install(withSales);
}

// A client till's walk-in sale of ten lines of random goods, as its queue posts it; the n-th of
// the run, each a minute's part later than the one before.
inline QByteArray clientSale(int n)
{
    // The generator is static with seed 29, so each call continues the previous call's draws. The
    // n-th sale's ids and goods depend on all earlier calls, not on n alone.
    static QRandomGenerator rng(29);
    const Goods &g = goods();
    const QString id = uuid(rng);
    // Time is 09:00 on 5 January plus 40 s × n; for example, n = 3 gives 09:02:00.
    const QDateTime t = QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addSecs(n * 40);
    const QString ts = QString::fromUtf8(stamp(t));
    QJsonArray detail;
    QJsonObject stok;
    double total = 0;
    for (int l = 0; l < kLinesPerSale; ++l) {
        // Indexes goods() by a bound of kGoods, so install() or open() must have filled the cache
        // with every generated goods first.
        const int b = rng.bounded(kGoods);
        // bounded(2, 100) draws 2 to 99, so each price is 1,000 to 49,500 in steps of 500, with
        // cost at 80% of price.
        const double harga = 500.0 * rng.bounded(2, 100);
        total += harga;
        detail.append(QJsonObject{{"id", uuid(rng)},
                                  {"id_tenant", "CLIENT"},
                                  {"id_device", "CLIENT-2"},
                                  {"id_transaksi", id},
                                  {"id_barang", g.id[b]},
                                  {"qty", 1},
                                  {"satuan", "PCS"},
                                  {"harga_jual", harga},
                                  {"harga_modal", harga * 0.8},
                                  {"subtotal", harga},
                                  {"created_at", ts},
                                  {"updated_at", ts}});
        // Counts pieces per goods id. A goods drawn twice in one sale adds up to 2.
        stok.insert(g.id[b], stok.value(g.id[b]).toDouble() + 1);
    }
    const QJsonObject transaksi{{"id", id},
                                {"id_tenant", "CLIENT"},
                                {"id_device", "CLIENT-2"},
                                {"no_faktur", QStringLiteral("TRX-%1").arg(t.toMSecsSinceEpoch() + 7)},
                                {"tanggal", ts},
                                {"nama_kasir", "Budi"},
                                {"total_item", kLinesPerSale},
                                {"total_qty", kLinesPerSale},
                                {"grand_total", total},
                                {"bayar", total},
                                {"kembalian", 0},
                                {"created_at", ts},
                                {"updated_at", ts}};
    return QJsonDocument(QJsonObject{{"transaksi", transaksi},
                                     {"detail_transaksi", detail},
                                     {"id_member", QJsonValue::Null},
                                     {"tambah_kasbon", 0},
                                     {"potong_kasbon", 0},
                                     {"net_poin", 0},
                                     {"stok_potong", stok}})
        .toJson(QJsonDocument::Compact);
}

// Resident and peak resident memory of this process, in MB; the peak can be reset.
inline double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Takes the first number after the key. For example, "VmHWM:   123456 kB" gives 123456 / 1024
    // ≈ 120.6 MB. A missing file or key gives 0.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}
inline double rssMb()
{
    return statusMb("VmRSS:");
}
inline double peakMb()
{
    return statusMb("VmHWM:");
}
inline void resetPeak()
{
    // Writing "5" to clear_refs resets VmHWM to the current resident size. If the file cannot be
    // opened, the peak stays, and peakMb() still includes earlier use.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace BenchShop
