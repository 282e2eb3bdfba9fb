/*
 * Drives the reports screen and its dialogs through Qt Test against a seeded fixture database.
 * Each test builds a TestEnv, pins the clock to sekarang(), seeds sales with the ReportFixture
 * helpers, constructs a ReportsScreen and waits on dimuat() before reading cards by object name.
 * The screen's ReportsController is the shared state: tests change its periode or its observable
 * values and check that the screen, the share dialog and its outputs follow. Modal dialogs are
 * driven by saatModal, whose handler runs inside the dialog's own event loop, so it must be queued
 * before the click that opens the dialog. Database reads are held, failed or watched through
 * readerHook, and printing goes to recording fakes installed as the print port.
 */
#include "core/printing/desktop_print_helper.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/report/controllers/reports_controller.h"
#include "features/report/screens/date_range_dialog.h"
#include "features/report/screens/report_dialog_shell.h"
#include "features/report/screens/report_share_dialog.h"
#include "features/report/screens/reports_screen.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "report_fixture.h"
#include "test_env.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace ReportFixture;

namespace {

QString nilai(QWidget *root, const QString &card)
{
    QWidget *c = root->findChild<QWidget *>(card);
    return c ? c->findChild<QLabel *>(QStringLiteral("nilai"))->text() : QStringLiteral("<none>");
}

// Collects the text of every non-empty label under w, hidden ones included. Tests use it to check
// that a text exists somewhere in a card, not where or whether it is visible.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Builds one cost-warning entry in the shape the screen reads. The price fields are fixed so the
// selling price (20.000) sits below the final cost (24.000), and the base cost is 2.000 per base
// unit. Only the name, quantity, factor, impact, suggestion and base unit vary per call. An empty
// saran QVariant means no suggestion.
QVariantMap entri(const QString &nama, double qty, double faktor, double dampak, const QVariant &saran = {},
                  const QString &satuanDasar = QStringLiteral("PCS"))
{
    return {{"nama", nama},           {"satuan", "DUS"},       {"satuan_dasar", satuanDasar}, {"qty", qty},
            {"modal_final", 24000.0}, {"harga_jual", 20000.0}, {"modal_dasar", 2000.0},       {"faktor", faktor},
            {"dampak", dampak},       {"saran", saran}};
}

// Runs fn on the dialog of type T once it is the active modal widget.
template <class T> void saatModal(const std::function<void(T *)> &fn)
{
    // A zero-delay timer fires once the caller's next event loop runs, which is the loop inside
    // the dialog's exec(); QTRY_VERIFY then polls until the expected dialog is the active modal
    // widget. A failed check returns from the lambda without calling fn, so the dialog is left
    // open.
    QTimer::singleShot(0, [fn] {
        T *dlg = nullptr;
        QTRY_VERIFY((dlg = qobject_cast<T *>(QApplication::activeModalWidget())) != nullptr);
        fn(dlg);
    });
}

// The share dialog reads the shop profile off the UI thread: true once it shows it and its
// outputs are on.
bool siap(ReportShareDialog *dlg)
{
    // Polls up to five seconds; the text button is used as the sign that the profile read has
    // finished and the outputs were switched on.
    return QTest::qWaitFor([dlg] { return dlg->findChild<QPushButton *>("tombolTeks")->isEnabled(); }, 5000);
}

// The preview's texts a person (and the image output) sees.
QStringList shownTexts(ReportShareDialog *dlg)
{
    // Unlike labelTexts, only labels visible within the preview count, so labels hidden while a
    // load is pending or has failed are left out, as they would be from the drawn image.
    QStringList out;
    for (QLabel *l : dlg->pratinjau()->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisibleTo(dlg->pratinjau()))
            out << l->text();
    return out;
}

// Fake print port that only counts printPdf calls. It offers one printer named "Kasir".
// choosePrinter answers nothing and printDialog does nothing, so a print only goes through when
// the saved preference already names that printer.
struct RecordingPrinter : DesktopPrintHelper::Port {
    int printed = 0;
    QList<PrinterEntry> printers() override { return {PrinterEntry{QStringLiteral("Kasir"), true}}; }
    bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &) override
    {
        ++printed;
        return true;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &) override { return std::nullopt; }
    void printDialog(const PrintDocument &, const QString &) override {}
};

} // namespace

class TestReportsScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resets the fixture's g_line to 0 before each test function, so a value left by one test does
    // not carry into the next.
    void init() { g_line = 0; }

    void figuresAndCards();
    void warningCardLists8Of11();
    void warningTexts_data();
    void warningTexts();
    void caption_data();
    void caption();
    void periodChosenByKeys();
    void dateRangeChosenOrCancelled();
    void dateRangePicker();
    void loadingShowsOnlyProgress();
    void failedLoadShowsTheReasonInPlaceOfFigures();
    void backArrow();
    void controllerKeptAcrossBuilds();
    void shareDialogPreviewAndImage();
    void shareDialogWhatsapp();
    void shareDialogPrints();
    void shareDialogCloses_data();
    void shareDialogCloses();
    void outputsCarryOnlyThePeriodShown_data();
    void outputsCarryOnlyThePeriodShown();
    void shopProfileIsReadOffTheWindowThread_data();
    void shopProfileIsReadOffTheWindowThread();
};

