#include "features/report/controllers/reports_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/snackbar.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kHariIni = QStringLiteral("Hari Ini");
const QString kBulanIni = QStringLiteral("Bulan Ini");
const QString kTahunIni = QStringLiteral("Tahun Ini");
const QString kPilihTanggal = QStringLiteral("Pilih Tanggal");

// A missing (NULL) value counts as 0; a text that is no number too.
double angka(const QVariant &v, double missing = 0)
{
    if (!v.isValid() || v.isNull())
        return missing;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : missing;
}

QString teks(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Dates of the filters are written with ASCII digits whatever the machine's locale.
QString isoTanggal(const QDate &d)
{
    return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
}

QString pesanError(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// The outputs carry the figures away from the screen: after a failed load there are none.
bool laporanGagal(const ReportsController &c)
{
    if (!c.gagalDimuat())
        return false;
    Snackbar::show(QStringLiteral("Laporan Gagal Dimuat"),
                   c.pesanGagal.get() + QStringLiteral(". Pilih periode lagi untuk memuat ulang."), Tone::Red);
    return true;
}

} // namespace

ReportsController::ReportsController(QObject *parent) : QObject(parent)
{
    onInit();
}

void ReportsController::onInit()
{
    siapkanIndeks();
    loadLaporan();
}

void ReportsController::changePeriode(const QString &p)
{
    periode.set(p);
    loadLaporan();
}

namespace {

// The first text after every text that begins with `awal` (binary order): the rows whose
// `tanggal` begins with `awal` are exactly those from `awal` up to, not including, this one.
// So a prefix test can use the index on `tanggal`.
QString sesudahAwalan(const QString &awal)
{
    QString s = awal;
    s[s.size() - 1] = QChar(s.at(s.size() - 1).unicode() + 1);
    return s;
}

ReportsController::Kondisi awalan(const QString &kolom, const QString &dari, const QString &sampai)
{
    return {QStringLiteral(" WHERE %1 >= ? AND %1 < ?").arg(kolom), {dari, sesudahAwalan(sampai)}};
}

} // namespace

ReportsController::Kondisi ReportsController::kondisiPeriode(const QString &kolom, const QDate &hariIni) const
{
    // `kolom` is one of the code's own qualified column names, never input.
    const QString p = periode.get();
    const QLocale c = QLocale::c();
    if (p == kHariIni)
        return awalan(kolom, isoTanggal(hariIni), isoTanggal(hariIni));
    if (p == kBulanIni) {
        const QString bulan = c.toString(hariIni, QStringLiteral("yyyy-MM"));
        return awalan(kolom, bulan, bulan);
    }
    if (p == kTahunIni) {
        const QString tahun = c.toString(hariIni, QStringLiteral("yyyy"));
        return awalan(kolom, tahun, tahun);
    }
    // The first ten characters between both days, both included.
    if (p == kPilihTanggal && tanggalMulai.get() && tanggalAkhir.get())
        return awalan(kolom, isoTanggal(tanggalMulai.get()->date()), isoTanggal(tanggalAkhir.get()->date()));
    return {};
}

void ReportsController::siapkanIndeks()
{
    // Secondary indexes for the period queries; they change no data. A database that cannot
    // take them is still read, only slower.
    static const char *const kIndeks[] = {
        "CREATE INDEX IF NOT EXISTS idx_laporan_transaksi_tanggal ON table_transaksi (tanggal)",
        "CREATE INDEX IF NOT EXISTS idx_laporan_detail_transaksi ON table_detail_transaksi (id_transaksi)",
        "CREATE INDEX IF NOT EXISTS idx_laporan_kemasan ON table_kemasan (id_barang, nama_kemasan)",
        "CREATE INDEX IF NOT EXISTS idx_laporan_pengeluaran_tanggal ON table_pengeluaran (tanggal)",
    };
    try {
        Database &db = DatabaseHelper::instance().database();
        for (const char *sql : kIndeks)
            db.execute(QString::fromLatin1(sql));
    } catch (...) {
    }
}

void ReportsController::loadLaporan()
{
    isLoading.set(true);
    pesanGagal.set(QString());
    try {
        hitung();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error Kalkulasi Laporan: ") + pesanError(e));
        // Part of the figures may be this period's and part the previous one's: none of them
        // may pass as the report.
        pesanGagal.set(QStringLiteral("Laporan gagal dimuat: ") + PesanEngine::alasan(e));
    } catch (...) {
        Console::line(QStringLiteral("Error Kalkulasi Laporan: kesalahan tidak dikenal"));
        pesanGagal.set(QStringLiteral("Laporan gagal dimuat: kesalahan tidak dikenal"));
    }
    isLoading.set(false);
}

QString ReportsController::teksPeriode() const
{
    const std::optional<QDateTime> mulai = tanggalMulai.get();
    const std::optional<QDateTime> akhir = tanggalAkhir.get();
    if (periode.get() != QLatin1String("Pilih Tanggal") || !mulai || !akhir)
        return periode.get();
    // English month names, as every date with a month name in the program.
    const QLocale c = QLocale::c();
    const QString a = c.toString(mulai->date(), QStringLiteral("dd MMM yyyy"));
    const QString b = c.toString(akhir->date(), QStringLiteral("dd MMM yyyy"));
    return a == b ? a : a + QStringLiteral(" - ") + b;
}

void ReportsController::hitung()
{
    Database &db = DatabaseHelper::instance().database();
    const QDate hariIni = Clock::now().date();

    // Sales of the period.
    {
        const Kondisi k = kondisiPeriode(QStringLiteral("tanggal"), hariIni);
        const RowSet rs = db.select(QStringLiteral("SELECT grand_total, bayar FROM table_transaksi") + k.sql, k.args);
        const int cTotal = rs.columnIndex(QStringLiteral("grand_total"));
        const int cBayar = rs.columnIndex(QStringLiteral("bayar"));
        double omzet = 0, kasbon = 0;
        for (size_t r = 0; r < rs.size(); ++r) {
            const double total = angka(rs.value(r, cTotal));
            const double bayar = angka(rs.value(r, cBayar));
            omzet += total;
            if (bayar < total)
                kasbon += total - bayar;
        }
        totalNota.set(int(rs.size()));
        totalOmzet.set(omzet);
        totalKasbon.set(kasbon);
    }

    // Lines of those sales, with their goods (when still there) and the factor of the unit sold.
    double modalTerjual = 0;
    QList<QVariantMap> entries;
    QHash<QString, qsizetype> indexOf;
    {
        const Kondisi k = kondisiPeriode(QStringLiteral("t.tanggal"), hariIni);
        const RowSet rs = db.select(
            QStringLiteral("SELECT d.id_barang, d.satuan, d.qty, d.harga_jual, d.harga_modal, "
                           "b.id AS id_barang_ada, b.nama_barang AS nama_barang, "
                           "b.harga_modal AS modal_dasar_barang, b.satuan_dasar AS satuan_dasar, "
                           "(SELECT k.faktor_konversi FROM table_kemasan k "
                           " WHERE k.id_barang = d.id_barang AND k.nama_kemasan = d.satuan LIMIT 1) AS faktor "
                           "FROM table_detail_transaksi d "
                           "JOIN table_transaksi t ON d.id_transaksi = t.id "
                           "LEFT JOIN table_barang b ON b.id = d.id_barang") +
                k.sql,
            k.args);
        const int cId = rs.columnIndex(QStringLiteral("id_barang"));
        const int cSatuan = rs.columnIndex(QStringLiteral("satuan"));
        const int cQty = rs.columnIndex(QStringLiteral("qty"));
        const int cJual = rs.columnIndex(QStringLiteral("harga_jual"));
        const int cModal = rs.columnIndex(QStringLiteral("harga_modal"));
        const int cAda = rs.columnIndex(QStringLiteral("id_barang_ada"));
        const int cNama = rs.columnIndex(QStringLiteral("nama_barang"));
        const int cModalDasar = rs.columnIndex(QStringLiteral("modal_dasar_barang"));
        const int cSatuanDasar = rs.columnIndex(QStringLiteral("satuan_dasar"));
        const int cFaktor = rs.columnIndex(QStringLiteral("faktor"));

        for (size_t r = 0; r < rs.size(); ++r) {
            const QString idBarang = teks(rs.value(r, cId));
            const QString satuan = teks(rs.value(r, cSatuan));
            const double qty = angka(rs.value(r, cQty));
            const bool barangAda = !rs.value(r, cAda).isNull();
            const QVariant faktorKemasan = rs.value(r, cFaktor);

            // A line posted without a cost is costed at the goods' current base cost in the unit sold.
            double modal = angka(rs.value(r, cModal));
            if (modal == 0 && barangAda) {
                const double faktorUnit = satuan.isEmpty() ? 1.0 : angka(faktorKemasan, 1.0);
                modal = angka(rs.value(r, cModalDasar)) * faktorUnit;
            }
            modalTerjual += modal * qty;

            const double hargaJual = angka(rs.value(r, cJual));
            // Whole rupiah decide, so a fraction of an averaged cost is no anomaly of its own.
            if (!(hargaJual > 0 && Money::banding(modal, hargaJual) > 0))
                continue;

            const double faktor = angka(faktorKemasan, 1.0);
            const double modalDasar = angka(rs.value(r, cModalDasar));
            const QString key = idBarang + QLatin1Char('|') + satuan;
            auto it = indexOf.constFind(key);
            if (it == indexOf.constEnd()) {
                QVariantMap e;
                e.insert(QStringLiteral("nama"), barangAda ? teks(rs.value(r, cNama)) : QStringLiteral("Barang Dihapus"));
                e.insert(QStringLiteral("satuan"), satuan);
                e.insert(QStringLiteral("satuan_dasar"), teks(rs.value(r, cSatuanDasar)));
                e.insert(QStringLiteral("qty"), 0.0);
                e.insert(QStringLiteral("modal_final"), modal);
                e.insert(QStringLiteral("harga_jual"), hargaJual);
                e.insert(QStringLiteral("modal_dasar"), modalDasar);
                e.insert(QStringLiteral("faktor"), faktor);
                e.insert(QStringLiteral("dampak"), 0.0);
                e.insert(QStringLiteral("saran"), QVariant());
                it = indexOf.insert(key, entries.size());
                entries.append(e);
            }
            QVariantMap &e = entries[*it];
            e[QStringLiteral("qty")] = e.value(QStringLiteral("qty")).toDouble() + qty;
            e[QStringLiteral("dampak")] = e.value(QStringLiteral("dampak")).toDouble() + (modal - hargaJual) * qty;
            // The base cost was probably entered for the whole package: the package cost over
            // its content is then the cost of one base unit.
            if (faktor > 1 && modalDasar > 0 && modalDasar <= hargaJual)
                e[QStringLiteral("saran")] = modalDasar / faktor;
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("dampak")).toDouble() > b.value(QStringLiteral("dampak")).toDouble();
    });
    anomaliModal.set(entries);
    labaKotor.set(totalOmzet.get() - modalTerjual);

    // Expenses. A failure fails the report: a net profit without its expenses is not one.
    double pengeluaran = 0;
    {
        const Kondisi k = kondisiPeriode(QStringLiteral("tanggal"), hariIni);
        const RowSet rs = db.select(QStringLiteral("SELECT nominal FROM table_pengeluaran") + k.sql, k.args);
        const int c = rs.columnIndex(QStringLiteral("nominal"));
        for (size_t r = 0; r < rs.size(); ++r)
            pengeluaran += angka(rs.value(r, c));
    }
    totalPengeluaran.set(pengeluaran);
    labaBersih.set(labaKotor.get() - pengeluaran);
}

