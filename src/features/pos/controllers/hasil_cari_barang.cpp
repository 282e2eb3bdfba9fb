#include "features/pos/controllers/hasil_cari_barang.h"

#include "core/database/database_helper.h"
#include "core/util/teks_angka.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/console.h"

#include <QHash>

#include <algorithm>
#include <sqlite3.h>

namespace {

// Map keys are literals; each is made once and shared by every row.
constexpr auto &k = Teks::kunci;
using Teks::teks;

// The rows of a list of units: each unit with its goods, one row per price rule of the
// customer's category in the order the rules were written, or one row at the unit's first
// retail price (0 without one). ?1 is the units' rowids as a JSON list.
const QString kUnitSql = QStringLiteral(
    "SELECT k.id, k.id_barang, b.nama_barang, b.kode_item, b.stok, b.harga_modal, k.nama_kemasan, "
    "k.faktor_konversi, k.barcode, h.id IS NOT NULL AS ada_harga, h.harga_jual, "
    "CASE WHEN h.id IS NULL THEN (SELECT e.harga_jual FROM table_harga e WHERE e.id_barang = k.id_barang "
    "AND e.id_kemasan = k.id AND e.tipe_pelanggan = 'ECER' LIMIT 1) END AS harga_ecer "
    "FROM table_kemasan k JOIN table_barang b ON b.id = k.id_barang "
    "LEFT JOIN table_harga h ON h.id_barang = k.id_barang AND h.id_kemasan = k.id AND h.tipe_pelanggan = ?2 "
    "WHERE k.rowid IN (SELECT value FROM json_each(?1)) ORDER BY k.rowid, h.rowid");

// Units matching a code: by their own barcode or by their goods' item code.
const QString kUnitKodeSql = QStringLiteral(
    "SELECT k.rowid FROM table_kemasan k WHERE k.barcode = ?1 "
    "UNION SELECT k.rowid FROM table_barang b CROSS JOIN table_kemasan k ON k.id_barang = b.id WHERE b.kode_item = ?1 "
    "ORDER BY 1");

QString jsonRowid(const std::vector<qint64> &rowids, size_t dari, size_t sampai)
{
    QString s;
    s.reserve(qsizetype((sampai - dari) * 8 + 2));
    s += QLatin1Char('[');
    for (size_t i = dari; i < sampai; ++i) {
        if (i > dari)
            s += QLatin1Char(',');
        s += QString::number(rowids[i]);
    }
    s += QLatin1Char(']');
    return s;
}

} // namespace

QList<QVariantMap> HasilCariBarang::bacaUnit(const std::vector<qint64> &unit, size_t dari, size_t sampai,
                                            const QString &kategori)
{
    QList<QVariantMap> hasil;
    if (dari >= sampai)
        return hasil;
    Database &d = DatabaseHelper::instance().database();
    // What the rows of one goods (and the rules of one unit) share is made once.
    bool pertama = true;
    QString idBarangLalu, idKemasanLalu;
    QVariant idBarangV, kodeItem, namaV, idKemasanV, satuanV, namaTampil, stokTeksV, barcode;
    double stok = 0, faktor = 1, modal = 0;
    d.forEachRow(kUnitSql, {jsonRowid(unit, dari, sampai), kategori}, [&](sqlite3_stmt *st) {
        const QString idBarang = teks(Database::columnValue(st, 1));
        const QString idKemasan = teks(Database::columnValue(st, 0));
        const bool barangBaru = pertama || idBarang != idBarangLalu;
        pertama = false;
        if (barangBaru) {
            idBarangLalu = idBarang;
            idBarangV = idBarang;
            kodeItem = Database::columnValue(st, 3);
            namaV = PosController::toTitleCase(teks(Database::columnValue(st, 2)));
            stok = Teks::angka(Database::columnValue(st, 4), 0);
            modal = Teks::angka(Database::columnValue(st, 5), 0);
        }
        if (barangBaru || idKemasan != idKemasanLalu) {
            idKemasanLalu = idKemasan;
            idKemasanV = idKemasan;
            const QString satuan = teks(Database::columnValue(st, 6));
            satuanV = satuan;
            faktor = Teks::angka(Database::columnValue(st, 7), 1);
            namaTampil = namaV.toString() + QStringLiteral(" (") + satuan + QLatin1Char(')');
            stokTeksV = PosController::stokTeks(stok / (faktor > 0 ? faktor : 1));
            barcode = Database::columnValue(st, 8);
        }
        const bool adaHarga = sqlite3_column_int64(st, 9) != 0;
        const double harga = Teks::angka(Database::columnValue(st, adaHarga ? 10 : 11), 0);
        // Keys go in in their sorted order, each at the end of the map.
        QVariantMap r;
        r.insert(r.cend(), k("barcode"), barcode);
        r.insert(r.cend(), k("faktor_konversi"), faktor);
        r.insert(r.cend(), k("harga_jual"), harga);
        r.insert(r.cend(), k("harga_modal_dasar"), modal);
        r.insert(r.cend(), k("id_barang"), idBarangV);
        r.insert(r.cend(), k("id_kemasan"), idKemasanV);
        r.insert(r.cend(), k("kode_item"), kodeItem);
        r.insert(r.cend(), k("nama_barang"), namaV);
        r.insert(r.cend(), k("nama_tampil"), namaTampil);
        r.insert(r.cend(), k("satuan"), satuanV);
        r.insert(r.cend(), k("stok"), stokTeksV);
        r.insert(r.cend(), k("stok_dasar"), stok);
        hasil.append(std::move(r));
    });
    return hasil;
}

void HasilCariBarang::bacaLagi(int unit) const
{
    if (!adaLagi())
        return;
    const size_t sampai = std::min(d->unit.size(), d->berikut + size_t(std::max(1, unit)));
    d->baris.append(bacaUnit(d->unit, d->berikut, sampai, d->kategori));
    d->berikut = sampai;
}

void HasilCariBarang::bacaLagiDiam(int unit) const
{
    try {
        bacaLagi(unit);
    } catch (const std::exception &e) {
        // The rows shown stay; the list simply ends here.
        d->gagal = true;
        Console::line(QStringLiteral("⚠️ Kasir: halaman hasil pencarian gagal: ") + Teks::pesanDari(e));
    }
}

QList<QVariantMap> HasilCariBarang::semua() const
{
    while (adaLagi())
        bacaLagi(1 << 20);
    return d ? d->baris : QList<QVariantMap>();
}

std::optional<QVariantMap> HasilCariBarang::barisDenganKode(const QString &kode) const
{
    if (!d)
        return std::nullopt;
    for (int i = 0; i < d->jumlahDasar && i < d->baris.size(); ++i) {
        const QVariantMap &r = d->baris[i];
        if (r.value(k("kode_item")).toString() == kode)
            return r;
    }
    if (d->unit.empty())
        return std::nullopt;
    // The unit rows of a code are those of the units with that barcode or of goods with that
    // item code; the first of them in the list is the first row of the lowest such unit.
    std::vector<qint64> kodeUnit;
    DatabaseHelper::instance().database().forEachRow(kUnitKodeSql, {kode}, [&](sqlite3_stmt *st) {
        kodeUnit.push_back(sqlite3_column_int64(st, 0));
    });
    for (const qint64 rowid : kodeUnit) {
        if (!std::binary_search(d->unit.begin(), d->unit.end(), rowid))
            continue;
        const QList<QVariantMap> rows = bacaUnit({rowid}, 0, 1, d->kategori);
        if (!rows.isEmpty())
            return rows.first();
    }
    return std::nullopt;
}