void TestReportsScreen::figuresAndCards()
{
    // Each test makes its own TestEnv; the fixture calls after it seed data in the environment it
    // sets up.
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    barang(QStringLiteral("B1"), QStringLiteral("Gula"), QStringLiteral("KG"), 1000);
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("KG"), 10, 10000, 1000);
    ReportsScreen s(true);
    // Every screen starts a load on construction; dimuat() must pass before any card is read, or
    // the values would be those of an unfinished load.
    QVERIFY(dimuat());
    s.resize(900, 800);
    QCOMPARE(nilai(&s, "kartuOmzet"), QStringLiteral("Rp 180.000"));
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("2 Nota"));
    QCOMPARE(nilai(&s, "kartuKasbon"), QStringLiteral("Rp 30.000"));
    QCOMPARE(nilai(&s, "kartuLabaKotor"), QStringLiteral("Rp 170.000"));
    QCOMPARE(nilai(&s, "kartuPengeluaran"), QStringLiteral("Rp 5.000"));
    // Here the banner equals the gross-profit card less the expense card: 170.000 − 5.000 =
    // 165.000. The 30.000 on kasbon does not enter it.
    QCOMPARE(nilai(&s, "bannerLabaBersih"), QStringLiteral("Rp 165.000"));
    QVERIFY(!s.findChild<QWidget *>("kartuAnomali"));
    QVERIFY(labelTexts(&s).contains(QStringLiteral("Ringkasan Keuntungan")));
    QCOMPARE(s.findChild<QToolButton *>("tombolBagikan")->toolTip(), QStringLiteral("Bagikan / Cetak Laporan"));

    // A line below cost makes the card appear after the next load; a negative net shows its sign.
    baris(QStringLiteral("S1"), QStringLiteral("B1"), QStringLiteral("KG"), 1, 500, 400000);
    // The change to "Hari Ini" is a reload of the period already shown; it is what makes the new
    // line appear on the cards.
    s.controller()->changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat());
    QWidget *card = s.findChild<QWidget *>("kartuAnomali");
    QVERIFY(card);
    QVERIFY(labelTexts(card).contains(QStringLiteral("Periksa Data Modal (1 barang)")));
    // The extra line takes the net down by 400.000, from Rp 165.000 to -Rp 235.000, and the minus
    // sign goes before "Rp".
    QCOMPARE(nilai(&s, "bannerLabaBersih"), QStringLiteral("-Rp 235.000"));
}

void TestReportsScreen::warningCardLists8Of11()
{
    TestEnv env;
    ReportsScreen s(true);
    QVERIFY(dimuat());
    QList<QVariantMap> a;
    for (int i = 1; i <= 11; ++i)
        a << entri(QStringLiteral("Barang %1").arg(i), 1, 12, 1000.0 * i);
    // Setting the controller's value directly rebuilds the card at once, with no load. The impacts
    // are 1.000 × i for i = 1..11, which sum to 66.000, the figure named in the card's text.
    s.controller()->anomaliModal.set(a);
    QWidget *card = s.findChild<QWidget *>("kartuAnomali");
    QVERIFY(card);
    // Eight rows are shown and "...dan 3 barang lain." covers the other 11 − 8. Barang 8 is in and
    // Barang 9 is out, so the rows keep the order they were given; they are not sorted by impact,
    // which would have put Barang 11 first.
    QCOMPARE(card->findChildren<QWidget *>("itemAnomali").size(), 8);
    const QStringList t = labelTexts(card);
    QVERIFY(t.contains(QStringLiteral("Periksa Data Modal (11 barang)")));
    QVERIFY(t.contains(QStringLiteral("Modal barang berikut lebih besar dari harga jualnya, sehingga menekan laba "
                                      "sebesar Rp 66.000. Laba kotor di atas belum bisa dipercaya sebelum data ini "
                                      "diperbaiki.")));
    QVERIFY(t.contains(QStringLiteral("...dan 3 barang lain.")));
    QVERIFY(t.contains(QStringLiteral("Barang 8 (DUS) • terjual 1")));
    QVERIFY(!t.contains(QStringLiteral("Barang 9 (DUS) • terjual 1")));
    QVERIFY(
        t.contains(QStringLiteral("Catatan: setelah modal barang diperbaiki, transaksi lama tetap memakai modal yang "
                                  "tersimpan saat itu, jadi laporan periode lama baru berubah kalau modal "
                                  "transaksinya dihitung ulang.")));

    // An empty list removes the card outright, not just its rows.
    s.controller()->anomaliModal.set({});
    QVERIFY(!s.findChild<QWidget *>("kartuAnomali"));
}

