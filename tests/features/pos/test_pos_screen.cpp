/*
 * Drives the till screen through ShownTill with Qt Test key and mouse events, then checks the
 * controller's cart, search text and search results, the widgets, and the snack messages and
 * navigation calls recorded on TestEnv. Each test builds a TestEnv first, seeds rows with
 * PosFixture, then shows the till and waits for the search field to hold focus before typing,
 * since keys sent earlier would miss it. The data-driven slots pair with their _data rows to run
 * the same steps over many inputs. Helpers in the anonymous namespace read label texts and cart
 * columns so comparisons stay on plain strings.
 */
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "test_env.h"
#include "test_pos_screen_fixture.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace PosFixture;

namespace {
// Goods whose code is also a word of another goods' name, so name and code rows mix.
void stok()
{
    // Starts from the kopi goods with 100 in stock, so its code KOPI01, the box barcode and the
    // two units are present.
    kopi(100);
    // Its code "KOPI" is also a word of the kopi goods' name, so searching "KOPI" returns both a
    // code hit and name hits.
    barang("b-susu", "KOPI", "kopi susu", "PCS", 20, 1500);
    harga("b-susu", {}, "ECER", 2500);
    // A 13-digit code that the scanner tests type as a scanner would.
    barang("b-scan", "8991234567890", "roti tawar", "PCS", 5);
    harga("b-scan", {}, "ECER", 15000);
}

QString labelText(QWidget *root, const QString &name)
{
    auto *l = root->findChild<QLabel *>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

QStringList cartColumn(QTableWidget *t, int col)
{
    QStringList out;
    // A cell with no item counts as an empty string, keeping each row's position in the list.
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, col) ? t->item(r, col)->text() : QString());
    return out;
}
} // namespace

class TestPosScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstShowFocusesSearch();
    void typingSearchesAndListFloats();
    void enterTakesExactCodeOverHighlight();
    void enterWithoutCodeTakesHighlightedRow();
    void fastScannerEnterSearchesFullCode();
    void shortTextWaitsForNextKey();
    void enterOnUnknownCodeAddsNothing();
    void enterOnBlanksMovesToQty();
    void qtyEnterBackToSearchAndQtyUsed();
    // Qt Test runs each slot once per row that its _data slot of the same name adds.
    void qtyFieldDecimalComma_data();
    void qtyFieldDecimalComma();
    void scannerKeysAllReachTheCart_data();
    void scannerKeysAllReachTheCart();
    void arrowsClamp();
    void longListGrowsAsItIsWalked();
    void clickOnResultAdds();
    void pastedLineBreaksRemoved();
    void endAndBayarWithEmptyCart();
    void escClearsSale();
    void lockKeepsSale();
    void pendingKey();
    void cartRowsAndSummary();
    void deleteButtonRemovesLine();
    void customerCard();
    void shopNameAndRecentSales();
    void focusRequestFromTabSwitch();
};

void TestPosScreen::firstShowFocusesSearch()
{
    TestEnv env;
    ShownTill t;
    // No data is seeded: focus on the search field must come from showing the screen alone.
    QTRY_VERIFY(t.searchFocused());
}

void TestPosScreen::typingSearchesAndListFloats()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // Four letters search at once; the short-text delay covers only one or two.
    ShownTill::type("kopi");
    QCOMPARE(t.c->searchController.get(), QString("kopi"));
    QVERIFY(!t.c->searchResults.get().semua().isEmpty());
    QListView *list = t.screen->resultList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->geometry().topLeft(), QPoint(108, 75));
    // The floating list is capped at 250 pixels high, however many results there are.
    QVERIFY(list->height() <= 250);
    QCOMPARE(list->model()->rowCount(), int(t.c->searchResults.get().semua().size()));
    // The first row shows the name and unit, and the second role shows the retail price of 1000
    // with a dot as thousands separator and stock 100, both from kopi.
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString("Kopi Kapal (PCS)"));
    QCOMPARE(list->model()->index(0, 0).data(Qt::UserRole + 1).toString(), QString("Harga: Rp 1.000 | Stok: 100"));
    // Clearing the text empties the list.
    t.search()->clear();
    // Clearing empties the results at once, without any wait.
    QVERIFY(t.c->searchResults.get().semua().isEmpty());
    QVERIFY(!list->isVisible());
}

