// Receipts of a sale: the shop profile, the printed roll page, the WhatsApp text and its
// hand-off, and the saved receipt image.
#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/url_launcher.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Fixed sale time passed to every receipt builder, so the printed "15-12-26" and "13:05", and the
// WhatsApp "15-12-2026 13:05", stay stable; the 42 seconds never appear in any expected output.
const QDateTime kWaktu(QDate(2026, 12, 15), QTime(13, 5, 42));

// Shop profile map in the same five-key shape that getProfilTokoLokal returns. ukuran defaults to
// "58", and pageWidthFollowsPrinterSize passes other printer sizes through it. The phone under
// telp_toko prints as "WA: 0812345" in the head.
QVariantMap profil(const QString &ukuran = QStringLiteral("58"))
{
    return {{QStringLiteral("nama_toko"), QStringLiteral("Warung Bu Sari")},
            {QStringLiteral("alamat_toko"), QStringLiteral("Jl. Melati 3")},
            {QStringLiteral("telp_toko"), QStringLiteral("0812345")},
            {QStringLiteral("pesan_struk"), QStringLiteral("Terima kasih")},
            {QStringLiteral("ukuran_printer"), ukuran}};
}

// One sale line as a map. subtotal is computed here as harga * qty; for example, 14000 * 1.5 =
// 21000, which kItems expects as "Rp 21.000". The package id is a null QVariant and the conversion
// factor is 1.0.
QVariantMap line(const QString &nama, const QString &satuan, double harga, double qty)
{
    return {{QStringLiteral("id_barang"), QStringLiteral("b-") + nama},
            {QStringLiteral("id_kemasan"), QVariant()},
            {QStringLiteral("nama_barang"), nama},
            {QStringLiteral("satuan"), satuan},
            {QStringLiteral("faktor_konversi"), 1.0},
            {QStringLiteral("harga_jual"), harga},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("subtotal"), harga * qty},
            {QStringLiteral("harga_modal_dasar"), 1000.0}};
}

// The two items behind kItems and the walk-in WhatsApp text: 2500 x 2 = 5000 and 14000 x 1.5 =
// 21000, which add up to the 26000 total that walkIn passes.
QList<QVariantMap> twoLines()
{
    return {line(QStringLiteral("Kopi Bubuk"), QStringLiteral("Pcs"), 2500, 2),
            line(QStringLiteral("Gula Pasir"), QStringLiteral("Kg"), 14000, 1.5)};
}

// Customer map whose points print as "Total Poin | 12 Pts" by default. noWa can be overridden so
// numberPrompt can try a missing, "-" or empty number.
QVariantMap budi(int poin = 12, const QString &noWa = QStringLiteral("081299"))
{
    return {{QStringLiteral("no_wa"), noWa},
            {QStringLiteral("nama_member"), QStringLiteral("Budi")},
            {QStringLiteral("poin_member"), poin},
            {QStringLiteral("kasbon_member"), 0.0}};
}

// A sale with no customer (std::nullopt): total 26000 and cash 30000, so the receipt shows KEMBALI
// Rp 4.000. The three trailing zeros are bayarUtang, kasbonBaru and kasbonLalu, in the order
// customerReceiptLines passes them.
ReceiptData walkIn()
{
    return ReceiptData::untukPenjualan(QStringLiteral("TRX-1"), twoLines(), std::nullopt, QStringLiteral("Sari"), 26000,
                                       30000, 0, 0, 0);
}

// Maps each RollLine to its describe() text, so a whole receipt can be compared as one string list
// and a mismatch shows which line differs.
QStringList describe(const QList<RollLine> &lines)
{
    QStringList out;
    for (const RollLine &l : lines)
        out << l.describe();
    return out;
}

// Head lines shared by both receipt-line tests. The shop name is upper-cased ("Warung Bu Sari"
// becomes "WARUNG BU SARI"), the phone gets a "WA: " prefix, and kWaktu gives the short date
// "15-12-26" and the time "13:05".
const QStringList kHead = {
    QStringLiteral("text C 12B | WARUNG BU SARI"),
    QStringLiteral("text C 9 | Jl. Melati 3"),
    QStringLiteral("text C 9 | WA: 0812345"),
    QStringLiteral("space 5"),
    QStringLiteral("----- solid"),
    QStringLiteral("row 8/8 | No: TRX-1 | 15-12-26"),
    QStringLiteral("row 9/9 | Kasir: Sari | 13:05"),
};
const QStringList kItems = {
    QStringLiteral("- - - dashed"),
    QStringLiteral("text L 9B | 1. KOPI BUBUK"),
    QStringLiteral("row 9/9 |    Rp 2.500 x 2 Pcs | Rp 5.000"),
    QStringLiteral("text L 9B | 2. GULA PASIR"),
    QStringLiteral("row 9/9 |    Rp 14.000 x 1.5 Kg | Rp 21.000"),
    QStringLiteral("- - - dashed"),
};
// Tail shared by every receipt in these tests: a solid rule, a space, the receipt message and two
// closing lines. Any change to how the roll ends breaks both receipt-line tests.
const QStringList kFoot = {
    QStringLiteral("----- solid"),
    QStringLiteral("space 5"),
    QStringLiteral("text C 9 | Terima kasih"),
    QStringLiteral("text L 10 | \n."),
    QStringLiteral("text C 1 #ffffff | ."),
};

