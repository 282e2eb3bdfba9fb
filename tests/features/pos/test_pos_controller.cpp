/*
 * Exercises PosController against a fresh test database per case: title-casing, product search
 * with its base row, unit rows, customer-category prices and stock text, cart adds with merging,
 * quantity limits and stock checks across units, repricing when the customer changes, point
 * redemption and earning, the point settings, member search, today's summary, Qty focus requests
 * and clearing a sale. Each test builds a TestEnv, seeds rows through the PosFixture helpers, and
 * only then takes the controller from till(), because the point rules and the summary are already
 * set right after it is fetched. Database failures are staged through db().beforeStatement, which
 * sees every SQL text and can throw DbError before it runs, and is reset to nullptr straight
 * afterwards so later statements run normally.
 */
#include "features/pos/controllers/pos_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"
#include "test_pos_fixture.h"

#include <QtTest>

using namespace PosFixture;

namespace {
// Flattens result rows to "display name@price" strings, so a whole list, order included, is
// checked in one QCOMPARE; a BOX row priced 11000.0 becomes "Kopi Kapal (BOX)@11000".
QStringList names(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value("nama_tampil").toString() + QLatin1Char('@') + r.value("harga_jual").toString();
    return out;
}

// Returns the controller that Registry::put gives for PosController; the tests call it after
// seeding, since the point settings and the summary are read by the time it returns.
PosController *till()
{
    return Registry::put<PosController>();
}
} // namespace

class TestPosController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each *_data slot feeds rows to the slot of the same name after it, which QTest runs once per
    // row.
    void textRules_data();
    void textRules();
    void searchEmptyTextClearsWithoutQuery();
    void searchByCodeGivesBaseThenUnits();
    void searchByNameKeepsFiveGoodsButEveryUnit();
    void searchPriceFallback_data();
    void searchPriceFallback();
    void unitListedOncePerRule();
    void searchStockText_data();
    void searchStockText();
    void searchFailureKeepsList();
    void addMergesSameUnitAndPrice();
    void addRefusesShortStock();
    void addExactQuantityPriceOnOwnLine();
    void addStockCheckCountsOtherUnits();
    void addQtyUnreadableOrNotPositiveCountsOne_data();
    void addQtyUnreadableOrNotPositiveCountsOne();
    void decimalQuantitySubtotalIsWholeRupiah();
    void updateQtyAndRemove();
    void repricingOnCustomerChange();
    void repricingKeepsLineWithoutPrice();
    void pointsRedemption();
    void pointsCapped_data();
    void pointsCapped();
    void pointsEarned_data();
    void pointsEarned();
    void pointRuleLoadedAtStart();
    void pointRuleFallbacks();
    void memberSearchAndRefresh();
    void summaryOfToday();
    void focusRequest();
    void clearSale();
};

// Every word gets an upper-case first letter and a lower-case rest, while blanks stay as they are:
// " kopi  SUSU " becomes " Kopi  Susu ", leading, doubled and trailing spaces included.
void TestPosController::textRules_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("mixed") << "ES TEH manis" << "Es Teh Manis";
    QTest::newRow("blanks kept") << " kopi  SUSU " << " Kopi  Susu ";
}

void TestPosController::textRules()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(PosController::toTitleCase(in), out);
}

// Empty text must clear the results without reaching the database; the hook flips queried on any
// statement at all, so even a cheap query would fail the check.
void TestPosController::searchEmptyTextClearsWithoutQuery()
{
    TestEnv env;
    kopi();
    auto *c = till();
    c->searchProduct("kopi");
    QVERIFY(!c->searchResults.get().semua().isEmpty());
    bool queried = false;
    db().beforeStatement = [&](const QString &) { queried = true; };
    c->searchProduct("");
    db().beforeStatement = nullptr;
    QVERIFY(!queried);
    QVERIFY(c->searchResults.get().semua().isEmpty());
    // A text that matches nothing gives an empty list rather than keeping the earlier results.
    c->searchProduct("tidak ada");
    QVERIFY(c->searchResults.get().semua().isEmpty());
}