void TestPosScreen::shortTextWaitsForNextKey()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // One or two letters are searched once no further key has come for a moment.
    ShownTill::type("ko");
    QCOMPARE(t.c->searchController.get(), QString("ko"));
    // Right after typing, "ko" has not been searched yet; QTRY then waits for the delayed search.
    QVERIFY(t.c->searchResults.get().semua().isEmpty());
    QTRY_COMPARE(t.c->searchResults.get().semua().size(), 4); // kopi kapal, kopi susu, then the box and the pack
    QVERIFY(t.screen->resultList()->isVisible());

    // A third key searches at once, and the waiting short search never overwrites it.
    t.search()->clear();
    ShownTill::type("r");
    ShownTill::type("ot");
    // Three letters search at once: "rot" matches only roti tawar.
    QCOMPARE(t.c->searchResults.get().semua().size(), 1);
    // Waiting 40 ms gives any pending short search for "r" time to fire; the count staying 1 shows
    // it did not replace the newer results.
    QTest::qWait(40);
    QCOMPARE(t.c->searchResults.get().semua().size(), 1);
    QCOMPARE(t.c->searchResults.get().semua()[0].value("nama_barang").toString(), QString("Roti Tawar"));

    // Enter right after a short text searches it before choosing.
    t.search()->clear();
    ShownTill::type("ro");
    // Enter on the unsearched "ro" must search it first, then add the only hit, b-scan.
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->keranjang.get()[0].value("id_barang").toString(), QString("b-scan"));
}

void TestPosScreen::enterTakesExactCodeOverHighlight()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("KOPI");
    // "KOPI" hits the susu code exactly and the kopi name, so at least three rows come back.
    QVERIFY(t.c->searchResults.get().semua().size() >= 3);
    ShownTill::key(Qt::Key_Down);
    ShownTill::key(Qt::Key_Down);
    QCOMPARE(t.screen->highlightIndex(), 2);
    // The highlight sits on row 2, yet Enter adds b-susu, because an exact code match beats the
    // highlighted row.
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->keranjang.get()[0].value("id_barang").toString(), QString("b-susu"));
    QVERIFY(t.search()->text().isEmpty());
    QVERIFY(t.c->searchResults.get().semua().isEmpty());
    // After an add, the search is cleared, the results are emptied, the quantity goes back to "1"
    // and the highlight to the first row.
    QCOMPARE(t.qty()->text(), QString("1"));
    QCOMPARE(t.screen->highlightIndex(), 0);
    QTRY_VERIFY(t.searchFocused());

    // A unit barcode adds that unit.
    ShownTill::type("BOX-KOPI");
    // Key_Enter, the keypad key, must act like Return.
    ShownTill::key(Qt::Key_Enter);
    QCOMPARE(t.c->keranjang.get().size(), 2);
    QCOMPARE(t.c->keranjang.get()[1].value("satuan").toString(), QString("BOX"));
}

void TestPosScreen::enterWithoutCodeTakesHighlightedRow()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // "kopi k" is no code, so Enter has no exact match and falls back to the highlighted row.
    ShownTill::type("kopi k");
    const auto rows = t.c->searchResults.get().semua();
    QVERIFY(rows.size() >= 2);
    ShownTill::key(Qt::Key_Down);
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    // One Down moves to row 1, so the cart line must have that row's unit.
    QCOMPARE(t.c->keranjang.get()[0].value("satuan").toString(), rows[1].value("satuan").toString());
}

