/*
 * Drives ReportsController against a seeded SQLite file: period and range filters, the cost of
 * lines without a stored cost, below-cost anomalies, load failures and their messages, background
 * loads that are overtaken, stopped or run beside another connection's commit, and the WhatsApp,
 * image and print outputs. Each test opens a TestEnv, fixes Clock at sekarang(), seeds rows,
 * builds a controller and waits with dimuat before reading figures. Database::readerHook receives
 * the text of each statement a background reader is about to run, so tests can hold, record or
 * fail statements; tests that set it clear it again, mostly through qScopeGuard.
 */
#include "core/printing/desktop_print_helper.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "report_fixture.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QtTest>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace ReportFixture;

namespace {

double saran(const QVariantMap &e)
{
    return e.value(QStringLiteral("saran")).toDouble();
}

// Stands in for the desktop print port. It records each PDF and its page size, offers a single
// default printer named Kasir, declines the chooser, and throws from printDialog so that any path
// reaching the dialog surfaces as a failure.
class FakePrinter : public DesktopPrintHelper::Port {
public:
    QList<QByteArray> jobs;
    QList<QPageSize> sizes;
    QList<PrinterEntry> printers() override { return {PrinterEntry{QStringLiteral("Kasir"), true}}; }
    bool printPdf(const QString &, const QByteArray &pdf, const QString &, const QPageSize &size) override
    {
        jobs << pdf;
        sizes << size;
        return true;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &) override { return std::nullopt; }
    void printDialog(const PrintDocument &, const QString &) override { throw std::runtime_error("dialog rusak"); }
};

} // namespace

class TestReportsController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so line ids restart at L1 each time.
    void init() { g_line = 0; }

    void periodFilter_data();
    void periodFilter();
    void periodEdges_data();
    void periodEdges();
    void emptyPeriodStillSumsExpenses();
    void startsOnTodayAndNeverReloadsByItself();

    void lineCost_data();
    void lineCost();
    void lineCostsOfManyGoods_data();
    void lineCostsOfManyGoods();
    void lineIdsHoldingTheReplacementCharacter();
    void anomalyThreshold_data();
    void anomalyThreshold();
    void anomaliesGroupedByGoodsAndUnit();
    void anomalyTakesTheFirstPostedLine_data();
    void anomalyTakesTheFirstPostedLine();
    void packageCostSuggestion();

    void lookUpFailureFailsTheReport_data();
    void lookUpFailureFailsTheReport();
    void busyAtAnyStatementIsToldInIndonesian_data();
    void busyAtAnyStatementIsToldInIndonesian();

    void loadRunsOffTheUiThread();
    void overtakenLoadIsDropped();
    void loadOvertakenWhileGoodsAreLookedUp();
    void loadOvertakenWhileLinesAreRead();
    void saleCommittedWhileADayIsRead();
    void postingDuringALongPeriodsLoad_data();
    void postingDuringALongPeriodsLoad();
    void partsTakenOverInOrder_data();
    void partsTakenOverInOrder();
    void stoppedLoadEndsItsRead_data();
    void stoppedLoadEndsItsRead();
    void salesFailureKeepsEarlierFigures();
    void expenseFailureFailsTheReport();
    void chosenRangeInEveryOutput();

    void shopProfile_data();
    void shopProfile();
    void formatRupiah_data();
    void formatRupiah();

    void whatsappText();
    void whatsappHandOff_data();
    void whatsappHandOff();
    void whatsappFallsBackToWeb();
    void imageFile_data();
    void imageFile();
    void imageFailures();
    void printPage();
    void printWidth_data();
    void printWidth();
    void printGoesToPrinter();
};

void TestReportsController::periodFilter_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QDate>("mulai");
    QTest::addColumn<QDate>("akhir");
    QTest::addColumn<int>("nota");
    QTest::addColumn<double>("omzet");
    QTest::addColumn<double>("kasbon");
    QTest::addColumn<double>("biaya");

    // Worked from empatHari: today is S1 + S2 = 180000 with 30000 unpaid and 5000 of expense. The
    // month adds S3 (40000, overpaid, so no credit) and 3000. The year adds S4 (20000 unpaid,
    // credit 50000) and 2000. Semua adds S5 and 1000, giving 250000 and 11000.
    QTest::newRow("hari ini") << "Hari Ini" << QDate() << QDate() << 2 << 180000.0 << 30000.0 << 5000.0;
    QTest::newRow("bulan ini") << "Bulan Ini" << QDate() << QDate() << 3 << 220000.0 << 30000.0 << 8000.0;
    QTest::newRow("tahun ini") << "Tahun Ini" << QDate() << QDate() << 4 << 240000.0 << 50000.0 << 10000.0;
    QTest::newRow("semua") << "Semua" << QDate() << QDate() << 5 << 250000.0 << 50000.0 << 11000.0;
    // A label outside daftarPeriode is expected to give the figures of Semua, like the unset range
    // below.
    QTest::newRow("unknown label") << "Minggu Ini" << QDate() << QDate() << 5 << 250000.0 << 50000.0 << 11000.0;
    QTest::newRow("range one day") << "Pilih Tanggal" << QDate(2026, 3, 2) << QDate(2026, 3, 2) << 1 << 40000.0
                                   << 0.0 << 3000.0;
    // The range takes in S5, stamped one second before midnight on the start day, and S4 on the
    // end day: 10000 + 20000, with S4's 20000 unpaid and expenses of 1000 + 2000.
    QTest::newRow("range across a year") << "Pilih Tanggal" << QDate(2025, 12, 31) << QDate(2026, 1, 20) << 2
                                         << 30000.0 << 20000.0 << 3000.0;
    QTest::newRow("range unset") << "Pilih Tanggal" << QDate() << QDate() << 5 << 250000.0 << 50000.0 << 11000.0;
}

void TestReportsController::periodFilter()
{
    QFETCH(QString, periode);
    QFETCH(QDate, mulai);
    QFETCH(QDate, akhir);
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    // Rows without a valid start keep the controller's own range, which for Pilih Tanggal is
    // expected to cover every sale.
    if (mulai.isValid()) {
        // The end of the range is the picked day whatever its time.
        c.tanggalMulai.set(QDateTime(mulai, QTime(0, 0)));
        c.tanggalAkhir.set(QDateTime(akhir, QTime(23, 59)));
    }
    c.changePeriode(periode);
    QVERIFY(dimuat(c));
    QCOMPARE(c.periode.get(), periode);
    QTEST(c.totalNota.get(), "nota");
    QTEST(c.totalOmzet.get(), "omzet");
    QTEST(c.totalKasbon.get(), "kasbon");
    QTEST(c.totalPengeluaran.get(), "biaya");
    QCOMPARE(c.labaKotor.get(), c.totalOmzet.get()); // no lines: no cost
    // With no lines, gross profit equals turnover, so net profit is turnover minus expenses, e.g.
    // 180000 - 5000 = 175000 for today.
    QCOMPARE(c.labaBersih.get(), c.totalOmzet.get() - c.totalPengeluaran.get());
    QVERIFY(!c.isLoading.get());
}

void TestReportsController::periodEdges_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<int>("nota");
    // Stamps at the edges of a prefix: a bare date, the next day's first moment, a cut-off
    // stamp, the month's last instant before this one.
    QTest::newRow("hari ini") << "Hari Ini" << 1;
    QTest::newRow("bulan ini") << "Bulan Ini" << 3;
    QTest::newRow("tahun ini") << "Tahun Ini" << 4;
}

void TestReportsController::periodEdges()
{
    QFETCH(QString, periode);
    TestEnv env;
    Clock::set(sekarang());
    // Expected counts: today takes only A, the bare date. The month adds B, at the next day's
    // first moment, and C, whose stamp is cut short but still carries the month. The year adds D
    // from the month before. E, of the next year, falls in none.
    jualan(QStringLiteral("A"), QStringLiteral("2026-03-15"), 1, 1);
    jualan(QStringLiteral("B"), QStringLiteral("2026-03-16T00:00:00.000"), 1, 1);
    jualan(QStringLiteral("C"), QStringLiteral("2026-03-1"), 1, 1);
    jualan(QStringLiteral("D"), QStringLiteral("2026-02-28T23:59:59.999"), 1, 1);
    jualan(QStringLiteral("E"), QStringLiteral("2027-01-01T00:00:00.000"), 1, 1);
    ReportsController c;
    QVERIFY(dimuat(c));
    c.changePeriode(periode);
    QVERIFY(dimuat(c));
    QTEST(c.totalNota.get(), "nota");
}

void TestReportsController::emptyPeriodStillSumsExpenses()
{
    TestEnv env;
    Clock::set(sekarang());
    // The only sale is yesterday's, so today has no sales, lines or anomalies, yet today's expense
    // still counts and net profit is 0 - 12500. That sale's line is costed above its price and
    // would be an anomaly inside the period.
    biaya(QStringLiteral("E1"), QStringLiteral("2026-03-15T07:00:00.000"), 12500);
    barang(QStringLiteral("B1"), QStringLiteral("Gula"), QStringLiteral("KG"), 20000);
    jualan(QStringLiteral("OLD"), QStringLiteral("2026-03-14T07:00:00.000"), 10000, 10000);
    baris(QStringLiteral("OLD"), QStringLiteral("B1"), QStringLiteral("KG"), 1, 10000, 20000);
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.totalNota.get(), 0);
    QCOMPARE(c.totalOmzet.get(), 0.0);
    QCOMPARE(c.totalKasbon.get(), 0.0);
    QCOMPARE(c.labaKotor.get(), 0.0);
    QVERIFY(c.anomaliModal.get().isEmpty());
    QCOMPARE(c.totalPengeluaran.get(), 12500.0);
    QCOMPARE(c.labaBersih.get(), -12500.0);
}

