// One sale end to end on the cashier screen, by keys: End opens the payment dialog, Enter
// settles it, the sale is stored, the success popup opens, and Enter on SELESAI readies the till.
#include "core/database/database_helper.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

} // namespace

class TestCheckoutTill : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
};

QTEST_MAIN(TestCheckoutTill)
#include "test_checkout_till.moc"