void TestReportsScreen::warningTexts_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QStringList>("lines");

    // Each row pairs one entry with the lines it should produce. The quantity 1.5 is written with
    // two decimals ("1.50") and the whole 3 with none. A factor of 1 drops the "(modal dasar … x
    // isi …)" part, and 2.5 keeps its one decimal.
    QTest::newRow("decimal qty, package")
        << entri("Mie", 1.5, 12, 6000)
        << QStringList{"Mie (DUS) • terjual 1.50", "Modal Rp 24.000 per DUS, harga jual Rp 20.000  (modal dasar "
                                                   "Rp 2.000 x isi 12)"};
    QTest::newRow("whole qty, base unit")
        << entri("Mie", 3, 1, 6000)
        << QStringList{"Mie (DUS) • terjual 3", "Modal Rp 24.000 per DUS, harga jual Rp 20.000"};
    QTest::newRow("decimal factor") << entri("Mie", 2, 2.5, 6000)
                                    << QStringList{"Mie (DUS) • terjual 2",
                                                   "Modal Rp 24.000 per DUS, harga jual Rp 20.000  (modal dasar "
                                                   "Rp 2.000 x isi 2.5)"};
    // A suggestion adds a third line naming the suggested base-unit cost. When the base unit is an
    // empty string, the text says "satuan dasar" in place of a unit name.
    QTest::newRow("suggestion") << entri("Teh", 1, 12, 6000, 5000.0)
                                << QStringList{
                                       "Teh (DUS) • terjual 1",
                                       "Modal Rp 24.000 per DUS, harga jual Rp 20.000  (modal dasar Rp 2.000 x "
                                       "isi 12)",
                                       "Kemungkinan angka modal diisi per DUS, bukan per PCS. Modal per PCS yang "
                                       "masuk akal sekitar Rp 5.000."};
    QTest::newRow("suggestion, no base unit")
        << entri("Teh", 1, 12, 6000, 5000.0, QString())
        << QStringList{"Teh (DUS) • terjual 1",
                       "Modal Rp 24.000 per DUS, harga jual Rp 20.000  (modal dasar Rp 2.000 x isi 12)",
                       "Kemungkinan angka modal diisi per DUS, bukan per satuan dasar. Modal per satuan dasar yang "
                       "masuk akal sekitar Rp 5.000."};
}

void TestReportsScreen::warningTexts()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QStringList, lines);
    // teksAnomali is static, so the texts are checked without a screen or a database.
    const QStringList t = ReportsScreen::teksAnomali({entry});
    // The output has two lines before the entries and one after them. Only the middle slice,
    // starting at index 2, belongs to this entry.
    QCOMPARE(t.size(), 2 + lines.size() + 1);
    QCOMPARE(t.mid(2, lines.size()), lines);
}

void TestReportsScreen::caption_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QString>("caption");
    QTest::newRow("today") << "Hari Ini"
                           << "15 Mar 2026";
    QTest::newRow("month") << "Bulan Ini"
                           << "March 2026";
    QTest::newRow("year") << "Tahun Ini"
                          << "Tahun 2026";
    QTest::newRow("all") << "Semua"
                         << "Semua Riwayat Transaksi";
    // With no chosen range, "Pilih Tanggal" is captioned with the date of the given now, like
    // "Hari Ini". A range set on the screen gets its own caption, as dateRangeChosenOrCancelled
    // checks.
    QTest::newRow("range shows today") << "Pilih Tanggal"
                                       << "15 Mar 2026";
}

void TestReportsScreen::caption()
{
    QFETCH(QString, periode);
    // QTEST fetches the "caption" column itself and compares it with the function's result, so no
    // QFETCH is needed for it.
    QTEST(ReportsScreen::keteranganPeriode(periode, sekarang()), "caption");
}

void TestReportsScreen::periodChosenByKeys()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsScreen s(true);
    QVERIFY(dimuat());
    // Key clicks need a shown, exposed window, unlike the tests that only read labels.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    auto *combo = s.findChild<QComboBox *>("comboPeriode");
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->currentText(), QStringLiteral("Hari Ini"));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    // The controller's period changes as soon as the key is handled, before the load it starts has
    // finished; dimuat() is waited on afterwards for the figures.
    QCOMPARE(s.controller()->periode.get(), QStringLiteral("Bulan Ini"));
    QVERIFY(dimuat());
    // With the clock fixed, the fixture's sales give 2 in "Hari Ini", 3 in "Bulan Ini" and 4 in
    // "Tahun Ini".
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("3 Nota"));
    QCOMPARE(s.findChild<QLabel *>("labelKeterangan")->text(), QStringLiteral("March 2026"));
    QTest::keyClick(combo, Qt::Key_Down);
    QVERIFY(dimuat());
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("4 Nota"));
    QCOMPARE(s.findChild<QLabel *>("labelKeterangan")->text(), QStringLiteral("Tahun 2026"));
}

void TestReportsScreen::dateRangeChosenOrCancelled()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsScreen s(true);
    QVERIFY(dimuat());
    auto *combo = s.findChild<QComboBox *>("comboPeriode");
    s.controller()->changePeriode(QStringLiteral("Bulan Ini"));
    QVERIFY(dimuat());

    int asked = 0;
    // Swaps the range picker for a function that counts calls and cancels, so no dialog opens.
    s.setPilihRentang([&] {
        ++asked;
        return std::optional<std::pair<QDate, QDate>>();
    });
    // setCurrentIndex alone does not emit activated; the screen reacts to activated, so the test
    // emits it by hand as a user's pick would. Index 3 is the entry that asks for a range.
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    QVERIFY(dimuat());
    QCOMPARE(asked, 1);
    // A cancelled pick leaves the controller on its old period and puts the combo back on it, so
    // the box never shows a period whose figures are not loaded.
    QCOMPARE(s.controller()->periode.get(), QStringLiteral("Bulan Ini"));
    QCOMPARE(combo->currentText(), QStringLiteral("Bulan Ini"));
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("3 Nota"));
    QCOMPARE(s.findChild<QLabel *>("labelKeterangan")->text(), QStringLiteral("March 2026"));

    // A one-day range, 2 to 2 March, holds 1 sale.
    s.setPilihRentang([] { return std::make_optional(std::make_pair(QDate(2026, 3, 2), QDate(2026, 3, 2))); });
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    QVERIFY(dimuat());
    QCOMPARE(s.controller()->periode.get(), QStringLiteral("Pilih Tanggal"));
    QCOMPARE(s.controller()->tanggalMulai.get()->date(), QDate(2026, 3, 2));
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("1 Nota"));
    // The caption names the chosen days, not today.
    QCOMPARE(s.findChild<QLabel *>("labelKeterangan")->text(), QStringLiteral("02 Mar 2026"));

    // Choosing the range again asks again, even though it is the period already shown.
    s.setPilihRentang([&] {
        ++asked;
        return std::make_optional(std::make_pair(QDate(2026, 1, 1), QDate(2026, 3, 15)));
    });
    // The combo is already on index 3 here, so only the activated signal is sent; the picker must
    // be asked even though the selected entry did not change.
    emit combo->activated(3);
    QVERIFY(dimuat());
    QCOMPARE(asked, 2);
    // The range 1 January to 15 March holds 4 sales.
    QCOMPARE(nilai(&s, "kartuNota"), QStringLiteral("4 Nota"));
}