void TestReportsController::startsOnTodayAndNeverReloadsByItself()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.periode.get(), QStringLiteral("Hari Ini"));
    // The expected starting period, and the labels in the order they are offered.
    QCOMPARE(c.daftarPeriode, (QStringList{"Hari Ini", "Bulan Ini", "Tahun Ini", "Pilih Tanggal", "Semua"}));
    QCOMPARE(c.totalNota.get(), 2);

    // Stamped a minute after the fixed clock but on the same day. The count stays at 2 until a
    // load is asked for, which shows that new rows do not start a load.
    jualan(QStringLiteral("NEW"), QStringLiteral("2026-03-15T10:31:00.000"), 7000, 7000);
    QCOMPARE(c.totalNota.get(), 2);
    c.changePeriode(QStringLiteral("Hari Ini")); // the same period again reloads
    QVERIFY(dimuat(c));
    QCOMPARE(c.totalNota.get(), 3);
    // 180000 + 7000 from the new sale.
    QCOMPARE(c.totalOmzet.get(), 187000.0);
}

void TestReportsController::lineCost_data()
{
    QTest::addColumn<bool>("adaBarang");
    QTest::addColumn<bool>("adaKemasan");
    QTest::addColumn<QString>("satuan");
    QTest::addColumn<double>("modalBaris");
    QTest::addColumn<double>("modalPerUnit");
    // The report's own index of the goods' costs is there (a file whose index build failed
    // lacks it, and the goods are searched without it).
    QTest::addColumn<bool>("adaIndeks");

    // Worked with qty 2 at price 50000 (turnover 100000). A stored 15000 is used as is, giving
    // 100000 - 30000. With no stored cost, a DUS row of factor 12 over the base cost 2000 gives
    // 24000 a unit, so 100000 - 48000. An empty unit, or a unit without a row, falls back to the
    // base 2000. Goods that are gone cost 0.
    QTest::newRow("stored cost wins") << true << true << "DUS" << 15000.0 << 15000.0 << true;
    QTest::newRow("no cost, package of 12") << true << true << "DUS" << 0.0 << 24000.0 << true;
    QTest::newRow("no cost, empty unit") << true << true << "" << 0.0 << 2000.0 << true;
    QTest::newRow("no cost, unit without row") << true << false << "DUS" << 0.0 << 2000.0 << true;
    QTest::newRow("no cost, goods gone") << false << false << "DUS" << 0.0 << 0.0 << true;
    // The last two rows repeat earlier cases with the index dropped, and the figures must not
    // change.
    QTest::newRow("no cost, package of 12, no goods index") << true << true << "DUS" << 0.0 << 24000.0 << false;
    QTest::newRow("no cost, goods gone, no goods index") << false << false << "DUS" << 0.0 << 0.0 << false;
}

void TestReportsController::lineCost()
{
    QFETCH(bool, adaBarang);
    QFETCH(bool, adaKemasan);
    QFETCH(QString, satuan);
    QFETCH(double, modalBaris);
    QFETCH(double, modalPerUnit);
    QFETCH(bool, adaIndeks);
    TestEnv env;
    Clock::set(sekarang());
    if (!adaIndeks)
        db().execute(QStringLiteral("DROP INDEX idx_laporan_barang_modal"));
    // Goods enough beside the line's that the line's are searched by id, not read in a pass.
    for (int i = 0; i < 20; ++i)
        barang(QStringLiteral("X%1").arg(i), QStringLiteral("Lain"), QStringLiteral("PCS"), 500);
    if (adaBarang)
        barang(QStringLiteral("B1"), QStringLiteral("Mie"), QStringLiteral("PCS"), 2000);
    if (adaKemasan)
        kemasan(QStringLiteral("B1"), QStringLiteral("DUS"), 12);
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 100000, 100000);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), satuan, 2, 50000, modalBaris);
    // A line whose sale row is gone is never read.
    db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    baris(QStringLiteral("S1-gone"), QStringLiteral("B1"), satuan, 5, 50000, 9999);
    db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));

    ReportsController c;
    QVERIFY(dimuat(c));
    // No row sells below cost per unit; even 24000 stays under the 50000 price, so the anomaly
    // list is empty.
    QCOMPARE(c.labaKotor.get(), 100000.0 - 2 * modalPerUnit);
    QVERIFY(c.anomaliModal.get().isEmpty());
}

void TestReportsController::lineCostsOfManyGoods_data()
{
    QTest::addColumn<int>("nota");       // sales of stored cost besides the ones below
    QTest::addColumn<int>("barangLain"); // goods sold in none of them

    // A short period is read at once, a long one in slices of sales. The goods are looked up
    // once the lines are read: by id when few beside the shop's goods, over the whole table
    // when many.
    QTest::newRow("a day, many of the goods") << 10 << 0;
    QTest::newRow("a day, few of the goods") << 10 << 300;
    // From a hundred sales on, the lines are read in parts at once, each part's goods looked
    // up by the thread that read it.
    QTest::newRow("a day in parts, many of the goods") << 200 << 0;
    QTest::newRow("a day in parts, few of the goods") << 200 << 300;
    QTest::newRow("one read in parts, many of the goods") << 1500 << 0;
    QTest::newRow("one read in parts, few of the goods") << 1500 << 300;
    QTest::newRow("slices in parts, many of the goods") << 10001 << 0;
    QTest::newRow("slices in parts, few of the goods") << 10001 << 300;
    QTest::newRow("half a year in slices, few of the goods") << 50001 << 300;
}

void TestReportsController::lineCostsOfManyGoods()
{
    QFETCH(int, nota);
    QFETCH(int, barangLain);
    TestEnv env;
    Clock::set(sekarang());
    // An id holding a double quote, a backslash and an accented letter. The expected 3 x 1500 for
    // its line shows the goods are found by this id.
    const QString aneh = QStringLiteral("E\"\\ é"); // quote, backslash, accent
    db().transaction([&] {
        barang(QStringLiteral("A"), QStringLiteral("Mie"), QStringLiteral("PCS"), 2000);
        kemasan(QStringLiteral("A"), QStringLiteral("DUS"), 12);
        barang(QStringLiteral("C"), QStringLiteral("Kecap"), QStringLiteral("PCS"), 3000);
        kemasan(QStringLiteral("C"), QStringLiteral("DUS"), 24);
        // C's only unit row is removed again, so its DUS line falls back to the base cost: 2 x
        // 3000.
        db().execute(QStringLiteral("DELETE FROM table_kemasan WHERE id_barang = 'C'")); // unit gone
        barang(QStringLiteral("D"), QStringLiteral("Teh"), QStringLiteral("PCS"), 2000);
        kemasan(QStringLiteral("D"), QStringLiteral("DUS"), 10);
        // A second row of the same name: the first one counts.
        db().execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                    "faktor_konversi) VALUES ('D-DUS-2', 'T', 'D', 'D', 'DUS', 20)"));
        barang(aneh, QStringLiteral("Kopi"), QStringLiteral("PCS"), 1500);
        kemasan(aneh, QStringLiteral("PCS"), 1);
        barang(QStringLiteral("F"), QStringLiteral("Gula"), QStringLiteral("KG"), 4000);
        // This unit row has an empty name and factor 5, but F's line carries a null unit. The line
        // is expected to cost the base 4000, not 5 x 4000.
        kemasan(QStringLiteral("F"), QStringLiteral(""), 5);
        barang(QStringLiteral("G"), QStringLiteral("Beras"), QStringLiteral("KG"), 1000);
        // Goods that no sale names, each with a unit row, to make the goods table large against
        // the few goods the lines name.
        for (int i = 0; i < barangLain; ++i) {
            barang(QStringLiteral("X%1").arg(i), QStringLiteral("Lain"), QStringLiteral("PCS"), 1);
            kemasan(QStringLiteral("X%1").arg(i), QStringLiteral("DUS"), 12);
        }

        const QString pagi = QStringLiteral("2026-03-15T08:00:00.000");
        jualan(QStringLiteral("S-awal"), pagi, 0, 0);
        baris(QStringLiteral("S-awal"), QStringLiteral("A"), QStringLiteral("DUS"), 1, 50000, 0);    // 12 x 2000
        baris(QStringLiteral("S-awal"), QStringLiteral("GONE"), QStringLiteral("DUS"), 1, 50000, 0); // goods gone: 0
        baris(QStringLiteral("S-awal"), QStringLiteral("C"), QStringLiteral("DUS"), 2, 50000, 0);    // 2 x 3000
        baris(QStringLiteral("S-awal"), QStringLiteral("D"), QStringLiteral("DUS"), 1, 15000, 0);    // 10 x 2000
        baris(QStringLiteral("S-awal"), aneh, QStringLiteral("PCS"), 3, 5000, 0);                    // 3 x 1500
        baris(QStringLiteral("S-awal"), QStringLiteral("F"), QString(), 1, 9000, 0);                 // 4000
        for (int i = 0; i < nota; ++i) {
            const QString id = QStringLiteral("S%1").arg(i);
            jualan(id, pagi, 0, 0);
            baris(id, QStringLiteral("G"), QStringLiteral("KG"), 1, 1500, 1000);
        }
        jualan(QStringLiteral("S-akhir"), QStringLiteral("2026-03-15T10:00:00.000"), 0, 0);
        baris(QStringLiteral("S-akhir"), QStringLiteral("A"), QStringLiteral("DUS"), 2, 50000, 0); // 2 x 24000
    });

    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.totalNota.get(), nota + 2);
    QVERIFY(!c.gagalDimuat());
    // Every sale's total is 0, so gross profit is minus the cost. That cost is 24000 for A's box,
    // 0 for the gone goods, 6000 for C, 20000 for D's box at factor 10, 4500, 4000, 48000 for
    // S-akhir's two boxes, and 1000 for each G line.
    QCOMPARE(c.labaKotor.get(), -(24000.0 + 6000 + 20000 + 4500 + 4000 + 48000 + 1000.0 * nota));
    // The box of D costs more than it sold for, at the first unit row's factor.
    const QList<QVariantMap> a = c.anomaliModal.get();
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].value("nama").toString(), QStringLiteral("Teh"));
    QCOMPARE(a[0].value("faktor").toDouble(), 10.0);
    QCOMPARE(a[0].value("modal_final").toDouble(), 20000.0);
    QCOMPARE(a[0].value("dampak").toDouble(), 5000.0);
    // D's box costs 10 x 2000 = 20000 against a price of 15000, an impact of 5000. The expected
    // suggestion, 200, is the base cost over the factor: 2000 / 10.
    QCOMPARE(saran(a[0]), 200.0);
}

