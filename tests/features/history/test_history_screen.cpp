// The sales history screen driven offscreen with real clicks: the LAN banner and chips on a
// client till, the cashier filter, the list states, the card's buttons and dialogs, and the
// app bar.
#include "core/printing/desktop_print_helper.h"
#include "features/history/controllers/history_controller.h"
#include "features/history/screens/history_screen.h"
#include "history_fixture.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoroTask>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QScrollBar>
#include <QtTest>
#include <functional>

using namespace HistoryFixture;

namespace {

// Runs fn on the next modal dialog once it is up.
void whenModal(const std::function<void(QDialog *)> &fn)
{
    // The timer is parented to the application and polls every 10 ms. It runs fn once, for the
    // first modal dialog it finds, and stops and schedules its own deletion before calling fn, so
    // fn may close the dialog. Each further dialog needs another whenModal call. The tests arm it
    // before the click that opens the dialog, so it still reaches a dialog whose opening call only
    // returns once the dialog is closed.
    auto *t = new QTimer(qApp);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, fn] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            t->stop();
            t->deleteLater();
            fn(d);
        }
    });
    t->start();
}

// findChildren searches recursively, so labels in nested layouts count too. Empty labels are
// dropped. The tests check the result by membership, so the order does not matter.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Builds the screen at a fixed 900x700 size, so the list lays out a known number of cards. It
// shows the screen, waits until it is exposed and waits until the controller's first load is done.
// A failing QVERIFY here only returns early from the constructor, and the calling test function
// keeps running.
struct Shown {
    HistoryScreen screen;
    // asTab goes to HistoryScreen unchanged. appBar builds one with true to check that the back
    // button then navigates nowhere.
    explicit Shown(bool asTab = false) : screen(asTab)
    {
        screen.resize(900, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(dimuat(*screen.controller()));
    }
    template <class T> T *find(const char *name) const { return screen.findChild<T *>(k(name)); }
    QListView *list() const { return screen.listView(); }
    // Reads the display text of column 0 for each row, top to bottom. The tests compare it with
    // sale numbers, so it gives the order in which the list shows them.
    QStringList shownFaktur() const
    {
        QStringList out;
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            out << list()->model()->index(i, 0).data().toString();
        return out;
    }
    // Clicks a part of the card in row i.
    void click(int i, HistoryCardDelegate::Zone zone)
    {
        // scrollTo runs first because visualRect of a row outside the viewport lies outside it,
        // and the click would land nowhere.
        const QModelIndex idx = list()->model()->index(i, 0);
        list()->scrollTo(idx);
        const QRect rect = list()->visualRect(idx);
        // The zones come from the same rect and Qt::UserRole map that the tests pass to toolTipAt.
        // Each click therefore follows the delegate's layout rather than fixed offsets.
        const HistoryCardDelegate::Zones z = screen.delegate()->zones(rect, idx.data(Qt::UserRole).toMap());
        QPoint at;
        switch (zone) {
        case HistoryCardDelegate::Zone::Print:
            at = z.print.center();
            break;
        case HistoryCardDelegate::Zone::Share:
            at = z.share.center();
            break;
        case HistoryCardDelegate::Zone::LanBadge:
            // A null badge rect means the card has no badge, and failing here stops before a click
            // at an empty point.
            QVERIFY(!z.lanBadge.isNull());
            at = z.lanBadge.center();
            break;
        case HistoryCardDelegate::Zone::Card:
            // 30 px in from the card's left edge at mid height is the point the tests expect to
            // open the sale detail.
            at = QPoint(z.card.left() + 30, z.card.center().y());
            break;
        }
        // visualRect and the zones are in viewport coordinates, so the click goes to the viewport
        // rather than to the list widget.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    }
};

QStackedWidget *stackOf(const HistoryScreen &s)
{
    // The list sits directly in a stacked widget. Its current page tells the loading spinner, the
    // no-sales page (labelKosong) and the nothing-matches page (labelTidakAda) apart. The result
    // is nullptr if the parent is anything else.
    return s.listView()->parentWidget() ? qobject_cast<QStackedWidget *>(s.listView()->parentWidget()) : nullptr;
}

void clientSales()
{
    // Client mode turns on the LAN banner, chips and badges. It is set before Shown is built, so
    // the screen has it from the start.
    Preferences::setValue(k("is_client_mode"), true);
    goods(k("g1"), k("Kopi"));
    // The three sales are dated so that the newest-first list reads TRX-B, TRX-C, TRX-A. The
    // cashier names give the filter two names, plus one unknown entry for the dash on C.
    sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"), {{k("nama_kasir"), k("Sari")}});
    sale(k("B"), k("TRX-B"), k("2025-01-05T09:07:33.120"),
         {{k("nama_kasir"), k("Budi")}, {k("id_device"), k("Android")}});
    sale(k("C"), k("TRX-C"), k("2025-01-04T08:00:00.000"), {{k("nama_kasir"), k("-")}, {k("bayar"), 4000}});
    line(k("l1"), k("B"), k("g1"), 2, k("Pcs"), 5000);
    // This line points at goods that do not exist, and the detail dialog shows it as Barang
    // Dihapus. 1.5 x 12.000 gives Rp 18.000, beside the first line's 2 x 5.000 = Rp 10.000.
    line(k("l2"), k("B"), k("gone"), 1.5, k("Kg"), 12000);
    // B's queue row has status 2, which lanBanner counts as failed, plus an error text and 3
    // attempts. C's row has status 1, delivered. A gets no row, so it has no badge and is not
    // pending either.
    queued(k("B"), 2, k("transaksi"), k("Master menolak (500): rusak"), 3, k("2025-01-05T09:08:00.000"));
    queued(k("C"), 1, k("transaksi"), {}, 1, k("2025-01-04T08:01:00.000"));
}

} // namespace

class TestHistoryScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // setLanPort is static, so a scripted syncSemua or kirim would otherwise carry over into later
    // tests. cleanup runs after every test function and every data row.
    void cleanup() { HistoryController::setLanPort({}); }

