// The figures of one shift: running summary, expected drawer cash, summary lines, breakdown.
#include "core/database/database_helper.h"
#include "core/util/teks_angka.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/clock.h"
#include "platform/console.h"

#include <cmath>
#include <functional>

namespace {

// A sale counts unless it was deleted; older files whose sales table lacks deleted_at are
// read with the second form of each query.
const char *kBelumDihapus = "(deleted_at IS NULL OR deleted_at = '')";

struct Jendela {
    QString mulai;
    QString sampai;
};

// First column of the first row of the first query form that runs; 0 and a log line when
// every form fails.
double angkaRingkasan(Database &d, const QStringList &forms, const QVariantList &args)
{
    QString lastError;
    // Forms are tried in order, and the first that runs without throwing gives the figure, even a
    // zero. The form with the deleted_at filter therefore has to come first; the bare form is only
    // reached when that one fails.
    for (const QString &sql : forms) {
        try {
            const QVariant v = d.scalar(sql, args);
            return ShiftService::angka(v);
        } catch (const std::exception &e) {
            lastError = Teks::pesanDari(e);
        }
    }
    // Only the last form's error is logged. The figure then reads 0, so a broken query shows as an
    // empty figure and the summary and the close carry on.
    Console::line(QStringLiteral("⚠️ Shift: query ringkasan gagal (") + lastError + QStringLiteral(")"));
    return 0.0;
}

QStringList bentukPenjualan(const QString &agregat)
{
    // %1 takes the aggregate and %2 the optional deleted filter. The three placeholders bind
    // cashier, window start and window end, which is the order of argsJual.
    const QString inti = QStringLiteral("SELECT %1 FROM table_transaksi WHERE %2nama_kasir = ? AND tanggal >= ? "
                                        "AND tanggal <= ?");
    // For COUNT(*) the first form reads "SELECT COUNT(*) FROM table_transaksi WHERE (deleted_at IS
    // NULL OR deleted_at = '') AND nama_kasir = ? ...". The second form is the same with %2 left
    // empty.
    return {inti.arg(agregat, QLatin1String(kBelumDihapus) + QStringLiteral(" AND ")), inti.arg(agregat, QString())};
}

QList<QVariantMap> daftar(const QStringList &forms, const QVariantList &args)
{
    // Same fallback as angkaRingkasan, but silent. It returns the list from the first form that
    // runs, or an empty list when all fail, so a failed breakdown looks like a section with no
    // entries.
    for (const QString &sql : forms) {
        try {
            return DatabaseHelper::instance().database().rawQuery(sql, args);
        } catch (const std::exception &) {
            // the next form, or an empty list
        }
    }
    return {};
}

QStringList bentukDaftarPenjualan(const QString &kolomNominal, const QString &syarat)
{
    // %3 is a raw SQL condition placed after the time window. Rows come oldest first, and ties are
    // ordered by invoice number so the order is stable.
    const QString inti = QStringLiteral("SELECT no_faktur, nama_member, id_member, tanggal, %1 AS nominal "
                                        "FROM table_transaksi WHERE %2nama_kasir = ? AND tanggal >= ? "
                                        "AND tanggal <= ? AND %3 ORDER BY tanggal ASC, no_faktur ASC");
    return {inti.arg(kolomNominal, QLatin1String(kBelumDihapus) + QStringLiteral(" AND "), syarat),
            inti.arg(kolomNominal, QString(), syarat)};
}

} // namespace

QVariantMap ShiftService::hitungRingkasan(const QVariantMap &shift, const QString &sampai)
{
    // Runs on the main connection. The Database& overload lets the close run the same queries on
    // whatever connection it was handed.
    return hitungRingkasan(DatabaseHelper::instance().database(), shift, sampai);
}