// The kopi fixture is one goods with code KOPI01 and the units BOX and PAK; a code search gives
// the base row first, then one row per unit.
void TestPosController::searchByCodeGivesBaseThenUnits()
{
    TestEnv env;
    kopi(50);
    auto *c = till();
    c->searchProduct("KOPI01");
    const auto rows = c->searchResults.get().semua();
    QCOMPARE(rows.size(), 3);
    const QVariantMap base = rows[0];
    QVERIFY(base.value("id_kemasan").isNull());
    QCOMPARE(base.value("id_barang").toString(), QString("b-kopi"));
    QCOMPARE(base.value("nama_tampil").toString(), QString("Kopi Kapal (PCS)"));
    QCOMPARE(base.value("nama_barang").toString(), QString("Kopi Kapal"));
    QCOMPARE(base.value("satuan").toString(), QString("PCS"));
    QCOMPARE(base.value("harga_jual").toDouble(), 1000.0);
    QCOMPARE(base.value("faktor_konversi").toDouble(), 1.0);
    // Base stock is shown as text without decimals when whole, "50" for 50.
    QCOMPARE(base.value("stok").toString(), QString("50"));
    QCOMPARE(base.value("harga_modal_dasar").toDouble(), 700.0);
    QCOMPARE(base.value("kode_item").toString(), QString("KOPI01"));
    QVERIFY(base.value("barcode").isNull());
    QStringList units;
    // The order among unit rows is not fixed, so their units are sorted before they are compared.
    for (int i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value("id_barang").toString(), QString("b-kopi"));
        units << rows[i].value("satuan").toString();
    }
    units.sort();
    QCOMPARE(units, QStringList({"BOX", "PAK"}));
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].value("satuan") == "BOX") {
            QCOMPARE(rows[i].value("id_kemasan").toString(), QString("k-kopi-box"));
            QCOMPARE(rows[i].value("barcode").toString(), QString("BOX-KOPI"));
            QCOMPARE(rows[i].value("harga_jual").toDouble(), 11000.0);
            QCOMPARE(rows[i].value("faktor_konversi").toDouble(), 12.0);
            // Unit stock is the base stock divided by the factor, with two decimals: 50 / 12 =
            // 4.1666 gives "4.17".
            QCOMPARE(rows[i].value("stok").toString(), QString("4.17"));
            QCOMPARE(rows[i].value("nama_tampil").toString(), QString("Kopi Kapal (BOX)"));
        }
    }
    // A unit barcode finds only that unit (no goods carries it as code or name).
    c->searchProduct("BOX-KOPI");
    QCOMPARE(names(c->searchResults.get().semua()), QStringList({"Kopi Kapal (BOX)@11000"}));
}

// Seven goods named Sabun, each with one DUS unit: a name search keeps only five base rows, yet
// lists all seven units, and every base row comes first.
void TestPosController::searchByNameKeepsFiveGoodsButEveryUnit()
{
    TestEnv env;
    for (int i = 0; i < 7; ++i) {
        const QString id = QString("b%1").arg(i);
        barang(id, QString("K%1").arg(i), QString("Sabun %1").arg(i), "PCS", 10);
        kemasan(QString("k%1").arg(i), id, "DUS", 24);
        harga(id, {}, "ECER", 3000);
    }
    auto *c = till();
    c->searchProduct("sabun");
    const auto rows = c->searchResults.get().semua();
    int base = 0, unit = 0;
    for (const auto &r : rows) {
        if (r.value("id_kemasan").isNull()) {
            QCOMPARE(unit, 0); // every base row comes before the unit rows
            ++base;
        } else {
            ++unit;
        }
    }
    QCOMPARE(base, 5);
    QCOMPARE(unit, 7);
}

void TestPosController::searchPriceFallback_data()
{
    QTest::addColumn<QString>("kategori");
    QTest::addColumn<QString>("kode");
    QTest::addColumn<QStringList>("expected");
    // Goods A: base ECER 5000 + WARUNG 4500, unit DUS ECER 50000 only.
    // Goods B: no price at all, unit PAK without price.
    QTest::newRow("walk-in") << "" << "A1" << QStringList({"Gula (KG)@5000", "Gula (DUS)@50000"});
    QTest::newRow("warung uses own base price, ECER unit price")
        << "WARUNG" << "A1" << QStringList({"Gula (KG)@4500", "Gula (DUS)@50000"});
    QTest::newRow("grosir falls back to ECER")
        << "grosir" << "A1" << QStringList({"Gula (KG)@5000", "Gula (DUS)@50000"});
    QTest::newRow("no price gives 0") << "WARUNG" << "B1" << QStringList({"Garam (PCS)@0", "Garam (PAK)@0"});
}

// A member is selected only for rows with a category; the empty row is a walk-in sale, priced at
// ECER.
void TestPosController::searchPriceFallback()
{
    QFETCH(QString, kategori);
    QFETCH(QString, kode);
    QFETCH(QStringList, expected);
    TestEnv env;
    // Names are stored in lower case, and the display name comes out title-cased as "Gula (KG)".
    barang("a", "A1", "gula", "KG", 10);
    kemasan("a-dus", "a", "DUS", 10);
    harga("a", {}, "ECER", 5000);
    harga("a", {}, "WARUNG", 4500);
    harga("a", "a-dus", "ECER", 50000);
    barang("b", "B1", "garam", "PCS", 10);
    kemasan("b-pak", "b", "PAK", 10);
    auto *c = till();
    if (!kategori.isEmpty()) {
        member("0811", "Bu Ani", kategori);
        c->selectMember(memberRow("0811"));
    }
    c->searchProduct(kode);
    QCOMPARE(names(c->searchResults.get().semua()), expected);
}