    void dateTexts_data()
    {
        // Seconds and milliseconds are dropped and the month is written out in Indonesian. Text
        // that does not parse as a date comes back unchanged, and empty stays empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with milliseconds") << k("2025-01-05T09:07:33.120") << k("5 Januari 2025, Jam 09:07");
        QTest::newRow("seconds") << k("2025-12-31T23:59:59") << k("31 Desember 2025, Jam 23:59");
        QTest::newRow("minutes") << k("2025-08-17T07:05") << k("17 Agustus 2025, Jam 07:05");
        QTest::newRow("unreadable") << k("kemarin sore") << k("kemarin sore");
        QTest::newRow("empty") << QString() << QString();
    }
    void dateTexts()
    {
        QFETCH(QString, text);
        QTEST(HistoryScreen::formatTanggalLokal(text), "shown");
    }

    void notAClientTillShowsNoLanParts()
    {
        TestEnv env;
        clientSales();
        // Turned off after the fixture set it. Sales and queue rows still exist, but the screen
        // must hide every LAN part.
        Preferences::setValue(k("is_client_mode"), false);
        Shown s;
        QVERIFY(!s.find<QWidget>("lanBanner")->isVisible());
        QCOMPARE(s.shownFaktur(), (QStringList{k("TRX-B"), k("TRX-C"), k("TRX-A")}));
        for (int i = 0; i < 3; ++i) {
            const QModelIndex idx = s.list()->model()->index(i, 0);
            // A null badge rect on every one of the three cards means no clickable badge is laid
            // out anywhere.
            QVERIFY(s.screen.delegate()
                        ->zones(s.list()->visualRect(idx), idx.data(Qt::UserRole).toMap())
                        .lanBadge.isNull());
        }
        // grab() paints the whole screen, so the delegate draws every card without a badge.
        QCOMPARE(s.screen.grab().isNull(), false);
    }

