// One sale end to end on the cashier screen, by keys: End opens the payment dialog, Enter
// settles it, the sale is stored, the success popup opens, and its keys (Esc, Enter, a scan of
// the next item) ready the till.
#include "core/database/database_helper.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "core/printing/desktop_print_helper.h"
#include "features/pos/screens/sale_success_popup.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "test_env.h"
#include "test_pos_fixture.h"
#include "test_pos_screen_fixture.h"
#include "ui/snackbar_host.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <optional>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

// The program's own snack bars over the till, in place of the test's recorder.
struct RealSnackbars {
    SnackbarHost host;
    TestEnv &env;
    RealSnackbars(QWidget *window, TestEnv &e) : host(window), env(e)
    {
        Snackbar::setSink([this](const SnackMessage &m) { host.enqueue(m); }, [this] { host.closeAll(); });
    }
    ~RealSnackbars()
    {
        TestEnv *e = &env;
        Snackbar::setSink([e](const SnackMessage &m) { e->snacks << m; }, [] {});
    }
};

int pngs()
{
    return int(QDir(Paths::documentsDir()).entryList({k("*.png")}, QDir::Files).size());
}

} // namespace

class TestCheckoutTill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysOnThePopup_data()
    {
        QTest::addColumn<int>("framed");        // the action framed before the keys
        QTest::addColumn<bool>("message");      // a snack bar shows over the popup
        QTest::addColumn<QString>("keys");      // as ShownTill::scan writes them
        QTest::addColumn<bool>("open");         // the popup is still open after them
        QTest::addColumn<int>("prints");        // thermal jobs
        QTest::addColumn<int>("images");        // receipt PNGs saved
        QTest::addColumn<QStringList>("cart");  // the till's cart after them
        const QString scan = k("8990000000005\n"), esc = k("\x1b");
        const QStringList none, next{k("b-scan=1")};
        enum { Thermal, Jpg, Teks, Selesai };
        QTest::newRow("Esc on SELESAI") << int(Selesai) << false << esc << false << 0 << 0 << none;
        QTest::newRow("Esc on Thermal") << int(Thermal) << false << esc << false << 0 << 0 << none;
        QTest::newRow("Esc on SELESAI, message showing") << int(Selesai) << true << esc << false << 0 << 0 << none;
        QTest::newRow("Esc on Kirim JPG, message showing") << int(Jpg) << true << esc << false << 0 << 0 << none;
        QTest::newRow("Esc on Teks, message showing") << int(Teks) << true << esc << false << 0 << 0 << none;
        QTest::newRow("held Esc, message showing") << int(Thermal) << true << esc + esc + esc << false << 0 << 0
                                                   << none;
        QTest::newRow("Enter on Thermal prints") << int(Thermal) << false << k("\n") << true << 1 << 0 << none;
        QTest::newRow("Enter on Thermal, message showing") << int(Thermal) << true << k("\n") << true << 1 << 0
                                                           << none;
        QTest::newRow("the payment's Enter held on") << int(Selesai) << false << k("~~~~~") << true << 0 << 0 << none;
        QTest::newRow("held Enter prints once") << int(Thermal) << false << k("\n~~~~") << true << 1 << 0 << none;
        QTest::newRow("two deliberate Enters print twice") << int(Thermal) << false << k("\n.\n") << true << 2 << 0
                                                           << none;
        QTest::newRow("Enter on Kirim JPG saves one image") << int(Jpg) << false << k("\n") << true << 0 << 1 << none;
        QTest::newRow("a key shortly before Enter is no scan") << int(Thermal) << false << k("7.\n") << true << 0
                                                               << 0 << none;
        QTest::newRow("a key long before Enter") << int(Thermal) << false << k("7|\n") << true << 1 << 0 << none;
        QTest::newRow("scan on Thermal") << int(Thermal) << false << scan << false << 0 << 0 << next;
        QTest::newRow("scan on Kirim JPG, message showing") << int(Jpg) << true << scan << false << 0 << 0 << next;
        QTest::newRow("scan on SELESAI") << int(Selesai) << false << scan << false << 0 << 0 << next;
        QTest::newRow("scan with tripled digits") << int(Thermal) << false << k("899111222333\n") << false << 0 << 0
                                                  << QStringList{k("b-triple=1")};
        QTest::newRow("scan with a held Enter") << int(Thermal) << false << k("8990000000005\n~~~") << false << 0 << 0
                                                << next;
        QTest::newRow("print, then a scan") << int(Thermal) << false << k("\n.") + scan << false << 1 << 0 << next;
    }

    void keysOnThePopup()
    {
        QFETCH(int, framed);
        QFETCH(bool, message);
        QFETCH(QString, keys);
        QFETCH(bool, open);
        QFETCH(int, prints);
        QFETCH(int, images);
        QFETCH(QStringList, cart);
        TestEnv env;
        PrintRecorder printer;
        PosFixture::barang(k("g1"), k("899"), k("Kopi Bubuk"), k("Pcs"), 10, 1500);
        PosFixture::harga(k("g1"), {}, k("ECER"), 2500);
        PosFixture::barang(k("b-scan"), k("8990000000005"), k("Teh Celup"), k("Pcs"), 10);
        PosFixture::harga(k("b-scan"), {}, k("ECER"), 4000);
        PosFixture::barang(k("b-triple"), k("899111222333"), k("Gula Aren"), k("Pcs"), 10);
        PosFixture::harga(k("b-triple"), {}, k("ECER"), 9000);
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        PosDesktopScreen screen(false);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        RealSnackbars snackbars(&screen, env);

        // A sale posted by keys: the code, a held Enter, End, the amount, Enter. Not before the
        // till holds the focus: until then it retries taking it, and each retry selects the text
        // typed so far (on a busy machine the window is activated late).
        QApplication::setActiveWindow(&screen);
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        ShownTill::scan(k("899\n~~~"), screen.searchField());
        QCOMPARE(screen.controller()->keranjang.get().size(), 1);
        QTest::keyClick(screen.searchField(), Qt::Key_End);
        PosPaymentDialog *pay = nullptr;
        QTRY_VERIFY((pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
        QTest::keyClicks(pay->bayarField(), k("5000"));
        QTest::keyClick(pay->bayarField(), Qt::Key_Return);
        QPointer<SaleSuccessPopup> popup;
        QTRY_VERIFY((popup = qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget())) != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(popup));

        popup->setAksiTerpilih(framed);
        if (message) {
            Snackbar::show(SnackMessage{k("Gambar Tersimpan"), k("Struk disimpan di Documents"), Tone::Default, 10000,
                                        QColor(), QString()});
            QTRY_VERIFY(snackbars.host.currentFrame() && snackbars.host.currentFrame()->isVisible());
        }
        ShownTill::scan(keys, popup, &screen);
        QTest::qWait(20);

        QCOMPARE(!popup.isNull() && popup->isVisible(), open);
        QCOMPARE(printer.jobs, prints);
        QCOMPARE(pngs(), images);
        QStringList got;
        for (const QVariantMap &line : screen.controller()->keranjang.get())
            got << line.value(k("id_barang")).toString() + k("=") + QString::number(line.value(k("qty")).toDouble());
        QCOMPARE(got, open ? QStringList{k("g1=1")} : cart);
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM table_transaksi")).toInt(), 1);
        if (message && !open) // the message is not lost with the popup
            QTRY_VERIFY(snackbars.host.currentFrame() && snackbars.host.currentFrame()->isVisible());
    }

    void saleFromEndToSelesai()
    {
        TestEnv env;
        db().insert(k("table_barang"), {{k("id"), k("g1")},
                                        {k("id_tenant"), k("T")},
                                        {k("id_device"), k("T-UTAMA")},
                                        {k("kode_item"), k("899")},
                                        {k("nama_barang"), k("Kopi Bubuk")},
                                        {k("satuan_dasar"), k("Pcs")},
                                        {k("stok"), 10.0},
                                        {k("harga_modal"), 1500.0}});
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });

        PosDesktopScreen screen(false);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        PosController *pos = screen.controller();
        QCOMPARE(pos, Registry::find<PosController>());
        pos->keranjang.set({{{k("id_barang"), k("g1")},
                             {k("id_kemasan"), QVariant()},
                             {k("nama_barang"), k("Kopi Bubuk")},
                             {k("satuan"), k("Pcs")},
                             {k("faktor_konversi"), 1.0},
                             {k("harga_jual"), 2500.0},
                             {k("qty"), 2.0},
                             {k("subtotal"), 5000.0},
                             {k("harga_modal_dasar"), 1500.0}}});
        pos->qtyController.set(k("4"));

        screen.searchField()->setFocus();
        QTest::keyClick(screen.searchField(), Qt::Key_End);
        PosPaymentDialog *pay = nullptr;
        QTRY_VERIFY((pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
        QTest::keyClicks(pay->bayarField(), k("20000"));
        QTest::keyClick(pay->bayarField(), Qt::Key_Return);

        SaleSuccessPopup *popup = nullptr;
        QTRY_VERIFY((popup = qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget())) != nullptr);
        const QList<QVariantMap> sales = db().rawQuery(k("SELECT * FROM table_transaksi"));
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales.first().value(k("bayar")).toDouble(), 20000.0);
        QCOMPARE(sales.first().value(k("kembalian")).toDouble(), 15000.0);
        QCOMPARE(db().scalar(k("SELECT stok FROM table_barang WHERE id = 'g1'")).toDouble(), 8.0);
        QCOMPARE(popup->data().noFaktur, sales.first().value(k("no_faktur")).toString());
        QCOMPARE(popup->data().kembalian, 15000.0);
        // The sale stays on the till behind the popup until it is finished.
        QCOMPARE(pos->keranjang.get().size(), 1);

        QPointer<SaleSuccessPopup> guard = popup;
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(pos->keranjang.get().isEmpty());
        QVERIFY(!pos->hasMember());
        QVERIFY(pos->bayarController.get().isEmpty());
        QCOMPARE(pos->qtyController.get(), k("4"));
        // The window may stay inactive offscreen once the popup is gone; its focus child tells.
        QTRY_COMPARE(screen.focusWidget(), static_cast<QWidget *>(screen.searchField()));
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM table_transaksi")).toInt(), 1);
    }

    // The customer repaid part of the credit in the book while the cashier typed: the till's
    // repayment from the change is refused, and the payment dialog opens again on the stored
    // credit with the amount field holding the focus, so what the cashier types next goes
    // there and never into the quantity.
    void refusedRepaymentReturnsToThePaymentDialog()
    {
        TestEnv env;
        PosFixture::barang(k("g1"), k("899"), k("Kopi Bubuk"), k("Pcs"), 10, 1500);
        PosFixture::harga(k("g1"), {}, k("ECER"), 5000);
        PosFixture::member(k("0812"), k("Dewi"), k("ECER"), 0, 20000);
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        PosDesktopScreen screen(false);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QApplication::setActiveWindow(&screen);
        PosController *pos = screen.controller();
        pos->selectedMember.set(PosFixture::memberRow(k("0812")));
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        ShownTill::scan(k("899\n"), screen.searchField());
        QCOMPARE(pos->keranjang.get().size(), 1);
        const QString qty = screen.qtyField()->text();

        QTest::keyClick(screen.searchField(), Qt::Key_End);
        QPointer<PosPaymentDialog> pay;
        QTRY_VERIFY((pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
        QTest::keyClicks(pay->bayarField(), k("25000"));
        db().execute(k("UPDATE table_member SET kasbon_member = 3000 WHERE no_wa = '0812'"));
        auto *potong = pay->findChild<QPushButton *>(k("potongButton"));
        QVERIFY(potong && potong->isVisible());
        QTest::mouseClick(potong, Qt::LeftButton);

        // The sale is stored off the window's thread: the refusal comes with its answer.
        QTRY_VERIFY(env.hasSnack(k("Peringatan"), k("Potong kasbon ditolak: Nominal melebihi sisa kasbon member (Rp 3.000).")));
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM table_transaksi")).toInt(), 0);
        PosPaymentDialog *lagi = nullptr;
        QTRY_VERIFY((lagi = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(lagi->bayarField()));
        QTest::qWait(30); // past the focus moves that follow a closed dialog
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(lagi->bayarField()));
        // The figures are the stored ones now.
        QVERIFY(lagi->findChildren<QLabel *>().size() > 0);
        bool kasbonKini = false;
        for (QLabel *l : lagi->findChildren<QLabel *>())
            kasbonKini |= l->text() == k("Hutang/Kasbon Saat Ini: Rp 3.000");
        QVERIFY(kasbonKini);

        QTest::keyClicks(QApplication::focusWidget(), k("25000"));
        QCOMPARE(screen.qtyField()->text(), qty);
        auto *potongLagi = lagi->findChild<QPushButton *>(k("potongButton"));
        QCOMPARE(potongLagi->text(), k("POTONG KASBON DARI KEMBALIAN (Rp 3.000)"));
        QTest::mouseClick(potongLagi, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget()) != nullptr);
        QCOMPARE(PosFixture::memberRow(k("0812")).value(k("kasbon_member")).toDouble(), 0.0);
        QCOMPARE(db().scalar(k("SELECT kembalian FROM table_transaksi")).toDouble(), 17000.0);
    }

    // Who takes a key goes by the parties' ranks, never by which of them was built first: the
    // till's own keys stay the till's while a message shows, Esc elsewhere on the main window
    // closes the message, and Esc on the success popup finishes the sale. Each row builds the
    // message host at another moment, as the program and the tests do.
    void keysGoByRankNotByBuildOrder_data()
    {
        QTest::addColumn<QString>("hostAt");       // "first", "after the till" or "over the popup"
        QTest::addColumn<QString>("where");        // "till", "other field" or "popup"
        QTest::addColumn<QString>("keys");         // as ShownTill::scan writes them
        QTest::addColumn<bool>("messageAfter");    // the message still shows
        QTest::addColumn<QStringList>("cart");     // the till's cart after the keys
        const QString esc = k("\x1b");
        const QStringList one{k("g1=1")}, none;
        for (const char *at : {"first", "after the till"}) {
            const QString hostAt = k(at);
            QTest::newRow(qPrintable(k("Esc on the till, host built ") + hostAt))
                << hostAt << k("till") << esc << true << none;
            QTest::newRow(qPrintable(k("a code and Enter on the till, host built ") + hostAt))
                << hostAt << k("till") << k("899\n") << true << QStringList{k("g1=2")};
            QTest::newRow(qPrintable(k("a held Enter on the till, host built ") + hostAt))
                << hostAt << k("till") << k("~") << true << one;
            QTest::newRow(qPrintable(k("Esc in another field, host built ") + hostAt))
                << hostAt << k("other field") << esc << false << one;
        }
        for (const char *at : {"first", "after the till", "over the popup"}) {
            const QString hostAt = k(at);
            QTest::newRow(qPrintable(k("Esc on the popup, host built ") + hostAt))
                << hostAt << k("popup") << esc << true << none;
        }
    }

    void keysGoByRankNotByBuildOrder()
    {
        QFETCH(QString, hostAt);
        QFETCH(QString, where);
        QFETCH(QString, keys);
        QFETCH(bool, messageAfter);
        QFETCH(QStringList, cart);
        TestEnv env;
        PosFixture::barang(k("g1"), k("899"), k("Kopi Bubuk"), k("Pcs"), 10, 1500);
        PosFixture::harga(k("g1"), {}, k("ECER"), 2500);
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        // The main window: the till beside another field, as a screen of the main layout.
        QWidget main;
        main.resize(1280, 720);
        std::optional<RealSnackbars> snackbars; // a child of the window: goes first
        auto *lay = new QVBoxLayout(&main);
        auto *other = new QLineEdit(&main);
        lay->addWidget(other);
        if (hostAt == k("first"))
            snackbars.emplace(&main, env);
        auto *screen = new PosDesktopScreen(false, &main);
        lay->addWidget(screen, 1);
        if (hostAt == k("after the till"))
            snackbars.emplace(&main, env);
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        screen->searchField()->setFocus();
        QTRY_VERIFY(screen->searchField()->hasFocus());
        ShownTill::scan(k("899\n"), screen->searchField());
        QCOMPARE(screen->controller()->keranjang.get().size(), 1);

        QPointer<SaleSuccessPopup> popup;
        if (where == k("popup")) {
            QTest::keyClick(screen->searchField(), Qt::Key_End);
            PosPaymentDialog *pay = nullptr;
            QTRY_VERIFY((pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
            QTest::keyClicks(pay->bayarField(), k("5000"));
            QTest::keyClick(pay->bayarField(), Qt::Key_Return);
            QTRY_VERIFY((popup = qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget())) != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(popup));
        }
        if (hostAt == k("over the popup"))
            snackbars.emplace(&main, env);
        Snackbar::show(SnackMessage{k("Sukses"), k("Barang tersimpan"), Tone::Green, 60000, QColor(), QString()});
        QTRY_VERIFY(snackbars->host.currentFrame() && snackbars->host.currentFrame()->isVisible());

        QWidget *to = where == k("popup") ? static_cast<QWidget *>(popup.data())
                      : where == k("till") ? static_cast<QWidget *>(screen->searchField())
                                           : other;
        if (where == k("other field"))
            other->setFocus();
        if (to != popup)
            QTRY_COMPARE(QApplication::focusWidget(), to);
        ShownTill::scan(keys, to, screen);
        QTest::qWait(20);

        QCOMPARE(snackbars->host.isShowing(), messageAfter);
        QVERIFY(popup.isNull() || !popup->isVisible());
        QStringList got;
        for (const QVariantMap &line : screen->controller()->keranjang.get())
            got << line.value(k("id_barang")).toString() + k("=") + QString::number(line.value(k("qty")).toDouble());
        QCOMPARE(got, cart);
    }
};

QTEST_MAIN(TestCheckoutTill)
#include "test_checkout_till.moc"
