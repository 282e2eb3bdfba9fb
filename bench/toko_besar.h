/*
 * Fills a database with seeded generators through DatabaseHelper, so every generation yields the
 * same rows, and keeps the in-memory goods lists of barang() in step with whichever file is open.
 * buka drives it: when no cached file exists it runs isiBarang, then bacaBarang, then
 * isiPenjualan, in that order, since sales draw their goods ids from the lists bacaBarang fills.
 * barang() is the one shared state; after every buka it holds the goods of the database in use,
 * indexed by table order.
 */
#pragma once
// A year of a busy shop in the program's own shapes: version-4 UUID ids, timestamps written as
// yyyy-MM-ddTHH:mm:ss.zzz, 100,000 goods with two packaging units and four price rules each
// (retail and stall price of the base unit, a retail price per unit), and optionally 100,000
// sales of ten lines. Generated once into a file under /tmp and copied for every run, since
// generating takes longer than the benches themselves.
#include "core/database/database_helper.h"
#include "platform/console.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <vector>

namespace TokoBesar {

// With the sales included the file holds 100,000 × 10 = 1,000,000 sale lines.
constexpr int kBarang = 100000;
constexpr int kPenjualan = 100000;
constexpr int kBarisPerPenjualan = 10;

// A version-4 UUID from a seeded generator, so every run builds the same shop.
inline QString uuid(QRandomGenerator &rng)
{
    QByteArray b(16, '\0');
    // Four 32-bit draws fill the 16 bytes, so each uuid call advances the generator and every
    // later draw depends on how many ids came before.
    for (int i = 0; i < 16; i += 4) {
        const quint32 v = rng.generate();
        memcpy(b.data() + i, &v, 4);
    }
    // Keeps the low nibble of byte 6 and sets the high nibble to 0100, the RFC 4122 version-4
    // marker.
    b[6] = char((uchar(b[6]) & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10, the RFC 4122 variant.
    b[8] = char((uchar(b[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces);
}

inline QString waktu(const QDateTime &t)
{
    // Fixed-width, zero-padded fields, so comparing two such strings orders them as the times they
    // stand for.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Parallel lists: entry i of each list belongs to the same goods row, in table rowid order as
// bacaBarang reads it.
struct Barang {
    QStringList nama, kode, id, dus, pak, barcodeDus;
};

inline Barang &barang()
{
    // One instance for the whole program, refilled by bacaBarang and read by isiPenjualan and by
    // the benches.
    static Barang b;
    return b;
}

// 40 brands × 30 products × 25 variants × 20 sizes give 600,000 distinct names, enough room for
// 100,000 unique ones.
inline const QStringList kMerk{"Indomie", "Sedaap", "Sariwangi", "Kapal Api", "ABC", "Aqua", "Le Minerale", "Ultra",
                               "Frisian Flag", "Indomilk", "Bimoli", "Sania", "Rinso", "Soklin", "Lifebuoy",
                               "Pepsodent", "Ciptadent", "Sunsilk", "Dove", "Gulaku", "Rosebrand", "Tropical", "Filma",
                               "Sosro", "Pucuk Harum", "Chitato", "Qtela", "Roma", "Khong Guan", "Nabati", "Good Day",
                               "Torabika", "Nescafe", "Dancow", "Bango", "Sasa", "Royco", "Masako", "Djarum",
                               "Gudang Garam"};
inline const QStringList kProduk{"Mie Goreng", "Mie Kuah", "Kopi Susu", "Teh Celup", "Susu UHT", "Air Mineral",
                                 "Minyak Goreng", "Sabun Cuci", "Sabun Mandi", "Pasta Gigi", "Sampo", "Gula Pasir",
                                 "Tepung Terigu", "Biskuit", "Keripik Kentang", "Kecap Manis", "Saus Sambal",
                                 "Sarden", "Beras", "Wafer", "Permen", "Coklat Batang", "Susu Bubuk", "Kopi Bubuk",
                                 "Teh Botol", "Penyedap Rasa", "Kaldu Bubuk", "Deterjen Bubuk", "Pelembut Pakaian",
                                 "Sabun Cuci Piring"};
inline const QStringList kVarian{"Original", "Rendang", "Ayam Bawang", "Soto", "Pedas", "Coklat", "Stroberi",
                                 "Vanila", "Mocca", "Jeruk", "Melon", "Lemon", "Mint", "Keju", "Balado",
                                 "Rumput Laut", "Barbeque", "Sapi Panggang", "Kari Ayam", "Spesial", "Gold",
                                 "Premium", "Hemat", "Extra", "Lite"};
inline const QStringList kUkuran{"85g", "100g", "250g", "500g", "1kg", "200ml", "600ml", "1L", "1.5L", "2L", "5kg",
                                 "10 pcs", "20 sachet", "isi 12", "isi 24", "kecil", "sedang", "besar", "jumbo",
                                 "refill"};

inline void isiBarang(Database &db)
{
    QRandomGenerator rng(7);
    QSet<QString> dipakai;
    const QDateTime awal(QDate(2025, 1, 2), QTime(8, 0));
    // Seven rows per goods item (one item, two packagings, four prices), 700,000 in all, inside a
    // single transaction.
    db.transaction([&] {
        for (int i = 0; i < kBarang; ++i) {
            QString nama;
            // Draws again whenever the name is already taken; near the end about one draw in six
            // repeats, so retries stay few.
            do {
                nama = kMerk[rng.bounded(int(kMerk.size()))] + QLatin1Char(' ') +
                       kProduk[rng.bounded(int(kProduk.size()))] + QLatin1Char(' ') +
                       kVarian[rng.bounded(int(kVarian.size()))] + QLatin1Char(' ') +
                       kUkuran[rng.bounded(int(kUkuran.size()))];
            } while (dipakai.contains(nama));
            dipakai.insert(nama);
            const QString id = uuid(rng);
            // "899" and ten digits: the draw times ten plus i % 10, zero-padded. For example a
            // draw of 123 at i = 5 gives 1235 and so "8990000001235".
            const QString kode = QStringLiteral("899%1").arg(qulonglong(rng.bounded(1000000000)) * 10 + i % 10, 10,
                                                             10, QLatin1Char('0'));
            // Seven seconds apart: the last of the 100,000 items is stamped 699,993 s, about eight
            // days, after the start.
            const QString t = waktu(awal.addSecs(i * 7));
            db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                      "satuan_dasar, stok, harga_modal, created_at, updated_at) "
                                      "VALUES (?, '081234567890', '081234567890-UTAMA', ?, ?, 'PCS', ?, ?, ?, ?)"),
                       {id, kode, nama.toUpper(), double(rng.bounded(50, 500)), double(100 * rng.bounded(5, 300)), t,
                        t});
            // Base retail price 1,000..49,500 in steps of 500.
            const double harga = 500.0 * rng.bounded(2, 100);
            const QString dus = uuid(rng);
            const QString pak = uuid(rng);
            // Only the DUS packaging carries a barcode ("BX" before the item code); the PAK row
            // gets NULL.
            const QString bcDus = QStringLiteral("BX") + kode;
            db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                      "faktor_konversi, barcode, created_at, updated_at) "
                                      "VALUES (?, '081234567890', '081234567890-UTAMA', ?, 'DUS', 24, ?, ?, ?)"),
                       {dus, id, bcDus, t, t});
            db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                      "faktor_konversi, barcode, created_at, updated_at) "
                                      "VALUES (?, '081234567890', '081234567890-UTAMA', ?, 'PAK', 6, NULL, ?, ?)"),
                       {pak, id, t, t});
            // Each rule takes a fresh uuid, so the order of the four calls below decides every
            // later id.
            const auto aturan = [&](const QVariant &kemasan, const char *tipe, double h) {
                db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                          "tipe_pelanggan, min_qty, harga_jual, created_at, updated_at) "
                                          "VALUES (?, '081234567890', '081234567890-UTAMA', ?, ?, ?, 1, ?, ?, ?)"),
                           {uuid(rng), id, kemasan, QString::fromLatin1(tipe), h, t, t});
            };
            // With harga 1,000 the four rules are 1,000 retail, 800 stall, 23,000 for a DUS of 24
            // and 5,900 for a PAK of 6.
            aturan(QVariant(), "ECER", harga);
            aturan(QVariant(), "WARUNG", harga - 200);
            aturan(dus, "ECER", harga * 23);
            aturan(pak, "ECER", harga * 6 - 100);
        }
    });
}

