/*
 * Tests ShiftReportScreen: the period bound it computes, how the period chips and cashier combo
 * choose which shift cards show, the totals box, card texts and colours, and the banner for shifts
 * not yet sent to the master. They also cover reloads, the detail dialog, back navigation and
 * lookup by name. Most tests fix Clock, install a scripted Antrean in place of the send queue,
 * write shift rows through the fixture, then show the screen, which loads on show. Two tests
 * instead drive the real LanSyncService queue against a FakeMaster.
 */
#include "../lan_client/lan_fake_master.h"
#include "app/screen_catalog.h"
#include "features/shift/controllers/shift_antrean.h"
#include "features/shift/screens/shift_detail_dialog.h"
#include "features/shift/screens/shift_report_screen.h"
#include "jaga_jendela_uji.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "test_shift_fixture.h"
#include "ui/screen_factories.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// 14 December 2026, 10:00 local time.
const QDateTime kSekarang(QDate(2026, 12, 14), QTime(10, 0));

// A scripted send queue, installed for one test.
struct Antrean {
    // Returned by isClientMode, so a test switches the screen between master and client behaviour.
    bool client = false;
    // The count jumlahShiftBelumTerkirim reports each time the screen asks.
    int jumlah = 0;
    // Counts siapkan calls, so a test can check that the queue was prepared on loading.
    int siapkan = 0;
    // Returned by every syncSemua call.
    LanSyncRingkasan hasil;
    // Runs inside syncSemua before it returns, letting a test look at or change the screen in the
    // middle of a send.
    std::function<void()> saatKirim;
    int kirim = 0;

    // The hooks capture this, so the Antrean must outlive the screen. Each test declares it before
    // the screen, so it is destroyed after the screen and lepas removes the hooks last.
    Antrean()
    {
        ShiftAntrean a;
        a.siapkan = [this] { ++siapkan; };
        a.isClientMode = [this] { return client; };
        a.jumlahShiftBelumTerkirim = [this] { return jumlah; };
        a.syncSemua = [this]() -> QCoro::Task<LanSyncRingkasan> {
            ++kirim;
            if (saatKirim)
                saatKirim();
            co_return hasil;
        };
        ShiftAntrean::pasang(a);
    }
    ~Antrean() { ShiftAntrean::lepas(); }
};

