// The till's posting refreshes the sales history when its controller is registered, without
// waiting for it, and registers none when there is none.
#include "features/history/controllers/history_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "history_fixture.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "posting.h"
#include "test_env.h"

#include <QtTest>

using namespace HistoryFixture;

namespace {

QVariantMap cartLine()
{
    // One line of goods g1: 2 at 5000 for a subtotal of 10000, at a cost of 3000 each.
    return {{k("id_barang"), k("g1")},       {k("nama_barang"), k("Kopi")}, {k("satuan"), k("Pcs")},
            {k("faktor_konversi"), 1},       {k("harga_jual"), 5000},       {k("qty"), 2},
            {k("subtotal"), 10000},          {k("harga_modal_dasar"), 3000}};
}

bool postOneSale()
{
    // Registers a PosController, swaps the success popup for a no-op, and fills the cart with
    // 10000 paid, the exact total, before posting.
    auto *pos = Registry::put<PosController>();
    CheckoutService *checkout = CheckoutService::instance();
    checkout->setPopupOpener([](const SuccessPopupArgs &) {});
    pos->keranjang.set({cartLine()});
    pos->bayarController.set(k("10000"));
    return posting(checkout, false, 0);
}

} // namespace

class TestHistoryCheckout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPostedSaleReloadsTheRegisteredHistory()
    {
        TestEnv env;
        goods(k("g1"), k("Kopi"));
        Preferences::setValue(k("session_nama"), k("Sari"));
        // Registered before the sale is posted, so the posting finds it and reloads it.
        auto *history = Registry::put<HistoryController>();
        QVERIFY(dimuat(*history));
        QVERIFY(history->transactions.get().empty());

        QVERIFY(postOneSale());
        // Started, not waited for: the list is the old one until the event loop turns.
        QVERIFY(history->transactions.get().empty());
        // The reload the posting started lands during these turns.
        drain();
        QCOMPARE(int(history->transactions.get().size()), 1);
        QCOMPARE(history->transaksi(0).value(k("grand_total")).toDouble(), 10000.0);
        // The cashier's name comes from the session_nama preference set above.
        QCOMPARE(history->transaksi(0).value(k("nama_kasir")).toString(), k("Sari"));
        QVERIFY(!env.hasSnack(k("Error")));
    }

    void withoutAHistoryNoneIsRegistered()
    {
        TestEnv env;
        goods(k("g1"), k("Kopi"));
        QVERIFY(postOneSale());
        drain();
        // Posting with no history registered leaves none registered.
        QVERIFY(!Registry::isRegistered<HistoryController>());
    }
};

QTEST_MAIN(TestHistoryCheckout)
#include "test_history_checkout.moc"
