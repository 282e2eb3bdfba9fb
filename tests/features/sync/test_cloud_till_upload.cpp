// The till after a sale: its cloud upload runs beside the till and never holds it up.
#include "cloud_fixture.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/clock.h"
#include "posting.h"
#include "test_env.h"

#include <QJsonArray>
#include <QtTest>

using namespace CloudFixture;

namespace {
QVariantMap cartLine(const QString &idBarang, double harga, double qty)
{
    return {{"id_barang", idBarang},
            {"id_kemasan", QVariant()},
            {"nama_barang", "Barang " + idBarang},
            {"satuan", "PCS"},
            {"faktor_konversi", 1.0},
            {"harga_jual", harga},
            {"qty", qty},
            {"subtotal", harga * qty},
            {"harga_modal_dasar", 700.0}};
}

struct Till {
    PosController *pos = Registry::put<PosController>();
    CheckoutService *checkout = CheckoutService::instance();
    int popups = 0;

    Till()
    {
        Preferences::setValue("session_nama", "Sari");
        checkout->setPopupOpener([this](const SuccessPopupArgs &) { ++popups; });
    }
    bool sell(double harga)
    {
        checkout->selesaiTransaksi();
        pos->keranjang.set({cartLine("b1", harga, 1)});
        pos->bayarController.set(QString::number(harga));
        return posting(checkout, false, 0);
    }
};

QStringList sentSales(const FakeCloud::Request &r)
{
    QStringList out;
    for (const QJsonValue &s : r.json()["transaksi"].toArray())
        out << s["no_faktur"].toString();
    return out;
}
} // namespace

class TestCloudTillUpload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void salesGoOnWhileTheCloudWaits()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.holdBack = true;
        setPair();
        barang("b1");
        SyncController *sync = controller(cloud.base(), kAnswerArrives, false); // the till's upload needs no owner
        Till till;

        // The sale is posted and its popup is open before the cloud has said anything.
        QVERIFY(till.sell(5000));
        QCOMPARE(till.popups, 1);
        QVERIFY(cloud.waitForRequest());
        QVERIFY(sync->isSyncing.get());
        const QString first = db().scalar("SELECT no_faktur FROM table_transaksi").toString();
        QCOMPARE(sentSales(cloud.requests.first()), QStringList{first});

        // The cashier goes on selling while the answer is still out; that sale's upload is
        // skipped and nothing is shown.
        Clock::set(Clock::now().addSecs(1));
        QVERIFY(till.sell(7000));
        QCOMPARE(till.popups, 2);
        QCOMPARE(count("table_transaksi"), 2);
        QTest::qWait(100);
        QCOMPARE(cloud.requests.size(), 1);
        QVERIFY(env.snacks.isEmpty());
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 1").toInt(), 0);

        QSignalSpy done(sync, &SyncController::selesai);
        cloud.release();
        QVERIFY(done.wait(kAnswerArrives));
        QCOMPARE(db().scalar("SELECT is_sync FROM table_transaksi WHERE no_faktur = ?", {first}).toInt(), 1);

        // The next sale takes the one left behind along with it.
        cloud.answer.holdBack = false;
        Clock::set(Clock::now().addSecs(1));
        QVERIFY(till.sell(9000));
        QVERIFY(cloud.waitForRequest(2));
        QVERIFY(done.wait(kAnswerArrives));
        QCOMPARE(sentSales(cloud.requests[1]).size(), 2);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0").toInt(), 0);
        Clock::reset();
    }
};

QTEST_GUILESS_MAIN(TestCloudTillUpload)
#include "test_cloud_till_upload.moc"
