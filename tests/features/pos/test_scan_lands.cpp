// Every code a shop holds lands on its own goods, whatever the till is doing when it comes: idle,
// storing a sale while another connection holds the file, the success popup up, the quantity
// dialog open, a message showing. Keys go to the real widgets; the proof is the next stored sale.
#include "core/database/database_helper.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/pos_qty_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "features/shift/controllers/shift_service.h"
#include "test_env.h"
#include "test_pos_fixture.h"
#include "test_pos_screen_fixture.h"
#include "ui/snackbar_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>
#include <sqlite3.h>

using namespace PosFixture;

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// A shop whose codes hide among its names: "77" is inside nine names and "123" inside six, each
// listed before the goods that carry the code.
void toko()
{
    for (int i = 0; i < 9; ++i)
        barang(k("permen-%1").arg(i), k("P%1").arg(i), k("Permen Sarden Jaya 77%1").arg(i), k("PCS"), 100);
    for (int i = 0; i < 6; ++i)
        barang(k("kopi-%1").arg(i), k("K%1").arg(i), k("Kopi 123 Gram Rasa %1").arg(i), k("PCS"), 100);
    barang(k("g-13"), k("8991234567890"), k("Gula Pasir"), k("PCS"), 100);
    barang(k("g-3"), k("123"), k("Teh Celup"), k("PCS"), 100);
    barang(k("g-abc"), k("ABC-123"), k("Sabun Cair"), k("PCS"), 100);
    barang(k("g-77"), k("77"), k("Susu Kaleng"), k("PCS"), 100);
    barang(k("g-awal"), k("AWAL-1"), k("Beras Pandan"), k("PCS"), 100);
    for (const char *id : {"g-13", "g-3", "g-abc", "g-77", "g-awal"})
        harga(k(id), {}, k("ECER"), 2000);
}

// The goods of the newest stored sale, as "id=qty" in line order.
QStringList barangPenjualanTerakhir()
{
    QStringList out;
    for (const QVariantMap &r : db().rawQuery(k("SELECT d.id_barang, d.qty FROM table_detail_transaksi d "
                                                "WHERE d.id_transaksi = (SELECT id FROM table_transaksi ORDER BY "
                                                "rowid DESC LIMIT 1) ORDER BY d.rowid")))
        out << r.value(k("id_barang")).toString() + k("=") + QString::number(r.value(k("qty")).toDouble());
    return out;
}

int jumlahPenjualan()
{
    return db().scalar(k("SELECT COUNT(*) FROM table_transaksi")).toInt();
}

QStringList keranjang(PosController *c)
{
    QStringList out;
    for (const QVariantMap &l : c->keranjang.get())
        out << l.value(k("id_barang")).toString() + k("=") + QString::number(l.value(k("qty")).toDouble());
    return out;
}

bool aktif(QWidget *w)
{
    QApplication::setActiveWindow(w->window());
    return QTest::qWaitForWindowActive(w->window());
}

// Another connection's write lock on the file, held until released.
struct KunciFile {
    sqlite3 *lain = nullptr;
    bool pegang()
    {
        if (sqlite3_open(db().path().toUtf8().constData(), &lain) != SQLITE_OK)
            return false;
        return sqlite3_exec(lain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void lepas()
    {
        if (!lain)
            return;
        sqlite3_exec(lain, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(lain);
        lain = nullptr;
    }
    ~KunciFile() { lepas(); }
};

} // namespace

class TestScanLands : public QObject {
    Q_OBJECT

    // End, the amount, Enter: the sale goes to the background writer.
    static bool bayar(PosDesktopScreen &screen)
    {
        // Offscreen the till's window is not activated again once a popup over it is gone.
        if (!aktif(&screen))
            return false;
        screen.searchField()->setFocus();
        if (!QTest::qWaitFor([&] { return screen.searchField()->hasFocus(); }))
            return false;
        QTest::keyClick(screen.searchField(), Qt::Key_End);
        PosPaymentDialog *pay = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr; }))
            return false;
        QTest::keyClicks(pay->bayarField(), k("1000000"));
        QTest::keyClick(pay->bayarField(), Qt::Key_Return);
        return true;
    }

    static SaleSuccessPopup *popup() { return qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget()); }