// Two WARUNG prices for the same unit give two rows in the order they were inserted, 10500 then
// 10400, rather than one merged row.
void TestPosController::unitListedOncePerRule()
{
    TestEnv env;
    kopi();
    harga("b-kopi", "k-kopi-box", "WARUNG", 10500);
    harga("b-kopi", "k-kopi-box", "WARUNG", 10400);
    member("0812", "Warung Pojok", "WARUNG");
    auto *c = till();
    c->selectMember(memberRow("0812"));
    c->searchProduct("BOX-KOPI");
    QCOMPARE(names(c->searchResults.get().semua()), QStringList({"Kopi Kapal (BOX)@10500", "Kopi Kapal (BOX)@10400"}));
}

// The box factor is 12: 12 gives "12" and "1", 12.5 gives "12.50" and 12.5 / 12 = 1.0416 gives
// "1.04", 6 / 12 gives "0.50", and a negative stock keeps its sign, -3 / 12 = "-0.25".
void TestPosController::searchStockText_data()
{
    QTest::addColumn<double>("stok");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("box");
    QTest::newRow("whole") << 12.0 << "12" << "1";
    QTest::newRow("decimal") << 12.5 << "12.50" << "1.04";
    QTest::newRow("half") << 6.0 << "6" << "0.50";
    QTest::newRow("negative") << -3.0 << "-3" << "-0.25";
}

void TestPosController::searchStockText()
{
    QFETCH(double, stok);
    QFETCH(QString, base);
    QFETCH(QString, box);
    TestEnv env;
    barang("t", "T1", "teh", "PCS", stok);
    kemasan("t-box", "t", "BOX", 12);
    auto *c = till();
    c->searchProduct("T1");
    const auto rows = c->searchResults.get().semua();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("stok").toString(), base);
    QCOMPARE(rows[1].value("stok").toString(), box);
}

// The hook throws only for statements on table_kemasan, so the search fails partway; the list from
// before must remain and no snack may appear.
void TestPosController::searchFailureKeepsList()
{
    TestEnv env;
    kopi();
    auto *c = till();
    c->searchProduct("kopi");
    const auto before = c->searchResults.get().semua();
    db().beforeStatement = [](const QString &sql) {
        if (sql.contains("table_kemasan"))
            throw DbError("disk I/O error");
    };
    c->searchProduct("KOPI01");
    db().beforeStatement = nullptr;
    QCOMPARE(c->searchResults.get().semua(), before);
    QVERIFY(env.snacks.isEmpty());
}

// A successful add empties the search text and the results and resets Qty to "1"; a second add of
// the same unit at the same price raises the quantity, 2 + 3 = 5 at 1000 gives 5000.
void TestPosController::addMergesSameUnitAndPrice()
{
    TestEnv env;
    kopi();
    auto *c = till();
    c->searchProduct("KOPI01");
    const QVariantMap base = c->searchResults.get().semua()[0];
    c->qtyController.set("2");
    QVERIFY(c->addToCart(base));
    QVERIFY(c->searchController.get().isEmpty());
    QCOMPARE(c->qtyController.get(), QString("1"));
    QVERIFY(c->searchResults.get().semua().isEmpty());
    c->qtyController.set("3");
    QVERIFY(c->addToCart(base));
    QCOMPARE(c->keranjang.get().size(), 1);
    const QVariantMap line = c->keranjang.get()[0];
    // QVariantMap keys come sorted, so this pins the exact set of nine fields a cart line carries.
    QCOMPARE(line.keys(), QStringList({"faktor_konversi", "harga_jual", "harga_modal_dasar", "id_barang", "id_kemasan",
                                       "nama_barang", "qty", "satuan", "subtotal"}));
    QCOMPARE(line.value("qty").toDouble(), 5.0);
    QCOMPARE(line.value("subtotal").toDouble(), 5000.0);
    QCOMPARE(line.value("nama_barang").toString(), QString("Kopi Kapal"));
    QVERIFY(line.value("id_kemasan").isNull());

    // Another unit of the same goods is a line of its own.
    c->searchProduct("BOX-KOPI");
    // Qty was reset to 1 by the earlier add, so the BOX line is 11000, and the subtotal is 5000 +
    // 11000 = 16000.
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    QCOMPARE(c->keranjang.get().size(), 2);
    QCOMPARE(c->keranjang.get()[1].value("id_kemasan").toString(), QString("k-kopi-box"));
    QCOMPARE(c->subTotal(), 16000.0);

    // After a change of category the price differs and a later add forms a new line.
    member("0813", "Warung", "WARUNG");
    c->selectMember(memberRow("0813"));
    c->searchProduct("KOPI01");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    QCOMPARE(c->keranjang.get().size(), 2); // re-priced line 0 is 900 now, same price: merged
    QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), 6.0);
    QCOMPARE(c->keranjang.get()[0].value("harga_jual").toDouble(), 900.0);
}