// Where the solid rule lies on a rendered page: its first and last dark column, in mm.
QPair<double, double> solidRuleSpanMm(const RollPage &page)
{
    // At 8 px per point, an 80 mm page (about 226.8 pt) renders about 1815 px wide, so one pixel
    // is about 0.044 mm, well inside the 0.15 mm tolerance the margin checks use.
    const double scale = 8; // px per pt
    const QSizeF pt = page.pageSize().size(QPageSize::Point);
    // qCeil rounds the pixel size up, so the image covers the whole page and the right edge of the
    // rule is not cut off.
    QImage img(qCeil(pt.width() * scale), qCeil(pt.height() * scale), QImage::Format_RGB32);
    // Starting from white means only what paintPage draws can fall below the grey threshold.
    img.fill(Qt::white);
    {
        // The painter lives in its own block so it is destroyed, ending painting on the image,
        // before any pixel is read.
        QPainter p(&img);
        // Scaling the painter lets paintPage draw in points while the image is sampled in pixels.
        p.scale(scale, scale);
        page.paintPage(p);
    }
    // The first row that is dark across most of the width is the solid rule.
    for (int y = 0; y < img.height(); ++y) {
        // first and last hold the leftmost and rightmost dark pixel of the row, and dark counts
        // them all.
        int first = -1, last = -1, dark = 0;
        for (int x = 0; x < img.width(); ++x) {
            // A grey value under 128 counts as ink; anti-aliased edges lighter than that are
            // ignored.
            if (qGray(img.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                ++dark;
            }
        }
        // The first row scanned from the top that is dark over more than half the width is taken
        // as the solid rule.
        if (dark > img.width() / 2) {
            // Converts pixels to millimetres: 25.4 mm per 72 pt, divided by the 8 px per point.
            // last + 1 is used so the span includes the whole last dark pixel.
            const double mmPerPx = 25.4 / 72.0 / scale;
            return {first * mmPerPx, (last + 1) * mmPerPx};
        }
    }
    // No qualifying row gives {-1, -1}, which fails the margin comparisons in
    // pageWidthFollowsPrinterSize.
    return {-1, -1};
}

} // namespace

