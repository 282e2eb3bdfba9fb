/*
 * Checks a till's sale and shift rows for plausible figures without touching any storage, and
 * answers the first refusal found, in the till's words, or nothing. penjualan first rejects
 * negative figures in the sale and in each line, then credit above the grand total. It then
 * compares each stock cut with the range the lines imply, built per goods from the units that the
 * satuan callback returns. shift rejects negative drawer figures and unreadable times, then hands
 * the row to PeriksaShift::tutup against the master's clock.
 */
#include "features/lan/controllers/periksa_angka.h"

#include "features/shift/controllers/periksa_shift.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace PeriksaAngka {

namespace {

// A figure of the row that is a number (the parsed row holds no other kind in a number column).
std::optional<double> angka(const QVariantMap &row, const QString &kolom)
{
    // A missing or null column counts as absent rather than zero, so tidakNegatif skips it.
    const QVariant v = row.value(kolom);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> tidakNegatif(const QVariantMap &row, const QStringList &kolom, const QString &tempat)
{
    // Stops at the first negative column in the list's order, so the message names only that
    // column.
    for (const QString &k : kolom)
        if (const auto d = angka(row, k); d && *d < 0)
            return QStringLiteral("Kolom %1 pada %2 tidak boleh negatif").arg(k, tempat);
    return std::nullopt;
}

bool kiraSama(double a, double b)
{
    // The tolerance is relative, one millionth of the larger value, and never smaller than 1e-6.
    // E.g. 1 000 000 and 1 000 000.5 agree, but 1 and 1.00001 do not.
    return std::fabs(a - b) <= 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

} // namespace

std::optional<QString> penjualan(const QVariantMap &transaksi, const QList<QVariantMap> &detail, double tambahKasbon,
                                 const QList<QPair<QString, double>> &stokPotong, const SatuanBarang &satuan)
{
    static const QStringList kolomTransaksi{QStringLiteral("total_item"), QStringLiteral("total_qty"),
                                            QStringLiteral("grand_total"), QStringLiteral("bayar")};
    static const QStringList kolomBaris{QStringLiteral("qty"), QStringLiteral("harga_jual"),
                                        QStringLiteral("harga_modal"), QStringLiteral("diskon"),
                                        QStringLiteral("subtotal")};
    if (auto salah = tidakNegatif(transaksi, kolomTransaksi, QStringLiteral("transaksi")))
        return salah;
    for (qsizetype i = 0; i < detail.size(); ++i)
        if (auto salah = tidakNegatif(detail[i], kolomBaris, QStringLiteral("baris detail_transaksi ke-%1").arg(i + 1)))
            return salah;
    const double grandTotal = angka(transaksi, QStringLiteral("grand_total")).value_or(0);
    // A missing grand_total counts as 0, so then any credit beyond a millionth is refused.
    if (tambahKasbon > grandTotal && !kiraSama(tambahKasbon, grandTotal))
        return QStringLiteral("tambah_kasbon melebihi grand_total transaksi");

    // What each goods' lines take, in base units: exact where the master knows the line's unit,
    // else between the smallest and the largest unit it knows for the goods.
    struct Rentang {
        double bawah = 0;
        double atas = 0;
        bool dikenal = true; // false: the master holds no such goods, any cut changes nothing
    };
    QHash<QString, Rentang> perBarang;
    QHash<QString, QHash<QString, double>> satuanDibaca;
    for (const QVariantMap &d : detail) {
        const QString id = d.value(QStringLiteral("id_barang")).toString();
        auto s = satuanDibaca.constFind(id);
        // The callback is asked once per goods id, and later lines of the same goods reuse the
        // cached units.
        if (s == satuanDibaca.constEnd())
            s = satuanDibaca.insert(id, satuan(id));
        Rentang &r = perBarang[id];
        // An empty unit map marks the goods unknown. Each later line of the same goods hits the
        // same empty map and is skipped too.
        if (s->isEmpty()) {
            r.dikenal = false;
            continue;
        }
        const double qty = angka(d, QStringLiteral("qty")).value_or(0);
        const QString nama = d.value(QStringLiteral("satuan")).toString();
        if (const auto f = s->constFind(nama); f != s->constEnd()) {
            r.bawah += qty * *f;
            r.atas += qty * *f;
        } else {
            // A line whose unit the master does not name widens the range, and the bounds always
            // include the factor 1. E.g. units {pcs: 1, dus: 12} with qty 2 give 2..24.
            const auto [kecil, besar] = std::minmax_element(s->cbegin(), s->cend());
            r.bawah += qty * std::min(1.0, *kecil);
            r.atas += qty * std::max(1.0, *besar);
        }
    }
    for (const auto &[id, jumlah] : stokPotong) {
        const auto r = perBarang.constFind(id);
        // A cut for goods that no line names is refused outright. Goods that have lines but no cut
        // are not checked here.
        if (r == perBarang.constEnd())
            return QStringLiteral("stok_potong untuk %1 tidak ada di baris transaksi").arg(id);
        // Goods the master does not hold accept any cut amount.
        if (!r->dikenal)
            continue;
        // E.g. with a range of 2..24, a cut of 12 passes, 25 is refused, and 24.00001 passes
        // within the tolerance.
        if ((jumlah < r->bawah && !kiraSama(jumlah, r->bawah)) || (jumlah > r->atas && !kiraSama(jumlah, r->atas)))
            return QStringLiteral("stok_potong untuk %1 tidak sesuai jumlah di baris transaksi").arg(id);
    }
    return std::nullopt;
}

std::optional<QString> shift(const QVariantMap &row)
{
    static const QStringList tidakNegatifKolom{QStringLiteral("kas_awal"),    QStringLiteral("jml_transaksi"),
                                               QStringLiteral("omzet"),       QStringLiteral("kas_penjualan"),
                                               QStringLiteral("kasbon_baru"), QStringLiteral("bayar_kasbon"),
                                               QStringLiteral("pengeluaran"), QStringLiteral("uang_fisik"),
                                               QStringLiteral("disetor"),     QStringLiteral("sisa_laci")};
    if (auto salah = tidakNegatif(row, tidakNegatifKolom, QStringLiteral("shift")))
        return salah;
    // A null or missing time is allowed. A present one must parse in Qt's ISO date form with
    // milliseconds.
    for (const char *k : {"waktu_buka", "waktu_tutup", "created_at", "updated_at"}) {
        const QVariant v = row.value(QLatin1String(k));
        if (!v.isValid() || v.isNull())
            continue;
        if (!QDateTime::fromString(v.toString(), Qt::ISODateWithMs).isValid())
            return QStringLiteral("Kolom %1 pada shift bukan waktu yang sah").arg(QLatin1String(k));
    }
    // The same rules the till's close holds, against the master's clock.
    return PeriksaShift::tutup(row, Clock::now());
}

} // namespace PeriksaAngka
