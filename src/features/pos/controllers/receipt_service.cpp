/*
 * Builds the receipts of a posted sale from two inputs: a shop profile map and a ReceiptData
 * snapshot. barisStruk lays out the roll lines, halamanStruk wraps them into a RollPage, and
 * cetakThermalHybrid prints that page. teksStrukWA writes the same sale as WhatsApp text, and
 * kirimTeksWAHybrid and kirimStrukWA hand that text to the messaging app or its web page. Every
 * layout reads the profile through the five keys of kProfil, which getProfilTokoLokal always
 * fills. simpanGambarStruk stores a rendered receipt image in the documents folder, and printing
 * and saving report their errors in a snackbar.
 */
#include "features/pos/controllers/receipt_service.h"

#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/snackbar.h"
#include "platform/url_launcher.h"

#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// Ties each profile map key to its table_pengaturan column and to the text used when that column
// is absent. Key and column differ only for telp_toko, which is read from no_wa_toko.
struct ProfilKey {
    const char *key;
    const char *column;
    const char *fallback;
};

const ProfilKey kProfil[] = {
    {"nama_toko", "nama_toko", "Warung Saya"},
    {"alamat_toko", "alamat_toko", ""},
    {"telp_toko", "no_wa_toko", ""},
    {"pesan_struk", "pesan_struk", "Terima Kasih Telah Berbelanja"},
    {"ukuran_printer", "ukuran_printer", "58"},
};

// The profile with every key at its fallback. It is the starting map of getProfilTokoLokal and
// also its whole answer when reading the table fails.
QVariantMap defaultProfil()
{
    QVariantMap m;
    for (const ProfilKey &k : kProfil)
        m.insert(QLatin1String(k.key), QString::fromUtf8(k.fallback));
    return m;
}

// A missing key reads as an empty QString, which the layouts test with isEmpty to drop the
// optional address and WA lines.
QString s(const QVariantMap &m, const char *key)
{
    return m.value(QLatin1String(key)).toString();
}

double num(const QVariantMap &m, const char *key)
{
    return Teks::angka(m.value(QLatin1String(key)));
}

QString rp(double v)
{
    return Money::formatRupiah(v);
}

// The printed receipt writes whole quantities without decimals.
QString qtyKertas(double v)
{
    // Only whole, finite values under 1e15 print as an integer, and the bound keeps them well
    // inside qlonglong's range. For example, 2.0 gives "2", while 1.5 falls to angkaPolos and
    // gives "1.5".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v));
    return ReceiptService::angkaPolos(v);
}

QString namaPelangganKertas(const ReceiptData &d)
{
    // No customer, and a customer with an empty nama_member, both print as the walk-in label.
    if (!d.customer)
        return QStringLiteral("UMUM/CASH");
    const QString n = d.customer->value(QStringLiteral("nama_member")).toString();
    return n.isEmpty() ? QStringLiteral("UMUM/CASH") : n;
}

const QString kRuleEq = QString(34, QLatin1Char('='));
const QString kRuleDash = QString(34, QLatin1Char('-'));

} // namespace

// Change is never negative: bayar 50000 on grandTotal 42500 gives 7500, while bayar 40000 gives 0.
// A walk-in sale keeps kasbonLalu and poin at 0, whatever was passed in.
ReceiptData ReceiptData::untukPenjualan(const QString &noFaktur, const QList<QVariantMap> &lines,
                                        const std::optional<QVariantMap> &customer, const QString &namaKasir,
                                        double grandTotal, double bayar, double bayarUtang, double kasbonBaru,
                                        double kasbonLalu)
{
    ReceiptData d;
    d.noFaktur = noFaktur;
    d.lines = lines;
    d.customer = customer;
    d.namaKasir = namaKasir;
    d.grandTotal = grandTotal;
    d.bayar = bayar;
    d.kembalian = bayar >= grandTotal ? bayar - grandTotal : 0.0;
    d.bayarUtang = bayarUtang;
    d.kasbonBaru = kasbonBaru;
    d.kasbonLalu = customer ? kasbonLalu : 0.0;
    d.poin = customer ? customer->value(QStringLiteral("poin_member")).toInt() : 0;
    return d;
}