// With a stock of 3, adding 2 and then 2 more would need 4, so the second add is refused and the
// line stays at 2.
void TestPosController::addRefusesShortStock()
{
    TestEnv env;
    kopi(3);
    auto *c = till();
    c->searchProduct("KOPI01");
    const QVariantMap base = c->searchResults.get().semua()[0];
    c->qtyController.set("2");
    QVERIFY(c->addToCart(base));
    c->searchProduct("KOPI01");
    c->searchController.set("KOPI01");
    c->qtyController.set("2");
    QVERIFY(!c->addToCart(base));
    QCOMPARE(c->keranjang.get().size(), 1);
    QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), 2.0);
    QVERIFY(env.hasSnack("Stok Tidak Mencukupi!", "Sisa stok Kopi Kapal (PCS) hanya 3.0."));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    // The fields and the results stay as they are.
    QCOMPARE(c->qtyController.get(), QString("2"));
    QCOMPARE(c->searchController.get(), QString("KOPI01"));
    QVERIFY(!c->searchResults.get().semua().isEmpty());
}

// pecahan allows decimal quantities; the second price is tied to the quantity 0.5, so 0.5 kg costs
// 65000 and gives 32500, while 1 kg keeps 120000 on a line of its own because the prices differ.
void TestPosController::addExactQuantityPriceOnOwnLine()
{
    TestEnv env;
    barang("d", "D1", "daging", "KG", 10);
    pecahan("d");
    harga("d", {}, "ECER", 120000);
    harga("d", {}, "ECER", 65000, 0.5);
    auto *c = till();
    c->searchProduct("D1");
    const QVariantMap row = c->searchResults.get().semua()[0];
    QCOMPARE(row.value("harga_jual").toDouble(), 120000.0);
    c->qtyController.set("0.5");
    QVERIFY(c->addToCart(row));
    c->qtyController.set("1");
    QVERIFY(c->addToCart(row));
    const auto lines = c->keranjang.get();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value("harga_jual").toDouble(), 65000.0);
    QCOMPARE(lines[0].value("subtotal").toDouble(), 32500.0);
    QCOMPARE(lines[1].value("harga_jual").toDouble(), 120000.0);
    QCOMPARE(lines[1].value("qty").toDouble(), 1.0);
}

// The stock check adds up base units across every line of the same goods: one BOX is 12 pieces,
// the whole stock of 12, so even one more piece is refused.
void TestPosController::addStockCheckCountsOtherUnits()
{
    TestEnv env;
    kopi(12);
    auto *c = till();
    c->searchProduct("BOX-KOPI");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0])); // 12 base units: the whole stock
    c->searchProduct("KOPI01");
    const QVariantMap base = c->searchResults.get().semua()[0];
    QVERIFY(!c->addToCart(base));
    QVERIFY(env.hasSnack("Stok Tidak Mencukupi!", "Sisa stok Kopi Kapal (PCS) hanya 12.0."));
    QCOMPARE(c->keranjang.get().size(), 1);

    // Pieces first, then a pack that would exceed the stock together with them.
    c->removeFromCart(0);
    c->qtyController.set("7");
    QVERIFY(c->addToCart(base));
    c->searchProduct("KOPI01");
    QVariantMap pak;
    for (const auto &r : c->searchResults.get().semua())
        if (r.value("satuan") == "PAK")
            pak = r;
    // Seven pieces plus a pack exceed 12 together; five more pieces make exactly 12, are accepted,
    // and merge into the single pieces line.
    QVERIFY(!c->addToCart(pak));
    c->qtyController.set("5");
    QVERIFY(c->addToCart(base)); // 12 pieces exactly
    QCOMPARE(c->keranjang.get().size(), 1);
    QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), 12.0);
}

// A line holds at most 100000 of its unit including what it already has; in the last row 60000 +
// 50000 = 110000 is refused.
void TestPosController::addQtyUnreadableOrNotPositiveCountsOne_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("refused"); // the message's title; empty = added
    QTest::addColumn<double>("inCart");   // the line's quantity before the add (0 = none)
    QTest::newRow("letters") << "abc" << "Jumlah Tidak Valid" << 0.0;
    QTest::newRow("empty") << "" << "" << 0.0;
    QTest::newRow("zero") << "0" << "Jumlah Tidak Valid" << 0.0;
    QTest::newRow("negative") << "-2" << "Jumlah Tidak Valid" << 0.0;
    // A line holds at most 100,000 of its unit: more is a code scanned into Qty.
    QTest::newRow("the most a line holds") << "100000" << "" << 0.0;
    QTest::newRow("one more than a line holds") << "100001" << "Jumlah Terlalu Besar" << 0.0;
    QTest::newRow("a code in Qty") << "8993333000011" << "Jumlah Terlalu Besar" << 0.0;
    QTest::newRow("onto a line past the most") << "50000" << "Jumlah Terlalu Besar" << 60000.0;
}

