/*
 * Drives KasbonScreen through real mouse clicks and key presses in a Qt Test suite, with member
 * rows seeded in a fresh TestEnv for each test. The BookScreen fixture shows one screen and
 * exposes its controller, list model and pay dialog. whenShown answers the modal nota and printer
 * dialogs from a polling timer, so each test arms it before the click that opens them. The
 * repayment is written off the window's thread, so tests wait with QTRY_VERIFY for membayar to
 * clear before checking database rows, snacks, opened URLs and the FakeBluetoothPrinter's log and
 * writes.
 */
#include "../member/member_fixture.h"
#include "features/kasbon/screens/kasbon_screen.h"
#include "devices/qt_bluetooth_printer.h"
#include "platform/bluetooth_printer.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/currency_line_edit.h"

#include <QApplication>
#include <QBluetoothLocalDevice>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>
#include <functional>

using namespace MemberFixture;

namespace {

// Owns one shown KasbonScreen. asTab picks between the tab form and the pushed form, which differ
// in what the back arrow does.
struct BookScreen {
    KasbonScreen screen;
    explicit BookScreen(bool asTab = true) : screen(asTab)
    {
        screen.controller()->setJedaPutusMs(0);
        screen.resize(900, 700);
        screen.show();
        // QVERIFY inside a constructor only returns from the constructor on failure, so the
        // failure is recorded but the calling test keeps running.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
    }
    KasbonController *c() { return screen.controller(); }
    // Gives the objectName of the stacked widget's current page, for example "emptyState" when no
    // member owes anything or "kasbonList" otherwise.
    QString body() { return screen.findChild<QStackedWidget *>()->currentWidget()->objectName(); }
    // Reads column 0 of the screen's list model under a KasbonListModel role such as TitleRole or
    // KasbonRole.
    QVariant rowData(int row, int role) { return screen.model()->index(row, 0).data(role); }
    // Clicks the centre of the row's card and returns whatever payDialog() then holds. That can be
    // null when the screen refuses the tap, as it does while a print is running.
    KasbonPayDialog *tapCard(int row)
    {
        QListView *v = screen.list();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 0)).center());
        return screen.payDialog();
    }
};