private Q_SLOTS:
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->done(QDialog::Rejected);
        QTest::qWait(0);
    }

    void codeLandsOnItsGoods_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<int>("suffix");
        const struct {
            const char *name, *code, *goods;
        } codes[] = {{"13 digits", "8991234567890", "g-13"},
                     {"3 digits", "123", "g-3"},
                     {"letters and dash", "ABC-123", "g-abc"},
                     {"inside nine names", "77", "g-77"}};
        for (const char *state : {"idle", "storing", "popup", "qty dialog", "message"})
            for (const auto &c : codes)
                for (const int suffix : {int(Qt::Key_Return), int(Qt::Key_Tab)})
                    QTest::newRow(qPrintable(k(state) + k(", ") + k(c.name) +
                                             (suffix == Qt::Key_Tab ? k(", Tab") : k(", Enter"))))
                        << k(state) << k(c.code) << k(c.goods) << suffix;
    }

    void codeLandsOnItsGoods()
    {
        QFETCH(QString, state);
        QFETCH(QString, code);
        QFETCH(QString, goods);
        QFETCH(int, suffix);
        TestEnv env;
        toko();
        QVERIFY(ShiftService::pastikanShiftTerbuka()); // the shift is open before the file is held
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        PosDesktopScreen screen(false);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        SnackbarHost host(&screen);
        Snackbar::setSink([&host](const SnackMessage &m) { host.enqueue(m); }, [&host] { host.closeAll(); });
        auto sink = qScopeGuard([&env] {
            TestEnv *e = &env;
            Snackbar::setSink([e](const SnackMessage &m) { e->snacks << m; }, [] {});
        });
        PosController *pos = screen.controller();
        QVERIFY(aktif(&screen));
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());

        const auto ketik = [&](QWidget *w) {
            QTest::keyClicks(w, code);
            QTest::keyClick(w, Qt::Key(suffix));
        };
        QStringList expected{goods + k("=1")};
        const int sebelum = jumlahPenjualan();

        if (state == k("idle")) {
            ketik(screen.searchField());
        } else if (state == k("message")) {
            Snackbar::show(SnackMessage{k("Sukses"), k("Barang tersimpan"), Tone::Green, 60000, QColor(), QString()});
            QTRY_VERIFY(host.currentFrame() && host.currentFrame()->isVisible());
            ketik(screen.searchField());
        } else if (state == k("qty dialog")) {
            ShownTill::scan(k("AWAL-1\n"), screen.searchField());
            QCOMPARE(keranjang(pos), QStringList{k("g-awal=1")});
            screen._tampilkanDialogUbahQty(0);
            auto *d = screen.findChild<PosQtyDialog *>();
            QVERIFY(d && aktif(d));
            QTRY_VERIFY(d->field()->hasFocus());
            ketik(d->field());
            // Not a quantity: the line keeps its own, the code is the next item.
            QTRY_COMPARE(keranjang(pos), (QStringList{k("g-awal=1"), goods + k("=1")}));
            QTRY_COMPARE(screen.focusWidget(), static_cast<QWidget *>(screen.searchField()));
            QCOMPARE(screen.qtyField()->text(), k("1"));
            expected.prepend(k("g-awal=1"));
        } else {
            // A first sale, then the code while it is stored or while its popup shows.
            ShownTill::scan(k("AWAL-1\n"), screen.searchField());
            QCOMPARE(keranjang(pos), QStringList{k("g-awal=1")});
            KunciFile kunci;
            if (state == k("storing"))
                QVERIFY(kunci.pegang());
            QVERIFY(bayar(screen));
            if (state == k("storing")) {
                QTRY_VERIFY(pos->menyimpan.get());
                QVERIFY(aktif(&screen));
                QTRY_VERIFY(QApplication::focusWidget() && screen.isAncestorOf(QApplication::focusWidget()));
                ketik(QApplication::focusWidget());
                QCOMPARE(jumlahPenjualan(), sebelum); // still held by the other connection
                kunci.lepas();
            } else {
                QPointer<SaleSuccessPopup> p;
                QTRY_VERIFY((p = popup()) != nullptr);
                QVERIFY(QTest::qWaitForWindowExposed(p));
                ketik(p);
            }
            QTRY_COMPARE(jumlahPenjualan(), sebelum + 1);
            QCOMPARE(barangPenjualanTerakhir(), QStringList{k("g-awal=1")});
            // The code finished the popup and is the next customer's first item.
            QTRY_COMPARE(keranjang(pos), QStringList{goods + k("=1")});
            QTRY_VERIFY(popup() == nullptr);
        }
        if (state != k("qty dialog") && state != k("storing") && state != k("popup"))
            QTRY_COMPARE(keranjang(pos), expected);

        const int lalu = jumlahPenjualan();
        QVERIFY(bayar(screen));
        QTRY_COMPARE(jumlahPenjualan(), lalu + 1);
        QCOMPARE(barangPenjualanTerakhir(), expected);
    }

    // A second End and Enter pressed while the sale is stored post nothing more, and keys that
    // are no text are not given to the popup of the stored sale.
    void pressesWhileStoringPostOnce()
    {
        TestEnv env;
        toko();
        QVERIFY(ShiftService::pastikanShiftTerbuka());
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        PosDesktopScreen screen(false);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        PosController *pos = screen.controller();
        QVERIFY(aktif(&screen));
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        ShownTill::scan(k("AWAL-1\n"), screen.searchField());
        KunciFile kunci;
        QVERIFY(kunci.pegang());
        QVERIFY(bayar(screen));
        QTRY_VERIFY(pos->menyimpan.get());
        QVERIFY(aktif(&screen));
        QTRY_VERIFY(QApplication::focusWidget() && screen.isAncestorOf(QApplication::focusWidget()));
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_Return, Qt::Key_End, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        kunci.lepas();
        QPointer<SaleSuccessPopup> p;
        QTRY_VERIFY((p = popup()) != nullptr);
        QTest::qWait(50);
        QVERIFY(p && p->isVisible()); // no held Enter finished it
        QCOMPARE(jumlahPenjualan(), 1);
        QCOMPARE(barangPenjualanTerakhir(), QStringList{k("g-awal=1")});
        p->reject();
    }

    // The cart follows its newest line, and the line whose quantity just grew.
    void cartShowsTheLineJustAdded()
    {
        TestEnv env;
        for (int i = 0; i < 30; ++i) {
            barang(k("c-%1").arg(i), k("C%1").arg(i, 2, 10, QLatin1Char('0')), k("Barang %1").arg(i), k("PCS"), 100);
            harga(k("c-%1").arg(i), {}, k("ECER"), 1000);
        }
        PosDesktopScreen screen(false);
        screen.resize(1280, 720);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(aktif(&screen));
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        QTableWidget *cart = screen.cartTable();
        const auto terlihat = [cart](int row) {
            const QRect r = cart->visualRect(cart->model()->index(row, 1));
            return r.isValid() && cart->viewport()->rect().contains(r);
        };
        for (int i = 0; i < 30; ++i) {
            ShownTill::scan(k("C%1\n").arg(i, 2, 10, QLatin1Char('0')), screen.searchField());
            QCOMPARE(cart->rowCount(), i + 1);
            QVERIFY2(terlihat(i), qPrintable(k("line %1").arg(i + 1)));
        }
        QVERIFY(!terlihat(0)); // the list is longer than the view
        ShownTill::scan(k("C00\n"), screen.searchField());
        QCOMPARE(screen.controller()->keranjang.get().first().value(k("qty")).toDouble(), 2.0);
        QVERIFY(terlihat(0));
    }
};

QTEST_MAIN(TestScanLands)
#include "test_scan_lands.moc"