void TestPosScreen::fastScannerEnterSearchesFullCode()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // The scanner's text is in the field before any search of it has finished.
    {
        // Blocking signals puts the text in place without any textChanged search, as when a
        // scanner outruns the search.
        QSignalBlocker block(t.search());
        t.search()->setText("8991234567890");
    }
    QVERIFY(t.c->searchResults.get().semua().isEmpty());
    // Return must search the full text itself before adding.
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->keranjang.get()[0].value("id_barang").toString(), QString("b-scan"));
    QVERIFY(t.search()->text().isEmpty());

    // Typed key by key, the results of the last keystroke are there when Enter comes.
    ShownTill::type("8991234567890");
    ShownTill::key(Qt::Key_Return);
    // The same goods added again raises the existing line to 2 instead of adding a second line.
    QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), 2.0);
}

void TestPosScreen::enterOnUnknownCodeAddsNothing()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("XYZ-000");
    ShownTill::key(Qt::Key_Return);
    QVERIFY(t.c->keranjang.get().isEmpty());
    QVERIFY(env.snacks.isEmpty());
    // An unknown code stays in the field so it can be corrected; no snack is shown and the cart
    // stays empty.
    QCOMPARE(t.search()->text(), QString("XYZ-000"));
    // After 30 ms the field must still hold focus, so no delayed focus change follows.
    QTest::qWait(30);
    QVERIFY(t.searchFocused());
}

void TestPosScreen::enterOnBlanksMovesToQty()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    {
        QSignalBlocker block(t.search());
        t.search()->setText("   ");
    }
    bool searched = false;
    // Records whether any statement touches table_barang.
    db().beforeStatement = [&](const QString &sql) { searched = searched || sql.contains("table_barang"); };
    ShownTill::key(Qt::Key_Return);
    // The hook is cleared before the test returns, since it captures the local flag by reference
    // and would otherwise write into a dead variable.
    db().beforeStatement = nullptr;
    // Blank text must not search at all; Enter only moves on to the quantity field.
    QVERIFY(!searched);
    QTRY_VERIFY(t.qty()->hasFocus());
}

void TestPosScreen::qtyEnterBackToSearchAndQtyUsed()
{
    TestEnv env;
    stok();
    // Fractions allowed, so 2.5 is accepted for kopi.
    pecahan("b-kopi");
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::key(Qt::Key_Return); // empty search: to the Qty field
    QTRY_VERIFY(t.qty()->hasFocus());
    // Selecting all makes the typed text replace the "1" that is already there.
    t.qty()->selectAll();
    ShownTill::type("2.5");
    ShownTill::key(Qt::Key_Return);
    // Enter in the quantity field keeps the text and returns focus to the search field.
    QCOMPARE(t.qty()->text(), QString("2.5"));
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("KOPI01");
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), 2.5);
    // The quantity is used for one add and then goes back to "1".
    QCOMPARE(t.qty()->text(), QString("1"));
}

void TestPosScreen::qtyFieldDecimalComma_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<int>("fractions"); // 0: whole only; 1: marked for fractions; 2: a fractional retail price
    QTest::addColumn<double>("added");   // 0: refused as a fraction, -1: refused as no quantity
    struct Row {
        const char *qty;
        double byWeight, whole;
    };
    // A point is a decimal point as much as a comma: quantities carry no thousands separator.
    // Anything but digits and one point is no quantity, never read as 1 or as 100.
    const Row rows[] = {{"0,5", 0.5, 0},   {"0.5", 0.5, 0},   {"1,5", 1.5, 0}, {" 0,25 ", 0.25, 0}, {"2", 2, 2},
                        {"1.000", 1, 1},   {"1,000", 1, 1},   {"2,0", 2, 2},   {"abc", -1, -1},     {"0", -1, -1},
                        {"-0,5", -1, -1},  {"-2", -1, -1},    {"1,2,3", -1, -1}, {"1.000,5", -1, -1}, {"1e2", -1, -1},
                        {"+3", -1, -1},    {",", -1, -1},     {"0,0", -1, -1}};
    // Each quantity gives three rows. The byWeight result is used for the fractions and half-kilo
    // rows, and the whole result for whole-only. For example, "0,5" adds 0.5 by weight but is
    // refused as a fraction (0) when only whole units are sold, while "1.000" reads as 1 in all
    // three.
    for (const Row &r : rows) {
        QTest::newRow(qPrintable(QString("%1, by weight").arg(r.qty))) << r.qty << 1 << r.byWeight;
        QTest::newRow(qPrintable(QString("%1, half-kilo price").arg(r.qty))) << r.qty << 2 << r.byWeight;
        QTest::newRow(qPrintable(QString("%1, whole only").arg(r.qty))) << r.qty << 0 << r.whole;
    }
}