void TestReportsController::lineIdsHoldingTheReplacementCharacter()
{
    TestEnv env;
    Clock::set(sekarang());
    // U+FFFD is a character like any other in a goods id and a unit name: the line that names
    // them is costed by them.
    const QString ganti = QString(QChar(0xFFFD));
    barang(QStringLiteral("B") + ganti, QStringLiteral("Mie"), QStringLiteral("PCS"), 2000);
    kemasan(QStringLiteral("B") + ganti, QStringLiteral("DUS") + ganti, 12);
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 0, 0);
    baris(QStringLiteral("S1"), QStringLiteral("B") + ganti, QStringLiteral("DUS") + ganti, 1, 50000, 0);
    ReportsController c;
    QVERIFY(dimuat(c));
    QVERIFY(!c.gagalDimuat());
    // 12 x 2000 = 24000 against a turnover of 0.
    QCOMPARE(c.labaKotor.get(), -24000.0);
}

void TestReportsController::anomalyThreshold_data()
{
    QTest::addColumn<double>("modal");
    QTest::addColumn<double>("harga");
    QTest::addColumn<double>("dampak"); // < 0: no anomaly

    // The impact is the cost above the price times qty 3, so one rupiah above gives 3. Equal cost,
    // a lower cost, a price of 0, and 0.3 above (0.9 in all) are each expected to give no anomaly.
    QTest::newRow("cost equals price") << 5000.0 << 5000.0 << -1.0;
    QTest::newRow("one rupiah above") << 5001.0 << 5000.0 << 3.0;
    QTest::newRow("below price") << 4000.0 << 5000.0 << -1.0;
    QTest::newRow("price 0") << 5000.0 << 0.0 << -1.0;
    QTest::newRow("fraction of a rupiah") << 5000.3 << 5000.0 << -1.0;
}

void TestReportsController::anomalyThreshold()
{
    QFETCH(double, modal);
    QFETCH(double, harga);
    QFETCH(double, dampak);
    TestEnv env;
    Clock::set(sekarang());
    barang(QStringLiteral("B1"), QStringLiteral("Kopi"), QStringLiteral("PCS"), 1000);
    // The stored cost is never zero in these rows, so the goods' base cost of 1000 plays no part.
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 3 * harga, 3 * harga);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("PCS"), 3, harga, modal);
    ReportsController c;
    QVERIFY(dimuat(c));
    if (dampak < 0) {
        QVERIFY(c.anomaliModal.get().isEmpty());
        return;
    }
    QCOMPARE(c.anomaliModal.get().size(), 1);
    const QVariantMap e = c.anomaliModal.get().first();
    QCOMPARE(e.value("dampak").toDouble(), dampak);
    QCOMPARE(e.value("qty").toDouble(), 3.0);
    QCOMPARE(e.value("nama").toString(), QStringLiteral("Kopi"));
}

void TestReportsController::anomaliesGroupedByGoodsAndUnit()
{
    TestEnv env;
    Clock::set(sekarang());
    barang(QStringLiteral("B1"), QStringLiteral("Susu"), QStringLiteral("PCS"), 1000);
    kemasan(QStringLiteral("B1"), QStringLiteral("DUS"), 24);
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 1, 1);
    jualan(QStringLiteral("S2"), QStringLiteral("2026-03-15T09:00:00.000"), 1, 1);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("PCS"), 1, 5000, 6000);  // first: -1000
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("PCS"), 2, 5500, 6500);  // -2000
    baris(QStringLiteral("S2"), QStringLiteral("B1"), QStringLiteral("PCS"), 1.5, 4000, 6000); // -3000
    baris(QStringLiteral("S2"), QStringLiteral("B1"), QStringLiteral("DUS"), 1, 100000, 150000); // -50000
    baris(QStringLiteral("S2"), QStringLiteral("GONE"), QStringLiteral("PCS"), 1, 1000, 1500);   // -500
    baris(QStringLiteral("S2"), QStringLiteral("B1"), QStringLiteral("PCS"), 4, 9000, 6000);  // not below cost

    // Lines are grouped by goods and unit. B1's three PCS lines below cost give qty 1 + 2 + 1.5 =
    // 4.5 and impact 1000 + 2000 + 3000 = 6000; the fourth PCS line, above cost, adds to neither.
    // The DUS line and the gone goods' line each stand alone. The expected order is by impact:
    // 50000, 6000, 500.
    ReportsController c;
    QVERIFY(dimuat(c));
    const QList<QVariantMap> a = c.anomaliModal.get();
    QCOMPARE(a.size(), 3);
    // Largest impact first.
    QCOMPARE(a[0].value("satuan").toString(), QStringLiteral("DUS"));
    QCOMPARE(a[0].value("dampak").toDouble(), 50000.0);
    QCOMPARE(a[0].value("faktor").toDouble(), 24.0);

    const QVariantMap pcs = a[1];
    QCOMPARE(pcs.value("nama").toString(), QStringLiteral("Susu"));
    QCOMPARE(pcs.value("satuan").toString(), QStringLiteral("PCS"));
    QCOMPARE(pcs.value("satuan_dasar").toString(), QStringLiteral("PCS"));
    QCOMPARE(pcs.value("qty").toDouble(), 4.5);
    QCOMPARE(pcs.value("dampak").toDouble(), 6000.0);
    QCOMPARE(pcs.value("modal_final").toDouble(), 6000.0); // of the first anomalous line
    QCOMPARE(pcs.value("harga_jual").toDouble(), 5000.0);
    QCOMPARE(pcs.value("modal_dasar").toDouble(), 1000.0);
    QCOMPARE(pcs.value("faktor").toDouble(), 1.0);
    QVERIFY(pcs.contains("saran"));
    QVERIFY(pcs.value("saran").isNull());

    QCOMPARE(a[2].value("nama").toString(), QStringLiteral("Barang Dihapus"));
    QCOMPARE(a[2].value("satuan_dasar").toString(), QString());
    QCOMPARE(a[2].value("modal_dasar").toDouble(), 0.0);
    // keys() of a QVariantMap comes out sorted, so this checks the exact set of entries, even for
    // goods that are gone.
    QCOMPARE(QStringList(a[2].keys()),
             (QStringList{"dampak", "faktor", "harga_jual", "modal_dasar", "modal_final", "nama", "qty", "saran",
                          "satuan", "satuan_dasar"}));
}

void TestReportsController::anomalyTakesTheFirstPostedLine_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QString>("idPertama"); // the sale posted first
    QTest::addColumn<QString>("idKedua");   // the sale posted after it

    // A sale's id says nothing of when it was posted: the first line of an anomaly is the first
    // one posted, whatever order the ids sort in.
    QTest::newRow("semua, ids against posting order") << "Semua" << "S-b" << "S-a";
    QTest::newRow("semua, ids in posting order") << "Semua" << "S-a" << "S-b";
    QTest::newRow("hari ini, ids against posting order") << "Hari Ini" << "S-b" << "S-a";
    QTest::newRow("pilih tanggal, ids against posting order") << "Pilih Tanggal" << "S-b" << "S-a";
}

