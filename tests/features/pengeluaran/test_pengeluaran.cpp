/*
 * Exercises the expense feature end to end: the controller's static parser and formatter, its add
 * and load steps against the database, the list screen with its cards, the add dialog driven by
 * keys and clicks, and the shared controller inside the full app window. Each test makes its own
 * TestEnv first, and the checks read the snacks, console lines and navigation calls it records.
 * Helpers write expense rows straight into table_pengeluaran without the controller, and read what
 * the screen shows through the object names of its cards and labels. Fault hooks on the background
 * writer and on the database are set for one call and cleared right after, so later steps run
 * without them.
 */
#include "core/database/penulis_latar.h"
#include "../shift/test_shift_fixture.h"
#include "app/tillora_app.h"
#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/screens/home_screen.h"
#include "features/dashboard/screens/home_widgets.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/pengeluaran/controllers/pengeluaran_controller.h"
#include "features/pengeluaran/screens/pengeluaran_screen.h"
#include "features/pengeluaran/screens/tambah_pengeluaran_dialog.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/currency_line_edit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QCoroTask>
#include <QtTest>

namespace {

// Every helper and test goes through the database owned by the DatabaseHelper singleton, the same
// one the controller reads, so rows written here show up in its list.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// Inserts one expense row directly, without the controller's checks. created_at copies tanggal,
// and tenant and device are the fixed "t" and "d". deletedAt defaults to an empty QVariant, so a
// row is marked deleted only when a value is passed.
void catat(const QString &id, const QString &tanggal, const QString &keterangan, double nominal,
           const QVariant &deletedAt = {})
{
    db().insert(QStringLiteral("table_pengeluaran"), {{"id", id},
                                                      {"id_tenant", "t"},
                                                      {"id_device", "d"},
                                                      {"tanggal", tanggal},
                                                      {"keterangan", keterangan},
                                                      {"nominal", nominal},
                                                      {"created_at", tanggal},
                                                      {"deleted_at", deletedAt}});
}

// Counts every row in the table, including rows with deleted_at set, because the query has no
// condition.
int jumlahBaris()
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_pengeluaran")).toInt();
}

// Collects the text of the label named name from each widget named kartuPengeluaran, in the order
// findChildren yields them. Every card is expected to hold such a label, since the result of
// findChild is used directly.
QStringList teksKartu(QWidget *screen, const QString &name)
{
    QStringList out;
    for (QWidget *card : screen->findChildren<QWidget *>(QStringLiteral("kartuPengeluaran")))
        out << card->findChild<QLabel *>(name)->text();
    return out;
}

// Returns the page the screen's stacked widget currently shows; this is how the checks tell the
// empty-text page from the page named daftarPengeluaran.
QWidget *halaman(PengeluaranScreen &s)
{
    return s.findChild<QStackedWidget *>()->currentWidget();
}

// Runs `act` on the add dialog once it is up; the dialog is opened by the caller.
void diDialog(std::function<void(TambahPengeluaranDialog *)> act)
{
    // The click that opens the dialog blocks in its modal loop, so the action must be queued
    // before that click. A parentless timer fires every 5 ms inside that loop until the active
    // modal widget is the add dialog. If no such dialog ever comes up, the timer keeps polling.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // qobject_cast yields null for any other modal widget, so those ticks pass without acting.
        if (auto *d = qobject_cast<TambahPengeluaranDialog *>(QApplication::activeModalWidget())) {
            // The timer is stopped and scheduled for deletion before act runs. Because of this the
            // action fires once, even if act spins its own event loop, and the ownerless timer
            // frees itself.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot ending in _data feeds rows to the
// slot of the same name. The slots from emptyListShowsTheText on build real widgets.
class TestPengeluaran : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountText_data();
    void amountText();
    void addRefusesWithoutDescriptionOrAmount_data();
    void addRefusesWithoutDescriptionOrAmount();
    void addStoresOneExpense();
    void failedInsertKeepsTheTypedValues();
    void listHasNoFilterAndIsNewestFirst();
    void failedLoadKeepsTheEarlierList();
    void dateText_data();
    void dateText();
    void expenseLowersTheShiftsExpectedCash();

    void emptyListShowsTheText();
    void cardsShowDescriptionDateAndAmount();
    void longListsBuildCardsAsTheyScroll();
    void addDialogByKeysAndClicks();
    void warningKeepsTheDialogOpen();
    void saveReloadsTheHomeFigures();
    void backArrowClosesOnlyThePushedPage();
    void controllerIsSharedAndLoadsOnce();
    void tabAndHomeMenuPageInTheWindow();
};

// Dots group thousands and a comma marks decimals, so "1.250.000" reads as 1250000 and "2,5" as
// 2.5. Empty text, letters, "inf" and text with a currency symbol all read as 0 rather than
// failing.
void TestPengeluaran::amountText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("grouped") << "25.000" << 25000.0;
    QTest::newRow("millions") << "1.250.000" << 1250000.0;
    QTest::newRow("comma decimal") << "2,5" << 2.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("infinity") << "inf" << 0.0;
    QTest::newRow("with symbol") << "Rp 5.000" << 0.0;
}