// An empty Qty field is one piece; a text that is no quantity above 0, or more than a line
// holds, is refused with a message, never read as 1.
void TestPosController::addQtyUnreadableOrNotPositiveCountsOne()
{
    QFETCH(QString, qty);
    QFETCH(QString, refused);
    QFETCH(double, inCart);
    TestEnv env;
    // A stock of 1e9 keeps the stock check out of the way, so only the quantity rules can refuse.
    kopi(1e9);
    auto *c = till();
    c->searchProduct("KOPI01");
    const QVariantMap row = c->searchResults.get().semua()[0];
    // For rows with inCart, a line of that quantity is added first, so the limit is tested against
    // an existing line.
    if (inCart > 0) {
        c->qtyController.set(QString::number(inCart));
        QVERIFY(c->addToCart(row));
    }
    c->qtyController.set(qty);
    const bool added = c->addToCart(row);
    if (refused.isEmpty()) {
        QVERIFY(added);
        // An empty Qty field counts as one piece.
        QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), inCart + (qty.isEmpty() ? 1.0 : qty.toDouble()));
    } else {
        QVERIFY(!added);
        QCOMPARE(c->keranjang.get().size(), inCart > 0 ? 1 : 0);
        if (inCart > 0)
            QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), inCart);
        QVERIFY(env.hasSnack(refused));
    }
}

// In doubles 1.1 × 3000 is 3300.0000000000005; the subtotal is held in whole rupiah, and 0.333 ×
// 3000 gives 999.
void TestPosController::decimalQuantitySubtotalIsWholeRupiah()
{
    TestEnv env;
    barang("s", "S1", "senar", "M", 100);
    pecahan("s");
    harga("s", {}, "ECER", 3000);
    auto *c = till();
    c->searchProduct("S1");
    c->qtyController.set("1.1");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    QCOMPARE(c->keranjang.get()[0].value("subtotal").toDouble(), 3300.0); // not 3300.0000000000005
    c->updateCartQty(0, 0.333);
    QCOMPARE(c->keranjang.get()[0].value("subtotal").toDouble(), 999.0);
    QCOMPARE(c->grandTotal(), 999.0);
}

// updateCartQty ignores an index with no line, and removes the line for a quantity of 0 or below.
void TestPosController::updateQtyAndRemove()
{
    TestEnv env;
    kopi();
    auto *c = till();
    c->searchProduct("KOPI01");
    const QVariantMap row = c->searchResults.get().semua()[0];
    QVERIFY(c->addToCart(row));
    c->updateCartQty(0, 2.5);
    QCOMPARE(c->keranjang.get()[0].value("qty").toDouble(), 2.5);
    QCOMPARE(c->keranjang.get()[0].value("subtotal").toDouble(), 2500.0);
    c->updateCartQty(7, 3); // no such line: nothing happens
    QCOMPARE(c->keranjang.get().size(), 1);
    c->updateCartQty(0, 0);
    QVERIFY(c->keranjang.get().isEmpty());
    QVERIFY(c->addToCart(row));
    c->updateCartQty(0, -1);
    QVERIFY(c->keranjang.get().isEmpty());
}

// The member's category is stored as "warung" yet read back as "WARUNG"; the base line is repriced
// to 900, giving 2 × 900 = 1800, and the BOX line to its WARUNG price of 10000.
void TestPosController::repricingOnCustomerChange()
{
    TestEnv env;
    kopi();
    harga("b-kopi", "k-kopi-box", "WARUNG", 10000);
    member("0814", "Warung Bu Sri", "warung");
    auto *c = till();
    c->searchProduct("KOPI01");
    const auto rows = c->searchResults.get().semua();
    c->qtyController.set("2");
    QVERIFY(c->addToCart(rows[0]));
    for (const auto &r : rows)
        if (r.value("satuan") == "BOX")
            QVERIFY(c->addToCart(r));
    QCOMPARE(c->subTotal(), 2000.0 + 11000.0);
    // The spy proves the cart announces the repricing, so anything bound to keranjang redraws.
    QSignalSpy spy(&c->keranjang, &RxSignal::changed);
    c->selectMember(memberRow("0814"));
    QVERIFY(spy.count() >= 1);
    QCOMPARE(c->kategoriPelanggan(), QString("WARUNG"));
    QCOMPARE(c->keranjang.get()[0].value("harga_jual").toDouble(), 900.0);
    QCOMPARE(c->keranjang.get()[0].value("subtotal").toDouble(), 1800.0);
    QCOMPARE(c->keranjang.get()[1].value("harga_jual").toDouble(), 10000.0);
    c->clearSelectedMember();
    QCOMPARE(c->kategoriPelanggan(), QString("ECER"));
    // Clearing the member goes back to ECER prices: 2 × 1000 + 11000 = 13000.
    QCOMPARE(c->subTotal(), 13000.0);
}