void TestReportsScreen::dateRangePicker()
{
    TestEnv env;
    // The first two dates bound the calendar; the picker starts with no range, so Save is off.
    DateRangeDialog d(QDate(2020, 1, 1), QDate(2026, 3, 15), QColor("#6D28D9"));
    QVERIFY(!d.tombolSimpan()->isEnabled());
    QVERIFY(!d.rentang());
    QCOMPARE(d.kalender()->maximumDate(), QDate(2026, 3, 15));
    QCOMPARE(d.kalender()->minimumDate(), QDate(2020, 1, 1));

    // One day only sets the start. The range and Save come only with a second day on or after it.
    d.pilih(QDate(2026, 3, 10));
    QVERIFY(!d.tombolSimpan()->isEnabled());
    d.pilih(QDate(2026, 3, 12));
    QCOMPARE(d.rentang()->first, QDate(2026, 3, 10));
    QCOMPARE(d.rentang()->second, QDate(2026, 3, 12));
    QVERIFY(d.tombolSimpan()->isEnabled());
    // A third day starts a new range; a day before the start moves the start.
    d.pilih(QDate(2026, 3, 5));
    QVERIFY(!d.rentang());
    d.pilih(QDate(2026, 3, 1));
    d.pilih(QDate(2026, 3, 1));
    QCOMPARE(d.rentang()->first, QDate(2026, 3, 1));
    QCOMPARE(d.rentang()->second, QDate(2026, 3, 1));

    // Enter on the calendar picks the selected day; Batal answers nothing.
    std::optional<std::pair<QDate, QDate>> hasil{std::make_pair(QDate(), QDate())};
    saatModal<DateRangeDialog>([](DateRangeDialog *dlg) {
        dlg->kalender()->setSelectedDate(QDate(2026, 2, 3));
        QWidget *view = dlg->kalender()->findChild<QAbstractItemView *>();
        view->setFocus();
        // Return twice on the same day makes a one-day range and turns Save on; Batal then closes
        // with no answer anyway.
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(dlg->tombolSimpan()->isEnabled());
        QTest::mouseClick(dlg->tombolBatal(), Qt::LeftButton);
    });
    hasil = DateRangeDialog::tanya(QDate(2020, 1, 1), QDate(2026, 3, 15), QColor("#6D28D9"), nullptr);
    QVERIFY(!hasil);

    saatModal<DateRangeDialog>([](DateRangeDialog *dlg) {
        dlg->kalender()->setSelectedDate(QDate(2026, 2, 3));
        QWidget *view = dlg->kalender()->findChild<QAbstractItemView *>();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        // Right moves the selection one day, so the range becomes 3 to 4 February.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        QTest::mouseClick(dlg->tombolSimpan(), Qt::LeftButton);
    });
    hasil = DateRangeDialog::tanya(QDate(2020, 1, 1), QDate(2026, 3, 15), QColor("#6D28D9"), nullptr);
    QVERIFY(hasil);
    QCOMPARE(hasil->first, QDate(2026, 2, 3));
    QCOMPARE(hasil->second, QDate(2026, 2, 4));
}

void TestReportsScreen::loadingShowsOnlyProgress()
{
    TestEnv env;
    ReportsScreen s(true);
    QVERIFY(dimuat());
    // The body is the screen's only QStackedWidget; its current page's object name tells which
    // state is shown.
    auto *body = s.findChild<QStackedWidget *>();
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("isiLaporan"));
    // Setting isLoading by hand switches pages at once, with no real load. The period combo stays
    // usable during a load, so the user can pick another period.
    s.controller()->isLoading.set(true);
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("memuatLaporan"));
    QVERIFY(s.findChild<QComboBox *>("comboPeriode")->isEnabled());
    s.controller()->isLoading.set(false);
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("isiLaporan"));
}

void TestReportsScreen::failedLoadShowsTheReasonInPlaceOfFigures()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    ReportsScreen s(true);
    auto *body = s.findChild<QStackedWidget *>();
    // The hook runs before each read; throwing a DbError on any query that touches
    // table_detail_transaksi makes the load fail partway.
    DatabaseHelper::instance().database().readerHook = [](const QString &sql) {
        if (sql.contains(QLatin1String("table_detail_transaksi")))
            throw DbError(QStringLiteral("database disk image is malformed"), 11);
    };
    s.controller()->changePeriode(QStringLiteral("Semua"));
    QVERIFY(dimuat());
    // The hook is cleared before the checks, so a failing check does not leave later loads broken.
    DatabaseHelper::instance().database().readerHook = {};
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("gagalLaporan"));
    // The raw database message is shown in a form meant for the user, not as it was thrown.
    QCOMPARE(s.findChild<QLabel *>("labelGagalMuat")->text(),
             QStringLiteral("Laporan gagal dimuat: file database rusak"));
    // The next good load brings back the figures page, so the failed state does not stick.
    s.controller()->changePeriode(QStringLiteral("Hari Ini"));
    QVERIFY(dimuat());
    QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("isiLaporan"));
}