void TestReportsController::anomalyTakesTheFirstPostedLine()
{
    QFETCH(QString, periode);
    QFETCH(QString, idPertama);
    QFETCH(QString, idKedua);
    TestEnv env;
    Clock::set(sekarang());
    barang(QStringLiteral("B1"), QStringLiteral("Susu"), QStringLiteral("PCS"), 1000);
    jualan(idPertama, QStringLiteral("2026-03-15T08:00:00.000"), 5000, 5000);
    baris(idPertama, QStringLiteral("B1"), QStringLiteral("PCS"), 1, 5000, 6000); // -1000
    jualan(idKedua, QStringLiteral("2026-03-15T09:00:00.000"), 11000, 11000);
    baris(idKedua, QStringLiteral("B1"), QStringLiteral("PCS"), 2, 5500, 7000); // -3000

    ReportsController c;
    QVERIFY(dimuat(c));
    // Both ends of the range are midnight of one day. The range matters only for Pilih Tanggal,
    // where the whole day is expected to count.
    c.tanggalMulai.set(QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    c.tanggalAkhir.set(QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    c.changePeriode(periode);
    QVERIFY(dimuat(c));
    const QList<QVariantMap> a = c.anomaliModal.get();
    QCOMPARE(a.size(), 1);
    // The first-posted line's cost and price are kept, whichever id sorts first. The impact is 1 x
    // 1000 + 2 x 1500 = 4000 over qty 3.
    QCOMPARE(a[0].value("modal_final").toDouble(), 6000.0);
    QCOMPARE(a[0].value("harga_jual").toDouble(), 5000.0);
    QCOMPARE(a[0].value("qty").toDouble(), 3.0);
    QCOMPARE(a[0].value("dampak").toDouble(), 4000.0);
    // A turnover of 5000 + 11000, less the stored costs 6000 and 2 x 7000.
    QCOMPARE(c.labaKotor.get(), 16000.0 - 6000.0 - 14000.0);
}

void TestReportsController::packageCostSuggestion()
{
    TestEnv env;
    Clock::set(sekarang());
    // The box's cost entered as the cost of one piece.
    barang(QStringLiteral("B1"), QStringLiteral("Teh Kotak"), QStringLiteral("PCS"), 60000);
    kemasan(QStringLiteral("B1"), QStringLiteral("BOX"), 12);
    // Turnover comes from the sale's total of 140000, though its lines add up to 146000.
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 140000, 140000);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("BOX"), 2, 70000, 0);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("PCS"), 1, 6000, 0);

    ReportsController c;
    QVERIFY(dimuat(c));
    const QList<QVariantMap> a = c.anomaliModal.get();
    QCOMPARE(a.size(), 2);
    QCOMPARE(a[0].value("satuan").toString(), QStringLiteral("BOX"));
    // The BOX costs 12 x 60000 = 720000 against 70000, an impact of 2 x 650000 = 1300000, with a
    // suggestion of 60000 / 12 = 5000. The PCS line, 60000 against 6000 at factor 1, is the second
    // anomaly and has no suggestion.
    QCOMPARE(a[0].value("modal_final").toDouble(), 720000.0);
    QCOMPARE(a[0].value("dampak").toDouble(), 1300000.0);
    QCOMPARE(saran(a[0]), 5000.0);
    QCOMPARE(a[1].value("satuan").toString(), QStringLiteral("PCS"));
    QVERIFY(a[1].value("saran").isNull());
    QCOMPARE(c.labaKotor.get(), 140000.0 - 2 * 720000.0 - 60000.0);
}

namespace {

// `nota` sales this morning, each of one box of goods "A" without a stored cost (12 x 2000).
void jualanTanpaModal(int nota)
{
    // All rows go in one transaction, so thousands of sales commit once. Each sale earns 30000 -
    // 12 x 2000 = 6000 gross.
    db().transaction([&] {
        barang(QStringLiteral("A"), QStringLiteral("Mie"), QStringLiteral("PCS"), 2000);
        kemasan(QStringLiteral("A"), QStringLiteral("DUS"), 12);
        for (int i = 0; i < nota; ++i) {
            const QString id = QStringLiteral("S%1").arg(i);
            jualan(id, QStringLiteral("2026-03-15T08:00:00.000"), 30000, 30000);
            baris(id, QStringLiteral("A"), QStringLiteral("DUS"), 1, 30000, 0);
        }
    });
}

// Holds every background reader's statement whose text contains `bagian` before it starts,
// until the returned flag is set to false.
std::shared_ptr<std::atomic<bool>> tahanPernyataan(const QString &bagian)
{
    // Shared with the hook, which goes on running on reader threads after this returns. The caller
    // releases it with store(false).
    auto ditahan = std::make_shared<std::atomic<bool>>(true);
    // Replaces any hook already set; callers clear it with a scope guard.
    db().readerHook = [ditahan, bagian](const QString &sql) {
        if (sql.contains(bagian)) {
            while (ditahan->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    return ditahan;
}

} // namespace

void TestReportsController::lookUpFailureFailsTheReport_data()
{
    QTest::addColumn<int>("nota");
    QTest::addColumn<QString>("tabel");
    // 10, 200 and 10001 sales are the sizes lineCostsOfManyGoods_data uses for a day read at once,
    // a day read in parts, and slices.
    QTest::newRow("goods, a short day") << 10 << "table_barang";
    QTest::newRow("units, a short day") << 10 << "table_kemasan";
    QTest::newRow("goods, a busy day") << 200 << "table_barang";
    QTest::newRow("units, a busy day") << 200 << "table_kemasan";
    QTest::newRow("goods, a long day") << 10001 << "table_barang";
    QTest::newRow("units, a long day") << 10001 << "table_kemasan";
}

void TestReportsController::lookUpFailureFailsTheReport()
{
    QFETCH(int, nota);
    QFETCH(QString, tabel);
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(nota);
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.labaKotor.get(), nota * (30000.0 - 24000.0));

    // Every statement naming the table throws, so the look-up of goods or units fails wherever in
    // the load it runs.
    db().readerHook = [tabel](const QString &sql) {
        if (sql.contains(tabel))
            throw DbError(QStringLiteral("disk I/O error"));
    };
    auto pulihkan = qScopeGuard([] { db().readerHook = {}; });
    c.changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat(c));
    // A gross profit without the cost of half its lines is none.
    QVERIFY(c.gagalDimuat());
    QCOMPARE(c.pesanGagal.get(), QStringLiteral("Laporan gagal dimuat: disk I/O error"));
    // The failed load's reader, kept for the next one, lets a sale be written again.
    db().readerHook = {};
    db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Baru'"));

    // With the hook cleared, the next load gives the first figures again and clears the failure.
    c.changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat(c));
    QVERIFY(!c.gagalDimuat());
    QCOMPARE(c.labaKotor.get(), nota * (30000.0 - 24000.0));
}

void TestReportsController::busyAtAnyStatementIsToldInIndonesian_data()
{
    QTest::addColumn<int>("kode");
    QTest::addColumn<QString>("alasan");
    // SQLite's busy, busy-in-recovery and locked results share one reason; a read I/O error has
    // its own.
    QTest::newRow("busy") << SQLITE_BUSY << "database sedang dipakai, coba lagi sebentar";
    QTest::newRow("busy, recovering") << SQLITE_BUSY_RECOVERY << "database sedang dipakai, coba lagi sebentar";
    QTest::newRow("locked") << SQLITE_LOCKED << "database sedang dipakai, coba lagi sebentar";
    QTest::newRow("disk") << SQLITE_IOERR_READ << "file database tidak dapat dibaca atau ditulis";
}

// Whichever statement of the load meets another writer's lock first (the reader's own set-up
// included), the owner reads why in Indonesian, never the statement.
void TestReportsController::busyAtAnyStatementIsToldInIndonesian()
{
    QFETCH(int, kode);
    QFETCH(QString, alasan);
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(20);
    ReportsController c;
    QVERIFY(dimuat(c));

    // Every statement one load runs, in order.
    auto semua = std::make_shared<QStringList>();
    // The hook runs on reader threads, so the list is guarded by a mutex.
    auto kunci = std::make_shared<std::mutex>();
    db().readerHook = [semua, kunci](const QString &sql) {
        std::lock_guard<std::mutex> g(*kunci);
        *semua << sql;
    };
    auto pulihkan = qScopeGuard([] { db().readerHook = {}; });
    c.changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat(c));
    QVERIFY(!c.gagalDimuat());
    const QStringList statements = [&] {
        std::lock_guard<std::mutex> g(*kunci);
        return *semua;
    }();
    QVERIFY(statements.size() >= 4);
    QVERIFY(statements.first().startsWith(QLatin1String("PRAGMA")));

    for (int ke = 0; ke < statements.size(); ++ke) {
        auto nomor = std::make_shared<std::atomic<int>>(0);
        // A fresh counter each round. fetch_add numbers the statements across threads, so only the
        // ke-th one of this load throws, carrying the given code and the statement's text.
        db().readerHook = [nomor, ke, kode](const QString &sql) {
            if (nomor->fetch_add(1) == ke)
                throw DbError(QStringLiteral("database is locked (") + sql + QLatin1Char(')'), kode);
        };
        c.changePeriode(QStringLiteral("Hari Ini"));
        QVERIFY(dimuat(c));
        const QString where = QStringLiteral("statement %1: ").arg(ke) + statements[ke];
        QVERIFY2(c.gagalDimuat(), qPrintable(where));
        // The message must be the prefix and the reason alone, so the statement text inside the
        // error never reaches the owner.
        QVERIFY2(c.pesanGagal.get() == QStringLiteral("Laporan gagal dimuat: ") + alasan,
                 qPrintable(where + QStringLiteral(" -> ") + c.pesanGagal.get()));
    }
    // A last load without the hook is expected to work, so no failed round left the reader
    // unusable.
    db().readerHook = {};
    c.changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat(c));
    QVERIFY(!c.gagalDimuat());
}