// Acts on the top-level dialog with this object name once it shows (a modal dialog runs its
// own loop, so the test answers it from a timer).
void whenShown(const QString &name, std::function<void(QWidget *)> act)
{
    // The timer has no parent; each exit path stops it and calls deleteLater, so it frees itself.
    // ticks lives in a shared_ptr so every call of the lambda counts the same number.
    auto *timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, name, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name && w->isVisible()) {
                // The timer is stopped before act runs, because act may open a nested modal loop.
                // A still-running timer would then find the same visible dialog again and act
                // twice.
                timer->stop();
                timer->deleteLater();
                act(w);
                return;
            }
        }
        // At 10 ms per tick, 1000 ticks gives roughly ten seconds before the timer gives up.
        if (++*ticks > 1000) { // never shown: let the test's own checks report it
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void clickButton(QWidget *dialog, const QString &name)
{
    // A missing button fails through QVERIFY2 with the name as the message and returns before
    // clicking.
    auto *b = dialog->findChild<QPushButton *>(name);
    QVERIFY2(b, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TestKasbonScreen : public QObject {
    Q_OBJECT
private slots:
    void noDebtorsShowsAllClear();
    void cardsShowNameNumberAddressAndCredit();
    void backArrowGoesBackOnlyWhenPushed();
    void payDialogShowsCustomerAndTotalWithEmptyAmount();
    void refusedAmountKeepsDialogOpen_data();
    void refusedAmountKeepsDialogOpen();
    void batalClosesWithoutWriting();
    void payThenSendWhatsAppProof();
    void payThenPrintOnChosenPrinter();
    void printerDialogWithoutPrintersOnlySkips();
    void dismissedNotaKeepsRepayment();
    void enterAfterAmountPays();
    void payDialogClosesWithTheScreenItsControllerLivesWith();
    void systemLinkWithoutAdapterOffersNoPrinter();
    void printInProgressHoldsTheList();
};

void TestKasbonScreen::noDebtorsShowsAllClear()
{
    TestEnv env;
    // A member with zero kasbon gets no row, so the empty-state page shows.
    tambahMember("Ani", "0812", 0);
    BookScreen b;
    QCOMPARE(b.body(), QString("emptyState"));
    QCOMPARE(b.screen.findChild<QLabel *>("emptyState")->text(),
             QString("Aman! Tidak ada member yang memiliki kasbon."));
    QCOMPARE(b.screen.findChild<QLabel *>("titleLabel")->text(), QString("Buku Kasbon & Utang"));
}

void TestKasbonScreen::cardsShowNameNumberAddressAndCredit()
{
    TestEnv env;
    tambahMember("Budi", "0812", 70000, 0, -1, "ECER", "Jl. Mawar 1");
    // Inserted directly so the row has no address, which the detail text shows as "Alamat: -". The
    // model's order puts this 1500 row first, ahead of the 70000 one.
    db().insert("table_member", {{"id", "x"},
                                 {"id_tenant", "T"},
                                 {"id_device", "D"},
                                 {"no_wa", "0813"},
                                 {"nama_member", "Ani"},
                                 {"kategori_member", "ECER"},
                                 {"kasbon_member", 1500.0}});
    BookScreen b;
    QCOMPARE(b.body(), QString("kasbonList"));
    QCOMPARE(b.screen.model()->rowCount(), 2);
    QCOMPARE(b.rowData(0, KasbonListModel::TitleRole).toString(), QString("Ani"));
    QCOMPARE(b.rowData(0, KasbonListModel::DetailRole).toString(), QString("No WA: 0813\nAlamat: -"));
    // Amounts use dots as thousands separators: 1500 becomes "Rp 1.500" and 70000 becomes "Rp
    // 70.000".
    QCOMPARE(b.rowData(0, KasbonListModel::KasbonRole).toString(), QString("Rp 1.500"));
    QCOMPARE(b.rowData(1, KasbonListModel::DetailRole).toString(), QString("No WA: 0812\nAlamat: Jl. Mawar 1"));
    QCOMPARE(b.rowData(1, KasbonListModel::KasbonRole).toString(), QString("Rp 70.000"));
}

void TestKasbonScreen::backArrowGoesBackOnlyWhenPushed()
{
    TestEnv env;
    {
        BookScreen tab(true);
        // In the tab form the back arrow makes no navigation call at all.
        QTest::mouseClick(tab.screen.findChild<QToolButton *>("backButton"), Qt::LeftButton);
        QVERIFY(env.nav.calls.isEmpty());
    }
    // Resets the Registry between the two screens, so the pushed screen is built against an empty
    // Registry.
    Registry::reset();
    BookScreen pushed(false);
    QTest::mouseClick(pushed.screen.findChild<QToolButton *>("backButton"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QString("pop"));
}

void TestKasbonScreen::payDialogShowsCustomerAndTotalWithEmptyAmount()
{
    TestEnv env;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    // bayar is preset to "999", so the empty field checked below shows that opening the dialog
    // clears it.
    b.c()->bayar.set("999");
    KasbonPayDialog *d = b.tapCard(0);
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QString("Bayar Kasbon"));
    QCOMPARE(d->findChild<QLabel *>("pelangganLabel")->text(), QString("Pelanggan: Budi"));
    QCOMPARE(d->findChild<QLabel *>("totalLabel")->text(), QString("Total Sisa Utang: Rp 70.000"));
    QCOMPARE(d->nominalField()->text(), QString());
    QCOMPARE(d->nominalField()->placeholderText(), QString("0"));
    // The letter is dropped and the digits are grouped: 50000 becomes "50.000". The field writes
    // that text back into the controller's bayar.
    QTest::keyClicks(d->nominalField(), "5x0000");
    QCOMPARE(d->nominalField()->text(), QString("50.000"));
    QCOMPARE(b.c()->bayar.get(), QString("50.000"));
}

void TestKasbonScreen::refusedAmountKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // An empty amount and "0" both give the invalid-amount warning. "70001" is one above the 70000
    // owed, so it gives the over-limit warning.
    QTest::newRow("nothing") << ""
                             << "Masukkan nominal pembayaran yang valid!";
    QTest::newRow("zero") << "0"
                          << "Masukkan nominal pembayaran yang valid!";
    QTest::newRow("one above") << "70001"
                               << "Nominal pembayaran melebihi total kasbon member!";
}

void TestKasbonScreen::refusedAmountKeepsDialogOpen()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestEnv env;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), typed);
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QVERIFY(env.hasSnack("Peringatan", message));
    // A refused amount leaves the dialog open and adds no history row.
    QVERIFY(b.screen.payDialog() && d->isVisible());
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
}