// Builds a closed shift whose physical count is the expected 500000 plus selisih, e.g. selisih
// -2500 gives uang_fisik 497500. extra overrides any field, and fx::shift supplies the id and
// other defaults, with TUTUP replacing its BUKA.
QVariantMap tutup(const QString &nama, const QString &buka, const QString &tutupPada, double selisih, double disetor,
                  const QVariantMap &extra = {})
{
    QVariantMap row{{"nama_kasir", nama}, {"waktu_buka", buka},         {"waktu_tutup", tutupPada},
                    {"status", "TUTUP"},  {"kas_seharusnya", 500000.0}, {"uang_fisik", 500000.0 + selisih},
                    {"selisih", selisih}, {"disetor", disetor}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return fx::shift(row);
}

// An open shift, keeping the default status BUKA from fx::shift.
QVariantMap buka(const QString &nama, const QString &waktu)
{
    return fx::shift({{"nama_kasir", nama}, {"waktu_buka", waktu}});
}

// Tests compare the order returned here with the expected order of the cards on screen.
QList<ShiftKartu *> kartu(ShiftReportScreen &s)
{
    return s.findChildren<ShiftKartu *>();
}

QStringList namaKartu(ShiftReportScreen &s)
{
    QStringList out;
    for (ShiftKartu *k : kartu(s))
        out << k->findChild<QLabel *>("namaKasir")->text();
    return out;
}

QString teks(QWidget *w, const QString &name)
{
    auto *l = w->findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

bool tampak(ShiftReportScreen &s, const QString &name)
{
    QWidget *w = s.findChild<QWidget *>(name);
    // isVisibleTo judges visibility relative to the screen itself, so a hidden child reads false
    // even while the screen is shown.
    return w && w->isVisibleTo(&s);
}

QStringList itemKasir(ShiftReportScreen &s)
{
    // Lists every item of the cashier combo, including the leading "Semua Kasir".
    auto *combo = s.findChild<QComboBox *>("pilihKasir");
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

void klik(ShiftReportScreen &s, const QString &name)
{
    auto *b = s.findChild<QAbstractButton *>(name);
    // A failed check here returns only from this helper; QtTest still records the failure, but the
    // calling test runs on.
    QVERIFY2(b, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Shows the screen, which starts its first load.
void tampilkan(ShiftReportScreen &s)
{
    // 820 is the width that hugeStoredFiguresStayWithinTheWindow checks the figures against.
    s.resize(820, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
}

// Runs `act` on the first modal dialog of type T once it is up (dialogs open in a loop of
// their own, so the check repeats until one shows).
template <class T> void saatModal(std::function<void(T *)> act)
{
    // A modal dialog runs its own event loop and blocks the caller, so a 5 ms timer polls for it.
    // The timer stops before act runs, so a loop started by act cannot fire it twice, and
    // deleteLater frees it because it has no parent.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

} // namespace

class TestShiftReportScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the fixed time set by a test so the next test does not inherit it.
    void cleanup() { Clock::reset(); }

    void periodBound_data();
    void periodBound();
    void periodChipsChooseTheRows_data();
    void periodChipsChooseTheRows();
    void cashierFilterRedrawsWithoutReloading();
    void newPeriodShowsAllCashiersAgain();
    void cashierNamesSortByLowerCase();
    void totalsCountClosedShiftsOnly_data();
    void totalsCountClosedShiftsOnly();
    void cardOfAClosedShift_data();
    void cardOfAClosedShift();
    void cardOfAnOpenAndAReceivedShift();
    void hugeStoredFiguresStayWithinTheWindow_data();
    void hugeStoredFiguresStayWithinTheWindow();
    void cardTimes_data();
    void cardTimes();
    void emptyListShowsTheText();
    void bannerOnlyOnAClientWithWaitingShifts_data();
    void bannerOnlyOnAClientWithWaitingShifts();
    void resendToAnUnreachableMaster();
    void resendThatDeliversHidesTheBanner();
    void resendAfterTheScreenClosedShowsNothing();
    void realQueueWithTheMasterOff();
    void realQueueDeliversToTheMaster();
    void failedLoadKeepsTheEarlierRows();
    void refreshAndPullReload();
    void cardOpensTheDetailAndReloadsAfter();
    void keyboardOpensTheDetail();
    void ownerClosesAnOpenShiftFromTheList();
    void backArrowPops();
    void reachableByName();
};

// Bounds traced: today from 14 Dec gives that midnight. 7hari counts today as one of seven, so 14
// Dec gives 8 Dec, and 3 Jan 2027 gives 28 Dec 2026 across the year end. all gives an empty bound.
void TestShiftReportScreen::periodBound_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("batas");
    QTest::newRow("today") << "hari_ini" << kSekarang << "2026-12-14T00:00:00";
    QTest::newRow("7 days") << "7hari" << kSekarang << "2026-12-08T00:00:00";
    QTest::newRow("7 days over a month") << "7hari" << QDateTime(QDate(2027, 1, 3), QTime(0, 0, 1))
                                         << "2026-12-28T00:00:00";
    QTest::newRow("all") << "semua" << kSekarang << "";
}

void TestShiftReportScreen::periodBound()
{
    QFETCH(QString, periode);
    QFETCH(QDateTime, now);
    QFETCH(QString, batas);
    QCOMPARE(ShiftReportScreen::batasPeriode(periode, now), batas);
}

void TestShiftReportScreen::periodChipsChooseTheRows_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("names");
    // With the 7-day bound at 2026-12-08T00:00:00, Tujuh Des, opened one millisecond earlier,
    // stays out and Delapan Des at exactly midnight comes in. Tengah Malam, stored without
    // milliseconds, still counts as today. Names run newest opening first, and Kemarin, still
    // open, shows only once the period reaches yesterday.
    QTest::newRow("today") << "chip_hari_ini" << QStringList{"Hari Ini", "Tengah Malam"};
    QTest::newRow("7 days") << "chip_7hari" << QStringList{"Hari Ini", "Tengah Malam", "Kemarin", "Delapan Des"};
    QTest::newRow("all") << "chip_semua"
                         << QStringList{"Hari Ini", "Tengah Malam", "Kemarin", "Delapan Des", "Tujuh Des"};
}

void TestShiftReportScreen::periodChipsChooseTheRows()
{
    QFETCH(QString, chip);
    QFETCH(QStringList, names);
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    tutup("Tujuh Des", "2026-12-07T23:59:59.999", "2026-12-08T06:00:00.000", 0, 0);
    tutup("Delapan Des", "2026-12-08T00:00:00.000", "2026-12-08T08:00:00.000", 0, 0);
    buka("Kemarin", "2026-12-13T15:00:00.000"); // still open, opened yesterday
    tutup("Tengah Malam", "2026-12-14T00:00:00", "2026-12-14T06:00:00", 0, 0);
    buka("Hari Ini", "2026-12-14T08:00:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(s.periode(), QString("hari_ini"));
    QVERIFY(s.findChild<QPushButton *>("chip_hari_ini")->isChecked());
    klik(s, chip);
    QVERIFY(s.findChild<QPushButton *>(chip)->isChecked());
    QCOMPARE(namaKartu(s), names);
    // The first load and the chip's reload account for at least two preparations of the queue.
    QVERIFY(antrean.siapkan >= 2);
}

void TestShiftReportScreen::cashierFilterRedrawsWithoutReloading()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    tutup("Budi", "2026-12-14T06:00:00.000", "2026-12-14T09:00:00.000", 0, 100000);
    buka("Ani", "2026-12-14T09:30:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    // After "Semua Kasir" the names are sorted, Ani before Budi, while the cards run newest
    // opening first.
    QCOMPARE(itemKasir(s), QStringList({"Semua Kasir", "Ani", "Budi"}));
    QCOMPARE(namaKartu(s), QStringList({"Ani", "Budi"}));

    // Written after the load: choosing a cashier does not read the table again.
    tutup("Budi", "2026-12-14T09:40:00.000", "2026-12-14T09:50:00.000", 0, 5000);
    auto *combo = s.findChild<QComboBox *>("pilihKasir");
    combo->setFocus();
    // From "Semua Kasir" each Down moves one item on: first Ani, then Budi.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(s.filterKasir(), QString("Ani"));
    QCOMPARE(namaKartu(s), QStringList({"Ani"}));
    QVERIFY(!tampak(s, "kotakTotal")); // Ani's shift is still open
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(s.filterKasir(), QString("Budi"));
    QCOMPARE(combo->currentText(), QString("Budi"));
    QCOMPARE(namaKartu(s), QStringList({"Budi"}));
    // Only the first Budi shift counts, 100000; the 5000 row written after the load stays unseen,
    // which shows that the filter did not reload.
    QCOMPARE(teks(&s, "totalDisetor"), QString("Rp 100.000"));
    QTest::keyClick(combo, Qt::Key_Home);
    // Home goes back to the first item, which filterKasir reports as "semua".
    QCOMPARE(s.filterKasir(), QString("semua"));
    QCOMPARE(namaKartu(s), QStringList({"Ani", "Budi"}));
}

void TestShiftReportScreen::newPeriodShowsAllCashiersAgain()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    tutup("Budi", "2026-12-14T06:00:00.000", "2026-12-14T09:00:00.000", 0, 0);
    tutup("Citra", "2026-12-10T06:00:00.000", "2026-12-10T09:00:00.000", 0, 0);
    buka("Ani", "2026-12-14T09:30:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    auto *combo = s.findChild<QComboBox *>("pilihKasir");
    combo->setFocus();
    // End picks the last item, Budi.
    QTest::keyClick(combo, Qt::Key_End);
    QCOMPARE(s.filterKasir(), QString("Budi"));
    klik(s, "chip_7hari");
    QCOMPARE(s.filterKasir(), QString("semua"));
    QCOMPARE(combo->currentText(), QString("Semua Kasir"));
    // Citra's shift on 10 Dec lies inside the 7-day bound of 8 Dec, so the reload brings in a
    // third cashier.
    QCOMPARE(itemKasir(s), QStringList({"Semua Kasir", "Ani", "Budi", "Citra"}));
    QCOMPARE(namaKartu(s), QStringList({"Ani", "Budi", "Citra"}));
}

void TestShiftReportScreen::cashierNamesSortByLowerCase()
{
    // The duplicate budi merges, and the order ignores case: agus, Ani, budi, Citra, each keeping
    // its own spelling.
    const QList<QVariantMap> rows{{{"nama_kasir", "budi"}},
                                  {{"nama_kasir", "Ani"}},
                                  {{"nama_kasir", "budi"}},
                                  {{"nama_kasir", "Citra"}},
                                  {{"nama_kasir", "agus"}}};
    QCOMPARE(ShiftReportScreen::daftarKasir(rows), QStringList({"agus", "Ani", "budi", "Citra"}));
    QVERIFY(ShiftReportScreen::daftarKasir({}).isEmpty());
}

void TestShiftReportScreen::totalsCountClosedShiftsOnly_data()
{
    QTest::addColumn<double>("selisihB");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QColor>("warna");
    // Totals traced with Ani's selisih of 2500: adding -2500 gives Rp 0, adding 500 gives Rp
    // 3.000, and adding -4000 gives -Rp 1.500. Each row pairs the text with the colour expected
    // for that sign.
    QTest::newRow("evens out") << -2500.0 << "Rp 0" << QColor(0x43, 0xA0, 0x47);
    QTest::newRow("over") << 500.0 << "Rp 3.000" << QColor(0xFB, 0x8C, 0x00);
    QTest::newRow("short") << -4000.0 << "-Rp 1.500" << QColor(0xE5, 0x39, 0x35);
}

void TestShiftReportScreen::totalsCountClosedShiftsOnly()
{
    QFETCH(double, selisihB);
    QFETCH(QString, total);
    QFETCH(QColor, warna);
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    tutup("Ani", "2026-12-14T01:00:00.000", "2026-12-14T04:00:00.000", 2500, 300000);
    tutup("Budi", "2026-12-14T05:00:00.000", "2026-12-14T08:00:00.000", selisihB, 150000);
    // An open shift with odd stored figures counts in none of the totals.
    fx::shift(
        {{"nama_kasir", "Citra"}, {"waktu_buka", "2026-12-14T09:00:00.000"}, {"disetor", 999.0}, {"selisih", 999.0}});
    ShiftReportScreen s;
    tampilkan(s);
    QVERIFY(tampak(s, "kotakTotal"));
    QCOMPARE(teks(&s, "totalShift"), QString("2"));
    // Disetor of the two closed shifts: 300000 + 150000 = 450000, written with a dot for
    // thousands.
    QCOMPARE(teks(&s, "totalDisetor"), QString("Rp 450.000"));
    QCOMPARE(teks(&s, "totalSelisih"), total);
    // The colour is read from the label's warna property, not from its palette.
    QCOMPARE(s.findChild<QLabel *>("totalSelisih")->property("warna").value<QColor>(), warna);
}

void TestShiftReportScreen::cardOfAClosedShift_data()
{
    QTest::addColumn<double>("selisih");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("warna");
    // Zero shows Pas, a surplus carries a leading plus and a shortage a minus, each with its own
    // colour.
    QTest::newRow("matching") << 0.0 << "Pas" << QColor(0x43, 0xA0, 0x47);
    QTest::newRow("over") << 2500.0 << "+Rp 2.500" << QColor(0xFB, 0x8C, 0x00);
    QTest::newRow("short") << -2500.0 << "-Rp 2.500" << QColor(0xE5, 0x39, 0x35);
}

void TestShiftReportScreen::cardOfAClosedShift()
{
    QFETCH(double, selisih);
    QFETCH(QString, text);
    QFETCH(QColor, warna);
    QCOMPARE(ShiftKartu::teksSelisih(selisih), text);
    QCOMPARE(ShiftKartu::warnaSelisih(selisih), warna);

    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    tutup("Budi", "2026-12-14T06:05:00.000", "2026-12-14T09:40:00.000", selisih, 400000);
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(kartu(s).size(), 1);
    ShiftKartu *k = kartu(s).first();
    QCOMPARE(teks(k, "lencanaStatus"), QString("DITUTUP"));
    // A shift with the default sumber LOKAL carries no LAN badge.
    QCOMPARE(teks(k, "lencanaLan"), QString("<none>"));
    QCOMPARE(teks(k, "waktu"), QString("14/12 06:05  →  14/12 09:40"));
    QCOMPARE(teks(k, "nilaiSeharusnya"), QString("Rp 500.000"));
    // The expected physical value goes through ShiftService::rp, so the card must format it the
    // same way the service does.
    QCOMPARE(teks(k, "nilaiFisik"), ShiftService::rp(500000 + selisih));
    QCOMPARE(teks(k, "nilaiSelisih"), text);
    QCOMPARE(teks(k, "nilaiDisetor"), QString("Rp 400.000"));
}

// Figures stored before the master checked them (or by any other way into the file): the
// screen keeps to its window, each figure cut short with the whole of it in its tooltip.
void TestShiftReportScreen::hugeStoredFiguresStayWithinTheWindow_data()
{
    QTest::addColumn<double>("disetor");
    QTest::addColumn<double>("selisih");
    QTest::newRow("disetor 1e300") << 1e300 << 0.0;
    QTest::newRow("selisih -1e200") << 300000.0 << -1e200;
    QTest::newRow("disetor 1e15") << 1e15 << 0.0;
}

void TestShiftReportScreen::hugeStoredFiguresStayWithinTheWindow()
{
    QFETCH(double, disetor);
    QFETCH(double, selisih);
    TestEnv env;
    Clock::set(kSekarang);
    Antrean antrean;
    tutup("Budi", "2026-12-14T06:05:00.000", "2026-12-14T09:40:00.000", selisih, disetor);
    tutup("Ani", "2026-12-14T07:05:00.000", "2026-12-14T09:50:00.000", 0, 100000);
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(kartu(s).size(), 2);
    // Whatever the size of the stored figures, the screen's minimum width must still fit within
    // 820 and the screen must keep that width.
    QVERIFY2(s.minimumSizeHint().width() <= 820, qPrintable(QString::number(s.minimumSizeHint().width())));
    QCOMPARE(s.width(), 820);
    for (const char *nama : {"nilaiDisetor", "nilaiSelisih", "nilaiFisik"})
        for (ShiftKartu *k : kartu(s)) {
            auto *l = k->findChild<QLabel *>(QLatin1String(nama));
            QVERIFY(l);
            // Maps each label's right edge into the screen's coordinates; that edge must not pass
            // the screen's right side.
            QVERIFY2(l->mapTo(&s, QPoint(l->width(), 0)).x() <= s.width(), nama);
            QCOMPARE(l->toolTip(), l->text());
        }
    auto *total = s.findChild<QLabel *>("totalDisetor");
    QVERIFY(total);
    QVERIFY(total->mapTo(&s, QPoint(total->width(), 0)).x() <= s.width());
}

void TestShiftReportScreen::cardOfAnOpenAndAReceivedShift()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    buka("Ani", "2026-12-14T08:00:00.000");
    // A received shift shows its perangkat as the badge, Windows here; with no perangkat the badge
    // falls back to LAN. The three cards run newest opening first: Ani, Kasir Dua, Kasir Tiga.
    tutup("Kasir Dua", "2026-12-14T07:00:00.000", "2026-12-14T07:30:00.000", 0, 0,
          {{"sumber", "LAN"}, {"perangkat", "Windows"}});
    tutup("Kasir Tiga", "2026-12-14T06:00:00.000", "2026-12-14T06:30:00.000", 0, 0,
          {{"sumber", "LAN"}, {"perangkat", QVariant()}});
    ShiftReportScreen s;
    tampilkan(s);
    const QList<ShiftKartu *> k = kartu(s);
    QCOMPARE(k.size(), 3);
    QCOMPARE(teks(k[0], "lencanaStatus"), QString("MASIH TERBUKA"));
    QCOMPARE(teks(k[0], "waktu"), QString("14/12 08:00  →  berjalan"));
    // An open shift has no difference figure, and its closing time reads berjalan.
    QCOMPARE(teks(k[0], "nilaiSelisih"), QString("<none>"));
    QCOMPARE(teks(k[0], "lencanaLan"), QString("<none>"));
    QCOMPARE(teks(k[1], "lencanaLan"), QString("Windows"));
    QCOMPARE(teks(k[1], "lencanaStatus"), QString("DITUTUP"));
    QCOMPARE(teks(k[2], "lencanaLan"), QString("LAN"));
}

void TestShiftReportScreen::cardTimes_data()
{
    QTest::addColumn<QVariant>("tutupPada");
    QTest::addColumn<QString>("waktu");
    // An absent closing time shows "-", unreadable text is shown as it is, and a time without
    // milliseconds is still read.
    QTest::newRow("no closing time") << QVariant() << "14/12 06:05  →  -";
    QTest::newRow("unreadable") << QVariant("sore") << "14/12 06:05  →  sore";
    QTest::newRow("without ms") << QVariant("2026-12-14T09:01:02") << "14/12 06:05  →  14/12 09:01";
}

void TestShiftReportScreen::cardTimes()
{
    QFETCH(QVariant, tutupPada);
    QFETCH(QString, waktu);
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    fx::shift({{"nama_kasir", "Budi"},
               {"waktu_buka", "2026-12-14T06:05:00.000"},
               {"status", "TUTUP"},
               {"waktu_tutup", tutupPada}});
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(teks(kartu(s).first(), "waktu"), waktu);
}

void TestShiftReportScreen::emptyListShowsTheText()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    buka("Kemarin", "2026-12-13T15:00:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    // Kemarin opened on 13 Dec, outside today's bound, so the list is empty and the stack shows
    // its empty page; the cashier row and totals box are hidden as well.
    QVERIFY(kartu(s).isEmpty());
    QCOMPARE(s.findChild<QStackedWidget *>()->currentWidget()->findChild<QLabel *>("teksKosong")->text(),
             QString("Belum ada data shift"));
    QVERIFY(!tampak(s, "barisKasir"));
    QVERIFY(!tampak(s, "kotakTotal"));
}

void TestShiftReportScreen::bannerOnlyOnAClientWithWaitingShifts_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<int>("jumlah");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("counted");
    // The banner needs both client mode and a waiting count above zero; on a master, belumTerkirim
    // stays 0 even with 3 queued.
    QTest::newRow("master with queue rows") << false << 3 << false << 0;
    QTest::newRow("client, nothing waiting") << true << 0 << false << 0;
    QTest::newRow("client, two waiting") << true << 2 << true << 2;
}

void TestShiftReportScreen::bannerOnlyOnAClientWithWaitingShifts()
{
    QFETCH(bool, client);
    QFETCH(int, jumlah);
    QFETCH(bool, shown);
    QFETCH(int, counted);
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    antrean.client = client;
    antrean.jumlah = jumlah;
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(tampak(s, "bannerAntrean"), shown);
    QCOMPARE(s.modeClient(), client);
    QCOMPARE(s.belumTerkirim(), counted);
    if (shown) {
        QCOMPARE(teks(&s, "teksAntrean"), QString("2 shift belum terkirim ke Master"));
        QCOMPARE(s.findChild<QPushButton *>("tombolKirim")->text(), QString("Kirim"));
    }
}

void TestShiftReportScreen::resendToAnUnreachableMaster()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    antrean.client = true;
    antrean.jumlah = 2;
    // With this hasil the screen reports the master unreachable in a red snack and keeps the
    // banner.
    antrean.hasil = {0, 1, 1, true};
    ShiftReportScreen s;
    tampilkan(s);
    QString selamaKirim;
    bool aktifSelamaKirim = true;
    // Records the button as it is during the send: relabelled Mengirim... and disabled, so it
    // cannot be pressed twice.
    antrean.saatKirim = [&] {
        auto *b = s.findChild<QPushButton *>("tombolKirim");
        selamaKirim = b->text();
        aktifSelamaKirim = b->isEnabled();
    };
    klik(s, "tombolKirim");
    QCOMPARE(antrean.kirim, 1);
    QCOMPARE(selamaKirim, QString("Mengirim..."));
    QVERIFY(!aktifSelamaKirim);
    QVERIFY(env.hasSnack("Master Tidak Terjangkau", "Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala."));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    // The waiting count is still 2, so the banner stays and the button returns to Kirim, enabled.
    QVERIFY(tampak(s, "bannerAntrean"));
    QCOMPARE(teks(&s, "teksAntrean"), QString("2 shift belum terkirim ke Master"));
    auto *b = s.findChild<QPushButton *>("tombolKirim");
    QCOMPARE(b->text(), QString("Kirim"));
    QVERIFY(b->isEnabled());
}

void TestShiftReportScreen::resendThatDeliversHidesTheBanner()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    antrean.client = true;
    antrean.jumlah = 1;
    antrean.hasil = {1, 0, 0, false};
    // Dropping the count during the send makes the count read after it 0, which hides the banner
    // without any snack.
    antrean.saatKirim = [&antrean] { antrean.jumlah = 0; };
    ShiftReportScreen s;
    tampilkan(s);
    klik(s, "tombolKirim");
    QCOMPARE(s.belumTerkirim(), 0);
    QVERIFY(!tampak(s, "bannerAntrean"));
    QVERIFY(env.snacks.isEmpty());
}