// Only the first row of table_pengaturan counts. A column that is present and non-null replaces
// the fallback. An exception at any point discards whatever was already read and returns the
// fallbacks.
QVariantMap ReceiptService::getProfilTokoLokal()
{
    QVariantMap out = defaultProfil();
    try {
        const QList<QVariantMap> rows =
            DatabaseHelper::instance().database().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan"));
        if (rows.isEmpty())
            return out;
        const QVariantMap &row = rows.first();
        for (const ProfilKey &k : kProfil) {
            const QVariant v = row.value(QLatin1String(k.column));
            if (!v.isNull())
                out.insert(QLatin1String(k.key), v.toString());
        }
    } catch (...) {
        return defaultProfil();
    }
    return out;
}

double ReceiptService::lebarKertasMm(const QString &ukuranPrinter)
{
    // Matches the exact text only, so the fallback "58", "80 " or any other value gives 57 mm.
    return ukuranPrinter == QLatin1String("80") ? 80.0 : 57.0;
}

// Roll order: shop header, invoice and date, cashier and time, and customer. Then come two lines
// per cart item numbered from 1, then the totals, then the credit and points block only for a
// member, and last the profile's closing message. Item names are upper-cased, and quantities go
// through qtyKertas, so a whole 3.0 prints as "3".
QList<RollLine> ReceiptService::barisStruk(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu)
{
    using L = RollLine;
    QList<L> out;
    out << L::tengah(s(profil, "nama_toko").toUpper(), 12, true);
    if (!s(profil, "alamat_toko").isEmpty())
        out << L::tengah(s(profil, "alamat_toko"), 9);
    if (!s(profil, "telp_toko").isEmpty())
        out << L::tengah(QStringLiteral("WA: ") + s(profil, "telp_toko"), 9);
    out << L::spasi(5) << L::garis();
    out << L::baris(QStringLiteral("No: ") + d.noFaktur, waktu.toString(QStringLiteral("dd-MM-yy")), 8);
    out << L::baris(QStringLiteral("Kasir: ") + SessionHelper::labelStruk(d.namaKasir),
                    waktu.toString(QStringLiteral("HH:mm")), 9);
    out << L::teks(QStringLiteral("Pel. : ") + namaPelangganKertas(d), 9);
    out << L::garisPutus();

    int n = 1;
    for (const QVariantMap &line : d.lines) {
        out << L::teks(QString::number(n++) + QStringLiteral(". ") + s(line, "nama_barang").toUpper(), 9, true);
        out << L::baris(QStringLiteral("   ") + rp(num(line, "harga_jual")) + QStringLiteral(" x ") +
                            qtyKertas(num(line, "qty")) + QLatin1Char(' ') + s(line, "satuan"),
                        rp(num(line, "subtotal")), 9);
    }
    out << L::garisPutus();
    out << L::baris(QStringLiteral("TOTAL"), rp(d.grandTotal), 10, true);
    out << L::baris(QStringLiteral("TUNAI"), rp(d.bayar), 9);
    out << L::baris(QStringLiteral("KEMBALI"), rp(d.kembalian), 9);

    if (d.customer) {
        out << L::garisPutus();
        // The previous credit and the payment on it show only when debt was paid in this sale.
        // SISA HUTANG always shows for a member; for example, 100000 - 20000 + 0 prints 80000.
        if (d.bayarUtang > 0) {
            out << L::baris(QStringLiteral("Sisa Kasbon Lalu"), rp(d.kasbonLalu), 9);
            out << L::baris(QStringLiteral("Bayar Utang"), rp(d.bayarUtang), 9);
        }
        if (d.kasbonBaru > 0)
            out << L::baris(QStringLiteral("KASBON BARU"), rp(d.kasbonBaru), 9, true);
        out << L::baris(QStringLiteral("SISA HUTANG"), rp(d.sisaHutang()), 10, true);
        out << L::garisPutus();
        out << L::baris(QStringLiteral("Total Poin"), QString::number(d.poin) + QStringLiteral(" Pts"), 9);
    }

    out << L::garis() << L::spasi(5) << L::tengah(s(profil, "pesan_struk"), 9);
    out << L::teks(QStringLiteral("\n."), 10);
    L dot = L::tengah(QStringLiteral("."), 1);
    dot.color = Qt::white;
    out << dot;
    return out;
}