void TestKasbonScreen::batalClosesWithoutWriting()
{
    TestEnv env;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "1000");
    QTest::mouseClick(d->batalButton(), Qt::LeftButton);
    // Closing is checked with QTRY because the dialog may go away on a later turn of the event
    // loop.
    QTRY_VERIFY(!b.screen.payDialog());
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 70000.0);
}

void TestKasbonScreen::payThenSendWhatsAppProof()
{
    TestEnv env;
    // The number "0812-3456" is passed to the WhatsApp link as "628123456": the dash is dropped
    // (08123456) and the leading 0 becomes 62.
    tambahMember("Budi", "0812-3456", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "50000");
    QString notaText;
    // Armed before the process click, because the nota dialog blocks in its own loop. Its label
    // texts are joined with "|" so the prompt can be searched afterwards.
    whenShown("notaDialog", [&](QWidget *w) {
        const auto labels = w->findChildren<QLabel *>();
        for (QLabel *l : labels)
            notaText += l->text() + "|";
        clickButton(w, "kirimWaButton");
    });
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QVERIFY(
        notaText.contains("Apakah Anda ingin mencetak struk atau mengirim bukti pembayaran ke WhatsApp pelanggan?"));
    QVERIFY(env.hasSnack("Sukses", "Pembayaran kasbon berhasil dicatat & masuk riwayat!"));
    QTRY_VERIFY(!b.screen.payDialog());
    // 70000 owed minus 50000 paid leaves 20000, both in the row and in the card.
    QCOMPARE(baris("0812-3456").value("kasbon_member").toDouble(), 20000.0);
    QCOMPARE(b.rowData(0, KasbonListModel::KasbonRole).toString(), QString("Rp 20.000"));
    QCOMPARE(env.openedUrls.size(), 1);
    const QUrl app = env.openedUrls.first();
    QCOMPARE(QUrlQuery(app).queryItemValue("phone"), QString("628123456"));
    // FullyDecoded turns the query back into real newlines, so the receipt lines compare as typed.
    const QString text = QUrlQuery(app).queryItemValue("text", QUrl::FullyDecoded);
    QVERIFY(text.contains("Total Kasbon : Rp 70.000\nBayar / Cicil: Rp 50.000\nSisa Kasbon  : Rp 20.000\n"));
}

void TestKasbonScreen::payThenPrintOnChosenPrinter()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    // Two paired devices are offered. Clicking item 1 picks "Lain", which is why the connect entry
    // carries its address.
    bt.devices = {{"RPP02N", "66:22:11:AA:BB:CC"}, {"Lain", "00:11:22:33:44:55"}};
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "70000");
    whenShown("notaDialog", [](QWidget *w) { clickButton(w, "cetakStrukButton"); });
    QStringList rows;
    whenShown("printerDialog", [&](QWidget *w) {
        auto *list = w->findChild<QListWidget *>("printerList");
        QVERIFY(list);
        // The printer list is expected at a fixed 250-pixel height.
        QCOMPARE(list->height(), 250);
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    });
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QCOMPARE(rows, QStringList({"RPP02N\n66:22:11:AA:BB:CC", "Lain\n00:11:22:33:44:55"}));
    QCOMPARE(bt.writes.size(), 1);
    // Exactly one write goes to the chosen address. Disconnect is awaited separately because it
    // comes after the write completes.
    QVERIFY(bt.log.contains("connect:00:11:22:33:44:55"));
    QVERIFY(bt.writes.first().contains("Rp 70.000"));
    QTRY_VERIFY(bt.log.contains("disconnect"));
    // Paid in full: the customer leaves the book.
    QCOMPARE(b.body(), QString("emptyState"));
}