// The line is set by hand at 777 with no price rows behind it, so repricing to GROSIR finds
// nothing and must keep 777 instead of dropping the line or setting 0.
void TestPosController::repricingKeepsLineWithoutPrice()
{
    TestEnv env;
    barang("x", "X1", "xylitol", "PCS", 10);
    member("0815", "Grosir Jaya", "GROSIR");
    auto *c = till();
    c->keranjang.set({QVariantMap{{"id_barang", "x"},
                                  {"id_kemasan", QVariant()},
                                  {"nama_barang", "Xylitol"},
                                  {"satuan", "PCS"},
                                  {"faktor_konversi", 1.0},
                                  {"harga_jual", 777.0},
                                  {"qty", 2.0},
                                  {"subtotal", 1554.0},
                                  {"harga_modal_dasar", 0.0}}});
    c->selectMember(memberRow("0815"));
    QCOMPARE(c->keranjang.get()[0].value("harga_jual").toDouble(), 777.0);
    // A failing lookup leaves the cart readable and raises nothing.
    db().beforeStatement = [](const QString &sql) {
        if (sql.contains("table_harga"))
            throw DbError("locked");
    };
    c->clearSelectedMember();
    db().beforeStatement = nullptr;
    QCOMPARE(c->keranjang.get().size(), 1);
}

// At 100 rupiah a point, 25 points give a discount of "2500"; the bill is 3 × 10000 = 30000, and
// it drops to 27500 only once pakaiPoin is on.
void TestPosController::pointsRedemption()
{
    TestEnv env;
    barang("m", "M1", "minyak", "L", 100);
    harga("m", {}, "ECER", 10000);
    member("0816", "Pak Budi", "ECER", 500);
    auto *c = till();
    c->nilaiTukarPoin = 100;
    c->selectMember(memberRow("0816"));
    c->searchProduct("M1");
    c->qtyController.set("3");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    c->poinDitukarController.set("25");
    QCOMPARE(c->potonganPoinRupiah(), QString("2500"));
    QCOMPARE(c->grandTotal(), 30000.0); // switch off: the points field is ignored
    c->pakaiPoin.set(true);
    QCOMPARE(c->grandTotal(), 27500.0);
    c->poinDitukarController.set("2a5"); // only digits count
    QCOMPARE(c->poinDitukar(), 25);
    c->poinDitukarController.set("");
    QCOMPARE(c->grandTotal(), 30000.0);
}

// The bill is 12050, so 120.5 points would clear it and 121 is the cap; 30 points give 12050 -
// 3000 = 9050, and 40 points give 8050.
void TestPosController::pointsCapped_data()
{
    QTest::addColumn<int>("punya");
    QTest::addColumn<QString>("diketik");
    QTest::addColumn<int>("ditukar");
    QTest::addColumn<double>("tagihan");
    // Bill 12.050 at 100 rupiah a point: 121 points bring it to 0.
    QTest::newRow("below both caps") << 500 << "30" << 30 << 9050.0;
    QTest::newRow("capped at the customer's points") << 40 << "300" << 40 << 8050.0;
    QTest::newRow("capped at the bill") << 5000 << "999" << 121 << 0.0;
    QTest::newRow("customer without points") << 0 << "10" << 0 << 12050.0;
    // A number too large for any integer is still capped to 121 rather than failing to parse.
    QTest::newRow("huge number") << 5000 << "99999999999999999999" << 121 << 0.0;
}

void TestPosController::pointsCapped()
{
    QFETCH(int, punya);
    QFETCH(QString, diketik);
    QFETCH(int, ditukar);
    QFETCH(double, tagihan);
    TestEnv env;
    barang("m", "M1", "minyak", "L", 100);
    harga("m", {}, "ECER", 12050);
    member("0817", "Bu Tini", "ECER", punya);
    auto *c = till();
    c->nilaiTukarPoin = 100;
    c->selectMember(memberRow("0817"));
    c->searchProduct("M1");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    c->pakaiPoin.set(true);
    c->poinDitukarController.set(diketik);
    QCOMPARE(c->poinDitukar(), ditukar);
    QCOMPARE(c->grandTotal(), tagihan);
    // The discount text is always ditukar × 100, even at the cap: 121 gives "12100" while the bill
    // stops at 0.
    QCOMPARE(c->potonganPoinRupiah(), QString::number(ditukar * 100));
}