void TestReportsScreen::backArrow()
{
    TestEnv env;
    {
        // Built with false and no MainController registered, the back arrow pops the navigation
        // stack once.
        ReportsScreen s(false);
        QTest::mouseClick(s.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
        QCOMPARE(env.nav.calls.size(), 1);
        QCOMPARE(env.nav.calls[0].op, QStringLiteral("pop"));
    }
    // Built with true and a registered MainController on the reports tab, the back arrow switches
    // the tab to home. The call count stays at 1, from the first block, so this path does not pop.
    auto *main = Registry::put<MainController>();
    main->currentTab.set(MainController::TabLaporan);
    ReportsScreen s(true);
    QVERIFY(dimuat());
    QTest::mouseClick(s.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QCOMPARE(main->currentTab.get(), int(MainController::TabHome));
    QCOMPARE(env.nav.calls.size(), 1);
}

void TestReportsScreen::controllerKeptAcrossBuilds()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    auto *owner = new QWidget;
    // The first screen is parented to owner, so deleting owner is what destroys it.
    auto *first = new ReportsScreen(true, owner);
    QVERIFY(dimuat());
    first->controller()->changePeriode(QStringLiteral("Semua"));
    QVERIFY(dimuat());
    ReportsScreen second(true);
    QVERIFY(dimuat());
    // A second screen finds the controller already registered and shares it. It shows that
    // controller's current period and figures ("Semua", 5 sales) instead of resetting to "Hari
    // Ini".
    QCOMPARE(second.controller(), first->controller());
    QCOMPARE(second.findChild<QComboBox *>("comboPeriode")->currentText(), QStringLiteral("Semua"));
    QCOMPARE(nilai(&second, "kartuNota"), QStringLiteral("5 Nota"));
    delete owner; // the first screen's life ends the controller's
    // The controller goes with the screen that made it even while the second screen still uses it;
    // second must not touch its controller after this.
    QVERIFY(!Registry::isRegistered<ReportsController>());
}

void TestReportsScreen::shareDialogPreviewAndImage()
{
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    // The empty address and the phone set here are expected in the preview as "WA: 0812" with no
    // address line.
    db().execute("UPDATE table_pengaturan SET nama_toko = 'Toko Maju', alamat_toko = '', no_wa_toko = '0812'");
    ReportsScreen s(true);
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));

    QStringList preview;
    bool opened = false;
    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        opened = true;
        QVERIFY(siap(dlg));
        // Captured before the period changes, so the checks after the dialog closes are on the
        // "Hari Ini" preview.
        preview = labelTexts(dlg->pratinjau());
        // The figures follow the controller while the dialog is open.
        s.controller()->changePeriode(QStringLiteral("Semua"));
        QVERIFY(dimuat());
        QCOMPARE(dlg->findChild<QLabel *>("pratinjauPeriode")->text(), QStringLiteral("Periode: Semua"));
        QCOMPARE(dlg->findChild<QLabel *>("nilai_Transaksi")->text(), QStringLiteral("5 Nota"));
        // The image is saved under the period shown when the click happens, hence
        // Laporan_Semua.png and not Hari Ini.
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolKirimJpg"), Qt::LeftButton);
        QVERIFY(dlg->isVisible()); // outputs leave the dialog open
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolTutup"), Qt::LeftButton);
    });
    // The handler above is already queued; this click opens the dialog and blocks until the
    // handler closes it.
    QTest::mouseClick(s.findChild<QToolButton *>("tombolBagikan"), Qt::LeftButton);
    QVERIFY(opened);
    QVERIFY(preview.contains(QStringLiteral("TOKO MAJU")));
    QVERIFY(preview.contains(QStringLiteral("WA: 0812")));
    QVERIFY(preview.contains(QStringLiteral("Periode: Hari Ini")));
    // The date and time shown come from the pinned clock, not from the system.
    QVERIFY(preview.contains(QStringLiteral("15-03-2026")));
    QVERIFY(preview.contains(QStringLiteral("10:30")));
    QVERIFY(preview.contains(QStringLiteral("Rp 180.000")));
    QVERIFY(preview.contains(QStringLiteral("2 Nota")));
    QVERIFY(preview.contains(QStringLiteral("Rp 175.000")));
    QVERIFY(preview.contains(QStringLiteral("Digenerate oleh Tendrel")));

    const QString path = QDir(Paths::documentsDir()).filePath(QStringLiteral("Laporan_Semua.png"));
    QImage img(path, "PNG");
    QVERIFY(!img.isNull());
    QVERIFY(img.width() >= 3 * 300); // drawn at three pixels per point
    QVERIFY(env.hasSnack(QStringLiteral("Sukses!"), QStringLiteral("Laporan JPG disimpan di folder Documents: "
                                                                   "Laporan_Semua.png")));
}