void TestKasbonScreen::printerDialogWithoutPrintersOnlySkips()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "1000");
    whenShown("notaDialog", [](QWidget *w) { clickButton(w, "cetakStrukButton"); });
    QString shown;
    whenShown("printerDialog", [&](QWidget *w) {
        auto *none = w->findChild<QLabel *>("noPrinterLabel");
        shown = none ? none->text() : QString();
        clickButton(w, "lewatiButton");
    });
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QCOMPARE(shown, QString("Tidak ada printer Bluetooth tersanding."));
    // Only the permission request and the device listing happen; skipping means no connect and no
    // write. The repayment is still recorded.
    QCOMPARE(bt.log, QStringList({"permissions", "list"}));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 1);
}

void TestKasbonScreen::dismissedNotaKeepsRepayment()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "1000");
    // Escape dismisses the nota dialog, so nothing is printed or sent, yet the repayment stays
    // written.
    whenShown("notaDialog", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    // While the repayment is written the dialog takes no second one, by click or by Enter.
    QVERIFY(!d->prosesButton()->isEnabled());
    QVERIFY(!d->batalButton()->isEnabled());
    // This click and the Return below arrive while the buttons are disabled. The single history
    // row and 69000 balance (70000 − 1000) show neither one was taken.
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTest::keyClick(d->nominalField(), Qt::Key_Return);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 1);
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 69000.0);
    QVERIFY(bt.log.isEmpty());
    QVERIFY(env.openedUrls.isEmpty());
}

void TestKasbonScreen::enterAfterAmountPays()
{
    TestEnv env;
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "0");
    // Return in the field runs the same check as the process button, so "0" gets the warning and
    // the dialog stays.
    QTest::keyClick(d->nominalField(), Qt::Key_Return);
    QVERIFY(env.hasSnack("Peringatan", "Masukkan nominal pembayaran yang valid!"));
    QVERIFY(d->isVisible());
    // Backspace removes the "0" first, so the amount is 2500 and the balance becomes 70000 − 2500
    // = 67500.
    QTest::keyClick(d->nominalField(), Qt::Key_Backspace);
    QTest::keyClicks(d->nominalField(), "2500");
    whenShown("notaDialog", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QTest::keyClick(d->nominalField(), Qt::Key_Return);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 67500.0);
    QTRY_VERIFY(!b.screen.payDialog());
}

void TestKasbonScreen::payDialogClosesWithTheScreenItsControllerLivesWith()
{
    TestEnv env;
    tambahMember("Budi", "0812", 70000);
    QWidget window;
    // The screen is parented to a plain window so it can be deleted on its own while its dialog is
    // open.
    auto *tab = new KasbonScreen(true, &window);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListView *v = tab->list();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(0, 0)).center());
    QPointer<KasbonPayDialog> d = tab->payDialog();
    QVERIFY(d && d->isVisible());
    delete tab; // the main layout goes (a logout) while the dialog is open
    // Deleting the screen removes its controller from the Registry. Through the QPointer, the pay
    // dialog is then seen to go away as well.
    QVERIFY(!Registry::isRegistered<KasbonController>());
    QTRY_VERIFY(!d);
}