void TestShiftReportScreen::resendAfterTheScreenClosedShowsNothing()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    antrean.client = true;
    antrean.jumlah = 1;
    antrean.hasil = {0, 1, 0, true};
    auto *s = new ShiftReportScreen;
    tampilkan(*s);
    QPointer<ShiftReportScreen> alive(s);
    // Deletes the screen from inside the send; the test then checks that the QPointer is null and
    // that no snack appears for the vanished screen.
    antrean.saatKirim = [s] { delete s; };
    QTest::mouseClick(s->findChild<QPushButton *>("tombolKirim"), Qt::LeftButton);
    QVERIFY(!alive);
    QVERIFY(env.snacks.isEmpty());
}

// A client till paired with a master on the loopback address, two closed shifts and a sale
// waiting in the real send queue.
static void pasangClient(quint16 port)
{
    LanSyncService::resetUntukUji();
    Preferences::setValue(QStringLiteral("is_client_mode"), true);
    Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
    Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("4321"));
    LanSyncService::setPortMasterUntukUji(port);
    LanSyncService::setBatasKirimUntukUji(3000);
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        const QVariantMap row = tutup("Budi", "2026-12-14T06:00:00.000", "2026-12-14T09:00:00.000", 0, 0, {{"id", id}});
        LanSyncService::enqueue(id, QStringLiteral("SHIFT Budi"), {{"shift", row}, {"perangkat", "Windows"}},
                                QStringLiteral("shift"));
        // The two shift entries are queued at different clock readings.
        Clock::advance(1000);
    }
    LanSyncService::enqueue(QStringLiteral("t1"), QStringLiteral("INV-1"), {{"transaksi", QVariantMap()}});
}