void TestReportsController::loadRunsOffTheUiThread()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    QSignalSpy done(&c, &ReportsController::laporanSelesai);
    // The reader is held back inside its read; the UI thread goes on meanwhile (a writer no
    // longer holds a reader back: the file keeps a write-ahead log).
    auto lepas = std::make_shared<std::atomic<bool>>(false);
    // Every statement waits until lepas is set, so the load stays in flight while the UI thread
    // checks its state.
    db().readerHook = [lepas](const QString &) {
        while (!lepas->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Setting lepas before clearing the hook frees a reader that is still waiting if the test
    // stops early.
    auto pulihkan = qScopeGuard([lepas] {
        lepas->store(true);
        db().readerHook = {};
    });
    c.changePeriode(QStringLiteral("Semua"));
    // changePeriode returns at once: the load is marked busy and the old figures, today's 2 sales,
    // still show.
    QVERIFY(c.isLoading.get());
    QCOMPARE(c.totalNota.get(), 2);
    QTest::qWait(50);
    QCOMPARE(done.size(), 0);
    lepas->store(true);
    QVERIFY(dimuat(c));
    QCOMPARE(done.size(), 1);
    QCOMPARE(c.totalNota.get(), 5);
}

void TestReportsController::overtakenLoadIsDropped()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    QSignalSpy done(&c, &ReportsController::laporanSelesai);
    QSignalSpy nota(&c.totalNota, &RxSignal::changed);
    // The main connection holds an exclusive transaction while three periods are asked for in a
    // row. The test waits for them only after COMMIT.
    db().execute(QStringLiteral("BEGIN EXCLUSIVE"));
    c.changePeriode(QStringLiteral("Semua"));
    c.changePeriode(QStringLiteral("Tahun Ini"));
    c.changePeriode(QStringLiteral("Bulan Ini"));
    db().execute(QStringLiteral("COMMIT"));
    QVERIFY(dimuat(c));
    QTest::qWait(100); // an older answer arriving late would show here
    // Only the newest answer is applied: the figures of "Bulan Ini", set once.
    QCOMPARE(done.size(), 1);
    // totalNota changes once, from 2 to 3, so no earlier load's figures were applied in between.
    QCOMPARE(nota.size(), 1);
    QCOMPARE(c.totalNota.get(), 3);
    QCOMPARE(c.totalOmzet.get(), 220000.0);
    QCOMPARE(c.totalPengeluaran.get(), 8000.0);
    QVERIFY(!c.isLoading.get());
}

void TestReportsController::loadOvertakenWhileGoodsAreLookedUp()
{
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(1500);
    // One sale of last month, in "Semua" only.
    jualan(QStringLiteral("S-lalu"), QStringLiteral("2026-02-10T08:00:00.000"), 30000, 30000);
    baris(QStringLiteral("S-lalu"), QStringLiteral("A"), QStringLiteral("DUS"), 1, 30000, 0);
    ReportsController c;
    QVERIFY(dimuat(c));
    // The first load's look-up of units is held up until a newer load has been asked for.
    const auto ditahan = tahanPernyataan(QStringLiteral("table_kemasan"));
    auto pulihkan = qScopeGuard([] { db().readerHook = {}; });
    QSignalSpy done(&c, &ReportsController::laporanSelesai);
    c.changePeriode(QStringLiteral("Semua"));
    QTest::qWait(50);
    // The newer load's own unit look-up is held as well, until the release right after it is asked
    // for.
    c.changePeriode(QStringLiteral("Bulan Ini"));
    ditahan->store(false);
    QVERIFY(dimuat(c));
    QTest::qWait(100); // an older answer arriving late would show here
    QCOMPARE(done.size(), 1);
    QVERIFY(!c.gagalDimuat());
    // Semua would count 1501 with last month's sale, so 1500 shows the overtaken answer was
    // dropped.
    QCOMPARE(c.totalNota.get(), 1500);
    QCOMPARE(c.labaKotor.get(), 1500 * (30000.0 - 24000.0));
}

void TestReportsController::loadOvertakenWhileLinesAreRead()
{
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(5000);
    ReportsController c;
    QVERIFY(dimuat(c));
    // The first load's lines start once a newer load has been asked for, so it stops in the
    // middle of them, inside the engine's pass.
    const auto ditahan = tahanPernyataan(QStringLiteral("table_detail_transaksi"));
    auto pulihkan = qScopeGuard([] { db().readerHook = {}; });
    QSignalSpy done(&c, &ReportsController::laporanSelesai);
    c.changePeriode(QStringLiteral("Semua"));
    QTest::qWait(50);
    c.changePeriode(QStringLiteral("Bulan Ini"));
    ditahan->store(false);
    QVERIFY(dimuat(c));
    QTest::qWait(100);
    QCOMPARE(done.size(), 1);
    QVERIFY(!c.gagalDimuat());
    QCOMPARE(c.totalNota.get(), 5000);
    QCOMPARE(c.labaKotor.get(), 5000 * (30000.0 - 24000.0));
    // The reader's connection goes on after the stopped statement.
    c.changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat(c));
    QCOMPARE(done.size(), 2);
    // Every sale is today's, so Hari Ini gives the same figures as the month.
    QCOMPARE(c.labaKotor.get(), 5000 * (30000.0 - 24000.0));
}