// A sale of ten lines a few minutes apart over a year, as the till writes them.
inline void isiPenjualan(Database &db)
{
    // A seed of its own, so the sales come out the same whatever the goods generation drew.
    QRandomGenerator rng(13);
    const Barang &g = barang();
    const QDateTime awal(QDate(2025, 1, 1), QTime(7, 0));
    db.transaction([&] {
        for (int i = 0; i < kPenjualan; ++i) {
            // 315,360 ms × 100,000 sales = 31,536,000,000 ms, exactly 365 days from 1 January
            // 07:00; the jitter under one second never crosses into the next sale's slot.
            const QDateTime t = awal.addMSecs(qint64(i) * 315360 + rng.bounded(1000));
            const QString ts = waktu(t);
            const QString id = uuid(rng);
            double total = 0;
            // The lines are drawn first for the total, and written after their sale: the
            // foreign key wants the sale in place.
            struct Baris {
                QString id, barang;
                double harga, qty;
            };
            std::vector<Baris> baris;
            for (int l = 0; l < kBarisPerPenjualan; ++l) {
                // Indexes barang(); bacaBarang must have run on this database first, or the lists
                // are empty.
                const int b = rng.bounded(kBarang);
                const double harga = 500.0 * rng.bounded(2, 100);
                // Quantity 1..3, so a sale's items sum to 10..30.
                const double qty = 1 + rng.bounded(3);
                // The running total becomes both grand_total and bayar, leaving kembalian 0.
                total += harga * qty;
                baris.push_back({uuid(rng), g.id[b], harga, qty});
            }
            db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                      "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, created_at, "
                                      "updated_at) VALUES (?, '081234567890', '081234567890-UTAMA', ?, ?, 'Sari', ?, "
                                      "?, ?, ?, 0, ?, ?)"),
                       {id, QStringLiteral("TRX-%1").arg(t.toMSecsSinceEpoch()), ts, kBarisPerPenjualan,
                        double(kBarisPerPenjualan), total, total, ts, ts});
            for (const Baris &l : baris)
                db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                          "id_barang, qty, satuan, harga_jual, harga_modal, subtotal, created_at, "
                                          "updated_at) VALUES (?, '081234567890', '081234567890-UTAMA', ?, ?, ?, "
                                          "'PCS', ?, ?, ?, ?, ?)"),
                           {l.id, id, l.barang, l.qty, l.harga, l.harga * 0.8, l.harga * l.qty, ts, ts});
        }
    });
}

