// Receipts printed or sent again from the history: the amounts worked out from the stored
// sale, today's debt and points by the customer's name, the roll page, the WhatsApp text and
// the two actions with their messages.
#include "core/printing/desktop_print_helper.h"
#include "features/history/controllers/history_controller.h"
#include "features/history/controllers/history_receipt.h"
#include "history_fixture.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QScopeGuard>
#include <QUrlQuery>
#include <QtTest>

using namespace HistoryFixture;
using L = RollLine;

namespace {

// Maps each roll line to its describe() text, so two pages can be compared as string lists and a
// mismatch shows up as readable text.
QStringList describe(const QList<RollLine> &lines)
{
    QStringList out;
    for (const RollLine &l : lines)
        out << l.describe();
    return out;
}

// Builds the shop profile map that the receipt functions read, keyed by settings column names. By
// default it gives 58 mm paper, an address and a WhatsApp number; passing empty strings gives a
// shop with neither address nor number.
QVariantMap profil(const QString &ukuran = k("58"), const QString &alamat = k("Jl. Pasar 1"),
                   const QString &wa = k("08123"))
{
    return {{k("nama_toko"), k("Toko Maju")},
            {k("alamat_toko"), alamat},
            {k("no_wa_toko"), wa},
            {k("pesan_struk"), k("Terima kasih")},
            {k("ukuran_printer"), ukuran}};
}

// Builds a stored sale row. A null member name makes a walk-in sale and also leaves id_member
// null; any other name gets id_member "0812". The date keeps seconds and milliseconds so the date
// and time cutting is exercised.
QVariantMap saleRow(double total, double bayar, double kembalian, const QVariant &namaMember = k("Budi"))
{
    return {{k("id"), k("A")},
            {k("no_faktur"), k("TRX-1")},
            {k("tanggal"), k("2025-01-05T09:07:33.120")},
            {k("nama_kasir"), k("Sari")},
            {k("nama_member"), namaMember},
            {k("id_member"), namaMember.isNull() ? QVariant() : QVariant(k("0812"))},
            {k("grand_total"), total},
            {k("bayar"), bayar},
            {k("kembalian"), kembalian}};
}

// Builds a stored line row whose subtotal is qty times price, e.g. 2.5 × 12000 = 30000. A null
// name lets the tests check the "BARANG" / "Barang" fallback.
QVariantMap lineRow(const QVariant &nama, double qty, const QString &satuan, double harga)
{
    return {{k("nama_barang"), nama}, {k("qty"), qty}, {k("satuan"), satuan}, {k("harga_jual"), harga},
            {k("subtotal"), qty * harga}};
}

// Printer port that records every PDF and page size handed to it instead of printing. It offers a
// single printer named Kasir, which matches the preference set in the reprint test. It chooses the
// first printer offered and does nothing for the print dialog.
class FakePrinter : public DesktopPrintHelper::Port {
public:
    // Parallel to sizes: entry i of both lists belongs to the same print job.
    QList<QByteArray> jobs;
    QList<QPageSize> sizes;
    QList<PrinterEntry> printers() override { return {{k("Kasir"), true}}; }
    bool printPdf(const QString &, const QByteArray &pdf, const QString &, const QPageSize &size) override
    {
        jobs << pdf;
        sizes << size;
        return true;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &p) override { return p.value(0); }
    void printDialog(const PrintDocument &, const QString &) override {}
};

} // namespace