QVariantMap ShiftService::hitungRingkasan(Database &d, const QVariantMap &shift, const QString &sampai)
{
    const QString mulai = shift.value(QStringLiteral("waktu_buka")).toString();
    const QString kasir = shift.value(QStringLiteral("nama_kasir")).toString();
    // An empty end means the shift is still open, so the figures run up to the current moment.
    const QString akhir = sampai.isEmpty() ? Clock::isoNow() : sampai;
    // Sales are filtered by cashier name and time. Expenses and kasbon repayments are filtered by
    // time only, so every entry in the window counts, whoever made it.
    const QVariantList argsJual{kasir, mulai, akhir};
    const QVariantList argsWaktu{mulai, akhir};

    QVariantMap r;
    r.insert(QStringLiteral("jml"), angkaRingkasan(d, bentukPenjualan(QStringLiteral("COUNT(*)")), argsJual));
    r.insert(QStringLiteral("omzet"),
             angkaRingkasan(d, bentukPenjualan(QStringLiteral("COALESCE(SUM(grand_total), 0)")), argsJual));
    // Cash kept from sales is paid minus change. A 50000 sale paid 100000 with 50000 change adds
    // 50000. A 50000 sale paid 20000 with no change adds 20000.
    r.insert(QStringLiteral("kas"),
             angkaRingkasan(d, bentukPenjualan(QStringLiteral("COALESCE(SUM(bayar - kembalian), 0)")), argsJual));
    // The unpaid part of short-paid sales. The 50000 sale paid 20000 adds 30000 here, and a fully
    // paid sale adds 0.
    r.insert(QStringLiteral("kasbon_baru"),
             angkaRingkasan(d,
                            bentukPenjualan(QStringLiteral(
                                "COALESCE(SUM(CASE WHEN bayar < grand_total THEN grand_total - bayar ELSE 0 END), 0)")),
                            argsJual));
    // Expenses use the deleted_at filter with no fallback form. On a file whose expenses table
    // lacks that column, this figure logs an error and reads 0.
    r.insert(QStringLiteral("pengeluaran"),
             angkaRingkasan(d,
                            {QStringLiteral("SELECT COALESCE(SUM(nominal), 0) FROM table_pengeluaran WHERE ") +
                             QLatin1String(kBelumDihapus) + QStringLiteral(" AND created_at >= ? AND created_at <= ?")},
                            argsWaktu));
    // Repayments have no deleted filter, so every row in the window counts.
    r.insert(QStringLiteral("bayar_kasbon"),
             angkaRingkasan(d,
                            {QStringLiteral("SELECT COALESCE(SUM(nominal_bayar), 0) FROM table_riwayat_kasbon "
                                            "WHERE created_at >= ? AND created_at <= ?")},
                            argsWaktu));
    return r;
}

double ShiftService::kasSeharusnya(const QVariantMap &ringkasan, double kasAwal)
{
    // Example: kas awal 200000 + kas 500000 + bayar_kasbon 50000 - pengeluaran 30000 = 720000.
    return kasAwal + angka(ringkasan.value(QStringLiteral("kas"))) +
           angka(ringkasan.value(QStringLiteral("bayar_kasbon"))) -
           angka(ringkasan.value(QStringLiteral("pengeluaran")));
}

QList<ShiftBaris> ShiftService::barisHitung(std::optional<int> jml, double bayarKasbon, double kasAwal,
                                            double kasbonBaru, double omzet, double pengeluaran, double seharusnya,
                                            double kasPenjualan)
{
    QString omzetLabel = QStringLiteral("Omzet penjualan");
    if (jml)
        omzetLabel += QStringLiteral(" (%1 transaksi)").arg(*jml);
    // Cicilan is the cash from sales beyond the non-kasbon part of turnover: extra paid toward
    // older debt at checkout. Example: omzet 100000, kasbon_baru 30000, kas 80000 gives 80000 -
    // 70000 = 10000.
    double cicilan = kasPenjualan - (omzet - kasbonBaru);
    // Anything under half a rupiah, negatives included, prints as 0, so rounding noise never shows
    // as an instalment.
    if (cicilan < 0.5)
        cicilan = 0;
    const QColor merah = ShiftWarna::merah700();
    // Nine lines in reading order. tebal marks subtotals and utama only the final drawer total.
    // Red tints the kasbon and expense lines only when they are above zero. The income line is
    // summed from its parts, but the last line prints the seharusnya passed in, so the two agree
    // only when seharusnya came from kasSeharusnya with the same figures.
    return {
        {omzetLabel, rp(omzet), false, false, {}},
        {QStringLiteral("- Dijual secara kasbon (tidak masuk laci)"), QStringLiteral("- ") + rp(kasbonBaru), false,
         false, kasbonBaru > 0 ? merah : QColor()},
        {QStringLiteral("+ Cicilan kasbon dibayar saat transaksi"), rp(cicilan), false, false, {}},
        {QStringLiteral("= Tunai dari transaksi"), rp(kasPenjualan), true, false, {}},
        {QStringLiteral("+ Pembayaran kasbon (menu Kasbon)"), rp(bayarKasbon), false, false, {}},
        {QStringLiteral("- Pengeluaran laci"), QStringLiteral("- ") + rp(pengeluaran), false, false,
         pengeluaran > 0 ? merah : QColor()},
        {QStringLiteral("= Pendapatan tunai shift (tanpa modal)"),
         rp(kasPenjualan + bayarKasbon - pengeluaran),
         true,
         false,
         {}},
        {QStringLiteral("+ Modal awal (kas awal)"), rp(kasAwal), false, false, {}},
        {QStringLiteral("UANG CASH SEHARUSNYA DI LACI"), rp(seharusnya), true, true, {}},
    };
}