void TestReportsController::saleCommittedWhileADayIsRead()
{
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(200);
    ReportsController c;
    QVERIFY(dimuat(c));

    // The load is held once its read of the file has begun (the sales are read), just before
    // its lines, while a sale is committed on another connection: the commit waits for the
    // load's read to end, and the load must not wait for the commit in turn (both would wait
    // until they time out, and the sale would be lost).
    auto ditahan = std::make_shared<std::atomic<bool>>(true);
    db().readerHook = [ditahan](const QString &sql) {
        if (sql.contains(QLatin1String("table_detail_transaksi"))) {
            while (ditahan->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    auto pulihkan = qScopeGuard([] { db().readerHook = {}; });
    c.changePeriode(QStringLiteral("Hari Ini"));
    QTest::qWait(50);
    std::atomic<int> hasilTulis{-1};
    std::atomic<qint64> lamaTulis{0};
    std::thread penulis([&] {
        sqlite3 *w = nullptr;
        // The writer uses a sqlite3 connection of its own with the app's busy timeout, and takes
        // the write lock at once with BEGIN IMMEDIATE.
        sqlite3_open(db().path().toUtf8().constData(), &w);
        sqlite3_busy_timeout(w, Database::kBusyTimeoutMs);
        QElapsedTimer t;
        t.start();
        int rc = sqlite3_exec(w, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The expense is dated earlier in the month, outside Hari Ini, so the load's figures stay
        // at 200 sales.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(w,
                              "INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, nominal, "
                              "created_at) VALUES ('P-baru', 'T', 'D', '2026-03-01T08:00:00.000', 'Plastik', 5000, "
                              "'2026-03-01T08:00:00.000')",
                              nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(w, "COMMIT", nullptr, nullptr, nullptr);
        lamaTulis = t.elapsed();
        hasilTulis = rc;
        sqlite3_close(w);
    });
    QTest::qWait(100); // the commit now waits for the load's read
    ditahan->store(false);
    penulis.join();
    QVERIFY(dimuat(c));
    QCOMPARE(hasilTulis.load(), SQLITE_OK);
    // Finishing in under half the busy timeout shows that the commit waited only for the held
    // read, not for a timeout.
    QVERIFY2(lamaTulis.load() < Database::kBusyTimeoutMs / 2, qPrintable(QString::number(lamaTulis.load())));
    QVERIFY(!c.gagalDimuat());
    QCOMPARE(c.totalNota.get(), 200);
    QCOMPARE(c.labaKotor.get(), 200 * (30000.0 - 24000.0));
    // The commit was kept.
    QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM table_pengeluaran WHERE id = 'P-baru'")).toInt(), 1);
}

void TestReportsController::postingDuringALongPeriodsLoad_data()
{
    QTest::addColumn<QString>("before");
    // Each text picks the first statement whose SQL contains it; the other connection's commit
    // starts at that point.
    QTest::newRow("before the sales are read") << "FROM table_transaksi WHERE";
    QTest::newRow("before the lines are read") << "table_detail_transaksi";
    QTest::newRow("before the expenses are read") << "FROM table_pengeluaran";
}

// A year of sales (more than 10,000) is loaded while another till posts a sale and an expense
// in one commit, at several points of the load: every figure of the load belongs to one state of
// the file, either before that commit or after it, and the commit is not lost.
void TestReportsController::postingDuringALongPeriodsLoad()
{
    QFETCH(QString, before);
    TestEnv env;
    Clock::set(sekarang());
    constexpr int kNota = 12000;
    jualanTanpaModal(kNota);
    biaya(QStringLiteral("E1"), QStringLiteral("2026-03-15T07:00:00.000"), 50000);
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.totalNota.get(), kNota);

    std::atomic<int> writeResult{-1};
    std::thread writer;
    std::atomic<bool> started{false};
    // Runs on a reader thread. Only the first statement containing before starts the writer. The
    // reader then pauses for up to 300 ms, so the commit either lands before that statement or
    // waits for the read.
    db().readerHook = [&](const QString &sql) {
        if (!sql.contains(before) || started.exchange(true))
            return;
        writer = std::thread([&] {
            sqlite3 *w = nullptr;
            sqlite3_open(db().path().toUtf8().constData(), &w);
            sqlite3_busy_timeout(w, Database::kBusyTimeoutMs);
            int rc = sqlite3_exec(w, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // The statements stop at the first failure, and its code is kept in writeResult.
            for (const char *stmt :
                 {"INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, total_item, total_qty, "
                  "grand_total, bayar, kembalian, created_at) VALUES ('S-baru', 'T', 'D', 'TRX-baru', "
                  "'2026-03-15T10:00:00.000', 1, 1, 30000, 30000, 0, '2026-03-15T10:00:00.000')",
                  "INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, id_barang, qty, satuan, "
                  "harga_jual, harga_modal, subtotal) VALUES ('L-baru', 'T', 'D', 'S-baru', 'A', 1, 'DUS', 30000, 0, "
                  "30000)",
                  "INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, nominal, created_at) "
                  "VALUES ('E-baru', 'T', 'D', '2026-03-15T10:00:00.000', 'Plastik', 7000, "
                  "'2026-03-15T10:00:00.000')",
                  "COMMIT"})
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(w, stmt, nullptr, nullptr, nullptr);
            writeResult = rc;
            sqlite3_close(w);
        });
        // Time for the commit to land, or to wait for the load's read.
        QElapsedTimer t;
        t.start();
        while (writeResult.load() < 0 && t.elapsed() < 300)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto restore = qScopeGuard([&] {
        db().readerHook = {};
        if (writer.joinable())
            writer.join();
    });
    c.changePeriode(QStringLiteral("Tahun Ini"));
    QVERIFY(dimuat(c));
    QVERIFY(started.load());
    writer.join();
    QCOMPARE(writeResult.load(), SQLITE_OK);
    QVERIFY(!c.gagalDimuat());

    // The file can be in one of two states: kNota sales with 50000 of expenses, or one more sale
    // of 30000 (gross 6000) with 7000 more expenses, 57000 in all.
    const auto oneState = [&](int nota) {
        QCOMPARE(c.totalNota.get(), nota);
        QCOMPARE(c.totalOmzet.get(), nota * 30000.0);
        QCOMPARE(c.labaKotor.get(), nota * 6000.0);
        QCOMPARE(c.totalPengeluaran.get(), nota > kNota ? 57000.0 : 50000.0);
        QCOMPARE(c.labaBersih.get(), c.labaKotor.get() - c.totalPengeluaran.get());
    };
    QVERIFY2(c.totalNota.get() == kNota || c.totalNota.get() == kNota + 1,
             qPrintable(QString::number(c.totalNota.get())));
    oneState(c.totalNota.get());
    // A failing QCOMPARE inside oneState returns only from the lambda, so the failure is checked
    // here before the reload.
    if (QTest::currentTestFailed())
        return;

    // The next load has all of the commit.
    db().readerHook = {};
    // Reloads the current period, Tahun Ini, without changing it.
    c.loadLaporan();
    QVERIFY(dimuat(c));
    oneState(kNota + 1);
}

void TestReportsController::partsTakenOverInOrder_data()
{
    QTest::addColumn<int>("nota");
    QTest::addColumn<bool>("celah"); // the last sale far beyond the others in the sales' rowids
    // Lines of goods no longer in the shop besides, each of its own goods.
    QTest::addColumn<int>("lainPerNota");

    QTest::newRow("a busy day") << 200 << false << 0;
    QTest::newRow("a long day") << 1500 << false << 0;
    QTest::newRow("a longer day") << 12000 << false << 0;
    QTest::newRow("the last sale far in the rowids") << 12000 << true << 0;
    // 20000 sales with five lines each of goods not in the shop, 100000 such lines.
    QTest::newRow("many goods gone") << 20000 << false << 5;
}

// However long the period, the cost sold is the lines' sum in their order (fractions of a rupiah
// make another order come out otherwise), and the lines of one goods and unit sold below cost,
// the first sale's and the last one's, are one anomaly with the first line's cost and price.
void TestReportsController::partsTakenOverInOrder()
{
    QFETCH(int, nota);
    QFETCH(bool, celah);
    QFETCH(int, lainPerNota);
    TestEnv env;
    Clock::set(sekarang());
    const QString pagi = QStringLiteral("2026-03-15T08:00:00.000");
    double modal = 0;
    db().transaction([&] {
        barang(QStringLiteral("A"), QStringLiteral("Mie"), QStringLiteral("PCS"), 2000);
        kemasan(QStringLiteral("A"), QStringLiteral("DUS"), 12);
        barang(QStringLiteral("G"), QStringLiteral("Beras"), QStringLiteral("KG"), 1000);
        jualan(QStringLiteral("S-awal"), pagi, 0, 0);
        baris(QStringLiteral("S-awal"), QStringLiteral("A"), QStringLiteral("DUS"), 1, 20000, 25000.5);
        modal += 25000.5;
        for (int i = 0; i < nota; ++i) {
            const QString id = QStringLiteral("S%1").arg(i);
            jualan(id, pagi, 0, 0);
            // Costs such as 1000.01, 1000.11 and up to 1000.61 carry fractions, so their sum
            // depends on order. modal adds them in posting order, which the exact comparison below
            // requires.
            const double m = 1000 + (i % 7) * 0.1 + 0.01;
            baris(id, QStringLiteral("G"), QStringLiteral("KG"), 1, 1500, m);
            modal += m;
            if (i % 97 == 0) { // posted without a cost: the goods' cost now
                baris(id, QStringLiteral("A"), QStringLiteral("PCS"), 1, 3000, 0);
                modal += 2000;
            }
        }
        jualan(QStringLiteral("S-akhir"), pagi, 0, 0);
        baris(QStringLiteral("S-akhir"), QStringLiteral("A"), QStringLiteral("DUS"), 2, 20000, 0); // 2 x 24000
        modal += 2 * 24000.0;
        // Moves the last sale's rowid 300000 beyond the others.
        if (celah)
            db().execute(QStringLiteral("UPDATE table_transaksi SET rowid = rowid + 300000 WHERE id = 'S-akhir'"));
        // A recursive CTE adds nota x lainPerNota lines, ids X0 on, each for goods HILANG-i that
        // are not in the shop, spread lainPerNota to a sale through i / lainPerNota. At cost 0 and
        // price 100 they add neither cost nor anomalies.
        if (lainPerNota > 0)
            db().execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                        "id_barang, qty, satuan, harga_jual, harga_modal, subtotal) "
                                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                        "SELECT 'X' || i, 'T', 'D', 'S' || (i / ?), 'HILANG-' || i, 1, 'PCS', 100, 0, "
                                        "100 FROM n"),
                         {nota * lainPerNota - 1, lainPerNota});
    });

    ReportsController c;
    QVERIFY(dimuat(c));
    QVERIFY(!c.gagalDimuat());
    QCOMPARE(c.totalNota.get(), nota + 2);
    // An exact comparison; the message shows the difference to 17 significant digits.
    QVERIFY2(c.labaKotor.get() == -modal, qPrintable(QString::number(c.labaKotor.get() + modal, 'g', 17)));
    const QList<QVariantMap> a = c.anomaliModal.get();
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].value("nama").toString(), QStringLiteral("Mie"));
    QCOMPARE(a[0].value("qty").toDouble(), 3.0);
    QCOMPARE(a[0].value("modal_final").toDouble(), 25000.5);
    QCOMPARE(a[0].value("harga_jual").toDouble(), 20000.0);
    // Both of A's box lines form one anomaly: 25000.5 - 20000 for the first and 2 x (24000 -
    // 20000) for the last. The PCS lines at 2000 stay below their 3000 price. The suggestion is
    // 2000 / 12.
    QCOMPARE(a[0].value("dampak").toDouble(), 5000.5 + 2 * 4000.0);
    QCOMPARE(saran(a[0]), 2000.0 / 12);
}

void TestReportsController::stoppedLoadEndsItsRead_data()
{
    QTest::addColumn<bool>("berhenti");
    QTest::newRow("read to the end") << false;
    QTest::newRow("stopped while read") << true;
}

// A load that is told to stop does so inside its statements, and either way its read of the
// file is over when it returns (a sale can be written). The reader is one not opened for the
// report: a stop is a stop on it too, not a failed read.
void TestReportsController::stoppedLoadEndsItsRead()
{
    QFETCH(bool, berhenti);
    TestEnv env;
    Clock::set(sekarang());
    jualanTanpaModal(10001);
    // A read-only connection of its own, not the one the controller's loads use.
    Database pembaca;
    pembaca.open(db().path(), Database::Mode::ReadOnly);
    ReportsController c;
    c.periode.set(QStringLiteral("Semua"));
    // Builds the period condition on column tanggal for Semua, as set just above.
    const ReportsController::Kondisi k = c.kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date());

    int ditanya = 0;
    // With berhenti, the cancel check answers true from its third call on, so the stop comes part
    // way through the load.
    const auto batal = [&] { return berhenti && ++ditanya > 2; };
    const ReportsController::HasilLaporan h = ReportsController::hitungLaporan(pembaca, k, batal);
    QCOMPARE(h.error.value_or(QString()), berhenti ? QStringLiteral("dibatalkan") : QString());
    // Autocommit being on means no read transaction is left open on the reader, stopped or not.
    QVERIFY(sqlite3_get_autocommit(pembaca.handle()));
    if (!berhenti)
        QCOMPARE(h.baris->modalTerjual, 10001 * 24000.0);
    else
        QVERIFY(!h.baris); // stopped before the lines were summed
    // A write on the main connection goes through while the reader is still open.
    db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Baru'"));
}

