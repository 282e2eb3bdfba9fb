/*
 * Checks a closed shift's cash figures and timestamps and returns the first problem as a message,
 * or nothing when the shift is consistent. isian checks the two amounts typed at closing; tutup
 * first range-checks every numeric column, then recomputes the expected cash, the difference and
 * the drawer remainder from the row, compares them within one rupiah, and finally checks the open,
 * close and record times against a given current time.
 */
#include "features/shift/controllers/periksa_shift.h"

#include "core/money/money.h"

#include <QLocale>
#include <cmath>

namespace PeriksaShift {

namespace {

// A missing or null column gives nullopt and is treated as 0 later; a value that does not convert
// gives NaN, so the finite check in tutup rejects it rather than letting it pass as 0.
std::optional<double> angka(const QVariantMap &row, const char *kolom)
{
    const QVariant v = row.value(QLatin1String(kolom));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::optional<double>(std::nan(""));
}

double nol(const std::optional<double> &d)
{
    return d.value_or(0.0);
}

bool rupiahSama(double a, double b)
{
    // Both values are rounded with Money::bulat first, then differences of up to 1 still count as
    // equal.
    return std::fabs(Money::bulat(a) - Money::bulat(b)) <= 1.0;
}

QDateTime waktu(const QVariantMap &row, const char *kolom)
{
    const QVariant v = row.value(QLatin1String(kolom));
    if (!v.isValid() || v.isNull())
        return {};
    // A text that does not parse gives an invalid QDateTime, which the time checks in tutup skip.
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

} // namespace

std::optional<QString> isian(double uangFisik, double disetor)
{
    const QString batas = Money::formatRupiah(kBatasRupiah);
    // NaN, infinity, negatives and anything above kBatasRupiah are rejected before the two amounts
    // are compared.
    if (!std::isfinite(uangFisik) || uangFisik < 0 || uangFisik > kBatasRupiah)
        return QStringLiteral("Uang fisik harus antara Rp 0 dan %1.").arg(batas);
    if (!std::isfinite(disetor) || disetor < 0 || disetor > kBatasRupiah)
        return QStringLiteral("Uang yang diserahkan harus antara Rp 0 dan %1.").arg(batas);
    if (Money::banding(disetor, uangFisik) > 0)
        return QStringLiteral("Uang yang diserahkan ke owner melebihi uang fisik di laci.");
    return std::nullopt;
}

std::optional<QString> tutup(const QVariantMap &row, const QDateTime &sekarang)
{
    // Every column is range-checked before any arithmetic, so later sums never see NaN or
    // out-of-range values; omzet and kasbon_baru are only range-checked here.
    for (const char *k : {"kas_awal", "omzet", "kas_penjualan", "kasbon_baru", "bayar_kasbon", "pengeluaran",
                          "kas_seharusnya", "uang_fisik", "selisih", "disetor", "sisa_laci"}) {
        const auto d = angka(row, k);
        if (d && (!std::isfinite(*d) || std::fabs(*d) > kBatasRupiah))
            return QStringLiteral("Kolom %1 pada shift di luar batas wajar").arg(QLatin1String(k));
    }
    // Example: kas_awal 100000, kas_penjualan 250000, bayar_kasbon 50000 and pengeluaran 20000
    // give 380000, so kas_seharusnya must be within 1 of that.
    const double harus = nol(angka(row, "kas_awal")) + nol(angka(row, "kas_penjualan")) +
                         nol(angka(row, "bayar_kasbon")) - nol(angka(row, "pengeluaran"));
    const double seharusnya = nol(angka(row, "kas_seharusnya"));
    if (!rupiahSama(seharusnya, harus))
        return QStringLiteral("kas_seharusnya %1 tidak sesuai kas awal, penjualan tunai, bayar kasbon dan "
                              "pengeluaran (%2)")
            .arg(Money::formatRupiah(seharusnya), Money::formatRupiah(harus));
    const auto fisik = angka(row, "uang_fisik");
    const double disetor = nol(angka(row, "disetor"));
    // With uang_fisik 370000 and kas_seharusnya 380000, selisih must be -10000; with disetor
    // 300000, sisa_laci must be 70000.
    if (fisik) {
        if (auto salah = isian(*fisik, disetor))
            return salah;
        const double selisih = nol(angka(row, "selisih"));
        if (!rupiahSama(selisih, *fisik - seharusnya))
            return QStringLiteral("selisih %1 tidak sesuai uang fisik dikurangi kas seharusnya (%2)")
                .arg(Money::formatRupiah(selisih), Money::formatRupiah(*fisik - seharusnya));
        const double sisa = nol(angka(row, "sisa_laci"));
        if (!rupiahSama(sisa, std::max(0.0, *fisik - disetor)))
            return QStringLiteral("sisa_laci %1 tidak sesuai uang fisik dikurangi setoran")
                .arg(Money::formatRupiah(sisa));
    } else if (disetor > 0.5) {
        return QStringLiteral("Shift tanpa uang fisik tidak bisa menyetor");
    }

    const QDateTime buka = waktu(row, "waktu_buka");
    const QDateTime tutupPada = waktu(row, "waktu_tutup");
    if (buka.isValid() && tutupPada.isValid() && tutupPada < buka)
        return QStringLiteral("Waktu tutup shift lebih awal dari waktu buka");
    // Any timestamp more than one day after sekarang is rejected; missing or unparsable ones are
    // skipped.
    const QDateTime batas = sekarang.addDays(1);
    for (const char *k : {"waktu_buka", "waktu_tutup", "created_at", "updated_at"}) {
        const QDateTime t = waktu(row, k);
        if (t.isValid() && t > batas)
            return QStringLiteral("Kolom %1 pada shift lebih dari sehari setelah waktu sekarang (%2)")
                .arg(QLatin1String(k), QLocale(QLocale::Indonesian, QLocale::Indonesia)
                                           .toString(sekarang, QStringLiteral("d MMM yyyy HH:mm")));
    }
    return std::nullopt;
}

} // namespace PeriksaShift