    void lanBanner_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("button"); // empty: no button
        QTest::addColumn<QString>("color");
        // The colour follows the worst state: green with nothing waiting, orange when only pending
        // rows wait, red once any row has failed. The title and the button count pending plus
        // failed, so 1 + 2 gives 3. Delivered rows appear only in the all-delivered line.
        QTest::newRow("nothing queued") << 0 << 0 << 0 << k("Belum ada transaksi LAN")
                                        << k("Transaksi dari perangkat ini akan tercatat di sini.") << QString()
                                        << k("#2e7d32");
        QTest::newRow("all delivered") << 0 << 0 << 4 << k("Semua transaksi sudah masuk ke Master")
                                       << k("4 transaksi terkirim. Aman untuk tutup toko.") << QString()
                                       << k("#2e7d32");
        QTest::newRow("waiting only") << 2 << 0 << 1 << k("2 transaksi belum masuk ke Master")
                                      << k("Pastikan terhubung ke Wi-Fi/LAN yang sama, lalu tekan Sync Semua.")
                                      << k("Sync Semua (2)") << k("#ef6c00");
        QTest::newRow("some failed") << 1 << 2 << 0 << k("3 transaksi belum masuk ke Master")
                                     << k("Pastikan terhubung ke Wi-Fi/LAN yang sama, lalu tekan Sync Semua.")
                                     << k("Sync Semua (3)") << k("#c62828");
    }
    void lanBanner()
    {
        QFETCH(int, pending);
        QFETCH(int, failed);
        QFETCH(int, delivered);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(QString, button);
        QFETCH(QString, color);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        ensureQueue();
        int n = 0;
        // Creates queue rows Q0, Q1 and so on: status 0 for each pending row, 2 for each failed
        // one and 1 for each delivered one. n keeps the ids unique across the three groups.
        for (auto [status, times] : {std::pair{0, pending}, std::pair{2, failed}, std::pair{1, delivered}})
            for (int i = 0; i < times; ++i)
                queued(k("Q%1").arg(n++), status);
        // If this row were counted, the failed chip, the title and the button would each be one
        // higher than the data row expects.
        queued(k("SHIFT"), 2, k("shift")); // shifts do not count
        Shown s;
        QVERIFY(s.find<QWidget>("lanBanner")->isVisible());
        QCOMPARE(s.find<QLabel>("lanBannerJudul")->text(), title);
        QCOMPARE(s.find<QLabel>("lanBannerKeterangan")->text(), line);
        QVERIFY(s.find<QWidget>("lanBanner")->styleSheet().contains(color));
        auto *sync = s.find<QPushButton>("tombolSyncSemua");
        // The button is visible only while something is still waiting.
        QCOMPARE(sync->isVisible(), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(sync->text(), button);
        QCOMPARE(s.find<QPushButton>("chipSemua")->text(), k("Semua"));
        QCOMPARE(s.find<QPushButton>("chipPending")->text(), k("Pending (%1)").arg(pending));
        QCOMPARE(s.find<QPushButton>("chipGagal")->text(), k("Gagal (%1)").arg(failed));
        QCOMPARE(s.find<QPushButton>("chipTerkirim")->text(), k("Terkirim (%1)").arg(delivered));
        // Without sales the list says so.
        QCOMPARE(stackOf(s.screen)->currentWidget(), s.find<QWidget>("labelKosong"));
    }

    void chipsFilterTheList()
    {
        TestEnv env;
        clientSales();
        Shown s;
        // The chips carry their state in a selected property, and Semua starts selected.
        QVERIFY(s.find<QPushButton>("chipSemua")->property("selected").toBool());
        QTest::mouseClick(s.find<QPushButton>("chipGagal"), Qt::LeftButton);
        drain();
        // The chip writes its lower-case key into the controller's status filter. The list shrinks
        // to TRX-B, the only failed sale.
        QCOMPARE(s.screen.controller()->filterStatusLan.get(), k("gagal"));
        QCOMPARE(s.shownFaktur(), QStringList{k("TRX-B")});
        QVERIFY(s.find<QPushButton>("chipGagal")->property("selected").toBool());
        QVERIFY(!s.find<QPushButton>("chipSemua")->property("selected").toBool());
        // The selected chip is not switched off by a tap.
        QTest::mouseClick(s.find<QPushButton>("chipGagal"), Qt::LeftButton);
        drain();
        QVERIFY(s.find<QPushButton>("chipGagal")->property("selected").toBool());
        // Sales without a queue row are not "Pending".
        QTest::mouseClick(s.find<QPushButton>("chipPending"), Qt::LeftButton);
        drain();
        // TRX-A has no queue row and the other two are failed or delivered, so Pending matches
        // nothing.
        QVERIFY(s.shownFaktur().isEmpty());
        // A filter with no matches shows labelTidakAda. labelKosong is kept for when there are no
        // sales at all.
        QCOMPARE(stackOf(s.screen)->currentWidget(), s.find<QWidget>("labelTidakAda"));
        QVERIFY(s.find<QLabel>("labelTidakAda")->isVisible());
        QTest::mouseClick(s.find<QPushButton>("chipTerkirim"), Qt::LeftButton);
        drain();
        QCOMPARE(s.shownFaktur(), QStringList{k("TRX-C")});
        QTest::mouseClick(s.find<QPushButton>("chipSemua"), Qt::LeftButton);
        drain();
        QCOMPARE(s.shownFaktur().size(), 3);
    }

    void syncAllButtonRunsOneResend()
    {
        TestEnv env;
        clientSales();
        Shown s;
        auto *sync = s.find<QPushButton>("tombolSyncSemua");
        // Only TRX-B is failed and TRX-C is already delivered, so the button counts 1.
        QCOMPARE(sync->text(), k("Sync Semua (1)"));
        int runs = 0;
        bool sawBusy = false;
        HistoryController::LanPort port;
        // Captures locals by reference. They stay alive because the test waits for the reload
        // before returning.
        port.syncSemua = [&]() -> QCoro::Task<LanSyncRingkasan> {
            ++runs;
            // Read while the resend is still running: the button must already be disabled and
            // relabelled.
            sawBusy = !sync->isEnabled() && sync->text() == k("Mengirim...");
            // A second press while it runs does nothing.
            QTest::mouseClick(sync, Qt::LeftButton);
            // Marks every queue row delivered, so the reload that follows shows the all-delivered
            // banner and hides the button.
            db().execute(k("UPDATE lan_sync_queue SET status = 1"));
            co_return LanSyncRingkasan{1, 0, 0, false};
        };
        HistoryController::setLanPort(port);
        // This click starts the scripted resend, and dimuat then waits for the reload it triggers.
        QTest::mouseClick(sync, Qt::LeftButton);
        // The list and its banner are read again off the UI thread.
        QVERIFY(dimuat(*s.screen.controller()));
        // The second click made inside the resend must not have started another run.
        QCOMPARE(runs, 1);
        QVERIFY(sawBusy);
        QVERIFY(env.hasSnack(k("Sync Selesai"), k("1 transaksi berhasil masuk ke Master.")));
        QCOMPARE(s.find<QLabel>("lanBannerJudul")->text(), k("Semua transaksi sudah masuk ke Master"));
        QVERIFY(!sync->isVisible());
    }

    void cashierFilter()
    {
        TestEnv env;
        clientSales();
        Shown s;
        auto *combo = s.find<QComboBox>("filterKasir");
        QVERIFY(combo->isVisible());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // The names come sorted after the all-cashiers entry. The dash on TRX-C becomes a single
        // Tidak diketahui entry at the end.
        QCOMPARE(items, (QStringList{k("Semua Kasir"), k("Budi"), k("Sari"), k("Tidak diketahui")}));
        QCOMPARE(combo->currentText(), k("Semua Kasir"));

        combo->setFocus();
        // With focus on the closed combo, Down moves one entry and End jumps to the last, each
        // changing the selection as a user would.
        QTest::keyClick(combo, Qt::Key_Down);
        drain();
        QCOMPARE(s.screen.controller()->filterKasir.get(), k("Budi"));
        QCOMPARE(s.shownFaktur(), QStringList{k("TRX-B")});
        QTest::keyClick(combo, Qt::Key_End);
        drain();
        // The entry shows Tidak diketahui, but the value written to the controller is
        // tidak_diketahui.
        QCOMPARE(s.screen.controller()->filterKasir.get(), k("tidak_diketahui"));
        QCOMPARE(s.shownFaktur(), QStringList{k("TRX-C")});

        // A filter value that no entry carries shows "Semua Kasir" and stays as it is.
        s.screen.controller()->filterKasir = k("Hilang");
        drain();
        // For display the combo falls back to its first entry but does not write it back, so the
        // controller and the list still filter by the unknown value.
        QCOMPARE(combo->currentText(), k("Semua Kasir"));
        QCOMPARE(s.screen.controller()->filterKasir.get(), k("Hilang"));
        QCOMPARE(stackOf(s.screen)->currentWidget(), s.find<QWidget>("labelTidakAda"));
    }

    void aNewFilterOpensAtTheNewestSale_data()
    {
        QTest::addColumn<QString>("filter"); // "kasir" or "status"
        QTest::addColumn<QString>("nilai");
        QTest::newRow("one cashier") << "kasir" << "Budi";
        QTest::newRow("back to every cashier") << "kasir" << "semua";
        QTest::newRow("a delivery state") << "status" << "pending";
    }

    void aNewFilterOpensAtTheNewestSale()
    {
        QFETCH(QString, filter);
        QFETCH(QString, nilai);
        TestEnv env;
        Preferences::setValue(k("is_client_mode"), true);
        // More sales than the list shows, most of them Budi's, newest first.
        for (int i = 0; i < 40; ++i) {
            // Ids run S00 to S39, zero-padded. Every fourth sale belongs to the other cashier (10
            // of the 40). All 40 get a pending queue row, so the pending filter keeps every sale.
            const QString id = k("S%1").arg(i, 2, 10, QLatin1Char('0'));
            sale(id, k("TRX-%1").arg(id), k("2025-01-%1T10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                 {{k("nama_kasir"), i % 4 == 0 ? k("Sari") : k("Budi")}});
            queued(id, 0, k("transaksi"), {}, 0, k("2025-01-05T09:08:00.000"));
        }
        Shown s;
        HistoryController *c = s.screen.controller();
        // Switching to every cashier only counts as a change when another cashier was selected
        // first.
        if (filter == QLatin1String("kasir") && nilai == QLatin1String("semua")) {
            c->filterKasir = k("Budi");
            drain();
        }
        QScrollBar *bar = s.list()->verticalScrollBar();
        // Without overflow there would be nothing to scroll, and the reset check below would prove
        // nothing.
        QVERIFY(bar->maximum() > 0);
        // Scrolls halfway down before the filter changes. The new filter must bring the list back
        // to its top.
        bar->setValue(bar->maximum() / 2);
        if (filter == QLatin1String("kasir"))
            c->filterKasir = nilai;
        else
            c->filterStatusLan = nilai;
        drain();
        // QTRY because the scroll reset may come only after the reload finishes.
        QTRY_COMPARE(bar->value(), 0);
        QCOMPARE(s.list()->indexAt(QPoint(10, 10)).row(), 0);
    }

    void cashierFilterHiddenWithoutNames()
    {
        TestEnv env;
        // A dash and a name of blanks both count as no name. The combo stays hidden while both
        // sales are still listed.
        sale(k("A"), k("TRX-A"), k("2025-01-03T10:00:00.000"), {{k("nama_kasir"), k("-")}});
        sale(k("B"), k("TRX-B"), k("2025-01-03T11:00:00.000"), {{k("nama_kasir"), k("  ")}});
        Shown s;
        QVERIFY(!s.find<QWidget>("filterKasir")->isVisible());
        QCOMPARE(s.shownFaktur().size(), 2);
    }

    void eachOpeningClearsTheFiltersAndLoads()
    {
        TestEnv env;
        clientSales();
        // Registered before the screen exists, so the screen must pick up this instance instead of
        // making its own.
        auto *c = Registry::put<HistoryController>();
        QVERIFY(dimuat(*c));
        // The filters and a sale are set after the first load. Opening the screen must reset both
        // filters to semua and load again, which puts the newer TRX-D first.
        c->filterKasir = k("Budi");
        c->filterStatusLan = k("gagal");
        sale(k("D"), k("TRX-D"), k("2025-02-01T10:00:00.000"));
        Shown s;
        QCOMPARE(s.screen.controller(), c);
        QCOMPARE(c->filterKasir.get(), k("semua"));
        QCOMPARE(c->filterStatusLan.get(), k("semua"));
        QCOMPARE(s.shownFaktur().first(), k("TRX-D"));
    }

    void aNewSaleIsInsertedIntoTheShownList()
    {
        TestEnv env;
        clientSales();
        Shown s;
        HistoryController *c = s.screen.controller();
        // The filter is set first, so the spies below start after this reload and count only what
        // terimaPenjualan does.
        c->filterKasir = k("Budi");
        drain();
        const QStringList before = s.shownFaktur();
        QSignalSpy resets(s.screen.listView()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy rows(s.screen.listView()->model(), &QAbstractItemModel::rowsInserted);

        // Another cashier's sale moves the rows but shows nothing new under "Budi".
        sale(k("N1"), k("TRX-N1"), k("2025-03-01T08:00:00.000"), {{k("nama_kasir"), k("Sari")}});
        // terimaPenjualan takes the new sale's id. A sale by another cashier changes nothing
        // visible under this filter.
        c->terimaPenjualan(k("N1"));
        QCOMPARE(s.shownFaktur(), before);
        sale(k("N2"), k("TRX-N2"), k("2025-03-02T08:00:00.000"), {{k("nama_kasir"), k("Budi")}});
        c->terimaPenjualan(k("N2"));
        QCOMPARE(s.shownFaktur(), QStringList{k("TRX-N2")} + before);
        // A cashier never seen before joins the filter's entries.
        sale(k("N3"), k("TRX-N3"), k("2025-03-03T08:00:00.000"), {{k("nama_kasir"), k("Wati")}});
        c->terimaPenjualan(k("N3"));
        // The new cashier's entry carries the name itself as its item data.
        QVERIFY(s.find<QComboBox>("filterKasir")->findData(k("Wati")) >= 0);
        drain();
        // No reset and a single row insert in total: only N2 passed the filter.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(rows.size(), 1);

        c->filterKasir = k("semua");
        drain();
        // Back on all cashiers, the three new sales lead the list, newest first.
        QCOMPARE(s.shownFaktur().mid(0, 3), (QStringList{k("TRX-N3"), k("TRX-N2"), k("TRX-N1")}));
    }

    void loadingShowsASpinner()
    {
        TestEnv env;
        HistoryScreen screen;
        // Checked straight after construction, before any wait, while the first load still runs.
        // The screen is never shown.
        QCOMPARE(stackOf(screen)->currentWidget()->findChild<QWidget *>(k("spinnerRiwayat")) != nullptr, true);
        QVERIFY(dimuat(*screen.controller()));
        // With no sales, the finished load lands on labelKosong.
        QCOMPARE(stackOf(screen)->currentWidget(), screen.findChild<QWidget *>(k("labelKosong")));
    }

    void cardOpensTheSaleDetail()
    {
        TestEnv env;
        clientSales();
        Shown s;
        QStringList seen;
        QString title;
        // Armed before the click. The callback reads the dialog and closes it with its own close
        // button.
        whenModal([&](QDialog *d) {
            title = d->windowTitle();
            seen = labelTexts(d);
            QTest::mouseClick(d->findChild<QPushButton *>(k("tombolTutup")), Qt::LeftButton);
        });
        s.click(0, HistoryCardDelegate::Zone::Card);
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, k("Detail TRX-B"));
        // Quantities print with one decimal and prices with dot thousands. The line totals are 2 x
        // 5.000 and 1.5 x 12.000.
        for (const char *text :
             {"Kopi", "2.0 Pcs x Rp 5.000", "Rp 10.000", "Barang Dihapus", "1.5 Kg x Rp 12.000", "Rp 18.000"})
            QVERIFY2(seen.contains(k(text)), text);
        // No dialog may be left open after the close button.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void lanBadgeShowsTheDeliveryAndResends()
    {
        TestEnv env;
        clientSales();
        Shown s;
        QStringList kirim;
        HistoryController::LanPort port;
        // Records the sale id handed to a single resend and reports success.
        port.kirim = [&](const QString &id) -> QCoro::Task<LanKirimHasil> {
            kirim << id;
            co_return LanKirimHasil::sukses;
        };
        HistoryController::setLanPort(port);

        QStringList seen;
        whenModal([&](QDialog *d) {
            seen = labelTexts(d);
            // The title goes in front, so value(0) is the title and the rest are label texts.
            seen.prepend(d->windowTitle());
            QTest::mouseClick(d->findChild<QPushButton *>(k("tombolKirimUlang")), Qt::LeftButton);
        });
        s.click(0, HistoryCardDelegate::Zone::LanBadge);
        // The resend receives the sale id B, not the number TRX-B. QTRY because it runs after the
        // click has returned.
        QTRY_COMPARE(kirim, QStringList{k("B")});
        QCOMPARE(seen.value(0), k("LAN TRX-B"));
        // B's queue row supplies the status, the 3 attempts, the time of its last try and its
        // stored error as the cause.
        for (const char *text :
             {"Status: Gagal terkirim", "Percobaan kirim: 3 kali", "Terakhir dicoba: 5 Januari 2025, Jam 09:08",
              "Penyebab:", "Master menolak (500): rusak"})
            QVERIFY2(seen.contains(k(text)), text);
        QVERIFY(env.hasSnack(k("Berhasil"), k("Transaksi masuk ke Master.")));

        // A delivered sale: no resend button, no cause.
        bool hasResend = true;
        seen.clear();
        whenModal([&](QDialog *d) {
            seen = labelTexts(d);
            hasResend = d->findChild<QPushButton *>(k("tombolKirimUlang")) != nullptr;
            QTest::mouseClick(d->findChild<QPushButton *>(k("tombolTutup")), Qt::LeftButton);
        });
        // TRX-C is looked up by number rather than assuming its row.
        const int c = s.shownFaktur().indexOf(k("TRX-C"));
        s.click(c, HistoryCardDelegate::Zone::LanBadge);
        QTRY_VERIFY(!seen.isEmpty());
        QVERIFY(!hasResend);
        QVERIFY(seen.contains(k("Status: Terkirim ke Master")));
        QVERIFY(!seen.contains(k("Penyebab:")));
        // Opening a delivered sale's badge sends nothing more.
        QCOMPARE(kirim.size(), 1);
    }

    void saleWithoutQueueRowHasNoBadge()
    {
        TestEnv env;
        clientSales();
        Shown s;
        // TRX-A is found by number. Its badge rect is null because it has no queue row.
        const int a = s.shownFaktur().indexOf(k("TRX-A"));
        const QModelIndex idx = s.list()->model()->index(a, 0);
        QVERIFY(
            s.screen.delegate()->zones(s.list()->visualRect(idx), idx.data(Qt::UserRole).toMap()).lanBadge.isNull());
        // A click there opens the detail instead.
        bool opened = false;
        whenModal([&](QDialog *d) {
            opened = d->windowTitle() == k("Detail TRX-A");
            // reject closes the dialog, so the click's handling can finish.
            d->reject();
        });
        s.click(a, HistoryCardDelegate::Zone::Card);
        QTRY_VERIFY(opened);
    }

    void cardButtonsPrintAndShare()
    {
        TestEnv env;
        clientSales();
        // Implements the desktop print port for this test: one printer named Kasir, a counter of
        // print jobs, the first printer whenever one must be chosen, and a print dialog that does
        // nothing.
        struct Printer : DesktopPrintHelper::Port {
            int jobs = 0;
            QList<PrinterEntry> printers() override { return {{k("Kasir"), true}}; }
            bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &) override
            {
                ++jobs;
                return true;
            }
            std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &p) override { return p.value(0); }
            void printDialog(const PrintDocument &, const QString &) override {}
        } printer;
        // The saved printer name matches the one the port lists.
        Preferences::setValue(DesktopPrintHelper::kPrefKey, k("Kasir"));
        DesktopPrintHelper::setPort(&printer);
        // Clears the static port even when a check returns early. It points at this function's
        // local object.
        auto restore = qScopeGuard([] { DesktopPrintHelper::setPort(nullptr); });
        Shown s;
        const QModelIndex first = s.list()->model()->index(0, 0);
        const QRect rect = s.list()->visualRect(first);
        const HistoryCardDelegate::Zones z = s.screen.delegate()->zones(rect, first.data(Qt::UserRole).toMap());
        // Row 0 is TRX-B. The tooltips confirm that the print and share zones hold those two
        // buttons.
        QCOMPARE(s.screen.delegate()->toolTipAt(rect, first.data(Qt::UserRole).toMap(), z.print.center()),
                 k("Cetak Ulang Struk"));
        QCOMPARE(s.screen.delegate()->toolTipAt(rect, first.data(Qt::UserRole).toMap(), z.share.center()),
                 k("Kirim Struk WA"));
        s.click(0, HistoryCardDelegate::Zone::Print);
        QTRY_COMPARE(printer.jobs, 1);
        // A successful print also raises this debug snack.
        QVERIFY(env.hasSnack(k("Debug Ukuran Printer")));

        // TRX-B has no customer number.
        s.click(0, HistoryCardDelegate::Zone::Share);
        // Sharing a sale without a customer number only shows information and opens no dialog.
        QTRY_VERIFY(env.hasSnack(k("Informasi"), k("Transaksi ini UMUM (Tanpa Member / No. WA kosong).")));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void appBar()
    {
        TestEnv env;
        {
            // Signed in as staff the cloud pull is there but disabled, with the reason.
            OwnerSession::masukStaff();
            // Built after signing in as staff, so the cloud button reflects that session.
            Shown staff;
            auto *cloud = staff.find<QToolButton>("tombolTarikCloud");
            QVERIFY(!cloud->isEnabled());
            QCOMPARE(cloud->toolTip(), k("Tarik Transaksi Cloud: Khusus Owner"));
        }
        // Owner from here on; the staff screen was destroyed at the end of its scope.
        OwnerSession::masukOwner();
        {
            Shown pushed;
            QTest::mouseClick(pushed.find<QToolButton>("tombolKembali"), Qt::LeftButton);
            // The back button pops exactly once through the navigator that TestEnv records.
            QCOMPARE(env.nav.calls.size(), 1);
            QCOMPARE(env.nav.calls[0].op, k("pop"));

            QTest::mouseClick(pushed.find<QToolButton>("tombolRiwayatShift"), Qt::LeftButton);
            QCOMPARE(env.nav.calls.last().op, k("push"));
            QCOMPARE(env.nav.calls.last().screen, k("ShiftReportScreen"));
            QCOMPARE(pushed.find<QToolButton>("tombolTarikCloud")->toolTip(), k("Tarik Transaksi Cloud"));

            // The pull first announces that it is pulling, then ends in Koneksi Gagal in this
            // environment. QTRY waits for that end.
            QTest::mouseClick(pushed.find<QToolButton>("tombolTarikCloud"), Qt::LeftButton);
            QTRY_VERIFY(env.hasSnack(k("Koneksi Gagal")));
            QVERIFY(env.hasSnack(k("Sinkronisasi"), k("Menarik data transaksi dari Cloud...")));
        }
        env.nav.calls.clear();
        // Opened as a tab, the back button must not navigate at all.
        Shown tab(true);
        QTest::mouseClick(tab.find<QToolButton>("tombolKembali"), Qt::LeftButton);
        QVERIFY(env.nav.calls.isEmpty());
    }
};

QTEST_MAIN(TestHistoryScreen)
#include "test_history_screen.moc"