QVariantMap ReportsController::getProfilTokoLokal()
{
    const QVariantMap bawaan{{QStringLiteral("nama_toko"), QStringLiteral("Toko Saya")},
                             {QStringLiteral("alamat_toko"), QString()},
                             {QStringLiteral("telp_toko"), QString()},
                             {QStringLiteral("ukuran_printer"), QStringLiteral("58")}};
    try {
        const QList<QVariantMap> rows =
            DatabaseHelper::instance().database().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        if (rows.isEmpty())
            return bawaan;
        const QVariantMap &row = rows.first();
        // Only a missing value takes the default; an empty text stays empty.
        auto ambil = [&row, &bawaan](const char *kolom, const char *kunci) {
            const QVariant v = row.value(QLatin1String(kolom));
            return v.isNull() ? bawaan.value(QLatin1String(kunci)).toString() : v.toString();
        };
        return {{QStringLiteral("nama_toko"), ambil("nama_toko", "nama_toko")},
                {QStringLiteral("alamat_toko"), ambil("alamat_toko", "alamat_toko")},
                {QStringLiteral("telp_toko"), ambil("no_wa_toko", "telp_toko")},
                {QStringLiteral("ukuran_printer"), ambil("ukuran_printer", "ukuran_printer")}};
    } catch (...) {
        return bawaan;
    }
}