// Points are whole multiples of the spending step: 9999 / 10000 gives 0 and 35000 / 10000 gives 3;
// a step of 0 or below is replaced by 10000.
void TestPosController::pointsEarned_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("kelipatan");
    QTest::addColumn<int>("poin");
    QTest::newRow("9999") << 9999.0 << 10000.0 << 0;
    QTest::newRow("20000") << 20000.0 << 10000.0 << 2;
    QTest::newRow("35000") << 35000.0 << 10000.0 << 3;
    QTest::newRow("zero multiple uses 10000") << 20000.0 << 0.0 << 2;
    QTest::newRow("negative multiple uses 10000") << 20000.0 << -5.0 << 2;
    QTest::newRow("stored rule 100000") << 150000.0 << 100000.0 << 1;
}

void TestPosController::pointsEarned()
{
    QFETCH(double, total);
    QFETCH(double, kelipatan);
    QFETCH(int, poin);
    QCOMPARE(PosController::hitungPoin(total, kelipatan), poin);
}

// The settings row is read when the controller is fetched; 150000 at a step of 100000 earns 1
// point for a member, but nothing without one.
void TestPosController::pointRuleLoadedAtStart()
{
    TestEnv env;
    db().execute("UPDATE table_pengaturan SET kelipatan_poin = 100000, nilai_tukar_poin = 250");
    auto *c = till();
    QCOMPARE(c->kelipatanPoin, 100000.0);
    QCOMPARE(c->nilaiTukarPoin, 250.0);
    member("0818", "Pak Joko", "ECER");
    c->selectMember(memberRow("0818"));
    QCOMPARE(c->poinDiperoleh(150000), 1);
    c->clearSelectedMember();
    QCOMPARE(c->poinDiperoleh(150000), 0); // a walk-in sale earns nothing
    db().execute("UPDATE table_pengaturan SET kelipatan_poin = 50000");
    // loadPengaturanPoin reads the row again, so a changed step takes effect without a new
    // controller.
    c->loadPengaturanPoin();
    QCOMPARE(c->kelipatanPoin, 50000.0);
}

// Unreadable text falls back to 10000 and 100, a NULL column leaves the current value alone, and a
// failing query leaves both values untouched.
void TestPosController::pointRuleFallbacks()
{
    TestEnv env;
    auto *c = till();
    db().execute("UPDATE table_pengaturan SET kelipatan_poin = 'abc', nilai_tukar_poin = 'x'");
    c->loadPengaturanPoin();
    QCOMPARE(c->kelipatanPoin, 10000.0);
    QCOMPARE(c->nilaiTukarPoin, 100.0);
    db().execute("UPDATE table_pengaturan SET kelipatan_poin = 20000, nilai_tukar_poin = NULL");
    c->nilaiTukarPoin = 150;
    c->loadPengaturanPoin();
    QCOMPARE(c->kelipatanPoin, 20000.0);
    QCOMPARE(c->nilaiTukarPoin, 150.0); // a null column leaves the field unchanged
    db().beforeStatement = [](const QString &) { throw DbError("gone"); };
    c->loadPengaturanPoin();
    db().beforeStatement = nullptr;
    QCOMPARE(c->kelipatanPoin, 20000.0);
}

// Member search matches the phone number or the name containing the text, five rows at most: seven
// numbers beginning 0857 and the name "Andi 08" are eight matches, cut to five.
void TestPosController::memberSearchAndRefresh()
{
    TestEnv env;
    for (int i = 0; i < 7; ++i)
        member(QString("0857%1").arg(i), QString("Pelanggan %1").arg(i), "ECER");
    member("0210", "Andi 08", "ECER");
    member("0777", "Budi", "ECER");
    auto *c = till();
    c->searchMember("08");
    QCOMPARE(c->memberResults.get().size(), 5);
    for (const auto &r : c->memberResults.get())
        QVERIFY(r.value("no_wa").toString().contains("08") || r.value("nama_member").toString().contains("08"));
    QVERIFY(c->memberResults.get()[0].contains("kasbon_member")); // whole rows
    c->searchMember("budi");
    QCOMPARE(c->memberResults.get().size(), 1);
    c->searchMember("");
    QVERIFY(c->memberResults.get().isEmpty());

    // Selecting a member empties both the member results and the member search field.
    c->memberSearchController.set("bud");
    c->searchMember("budi");
    c->selectMember(memberRow("0777"));
    QVERIFY(c->memberResults.get().isEmpty());
    QVERIFY(c->memberSearchController.get().isEmpty());
    db().execute("UPDATE table_member SET poin_member = 42 WHERE no_wa = '0777'");
    // refreshSelectedMember reads the member again by phone number; an unknown number leaves the
    // current member in place.
    c->refreshSelectedMember("0777");
    QCOMPARE(c->selectedMember.get().value("poin_member").toInt(), 42);
    c->refreshSelectedMember("0000");
    QCOMPARE(c->selectedMember.get().value("no_wa").toString(), QString("0777"));
}