// Each slot creates its own TestEnv, and the assertions read its database, its recorded snacks and
// its opened URLs. Data-driven slots get their rows from the matching _data slot.
class TestReceipt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- shop profile -----------------------------------------------------------------

    void profileReadsTheSettingsRow()
    {
        TestEnv env;
        Database &db = DatabaseHelper::instance().database();
        // alamat_toko is set to an empty string but pesan_struk to NULL, so the test can tell the
        // two apart. The no_wa_toko column comes back under the telp_toko key.
        db.execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = ?, alamat_toko = ?, no_wa_toko = ?, "
                                  "pesan_struk = ?, ukuran_printer = ?"),
                   {QStringLiteral("Toko Maju"), QString(""), QStringLiteral("0811"), QVariant(), QStringLiteral("80")});
        // Reads the profile straight from the settings row written above.
        const QVariantMap p = ReceiptService::getProfilTokoLokal();
        QCOMPARE(p.value(QStringLiteral("nama_toko")).toString(), QStringLiteral("Toko Maju"));
        // An empty text stays empty; only NULL takes the default.
        QCOMPARE(p.value(QStringLiteral("alamat_toko")).toString(), QString());
        QCOMPARE(p.value(QStringLiteral("telp_toko")).toString(), QStringLiteral("0811"));
        // The NULL pesan_struk is replaced by the default receipt message.
        QCOMPARE(p.value(QStringLiteral("pesan_struk")).toString(), QStringLiteral("Terima Kasih Telah Berbelanja"));
        QCOMPARE(p.value(QStringLiteral("ukuran_printer")).toString(), QStringLiteral("80"));
        // Exactly five keys: no other settings column is copied into the profile.
        QCOMPARE(p.size(), 5);
    }

    // Two ways of having no profile: the settings table is empty, or every statement throws.
    void profileDefaults_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no row") << QStringLiteral("empty");
        QTest::newRow("read fails") << QStringLiteral("fail");
    }
    void profileDefaults()
    {
        QFETCH(QString, situation);
        TestEnv env;
        Database &db = DatabaseHelper::instance().database();
        // An empty table is made by deleting the row; otherwise a beforeStatement hook throws
        // DbError before any statement runs.
        if (situation == QLatin1String("empty"))
            db.execute(QStringLiteral("DELETE FROM table_pengaturan"));
        else
            db.beforeStatement = [](const QString &) { throw DbError(QStringLiteral("disk I/O error")); };
        const QVariantMap p = ReceiptService::getProfilTokoLokal();
        // The hook is cleared right after the read, so later statements in the test and in TestEnv
        // run normally.
        db.beforeStatement = nullptr;
        // Both situations must give the same defaults, with "58" as the printer size.
        const QVariantMap expected{{QStringLiteral("nama_toko"), QStringLiteral("Warung Saya")},
                                   {QStringLiteral("alamat_toko"), QString("")},
                                   {QStringLiteral("telp_toko"), QString("")},
                                   {QStringLiteral("pesan_struk"), QStringLiteral("Terima Kasih Telah Berbelanja")},
                                   {QStringLiteral("ukuran_printer"), QStringLiteral("58")}};
        QCOMPARE(p, expected);
        // A failed read falls back to the defaults silently, without a snack.
        QVERIFY(env.snacks.isEmpty());
    }

    // --- the printed roll ---------------------------------------------------------------

    void pageWidthFollowsPrinterSize_data()
    {
        // Width expected for each stored printer size.
        QTest::addColumn<QString>("ukuran");
        QTest::addColumn<double>("widthMm");
        // Only the exact text "80" gives an 80 mm page. "58", empty text, " 80" and "80mm" all
        // give 57 mm, so a 58 setting does not produce a 58 mm page.
        QTest::newRow("80") << QStringLiteral("80") << 80.0;
        QTest::newRow("58") << QStringLiteral("58") << 57.0;
        QTest::newRow("empty") << QString() << 57.0;
        QTest::newRow("space 80") << QStringLiteral(" 80") << 57.0;
        QTest::newRow("80mm") << QStringLiteral("80mm") << 57.0;
    }
    void pageWidthFollowsPrinterSize()
    {
        QFETCH(QString, ukuran);
        QFETCH(double, widthMm);
        TestEnv env;
        // The page is built from the profile's ukuran value alone, with the walk-in sale as
        // content.
        const RollPage page = ReceiptService::halamanStruk(profil(ukuran), walkIn(), kWaktu);
        const QSizeF mm = page.pageSize().size(QPageSize::Millimeter);
        // The page size read back in millimetres must match within 0.01 mm.
        QVERIFY2(qAbs(mm.width() - widthMm) < 0.01, qPrintable(QString::number(mm.width())));
        // The size stays Custom rather than being matched to a named paper size.
        QCOMPARE(page.pageSize().id(), QPageSize::Custom);

        // The PDF itself carries the roll width, not a snapped standard size (whole points).
        const QByteArray pdf = page.bytes();
        // Reads the MediaBox width and height, in points, from the raw PDF bytes.
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(pdf));
        QVERIFY(box.hasMatch());
        // The 0.2 mm tolerance allows for whole points: 57 mm is about 161.6 pt, and 162 pt
        // converts back to about 57.15 mm.
        QVERIFY2(qAbs(box.captured(1).toDouble() * 25.4 / 72 - widthMm) < 0.2, qPrintable(box.captured(0)));
        // Tall enough for its content and the top and bottom margins.
        QVERIFY(box.captured(2).toDouble() > page.contentHeightPt() + RollPage::mmToPt(4 + 15) - 0.5);

        // Margins: the full-width rule runs from 1 mm to 10 mm before the right edge.
        const auto span = solidRuleSpanMm(page);
        // The left end of the rule must sit at 1 mm from the page edge.
        QVERIFY2(qAbs(span.first - 1.0) < 0.15, qPrintable(QString::number(span.first)));
        // The right end must sit at widthMm - 10; for example, 80 mm gives 70 mm and 57 mm gives
        // 47 mm.
        QVERIFY2(qAbs(span.second - (widthMm - 10.0)) < 0.15, qPrintable(QString::number(span.second)));
    }

    // A line's price, quantity and unit stay on one line on both rolls; on the narrow roll the
    // subtotal moves under them instead of the left part breaking ("x 1 / DUS").
    void rowsKeepTheirLeftPartWhole_data()
    {
        // Each row gives a roll width, the left and right text of one row, a font size and the
        // number of printed lines expected.
        QTest::addColumn<double>("widthMm");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("lines");
        const QString dus = QStringLiteral("   Rp 99.999.999 x 1 DUS");
        // The same long price row takes two lines at 57 mm but one at 80 mm.
        QTest::newRow("DUS line, 57 mm") << 57.0 << dus << QStringLiteral("Rp 99.999.999") << 9.0 << 2;
        QTest::newRow("DUS line, 80 mm") << 80.0 << dus << QStringLiteral("Rp 99.999.999") << 9.0 << 1;
        // A row whose two parts fit side by side stays one line on the narrow roll too.
        QTest::newRow("short PCS line, 57 mm") << 57.0 << QStringLiteral("   Rp 500 x 2 PCS")
                                               << QStringLiteral("Rp 1.000") << 9.0 << 1;
        // An invoice row at size 8 with a long number also splits on the narrow roll and stays
        // whole on the wide one.
        QTest::newRow("invoice, 57 mm") << 57.0 << QStringLiteral("No: TRX-1765800000000-99")
                                        << QStringLiteral("16-12-26") << 8.0 << 2;
        QTest::newRow("invoice, 80 mm") << 80.0 << QStringLiteral("No: TRX-1765800000000-99")
                                        << QStringLiteral("16-12-26") << 8.0 << 1;
    }

    void rowsKeepTheirLeftPartWhole()
    {
        QFETCH(double, widthMm);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(double, size);
        QFETCH(int, lines);
        // The page is built directly from one row with the receipt margins, so only the wrapping
        // is measured, not the receipt content.
        const RollPage page(QStringLiteral("Struk"), widthMm, ReceiptService::marginStruk(),
                            {RollLine::baris(left, right, size)});
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(size);
        // Line height is taken from rollMeasureDevice, the same measuring device used by the page.
        // Content height divided by it and rounded gives the line count; for example, a ratio near
        // 2.0 counts as two lines.
        const double line = QFontMetricsF(f, rollMeasureDevice()).height();
        QCOMPARE(qRound(page.contentHeightPt() / line), lines);
    }

    void missingSettingsRowPrints57()
    {
        TestEnv env;
        // With no settings row, the profile falls back to its "58" default.
        DatabaseHelper::instance().database().execute(QStringLiteral("DELETE FROM table_pengaturan"));
        const RollPage page = ReceiptService::halamanStruk(ReceiptService::getProfilTokoLokal(), walkIn(), kWaktu);
        // A profile without a settings row still yields a page about 57 mm wide.
        QCOMPARE(qRound(page.widthMm()), 57);
    }

    // A walk-in sale prints "UMUM/CASH" as the customer and has no debt or points block. KEMBALI
    // is 30000 - 26000 = 4000.
    void walkInReceiptLines()
    {
        TestEnv env;
        QStringList expected = kHead;
        expected << QStringLiteral("text L 9 | Pel. : UMUM/CASH") << kItems
                 << QStringLiteral("row 10B/10B | TOTAL | Rp 26.000") << QStringLiteral("row 9/9 | TUNAI | Rp 30.000")
                 << QStringLiteral("row 9/9 | KEMBALI | Rp 4.000") << kFoot;
        QCOMPARE(describe(ReceiptService::barisStruk(profil(), walkIn(), kWaktu)), expected);
    }

    // Columns follow the argument order of ReceiptData::untukPenjualan. block holds the expected
    // lines from KEMBALI up to SISA HUTANG.
    void customerReceiptLines_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("bayar");
        QTest::addColumn<double>("bayarUtang");
        QTest::addColumn<double>("kasbonBaru");
        QTest::addColumn<double>("kasbonLalu");
        QTest::addColumn<QStringList>("block");
        // Old debt of 7000 with no new debt and no payment prints only SISA HUTANG Rp 7.000.
        QTest::newRow("paid in full, no debt paid") << 26000.0 << 30000.0 << 0.0 << 0.0 << 7000.0
                                                    << QStringList{QStringLiteral("row 9/9 | KEMBALI | Rp 4.000"),
                                                                   QStringLiteral("- - - dashed"),
                                                                   QStringLiteral("row 10B/10B | SISA HUTANG | Rp 7.000")};
        // Change is 100000 - 50000 = 50000. Paying 30000 against an old debt of 30000 prints both
        // rows and leaves SISA HUTANG 0.
        QTest::newRow("debt paid from change")
            << 50000.0 << 100000.0 << 30000.0 << 0.0 << 30000.0
            << QStringList{QStringLiteral("row 9/9 | KEMBALI | Rp 50.000"), QStringLiteral("- - - dashed"),
                           QStringLiteral("row 9/9 | Sisa Kasbon Lalu | Rp 30.000"),
                           QStringLiteral("row 9/9 | Bayar Utang | Rp 30.000"),
                           QStringLiteral("row 10B/10B | SISA HUTANG | Rp 0")};
        // Paying 20000 on a 50000 total shows KEMBALI Rp 0, not a negative amount. SISA HUTANG is
        // 5000 old plus 30000 new, which is 35000.
        QTest::newRow("credit sale") << 50000.0 << 20000.0 << 0.0 << 30000.0 << 5000.0
                                     << QStringList{QStringLiteral("row 9/9 | KEMBALI | Rp 0"),
                                                    QStringLiteral("- - - dashed"),
                                                    QStringLiteral("row 9B/9B | KASBON BARU | Rp 30.000"),
                                                    QStringLiteral("row 10B/10B | SISA HUTANG | Rp 35.000")};
    }
    void customerReceiptLines()
    {
        QFETCH(double, total);
        QFETCH(double, bayar);
        QFETCH(double, bayarUtang);
        QFETCH(double, kasbonBaru);
        QFETCH(double, kasbonLalu);
        QFETCH(QStringList, block);
        TestEnv env;
        // Points are fixed at 12 through budi(12), so the "Total Poin | 12 Pts" line is the same
        // in every row.
        const ReceiptData d = ReceiptData::untukPenjualan(QStringLiteral("TRX-1"), twoLines(), budi(12),
                                                          QStringLiteral("Sari"), total, bayar, bayarUtang, kasbonBaru,
                                                          kasbonLalu);
        // A customer receipt adds the customer's name, the debt block and a points line after a
        // dashed rule. TOTAL and TUNAI are formatted with Money::formatRupiah so they follow each
        // row's data.
        QStringList expected = kHead;
        expected << QStringLiteral("text L 9 | Pel. : Budi") << kItems
                 << QStringLiteral("row 10B/10B | TOTAL | ") + Money::formatRupiah(total)
                 << QStringLiteral("row 9/9 | TUNAI | ") + Money::formatRupiah(bayar) << block
                 << QStringLiteral("- - - dashed") << QStringLiteral("row 9/9 | Total Poin | 12 Pts") << kFoot;
        QCOMPARE(describe(ReceiptService::barisStruk(profil(), d, kWaktu)), expected);
    }

    void emptyProfileTextsLeaveLinesOut()
    {
        TestEnv env;
        // Address, phone and message are blanked to see which lines drop out.
        QVariantMap p = profil();
        p[QStringLiteral("alamat_toko")] = QString();
        p[QStringLiteral("telp_toko")] = QString();
        p[QStringLiteral("pesan_struk")] = QString();
        ReceiptData d = walkIn();
        d.namaKasir = QStringLiteral("-"); // no cashier name: the label of an unnamed session
        const QStringList got = describe(ReceiptService::barisStruk(p, d, kWaktu));
        // The head goes straight from the shop name to the space and solid rule, with no address
        // or WA line.
        QCOMPARE(got.mid(0, 3), (QStringList{QStringLiteral("text C 12B | WARUNG BU SARI"), QStringLiteral("space 5"),
                                             QStringLiteral("----- solid")}));
        // A cashier name of "-" prints as "Admin".
        QVERIFY(got.contains(QStringLiteral("row 9/9 | Kasir: Admin | 13:05")));
        // An empty receipt message still prints its (empty) centred line.
        QVERIFY(got.contains(QStringLiteral("text C 9 | ")));
    }

    void printingReachesThePrintHelper()
    {
        TestEnv env;
        // Fake print port. It lists one printer and records the millimetre page size of each
        // document that starts with "%PDF" and is printed under the job name "Struk".
        struct Port : DesktopPrintHelper::Port {
            QList<QSizeF> sizes;
            QList<PrinterEntry> printers() override { return {{QStringLiteral("POS-80"), true}}; }
            bool printPdf(const QString &, const QByteArray &pdf, const QString &job, const QPageSize &ps) override
            {
                if (pdf.startsWith("%PDF") && job == QLatin1String("Struk"))
                    sizes << ps.size(QPageSize::Millimeter);
                return true;
            }
            // Returning the first printer makes the choice without any prompt.
            std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &l) override { return l.first(); }
            void printDialog(const PrintDocument &, const QString &) override {}
        } port;
        // The fake port is installed only for this call and cleared afterwards, so the other tests
        // do not print through it.
        DesktopPrintHelper::setPort(&port);
        // The page width comes from the stored setting, which cetakThermalHybrid reads itself;
        // walkIn carries no printer size.
        DatabaseHelper::instance().database().execute(QStringLiteral("UPDATE table_pengaturan SET ukuran_printer = '80'"));
        ReceiptService::cetakThermalHybrid(walkIn());
        DesktopPrintHelper::setPort(nullptr);
        // Exactly one print job reached the port, at 80 mm.
        QCOMPARE(port.sizes.size(), 1);
        QCOMPARE(qRound(port.sizes.first().width()), 80);
        // A successful print shows no snack.
        QVERIFY(env.snacks.isEmpty());
    }

    // --- the WhatsApp text --------------------------------------------------------------

    void whatsAppTextWalkIn()
    {
        TestEnv env;
        // The WhatsApp text puts the shop name between asterisks, uses the full year "15-12-2026"
        // and keeps item names in their original case. Quantities are written with a decimal, so 2
        // becomes "2.0". The text ends with the payment-methods lines.
        const QString expected = QStringLiteral(
            "*WARUNG BU SARI*\n"
            "Jl. Melati 3\n"
            "WA: 0812345\n"
            "==================================\n"
            "No. : TRX-1\n"
            "Tgl : 15-12-2026 13:05\n"
            "Kasir : Sari\n"
            "Pel. : UMUM/CASH\n"
            "----------------------------------\n"
            "1. Kopi Bubuk\n"
            "   Rp 2.500 x 2.0 Pcs = Rp 5.000\n"
            "2. Gula Pasir\n"
            "   Rp 14.000 x 1.5 Kg = Rp 21.000\n"
            "==================================\n"
            "TOTAL   : Rp 26.000\n"
            "TUNAI   : Rp 30.000\n"
            "KEMBALI : Rp 4.000\n"
            "\n"
            "Menerima pembayaran QRIS, DANA,\n"
            "Shopeepay atau Transfer.");
        // Same sale and time as walkInReceiptLines, rendered as chat text.
        QCOMPARE(ReceiptService::teksStrukWA(profil(), walkIn(), kWaktu), expected);
    }

    void whatsAppTextCustomer()
    {
        TestEnv env;
        // Address and phone are blanked, so neither line appears after the shop name.
        QVariantMap p = profil();
        p[QStringLiteral("alamat_toko")] = QString();
        p[QStringLiteral("telp_toko")] = QString();
        // One sack at 50000, paid with 100000, with 30000 paid against an old debt of 30000.
        const ReceiptData d = ReceiptData::untukPenjualan(
            QStringLiteral("TRX-9"), {line(QStringLiteral("Beras"), QStringLiteral("Karung"), 50000, 1)}, budi(3),
            QStringLiteral("Sari"), 50000, 100000, 30000, 0, 30000);
        // The debt rows and the points row each sit between "=" rules, and the debt is left at Rp
        // 0.
        const QString expected = QStringLiteral(
            "*WARUNG BU SARI*\n"
            "==================================\n"
            "No. : TRX-9\n"
            "Tgl : 15-12-2026 13:05\n"
            "Kasir : Sari\n"
            "Pel. : Budi\n"
            "----------------------------------\n"
            "1. Beras\n"
            "   Rp 50.000 x 1.0 Karung = Rp 50.000\n"
            "==================================\n"
            "TOTAL   : Rp 50.000\n"
            "TUNAI   : Rp 100.000\n"
            "KEMBALI : Rp 50.000\n"
            "==================================\n"
            "Bayar Utang : Rp 30.000\n"
            "SISA HUTANG : Rp 0\n"
            "==================================\n"
            "TOTAL POIN  : 3 Pts\n"
            "\n"
            "Menerima pembayaran QRIS, DANA,\n"
            "Shopeepay atau Transfer.");
        QCOMPARE(ReceiptService::teksStrukWA(p, d, kWaktu), expected);

        // The same sale turned into a credit sale: no debt payment, 30000 of new debt and 5000 of
        // old.
        ReceiptData credit = d;
        credit.bayarUtang = 0;
        credit.kasbonBaru = 30000;
        credit.kasbonLalu = 5000;
        const QString t = ReceiptService::teksStrukWA(p, credit, kWaktu);
        // KASBON BARU takes the place of the payment row, and SISA HUTANG is 5000 + 30000 = 35000.
        QVERIFY(t.contains(QStringLiteral("==================================\nKASBON BARU : Rp 30.000\n"
                                          "SISA HUTANG : Rp 35.000\n")));
        QVERIFY(!t.contains(QStringLiteral("Bayar Utang")));
    }

    void phoneNormalisation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("digits");
        // A leading "0" becomes "62", "+" and separators are removed, and only the first "0" is
        // replaced ("00812" gives "620812"). Without a leading 0 the digits are kept as they are.
        // "-" gives empty text, and the Arabic-Indic digits in the last row are dropped.
        QTest::newRow("0 8") << QStringLiteral("0 8") << QStringLiteral("628");
        QTest::newRow("+62 8") << QStringLiteral("+62 8") << QStringLiteral("628");
        QTest::newRow("62-8") << QStringLiteral("62-8") << QStringLiteral("628");
        QTest::newRow("local") << QStringLiteral("0812-3456-789") << QStringLiteral("628123456789");
        QTest::newRow("no leading 0") << QStringLiteral("812 345") << QStringLiteral("812345");
        QTest::newRow("only one 0 replaced") << QStringLiteral("00812") << QStringLiteral("620812");
        QTest::newRow("dash") << QStringLiteral("-") << QString();
        QTest::newRow("arabic digits dropped") << QStringLiteral("08١٢") << QStringLiteral("628");
    }
    void phoneNormalisation()
    {
        QFETCH(QString, input);
        QFETCH(QString, digits);
        // nomorWA is a static helper, so no TestEnv is needed.
        QCOMPARE(ReceiptService::nomorWA(input), digits);
    }

    void handOffOpensAppThenWebThenFails_data()
    {
        QTest::addColumn<int>("accepting"); // which launch succeeds: 1 app, 2 web, 0 none
        QTest::newRow("app") << 1;
        QTest::newRow("web") << 2;
        QTest::newRow("none") << 0;
    }
    void handOffOpensAppThenWebThenFails()
    {
        QFETCH(int, accepting);
        TestEnv env;
        QStringList opened;
        // The opener records each URL it is asked to open. It returns true only on the call whose
        // position, counted from 1, equals accepting, so 0 makes every launch fail.
        UrlLauncher::setOpener([&](const QUrl &u) {
            opened << QString::fromLatin1(u.toEncoded());
            return int(opened.size()) == accepting;
        });
        // The number "0812-99" becomes "6281299". The text mixes a newline, "%", "&", "+", "=",
        // "/", "?" and a non-ASCII symbol to exercise the encoding.
        ReceiptService::kirimStrukWA(QStringLiteral("0812-99"), QStringLiteral("Halo Bu\n50% & 'ok'! ☕ a+b=c/d?"));
        // Spaces become %20, newline %0A and % itself %25; & becomes %26, + %2B, = %3D, / %2F and
        // ? %3F. The symbol becomes its UTF-8 bytes, while the apostrophe and "!" stay as they
        // are.
        const QString text = QStringLiteral("Halo%20Bu%0A50%25%20%26%20'ok'!%20%E2%98%95%20a%2Bb%3Dc%2Fd%3F");
        QStringList expected{QStringLiteral("whatsapp://send?phone=6281299&text=") + text};
        // The wa.me web link is tried only after the app link is refused.
        if (accepting != 1)
            expected << QStringLiteral("https://wa.me/6281299?text=") + text;
        QCOMPARE(opened, expected);
        if (accepting == 0) {
            // When both launches fail, one red snack titled "Gagal" reports it; on success no
            // snack appears.
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Gagal|Gagal membuka WhatsApp!")});
            QCOMPARE(env.snacks.first().tone, Tone::Red);
        } else {
            QVERIFY(env.snacks.isEmpty());
        }
    }

    void numberPrompt_data()
    {
        // Each row gives the customer's number, the text typed into the prompt, whether the prompt
        // is shown, and the link expected.
        QTest::addColumn<QVariant>("noWa");        // invalid: walk-in sale
        QTest::addColumn<QVariant>("typed");       // invalid: prompt closed without confirming
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("link");         // empty: nothing sent
        // A customer with a number is sent to directly without a prompt, and "0812" becomes
        // "62812".
        QTest::newRow("customer number") << QVariant(QStringLiteral("0812")) << QVariant() << false
                                         << QStringLiteral("whatsapp://send?phone=62812&text=Hai");
        QTest::newRow("walk-in typed") << QVariant() << QVariant(QStringLiteral("0813 1")) << true
                                       << QStringLiteral("whatsapp://send?phone=628131&text=Hai");
        // A walk-in whose prompt is closed opens nothing.
        QTest::newRow("walk-in closed") << QVariant() << QVariant() << true << QString();
        // A stored "-" still triggers the prompt, and when it is closed the link is sent with an
        // empty phone.
        QTest::newRow("dash closed: empty phone") << QVariant(QStringLiteral("-")) << QVariant() << true
                                                  << QStringLiteral("whatsapp://send?phone=&text=Hai");
        // An empty stored number behaves like a walk-in: it prompts, and closing the prompt opens
        // nothing.
        QTest::newRow("empty number closed") << QVariant(QString("")) << QVariant() << true << QString();
        // A typed number that already starts with 62 is passed on unchanged.
        QTest::newRow("empty number typed") << QVariant(QString("")) << QVariant(QStringLiteral("62811")) << true
                                            << QStringLiteral("whatsapp://send?phone=62811&text=Hai");
    }
    void numberPrompt()
    {
        QFETCH(QVariant, noWa);
        QFETCH(QVariant, typed);
        QFETCH(bool, asks);
        QFETCH(QString, link);
        TestEnv env;
        // A customer is built only when the row gives a number; otherwise the sale is a walk-in
        // (std::nullopt).
        std::optional<QVariantMap> customer;
        if (noWa.isValid())
            customer = budi(0, noWa.toString());
        int prompts = 0;
        // The callback stands in for the number prompt. It counts how often it is called, then
        // returns the typed text, or std::nullopt for a closed prompt.
        ReceiptService::kirimTeksWAHybrid(customer, QStringLiteral("Hai"), [&]() -> std::optional<QString> {
            ++prompts;
            if (typed.isValid())
                return typed.toString();
            return std::nullopt;
        });
        // Only whether the prompt ran is compared, not how many times.
        QCOMPARE(prompts > 0, asks);
        if (link.isEmpty())
            QVERIFY(env.openedUrls.isEmpty());
        else
            QCOMPARE(QString::fromLatin1(env.openedUrls.value(0).toEncoded()), link);
    }

    // --- the receipt image --------------------------------------------------------------

    void safeFileName_data()
    {
        // Slashes, backslashes, the colon, spaces, "*" and "?" are dropped; letters, digits, "-",
        // "_" and the period in "7.2" stay, while the ".." parts vanish. Every name gets the
        // "Struk_" prefix and the ".png" suffix.
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("name");
        QTest::newRow("local invoice") << QStringLiteral("TRX-1765800000000") << QStringLiteral("Struk_TRX-1765800000000.png");
        QTest::newRow("path separators") << QStringLiteral("../../etc/x") << QStringLiteral("Struk_etcx.png");
        QTest::newRow("windows path") << QStringLiteral("C:\\Temp\\a") << QStringLiteral("Struk_CTempa.png");
        QTest::newRow("spaces and symbols") << QStringLiteral("INV 01/2026*?") << QStringLiteral("Struk_INV012026.png");
        QTest::newRow("underscore kept") << QStringLiteral("CLOUD_A-7.2") << QStringLiteral("Struk_CLOUD_A-7.2.png");
    }
    void safeFileName()
    {
        QFETCH(QString, invoice);
        QFETCH(QString, name);
        // namaFileStruk is static and touches no files.
        QCOMPARE(ReceiptService::namaFileStruk(invoice), name);
    }

    void imageIsWrittenAndReplaced()
    {
        TestEnv env;
        QImage red(30, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // The image is saved into the documents folder under the name namaFileStruk gives.
        const QString path = ReceiptService::simpanGambarStruk(red, QStringLiteral("TRX-5"));
        QCOMPARE(path, QDir(Paths::documentsDir()).filePath(QStringLiteral("Struk_TRX-5.png")));
        QCOMPARE(QImage(path).size(), QSize(30, 20));
        // Success shows one green snack for 4000 ms that names the file.
        QCOMPARE(env.snackTexts(),
                 QStringList{QStringLiteral("Sukses!|Struk berhasil disimpan di folder Documents: Struk_TRX-5.png")});
        QCOMPARE(env.snacks.first().tone, Tone::Green);
        QCOMPARE(env.snacks.first().durationMs, 4000);

        // A second save for the same invoice returns the same path and overwrites the file: the
        // size is now 40x10 and the folder still holds only one file.
        QImage blue(40, 10, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QCOMPARE(ReceiptService::simpanGambarStruk(blue, QStringLiteral("TRX-5")), path);
        QCOMPARE(QImage(path).size(), QSize(40, 10));
        QCOMPARE(QDir(Paths::documentsDir()).entryList(QDir::Files), QStringList{QStringLiteral("Struk_TRX-5.png")});

        // A hostile invoice number stays inside the documents folder.
        const QString inside = ReceiptService::simpanGambarStruk(blue, QStringLiteral("../../luar"));
        // A name built from "../../luar" still resolves to a file directly inside the documents
        // folder.
        QCOMPARE(QFileInfo(inside).absolutePath(), QFileInfo(Paths::documentsDir()).absoluteFilePath());
    }

    void imageFailureIsReported()
    {
        TestEnv env;
        // A null QImage saves nothing, returns empty text and shows one "Error" snack.
        QCOMPARE(ReceiptService::simpanGambarStruk(QImage(), QStringLiteral("TRX-5")), QString());
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks.first().title, QStringLiteral("Error"));
        QVERIFY(env.snacks.first().message.startsWith(QStringLiteral("Gagal memproses file gambar: ")));

        // A folder in place of the file: the write fails and nothing is claimed.
        QDir(Paths::documentsDir()).mkpath(QStringLiteral("Struk_TRX-6.png"));
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(Qt::green);
        // A failed write also returns empty text and reports "Error" with no "Sukses!" snack.
        QCOMPARE(ReceiptService::simpanGambarStruk(img, QStringLiteral("TRX-6")), QString());
        QCOMPARE(env.snacks.last().title, QStringLiteral("Error"));
        QVERIFY(!env.hasSnack(QStringLiteral("Sukses!")));
    }

    void plainNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // angkaPolos always writes at least one decimal, so 2 becomes "2.0" and 0 becomes "0.0".
        // 0.1 + 0.2 keeps every significant digit, which gives "0.30000000000000004".
        QTest::newRow("whole") << 2.0 << QStringLiteral("2.0");
        QTest::newRow("half") << 1.5 << QStringLiteral("1.5");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("float noise") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    }
    void plainNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReceiptService::angkaPolos(value), text);
    }
};

// QTEST_MAIN provides main and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReceipt)
#include "test_receipt.moc"