QString ReportsController::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

QString ReportsController::generateTeksLaporan() const
{
    const QStringList lines{
        QStringLiteral("*LAPORAN PENJUALAN TOKO* 📊"),
        QStringLiteral("Periode: ") + teksPeriode(),
        QString(),
        QStringLiteral("*RINGKASAN TRANSAKSI*"),
        QStringLiteral("🧾 Total Nota: ") + QString::number(totalNota.get()),
        QStringLiteral("💰 Total Omzet: ") + formatRupiah(totalOmzet.get()),
        QStringLiteral("💳 Total Kasbon: ") + formatRupiah(totalKasbon.get()),
        QString(),
        QStringLiteral("*RINGKASAN KEUNTUNGAN*"),
        QStringLiteral("📈 Laba Kotor: ") + formatRupiah(labaKotor.get()),
        QStringLiteral("📉 Total Pengeluaran: ") + formatRupiah(totalPengeluaran.get()),
        QStringLiteral("✅ *LABA BERSIH: ") + formatRupiah(labaBersih.get()) + QLatin1Char('*'),
        QString(),
        // English month names, as every date with a month name in the program.
        QStringLiteral("_Dicetak pada: ") + QLocale::c().toString(Clock::now(), QStringLiteral("dd MMM yyyy HH:mm")) +
            QLatin1Char('_'),
        QStringLiteral("_Digenerate oleh aplikasi Tendrel_"),
    };
    return lines.join(QLatin1Char('\n'));
}