void TestReportsScreen::shareDialogWhatsapp()
{
    TestEnv env;
    Clock::set(sekarang());
    ReportsScreen s(true);
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));

    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        QVERIFY(siap(dlg));
        saatModal<ReportWaPrompt>([](ReportWaPrompt *prompt) {
            // The number prompt is a second modal opened from inside the share dialog's handler,
            // so its handler is queued before the click that opens it.
            auto *field = prompt->findChild<QLineEdit *>("fieldNomorWa");
            QCOMPARE(field->placeholderText(), QStringLiteral("Contoh: 081234567890 (Nomor WA Tujuan)"));
            // "0812-777" is sent as phone=62812777: the dash is dropped and the leading 0 becomes
            // 62.
            QTest::keyClicks(field, "0812-777");
            QTest::mouseClick(prompt->findChild<QPushButton *>("tombolKirimWa"), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolTeks"), Qt::LeftButton);
        QCOMPARE(env.openedUrls.size(), 1);

        // Closed by a click beside its card: nothing is sent.
        saatModal<ReportWaPrompt>(
            [](ReportWaPrompt *prompt) { QTest::mouseClick(prompt, Qt::LeftButton, {}, QPoint(2, 2)); });
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolTeks"), Qt::LeftButton);
        QCOMPARE(env.openedUrls.size(), 1);
        // Escape closes the share dialog; only then does the outer click on tombolBagikan return.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QTest::mouseClick(s.findChild<QToolButton *>("tombolBagikan"), Qt::LeftButton);
    QCOMPARE(env.openedUrls.size(), 1);
    const QString url = QString::fromUtf8(env.openedUrls[0].toEncoded());
    QVERIFY(url.startsWith(QStringLiteral("whatsapp://send?phone=62812777&text=")));
    QVERIFY(url.contains(QStringLiteral("Periode%3A%20Hari%20Ini")));
}

void TestReportsScreen::shareDialogPrints()
{
    // Local fake port that records the page size of each print, so the test can check the paper
    // width.
    struct Printer : DesktopPrintHelper::Port {
        QList<QPageSize> sizes;
        QList<PrinterEntry> printers() override { return {PrinterEntry{QStringLiteral("Kasir"), true}}; }
        bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &size) override
        {
            sizes << size;
            return true;
        }
        std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &) override { return std::nullopt; }
        void printDialog(const PrintDocument &, const QString &) override {}
    } printer;
    TestEnv env;
    DesktopPrintHelper::setPort(&printer);
    // Naming the fake's printer in the saved preference makes the print go straight to it, with no
    // chooser.
    Preferences::setValue(DesktopPrintHelper::kPrefKey, QStringLiteral("Kasir"));
    ReportsScreen s(true);
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        QVERIFY(siap(dlg));
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolThermal"), Qt::LeftButton);
        QCOMPARE(printer.sizes.size(), 1);
        QVERIFY(dlg->isVisible());
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QTest::mouseClick(s.findChild<QToolButton *>("tombolBagikan"), Qt::LeftButton);
    // The port is cleared before the checks, so a failing check cannot leave it pointing at this
    // stack object.
    DesktopPrintHelper::setPort(nullptr);
    QCOMPARE(printer.sizes.size(), 1);
    QCOMPARE(printer.sizes[0].size(QPageSize::Millimeter).width(), 57.0); // the seeded "58"
    // No snack is shown after a print that went through.
    QVERIFY(env.snacks.isEmpty());
}

void TestReportsScreen::shareDialogCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("click outside") << "outside";
    QTest::newRow("close button") << "button";
}

void TestReportsScreen::shareDialogCloses()
{
    QFETCH(QString, how);
    TestEnv env;
    ReportsScreen s(true);
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    bool closed = false;
    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        if (how == QLatin1String("escape"))
            QTest::keyClick(dlg, Qt::Key_Escape);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(dlg->findChild<QPushButton *>("tombolTutup"), Qt::LeftButton);
        // Read right after the action inside the handler, so only a close caused by that action
        // counts.
        closed = !dlg->isVisible();
    });
    QTest::mouseClick(s.findChild<QToolButton *>("tombolBagikan"), Qt::LeftButton);
    QVERIFY(closed);
}

void TestReportsScreen::outputsCarryOnlyThePeriodShown_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("state");
    // Four outputs times four load states gives 16 rows.
    for (const char *output : {"print", "png", "whatsapp", "preview"})
        for (const char *state : {"loaded", "loading", "failed", "overtaken"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(output, state))) << output << state;
}

