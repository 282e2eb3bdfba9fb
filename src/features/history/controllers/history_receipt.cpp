/*
 * Builds the receipts of a stored sale, both as lines for a thermal roll and as plain text for a
 * chat message. HistoryReceiptData::dariBaris turns the sale row and its lines into payment
 * figures, and bacaPelanggan then adds the customer's current debt and points from table_member,
 * using the name that dariBaris chose. profilToko reads the shop settings, filling in a default
 * for each missing column. barisStruk lays out the roll lines from the profile and the data,
 * halamanStruk wraps those lines in a page sized for the printer, and teksWA writes the same sale
 * as text.
 */
#include "features/history/controllers/history_receipt.h"

#include "core/database/sqlite_db.h"
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "features/pos/controllers/receipt_service.h"

#include <QLocale>
#include <cmath>

namespace {

using Teks::k;

// A missing key gives an empty string, so absent columns print as blanks.
QString teks(const QVariantMap &m, const char *key)
{
    return m.value(QLatin1String(key)).toString();
}

// A stored figure as a real number; 0 when missing or unreadable.
using Teks::angka;

// Reads the column by key and hands its value to the Teks::angka overload that the
// using-declaration brought into scope.
double angka(const QVariantMap &m, const char *key)
{
    return angka(m.value(QLatin1String(key)));
}

QString rp(double v)
{
    return Money::formatRupiah(v);
}

struct Ukuran {
    double judul, isi, kecil;
};

// Only "80" selects the larger font sizes; "58", an empty value or any other text gets the smaller
// set.
Ukuran ukuranKertas(const QString &ukuranPrinter)
{
    if (ukuranPrinter == QLatin1String("80"))
        return {12, 9, 8};
    return {9.5, 7, 6};
}

// The 34-dash separator used between sections of the chat text.
const QString kGarisWA = QString(34, QLatin1Char('-'));

struct ProfilKolom {
    const char *column;
    const char *fallback;
};

// The settings columns a receipt needs, each with the text used when the column is null or no
// settings row exists.
const ProfilKolom kProfil[] = {
    {"nama_toko", "Warung Saya"},
    {"alamat_toko", ""},
    {"no_wa_toko", ""},
    {"pesan_struk", "Terima Kasih Telah Berbelanja"},
    {"ukuran_printer", "58"},
};

} // namespace

// A worked example: a grand_total of 50000, bayar of 70000 and kembalian of 5000 give kembaliPenuh
// 20000 and bayarHutang 15000, which is change kept back to pay debt, with kasbonBaru 0. A bayar
// of 30000 gives kembaliPenuh 0 and kasbonBaru 20000.
HistoryReceiptData HistoryReceiptData::dariBaris(const QVariantMap &sale, const QList<QVariantMap> &lines)
{
    HistoryReceiptData d;
    d.sale = sale;
    d.lines = lines;
    const QVariant nama = sale.value(k("nama_member"));
    // A null or absent member name marks a walk-in customer as UMUM/CASH.
    d.namaPelanggan = nama.isNull() || !nama.isValid() ? QStringLiteral("UMUM/CASH") : nama.toString();
    d.grandTotal = angka(sale, "grand_total");
    d.bayar = angka(sale, "bayar");
    d.kembalian = angka(sale, "kembalian");
    d.kembaliPenuh = d.bayar >= d.grandTotal ? d.bayar - d.grandTotal : 0.0;
    d.bayarHutang = d.kembalian < d.kembaliPenuh ? d.kembaliPenuh - d.kembalian : 0.0;
    d.kasbonBaru = d.bayar < d.grandTotal ? d.grandTotal - d.bayar : 0.0;
    return d;
}

QVariantMap HistoryReceipt::profilToko(Database &db)
{
    // Only the first settings row is read. A stored empty string is kept as it is, because only
    // null or missing values get the fallback.
    const QList<QVariantMap> rows = db.rawQuery(k("SELECT * FROM table_pengaturan LIMIT 1"));
    QVariantMap out;
    for (const ProfilKolom &c : kProfil) {
        const QVariant v = rows.isEmpty() ? QVariant() : rows.first().value(QLatin1String(c.column));
        out.insert(QLatin1String(c.column), v.isNull() || !v.isValid() ? QString::fromUtf8(c.fallback) : v.toString());
    }
    return out;
}