void TestPosScreen::qtyFieldDecimalComma()
{
    QFETCH(QString, qty);
    QFETCH(int, fractions);
    QFETCH(double, added);
    TestEnv env;
    // One KG goods at 16000, with fractions not allowed unless a row enables them.
    barang("b-1", "B1", "gula pasir", "KG", 50);
    harga("b-1", {}, "ECER", 16000);
    if (fractions == 1)
        pecahan("b-1");
    // A second retail price from 0.5 KG, without the fraction flag, is the third way a fraction
    // gets accepted.
    if (fractions == 2)
        harga("b-1", {}, "ECER", 8500, 0.5);
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::key(Qt::Key_Return); // empty search: to the Qty field
    QTRY_VERIFY(t.qty()->hasFocus());
    t.qty()->selectAll();
    ShownTill::type(qty);
    ShownTill::key(Qt::Key_Return);
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("B1");
    ShownTill::key(Qt::Key_Return);
    const QList<QVariantMap> cart = t.c->keranjang.get();
    // A negative expected value means no valid quantity: nothing is added and the invalid-quantity
    // snack is shown.
    if (added < 0) {
        QVERIFY(cart.isEmpty());
        QVERIFY(env.hasSnack("Jumlah Tidak Valid", "Isi jumlah dengan angka di atas 0, misalnya 2 atau 0,5."));
        return;
    }
    // Zero means a fraction refused for whole-only goods, with the snack naming the goods and its
    // unit.
    if (added == 0) {
        QVERIFY(cart.isEmpty());
        QVERIFY(
            env.hasSnack("Jumlah Harus Bulat", "Gula Pasir (KG) tidak dijual pecahan. Isi Qty dengan bilangan bulat."));
        return;
    }
    QCOMPARE(cart.size(), 1);
    QCOMPARE(cart[0].value("qty").toDouble(), added);
    if (fractions != 2 || added != 0.5) // a half at the half-kilo rule takes that rule's price
        QCOMPARE(cart[0].value("subtotal").toDouble(), 16000 * added);
    QVERIFY(env.snacks.isEmpty());
}

void TestPosScreen::scannerKeysAllReachTheCart_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("cart"); // goods id = quantity, in cart order
    QTest::addColumn<QString>("left");     // what stays in the search field
    // Codes made of runs of equal characters, in the manner of real barcodes.
    const QString zeros = "8990000000005", triples = "899111222333", runs = "5500055000";
    QTest::newRow("doubled zeros") << zeros + "\n" << QStringList{"b-" + zeros + "=1"} << "";
    QTest::newRow("tripled digits") << triples + "\n" << QStringList{"b-" + triples + "=1"} << "";
    QTest::newRow("runs of equal digits") << runs + "\n" << QStringList{"b-" + runs + "=1"} << "";
    QTest::newRow("doubled letters") << "BOOK-77\n" << QStringList{"b-BOOK-77=1"} << "";
    // The same code scanned twice merges into one line of quantity 2.
    QTest::newRow("same code twice") << zeros + "\n" + zeros + "\n" << QStringList{"b-" + zeros + "=2"} << "";
    QTest::newRow("codes back to back") << runs + "\n" + triples + "\n" + zeros + "\n"
                                        << QStringList{"b-" + runs + "=1", "b-" + triples + "=1", "b-" + zeros + "=1"}
                                        << "";
    QTest::newRow("held Enter adds once") << zeros + "\n~~~~~" << QStringList{"b-" + zeros + "=1"} << "";
    QTest::newRow("held Enter, then the next scan")
        << zeros + "\n~~~" + triples + "\n" << QStringList{"b-" + zeros + "=1", "b-" + triples + "=1"} << "";
    // A code with no goods adds nothing and stays whole in the field, with no character lost.
    QTest::newRow("unknown code stays whole") << "8990000000099\n" << QStringList{} << "8990000000099";
}