void ReportsController::kirimTeksWAHybrid(const QString &text, const PromptNomor &prompt)
{
    if (laporanGagal(*this))
        return;
    try {
        const std::optional<QString> nomor = prompt ? prompt() : std::nullopt;
        if (!nomor || nomor->isEmpty())
            return;
        ReceiptService::kirimStrukWA(*nomor, text);
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("Gagal membuka WhatsApp!"), Tone::Red);
        Console::line(QStringLiteral("Kirim WA laporan gagal: ") + QString::fromUtf8(e.what()));
    }
}

QString ReportsController::namaFileLaporan(const QString &p)
{
    QString bersih;
    for (QChar c : p) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        bersih.append(ok ? c : QLatin1Char('_'));
    }
    return QStringLiteral("Laporan_") + bersih + QStringLiteral(".png");
}

QString ReportsController::prosesKirimJPG(const QImage &preview, const QString &p)
{
    if (laporanGagal(*this))
        return {};
    try {
        if (preview.isNull())
            throw std::runtime_error("pratinjau laporan belum tergambar");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!preview.save(&buffer, "PNG"))
            throw std::runtime_error("gambar tidak bisa dibuat PNG");

        const QString dir = Paths::documentsDir();
        if (dir.isEmpty() || !QDir().mkpath(dir))
            throw std::runtime_error("folder Documents tidak tersedia");
        const QString nama = namaFileLaporan(p);
        const QString path = QDir(dir).filePath(nama);
        // Written whole or not at all; an older image of the same period is replaced.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());

        Snackbar::show(QStringLiteral("Sukses!"), QStringLiteral("Laporan JPG disimpan di folder Documents: ") + nama,
                       Tone::Green, 4000);
        return path;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses file gambar: ") + QString::fromUtf8(e.what()),
                       Tone::Red);
    }
    return {};
}