// The dialog is open on "Hari Ini" (2 sales) when "Semua" (5) is chosen. Until its figures are
// in, nothing leaves the dialog and its preview shows no figures; once they are, what leaves is
// "Semua" with its own figures.
void TestReportsScreen::outputsCarryOnlyThePeriodShown()
{
    QFETCH(QString, output);
    QFETCH(QString, state);
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    RecordingPrinter printer;
    DesktopPrintHelper::setPort(&printer);
    Preferences::setValue(DesktopPrintHelper::kPrefKey, QStringLiteral("Kasir"));
    // Shared flags, so the hook keeps them alive on the loader thread after this frame ends. held
    // makes each read wait; failing makes reads of table_detail_transaksi throw.
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto failing = std::make_shared<std::atomic<bool>>(false);
    db().readerHook = [held, failing](const QString &sql) {
        if (failing->load() && sql.contains(QLatin1String("table_detail_transaksi")))
            throw DbError(QStringLiteral("database disk image is malformed"), 11);
        while (held->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Runs on any exit, a failed check included: it releases waiting reads, removes the hook and
    // the fake port, so later tests get a normal database.
    auto restore = qScopeGuard([held] {
        held->store(false);
        db().readerHook = {};
        DesktopPrintHelper::setPort(nullptr);
    });
    ReportsScreen s(true);
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    ReportsController *c = s.controller();
    auto *share = s.findChild<QToolButton *>("tombolBagikan");
    const QString png = QDir(Paths::documentsDir()).filePath(QStringLiteral("Laporan_Semua.png"));

    // Counts what left the dialog for the chosen output: prints made, the image file's presence,
    // URLs opened, or for the preview the visible labels that hold " Nota" (1 for the loaded
    // report).
    const auto sent = [&](ReportShareDialog *dlg) -> int {
        if (output == QLatin1String("print"))
            return printer.printed;
        if (output == QLatin1String("png"))
            return QFile::exists(png) ? 1 : 0;
        if (output == QLatin1String("whatsapp"))
            return int(env.openedUrls.size());
        return shownTexts(dlg).filter(QStringLiteral(" Nota")).size();
    };
    // Presses the output's button; the preview has none. With alsoThroughTheController, it also
    // calls the controller's own output methods, to check that they refuse too and not just the
    // disabled buttons.
    const auto send = [&](ReportShareDialog *dlg, bool alsoThroughTheController) {
        const char *button = output == QLatin1String("print")      ? "tombolThermal"
                             : output == QLatin1String("png")      ? "tombolKirimJpg"
                             : output == QLatin1String("whatsapp") ? "tombolTeks"
                                                                   : nullptr;
        if (!button)
            return;
        QTest::mouseClick(dlg->findChild<QPushButton *>(button), Qt::LeftButton);
        if (!alsoThroughTheController)
            return;
        if (output == QLatin1String("print"))
            c->cetakLaporanDesktop();
        else if (output == QLatin1String("png"))
            c->prosesKirimJPG(dlg->gambarPratinjau(), c->periode.get());
        else
            c->kirimTeksWAHybrid(c->generateTeksLaporan(),
                                 [] { return std::optional<QString>(QStringLiteral("0812")); });
    };

    bool checked = false;
    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        // Releases held reads before closing, so a background load is not left waiting when the
        // dialog goes, even after a failed check.
        auto close = qScopeGuard([dlg, held] {
            held->store(false);
            dlg->reject();
        });
        // Replaces the number prompt with a fixed answer, so the WhatsApp output opens no modal.
        dlg->setPromptNomor([] { return std::optional<QString>(QStringLiteral("0812")); });
        QVERIFY(siap(dlg));
        QCOMPARE(sent(dlg), output == QLatin1String("preview") ? 1 : 0);

        if (state == QLatin1String("loaded")) {
            c->changePeriode(QStringLiteral("Semua"));
            QVERIFY(dimuat());
        } else {
            // "loading" and "overtaken" hold every read, so the load for "Semua" stays pending.
            // "failed" holds nothing but makes the load throw, so it finishes at once with an
            // error.
            held->store(state != QLatin1String("failed"));
            failing->store(state == QLatin1String("failed"));
            // In "overtaken" a second change follows the first while both are held; the result
            // must be the later period, "Semua", never "Tahun Ini".
            if (state == QLatin1String("overtaken"))
                c->changePeriode(QStringLiteral("Tahun Ini"));
            c->changePeriode(QStringLiteral("Semua"));
            if (state == QLatin1String("failed"))
                QVERIFY(dimuat());
            else
                QTest::qWait(50);

            const QString why = state == QLatin1String("failed")
                                    ? QStringLiteral("Laporan gagal dimuat: file database rusak")
                                    : QStringLiteral("Laporan masih dimuat");
            for (const char *name : {"tombolThermal", "tombolKirimJpg", "tombolTeks"}) {
                auto *b = dlg->findChild<QPushButton *>(name);
                QVERIFY2(!b->isEnabled(), name);
                QCOMPARE(b->toolTip(), why);
            }
            // The share button is off while a load is pending but stays on after a failure.
            QCOMPARE(share->isEnabled(), state == QLatin1String("failed"));
            if (state != QLatin1String("failed"))
                QCOMPARE(share->toolTip(), QStringLiteral("Laporan masih dimuat"));
            QVERIFY2(shownTexts(dlg).contains(why), qPrintable(shownTexts(dlg).join('|')));
            QVERIFY2(shownTexts(dlg).filter(QStringLiteral("Rp ")).isEmpty(), qPrintable(shownTexts(dlg).join('|')));
            send(dlg, true);
            // Neither the buttons nor the direct controller calls sent anything while the shown
            // figures did not belong to the chosen period.
            QCOMPARE(sent(dlg), 0);

            held->store(false);
            if (state == QLatin1String("failed")) {
                failing->store(false);
                // A failed load does not retry on its own, so "Semua" is asked again once reads
                // work.
                c->changePeriode(QStringLiteral("Semua"));
            }
            QVERIFY(dimuat());
            QVERIFY(share->isEnabled());
        }

        QVERIFY(siap(dlg));
        send(dlg, false);
        // Exactly one output, so nothing sent earlier was queued and let out later.
        QCOMPARE(sent(dlg), 1);
        const QStringList shown = shownTexts(dlg);
        QVERIFY2(shown.contains(QStringLiteral("Periode: Semua")), qPrintable(shown.join('|')));
        QVERIFY2(shown.contains(QStringLiteral("5 Nota")), qPrintable(shown.join('|')));
        if (output == QLatin1String("whatsapp")) {
            const QString url = QString::fromUtf8(env.openedUrls.first().toEncoded());
            QVERIFY2(url.contains(QStringLiteral("Periode%3A%20Semua")), qPrintable(url));
            // The text sent names the period and carries its own count of 5, not the 2 of "Hari
            // Ini".
            QVERIFY2(url.contains(QStringLiteral("Total%20Nota%3A%205%0A")), qPrintable(url));
        }
        checked = true;
    });
    QTest::mouseClick(share, Qt::LeftButton);
    QVERIFY(checked);
    // Run after the dialog closed, so no held or pending load is still running into the next test.
    QVERIFY(dimuat()); // no load outlives the test
}