void TestPosScreen::scannerKeysAllReachTheCart()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, cart);
    QFETCH(QString, left);
    TestEnv env;
    for (const char *code : {"8990000000005", "899111222333", "5500055000", "BOOK-77"}) {
        // Each goods id is "b-" plus its code, which the expected cart strings rely on.
        barang(QString("b-") + code, code, QString("barang ") + code, "PCS", 50);
        harga(QString("b-") + code, {}, "ECER", 1000);
    }
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // The whole key string goes through ShownTill::scan before the cart is read.
    ShownTill::scan(keys);
    QStringList got;
    // Builds "id=quantity" in cart order; QString::number prints 1.0 as "1".
    for (const QVariantMap &line : t.c->keranjang.get())
        got << line.value("id_barang").toString() + "=" + QString::number(line.value("qty").toDouble());
    QCOMPARE(got, cart);
    QCOMPARE(t.search()->text(), left);
}

void TestPosScreen::arrowsClamp()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // With no results, Down leaves the highlight on 0.
    ShownTill::key(Qt::Key_Down); // no results: nothing
    QCOMPARE(t.screen->highlightIndex(), 0);
    ShownTill::type("KOPI01");
    const int n = int(t.c->searchResults.get().semua().size());
    // KOPI01 yields three rows: the PCS goods and its box and pack units.
    QCOMPARE(n, 3);
    ShownTill::key(Qt::Key_Up);
    QCOMPARE(t.screen->highlightIndex(), 0);
    for (int i = 0; i < 5; ++i)
        ShownTill::key(Qt::Key_Down);
    // Five Downs over three rows stop at the last row, index 2.
    QCOMPARE(t.screen->highlightIndex(), n - 1);
    // Auto-repeat does not move the highlight.
    QTest::keyPress(t.search(), Qt::Key_Up, Qt::NoModifier);
    // A real press moves up one, to index 1.
    QCOMPARE(t.screen->highlightIndex(), n - 2);
    // The last argument marks the event as auto-repeat, which must leave the highlight where it
    // is.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(t.search(), &repeat);
    QCOMPARE(t.screen->highlightIndex(), n - 2);
    QTest::keyRelease(t.search(), Qt::Key_Up, Qt::NoModifier);
    // A change of the text puts the highlight back on the first row.
    ShownTill::type("X");
    // Any text change puts the highlight back on row 0.
    QCOMPARE(t.screen->highlightIndex(), 0);
}