void TestPosController::summaryOfToday()
{
    TestEnv env;
    // The clock is fixed so that "today" matches the seeded rows; the sale one second before
    // midnight of the day before is left out, giving two sales, 10000 + 2500 = 12500.
    Clock::set(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    auto ins = [](const QString &tanggal, double total) {
        db().execute("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, total_item, "
                     "total_qty, grand_total, bayar, kembalian, created_at) VALUES (?, 't', 'd', ?, ?, 1, 1, ?, ?, 0, ?)",
                     {uuid(), "TRX-" + uuid(), tanggal, total, total, tanggal});
    };
    ins("2026-03-14T08:00:00.000", 10000);
    ins("2026-03-14T09:30:00.000", 2500);
    ins("2026-03-13T23:59:59.000", 99999);
    // The fifth argument is the member's debt, so the debt total is 3000 + 4500 = 7500.
    member("0819", "A", "ECER", 0, 3000);
    member("0820", "B", "ECER", 0, 4500);
    db().execute("INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, nominal, created_at) "
                 "VALUES (?, 't', 'd', '2026-03-14T07:00:00.000', 'Es', 1500, '2026-03-14T07:00:00.000')",
                 {uuid()});
    auto *c = till();
    QCOMPARE(c->totalTrx.get(), 2);
    QCOMPARE(c->totalSales.get(), 12500.0);
    QCOMPARE(c->totalKasbon.get(), 7500.0);
    QCOMPARE(c->totalPengeluaran.get(), 1500.0);

    // With the expenses table gone, the expense total becomes 0 while the sales totals still
    // refresh.
    db().execute("DROP TABLE table_pengeluaran");
    ins("2026-03-14T11:00:00.000", 500);
    c->loadSummaryData();
    QCOMPARE(c->totalTrx.get(), 3);
    QCOMPARE(c->totalPengeluaran.get(), 0.0);

    // Only statements on table_member fail, so totals loaded before that query show new values, 4
    // sales, while the debt total keeps its old value and the error is logged.
    db().beforeStatement = [](const QString &sql) {
        if (sql.contains("table_member"))
            throw DbError("busy");
    };
    ins("2026-03-14T12:00:00.000", 500);
    c->loadSummaryData();
    db().beforeStatement = nullptr;
    QCOMPARE(c->totalTrx.get(), 4);        // done before the failure
    QCOMPARE(c->totalKasbon.get(), 7500.0); // kept
    QVERIFY(!env.console.filter("Error load summary: busy").isEmpty());
    // Resetting the clock keeps the fixed time from reaching later tests.
    Clock::reset();
}

// A blank Qty is reset to "1" on a focus request and any other text is kept; fokusTrigger counts
// the requests and emits changed on each, so two calls give 2.
void TestPosController::focusRequest()
{
    TestEnv env;
    auto *c = till();
    QSignalSpy spy(&c->fokusTrigger, &RxSignal::changed);
    c->qtyController.set("   ");
    c->mintaFokusQty();
    QCOMPARE(c->qtyController.get(), QString("1"));
    c->qtyController.set("3");
    c->mintaFokusQty();
    QCOMPARE(c->qtyController.get(), QString("3"));
    QCOMPARE(c->fokusTrigger.get(), 2);
    QCOMPARE(spy.count(), 2);
}

// kosongkanTransaksi empties the cart, drops the member, switches point use off, and empties the
// points and payment fields.
void TestPosController::clearSale()
{
    TestEnv env;
    kopi();
    member("0821", "Bu Rina", "WARUNG", 50);
    auto *c = till();
    c->selectMember(memberRow("0821"));
    c->searchProduct("KOPI01");
    QVERIFY(c->addToCart(c->searchResults.get().semua()[0]));
    c->pakaiPoin.set(true);
    c->poinDitukarController.set("5");
    c->bayarController.set("10.000");
    c->kosongkanTransaksi();
    QVERIFY(c->keranjang.get().isEmpty());
    QVERIFY(!c->hasMember());
    QVERIFY(!c->pakaiPoin.get());
    QVERIFY(c->poinDitukarController.get().isEmpty());
    QVERIFY(c->bayarController.get().isEmpty());
}

// No widget is shown in these tests, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestPosController)
#include "test_pos_controller.moc"