void TestReportsScreen::shopProfileIsReadOffTheWindowThread_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("closedWhileHeld");
    QTest::newRow("held briefly") << 300 << false;
    // The hold outlasts Database::kBusyTimeoutMs by 500 ms; the profile must still show after a
    // wait longer than one busy timeout.
    QTest::newRow("held past one busy wait") << Database::kBusyTimeoutMs + 500 << false;
    // The dialog and the page close while the file is still held.
    QTest::newRow("closed while held") << 300 << true;
}

// Another program holds the file while the dialog opens: the dialog is there at once, the
// window keeps running, and the shop's own profile shows once the file is free.
void TestReportsScreen::shopProfileIsReadOffTheWindowThread()
{
    QFETCH(int, holdMs);
    QFETCH(bool, closedWhileHeld);
    TestEnv env;
    Clock::set(sekarang());
    empatHari();
    db().execute("UPDATE table_pengaturan SET nama_toko = 'Toko Maju', alamat_toko = 'Jl. Melati 5', "
                 "no_wa_toko = '0812'");
    auto screen = std::make_unique<ReportsScreen>(true);
    ReportsScreen &s = *screen;
    QVERIFY(dimuat());
    s.resize(900, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));

    // Another program holds the file: the background read of the profile waits until it lets
    // go (the file keeps a write-ahead log, where no writer holds a reader back, so the wait is
    // made on the reader's own connection, before each of its statements).
    auto held = std::make_shared<std::atomic<bool>>(true);
    // Set once the page goes: the read still waiting gives up, as a busy wait that is told to
    // stop does.
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    // A read on the window's thread would freeze the window for as long as the file is held:
    // noted, and let through, so the test fails instead of hanging.
    auto onWindowThread = std::make_shared<std::atomic<bool>>(false);
    // The hook runs before every read. While held, a read on the window's thread is recorded and
    // let through at once. Any other thread waits in 5 ms steps until release, and throws
    // "database is locked" once givenUp is set.
    db().readerHook = [held, givenUp, onWindowThread](const QString &) {
        if (held->load() && QThread::currentThread() == qApp->thread()) {
            onWindowThread->store(true);
            return;
        }
        while (held->load()) {
            if (givenUp->load())
                throw DbError(QStringLiteral("database is locked"));
            QThread::msleep(5);
        }
    };
    const auto release = [held] { held->store(false); };
    // Releases the hold on any exit, so a waiting background read cannot outlive a failed check.
    auto letGo = qScopeGuard(release);

    bool opened = false;
    QStringList shown;
    saatModal<ReportShareDialog>([&](ReportShareDialog *dlg) {
        auto close = qScopeGuard([dlg] { dlg->reject(); });
        opened = true;
        // The dialog opens at once with a loading text in place of the shop name, and the print
        // output stays off until the profile arrives.
        QCOMPARE(dlg->findChild<QLabel *>("pratinjauNamaToko")->text(), QStringLiteral("Memuat profil toko..."));
        QVERIFY(!dlg->findChild<QPushButton *>("tombolThermal")->isEnabled());
        // The window answers while the file is held.
        QTest::qWait(holdMs);
        // Returning here leaves the file held; the guard above closes the dialog while the profile
        // read is still waiting.
        if (closedWhileHeld)
            return;
        release();
        QVERIFY(siap(dlg));
        shown = shownTexts(dlg);
    });
    QTest::mouseClick(s.findChild<QToolButton *>("tombolBagikan"), Qt::LeftButton);
    QVERIFY(opened);
    // Checked on every row: no profile read ran on the window's thread while the file was held.
    QVERIFY(!onWindowThread->load());
    if (closedWhileHeld) {
        // The read still waiting for the file is given up: the report's page goes at once, not
        // after the busy wait a retried read would sit through.
        QElapsedTimer closing;
        closing.start();
        // givenUp is set before the screen is destroyed, so the waiting read throws and ends; the
        // page must be gone in less than one busy timeout.
        givenUp->store(true);
        screen.reset();
        QVERIFY2(closing.elapsed() < Database::kBusyTimeoutMs, qPrintable(QString::number(closing.elapsed())));
        release();
        return;
    }
    // Once the file is free the preview shows the shop's own name (in capitals), address and
    // phone.
    QVERIFY2(shown.contains(QStringLiteral("TOKO MAJU")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("Jl. Melati 5")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("WA: 0812")), qPrintable(shown.join('|')));
}

// The test class declares Q_OBJECT inside this .cpp, so its moc output must be included here for
// the slots to be found.
QTEST_MAIN(TestReportsScreen)
#include "test_reports_screen.moc"
