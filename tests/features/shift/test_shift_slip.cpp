// The slip of a closed shift: its entries, its text for sharing and its 57 mm PDF.
#include "test_env.h"
#include "test_shift_fixture.h"

#include "core/printing/desktop_print_helper.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Builds a closed shift whose figures agree with each other. Cash from sales is 250 000 − 70 000
// on credit + 10 000 in instalments = 190 000. With 30 000 repaid and 20 000 spent that gives 200
// 000, plus 100 000 opening cash makes 300 000 expected. 295 000 counted gives −5 000, and 295 000
// − 200 000 handed over leaves 95 000. The note has spaces around it so the slip's trimming can be
// checked.
QVariantMap tutupBudi()
{
    return {{"nama_kasir", "Budi"},
            {"waktu_buka", "2026-03-02T08:00:00.000"},
            {"waktu_tutup", "2026-03-02T16:05:00.000"},
            {"status", "TUTUP"},
            {"jml_transaksi", 3},
            {"omzet", 250000.0},
            {"kas_penjualan", 190000.0},
            {"kasbon_baru", 70000.0},
            {"bayar_kasbon", 30000.0},
            {"pengeluaran", 20000.0},
            {"kas_awal", 100000.0},
            {"kas_seharusnya", 300000.0},
            {"uang_fisik", 295000.0},
            {"selisih", -5000.0},
            {"disetor", 200000.0},
            {"sisa_laci", 95000.0},
            {"catatan", "  Kurang 5rb, uang receh  "}};
}

QString nilai(const QList<QPair<QString, QString>> &baris, const QString &label)
{
    for (const auto &[l, v] : baris)
        if (l == label)
            return v;
    return QStringLiteral("<none>");
}