void TestPengeluaran::amountText()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // bacaNominal and formatTanggal are static, so these checks need no controller or database.
    QCOMPARE(PengeluaranController::bacaNominal(text), value);
}

// Each row lacks either a real description (empty or only spaces) or a positive number as amount:
// zero, empty, letters or a negative value.
void TestPengeluaran::addRefusesWithoutDescriptionOrAmount_data()
{
    QTest::addColumn<QString>("keterangan");
    QTest::addColumn<QString>("nominal");
    QTest::newRow("blanks only") << "   "
                                 << "25.000";
    QTest::newRow("no description") << ""
                                    << "25.000";
    QTest::newRow("zero") << "Token listrik"
                          << "0";
    QTest::newRow("no amount") << "Token listrik"
                               << "";
    QTest::newRow("not a number") << "Token listrik"
                                  << "abc";
    QTest::newRow("negative") << "Token listrik"
                              << "-5000";
}

void TestPengeluaran::addRefusesWithoutDescriptionOrAmount()
{
    QFETCH(QString, keterangan);
    QFETCH(QString, nominal);
    TestEnv env;
    // The controller is taken from the Registry, which is also how screens and dialogs find it.
    auto *c = Registry::put<PengeluaranController>();
    c->keterangan.set(keterangan);
    c->nominal.set(nominal);
    // QCoro::waitFor drives the coroutine to its end; false means the add was refused before
    // anything was written.
    QVERIFY(!QCoro::waitFor(c->tambahPengeluaran()));
    QVERIFY(env.hasSnack("Peringatan", "Keterangan dan nominal pengeluaran wajib diisi!"));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QCOMPARE(jumlahBaris(), 0);
    // A refused add leaves both typed fields as they were, so the user can correct them.
    QCOMPARE(c->keterangan.get(), keterangan);
    QCOMPARE(c->nominal.get(), nominal);
}