void TestReportsController::salesFailureKeepsEarlierFigures()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    barang(QStringLiteral("B1"), QStringLiteral("Gula"), QStringLiteral("KG"), 1000);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("KG"), 10, 10000, 1000);
    ReportsController c;
    QVERIFY(dimuat(c));
    // S1's line adds a cost of 10 x 1000 to today's 180000, giving gross 170000 and net 170000 -
    // 5000.
    QCOMPARE(c.labaKotor.get(), 170000.0);
    QCOMPARE(c.labaBersih.get(), 165000.0);

    // Only the lines' statements fail, so the sales part of Semua can succeed while its costs
    // cannot.
    DatabaseHelper::instance().database().readerHook = [](const QString &sql) {
        if (sql.contains(QLatin1String("table_detail_transaksi")))
            throw DbError(QStringLiteral("disk I/O error"));
    };
    c.changePeriode(QStringLiteral("Semua"));
    QVERIFY(dimuat(c));
    DatabaseHelper::instance().database().readerHook = {};

    // The detail goes to the console; the failure itself shows no snack.
    QVERIFY(env.console.contains(QStringLiteral("Error Kalkulasi Laporan: disk I/O error")));
    QVERIFY(env.snacks.isEmpty());
    QVERIFY(!c.isLoading.get());
    // Half the figures are of "Semua" and half of today: the report is a failure, not figures.
    QVERIFY(c.gagalDimuat());
    QCOMPARE(c.pesanGagal.get(), QStringLiteral("Laporan gagal dimuat: disk I/O error"));

    // Nothing carries the mixed figures away.
    c.cetakLaporanDesktop();
    QVERIFY(c.prosesKirimJPG(QImage(10, 10, QImage::Format_RGB32), c.periode.get()).isEmpty());
    c.kirimTeksWAHybrid(c.generateTeksLaporan(), [] { return std::optional<QString>("0812"); });
    QVERIFY(env.openedUrls.isEmpty());
    // Print, image and WhatsApp each refuse with one snack, three in all, and no URL is opened.
    QCOMPARE(env.snacks.size(), 3);
    for (const SnackMessage &m : env.snacks)
        QCOMPARE(m.title, QStringLiteral("Laporan Gagal Dimuat"));

    // The next load that works clears the failure.
    c.changePeriode(QStringLiteral("Semua"));
    QVERIFY(!c.gagalDimuat());
    QCOMPARE(c.totalOmzet.get(), 250000.0);
}

void TestReportsController::expenseFailureFailsTheReport()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(c.totalPengeluaran.get(), 5000.0);
    QVERIFY(!c.gagalDimuat());
    DatabaseHelper::instance().database().readerHook = [](const QString &sql) {
        if (sql.contains(QLatin1String("table_pengeluaran")))
            throw DbError(QStringLiteral("no such table: table_pengeluaran"), 1);
    };
    c.changePeriode(QStringLiteral("Bulan Ini"));
    QVERIFY(dimuat(c));
    DatabaseHelper::instance().database().readerHook = {};
    // A net profit without its expenses is no net profit. The engine's English stays in the
    // console.
    QVERIFY(c.gagalDimuat());
    // Error code 1 with a missing table is expected to map to the schema reason, with the engine's
    // text kept in the console.
    QCOMPARE(c.pesanGagal.get(), QStringLiteral("Laporan gagal dimuat: susunan database tidak sesuai versi aplikasi"));
    QVERIFY(env.console.contains(QStringLiteral("Detail kesalahan database: no such table: table_pengeluaran")));
}

void TestReportsController::chosenRangeInEveryOutput()
{
    TestEnv env;
    Clock::set(sekarang());
    ReportsController c;
    // There is no wait here, because only labels are checked; the default period's label is its
    // name.
    QCOMPARE(c.teksPeriode(), QStringLiteral("Hari Ini"));
    c.tanggalMulai.set(QDateTime(QDate(2025, 1, 5), QTime(0, 0)));
    c.tanggalAkhir.set(QDateTime(QDate(2025, 1, 10), QTime(0, 0)));
    c.changePeriode(QStringLiteral("Pilih Tanggal"));
    // A chosen range shows as dd MMM yyyy - dd MMM yyyy, both in the text report and in the
    // printed Periode line at size 8.
    QCOMPARE(c.teksPeriode(), QStringLiteral("05 Jan 2025 - 10 Jan 2025"));
    QVERIFY(c.generateTeksLaporan().contains(QStringLiteral("\nPeriode: 05 Jan 2025 - 10 Jan 2025\n")));
    QVERIFY(c.barisCetak(ReportsController::getProfilTokoLokal(), sekarang())
                .contains(RollLine::teks(QStringLiteral("Periode: 05 Jan 2025 - 10 Jan 2025"), 8)));
    // A range that ends on its start day shows one date. The label follows the dates without
    // another changePeriode.
    c.tanggalAkhir.set(QDateTime(QDate(2025, 1, 5), QTime(0, 0)));
    QCOMPARE(c.teksPeriode(), QStringLiteral("05 Jan 2025"));
    // The other periods keep their label.
    c.changePeriode(QStringLiteral("Bulan Ini"));
    QCOMPARE(c.teksPeriode(), QStringLiteral("Bulan Ini"));
}

void TestReportsController::shopProfile_data()
{
    QTest::addColumn<QString>("update"); // SQL run on the seeded row before reading
    QTest::addColumn<QStringList>("expected");

    // Expected: the seeded name with printer size 58. An empty name stays empty, while a null
    // name, no row or no table gives the default name and 58. The phone comes from no_wa_toko
    // under telp_toko.
    QTest::newRow("seeded row") << QString() << QStringList{"Warung Saya", "", "", "58"};
    QTest::newRow("filled") << "UPDATE table_pengaturan SET nama_toko = 'Toko Maju', alamat_toko = 'Jl. Mawar 1', "
                               "no_wa_toko = '0812', ukuran_printer = '80'"
                            << QStringList{"Toko Maju", "Jl. Mawar 1", "0812", "80"};
    QTest::newRow("empty name stays empty") << "UPDATE table_pengaturan SET nama_toko = ''"
                                            << QStringList{"", "", "", "58"};
    QTest::newRow("missing values") << "UPDATE table_pengaturan SET nama_toko = NULL, ukuran_printer = NULL"
                                    << QStringList{"Toko Saya", "", "", "58"};
    QTest::newRow("no row") << "DELETE FROM table_pengaturan" << QStringList{"Toko Saya", "", "", "58"};
    QTest::newRow("unreadable table") << "DROP TABLE table_pengaturan" << QStringList{"Toko Saya", "", "", "58"};
}

void TestReportsController::shopProfile()
{
    QFETCH(QString, update);
    QFETCH(QStringList, expected);
    TestEnv env;
    if (!update.isEmpty())
        db().execute(update);
    const QVariantMap p = ReportsController::getProfilTokoLokal();
    QCOMPARE(p.size(), 4);
    QCOMPARE((QStringList{p.value("nama_toko").toString(), p.value("alamat_toko").toString(),
                          p.value("telp_toko").toString(), p.value("ukuran_printer").toString()}),
             expected);
}

void TestReportsController::formatRupiah_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    // Dots group the thousands, the minus sign goes before Rp, negative zero prints as zero, and a
    // half rounds away from zero: 2500.5 gives 2501.
    QTest::newRow("zero") << 0.0 << "Rp 0";
    QTest::newRow("negative zero") << -0.0 << "Rp 0";
    QTest::newRow("thousands") << 1250000.0 << "Rp 1.250.000";
    QTest::newRow("negative") << -1500.0 << "-Rp 1.500";
    QTest::newRow("half rounds away") << 2500.5 << "Rp 2.501";
}

void TestReportsController::formatRupiah()
{
    QFETCH(double, amount);
    QTEST(ReportsController::formatRupiah(amount), "text");
}

void TestReportsController::whatsappText()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    // The range runs from the first of the month to today and takes in S1, S2 and S3: 3 sales,
    // 220000, credit 30000, expenses 5000 + 3000, net 212000. The printed time comes from Clock.
    c.tanggalMulai.set(QDateTime(QDate(2026, 3, 1), QTime()));
    c.tanggalAkhir.set(QDateTime(QDate(2026, 3, 15), QTime()));
    c.changePeriode(QStringLiteral("Pilih Tanggal"));
    QVERIFY(dimuat(c));
    QCOMPARE(c.generateTeksLaporan(), QStringLiteral("*LAPORAN PENJUALAN TOKO* 📊\n"
                                                     "Periode: 01 Mar 2026 - 15 Mar 2026\n"
                                                     "\n"
                                                     "*RINGKASAN TRANSAKSI*\n"
                                                     "🧾 Total Nota: 3\n"
                                                     "💰 Total Omzet: Rp 220.000\n"
                                                     "💳 Total Kasbon: Rp 30.000\n"
                                                     "\n"
                                                     "*RINGKASAN KEUNTUNGAN*\n"
                                                     "📈 Laba Kotor: Rp 220.000\n"
                                                     "📉 Total Pengeluaran: Rp 8.000\n"
                                                     "✅ *LABA BERSIH: Rp 212.000*\n"
                                                     "\n"
                                                     "_Dicetak pada: 15 Mar 2026 10:30_\n"
                                                     "_Digenerate oleh aplikasi Tendrel_"));
}

void TestReportsController::whatsappHandOff_data()
{
    QTest::addColumn<QVariant>("typed"); // invalid: closed without sending
    QTest::addColumn<QString>("phone");  // empty: nothing opened
    // Only the digits of the number are kept; a leading 0 becomes 62 and a leading plus is
    // dropped, so 0812-3456 7890 gives 6281234567890. Empty input or a closed prompt opens
    // nothing.
    QTest::newRow("local number") << QVariant("0812-3456 7890") << "6281234567890";
    QTest::newRow("plus sign") << QVariant("+62 812 345") << "62812345";
    QTest::newRow("empty field") << QVariant("") << "";
    QTest::newRow("closed") << QVariant() << "";
}

void TestReportsController::whatsappHandOff()
{
    QFETCH(QVariant, typed);
    QFETCH(QString, phone);
    TestEnv env;
    ReportsController c;
    QVERIFY(dimuat(c));
    int asked = 0;
    c.kirimTeksWAHybrid(QStringLiteral("Laba & rugi: 100%"), [&]() -> std::optional<QString> {
        ++asked;
        return typed.isValid() ? std::optional<QString>(typed.toString()) : std::nullopt;
    });
    QCOMPARE(asked, 1);
    if (phone.isEmpty()) {
        QVERIFY(env.openedUrls.isEmpty());
        return;
    }
    QCOMPARE(env.openedUrls.size(), 1);
    // The text is percent-encoded: space as %20, & as %26, : as %3A and % as %25.
    QCOMPARE(env.openedUrls.first().toEncoded(),
             QByteArray("whatsapp://send?phone=") + phone.toLatin1() + "&text=Laba%20%26%20rugi%3A%20100%25");
}