void TestPosScreen::longListGrowsAsItIsWalked()
{
    TestEnv env;
    // Two hundred goods, with the number padded to three digits (i = 7 gives id b007 and code
    // K007), each with a DUS unit of 12 priced 11000 + i.
    for (int i = 0; i < 200; ++i) {
        const QString id = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
        barang(id, QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Teh %1").arg(i), "PCS", 1000);
        kemasan(id + "-dus", id, "DUS", 12);
        harga(id, id + "-dus", "ECER", 11000 + i);
    }
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("teh");
    QListView *list = t.screen->resultList();
    QTRY_VERIFY(list->isVisible());
    // The list holds what was read with the search, not the whole 205 rows.
    const int awal = list->model()->rowCount();
    // The first read must not hold all 205 rows.
    QVERIFY2(awal < 205, qPrintable(QString::number(awal)));
    // Walking down past the rows read reads the next ones, in the list's order.
    for (int i = 0; i < awal + 5; ++i)
        ShownTill::key(Qt::Key_Down);
    // Moving past the rows already read must load more, so the highlight can reach awal + 5.
    QCOMPARE(t.screen->highlightIndex(), awal + 5);
    QVERIFY(list->model()->rowCount() > awal + 5);
    const QList<QVariantMap> semua = t.c->searchResults.get().semua();
    QCOMPARE(semua.size(), 205);
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    // Enter takes the highlighted row by its position in the complete list.
    QCOMPARE(t.c->keranjang.get()[0].value("id_kemasan"), semua[awal + 5].value("id_kemasan"));

    // A scanned unit barcode far down a long list still goes to the cart on Enter.
    db().execute("UPDATE table_kemasan SET barcode = 'teh' WHERE id = 'b150-dus'");
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("teh");
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.c->keranjang.get().size(), 2);
    // The barcode match wins over the highlighted first row, even though it lies beyond the first
    // read.
    QCOMPARE(t.c->keranjang.get()[1].value("id_kemasan").toString(), QString("b150-dus"));
}

void TestPosScreen::clickOnResultAdds()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("KOPI01");
    QListView *list = t.screen->resultList();
    // Row 1 is a unit row of kopi, so the added line carries an id_kemasan.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QVERIFY(!t.c->keranjang.get()[0].value("id_kemasan").isNull());
    QVERIFY(t.search()->text().isEmpty());
    QTRY_VERIFY(t.searchFocused());
}

void TestPosScreen::pastedLineBreaksRemoved()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // Pasted text containing CR and LF has the line breaks removed, the cursor is placed at the
    // end (6), and it is searched like KOPI01.
    t.search()->setText("KOPI\r\n01");
    QCOMPARE(t.search()->text(), QString("KOPI01"));
    QCOMPARE(t.search()->cursorPosition(), 6);
    QCOMPARE(t.c->searchResults.get().semua().size(), 3);
}

void TestPosScreen::endAndBayarWithEmptyCart()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // End with an empty cart shows an orange snack and no dialog.
    ShownTill::key(Qt::Key_End);
    QVERIFY(env.hasSnack("Keranjang Kosong", "Belum ada item belanjaan!"));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QVERIFY(!QApplication::activeModalWidget());
    auto *bayar = t.screen->findChild<QPushButton *>("bayarButton");
    QVERIFY(bayar);
    // The Bayar button gives a different snack, in the default tone, and also opens no dialog.
    QTest::mouseClick(bayar, Qt::LeftButton);
    QVERIFY(env.hasSnack("Kosong", "Keranjang masih kosong!"));
    QCOMPARE(env.snacks.last().tone, Tone::Default);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPosScreen::escClearsSale()
{
    TestEnv env;
    stok();
    // A WARUNG member with 30 points and 1000 kasbon, so clearing the member and points can be
    // checked.
    member("0811", "Bu Ani", "WARUNG", 30, 1000);
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    t.c->selectMember(memberRow("0811"));
    ShownTill::type("KOPI01");
    ShownTill::key(Qt::Key_Return);
    t.c->pakaiPoin.set(true);
    t.c->poinDitukarController.set("5");
    t.c->bayarController.set("5.000");
    QTRY_VERIFY(t.searchFocused());
    t.qty()->setFocus();
    QTRY_VERIFY(t.qty()->hasFocus());
    // Esc is pressed while the quantity field has focus.
    ShownTill::key(Qt::Key_Escape);
    // Esc clears the cart, member, points toggle, points to redeem and payment, returns focus to
    // search and resets the total to Rp 0.
    QVERIFY(t.c->keranjang.get().isEmpty());
    QVERIFY(!t.c->hasMember());
    QVERIFY(!t.c->pakaiPoin.get());
    QVERIFY(t.c->poinDitukarController.get().isEmpty());
    QVERIFY(t.c->bayarController.get().isEmpty());
    QTRY_VERIFY(t.searchFocused());
    QCOMPARE(labelText(t.screen.get(), "totalLabel"), QString("Rp 0"));
}