QList<ShiftBaris> ShiftService::barisHitungDariRow(const QVariantMap &row)
{
    // A stored row may lack jml_transaksi or hold null or an empty string there. The omzet label
    // then goes without a count instead of claiming 0 transactions.
    const QVariant jmlKolom = row.value(QStringLiteral("jml_transaksi"));
    std::optional<int> jml;
    if (jmlKolom.isValid() && !jmlKolom.isNull() && !jmlKolom.toString().isEmpty())
        jml = int(std::llround(angka(jmlKolom)));
    auto a = [&row](const char *k) { return angka(row.value(QLatin1String(k))); };
    // Uses the figures written at close instead of recounting the sales, so a closed shift shows
    // what it was closed with.
    return barisHitung(jml, a("bayar_kasbon"), a("kas_awal"), a("kasbon_baru"), a("omzet"), a("pengeluaran"),
                       a("kas_seharusnya"), a("kas_penjualan"));
}

QMap<QString, QList<QVariantMap>> ShiftService::rincian(const QVariantMap &shift)
{
    const QString mulai = shift.value(QStringLiteral("waktu_buka")).toString();
    const QString tutup = shift.value(QStringLiteral("waktu_tutup")).toString();
    // An open shift, one with no close time, is listed up to now, the same window hitungRingkasan
    // uses.
    const QString akhir = tutup.isEmpty() ? Clock::isoNow() : tutup;
    const QString kasir = shift.value(QStringLiteral("nama_kasir")).toString();
    const QVariantList argsJual{kasir, mulai, akhir};
    const QVariantList argsWaktu{mulai, akhir};
    // Repayments and expenses of the master's own drawer do not belong to a client's shift.
    const bool dariClient = shift.value(QStringLiteral("sumber")).toString() == kLan;

    QMap<QString, QList<QVariantMap>> out;
    // Sales paid short. nominal is the unpaid part, for example 30000 for a 50000 sale paid 20000.
    out.insert(QStringLiteral("kasbon_baru"), daftar(bentukDaftarPenjualan(QStringLiteral("(grand_total - bayar)"),
                                                                           QStringLiteral("bayar < grand_total")),
                                                     argsJual));
    // Sales that paid more than their total, net of change. The excess above 0.5 is listed, the
    // same half-rupiah threshold the cicilan line uses.
    out.insert(QStringLiteral("cicilan"),
               daftar(bentukDaftarPenjualan(QStringLiteral("(bayar - kembalian - grand_total)"),
                                            QStringLiteral("bayar >= grand_total AND "
                                                           "(bayar - kembalian - grand_total) > 0.5")),
                      argsJual));
    // The member name comes from the row id first. Otherwise it is the first undeleted member
    // whose no_wa equals the entry's id_member. A client's shift gets an empty list.
    out.insert(
        QStringLiteral("bayar_kasbon"),
        dariClient
            ? QList<QVariantMap>()
            : daftar({QStringLiteral("SELECT k.no_ref AS no_ref, k.created_at AS tanggal, k.nominal_bayar AS nominal, "
                                     "COALESCE((SELECT m.nama_member FROM table_member m WHERE m.id = k.id_member_row), "
                                     "(SELECT m.nama_member FROM table_member m WHERE m.no_wa = k.id_member "
                                     "AND m.deleted_at IS NULL LIMIT 1)) AS nama_member, k.id_member AS id_member "
                                     "FROM table_riwayat_kasbon k WHERE k.created_at >= ? AND k.created_at <= ? "
                                     "ORDER BY k.created_at ASC")},
                     argsWaktu));
    out.insert(QStringLiteral("pengeluaran"),
               dariClient ? QList<QVariantMap>()
                          : daftar({QStringLiteral("SELECT keterangan, nominal, created_at AS tanggal "
                                                   "FROM table_pengeluaran WHERE ") +
                                    QLatin1String(kBelumDihapus) +
                                    QStringLiteral(" AND created_at >= ? AND created_at <= ? ORDER BY created_at ASC")},
                                   argsWaktu));
    return out;
}