void TestReportsController::whatsappFallsBackToWeb()
{
    TestEnv env;
    ReportsController c;
    QVERIFY(dimuat(c));
    QList<QUrl> tried;
    // The opener refuses everything but https, so the whatsapp link fails first and wa.me is tried
    // second. A fallback that works raises no snack.
    UrlLauncher::setOpener([&](const QUrl &u) {
        tried << u;
        return u.scheme() == QLatin1String("https");
    });
    c.kirimTeksWAHybrid(QStringLiteral("a b"), [] { return std::optional<QString>(QStringLiteral("0811")); });
    QCOMPARE(tried.size(), 2);
    QCOMPARE(tried[1].toEncoded(), QByteArray("https://wa.me/62811?text=a%20b"));
    QVERIFY(env.snacks.isEmpty());

    // When both are refused, a red snack is shown instead.
    UrlLauncher::setOpener([](const QUrl &) { return false; });
    c.kirimTeksWAHybrid(QStringLiteral("a"), [] { return std::optional<QString>(QStringLiteral("0811")); });
    QVERIFY(env.hasSnack(QStringLiteral("Gagal"), QStringLiteral("Gagal membuka WhatsApp!")));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

void TestReportsController::imageFile_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QString>("file");
    QTest::newRow("today") << "Hari Ini" << "Laporan_Hari_Ini.png";
    QTest::newRow("range") << "Pilih Tanggal" << "Laporan_Pilih_Tanggal.png";
    // The name is Laporan_ plus the period with spaces, dots, slashes, backslashes and colons each
    // turned into _, ending in .png.
    QTest::newRow("path characters") << "../x\\y:z" << "Laporan____x_y_z.png";
}

void TestReportsController::imageFile()
{
    QFETCH(QString, periode);
    QFETCH(QString, file);
    TestEnv env;
    ReportsController c;
    QVERIFY(dimuat(c));
    QCOMPARE(ReportsController::namaFileLaporan(periode), file);

    QImage first(30, 20, QImage::Format_ARGB32);
    first.fill(Qt::red);
    // Returns the saved path in the Documents folder and shows a green snack for 4000 ms.
    const QString path = c.prosesKirimJPG(first, periode);
    QCOMPARE(path, QDir(Paths::documentsDir()).filePath(file));
    QVERIFY(env.hasSnack(QStringLiteral("Sukses!"), QStringLiteral("Laporan JPG disimpan di folder Documents: ") + file));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    QCOMPARE(env.snacks.last().durationMs, 4000);

    // Saving again for the same period replaces the image.
    QImage second(10, 10, QImage::Format_ARGB32);
    second.fill(Qt::blue);
    QCOMPARE(c.prosesKirimJPG(second, periode), path);
    // Read back as PNG, the second image's size and the single file show that it replaced the
    // first.
    QImage back(path, "PNG");
    QCOMPARE(back.size(), QSize(10, 10));
    QCOMPARE(QDir(Paths::documentsDir()).entryList(QDir::Files), QStringList{file});
}

void TestReportsController::imageFailures()
{
    TestEnv env;
    ReportsController c;
    QVERIFY(dimuat(c));
    // A null image cannot be saved, so the path is empty and an Error snack is shown.
    QVERIFY(c.prosesKirimJPG(QImage(), QStringLiteral("Hari Ini")).isEmpty());
    QCOMPARE(env.snacks.size(), 1);
    QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
    QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Gagal memproses file gambar: ")));

    // A folder in the way of the image file.
    QVERIFY(QDir(Paths::documentsDir()).mkpath(QStringLiteral("Laporan_Hari_Ini.png")));
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QVERIFY(c.prosesKirimJPG(img, QStringLiteral("Hari Ini")).isEmpty());
    // The folder in the way makes the save fail, giving a second Error snack in red.
    QCOMPARE(env.snacks.size(), 2);
    QCOMPARE(env.snacks[1].title, QStringLiteral("Error"));
    QCOMPARE(env.snacks[1].tone, Tone::Red);
}

void TestReportsController::printPage()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsController c;
    QVERIFY(dimuat(c));
    // The expected roll for today: the name upper-cased, the address and WA lines centred, and a
    // dd-MM-yy HH:mm stamp beside the title. Then come 180000 turnover, 2 sales, 30000 credit,
    // gross 180000, expenses 5000 and net 175000. Lines are compared through describe().
    const QVariantMap profil{{"nama_toko", "Toko Maju"},
                             {"alamat_toko", "Jl. Mawar 1"},
                             {"telp_toko", "0812"},
                             {"ukuran_printer", "80"}};
    QStringList got;
    for (const RollLine &l : c.barisCetak(profil, sekarang()))
        got << l.describe();
    QStringList want;
    for (const RollLine &l : QList<RollLine>{
             RollLine::tengah("TOKO MAJU", 10, true), RollLine::tengah("Jl. Mawar 1", 8), RollLine::tengah("WA: 0812", 8),
             RollLine::spasi(5), RollLine::garisPutus(1),
             RollLine::baris("LAPORAN PENJUALAN", 9, true, "15-03-26 10:30", 7, false),
             RollLine::teks("Periode: Hari Ini", 8), RollLine::garisPutus(1), RollLine::baris("Omzet", "Rp 180.000", 8),
             RollLine::baris("Transaksi", "2 Nota", 8), RollLine::baris("Kasbon", "Rp 30.000", 8),
             RollLine::garisPutus(0.5), RollLine::baris("Laba Kotor", "Rp 180.000", 8),
             RollLine::baris("Pengeluaran", "Rp 5.000", 8), RollLine::garisPutus(1),
             RollLine::baris("LABA BERSIH", "Rp 175.000", 9, true), RollLine::garisPutus(1), RollLine::spasi(10),
             RollLine::tengah("Dicetak dengan Sistem Tendrel", 6), RollLine::teks("\n.", 10)})
        want << l.describe();
    QCOMPARE(got, want);
    QVERIFY(want.contains(QStringLiteral("- - - dashed 0.5")));

    // Without address and phone those two lines go.
    const QList<RollLine> bare = c.barisCetak({{"nama_toko", "x"}, {"alamat_toko", ""}, {"telp_toko", ""}}, sekarang());
    // An empty address and phone drop their two lines.
    QCOMPARE(bare.size(), want.size() - 2);
}

void TestReportsController::printWidth_data()
{
    QTest::addColumn<QVariant>("ukuran");
    QTest::addColumn<double>("lebar");
    QTest::addColumn<QMarginsF>("margin");
    // Only the exact text 80 gives the 80 mm roll with margins 2, 4, 10, 15. Anything else, even
    // 80mm or no value, gives 57 mm with 1, 4, 12, 15.
    const QMarginsF m57(1, 4, 12, 15), m80(2, 4, 10, 15);
    QTest::newRow("80") << QVariant("80") << 80.0 << m80;
    QTest::newRow("58") << QVariant("58") << 57.0 << m57;
    QTest::newRow("missing") << QVariant() << 57.0 << m57;
    QTest::newRow("other text") << QVariant("80mm") << 57.0 << m57;
}

void TestReportsController::printWidth()
{
    QFETCH(QVariant, ukuran);
    QFETCH(double, lebar);
    QFETCH(QMarginsF, margin);
    TestEnv env;
    ReportsController c;
    QVERIFY(dimuat(c));
    const RollPage page = c.halamanCetak({{"nama_toko", "x"}, {"ukuran_printer", ukuran}}, sekarang());
    QCOMPARE(page.widthMm(), lebar);
    QCOMPARE(page.marginsMm(), margin);
    // The page must be taller than its margins, so the lines have room.
    QVERIFY(page.heightMm() > margin.top() + margin.bottom());
}

void TestReportsController::printGoesToPrinter()
{
    TestEnv env;
    FakePrinter printer;
    // The saved printer name matches the fake's only printer. One PDF on an 80 mm page is
    // expected, with no snack.
    DesktopPrintHelper::setPort(&printer);
    Preferences::setValue(DesktopPrintHelper::kPrefKey, QStringLiteral("Kasir"));
    db().execute("UPDATE table_pengaturan SET ukuran_printer = '80'");
    ReportsController c;
    QVERIFY(dimuat(c));
    c.cetakLaporanDesktop();
    QCOMPARE(printer.jobs.size(), 1);
    QVERIFY(printer.jobs[0].startsWith("%PDF"));
    QCOMPARE(printer.sizes[0].size(QPageSize::Millimeter).width(), 80.0);
    QVERIFY(env.snacks.isEmpty());

    // A printer that refuses and a print dialog that fails: reported, never thrown.
    struct Refusing : FakePrinter {
        bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &) override
        {
            throw std::runtime_error("CUPS mati");
        }
    } refusing;
    DesktopPrintHelper::setPort(&refusing);
    c.cetakLaporanDesktop();
    QVERIFY(env.hasSnack(QStringLiteral("Gagal Cetak")));
    // Unset before the fakes go out of scope, so the helper keeps no pointer to them.
    DesktopPrintHelper::setPort(nullptr);
}

// QTEST_MAIN builds main for the test program. The .moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(TestReportsController)
#include "test_reports_controller.moc"