RollPage ReceiptService::halamanStruk(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu)
{
    // The paper width comes from the profile's ukuran_printer through lebarKertasMm, and the
    // margins are the fixed ones of marginStruk.
    return RollPage(DesktopPrintHelper::kJobName, lebarKertasMm(s(profil, "ukuran_printer")), marginStruk(),
                    barisStruk(profil, d, waktu));
}

// The profile is read again and the clock taken at each call. A reprint therefore shows the
// current shop texts and time, not those of the moment of sale.
void ReceiptService::cetakThermalHybrid(const ReceiptData &d)
{
    try {
        const RollPage page = halamanStruk(getProfilTokoLokal(), d, Clock::now());
        DesktopPrintHelper::cetak(page);
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Tone::Red);
    } catch (...) {
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: kesalahan tidak dikenal"), Tone::Red);
    }
}

// Follows the roll's order as plain text, with the shop name between asterisks. Unlike the roll,
// it writes the full date, keeps item names as stored and writes quantities through angkaPolos
// (2.0 as "2.0"). It also leaves out the previous-credit line and ends with a fixed payment note
// instead of the profile message.
QString ReceiptService::teksStrukWA(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu)
{
    QString t;
    t += QLatin1Char('*') + s(profil, "nama_toko").toUpper() + QStringLiteral("*\n");
    if (!s(profil, "alamat_toko").isEmpty())
        t += s(profil, "alamat_toko") + QLatin1Char('\n');
    if (!s(profil, "telp_toko").isEmpty())
        t += QStringLiteral("WA: ") + s(profil, "telp_toko") + QLatin1Char('\n');
    t += kRuleEq + QLatin1Char('\n');
    t += QStringLiteral("No. : ") + d.noFaktur + QLatin1Char('\n');
    t += QStringLiteral("Tgl : ") + waktu.toString(QStringLiteral("dd-MM-yyyy HH:mm")) + QLatin1Char('\n');
    t += QStringLiteral("Kasir : ") + SessionHelper::labelStruk(d.namaKasir) + QLatin1Char('\n');
    t += QStringLiteral("Pel. : ") +
         (d.customer ? d.customer->value(QStringLiteral("nama_member")).toString() : QStringLiteral("UMUM/CASH")) +
         QLatin1Char('\n');
    t += kRuleDash + QLatin1Char('\n');
    int n = 1;
    for (const QVariantMap &line : d.lines) {
        t += QString::number(n++) + QStringLiteral(". ") + s(line, "nama_barang") + QStringLiteral("\n   ") +
             rp(num(line, "harga_jual")) + QStringLiteral(" x ") + angkaPolos(num(line, "qty")) + QLatin1Char(' ') +
             s(line, "satuan") + QStringLiteral(" = ") + rp(num(line, "subtotal")) + QLatin1Char('\n');
    }
    t += kRuleEq + QLatin1Char('\n');
    t += QStringLiteral("TOTAL   : ") + rp(d.grandTotal) + QLatin1Char('\n');
    t += QStringLiteral("TUNAI   : ") + rp(d.bayar) + QLatin1Char('\n');
    t += QStringLiteral("KEMBALI : ") + rp(d.kembalian) + QLatin1Char('\n');
    if (d.customer) {
        t += kRuleEq + QLatin1Char('\n');
        if (d.bayarUtang > 0)
            t += QStringLiteral("Bayar Utang : ") + rp(d.bayarUtang) + QLatin1Char('\n');
        if (d.kasbonBaru > 0)
            t += QStringLiteral("KASBON BARU : ") + rp(d.kasbonBaru) + QLatin1Char('\n');
        t += QStringLiteral("SISA HUTANG : ") + rp(d.sisaHutang()) + QLatin1Char('\n');
        t += kRuleEq + QLatin1Char('\n');
        t += QStringLiteral("TOTAL POIN  : ") + QString::number(d.poin) + QStringLiteral(" Pts\n");
    }
    t += QStringLiteral("\nMenerima pembayaran QRIS, DANA,\nShopeepay atau Transfer.");
    return t;
}

