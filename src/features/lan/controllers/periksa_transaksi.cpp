/*
 * Recomputes a till's sale from its own lines and refuses it where the totals it carries disagree.
 * periksa runs PeriksaAngka::penjualan first. It then walks the lines once to check each subtotal,
 * sum the quantities and build per-goods base-unit ranges, using the line's sent faktor_konversi
 * when present and the master's units otherwise. Next it checks the item and quantity counts, the
 * grand total after any redeemed points, and the change. Last it checks the stock cuts and returns
 * the cuts to apply in Hasil. aturanPoin reads the points rule, which poinUntuk applies.
 */
#include "features/lan/controllers/periksa_transaksi.h"

#include "core/database/sqlite_db.h"
#include "core/money/money.h"

#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace PeriksaTransaksi {

namespace {

// A sale is never more than this many packs of one unit: a factor beyond it is crafted.
constexpr double kBatasFaktor = 1e6;

// A missing or null value reads as 0, not as absent, so a line without qty adds nothing to the
// sums.
double angka(const QVariantMap &row, const QString &kolom)
{
    const QVariant v = row.value(kolom);
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

// Equal once both are whole rupiah, give or take the rupiah a rounding may move.
bool rupiahSama(double a, double b)
{
    // E.g. once both are rounded by Money::bulat, 10 000 and 10 001 agree but 10 000 and 10 002 do
    // not.
    return std::fabs(Money::bulat(a) - Money::bulat(b)) <= 1.0;
}

bool jumlahSama(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

QString rp(double v)
{
    return Money::formatRupiah(v);
}

// What the lines of one goods take, in base units: exact where every line's factor is known,
// else between the smallest and the largest unit the master knows for it.
struct Rentang {
    double bawah = 0;
    double atas = 0;
    double perBaris = 0; // qty × own factor (1 without one): the cut of a body without stok_potong
    bool pasti = true;   // every line carries its factor or names a unit the master knows
    bool dikenal = true; // false: a line without a factor names goods the master does not hold
};

} // namespace

AturanPoin aturanPoin(Database &db)
{
    AturanPoin a;
    // Only the first settings row is read. When there is no row, both defaults stay.
    const QList<QVariantMap> rows =
        db.rawQuery(QStringLiteral("SELECT kelipatan_poin, nilai_tukar_poin FROM table_pengaturan LIMIT 1"));
    if (rows.isEmpty())
        return a;
    const QVariant kelipatan = rows.first().value(QStringLiteral("kelipatan_poin"));
    const QVariant nilai = rows.first().value(QStringLiteral("nilai_tukar_poin"));
    bool ok = false;
    if (!kelipatan.isNull()) {
        // A value that does not convert, or that is infinite or NaN, keeps its default. Zero or
        // negative values are kept here, and poinUntuk and periksa guard against them.
        const double d = kelipatan.toDouble(&ok);
        if (ok && std::isfinite(d))
            a.kelipatan = d;
    }
    if (!nilai.isNull()) {
        const double d = nilai.toDouble(&ok);
        if (ok && std::isfinite(d))
            a.nilaiTukar = d;
    }
    return a;
}

QString tanpaPelanggan(const QString &noFaktur, const QString &noWa, double tambahKasbon, double potongKasbon,
                       qint64 netPoin)
{
    QStringList bagian;
    // Each nonzero figure adds one phrase, and points are worded as earned or redeemed by their
    // sign.
    if (tambahKasbon != 0.0)
        bagian << QStringLiteral("kasbon baru %1").arg(rp(tambahKasbon));
    if (potongKasbon != 0.0)
        bagian << QStringLiteral("bayar kasbon %1").arg(rp(potongKasbon));
    if (netPoin > 0)
        bagian << QStringLiteral("%1 poin didapat").arg(netPoin);
    else if (netPoin < 0)
        bagian << QStringLiteral("%1 poin ditukar").arg(-netPoin);
    if (bagian.isEmpty())
        return {};
    // An empty noWa is worded as a sale without a customer. Otherwise the number is named as one
    // the master does not hold.
    const QString siapa = noWa.isEmpty() ? QStringLiteral("tanpa pelanggan")
                                         : QStringLiteral("untuk nomor %1 yang tidak ada di Master").arg(noWa);
    return QStringLiteral("Transaksi %1 %2: %3 tidak dicatat.").arg(noFaktur, siapa, bagian.join(QStringLiteral(", ")));
}

qint64 poinUntuk(double grandTotal, double kelipatan)
{
    // NaN fails the > 0 test, so a NaN or non-positive multiple also falls back to 10 000.
    if (!(kelipatan > 0) || !std::isfinite(kelipatan))
        kelipatan = 10000;
    // E.g. a grand total of 25 000 with a multiple of 10 000 earns 2 points. A negative total
    // earns 0, and the count is capped at the 32-bit maximum.
    const double p = std::trunc(Money::bulat(grandTotal) / kelipatan);
    return p > 0 ? qint64(std::min(p, 2147483647.0)) : 0;
}

Hasil periksa(const QVariantMap &transaksi, const QList<QVariantMap> &detail, const QList<QJsonObject> &detailJson,
              const Isi &isi, const AturanPoin &aturan, const PeriksaAngka::SatuanBarang &satuan)
{
    Hasil h;
    // Negatives and credit beyond the grand total, as before; the stock is judged here.
    if ((h.salah = PeriksaAngka::penjualan(transaksi, detail, isi.tambahKasbon, {}, satuan)))
        return h;

    // The lines.
    double jumlahSubtotal = 0;
    double jumlahQty = 0;
    QHash<QString, Rentang> perBarang;
    QStringList urutanBarang;
    QHash<QString, QHash<QString, double>> satuanDibaca;
    for (qsizetype i = 0; i < detail.size(); ++i) {
        const QVariantMap &d = detail[i];
        const QString tempat = QStringLiteral("Baris ke-%1").arg(i + 1);
        const double qty = angka(d, QStringLiteral("qty"));
        const double harga = angka(d, QStringLiteral("harga_jual"));
        const double diskon = angka(d, QStringLiteral("diskon"));
        const double subtotal = angka(d, QStringLiteral("subtotal"));
        // E.g. qty 3, price 5 000 and discount 1 000 need a subtotal of 14 000, give or take a
        // rupiah.
        if (!rupiahSama(subtotal, qty * harga - diskon))
            return {tempat + QStringLiteral(": subtotal %1 tidak sesuai qty × harga (%2)")
                                 .arg(rp(subtotal), rp(qty * harga - diskon)),
                    {}};
        jumlahSubtotal += subtotal;
        jumlahQty += qty;

        const QString id = d.value(QStringLiteral("id_barang")).toString();
        // urutanBarang keeps the order in which goods first appear, so the cuts and the refusals
        // follow the lines' order.
        if (!perBarang.contains(id))
            urutanBarang << id;
        Rentang &r = perBarang[id];
        const QJsonValue faktorValue = detailJson.value(i).value(QStringLiteral("faktor_konversi"));
        // A sent factor makes the line exact and bypasses the master's units. It must be a JSON
        // number in (0, 1e6].
        if (!faktorValue.isUndefined() && !faktorValue.isNull()) {
            const double f = faktorValue.toDouble(-1);
            if (!faktorValue.isDouble() || !std::isfinite(f) || f <= 0 || f > kBatasFaktor)
                return {tempat + QStringLiteral(": faktor_konversi harus angka lebih dari 0"), {}};
            r.bawah += qty * f;
            r.atas += qty * f;
            // perBaris takes the sent factor here and the bare qty below. It gives the cut used
            // when the body sends no stok_potong.
            r.perBaris += qty * f;
            continue;
        }
        r.perBaris += qty;
        auto s = satuanDibaca.constFind(id);
        if (s == satuanDibaca.constEnd())
            s = satuanDibaca.insert(id, satuan(id));
        if (s->isEmpty()) {
            r.dikenal = false;
            continue;
        }
        if (const auto f = s->constFind(d.value(QStringLiteral("satuan")).toString()); f != s->constEnd()) {
            r.bawah += qty * *f;
            r.atas += qty * *f;
        } else {
            const auto [kecil, besar] = std::minmax_element(s->cbegin(), s->cend());
            r.bawah += qty * std::min(1.0, *kecil);
            r.atas += qty * std::max(1.0, *besar);
            // One line with an unknown unit makes the whole goods inexact, so its sent cut is
            // applied as given once it is within range.
            r.pasti = false;
        }
    }
    const double totalItem = angka(transaksi, QStringLiteral("total_item"));
    // This is an exact comparison: 3 lines need a total_item of exactly 3, and 3.0000001 is
    // refused.
    if (totalItem != double(detail.size()))
        return {QStringLiteral("total_item %1 tidak sesuai jumlah baris (%2)").arg(totalItem).arg(detail.size()), {}};
    const double totalQty = angka(transaksi, QStringLiteral("total_qty"));
    if (!jumlahSama(totalQty, jumlahQty))
        return {QStringLiteral("total_qty %1 tidak sesuai jumlah qty baris (%2)").arg(totalQty).arg(jumlahQty), {}};

    // The grand total: the lines less the points redeemed, which the rule tells from the points
    // the sale moves. A walk-in sale redeems nothing.
    const double grandTotal = angka(transaksi, QStringLiteral("grand_total"));
    double harusGrand = jumlahSubtotal;
    if (!isi.noWa.isEmpty()) {
        // Points earned are counted from the sent grand total, and netPoin is points earned less
        // points redeemed. E.g. 48 000 at a multiple of 10 000 earns 4, so a netPoin of -6 means
        // 10 were redeemed.
        const qint64 didapat = poinUntuk(grandTotal, aturan.kelipatan);
        const qint64 ditukar = didapat - isi.netPoin;
        if (ditukar < 0)
            return {QStringLiteral("net_poin %1 melebihi poin dari grand_total %2 (%3 poin)")
                        .arg(isi.netPoin)
                        .arg(rp(grandTotal))
                        .arg(didapat),
                    {}};
        if (ditukar > 0) {
            // The till never redeems more points than the bill needs.
            if (aturan.nilaiTukar > 0 && double(ditukar) > std::ceil(Money::bulat(jumlahSubtotal) / aturan.nilaiTukar))
                return {QStringLiteral("grand_total %1 tidak sesuai baris transaksi: %2 poin ditukar melebihi tagihan")
                            .arg(rp(grandTotal))
                            .arg(ditukar),
                        {}};
            // E.g. lines totalling 50 000, with 10 points redeemed at 100 rupiah each, require 49
            // 000. The required total never goes below 0.
            harusGrand = std::max(0.0, Money::bulat(jumlahSubtotal - double(ditukar) * aturan.nilaiTukar));
        }
    }
    // A sale without a number must match the line sum itself. Only a sale with a customer number
    // may be reduced by points.
    if (!rupiahSama(grandTotal, harusGrand))
        return {QStringLiteral("grand_total %1 tidak sesuai baris transaksi (%2)").arg(rp(grandTotal), rp(harusGrand)),
                {}};

    // The change: what was paid beyond the total, less the credit repaid from it.
    const double bayar = angka(transaksi, QStringLiteral("bayar"));
    const double kembalian = angka(transaksi, QStringLiteral("kembalian"));
    if (kembalian < 0)
        return {QStringLiteral("kembalian tidak boleh negatif"), {}};
    // E.g. 50 000 paid on a 42 000 total with 3 000 of credit repaid means the change must be 5
    // 000.
    const double harusKembali = Money::bulat(std::max(0.0, bayar - grandTotal) - isi.potongKasbon);
    if (!rupiahSama(kembalian, harusKembali))
        return {
            QStringLiteral("kembalian %1 tidak sesuai bayar dan grand_total (%2)").arg(rp(kembalian), rp(harusKembali)),
            {}};

    // The stock.
    if (isi.stokPotong.isEmpty()) {
        // When no cuts are sent, each goods loses its per-line sum, in the order its lines first
        // appear.
        for (const QString &id : urutanBarang)
            h.potongStok.append({id, perBarang.value(id).perBaris});
        return h;
    }
    QSet<QString> disebut;
    // An id sent twice is checked and appended once for each entry.
    for (const auto &[id, jumlah] : isi.stokPotong) {
        const auto r = perBarang.constFind(id);
        if (r == perBarang.constEnd())
            return {QStringLiteral("stok_potong untuk %1 tidak ada di baris transaksi").arg(id), {}};
        disebut.insert(id);
        // Goods the master does not hold take the sent cut unchecked.
        if (!r->dikenal) {
            h.potongStok.append({id, jumlah});
            continue;
        }
        if ((jumlah < r->bawah && !jumlahSama(jumlah, r->bawah)) || (jumlah > r->atas && !jumlahSama(jumlah, r->atas)))
            return {QStringLiteral("stok_potong untuk %1 tidak sesuai jumlah di baris transaksi").arg(id), {}};
        // An exact range, where bawah equals atas, applies the computed amount instead of the sent
        // figure, so a cut accepted within the tolerance is replaced by the exact value.
        h.potongStok.append({id, r->pasti ? r->bawah : jumlah});
    }
    // Every goods on the lines must appear among the sent cuts.
    for (const QString &id : urutanBarang)
        if (!disebut.contains(id))
            return {QStringLiteral("stok_potong tidak menyebut barang %1 dari baris transaksi").arg(id), {}};
    return h;
}

} // namespace PeriksaTransaksi
