// Stock changed on this PC outlives a pull of the cloud's older master data, and goes up with
// the next upload; the cloud's missing figures are stored as 0.
#include "cloud_fixture.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/stock/controllers/stock_controller.h"
#include "posting.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QCoroTask>
#include <QtTest>

using namespace CloudFixture;

namespace {
// Shop and branch ids passed to downloadMasterData and also stamped into every cloud goods row
// that goodsRow builds.
const QString kShop = QStringLiteral("6285700002222");
const QString kBranch = QStringLiteral("6285700002222-CABANG2");
// Seeded goods carry this timestamp; the check after changeStock relies on a local change moving
// updated_at past it, compared as strings, which works because the format sorts the same way as
// the time it encodes.
const QString kOld = QStringLiteral("2026-01-01T00:00:00.000");

// Builds one goods row as the cloud sends it, with harga_modal always 700; an undefined stok
// leaves the key out, while a null or number is written as given, so callers can produce both a
// missing figure and an explicit null.
QJsonObject goodsRow(const QString &id, const QJsonValue &stok)
{
    QJsonObject row{{"id", id},
                    {"id_toko", kShop},
                    {"id_cabang", kBranch},
                    {"kode_item", "K-" + id},
                    {"nama_barang", "Cloud " + id},
                    {"satuan_dasar", "PCS"},
                    {"harga_modal", 700}};
    // QJsonValue::Undefined is the only value that skips the key; QJsonValue::Null still inserts
    // "stok": null.
    if (!stok.isUndefined())
        row.insert("stok", stok);
    return row;
}

// Wraps the payload in the success envelope that downloadMasterData reads, with the tables under
// "data".
QByteArray answerWith(const QJsonObject &data)
{
    return FakeCloud::json(QJsonObject{{"status", "success"}, {"message", "ok"}, {"data", data}});
}

double stokOf(const QString &id)
{
    return db().scalar(QStringLiteral("SELECT stok FROM table_barang WHERE id = ?"), {id}).toDouble();
}

// Pumps the event loop a fixed five times so work the controllers queued runs before the test
// reads the table; a longer chain of queued steps would need more passes.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The three ways stock changes on this PC, each through its own controller: 10 in stock before.
void changeStock(const QString &how, const QString &id)
{
    // Sale: 3 units at 1000, subtotal 3000, paid exactly 3000, so stock goes 10 - 3 = 7, the
    // figure the "sale" data row expects.
    if (how == QLatin1String("sale")) {
        auto *pos = Registry::put<PosController>();
        pos->keranjang.set({{{"id_barang", id},
                             {"nama_barang", "Barang " + id},
                             {"satuan", "PCS"},
                             {"faktor_konversi", 1},
                             {"harga_jual", 1000},
                             {"qty", 3},
                             {"subtotal", 3000},
                             {"harga_modal_dasar", 700}}});
        pos->bayarController.set(QStringLiteral("3000"));
        // A no-op popup opener, so posting finishes without opening any window.
        CheckoutService::instance()->setPopupOpener([](const SuccessPopupArgs &) {});
        QVERIFY(posting(CheckoutService::instance(), false, 0));
    } else if (how == QLatin1String("purchase")) {
        // Purchase: 5 units bought at 800 each are added to the 10 in stock, giving the 15 the
        // "purchase" data row expects.
        PembelianController c;
        // The full goods list is read before adding to the cart, because tambahKeKeranjang takes
        // it as its argument.
        const QList<QVariantMap> all = db().rawQuery(QStringLiteral("SELECT * FROM table_barang ORDER BY id"));
        c.pilihBarang(db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {id}).first());
        c.qtyCtrl.set(QStringLiteral("5"));
        c.hargaBeliCtrl.set(QStringLiteral("800"));
        c.tambahKeKeranjang(all);
        QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    } else {
        StockController c;
        // Stock count: 4 counted against 10 on record changes the stock to 4, so the result must
        // be Hasil::Disesuaikan.
        QCOMPARE(QCoro::waitFor(c.updateStockOpname(id, QStringLiteral("PCS"), 10, 4)), StockController::Hasil::Disesuaikan);
    }
    drain(); // the steps after a sale run later
}
} // namespace