class TestHistoryReceipt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the stored total, payment and change handed back, then the three amounts
    // dariBaris is expected to derive. Full change is payment minus total (50000 − 40000 = 10000).
    // The part of it not handed back counts as credit repaid (10000 − 3000 = 7000). A payment
    // short of the total becomes new credit (40000 − 15000 = 25000).
    void amountsFromTheStoredSale_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("bayar");
        QTest::addColumn<double>("kembalian");
        QTest::addColumn<double>("kembaliPenuh");
        QTest::addColumn<double>("bayarHutang");
        QTest::addColumn<double>("kasbonBaru");
        QTest::newRow("change partly repaid credit") << 40000.0 << 50000.0 << 3000.0 << 10000.0 << 7000.0 << 0.0;
        QTest::newRow("whole change handed back") << 40000.0 << 50000.0 << 10000.0 << 10000.0 << 0.0 << 0.0;
        QTest::newRow("exact payment") << 40000.0 << 40000.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("credit sale") << 40000.0 << 15000.0 << 0.0 << 0.0 << 0.0 << 25000.0;
        QTest::newRow("all on credit") << 40000.0 << 0.0 << 0.0 << 0.0 << 0.0 << 40000.0;
    }
    void amountsFromTheStoredSale()
    {
        QFETCH(double, total);
        QFETCH(double, bayar);
        QFETCH(double, kembalian);
        // The empty second argument means no line rows; only the sale's money fields matter here.
        const HistoryReceiptData d = HistoryReceiptData::dariBaris(saleRow(total, bayar, kembalian), {});
        QTEST(d.kembaliPenuh, "kembaliPenuh");
        QTEST(d.bayarHutang, "bayarHutang");
        QTEST(d.kasbonBaru, "kasbonBaru");
    }

    // A grand total that cannot be read as a number counts as 0, as do the absent payment and
    // change. A sale with no member name is treated as a walk-in under the name UMUM/CASH.
    void missingFiguresCountZero()
    {
        const HistoryReceiptData d = HistoryReceiptData::dariBaris({{k("grand_total"), k("abc")}}, {});
        QCOMPARE(d.grandTotal, 0.0);
        QCOMPARE(d.bayar, 0.0);
        QCOMPARE(d.kembaliPenuh, 0.0);
        QCOMPARE(d.namaPelanggan, k("UMUM/CASH"));
        QVERIFY(d.walkIn());
    }

    // formatAngkaRapi drops ".0" from whole numbers, whether stored as real or int. It keeps real
    // decimals and reads numeric text. Text that is not a number, and a missing value, both give
    // "0".
    void numberTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("rapi");
        QTest::newRow("whole real") << QVariant(2.0) << k("2");
        QTest::newRow("whole int") << QVariant(3) << k("3");
        QTest::newRow("decimal") << QVariant(2.5) << k("2.5");
        QTest::newRow("text") << QVariant(k("0.25")) << k("0.25");
        QTest::newRow("unreadable") << QVariant(k("dua")) << k("0");
        QTest::newRow("missing") << QVariant() << k("0");
    }
    void numberTexts()
    {
        QFETCH(QVariant, value);
        QTEST(HistoryReceipt::formatAngkaRapi(value), "rapi");
    }

    // Amounts use dots as thousands separators with no decimals. A cashier shown as "-", or no
    // cashier, prints as Admin. Longer names are trimmed and then cut to their first 16
    // characters, so " Kasir Nomor Satu Panjang " becomes "Kasir Nomor Satu".
    void receiptAmountsAndCashier()
    {
        QCOMPARE(HistoryReceipt::formatRupiahStruk(15000), k("15.000"));
        QCOMPARE(HistoryReceipt::formatRupiahStruk(1234567), k("1.234.567"));
        QCOMPARE(HistoryReceipt::formatRupiahStruk(0), k("0"));
        QCOMPARE(HistoryReceipt::kasirStruk({{k("nama_kasir"), k("-")}}), k("Admin"));
        QCOMPARE(HistoryReceipt::kasirStruk({}), k("Admin"));
        QCOMPARE(HistoryReceipt::kasirStruk({{k("nama_kasir"), k(" Kasir Nomor Satu Panjang ")}}), k("Kasir Nomor Satu"));
    }

    // The receipt date turns yyyy-MM-dd into dd-MM-yy and needs at least the ten date characters;
    // "2025-01" gives nothing. The time is HH:mm and needs sixteen characters, so
    // "2025-01-05T09:0" still has a date but no time.
    void dateAndTimeCut_data()
    {
        QTest::addColumn<QString>("tanggal");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("full") << k("2025-01-05T09:07:33.120") << k("05-01-25") << k("09:07");
        QTest::newRow("date only") << k("2025-01-05") << k("05-01-25") << QString();
        QTest::newRow("fifteen characters") << k("2025-01-05T09:0") << k("05-01-25") << QString();
        QTest::newRow("too short") << k("2025-01") << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void dateAndTimeCut()
    {
        QFETCH(QString, tanggal);
        QTEST(HistoryReceipt::tanggalStruk(tanggal), "date");
        QTEST(HistoryReceipt::jamStruk(tanggal), "time");
    }

    // Full 58 mm page for a member whose sale repaid part of a debt. The previous debt is rebuilt
    // as today's debt plus the repayment: 20000 + 7000 = 27000. KEMBALI shows the full change of
    // 10000, not the 3000 actually handed back. Item names are uppercased and numbered, the
    // nameless item prints as BARANG, and 2.5 Kg keeps its decimal.
    void rollPageOfACustomerWhoRepaidCredit()
    {
        HistoryReceiptData d = HistoryReceiptData::dariBaris(
            saleRow(40000, 50000, 3000), {lineRow(k("Kopi"), 2, k("Pcs"), 5000), lineRow(QVariant(), 2.5, k("Kg"), 12000)});
        // The customer fields are filled in by hand, so this test runs without a database lookup.
        d.pelangganDitemukan = true;
        d.hutangSekarang = 20000;
        d.poinSekarang = 15;

        QList<L> expected;
        expected << L::tengah(k("TOKO MAJU"), 12, true) << L::tengah(k("Jl. Pasar 1"), 9)
                 << L::tengah(k("WA: 08123"), 9) << L::spasi(5) << L::garis()
                 << L::baris(k("No: TRX-1"), k("05-01-25"), 6) << L::baris(k("Kasir: Sari"), k("09:07"), 7)
                 << L::teks(k("Pel. : Budi"), 7) << L::garisPutus()
                 << L::teks(k("1. KOPI"), 7, true) << L::baris(k("   Rp 5.000 x 2 Pcs"), k("Rp 10.000"), 7)
                 << L::teks(k("2. BARANG"), 7, true) << L::baris(k("   Rp 12.000 x 2.5 Kg"), k("Rp 30.000"), 7)
                 << L::garisPutus() << L::baris(k("TOTAL"), k("Rp 40.000"), 9.5, true)
                 << L::baris(k("TUNAI"), k("Rp 50.000"), 7) << L::baris(k("KEMBALI"), k("Rp 10.000"), 7)
                 << L::garisPutus() << L::baris(k("Sisa Kasbon Lalu"), k("Rp 27.000"), 7)
                 << L::baris(k("Bayar Utang"), k("Rp 7.000"), 7) << L::baris(k("SISA HUTANG"), k("Rp 20.000"), 9.5, true)
                 << L::garisPutus() << L::baris(k("Total Poin"), k("15 Pts"), 7) << L::garis() << L::spasi(5)
                 << L::tengah(k("Terima kasih"), 7) << L::teks(k("\n."), 9.5);
        // The page ends with a one-point white "." line after the "\n." text line; both are part
        // of the expected layout.
        L dot = L::tengah(k("."), 1);
        dot.color = Qt::white;
        expected << dot;
        QCOMPARE(describe(HistoryReceipt::barisStruk(profil(), d)), describe(expected));
        // After the readable text comparison, the lines are also compared as whole RollLine
        // values.
        QCOMPARE(HistoryReceipt::barisStruk(profil(), d), expected);
    }

    void rollPageVariants()
    {
        // A credit sale: new credit, no repayment rows.
        HistoryReceiptData credit = HistoryReceiptData::dariBaris(saleRow(40000, 15000, 0), {});
        // With 80 mm paper the emphasised rows grow: TOTAL and SISA HUTANG to 12, KASBON BARU to
        // 9, the number/date row to 8. KASBON BARU is 40000 − 15000 = 25000. With no repayment, no
        // previous-debt row appears.
        credit.pelangganDitemukan = true;
        credit.hutangSekarang = 25000;
        const QStringList c = describe(HistoryReceipt::barisStruk(profil(k("80")), credit));
        QVERIFY(c.contains(L::baris(k("KASBON BARU"), k("Rp 25.000"), 9, true).describe()));
        QVERIFY(c.contains(L::baris(k("SISA HUTANG"), k("Rp 25.000"), 12, true).describe()));
        QVERIFY(c.contains(L::baris(k("TOTAL"), k("Rp 40.000"), 12, true).describe()));
        QVERIFY(c.contains(L::baris(k("No: TRX-1"), k("05-01-25"), 8).describe()));
        QVERIFY(!c.join(QLatin1Char('\n')).contains(k("Sisa Kasbon Lalu")));

        // A walk-in sale at a shop without address or number.
        const HistoryReceiptData walkIn = HistoryReceiptData::dariBaris(saleRow(40000, 50000, 10000, QVariant()), {});
        // Empty profile address and number mean neither the "Jl." nor the "WA:" line is printed,
        // so the spacer comes right after the shop name. A walk-in sale also prints no debt or
        // points rows.
        const QStringList w = describe(HistoryReceipt::barisStruk(profil(k(""), k(""), k("")), walkIn));
        QVERIFY(w.contains(L::teks(k("Pel. : UMUM/CASH"), 7).describe()));
        const QString all = w.join(QLatin1Char('\n'));
        for (const char *absent : {"SISA HUTANG", "Total Poin", "WA: ", "Jl. "})
            QVERIFY2(!all.contains(k(absent)), absent);
        QCOMPARE(w[1], L::spasi(5).describe());

        // A customer who is no longer found: today's debt and points count 0.
        const HistoryReceiptData gone = HistoryReceiptData::dariBaris(saleRow(40000, 40000, 0), {});
        const QStringList g = describe(HistoryReceipt::barisStruk(profil(), gone));
        QVERIFY(g.contains(L::baris(k("SISA HUTANG"), k("Rp 0"), 9.5, true).describe()));
        QVERIFY(g.contains(L::baris(k("Total Poin"), k("0 Pts"), 7).describe()));
    }

    // Only "80" gives 80 mm paper. 58, empty and any other value fall back to 57 mm.
    void paperWidth_data()
    {
        QTest::addColumn<QString>("ukuran");
        QTest::addColumn<double>("mm");
        QTest::newRow("80") << k("80") << 80.0;
        QTest::newRow("58") << k("58") << 57.0;
        QTest::newRow("empty") << QString() << 57.0;
        QTest::newRow("other") << k("76") << 57.0;
    }
    void paperWidth()
    {
        QFETCH(QString, ukuran);
        QFETCH(double, mm);
        const RollPage page = HistoryReceipt::halamanStruk(profil(ukuran), HistoryReceiptData::dariBaris(saleRow(1, 1, 0), {}));
        QCOMPARE(page.widthMm(), mm);
        // QMarginsF takes left, top, right, bottom, so the page has 1 mm left, 4 mm top, 10 mm
        // right and 15 mm bottom margins for every width.
        QCOMPARE(page.marginsMm(), QMarginsF(1, 4, 10, 15));
    }

    // The WhatsApp text uses 34-dash separators and a bold shop name. It keeps item names in their
    // stored case, with "Barang" for a missing name. The date is cut to its first sixteen
    // characters, down to the minute. The debt block repeats the 27000 / 7000 / 20000 figures of
    // the roll page, and the text has no points line.
    void whatsAppTextOfACustomerWhoRepaidCredit()
    {
        HistoryReceiptData d = HistoryReceiptData::dariBaris(
            saleRow(40000, 50000, 3000), {lineRow(k("Kopi"), 2, k("Pcs"), 5000), lineRow(QVariant(), 2.5, k("Kg"), 12000)});
        d.pelangganDitemukan = true;
        d.hutangSekarang = 20000;
        const QString dash = QString(34, QLatin1Char('-'));
        const QString expected = k("*TOKO MAJU*\n"
                                   "Jl. Pasar 1\n"
                                   "Telp/WA: 08123\n") +
                                 dash + k("\nNo. Nota  : TRX-1\n"
                                          "Kasir     : Sari\n"
                                          "Pelanggan : Budi\n"
                                          "Tanggal   : 2025-01-05T09:07\n") +
                                 dash + k("\nKopi (2 Pcs) x 5.000 = 10.000\n"
                                          "Barang (2.5 Kg) x 12.000 = 30.000\n") +
                                 dash + k("\nTOTAL   : Rp 40.000\n"
                                          "TUNAI   : Rp 50.000\n"
                                          "KEMBALI : Rp 10.000\n") +
                                 dash + k("\nSisa Kasbon Sebelumnya : Rp 27.000\n"
                                          "Cicil / Bayar Utang    : Rp 7.000\n"
                                          "Sisa Hutang Sekarang   : Rp 20.000\n") +
                                 dash + k("\n\nTerima kasih");
        QCOMPARE(HistoryReceipt::teksWA(profil(), d), expected);
    }

    void whatsAppTextVariants()
    {
        const QString dash = QString(34, QLatin1Char('-'));
        const HistoryReceiptData credit = HistoryReceiptData::dariBaris(saleRow(40000, 15000, 0), {});
        // With an empty address and number, the WA text goes straight from the shop name to the
        // first separator. KASBON BARU comes from the sale itself, so it shows 25000 even though
        // no customer was looked up. The text ends with the shop message and no newline after it.
        const QString c = HistoryReceipt::teksWA(profil(k("58"), k(""), k("")), credit);
        QVERIFY(c.startsWith(k("*TOKO MAJU*\n") + dash + QLatin1Char('\n')));
        QVERIFY(c.contains(dash + k("\nKASBON BARU : Rp 25.000\n") + dash + k("\n\nTerima kasih")));
        QVERIFY(!c.contains(k("Cicil")));
        QVERIFY(c.endsWith(k("Terima kasih")));

        // A date shorter than sixteen characters is written as stored, not cut.
        QVariantMap shortDate = saleRow(1000, 1000, 0);
        shortDate.insert(k("tanggal"), k("2025-01"));
        QVERIFY(HistoryReceipt::teksWA(profil(), HistoryReceiptData::dariBaris(shortDate, {}))
                    .contains(k("Tanggal   : 2025-01\n")));
    }

    void shopProfileDefaults()
    {
        // With no settings row, profilToko falls back to the default name, the thank-you message
        // and 58 mm paper, and gives an empty address.
        TestEnv env;
        db().execute(k("DELETE FROM table_pengaturan"));
        QVariantMap p = HistoryReceipt::profilToko(db());
        QCOMPARE(p.value(k("nama_toko")).toString(), k("Warung Saya"));
        QCOMPARE(p.value(k("pesan_struk")).toString(), k("Terima Kasih Telah Berbelanja"));
        QCOMPARE(p.value(k("ukuran_printer")).toString(), k("58"));
        QCOMPARE(p.value(k("alamat_toko")).toString(), QString());

        // An empty text stays empty; only missing values take the default.
        db().execute(k("INSERT INTO table_pengaturan (id_tenant, id_device, nama_toko, pesan_struk, ukuran_printer) "
                       "VALUES ('T', 'T-UTAMA', '', NULL, '80')"));
        // A NULL column takes its default, but an empty string is returned as empty; the stored
        // "80" is read as is.
        p = HistoryReceipt::profilToko(db());
        QCOMPARE(p.value(k("nama_toko")).toString(), QString());
        QCOMPARE(p.value(k("pesan_struk")).toString(), k("Terima Kasih Telah Berbelanja"));
        QCOMPARE(p.value(k("ukuran_printer")).toString(), k("80"));
    }

    void customerFoundByTheSalesNumber()
    {
        // The lookup matches the sale's id_member against the member's no_wa. Of the two members
        // named Budi, it picks the one on 0812, with his debt and points.
        TestEnv env;
        // Two "Budi": the sale was to the one on 0812.
        member(k("0899"), k("Budi"), 3011500, 90);
        member(k("0812"), k("Budi"), 731500, 15);
        HistoryReceiptData d = HistoryReceiptData::dariBaris(saleRow(1, 1, 0), {});
        HistoryReceipt::bacaPelanggan(db(), d);
        QVERIFY(d.pelangganDitemukan);
        QCOMPARE(d.hutangSekarang, 731500.0);
        QCOMPARE(d.poinSekarang, 15);

        // Renamed since the sale: still the same customer, with today's figures.
        db().execute(k("UPDATE table_member SET nama_member = 'Budi S', kasbon_member = 20000 WHERE no_wa = '0812'"));
        // The same record is found after the member is renamed, and today's debt replaces the
        // earlier value.
        HistoryReceipt::bacaPelanggan(db(), d);
        QVERIFY(d.pelangganDitemukan);
        QCOMPARE(d.hutangSekarang, 20000.0);

        // A number nobody holds any more finds no one (not another customer of that name).
        db().execute(k("UPDATE table_member SET no_wa = '0813' WHERE no_wa = '0812'"));
        // Once no member holds 0812, the lookup fails rather than falling back to the name. It
        // also resets today's debt to 0, and both previous-debt figures follow at 0 because this
        // sale repaid nothing.
        HistoryReceipt::bacaPelanggan(db(), d);
        QVERIFY(!d.pelangganDitemukan);
        QCOMPARE(d.hutangSekarang, 0.0);
        QCOMPARE(d.sisaKasbonLaluKertas(), 0.0);
        QCOMPARE(d.sisaKasbonLaluWA(), 0.0);
    }

    void customerWithoutNumberFoundByName()
    {
        // With no id_member on the sale, the lookup falls back to the member name.
        TestEnv env;
        member(k("0812"), k("Budi"), 20000, 15);
        QVariantMap sale = saleRow(1, 1, 0);
        sale.insert(k("id_member"), QVariant());
        HistoryReceiptData d = HistoryReceiptData::dariBaris(sale, {});
        HistoryReceipt::bacaPelanggan(db(), d);
        QVERIFY(d.pelangganDitemukan);
        QCOMPARE(d.hutangSekarang, 20000.0);

        // A walk-in sale never looks a customer up, even one called UMUM/CASH.
        member(k("0000"), k("UMUM/CASH"), 5000, 1);
        // A sale with a null member name is never looked up, even though a member named UMUM/CASH
        // exists.
        HistoryReceiptData w = HistoryReceiptData::dariBaris(saleRow(1, 1, 0, QVariant()), {});
        HistoryReceipt::bacaPelanggan(db(), w);
        QVERIFY(!w.pelangganDitemukan);
    }

    // The Debug Ukuran Printer message quotes the raw stored value; an empty value still prints on
    // 57 mm paper.
    void reprintPrintsTheStoredSale_data()
    {
        QTest::addColumn<QString>("ukuran");
        QTest::addColumn<QString>("debug");
        QTest::addColumn<double>("mm");
        QTest::newRow("80") << k("80") << k("Nilai terbaca dari database: '80'") << 80.0;
        QTest::newRow("empty") << k("") << k("Nilai terbaca dari database: ''") << 57.0;
    }
    // Sets the stored paper size, selects the Kasir printer through preferences and installs the
    // recording port. The scope guard removes the port again when the test ends.
    void reprintPrintsTheStoredSale()
    {
        QFETCH(QString, ukuran);
        QFETCH(QString, debug);
        QFETCH(double, mm);
        TestEnv env;
        db().execute(k("UPDATE table_pengaturan SET ukuran_printer = ?"), {ukuran});
        Preferences::setValue(DesktopPrintHelper::kPrefKey, k("Kasir"));
        FakePrinter printer;
        DesktopPrintHelper::setPort(&printer);
        auto restore = qScopeGuard([] { DesktopPrintHelper::setPort(nullptr); });
        goods(k("g1"), k("Kopi"));
        sale(k("A"), k("TRX-1"), k("2025-01-05T09:07:33.120"));
        line(k("l1"), k("A"), k("g1"), 2, k("Pcs"), 5000);
        HistoryController c;
        QVERIFY(dimuat(c));

        // The reprint is only started here, so no job has arrived until drain() runs the pending
        // work. Exactly one PDF job then arrives, at the expected page width, with a blue debug
        // message in white text and no failure message.
        c.prosesCetakUlang(c.transaksi(0));
        QVERIFY(printer.jobs.isEmpty()); // started, not waited for
        drain();
        QCOMPARE(printer.jobs.size(), 1);
        QVERIFY(printer.jobs[0].startsWith("%PDF"));
        QCOMPARE(printer.sizes[0].size(QPageSize::Millimeter).width(), mm);
        QVERIFY(env.hasSnack(k("Debug Ukuran Printer"), debug));
        QCOMPARE(env.snacks[0].tone, Tone::Blue);
        QCOMPARE(env.snacks[0].textColor, QColor(Qt::white));
        QVERIFY(!env.hasSnack(k("Gagal Cetak")));
    }

    // The row is fetched before the hook is installed, so only the later read of the sale's lines
    // fails.
    void reprintFailureIsReported()
    {
        TestEnv env;
        sale(k("A"), k("TRX-1"), k("2025-01-05T09:07:33.120"));
        HistoryController c;
        QVERIFY(dimuat(c));
        const QVariantMap row = c.transaksi(0);
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("table_detail_transaksi")))
                throw DbError(k("disk I/O error"));
        };
        auto restore = qScopeGuard([] { db().beforeStatement = nullptr; });
        // The error is checked without drain(): the failure is shown as a red Gagal Cetak message
        // carrying the database error text.
        c._cetakThermalHybridDesktop(row);
        QVERIFY(env.hasSnack(k("Gagal Cetak"), k("Error desktop print: disk I/O error")));
        QCOMPARE(env.snacks.last().tone, Tone::Red);
    }

    // Missing, empty, "-" and the text "null" all count as having no customer number.
    void whatsAppNeedsACustomerNumber_data()
    {
        QTest::addColumn<QVariant>("idMember");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("empty") << QVariant(k(""));
        QTest::newRow("dash") << QVariant(k("-"));
        QTest::newRow("null text") << QVariant(k("null"));
    }
    void whatsAppNeedsACustomerNumber()
    {
        QFETCH(QVariant, idMember);
        TestEnv env;
        HistoryController c;
        QVariantMap row = saleRow(1000, 1000, 0);
        row.insert(k("id_member"), idMember);
        // Sharing such a sale only shows an orange information message and opens no URL.
        c.shareToWhatsApp(row);
        QVERIFY(env.hasSnack(k("Informasi"), k("Transaksi ini UMUM (Tanpa Member / No. WA kosong).")));
        QCOMPARE(env.snacks.last().tone, Tone::Orange);
        QVERIFY(env.openedUrls.isEmpty());
    }

    void whatsAppOpensTheMessagingApplication()
    {
        TestEnv env;
        // The member's number "0812-33" becomes the phone "6281233": non-digits are dropped and
        // the leading 0 becomes 62. The member's debt of 20000 plus the 7000 repaid gives the
        // 27000 previous debt in the text.
        member(k("0812-33"), k("Budi"), 20000, 15); // the sale's customer, by its number
        goods(k("g1"), k("Kopi"));
        sale(k("A"), k("TRX-1"), k("2025-01-05T09:07:33.120"),
             {{k("nama_member"), k("Budi")}, {k("id_member"), k("0812-33")}, {k("grand_total"), 40000},
              {k("bayar"), 50000}, {k("kembalian"), 3000}});
        line(k("l1"), k("A"), k("g1"), 2, k("Pcs"), 5000);
        HistoryController c;
        QVERIFY(dimuat(c));
        c.shareToWhatsApp(c.transaksi(0));
        QCOMPARE(env.openedUrls.size(), 1);
        const QUrl url = env.openedUrls[0];
        QCOMPARE(url.scheme(), k("whatsapp"));
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue(k("phone")), k("6281233"));
        const QString text = q.queryItemValue(k("text"), QUrl::FullyDecoded);
        QVERIFY(text.contains(k("KEMBALI : Rp 10.000\n")));
        QVERIFY(text.contains(k("Cicil / Bayar Utang    : Rp 7.000\n")));
        QVERIFY(text.contains(k("Sisa Kasbon Sebelumnya : Rp 27.000\n")));
        QVERIFY(text.contains(k("Kopi (2 Pcs) x 5.000 = 10.000\n")));

        // Neither the application nor the web page opens.
        env.openedUrls.clear();
        // When opening URLs fails, exactly two are tried; the second is the wa.me web link with
        // the same phone. Then the Gagal message is shown.
        env.urlOpenResult = false;
        c.shareToWhatsApp(c.transaksi(0));
        QCOMPARE(env.openedUrls.size(), 2);
        QVERIFY(env.openedUrls[1].toString().startsWith(k("https://wa.me/6281233?text=")));
        QVERIFY(env.hasSnack(k("Gagal"), k("Gagal membuka WhatsApp!")));

        // The lines cannot be read: nothing is handed on and the reason is shown.
        env.openedUrls.clear();
        // If the sale's lines cannot be read, nothing is opened and an Error message shows the
        // database error.
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("table_detail_transaksi")))
                throw DbError(k("disk I/O error"));
        };
        auto restore = qScopeGuard([] { db().beforeStatement = nullptr; });
        c.shareToWhatsApp(c.transaksi(0));
        QVERIFY(env.openedUrls.isEmpty());
        QVERIFY(env.hasSnack(k("Error"), k("Gagal menyiapkan struk WA: disk I/O error")));
    }
};

QTEST_MAIN(TestHistoryReceipt)
#include "test_history_receipt.moc"