double ReportsController::lebarKertasMm(const QVariant &ukuranPrinter)
{
    return teks(ukuranPrinter) == QLatin1String("80") ? 80.0 : 57.0;
}

QMarginsF ReportsController::marginCetak(double lebarMm)
{
    // left, top, right, bottom (mm)
    return lebarMm == 80.0 ? QMarginsF(2, 4, 10, 15) : QMarginsF(1, 4, 12, 15);
}

QList<RollLine> ReportsController::barisCetak(const QVariantMap &profil, const QDateTime &waktu) const
{
    using L = RollLine;
    const QString alamat = profil.value(QStringLiteral("alamat_toko")).toString();
    const QString telp = profil.value(QStringLiteral("telp_toko")).toString();
    QList<L> out;
    out << L::tengah(profil.value(QStringLiteral("nama_toko")).toString().toUpper(), 10, true);
    if (!alamat.isEmpty())
        out << L::tengah(alamat, 8);
    if (!telp.isEmpty())
        out << L::tengah(QStringLiteral("WA: ") + telp, 8);
    out << L::spasi(5) << L::garisPutus(1);
    L judul = L::baris(QStringLiteral("LAPORAN PENJUALAN"), 9, true,
                       QLocale::c().toString(waktu, QStringLiteral("dd-MM-yy HH:mm")), 7, false);
    out << judul;
    out << L::teks(QStringLiteral("Periode: ") + teksPeriode(), 8);
    out << L::garisPutus(1);
    out << L::baris(QStringLiteral("Omzet"), formatRupiah(totalOmzet.get()), 8)
        << L::baris(QStringLiteral("Transaksi"), QString::number(totalNota.get()) + QStringLiteral(" Nota"), 8)
        << L::baris(QStringLiteral("Kasbon"), formatRupiah(totalKasbon.get()), 8);
    out << L::garisPutus(0.5);
    out << L::baris(QStringLiteral("Laba Kotor"), formatRupiah(labaKotor.get()), 8)
        << L::baris(QStringLiteral("Pengeluaran"), formatRupiah(totalPengeluaran.get()), 8);
    out << L::garisPutus(1);
    out << L::baris(QStringLiteral("LABA BERSIH"), formatRupiah(labaBersih.get()), 9, true);
    out << L::garisPutus(1);
    out << L::spasi(10) << L::tengah(QStringLiteral("Dicetak dengan Sistem Tendrel"), 6);
    out << L::teks(QStringLiteral("\n."), 10);
    return out;
}

RollPage ReportsController::halamanCetak(const QVariantMap &profil, const QDateTime &waktu) const
{
    const double lebar = lebarKertasMm(profil.value(QStringLiteral("ukuran_printer")));
    return RollPage(QStringLiteral("Laporan"), lebar, marginCetak(lebar), barisCetak(profil, waktu));
}

void ReportsController::cetakLaporanDesktop()
{
    if (laporanGagal(*this))
        return;
    try {
        const RollPage page = halamanCetak(getProfilTokoLokal(), Clock::now());
        DesktopPrintHelper::cetak(page);
    } catch (const std::exception &e) {
        // Only the system print dialog's own failure gets here; it must not pass as printed.
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Tone::Red);
    } catch (...) {
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: kesalahan tidak dikenal"), Tone::Red);
    }
}