void HistoryReceipt::bacaPelanggan(Database &db, HistoryReceiptData &d)
{
    // These are reset before any early return, so a walk-in or a customer who is not found shows
    // no debt and zero points.
    d.pelangganDitemukan = false;
    d.hutangSekarang = 0;
    d.poinSekarang = 0;
    if (d.walkIn())
        return;
    // The sale's customer is its id_member (the number); a name may belong to several
    // customers or have changed since. Only a sale without a number falls back to the name.
    const QVariant idMember = d.sale.value(k("id_member"));
    const QString nomor = idMember.isNull() || !idMember.isValid() ? QString() : idMember.toString().trimmed();
    // The text values "-" and "null" count as having no number, the same as an empty one.
    const bool adaNomor = !nomor.isEmpty() && nomor != QLatin1String("-") && nomor != QLatin1String("null");
    // When several members share a number, the earliest-created one is used, and rowid breaks
    // ties.
    const QList<QVariantMap> rows =
        adaNomor ? db.rawQuery(k("SELECT kasbon_member, poin_member FROM table_member WHERE no_wa = ? "
                                 "ORDER BY created_at, rowid LIMIT 1"),
                               {nomor})
                 : db.rawQuery(k("SELECT kasbon_member, poin_member FROM table_member WHERE nama_member = ? LIMIT 1"),
                               {d.namaPelanggan});
    if (rows.isEmpty())
        return;
    d.pelangganDitemukan = true;
    d.hutangSekarang = angka(rows.first().value(k("kasbon_member")));
    bool ok = false;
    // Points stored as text that is not an integer are read as a real number and truncated toward
    // zero, so "12.7" gives 12.
    const QString poin = rows.first().value(k("poin_member")).toString().trimmed();
    const int asInt = poin.toInt(&ok);
    d.poinSekarang = ok ? asInt : int(std::trunc(angka(QVariant(poin))));
}