void TestKasbonScreen::systemLinkWithoutAdapterOffersNoPrinter()
{
    TestEnv env;
    // Skipped where an adapter exists, since every check below expects the adapter-less failures.
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        QSKIP("this machine has a Bluetooth adapter");
    // With the port cleared, building the screen installs the QtBluetoothPrinter instance as the
    // port. It is cleared again at the end so later tests don't inherit it.
    BluetoothPrinter::setPort(nullptr);
    tambahMember("Budi", "0812", 70000);
    BookScreen b;
    QCOMPARE(BluetoothPrinter::port(), static_cast<BluetoothPrinter::Port *>(QtBluetoothPrinter::instance()));
    QtBluetoothPrinter *link = QtBluetoothPrinter::instance();
    // No run-time permissions on a desktop; no adapter means no list and no link.
    const BluetoothPermissions p = link->requestPermissions();
    QVERIFY(p.scan && p.connect);
    bool listingFailed = false;
    // waitFor runs the coroutine to completion. Without an adapter, listing throws
    // std::runtime_error, while connect returns false and write throws.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await link->pairedDevices();
        } catch (const std::runtime_error &) {
            listingFailed = true;
        }
    }());
    QVERIFY(listingFailed);
    QVERIFY(!QCoro::waitFor(link->connect("bukan alamat")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, link->write("x"));

    QString shown;
    whenShown("printerDialog", [&](QWidget *w) {
        auto *none = w->findChild<QLabel *>("noPrinterLabel");
        shown = none ? none->text() : QString();
        clickButton(w, "lewatiButton");
    });
    // The UI is set before cetakStrukKasbonDialog is called directly, with 1000 paid and 69000
    // left for the member's row.
    b.c()->setUi(&b.screen);
    QCoro::waitFor(b.c()->cetakStrukKasbonDialog(baris("0812"), 1000, 69000));
    QCOMPARE(shown, QString("Tidak ada printer Bluetooth tersanding."));
    BluetoothPrinter::setPort(nullptr);
}

void TestKasbonScreen::printInProgressHoldsTheList()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    bt.devices = {{"RPP02N", "66:22"}};
    // jedaMs of 300 keeps the fake printer's work unfinished after membayar clears, so the busy
    // state can be seen.
    bt.jedaMs = 300;
    tambahMember("Budi", "0812", 70000);
    tambahMember("Ani", "0813", 50000);
    BookScreen b;
    // printBusy starts hidden and the list starts enabled, so the later checks show a real change.
    auto *busy = b.screen.findChild<QWidget *>("printBusy");
    QVERIFY(busy);
    QVERIFY(!busy->isVisible());
    QVERIFY(b.screen.list()->isEnabled());
    KasbonPayDialog *d = b.tapCard(0);
    QTest::keyClicks(d->nominalField(), "1000");
    whenShown("notaDialog", [](QWidget *w) { clickButton(w, "cetakStrukButton"); });
    whenShown("printerDialog", [&](QWidget *w) {
        auto *list = w->findChild<QListWidget *>("printerList");
        QVERIFY(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    });
    QTest::mouseClick(d->prosesButton(), Qt::LeftButton);
    QTRY_VERIFY(!b.c()->membayar.get()); // the repayment is written off the window's thread
    // The printers are still being looked for: the screen shows it and takes no other repayment.
    QVERIFY(b.c()->sedangMencetak.get());
    QVERIFY(busy->isVisible());
    QVERIFY(!b.screen.list()->isEnabled());
    QTRY_VERIFY(!b.screen.payDialog());
    // A tap while printing is in progress opens no pay dialog.
    b.tapCard(0);
    QVERIFY(!b.screen.payDialog());
    QTRY_VERIFY(bt.log.contains("disconnect"));
    // sedangMencetak clears only after the printer disconnects. Then the overlay hides and the
    // list takes taps again.
    QTRY_VERIFY(!b.c()->sedangMencetak.get());
    QCOMPARE(bt.writes.size(), 1);
    QVERIFY(!busy->isVisible());
    QVERIFY(b.screen.list()->isEnabled());
}

// QTEST_MAIN supplies main() with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestKasbonScreen)
#include "test_kasbon_screen.moc"
