/*
 * Produces the sales report's three outputs from the controller's current figures: a WhatsApp
 * message, a PNG file of the rendered preview in the Documents folder, and a roll print page. Each
 * output first passes laporanGagal, which turns a running or failed load into a snackbar and stops
 * there. teksPeriode supplies the period line to both the text and the print. halamanCetak joins
 * the paper width, margins and lines into one RollPage for the desktop print helper. Failures
 * raised as std::exception are caught inside each output and shown as a red snackbar.
 */
#include "features/report/controllers/reports_controller.h"

#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "core/util/teks_angka.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/snackbar.h"

#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QSaveFile>

#include <stdexcept>

// The report's outputs: the WhatsApp text, the PNG image of the preview and the roll print.

namespace {

// The outputs carry the figures away from the screen: while a load runs they belong to no
// period yet, and after a failed load there are none.
bool laporanGagal(const ReportsController &c)
{
    // A running load is checked first, so the answer is "still loading" whatever gagalDimuat would
    // report.
    if (c.isLoading.get()) {
        Snackbar::show(QStringLiteral("Info"), QStringLiteral("Laporan masih dimuat"), Tone::Blue);
        return true;
    }
    if (!c.gagalDimuat())
        return false;
    Snackbar::show(QStringLiteral("Laporan Gagal Dimuat"),
                   c.pesanGagal.get() + QStringLiteral(". Pilih periode lagi untuk memuat ulang."), Tone::Red);
    return true;
}

} // namespace

QString ReportsController::teksPeriode() const
{
    const std::optional<QDateTime> mulai = tanggalMulai.get();
    const std::optional<QDateTime> akhir = tanggalAkhir.get();
    // A named period, or the custom choice with either end missing, shows as its own name. Only
    // "Pilih Tanggal" with both dates set becomes a date range.
    if (periode.get() != QLatin1String("Pilih Tanggal") || !mulai || !akhir)
        return periode.get();
    // English month names, as every date with a month name in the program.
    const QLocale c = QLocale::c();
    const QString a = c.toString(mulai->date(), QStringLiteral("dd MMM yyyy"));
    const QString b = c.toString(akhir->date(), QStringLiteral("dd MMM yyyy"));
    // When both ends fall on the same day, that date prints once instead of as the same date on
    // both sides of the dash.
    return a == b ? a : a + QStringLiteral(" - ") + b;
}

QString ReportsController::generateTeksLaporan() const
{
    // Asterisks and underscores are WhatsApp's bold and italic marks. The empty strings become
    // blank lines once the list is joined with newlines.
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
        // With no prompt, or a cancelled or blank answer, nothing is sent and no message is shown.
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
        // Only ASCII letters and digits are kept, and every other character, spaces included,
        // becomes an underscore. For example, "Bulan Ini" gives Laporan_Bulan_Ini.png, so the same
        // period always maps to the same file.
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
        // A null image means the preview has not been rendered; it is reported through the same
        // catch as any other failure.
        if (preview.isNull())
            throw std::runtime_error("pratinjau laporan belum tergambar");
        // The PNG is encoded in memory first, so nothing touches the disk when encoding fails.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!preview.save(&buffer, "PNG"))
            throw std::runtime_error("gambar tidak bisa dibuat PNG");

        const QString dir = Paths::documentsDir();
        // mkpath also succeeds when the folder already exists; only an empty or uncreatable path
        // stops here.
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
        // The caller gets the full path on success. Each failure, including a running or failed
        // load, returns an empty string.
        return path;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses file gambar: ") + QString::fromUtf8(e.what()),
                       Tone::Red);
    }
    return {};
}

double ReportsController::lebarKertasMm(const QVariant &ukuranPrinter)
{
    // Only the text "80" selects 80 mm paper; anything else, including empty or unknown values,
    // falls back to 57 mm.
    return Teks::teks(ukuranPrinter) == QLatin1String("80") ? 80.0 : 57.0;
}

// The exact comparison holds when the width comes from lebarKertasMm, which returns only the
// literals 80.0 or 57.0.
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
    // The store name heads the page in capitals. Address and phone lines are left out when empty
    // rather than printed blank.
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
        const std::optional<QVariantMap> profil = profilToko.get();
        // The loaded store profile is preferred; without it the local profile fills the header, so
        // printing does not wait for a load.
        const RollPage page = halamanCetak(profil ? *profil : getProfilTokoLokal(), Clock::now());
        DesktopPrintHelper::cetak(page);
    } catch (const std::exception &e) {
        // Only the system print dialog's own failure gets here; it must not pass as printed.
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Tone::Red);
    } catch (...) {
        // The catch-all makes an exception of any other type also end in a snackbar instead of
        // leaving this function.
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: kesalahan tidak dikenal"), Tone::Red);
    }
}