QString HistoryReceipt::formatAngkaRapi(const QVariant &number)
{
    const double v = angka(number);
    // Whole values below 1e15 print with no decimals, so 2.0 gives "2". The bound keeps the
    // qlonglong conversion in range. Other values, such as 1.5, print in their shortest form.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v));
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

QString HistoryReceipt::formatRupiahStruk(double amount)
{
    // Money::angka's figure with any surrounding whitespace removed.
    return Money::angka(amount).trimmed();
}

QString HistoryReceipt::kasirStruk(const QVariantMap &sale)
{
    return SessionHelper::labelStruk(teks(sale, "nama_kasir"));
}

QString HistoryReceipt::tanggalStruk(const QString &tanggal)
{
    // Expects a "YYYY-MM-DD..." text and rearranges it as DD-MM-YY. Shorter input gives an empty
    // string.
    if (tanggal.size() < 10)
        return {};
    return tanggal.mid(8, 2) + QLatin1Char('-') + tanggal.mid(5, 2) + QLatin1Char('-') + tanggal.mid(2, 2);
}

QString HistoryReceipt::jamStruk(const QString &tanggal)
{
    // Takes the HH:MM that follows the date and the space in a "YYYY-MM-DD HH:MM" text. Anything
    // shorter than 16 characters gives an empty string.
    if (tanggal.size() < 16)
        return {};
    return tanggal.mid(11, 5);
}

QList<RollLine> HistoryReceipt::barisStruk(const QVariantMap &profil, const HistoryReceiptData &d)
{
    using L = RollLine;
    const Ukuran u = ukuranKertas(teks(profil, "ukuran_printer"));
    const QString tanggal = teks(d.sale, "tanggal");
    QList<L> out;
    // The header lines use fixed sizes of 12 and 9, while the body uses the sizes chosen for the
    // paper.
    out << L::tengah(teks(profil, "nama_toko").toUpper(), 12, true);
    if (!teks(profil, "alamat_toko").isEmpty())
        out << L::tengah(teks(profil, "alamat_toko"), 9);
    if (!teks(profil, "no_wa_toko").isEmpty())
        out << L::tengah(QStringLiteral("WA: ") + teks(profil, "no_wa_toko"), 9);
    out << L::spasi(5) << L::garis();
    out << L::baris(QStringLiteral("No: ") + teks(d.sale, "no_faktur"), tanggalStruk(tanggal), u.kecil);
    out << L::baris(QStringLiteral("Kasir: ") + kasirStruk(d.sale), jamStruk(tanggal), u.isi);
    out << L::teks(QStringLiteral("Pel. : ") + d.namaPelanggan, u.isi);
    out << L::garisPutus();

    // Items are numbered from 1 in the order of d.lines.
    int n = 1;
    for (const QVariantMap &line : d.lines) {
        const QVariant nama = line.value(k("nama_barang"));
        const QString namaBarang = nama.isNull() || !nama.isValid() ? QStringLiteral("BARANG") : nama.toString().toUpper();
        out << L::teks(QString::number(n++) + QStringLiteral(". ") + namaBarang, u.isi, true);
        // An indented second line shows price x quantity and unit on the left, with the line's
        // subtotal on the right.
        out << L::baris(QStringLiteral("   ") + rp(angka(line, "harga_jual")) + QStringLiteral(" x ") +
                            formatAngkaRapi(line.value(k("qty"))) + QLatin1Char(' ') + teks(line, "satuan"),
                        rp(angka(line, "subtotal")), u.isi);
    }
    out << L::garisPutus();
    out << L::baris(QStringLiteral("TOTAL"), rp(d.grandTotal), u.judul, true);
    out << L::baris(QStringLiteral("TUNAI"), rp(d.bayar), u.isi);
    out << L::baris(QStringLiteral("KEMBALI"), rp(d.kembaliPenuh), u.isi);

    // The debt block appears for every customer who is not a walk-in, even when no debt changed.
    // For example, a previous balance of 100000, a payment of 15000 and no new kasbon show SISA
    // HUTANG 85000.
    if (!d.walkIn()) {
        const double lalu = d.sisaKasbonLaluKertas();
        out << L::garisPutus();
        if (d.bayarHutang > 0) {
            out << L::baris(QStringLiteral("Sisa Kasbon Lalu"), rp(lalu), u.isi);
            out << L::baris(QStringLiteral("Bayar Utang"), rp(d.bayarHutang), u.isi);
        }
        if (d.kasbonBaru > 0)
            out << L::baris(QStringLiteral("KASBON BARU"), rp(d.kasbonBaru), u.isi, true);
        out << L::baris(QStringLiteral("SISA HUTANG"), rp(lalu - d.bayarHutang + d.kasbonBaru), u.judul, true);
        out << L::garisPutus();
        out << L::baris(QStringLiteral("Total Poin"), QString::number(d.poinSekarang) + QStringLiteral(" Pts"), u.isi);
    }

    out << L::garis() << L::spasi(5);
    out << L::tengah(teks(profil, "pesan_struk"), u.isi);
    // The trailing "\n." line adds space after the closing message.
    out << L::teks(QStringLiteral("\n."), u.judul);
    // Feeds the paper past the cutter below the last visible line.
    L titik = L::tengah(QStringLiteral("."), 1);
    titik.color = Qt::white;
    out << titik;
    return out;
}

RollPage HistoryReceipt::halamanStruk(const QVariantMap &profil, const HistoryReceiptData &d)
{
    // The paper width comes from the printer size setting, and the margins and job name come from
    // the shared print helpers.
    return RollPage(DesktopPrintHelper::kJobName, ReceiptService::lebarKertasMm(teks(profil, "ukuran_printer")),
                    ReceiptService::marginStruk(), barisStruk(profil, d));
}

QString HistoryReceipt::teksWA(const QVariantMap &profil, const HistoryReceiptData &d)
{
    const QLatin1Char nl('\n');
    QString t;
    // The shop name is uppercased and wrapped in asterisks.
    t += QLatin1Char('*') + teks(profil, "nama_toko").toUpper() + QLatin1Char('*') + nl;
    if (!teks(profil, "alamat_toko").isEmpty())
        t += teks(profil, "alamat_toko") + nl;
    if (!teks(profil, "no_wa_toko").isEmpty())
        t += QStringLiteral("Telp/WA: ") + teks(profil, "no_wa_toko") + nl;
    t += kGarisWA + nl;
    t += QStringLiteral("No. Nota  : ") + teks(d.sale, "no_faktur") + nl;
    t += QStringLiteral("Kasir     : ") + kasirStruk(d.sale) + nl;
    t += QStringLiteral("Pelanggan : ") + d.namaPelanggan + nl;
    // Keeps the date and minutes of the stored timestamp and drops anything after them.
    t += QStringLiteral("Tanggal   : ") + teks(d.sale, "tanggal").left(16) + nl;
    t += kGarisWA + nl;
    for (const QVariantMap &line : d.lines) {
        const QVariant nama = line.value(k("nama_barang"));
        t += (nama.isNull() || !nama.isValid() ? QStringLiteral("Barang") : nama.toString()) + QStringLiteral(" (") +
             formatAngkaRapi(line.value(k("qty"))) + QLatin1Char(' ') + teks(line, "satuan") + QStringLiteral(") x ") +
             formatRupiahStruk(angka(line, "harga_jual")) + QStringLiteral(" = ") +
             formatRupiahStruk(angka(line, "subtotal")) + nl;
    }
    t += kGarisWA + nl;
    t += QStringLiteral("TOTAL   : Rp ") + formatRupiahStruk(d.grandTotal) + nl;
    t += QStringLiteral("TUNAI   : Rp ") + formatRupiahStruk(d.bayar) + nl;
    t += QStringLiteral("KEMBALI : Rp ") + formatRupiahStruk(d.kembaliPenuh) + nl;
    // Unlike the paper receipt, this block appears only when change paid off debt, and its
    // remaining balance leaves out any new kasbon. It also has no walk-in check.
    if (d.bayarHutang > 0) {
        const double lalu = d.sisaKasbonLaluWA();
        t += kGarisWA + nl;
        t += QStringLiteral("Sisa Kasbon Sebelumnya : Rp ") + formatRupiahStruk(lalu) + nl;
        t += QStringLiteral("Cicil / Bayar Utang    : Rp ") + formatRupiahStruk(d.bayarHutang) + nl;
        t += QStringLiteral("Sisa Hutang Sekarang   : Rp ") + formatRupiahStruk(lalu - d.bayarHutang) + nl;
    }
    // A new kasbon gets its own block whenever the payment fell short of the total.
    if (d.bayar < d.grandTotal) {
        t += kGarisWA + nl;
        t += QStringLiteral("KASBON BARU : Rp ") + formatRupiahStruk(d.kasbonBaru) + nl;
    }
    t += kGarisWA + nl;
    t += nl;
    t += teks(profil, "pesan_struk");
    return t;
}