void TestPosScreen::lockKeepsSale()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("KOPI01");
    ShownTill::key(Qt::Key_Return);
    // F1 replaces the whole navigation stack with LoginScreen but keeps the cart.
    ShownTill::key(Qt::Key_F1);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls[0].op, QString("replaceAll"));
    QCOMPARE(env.nav.calls[0].screen, QString("LoginScreen"));
    QCOMPARE(t.c->keranjang.get().size(), 1);

    // A new screen after the next login shows the same sale.
    PosDesktopScreen again(true);
    // A screen built afterwards shows the kept line.
    QCOMPARE(again.cartTable()->rowCount(), 1);
}

void TestPosScreen::pendingKey()
{
    TestEnv env;
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // F11 only shows a snack in the default tone.
    ShownTill::key(Qt::Key_F11);
    QVERIFY(env.hasSnack("Pending", "Fitur transaksi pending segera hadir!"));
    QCOMPARE(env.snacks.last().tone, Tone::Default);
}

void TestPosScreen::cartRowsAndSummary()
{
    TestEnv env;
    stok();
    pecahan("b-kopi");
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    // The quantity is set directly before each add. Line totals are 2.5 × 1000 = 2500 and 3 ×
    // 11000 = 33000, the total is 35500, and the total quantity is 2.5 + 3 = 5.5.
    t.qty()->setText("2.5");
    ShownTill::type("KOPI01");
    ShownTill::key(Qt::Key_Return);
    t.qty()->setText("3");
    ShownTill::type("BOX-KOPI");
    ShownTill::key(Qt::Key_Return);
    QTableWidget *cart = t.screen->cartTable();
    QCOMPARE(cartColumn(cart, 0), QStringList({"1", "2"}));
    QCOMPARE(cartColumn(cart, 1), QStringList({"Kopi Kapal", "Kopi Kapal"}));
    QCOMPARE(cartColumn(cart, 2), QStringList({"2.5", "3"}));
    QCOMPARE(cartColumn(cart, 3), QStringList({"Rp 1.000", "Rp 11.000"}));
    QCOMPARE(cartColumn(cart, 4), QStringList({"PCS", "BOX"}));
    QCOMPARE(cartColumn(cart, 5), QStringList({"Rp 2.500", "Rp 33.000"}));
    QCOMPARE(labelText(t.screen.get(), "totalJenis"), QString("2 Item"));
    QCOMPARE(labelText(t.screen.get(), "totalQty"), QString("5.5"));
    QCOMPARE(labelText(t.screen.get(), "totalLabel"), QString("Rp 35.500"));
    // Row 0 set to 3 gives 3 + 3, shown with one decimal as "6.0".
    t.c->updateCartQty(0, 3);
    QCOMPARE(labelText(t.screen.get(), "totalQty"), QString("6.0"));
}

void TestPosScreen::deleteButtonRemovesLine()
{
    TestEnv env;
    stok();
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type("KOPI01");
    ShownTill::key(Qt::Key_Return);
    ShownTill::type("BOX-KOPI");
    ShownTill::key(Qt::Key_Return);
    QTRY_VERIFY(t.searchFocused());
    // Column 6 holds the delete button of each line; row 0 is the PCS line.
    auto *del = qobject_cast<QToolButton *>(t.screen->cartTable()->cellWidget(0, 6));
    QVERIFY(del);
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->keranjang.get()[0].value("satuan").toString(), QString("BOX"));
    // Checked without QTRY: focus must be back on search at once.
    QVERIFY(t.searchFocused());
}