void TestShiftReportScreen::realQueueWithTheMasterOff()
{
    TestEnv env;
    Clock::set(kSekarang);
    // portMati gives a port where no master answers, so the real send fails.
    pasangClient(FakeMaster::portMati());
    ShiftReportScreen s;
    tampilkan(s);
    QVERIFY(s.modeClient());
    QCOMPARE(teks(&s, "teksAntrean"), QString("2 shift belum terkirim ke Master"));
    klik(s, "tombolKirim");
    // The test waits up to 10 s for mengirim to clear before checking the outcome of the real
    // send.
    QTRY_VERIFY_WITH_TIMEOUT(!s.mengirim(), 10000);
    QVERIFY(env.hasSnack("Master Tidak Terjangkau", "Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala."));
    QVERIFY(tampak(s, "bannerAntrean"));
    QCOMPARE(teks(&s, "teksAntrean"), QString("2 shift belum terkirim ke Master"));
    // Resets the service again, so the pairing set in pasangClient does not carry on.
    LanSyncService::resetUntukUji();
}

void TestShiftReportScreen::realQueueDeliversToTheMaster()
{
    TestEnv env;
    Clock::set(kSekarang);
    FakeMaster master;
    pasangClient(master.port());
    ShiftReportScreen s;
    tampilkan(s);
    QVERIFY(tampak(s, "bannerAntrean"));
    klik(s, "tombolKirim");
    QTRY_VERIFY_WITH_TIMEOUT(!s.mengirim(), 10000);
    // Two shifts and one sale make at least three requests.
    QVERIFY(master.paths().size() >= 3); // sales and shifts alike
    QCOMPARE(s.belumTerkirim(), 0);
    QVERIFY(!tampak(s, "bannerAntrean"));
    QVERIFY(env.snacks.isEmpty());
    LanSyncService::resetUntukUji();
}