// Reads back the goods' names, codes, ids and units in table order.
inline void bacaBarang(Database &db)
{
    Barang &g = barang();
    // Cleared first so a second call replaces the lists instead of appending to them.
    g = Barang{};
    QHash<QString, std::pair<QString, QString>> dus;
    QHash<QString, QString> pak;
    for (const QVariantMap &r : db.rawQuery(QStringLiteral("SELECT id, id_barang, nama_kemasan, barcode FROM table_kemasan"))) {
        const QString b = r.value(QStringLiteral("id_barang")).toString();
        // Anything not named DUS is taken as the PAK packaging of its goods item.
        if (r.value(QStringLiteral("nama_kemasan")).toString() == QLatin1String("DUS"))
            dus.insert(b, {r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("barcode")).toString()});
        else
            pak.insert(b, r.value(QStringLiteral("id")).toString());
    }
    // ORDER BY rowid keeps index i equal to the insertion order; an item with no packaging gets
    // empty strings from the hash lookups.
    for (const QVariantMap &r :
         db.rawQuery(QStringLiteral("SELECT id, nama_barang, kode_item FROM table_barang ORDER BY rowid"))) {
        const QString id = r.value(QStringLiteral("id")).toString();
        g.id << id;
        g.nama << r.value(QStringLiteral("nama_barang")).toString();
        g.kode << r.value(QStringLiteral("kode_item")).toString();
        g.dus << dus.value(id).first;
        g.barcodeDus << dus.value(id).second;
        g.pak << pak.value(id);
    }
}

// Opens the shop in `root` as the program's database: copied from the file in /tmp, which is
// generated first when missing.
inline void buka(const QString &root, bool denganPenjualan)
{
    // Console output is swallowed, so generating and copying print nothing.
    Console::setCapture([](const QString &) {});
    // The two shapes are cached under different names, so asking for sales never reuses a
    // goods-only file.
    const QString nama = denganPenjualan ? QStringLiteral("tendrel-bench-toko-100k-penjualan.db")
                                         : QStringLiteral("tendrel-bench-toko-100k.db");
    const QString simpanan = QDir::temp().filePath(nama);
    if (!QFile::exists(simpanan)) {
        // Generation happens under root/buat, and the helper is closed before the root changes, so
        // the new file lands there.
        QDir(root).mkpath(QStringLiteral("buat"));
        DatabaseHelper::instance().close();
        Paths::setRoot(root + QStringLiteral("/buat"));
        Database &db = DatabaseHelper::instance().database();
        isiBarang(db);
        if (denganPenjualan) {
            bacaBarang(db);
            isiPenjualan(db);
        }
        // Closed again before copying, so the copy is taken with no connection still open.
        DatabaseHelper::instance().close();
        const QString berkas = DatabaseHelper::instance().filePath();
        // Copied under .tmp and renamed afterwards, so an interrupted copy never sits under the
        // name that the exists check treats as ready.
        QFile::copy(berkas, simpanan + QStringLiteral(".tmp"));
        QFile::rename(simpanan + QStringLiteral(".tmp"), simpanan);
    }
    Paths::setRoot(root);
    DatabaseHelper::instance().close();
    const QString tujuan = DatabaseHelper::instance().filePath();
    QDir().mkpath(QFileInfo(tujuan).absolutePath());
    // QFile::copy does not overwrite, so a file left by an earlier run is removed first.
    QFile::remove(tujuan);
    QFile::copy(simpanan, tujuan);
    // The copy is made readable and writable by its owner, so the program can write to it.
    QFile(tujuan).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Reread from the copy in use, so the goods lists match its rows.
    bacaBarang(DatabaseHelper::instance().database());
}

} // namespace TokoBesar