void ReceiptService::kirimTeksWAHybrid(const std::optional<QVariantMap> &customer, const QString &text,
                                       const PromptNomor &prompt)
{
    // A customer number of "" or "-" counts as none. Only then, and only when a prompt is given,
    // is the cashier asked; closing the prompt or confirming an empty text sends nothing.
    QString nomor = customer ? customer->value(QStringLiteral("no_wa")).toString() : QString();
    if (nomor.isEmpty() || nomor == QLatin1String("-")) {
        if (prompt) {
            if (const std::optional<QString> typed = prompt())
                nomor = *typed;
        }
    }
    if (!nomor.isEmpty())
        kirimStrukWA(nomor, text);
}

QString ReceiptService::nomorWA(const QString &nomor)
{
    return Teks::nomorWA(nomor);
}

// For example, a space becomes %20 and a newline %0A.
QByteArray ReceiptService::encodeKomponenUri(const QString &text)
{
    // Unreserved marks of a URI component stay as they are.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

void ReceiptService::kirimStrukWA(const QString &nomor, const QString &text)
{
    // Both URLs are built with fromEncoded from bytes that are already percent-encoded, so the
    // text is not encoded a second time. The app scheme is tried first, then kWebChat with the
    // same digits and text.
    const QByteArray digits = nomorWA(nomor).toLatin1();
    const QByteArray encoded = encodeKomponenUri(text);
    const QUrl app = QUrl::fromEncoded(QByteArrayLiteral("whatsapp://send?phone=") + digits + "&text=" + encoded);
    if (UrlLauncher::open(app))
        return;
    const QUrl web = QUrl::fromEncoded(kWebChat.toLatin1() + digits + "?text=" + encoded);
    if (UrlLauncher::open(web))
        return;
    Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("Gagal membuka WhatsApp!"), Tone::Red);
}

QString ReceiptService::namaFileStruk(const QString &noFaktur)
{
    // Invoice numbers also come from other tills and the cloud: keep nothing that could
    // leave the folder or upset a file system.
    QString safe;
    // Only ASCII letters, digits, '-', '_' and '.' survive, and leading dots are stripped
    // afterwards. For example, "../INV/01" keeps "..INV01" and becomes "Struk_INV01.png".
    for (QChar c : noFaktur) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_') || c == QLatin1Char('.');
        if (ok)
            safe.append(c);
    }
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return QStringLiteral("Struk_") + safe + QStringLiteral(".png");
}

void ReceiptService::laporGagalGambar(const QString &error)
{
    Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses file gambar: ") + error, Tone::Red);
}

// The PNG is encoded in memory before any folder or file is touched, so a failed encode leaves the
// disk as it was. QSaveFile writes to a temporary file and commit() puts it in place, so a receipt
// of the same name is replaced only by a complete file. Each failure throws into the catch, which
// reports it and returns an empty path.
QString ReceiptService::simpanGambarStruk(const QImage &image, const QString &noFaktur)
{
    try {
        if (image.isNull())
            throw std::runtime_error("gambar struk kosong");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw std::runtime_error("gambar tidak bisa dibuat PNG");

        const QString dir = Paths::documentsDir();
        if (!QDir().mkpath(dir))
            throw std::runtime_error("folder Documents tidak bisa dibuat");
        const QString name = namaFileStruk(noFaktur);
        const QString path = QDir(dir).filePath(name);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());

        Snackbar::show(QStringLiteral("Sukses!"), QStringLiteral("Struk berhasil disimpan di folder Documents: ") + name,
                       Tone::Green, 4000);
        return path;
    } catch (const std::exception &e) {
        laporGagalGambar(QString::fromUtf8(e.what()));
    }
    return {};
}

// Whole values under 1e15 keep a ".0", so 2.0 gives "2.0". Other finite values use the shortest
// text that reads back to the same double, so 1.5 gives "1.5". NaN and infinities take Qt's own
// text.
QString ReceiptService::angkaPolos(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v)) + QStringLiteral(".0");
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}