void TestShiftReportScreen::failedLoadKeepsTheEarlierRows()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    buka("Ani", "2026-12-14T08:00:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(kartu(s).size(), 1);
    // Fails only the shift list query, so the reload from the chip raises DbError; the hook is
    // removed straight after the click.
    fx::db().beforeStatement = [](const QString &sql) {
        if (sql.startsWith("SELECT * FROM table_shift"))
            throw DbError("database disk image is malformed");
    };
    klik(s, "chip_semua");
    fx::db().beforeStatement = nullptr;
    QVERIFY(env.hasSnack("Error", "Gagal memuat riwayat shift: database disk image is malformed"));
    QVERIFY(!s.isLoading());
    // The failed reload leaves the loading flag off and keeps Ani's card from the earlier load.
    QCOMPARE(namaKartu(s), QStringList({"Ani"}));
}

void TestShiftReportScreen::refreshAndPullReload()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    ShiftReportScreen s;
    tampilkan(s);
    QVERIFY(kartu(s).isEmpty());
    buka("Ani", "2026-12-14T08:00:00.000");
    klik(s, "tombolMuatUlang");
    QCOMPARE(namaKartu(s), QStringList({"Ani"}));

    tutup("Budi", "2026-12-14T07:00:00.000", "2026-12-14T07:30:00.000", 0, 0);
    QWidget *viewport = s.findChild<QScrollArea *>("daftarShift")->viewport();
    const QPoint pos = viewport->rect().center();
    // Sends a wheel event to the list's viewport; a positive dy turns upwards.
    auto putar = [&](int dy) {
        QWheelEvent e(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    putar(-120); // downwards: no pull
    // Pulling needs two notches up at the top: the first does not reload, so Budi's new row only
    // appears after the second.
    putar(120);  // one notch up at the top: not yet
    QCOMPARE(kartu(s).size(), 1);
    putar(120);
    QCOMPARE(namaKartu(s), QStringList({"Ani", "Budi"}));
}

void TestShiftReportScreen::cardOpensTheDetailAndReloadsAfter()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    // Logs in as OWNER before the detail opens.
    fx::login("u-own", "Pemilik", "OWNER");
    tutup("Budi", "2026-12-14T06:00:00.000", "2026-12-14T09:00:00.000", 0, 0);
    ShiftReportScreen s;
    tampilkan(s);
    QString judul;
    saatModal<ShiftDetailDialog>([&judul](ShiftDetailDialog *d) {
        judul = d->judul();
        // Written while the detail is open: the list shows it once the detail is closed.
        buka("Ani", "2026-12-14T09:30:00.000");
        // Clicking the Tutup button closes the detail, after which the list reloads and shows Ani.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Tutup"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(kartu(s).first(), Qt::LeftButton);
    QTRY_COMPARE(judul, QString("Shift Budi"));
    QTRY_COMPARE(namaKartu(s), QStringList({"Ani", "Budi"}));
}

void TestShiftReportScreen::keyboardOpensTheDetail()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    buka("Ani", "2026-12-14T08:00:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    bool dibuka = false;
    saatModal<ShiftDetailDialog>([&dibuka](ShiftDetailDialog *d) {
        dibuka = true;
        // reject closes the detail at once, so the test does not wait on it.
        d->reject();
    });
    ShiftKartu *k = kartu(s).first();
    k->setFocus();
    QTest::keyClick(k, Qt::Key_Return);
    QTRY_VERIFY(dibuka);
}

void TestShiftReportScreen::ownerClosesAnOpenShiftFromTheList()
{
    TestEnv env;
    Clock::set(kSekarang);
    Antrean antrean;
    fx::login("u-own", "Pemilik", "OWNER");
    fx::Dialogs shiftDialogs;
    // The closing dialog closes the shift with a count of 150.000, all handed over.
    shiftDialogs.onTutup = [](const QVariantMap &shift, const std::optional<QString> &oleh) {
        QCoro::waitFor(ShiftService::tutupShiftLatar(QStringLiteral("Ditutup oleh owner ") + oleh.value_or(QString()),
                                                     shift.value("id").toString(), 150000, 150000));
        return true;
    };
    buka("Ani", "2026-12-14T08:00:00.000");
    ShiftReportScreen s;
    tampilkan(s);
    QCOMPARE(teks(kartu(s).first(), "lencanaStatus"), QString("MASIH TERBUKA"));
    bool adaTombol = false;
    // Clicks Tutup Shift Ini when the detail offers it. Otherwise it rejects the detail so the
    // test is not left inside its loop, and adaTombol stays false.
    saatModal<ShiftDetailDialog>([&adaTombol](ShiftDetailDialog *d) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Tutup Shift Ini")) {
                adaTombol = true;
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        d->reject();
    });
    {
        // The close and the list's refresh after it leave the window's thread.
        TanpaTungguDiJendela jaga;
        QTest::mouseClick(kartu(s).first(), Qt::LeftButton);
        QTRY_VERIFY(adaTombol);
        // Closing Ani's shift passes the owner's own name as paksaOleh, so the log reads
        // Ani|Pemilik rather than <sendiri>.
        QCOMPARE(shiftDialogs.log, QStringList({"tutup:Ani|Pemilik"}));
        QTRY_COMPARE(teks(kartu(s).first(), "lencanaStatus"), QString("DITUTUP"));
        VERIFY_JENDELA_BERSIH(jaga);
    }
    // After the reload the closed card shows the 150000 handed over, and the totals box now counts
    // one closed shift.
    QCOMPARE(teks(kartu(s).first(), "nilaiDisetor"), QString("Rp 150.000"));
    QVERIFY(tampak(s, "kotakTotal"));
    QCOMPARE(teks(&s, "totalShift"), QString("1"));
}

void TestShiftReportScreen::backArrowPops()
{
    TestEnv env;
    Clock::set(kSekarang); // after the env, which starts every test on the real clock
    Antrean antrean;
    ShiftReportScreen s;
    // The back button works without the screen being shown and makes exactly one pop call.
    klik(s, "tombolKembali");
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QString("pop"));
}

void TestShiftReportScreen::reachableByName()
{
    TestEnv env;
    // defineAll registers the screen factories before build is asked for the screen by name.
    ScreenCatalog::defineAll();
    std::unique_ptr<QWidget> w(ScreenFactories::build(QStringLiteral("ShiftReportScreen"), {}));
    QVERIFY(qobject_cast<ShiftReportScreen *>(w.get()));
}

QTEST_MAIN(TestShiftReportScreen)
#include "test_shift_report_screen.moc"