class TestCloudStockKept : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected stock after each change, each starting from 10: a sale of 3 gives 7, a purchase of
    // 5 gives 15, a count gives 4.
    void localStockSurvivesAPull_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("after");
        QTest::newRow("sale") << "sale" << 7.0;
        QTest::newRow("purchase") << "purchase" << 15.0;
        QTest::newRow("stock count") << "count" << 4.0;
    }

    // Both goods were uploaded with 10 in stock; the cloud still says 500 for both. Only the
    // one whose stock changed here keeps it; the other takes the cloud's, and the question
    // names it.
    void localStockSurvivesAPull()
    {
        QFETCH(QString, how);
        QFETCH(double, after);
        TestEnv env;
        setPair();
        // Both goods start synced (b2's is_sync is checked as 1 below) and stamped with kOld, so
        // any difference between them comes only from changeStock.
        barang(QStringLiteral("b1"), 1, kOld);
        barang(QStringLiteral("b2"), 1, kOld);

        changeStock(how, QStringLiteral("b1"));
        QCOMPARE(stokOf(QStringLiteral("b1")), after);
        // A local change must clear is_sync and move updated_at forward; these two marks are what
        // the pull uses to leave b1's stock alone.
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
        QVERIFY(db().scalar("SELECT updated_at FROM table_barang WHERE id = 'b1'").toString() > kOld);
        QCOMPARE(isSyncOf("table_barang", "b2").toInt(), 1);

        FakeCloud cloud;
        // The cloud still has 500 for both goods, an older figure than b1's local change.
        cloud.answer.body = answerWith({{"barang", QJsonArray{goodsRow("b1", 500), goodsRow("b2", 500)}}});
        // One queued yes for the single confirmation dialog the pull raises.
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));
        // Exactly one dialog, and its stock sentence names only b2 with its old and new figure; b1
        // is left out because its local stock will not be replaced.
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString asked = env.dialogs.messages.first();
        QVERIFY2(asked.contains(QStringLiteral("Stok 1 barang akan diganti dengan stok Cloud: Barang b2 (10 → 500).")),
                 qPrintable(asked));
        QVERIFY2(!asked.contains(QStringLiteral("Barang b1")), qPrintable(asked));

        // After the pull b1 keeps its local figure and stays unsynced, so the next upload still
        // carries it; b2 takes the cloud's 500.
        QCOMPARE(stokOf(QStringLiteral("b1")), after);
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 0);
        QCOMPARE(stokOf(QStringLiteral("b2")), 500.0);

        // The next upload carries the changed goods with the stock of this PC.
        cloud.answer.body = R"({"status":"success","message":"Tersimpan"})";
        // The request count is taken before the upload so that exactly one new request is expected
        // and inspected.
        const qsizetype sent = cloud.requests.size();
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        QCOMPARE(cloud.requests.size(), sent + 1);
        const QJsonArray goods = cloud.requests.last().json().value("barang").toArray();
        // Only b1 is sent: b2 was just overwritten from the cloud and has nothing to send back.
        QCOMPARE(goods.size(), 1);
        QCOMPARE(goods.first().toObject().value("id").toString(), QStringLiteral("b1"));
        QCOMPARE(goods.first().toObject().value("stok").toDouble(), after);
        // A successful upload marks b1 synced again.
        QCOMPARE(isSyncOf("table_barang", "b1").toInt(), 1);
    }

    // With n changed goods, g0 to g(n-1) get cloud stock 100 + i against a local 10; the question
    // names at most five, so with seven the last named is g4 (10 → 104) and the remaining two are
    // summed up as "dan 2 lainnya".
    void confirmationNamesTheStockChanges_data()
    {
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("tail");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("five, all named") << 5 << "Barang g4 (10 → 104).";
        QTest::newRow("seven, two summed up") << 7 << "Barang g4 (10 → 104) dan 2 lainnya.";
    }

    void confirmationNamesTheStockChanges()
    {
        QFETCH(int, changed);
        QFETCH(QString, tail);
        TestEnv env;
        setPair();
        QJsonArray rows;
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("g%1").arg(i);
            barang(id, 1, kOld);
            // Goods at or past the changed count get 10, equal to the local stock, so they count
            // as no change and are never named.
            rows << goodsRow(id, i < changed ? 100 + i : 10);
        }
        FakeCloud cloud;
        cloud.answer.body = answerWith({{"barang", rows}});
        // The answer is no; this test reads only the wording of the question, not what the pull
        // stores.
        env.dialogs.confirmAnswers << false;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString asked = env.dialogs.messages.first();
        // With nothing changed, the question carries no stock sentence at all.
        if (changed == 0) {
            QVERIFY2(!asked.contains(QStringLiteral("Stok ")), qPrintable(asked));
            return;
        }
        QVERIFY2(asked.contains(QStringLiteral("Stok %1 barang akan diganti dengan stok Cloud: Barang g0 (10 → 100), "
                                               "Barang g1 (10 → 101)")
                                    .arg(changed)),
                 qPrintable(asked));
        QVERIFY2(asked.endsWith(tail), qPrintable(asked));
        // g5 is never named, even when seven goods changed, because naming stops after five.
        QVERIFY2(!asked.contains(QStringLiteral("Barang g5 (")), qPrintable(asked));
    }

    // Both ways the cloud can lack a figure: the key present with null, or the key left out.
    void missingFiguresAreStoredAsZero_data()
    {
        QTest::addColumn<QJsonValue>("figure");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }

    // A customer and goods new to this PC, and a customer already here whose figures were
    // NULL, all without their figures in the cloud.
    void missingFiguresAreStoredAsZero()
    {
        QFETCH(QJsonValue, figure);
        TestEnv env;
        setPair();
        // m-old exists locally with all four figures NULL, to show the pull also fills NULLs in a
        // row it updates rather than inserts.
        member(QStringLiteral("m-old"), QStringLiteral("0811"), 1);
        db().execute("UPDATE table_member SET kasbon_member = NULL, poin_member = NULL, total_belanja = NULL, "
                     "limit_kasbon = NULL WHERE id = 'm-old'");

        // Puts the figure under each listed key; when the figure is undefined the keys are simply
        // absent from the row.
        const auto withFigures = [&](QJsonObject row, const QStringList &keys) {
            for (const QString &key : keys)
                if (!figure.isUndefined())
                    row.insert(key, figure);
            return row;
        };
        const QStringList memberFigures{"kasbon_member", "poin_member", "total_belanja", "limit_kasbon"};
        // goodsRow always sets harga_modal to 700; withFigures replaces it with null in the null
        // case, but in the missing case leaves 700 in place, hence the removal just below.
        QJsonObject goods = withFigures(goodsRow("b-new", figure), {"stok_minimal", "harga_modal"});
        if (figure.isUndefined())
            goods.remove("harga_modal");
        const QJsonObject data{
            {"barang", QJsonArray{goods}},
            {"harga", QJsonArray{withFigures(
                          {{"id", "h-new"}, {"id_barang", "b-new"}, {"tipe_pelanggan", "ECER"}, {"min_qty", 1}},
                          {"harga_jual"})}},
            {"member",
             QJsonArray{
                 withFigures(
                     {{"id", "m-new"}, {"no_wa", "0812"}, {"nama_member", "Pak Darto"}, {"kategori_member", "GROSIR"}},
                     memberFigures),
                 withFigures(
                     {{"id", "m-old"}, {"no_wa", "0811"}, {"nama_member", "Bu Tini"}, {"kategori_member", "WARUNG"}},
                     memberFigures)}},
        };
        FakeCloud cloud;
        cloud.answer.body = answerWith(data);
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));

        // Each pair names a table filter and a column that the cloud row lacked; every one must
        // end up stored as the number 0.
        const QList<std::pair<QString, QString>> stored{
            {"table_barang WHERE id = 'b-new'", "stok"},          {"table_barang WHERE id = 'b-new'", "stok_minimal"},
            {"table_barang WHERE id = 'b-new'", "harga_modal"},   {"table_harga WHERE id = 'h-new'", "harga_jual"},
            {"table_member WHERE id = 'm-new'", "kasbon_member"}, {"table_member WHERE id = 'm-new'", "poin_member"},
            {"table_member WHERE id = 'm-new'", "total_belanja"}, {"table_member WHERE id = 'm-new'", "limit_kasbon"},
            {"table_member WHERE id = 'm-old'", "kasbon_member"}, {"table_member WHERE id = 'm-old'", "poin_member"},
            {"table_member WHERE id = 'm-old'", "total_belanja"}, {"table_member WHERE id = 'm-old'", "limit_kasbon"},
        };
        // The names come from this test's fixed list, so interpolating them into SQL only ever
        // yields these twelve queries.
        for (const auto &[where, column] : stored) {
            // Names from this test's own list.
            const QList<QVariantMap> rows =
                db().rawQuery(QStringLiteral("SELECT typeof(%1) AS t, %1 AS v FROM %2").arg(column, where));
            QVERIFY2(rows.size() == 1, qPrintable(where));
            QVERIFY2(rows.first().value("t").toString() != QLatin1String("null"), qPrintable(where + " " + column));
            QCOMPARE(rows.first().value("v").toDouble(), 0.0);
        }
    }
};

// Runs the tests without a GUI application, with only the core event loop.
QTEST_GUILESS_MAIN(TestCloudStockKept)
#include "test_cloud_stock_kept.moc"