// MediaBox width and height of the first page, in points.
QSizeF mediaBox(const QByteArray &pdf)
{
    // Built once for every call. Only the first MediaBox in the file is matched, which is the
    // first page's.
    static const QRegularExpression re(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const auto m = re.match(QString::fromLatin1(pdf));
    // An empty size signals that no MediaBox was found; its 0 width fails the later width check.
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Takes the place of the desktop print port. It offers a single printer, "Kasir-58", always picks
// the first one offered, and records each PDF with its page size instead of printing it.
class FakePrinter : public DesktopPrintHelper::Port {
public:
    QList<QByteArray> jobs;
    QList<QPageSize> sizes;
    QList<PrinterEntry> printers() override { return {PrinterEntry{QStringLiteral("Kasir-58"), true}}; }
    bool printPdf(const QString &, const QByteArray &pdf, const QString &, const QPageSize &size) override
    {
        jobs << pdf;
        sizes << size;
        return true;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &list) override { return list.value(0); }
    void printDialog(const PrintDocument &, const QString &) override {}
};

} // namespace

class TestShiftSlip : public QObject {
    Q_OBJECT

private slots:
    void textIsTheGoldenSlip()
    {
        // The expected slip uses dd/MM/yy HH:mm times. Breakdown lines are indented by two spaces,
        // and subtracted amounts print as "- Rp". Each key amount sits alone between asterisks and
        // is followed by a blank line. The instalment line's 10 000 is not in the row but comes
        // from 190 000 − 250 000 + 70 000.
        const QString expected = QStringLiteral("*LAPORAN TUTUP KASIR (SHIFT)* 💼\n"
                                                "----------------------------------\n"
                                                "👤 Kasir : Budi\n"
                                                "👤 Buka : 02/03/26 08:00\n"
                                                "👤 Tutup : 02/03/26 16:05\n"
                                                "Omzet penjualan (3 transaksi) : Rp 250.000\n"
                                                "  - Dijual secara kasbon (tidak masuk laci) : - Rp 70.000\n"
                                                "  + Cicilan kasbon dibayar saat transaksi : Rp 10.000\n"
                                                "  = Tunai dari transaksi : Rp 190.000\n"
                                                "  + Pembayaran kasbon (menu Kasbon) : Rp 30.000\n"
                                                "  - Pengeluaran laci : - Rp 20.000\n"
                                                "  = Pendapatan tunai shift (tanpa modal) : Rp 200.000\n"
                                                "  + Modal awal (kas awal) : Rp 100.000\n"
                                                "UANG CASH SEHARUSNYA DI LACI :\n"
                                                "*Rp 300.000*\n"
                                                "\n"
                                                "Uang fisik di laci : Rp 295.000\n"
                                                "Selisih :\n"
                                                "*Kurang Rp 5.000*\n"
                                                "\n"
                                                "Diserahkan ke Owner :\n"
                                                "*Rp 200.000*\n"
                                                "\n"
                                                "Sisa di laci (kas awal berikutnya) :\n"
                                                "*Rp 95.000*\n"
                                                "\n"
                                                "Catatan : Kurang 5rb, uang receh\n"
                                                "----------------------------------\n"
                                                "_Digenerate oleh aplikasi Tendrel_");
        QCOMPARE(ShiftService::teksSlip(tutupBudi()), expected);
    }

    void difference_data()
    {
        QTest::addColumn<double>("selisih");
        QTest::addColumn<QString>("teks");
        // A difference under a rupiah counts as even. Otherwise the sign picks "Kurang" or "Lebih"
        // and the amount prints without its sign.
        QTest::newRow("even") << 0.0 << "Pas (Rp 0)";
        QTest::newRow("under a rupiah") << 0.3 << "Pas (Rp 0)";
        QTest::newRow("short") << -5000.0 << "Kurang Rp 5.000";
        QTest::newRow("over") << 5000.0 << "Lebih Rp 5.000";
    }

    void difference()
    {
        QFETCH(double, selisih);
        QFETCH(QString, teks);
        QVariantMap row = tutupBudi();
        row.insert("selisih", selisih);
        QCOMPARE(nilai(ShiftService::barisSlip(row), "Selisih"), teks);
        // The text form must show the same wording, bolded and followed by a blank line.
        QVERIFY(
            ShiftService::teksSlip(row).contains(QStringLiteral("\nSelisih :\n*") + teks + QStringLiteral("*\n\n")));
    }

    void entriesInOrder()
    {
        QVariantMap row = tutupBudi();
        // A note of only spaces and a zero credit sale test what is dropped and what is kept.
        row.insert("catatan", "   ");
        row.insert("kasbon_baru", 0.0);
        QStringList labels;
        for (const auto &[l, v] : ShiftService::barisSlip(row))
            labels << l;
        // A zero credit sale still keeps its line, while the blank note gets no entry.
        QCOMPARE(labels,
                 (QStringList{"Kasir", "Buka", "Tutup", "Omzet penjualan (3 transaksi)",
                              "- Dijual secara kasbon (tidak masuk laci)", "+ Cicilan kasbon dibayar saat transaksi",
                              "= Tunai dari transaksi", "+ Pembayaran kasbon (menu Kasbon)", "- Pengeluaran laci",
                              "= Pendapatan tunai shift (tanpa modal)", "+ Modal awal (kas awal)",
                              "UANG CASH SEHARUSNYA DI LACI", "Uang fisik di laci", "Selisih", "Diserahkan ke Owner",
                              "Sisa di laci (kas awal berikutnya)"}));
        const QString text = ShiftService::teksSlip(row);
        // The blank note is left out of the text too, and the text always ends with the footer.
        QVERIFY(!text.contains("Catatan"));
        QVERIFY(text.contains("\n  - Dijual secara kasbon (tidak masuk laci) : - Rp 0\n"));
        QVERIFY(text.endsWith("_Digenerate oleh aplikasi Tendrel_"));
    }

    void slipTimes_data()
    {
        QTest::addColumn<QVariant>("waktu");
        QTest::addColumn<QString>("teks");
        // Stored times parse with or without milliseconds. A missing or empty time shows "-", and
        // text that is not a time is shown as it stands.
        QTest::newRow("stored") << QVariant("2024-05-01T08:05:00.000") << "01/05/24 08:05";
        QTest::newRow("without ms") << QVariant("2024-12-31T23:59:00") << "31/12/24 23:59";
        QTest::newRow("missing") << QVariant() << "-";
        QTest::newRow("empty") << QVariant("") << "-";
        QTest::newRow("not a time") << QVariant("kemarin sore") << "kemarin sore";
    }

    void slipTimes()
    {
        QFETCH(QVariant, waktu);
        QFETCH(QString, teks);
        QVariantMap row = tutupBudi();
        row.insert("waktu_tutup", waktu);
        QCOMPARE(nilai(ShiftService::barisSlip(row), "Tutup"), teks);
        QVERIFY(ShiftService::teksSlip(row).contains(QStringLiteral("👤 Tutup : ") + teks + QLatin1Char('\n')));
    }

    void pdfIsOne57mmPageAlsoWhenReceiptsPrintAt80()
    {
        TestEnv env;
        // The receipt printer is set to 80 mm so the test can check that the slip still uses its
        // own 57 mm width.
        fx::db().execute("UPDATE table_pengaturan SET ukuran_printer = '80'");
        const QByteArray pdf = ShiftService::pdfSlip(tutupBudi());
        QVERIFY(pdf.startsWith("%PDF"));
        const QSizeF box = mediaBox(pdf);
        // 57 mm is 57 × 72 / 25.4 ≈ 161.6 points; the check allows one point either way.
        QVERIFY2(qAbs(box.width() - 57.0 * 72.0 / 25.4) < 1.0, qPrintable(QString::number(box.width())));
        // Counting "/Type /Page" followed by a newline or a space skips the "/Type /Pages" tree
        // node, so the result is the number of pages.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);

        // the page is as long as the slip: a long note makes it longer
        QVariantMap panjang = tutupBudi();
        // A note twenty phrases long wraps onto more lines. The page grows taller while keeping
        // its width.
        panjang.insert("catatan", QString("uang receh kurang ").repeated(20));
        const QSizeF boxPanjang = mediaBox(ShiftService::pdfSlip(panjang));
        QVERIFY(qAbs(boxPanjang.width() - box.width()) < 0.01);
        QVERIFY(boxPanjang.height() > box.height());
    }

    void printingGoesToTheTillPrinter()
    {
        TestEnv env;
        FakePrinter printer;
        // The fake port and the preference send the slip to the "Kasir-58" printer, while receipts
        // are set to 80 mm.
        DesktopPrintHelper::setPort(&printer);
        Preferences::setValue(DesktopPrintHelper::kPrefKey, "Kasir-58");
        fx::db().execute("UPDATE table_pengaturan SET ukuran_printer = '80'");
        ShiftService::cetakSlipDesktop(tutupBudi());
        // The real port is restored before the checks, because a failing QCOMPARE returns from the
        // slot and would skip any later restore.
        DesktopPrintHelper::setPort(nullptr);
        QCOMPARE(printer.jobs.size(), 1);
        QVERIFY(printer.jobs.first().startsWith("%PDF"));
        // The print job itself must carry a 57 mm page size, not the 80 mm receipt size.
        QVERIFY(qAbs(printer.sizes.first().size(QPageSize::Millimeter).width() - 57.0) < 0.01);
    }
};

QTEST_MAIN(TestShiftSlip)
#include "test_shift_slip.moc"