void TestPosScreen::customerCard()
{
    TestEnv env;
    stok();
    member("0812", "Warung Pojok", "WARUNG", 0, 0);
    // A non-numeric point value written directly must show as 0, and kasbon 12500 as Rp 12.500.
    db().execute("UPDATE table_member SET poin_member = 'x', kasbon_member = 12500 WHERE no_wa = '0812'");
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    QVERIFY(t.screen->findChild<QLabel *>()); // built
    bool umum = false;
    for (auto *l : t.screen->findChildren<QLabel *>())
        umum = umum || l->text() == "UMUM / CASH";
    QVERIFY(umum);
    t.c->selectMember(memberRow("0812"));
    QTRY_COMPARE(labelText(t.screen.get(), "memberName"), QString("Warung Pojok"));
    QCOMPARE(labelText(t.screen.get(), "memberInfo"), QString("Poin: 0 | Kasbon: Rp 12.500"));
    t.qty()->setFocus();
    QTRY_VERIFY(t.qty()->hasFocus());
    auto *clear = t.screen->findChild<QToolButton *>("memberClear");
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!t.c->hasMember());
    // Clearing the member sends focus to search immediately, not later.
    QVERIFY(t.searchFocused()); // at once
}

void TestPosScreen::shopNameAndRecentSales()
{
    TestEnv env;
    {
        // Before the controllers are put in the Registry, the screen shows the default shop name
        // and the empty recent-sales text.
        ShownTill t;
        QCOMPARE(t.screen->findChild<QLabel *>("shopName")->property("fullText").toString(), QString("Nama Toko"));
        bool empty = false;
        for (auto *l : t.screen->findChildren<QLabel *>())
            empty = empty || l->text() == "Belum ada transaksi";
        QVERIFY(empty);
    }
    // Put before the next ShownTill is built, so that screen picks up their values.
    auto *main = Registry::put<MainController>();
    auto *home = Registry::put<HomeController>();
    ShownTill t;
    QTest::qWait(50); // the home controller's own first load
    home->namaToko.set("Toko Berkah Jaya");
    QCOMPARE(t.screen->findChild<QLabel *>("shopName")->property("fullText").toString(), QString("Toko Berkah Jaya"));
    // The second sale has an unreadable time and a non-numeric total, which must show as "- | -"
    // and Rp 0; the first shows its time and invoice number.
    main->transaksiTerbaru.set(
        {QVariantMap{{"created_at", "2026-03-14T08:05:00.000"}, {"grand_total", 12500.0}, {"no_faktur", "TRX-1"}},
         QVariantMap{{"created_at", "kemarin"}, {"grand_total", "abc"}}});
    QStringList texts;
    for (auto *l : t.screen->findChild<QWidget *>("recentList")->findChildren<QLabel *>())
        texts << l->text();
    QVERIFY(texts.contains("Rp 12.500"));
    QVERIFY(texts.contains("08:05 | TRX-1"));
    QVERIFY(texts.contains("Rp 0"));
    QVERIFY(texts.contains("- | -"));
}

void TestPosScreen::focusRequestFromTabSwitch()
{
    TestEnv env;
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    t.search()->setText("abc");
    t.qty()->setFocus();
    t.qty()->setText("  ");
    QTRY_VERIFY(t.qty()->hasFocus());
    // With the quantity field blank, the request refills it with "1", focuses search and selects
    // its text for overwriting.
    t.c->mintaFokusQty();
    QTRY_VERIFY(t.searchFocused());
    QCOMPARE(t.qty()->text(), QString("1"));
    QCOMPARE(t.search()->selectedText(), QString("abc"));
}

// Generates main, which creates the application object and runs every slot.
QTEST_MAIN(TestPosScreen)
#include "test_pos_screen.moc"