void TestPengeluaran::addStoresOneExpense()
{
    TestEnv env;
    // Fixing the clock makes the stored time exact: 14 Dec 2026 09:05:07.250 is written as
    // "2026-12-14T09:05:07.250", milliseconds included, in both tanggal and created_at.
    // Clock::reset after the add keeps the fixed time from reaching later steps.
    Clock::set(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 250)));
    auto *c = Registry::put<PengeluaranController>();
    // The list is read as soon as the controller exists, and the table starts empty.
    QVERIFY(c->daftar.get().isEmpty());
    // The surrounding spaces are trimmed before storing, giving the "Beli Token Listrik" checked
    // below.
    c->keterangan.set("  Beli Token Listrik  ");
    c->nominal.set("25.000");
    QVERIFY(QCoro::waitFor(c->tambahPengeluaran()));
    Clock::reset();

    const QList<QVariantMap> rows = db().rawQuery("SELECT * FROM table_pengeluaran");
    QCOMPARE(rows.size(), 1);
    const QVariantMap r = rows.first();
    const QUuid id(r.value("id").toString());
    QVERIFY(!id.isNull());
    // The id is a random, version 4 UUID rather than a counter or a time-based value.
    QCOMPARE(id.version(), QUuid::Random);
    // Tenant and device come from DatabaseHelper::getTenantAndDevice, not from fixed values.
    const QVariantMap identitas = DatabaseHelper::getTenantAndDevice();
    QCOMPARE(r.value("id_tenant"), identitas.value("id_tenant"));
    QCOMPARE(r.value("id_device"), identitas.value("id_device"));
    QCOMPARE(r.value("tanggal").toString(), QString("2026-12-14T09:05:07.250"));
    QCOMPARE(r.value("created_at").toString(), QString("2026-12-14T09:05:07.250"));
    QCOMPARE(r.value("keterangan").toString(), QString("Beli Token Listrik"));
    QCOMPARE(r.value("nominal").toDouble(), 25000.0);
    QVERIFY(r.value("updated_at").isNull());
    QVERIFY(r.value("deleted_at").isNull());
    // A new row starts with is_sync 0 and with updated_at and deleted_at unset.
    QCOMPARE(r.value("is_sync").toInt(), 0);

    QVERIFY(env.hasSnack("Sukses", "Pengeluaran berhasil dicatat"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    // Success clears both input fields for the next entry.
    QVERIFY(c->keterangan.get().isEmpty());
    QVERIFY(c->nominal.get().isEmpty());
    // The list reads again off the window's thread.
    QTRY_COMPARE(c->daftar.get().size(), 1);
    QCOMPARE(c->daftar.get().first().value("id"), r.value("id"));
    // isLoading is back to false once the reload has finished.
    QVERIFY(!c->isLoading.get());
}

void TestPengeluaran::failedInsertKeepsTheTypedValues()
{
    TestEnv env;
    catat("a", "2026-12-01T08:00:00.000", "Sabun", 5000);
    auto *c = Registry::put<PengeluaranController>();
    // hookUji is called for each statement the background writer runs. Throwing for INSERT makes
    // the write fail as a disk error would, while the earlier row stays untouched.
    PenulisLatar::instance().hookUji = [](const QString &sql) {
        if (sql.startsWith("INSERT"))
            throw DbError("disk I/O error");
    };
    c->keterangan.set("Plastik");
    c->nominal.set("12.000");
    QVERIFY(!QCoro::waitFor(c->tambahPengeluaran()));
    PenulisLatar::instance().hookUji = nullptr;
    // The failure shows a red snack with the database's message appended. The typed values and the
    // one listed row are kept.
    QVERIFY(env.hasSnack("Error", "Gagal menyimpan pengeluaran: disk I/O error"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    QCOMPARE(jumlahBaris(), 1);
    QCOMPARE(c->keterangan.get(), QString("Plastik"));
    QCOMPARE(c->nominal.get(), QString("12.000"));
    QCOMPARE(c->daftar.get().size(), 1);
}

void TestPengeluaran::listHasNoFilterAndIsNewestFirst()
{
    TestEnv env;
    // Earlier days and even rows marked deleted are listed, newest first whatever the ids.
    catat("b-id", "2025-01-02T10:00:00.000", "Kemarin dulu", 1000);
    catat("d-id", "2026-12-14T08:00:00.000", "Hari ini", 2000);
    catat("a-id", "2026-12-14T09:00:00.000", "Paling baru", 3000);
    catat("c-id", "2026-06-01T09:00:00.000", "Dihapus", 4000, "2026-06-02T00:00:00.000");
    catat("e-id", "2026-12-14T09:00:00.000", "Paling baru juga", 500); // same moment: written later
    auto *c = Registry::put<PengeluaranController>();
    QStringList ids;
    for (const QVariantMap &r : c->daftar.get())
        ids << r.value("id").toString();
    // The order follows tanggal, newest first. The two 09:00 rows come first, with e-id before
    // a-id even though a-id sorts earlier by id. Then comes the 08:00 row of the same day, then
    // the deleted June row, and the 2025 row last.
    QCOMPARE(ids, QStringList({"e-id", "a-id", "d-id", "c-id", "b-id"}));
}

void TestPengeluaran::failedLoadKeepsTheEarlierList()
{
    TestEnv env;
    catat("a", "2026-12-01T08:00:00.000", "Sabun", 5000);
    auto *c = Registry::put<PengeluaranController>();
    QCOMPARE(c->daftar.get().size(), 1);
    // beforeStatement runs before each statement the Database executes; throwing for SELECT makes
    // the reload fail as a locked database would.
    db().beforeStatement = [](const QString &sql) {
        if (sql.startsWith("SELECT"))
            throw DbError("database is locked");
    };
    // The checks that follow do not wait, so fetchPengeluaran has finished its failed read by the
    // time it returns.
    c->fetchPengeluaran();
    db().beforeStatement = nullptr;
    // A failed load keeps the list shown before, turns loading off and only logs to the console;
    // no snack is raised.
    QCOMPARE(c->daftar.get().size(), 1);
    QVERIFY(!c->isLoading.get());
    QVERIFY(env.console.contains("Gagal memuat pengeluaran: database is locked"));
    QVERIFY(env.snacks.isEmpty());
}

void TestPengeluaran::dateText_data()
{
    // ISO text becomes day, short month name, year, then hours and minutes, with seconds and
    // milliseconds dropped; text without milliseconds is read too. Text that is not ISO is
    // returned unchanged, and a null value gives "".
    QTest::addColumn<QVariant>("tanggal");
    QTest::addColumn<QString>("text");
    QTest::newRow("december") << QVariant("2026-12-14T09:05:00.000") << "14 Des 2026, 09:05";
    QTest::newRow("may, no ms") << QVariant("2026-05-03T21:40:10") << "03 Mei 2026, 21:40";
    QTest::newRow("august") << QVariant("2026-08-17T07:00:00.000") << "17 Agu 2026, 07:00";
    QTest::newRow("not iso") << QVariant("14/12/2026 09:05") << "14/12/2026 09:05";
    QTest::newRow("nothing") << QVariant() << "";
}

void TestPengeluaran::dateText()
{
    QFETCH(QVariant, tanggal);
    QFETCH(QString, text);
    QCOMPARE(PengeluaranController::formatTanggal(tanggal), text);
}

void TestPengeluaran::expenseLowersTheShiftsExpectedCash()
{
    TestEnv env;
    // fx::login and fx::shift come from the shift fixture. The shift opens an hour before now with
    // 100000 as opening cash, so the expense written after it falls inside the shift.
    fx::login("u-budi", "Budi");
    const QString buka = Clock::iso(Clock::now().addSecs(-3600));
    const QVariantMap shift = fx::shift({{"waktu_buka", buka}, {"kas_awal", 100000.0}});
    auto *c = Registry::put<PengeluaranController>();
    c->keterangan.set("Beli galon");
    c->nominal.set("18.000");
    QVERIFY(QCoro::waitFor(c->tambahPengeluaran()));
    // The shift is closed with 82000 counted. Its expenses sum to 18000, so the expected cash is
    // 100000 − 18000 = 82000 and the difference is 0.
    const QVariantMap closed = ShiftService::tutupShift(QString(), shift.value("id").toString(), 0, 82000);
    QCOMPARE(closed.value("pengeluaran").toDouble(), 18000.0);
    QCOMPARE(closed.value("kas_seharusnya").toDouble(), 82000.0);
    QCOMPARE(closed.value("selisih").toDouble(), 0.0);
}

void TestPengeluaran::emptyListShowsTheText()
{
    TestEnv env;
    PengeluaranScreen s;
    // With no rows, the stacked widget shows the page holding the teksKosong label instead of the
    // list.
    auto *text = halaman(s)->findChild<QLabel *>("teksKosong");
    QVERIFY(text);
    QCOMPARE(text->text(), QString("Belum ada catatan pengeluaran hari ini."));
    QVERIFY(s.findChildren<QWidget *>("kartuPengeluaran").isEmpty());
}

void TestPengeluaran::cardsShowDescriptionDateAndAmount()
{
    TestEnv env;
    catat("b", "2025-01-02T10:00:00.000", "Sapu", 15000);
    // "kemarin sore" is stored as tanggal although it is not a date; formatTanggal passes it
    // through unchanged.
    catat("a", "kemarin sore", "Parkir", 2000);
    PengeluaranScreen s;
    QCOMPARE(halaman(s)->objectName(), QString("daftarPengeluaran"));
    // Newest first by the stored text: "kemarin sore" sorts after every date.
    QCOMPARE(teksKartu(&s, "keterangan"), QStringList({"Parkir", "Sapu"}));
    QCOMPARE(teksKartu(&s, "tanggal"), QStringList({"kemarin sore", "02 Jan 2025, 10:00"}));
    // Amounts show the Rp prefix with dots between thousands, so 15000 appears as "Rp 15.000".
    QCOMPARE(teksKartu(&s, "nominal"), QStringList({"Rp 2.000", "Rp 15.000"}));
}

void TestPengeluaran::longListsBuildCardsAsTheyScroll()
{
    TestEnv env;
    // The 150 inserts run in one transaction. The ids are zero-padded to three digits and all rows
    // share one tanggal. Ties are listed latest written first, so "Biaya 149" heads the list.
    db().transaction([] {
        for (int i = 0; i < 150; ++i)
            catat(QStringLiteral("id-%1").arg(i, 3, 10, QLatin1Char('0')), "2026-01-01T08:00:00.000",
                  QStringLiteral("Biaya %1").arg(i), 1000);
    });
    PengeluaranScreen s;
    s.resize(600, 500);
    // The screen must be shown and laid out for the scroll area to have a height; only then does
    // it build the first cards.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const int awal = int(s.findChildren<QWidget *>("kartuPengeluaran").size());
    // Before any scrolling only part of the 150 cards exist: at least one and fewer than all.
    QVERIFY(awal > 0 && awal < 150);
    QCOMPARE(teksKartu(&s, "keterangan").first(), QString("Biaya 149"));
    auto *bar = s.findChild<QScrollArea *>("daftarPengeluaran")->verticalScrollBar();
    // Each round lets pending layout run, then jumps to the bottom so more cards get built. The
    // limit of 10 rounds keeps a stalled build from hanging the run.
    for (int guard = 0; guard < 10 && s.findChildren<QWidget *>("kartuPengeluaran").size() < 150; ++guard) {
        QApplication::processEvents();
        bar->setValue(bar->maximum());
    }
    const QStringList semua = teksKartu(&s, "keterangan");
    QCOMPARE(semua.size(), 150);
    // After the rounds every row has a card, and the earliest written, "Biaya 0", is last.
    QCOMPARE(semua.last(), QString("Biaya 0"));
}

void TestPengeluaran::addDialogByKeysAndClicks()
{
    TestEnv env;
    PengeluaranScreen s;
    s.resize(700, 500);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    auto *fab = s.findChild<QPushButton *>("tombolTambah");
    QCOMPARE(fab->text(), QString("Tambah Pengeluaran"));

    QString shownAmount;
    // The dialog action is queued before the click because the click returns only after the modal
    // dialog has closed.
    diDialog([&shownAmount](TambahPengeluaranDialog *d) {
        QCOMPARE(d->windowTitle(), QString("Tambah Pengeluaran"));
        QVERIFY(d->fieldKeterangan()->text().isEmpty());
        QTest::keyClicks(d->fieldKeterangan(), "Beli Token Listrik");
        // Enter in the description moves on to the amount, it does not save.
        QTest::keyClick(d->fieldKeterangan(), Qt::Key_Return);
        QVERIFY(d->isVisible());
        // Typing "25000" shows "25.000", because the amount field inserts thousands dots while the
        // user types.
        QTest::keyClicks(d->fieldNominal(), "25000");
        shownAmount = d->fieldNominal()->text();
        QTest::mouseClick(d->tombolSimpan(), Qt::LeftButton);
    });
    // This click opens the dialog and blocks until the queued action has saved and closed it.
    QTest::mouseClick(fab, Qt::LeftButton);
    QCOMPARE(shownAmount, QString("25.000"));
    QCOMPARE(db().scalar("SELECT nominal FROM table_pengeluaran").toDouble(), 25000.0);
    // The list reads again off the window's thread.
    QTRY_COMPARE(teksKartu(&s, "keterangan"), QStringList({"Beli Token Listrik"}));
    QCOMPARE(teksKartu(&s, "nominal"), QStringList({"Rp 25.000"}));
    QVERIFY(env.hasSnack("Sukses", "Pengeluaran berhasil dicatat"));

    // Opened again: empty fields; Esc leaves without storing.
    bool kosong = false;
    // On the second opening the fields start empty again after the earlier save. Esc closes the
    // dialog without writing, so the row count stays 1.
    diDialog([&kosong](TambahPengeluaranDialog *d) {
        kosong = d->fieldKeterangan()->text().isEmpty() && d->fieldNominal()->text().isEmpty();
        QTest::keyClicks(d->fieldKeterangan(), "Tidak jadi");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(fab, Qt::LeftButton);
    QVERIFY(kosong);
    QCOMPARE(jumlahBaris(), 1);

    // Enter in the amount field saves.
    diDialog([](TambahPengeluaranDialog *d) {
        // On the third opening, Return in the description moves to the amount and Return there
        // saves and closes the dialog. Afterwards no modal widget is left.
        QTest::keyClicks(d->fieldKeterangan(), "Parkir");
        QTest::keyClick(d->fieldKeterangan(), Qt::Key_Return);
        QTest::keyClicks(d->fieldNominal(), "2000");
        QTest::keyClick(d->fieldNominal(), Qt::Key_Return);
    });
    QTest::mouseClick(fab, Qt::LeftButton);
    QCOMPARE(jumlahBaris(), 2);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPengeluaran::warningKeepsTheDialogOpen()
{
    TestEnv env;
    auto *c = Registry::put<PengeluaranController>();
    // The dialog is built around the registered controller and shown directly, without the screen.
    TambahPengeluaranDialog d(c);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Three spaces count as no description. The save is refused with the orange warning, while the
    // dialog stays open and keeps the grouped "5.000".
    QTest::keyClicks(d.fieldKeterangan(), "   ");
    QTest::keyClicks(d.fieldNominal(), "5000");
    QTest::mouseClick(d.tombolSimpan(), Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(env.hasSnack("Peringatan", "Keterangan dan nominal pengeluaran wajib diisi!"));
    QCOMPARE(d.fieldNominal()->text(), QString("5.000"));
    QCOMPARE(jumlahBaris(), 0);
    // Cancel closes the dialog with QDialog::Rejected and writes nothing.
    QTest::mouseClick(d.tombolBatal(), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(jumlahBaris(), 0);
}

void TestPengeluaran::saveReloadsTheHomeFigures()
{
    TestEnv env;
    // The HomeController is registered first, so the add dialog finds it and reloads its figures
    // after a save attempt.
    auto *home = Registry::put<HomeController>();
    QCOMPARE(home->pengeluaranHariIni.get(), 0.0);
    auto *c = Registry::put<PengeluaranController>();
    TambahPengeluaranDialog d(c);
    d.show();
    // A refused save reloads the figures as well; an expense written meanwhile shows up.
    catat("x", Clock::isoNow(), "Sabun", 4000);
    // With both fields empty the save is refused, yet the figures still reload and pick up the
    // 4000 just written.
    QTest::mouseClick(d.tombolSimpan(), Qt::LeftButton);
    QCOMPARE(home->pengeluaranHariIni.get(), 4000.0);
    QTest::keyClicks(d.fieldKeterangan(), "Token");
    QTest::keyClicks(d.fieldNominal(), "20000");
    QTest::mouseClick(d.tombolSimpan(), Qt::LeftButton);
    // Written off the window's thread: the button waits meanwhile, so a second click stores nothing.
    QVERIFY(!d.tombolSimpan()->isEnabled());
    QTest::mouseClick(d.tombolSimpan(), Qt::LeftButton);
    QTRY_VERIFY(!d.isVisible());
    // Today's total is 4000 + 20000 = 24000, and only two rows exist, so the extra click wrote
    // nothing.
    QTRY_COMPARE(home->pengeluaranHariIni.get(), 24000.0);
    QCOMPARE(jumlahBaris(), 2);
}

void TestPengeluaran::backArrowClosesOnlyThePushedPage()
{
    TestEnv env;
    {
        // Built with asTab true, the screen's back arrow leaves navigation alone. The block
        // destroys this tab screen before a pushed page is made.
        PengeluaranScreen tab({{"asTab", true}});
        QTest::mouseClick(tab.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
        QVERIFY(env.nav.calls.isEmpty());
    }
    PengeluaranScreen page;
    // Without the option the screen is a pushed page, and its back arrow records exactly one pop.
    QTest::mouseClick(page.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QString("pop"));
}

void TestPengeluaran::controllerIsSharedAndLoadsOnce()
{
    TestEnv env;
    catat("a", "2026-12-01T08:00:00.000", "Sabun", 5000);
    // The tab screen is made on the heap so its life can end at a chosen point below.
    auto *tab = new PengeluaranScreen({{"asTab", true}});
    // Written behind the controller's back: the list only reloads after an add.
    catat("b", "2026-12-01T09:00:00.000", "Lap", 7000);
    {
        PengeluaranScreen page;
        // A page made later gets the same controller as the tab instead of its own.
        QCOMPARE(page.controller(), tab->controller());
        // The page shows only Sabun, because the shared controller loaded when the tab was made
        // and does not read again on its own.
        QCOMPARE(teksKartu(&page, "keterangan"), QStringList({"Sabun"}));
        page.controller()->keterangan.set("Kopi");
        page.controller()->nominal.set("3.000");
        QVERIFY(QCoro::waitFor(page.controller()->tambahPengeluaran()));
        // The list reads again off the window's thread.
        QTRY_COMPARE(teksKartu(&page, "keterangan").size(), 3);
        QTRY_COMPARE(teksKartu(tab, "keterangan").size(), 3);
    }
    // The pushed page closing leaves the tab's controller in place.
    QVERIFY(Registry::isRegistered<PengeluaranController>());
    // The registration ends with the tab screen, the last screen still using this controller.
    delete tab;
    QVERIFY(!Registry::isRegistered<PengeluaranController>());
}

void TestPengeluaran::tabAndHomeMenuPageInTheWindow()
{
    TestEnv env;
    // A logged-in owner is put in the preferences before the app is built, so the app starts with
    // that session.
    Preferences::setValue(SessionHelper::kUserId, "u-own");
    Preferences::setValue(SessionHelper::kNama, "Pemilik");
    Preferences::setValue(SessionHelper::kRole, "OWNER");
    auto app = std::make_unique<TilloraApp>();
    // Snacks are routed into env.snacks once the app exists, so the window's snacks reach the
    // checks.
    Snackbar::setSink([&env](const SnackMessage &m) { env.snacks << m; }, [] {});
    app->resize(1400, 900);
    app->show();
    Navigation::replaceAll(QStringLiteral("MainLayout"));
    // processEvents lets the replaced screen come up before the layout is looked up.
    QCoreApplication::processEvents();
    auto *layout = qobject_cast<MainLayout *>(app->currentScreen());
    QVERIFY(layout);
    // Tab 9 of the main layout is the expense screen and tab 0 the home screen.
    auto *tab = qobject_cast<PengeluaranScreen *>(layout->tabScreen(9));
    QVERIFY(tab);
    auto *home = qobject_cast<HomeScreen *>(layout->tabScreen(0));
    QVERIFY(home);
    HomeController *figures = layout->homeController();
    QCOMPARE(figures->pengeluaranHariIni.get(), 0.0);

    // The home menu pushes the page over the layout; it works on the tab's controller.
    QTest::mouseClick(home->desktopForm()->findChild<MenuTile *>(QStringLiteral("menu_Pengeluaran")), Qt::LeftButton);
    auto *page = qobject_cast<PengeluaranScreen *>(app->currentScreen());
    QVERIFY(page);
    QVERIFY(page != tab);
    QCOMPARE(page->controller(), tab->controller());
    page->controller()->keterangan.set("Token listrik");
    page->controller()->nominal.set("50.000");
    QVERIFY(QCoro::waitFor(page->controller()->tambahPengeluaran()));
    // The tab's list shows the row added through the page.
    QTRY_COMPARE(teksKartu(tab, "keterangan"), QStringList({"Token listrik"}));

    // Its back arrow closes the page, and the home figures show the new expense.
    QTest::mouseClick(page->findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    // The popped page is only scheduled for deferred deletion. Sending those events at once
    // deletes it before the checks, and processEvents then runs whatever that triggers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCOMPARE(app->currentScreen(), layout);
    // Back on the layout, the home total for today shows the 50000 expense. The controller stays
    // registered because the tab still holds it.
    QCOMPARE(figures->pengeluaranHariIni.get(), 50000.0);
    QVERIFY(Registry::isRegistered<PengeluaranController>());
    app.reset();
}

QTEST_MAIN(TestPengeluaran)
#include "test_pengeluaran.moc"
