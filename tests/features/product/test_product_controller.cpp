/*
 * Checks ProductController's static text helpers with data-driven rows, then its list behaviour:
 * loading, tab filtering by stock, search, form reset and deleting goods. Each test builds a fresh
 * TestEnv, seeds goods with the ProductFixture helpers barang, kemasan and harga, and then creates
 * the controller, either directly or through Registry::put. Either way the goods are already
 * loaded into daftarBarang when the controller is used. Messages shown to the user are read back
 * from env.snacks and engine errors from env.console. Failures are forced through
 * db().beforeStatement, a second connection holding the file, and foreign keys from purchase
 * lines. The last test has purchase, stock-count and import saves reload the registered
 * controller's list.
 */
#include "../../data/xlsx/xlsx_writer.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/product/controllers/product_controller.h"
#include "features/stock/controllers/stock_controller.h"
#include "core/database/database_helper.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "jaga_jendela_uji.h"
#include "product_fixture.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

using namespace ProductFixture;

namespace {
// Reads nama_barang from each row in display order, so each comparison checks both which goods are
// listed and their order.
QStringList names(const ProductController &c)
{
    QStringList out;
    for (int i = 0; i < c.daftarBarang.size(); ++i)
        out << c.daftarBarang.text(i, "nama_barang");
    return out;
}
} // namespace

class TestProductController : public QObject {
    Q_OBJECT
private slots:
    void titleCase_data();
    void titleCase();
    void parseRupiah_data();
    void parseRupiah();
    void formatAngka_data();
    void formatAngka();

    void registeringLoadsEveryGoodsByBinaryNameOrder();
    void tabsSplitByStock_data();
    void tabsSplitByStock();
    void searchMatchesNameOrCodeAnywhereIgnoringAsciiCase();
    void changeTabKeepsSearchAndToggleSearchClearsIt();
    void fetchWithoutArgumentsListsAllGoodsWhateverTheTab();
    void failedFetchKeepsListAndReports();
    void rowTextsTitleCaseAndFillMissingValues();
    void clearFormRestoresDefaults();
    void listOrderMatchesSqliteNameOrder();
    void listKeepsSearchAndTabAfterEverySave_data();
    void listKeepsSearchAndTabAfterEverySave();

    void deleteRemovesUnitsPricesAndLedgerButKeepsSaleLines();
    void deleteRefusedWhilePurchaseLinesNameTheGoods();
    void deleteWaitsForABusyFileOffTheWindowsThread();
};

// Only blanks start a word: "kopi-susu" stays "Kopi-susu". Runs of spaces are kept. After a
// leading digit the letters are lowered ("2IN1" gives "2in1"), and non-ASCII letters change case
// too.
void TestProductController::titleCase_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("mixed case") << "ES TEH manis" << "Es Teh Manis";
    QTest::newRow("only blanks split") << "kopi-susu" << "Kopi-susu";
    QTest::newRow("blanks survive") << "  bERAS  mentik " << "  Beras  Mentik ";
    QTest::newRow("one letter") << "a" << "A";
    QTest::newRow("digits first") << "2IN1 kopi" << "2in1 Kopi";
    QTest::newRow("non-ascii") << "ÉCLAIR ÜBER" << "Éclair Über";
}

void TestProductController::titleCase()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(ProductController::toTitleCase(in), out);
}

// Dots group thousands and the comma is the decimal mark, so "1.250.075" gives 1250075 and "2,5"
// gives 2.5. A minus sign is kept. Any text that does not parse as a whole, including a currency
// prefix and "nan", gives 0.
void TestProductController::parseRupiah_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("grouped") << "12.500" << 12500.0;
    QTest::newRow("decimal comma") << "2,5" << 2.5;
    QTest::newRow("symbol is not a number") << "Rp 5.000" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("millions") << "1.250.075" << 1250075.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("not a number word") << "nan" << 0.0;
    QTest::newRow("negative") << "-1.500" << -1500.0;
}

void TestProductController::parseRupiah()
{
    QFETCH(QString, in);
    QFETCH(double, out);
    QCOMPARE(ProductController::parseRupiah(in), out);
}

// Whole values print without a decimal part (12.0 gives "12", and the text "3.0" gives "3").
// Fractions use a dot ("2.5"). Null and non-numeric text give "0".
void TestProductController::formatAngka_data()
{
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("missing") << QVariant() << "0";
    QTest::newRow("whole real") << QVariant(12.0) << "12";
    QTest::newRow("fraction") << QVariant(2.5) << "2.5";
    QTest::newRow("integer") << QVariant(qlonglong(7)) << "7";
    QTest::newRow("numeric text") << QVariant("3.0") << "3";
    QTest::newRow("not a number") << QVariant("abc") << "0";
    QTest::newRow("negative") << QVariant(-4.0) << "-4";
}

void TestProductController::formatAngka()
{
    QFETCH(QVariant, in);
    QFETCH(QString, out);
    QCOMPARE(ProductController::formatAngka(in), out);
}

// Registration alone loads the list. The order is bytewise, so the capitalised "Beras" and
// "Zaitun" come before the lowercase "apel". Loading has already finished and tab 0 is active when
// put returns.
void TestProductController::registeringLoadsEveryGoodsByBinaryNameOrder()
{
    TestEnv env;
    barang("apel");
    barang("Zaitun");
    barang("Beras");
    auto *c = Registry::put<ProductController>();
    QCOMPARE(names(*c), (QStringList{"Beras", "Zaitun", "apel"}));
    QCOMPARE(c->isLoading.get(), false);
    QCOMPARE(c->activeTab.get(), 0);
}

// Tab 1 takes stock above 0 and up to 5 inclusive: 0.5 and 5 are listed but 5.5 is not. Tab 2
// takes stock at or below 0, including negatives. Tab 0 and any unknown index list every good.
void TestProductController::tabsSplitByStock_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("semua") << 0 << QStringList{"a-05", "b-5", "c-0", "d-neg", "e-55", "f-100"};
    QTest::newRow("stok menipis") << 1 << QStringList{"a-05", "b-5"};
    QTest::newRow("habis") << 2 << QStringList{"c-0", "d-neg"};
    QTest::newRow("unknown tab lists all") << 7 << QStringList{"a-05", "b-5", "c-0", "d-neg", "e-55", "f-100"};
}

void TestProductController::tabsSplitByStock()
{
    QFETCH(int, tab);
    QFETCH(QStringList, expected);
    TestEnv env;
    barang("a-05", 0.5);
    barang("b-5", 5);
    barang("c-0", 0);
    barang("d-neg", -2);
    barang("e-55", 5.5);
    barang("f-100", 100);
    ProductController c;
    // changeTab stores the index as given, even one no tab uses, as row 7 shows.
    c.changeTab(tab);
    QCOMPARE(c.activeTab.get(), tab);
    QCOMPARE(names(c), expected);
}

void TestProductController::searchMatchesNameOrCodeAnywhereIgnoringAsciiCase()
{
    TestEnv env;
    barang("Kopi Kapal Api", 3, "899100");
    barang("Teh Botol", 3, "KODE-KOPI");
    barang("Gula Pasir", 3, "123");
    ProductController c;
    // "KOPI" finds "Kopi Kapal Api" by name and "Teh Botol" through its code "KODE-KOPI". "9910"
    // is found in the middle of the code "899100".
    c.searchProduct("KOPI");
    QCOMPARE(names(c), (QStringList{"Kopi Kapal Api", "Teh Botol"}));
    c.searchProduct("9910");
    QCOMPARE(names(c), QStringList{"Kopi Kapal Api"});
    c.searchProduct("tidak ada");
    QVERIFY(c.daftarBarang.isEmpty());
    // An empty search lists all three goods again.
    c.searchProduct("");
    QCOMPARE(c.daftarBarang.size(), 3);
}

void TestProductController::changeTabKeepsSearchAndToggleSearchClearsIt()
{
    TestEnv env;
    barang("Kopi A", 2);
    barang("Kopi B", 50);
    barang("Teh", 1);
    ProductController c;
    // toggleSearch turns searching on here and off again below.
    c.toggleSearch();
    QVERIFY(c.isSearching.get());
    // The field and the query are both set, as the page's search field would set them.
    c.searchCtrl.set("kopi");
    c.searchProduct("kopi");
    // The low-stock tab keeps the "kopi" filter, so Kopi B with 50 in stock drops out.
    c.changeTab(1);
    QCOMPARE(names(c), QStringList{"Kopi A"});

    // Turning search off clears searchCtrl and reloads for the tab alone. Teh, with 1 in stock,
    // appears and tab 1 stays active.
    c.toggleSearch();
    QVERIFY(!c.isSearching.get());
    QCOMPARE(c.searchCtrl.get(), QString());
    QCOMPARE(c.activeTab.get(), 1);
    QCOMPARE(names(c), (QStringList{"Kopi A", "Teh"}));
}

void TestProductController::fetchWithoutArgumentsListsAllGoodsWhateverTheTab()
{
    TestEnv env;
    barang("Kopi", 2);
    barang("Teh", 50);
    ProductController c;
    c.searchCtrl.set("Kop");
    c.changeTab(1);
    // "Kop" together with tab 1 leaves only Kopi, which has 2 in stock.
    QCOMPARE(c.daftarBarang.size(), 1);
    // Called without arguments, fetchProducts lists all goods, ignoring the tab and search text.
    // It leaves activeTab and searchCtrl as they were.
    c.fetchProducts();
    QCOMPARE(c.daftarBarang.size(), 2);
    QCOMPARE(c.activeTab.get(), 1);
    QCOMPARE(c.searchCtrl.get(), QString("Kop"));
}

void TestProductController::failedFetchKeepsListAndReports()
{
    TestEnv env;
    barang("Kopi");
    barang("Teh");
    ProductController c;
    QCOMPARE(c.daftarBarang.size(), 2);
    QSignalSpy loading(&c.isLoading, &RxSignal::changed);
    // Only the goods query throws, so the loading flag and the snack come from a failed reload.
    db().beforeStatement = [](const QString &sql) {
        if (sql.startsWith("SELECT * FROM table_barang"))
            throw DbError("disk I/O error");
    };
    c.searchProduct("Kopi");
    // The hook is removed before the checks so that later queries run normally.
    db().beforeStatement = nullptr;
    // The failed reload keeps the two rows already listed instead of emptying the list.
    QCOMPARE(c.daftarBarang.size(), 2);
    QVERIFY(env.hasSnack("Error", "Gagal memuat produk: disk I/O error"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    QCOMPARE(c.isLoading.get(), false);
    QCOMPARE(loading.count(), 2); // on, then off again
}

void TestProductController::rowTextsTitleCaseAndFillMissingValues()
{
    TestEnv env;
    barang("KOPI susu", 12, "", QVariant("minuman dingin"));
    barang("teh", 2.5, "", QVariant());
    ProductController c;
    const QModelIndex first = c.daftarBarang.index(0);
    const QModelIndex second = c.daftarBarang.index(1);
    QCOMPARE(first.data(BarangListModel::TitleRole).toString(), QString("Kopi Susu"));
    // The subtitle joins the stock formatted as in formatAngka, the base unit, and the title-cased
    // category.
    QCOMPARE(first.data(BarangListModel::SubtitleRole).toString(), QString("Stok: 12 PCS | Kategori: Minuman Dingin"));
    // A missing category is shown as "-".
    QCOMPARE(second.data(BarangListModel::SubtitleRole).toString(), QString("Stok: 2.5 PCS | Kategori: -"));
    // Only the display text fills the gap: the stored row still has a null kategori.
    QCOMPARE(c.daftarBarang.barang(1).value("kategori"), QVariant());
    QCOMPARE(c.daftarBarang.value(0, "stok").toDouble(), 12.0);

    // Rows copied from elsewhere may lack a name: the list shows an empty title.
    BarangRows rows;
    rows.setColumns({"id", "nama_barang", "stok", "satuan_dasar", "kategori"});
    rows.append({"x", QVariant(), QVariant(), "PCS", QVariant()});
    BarangListModel model;
    model.replace(rows);
    QCOMPARE(model.data(model.index(0), BarangListModel::TitleRole).toString(), QString(""));
    // A null stock is shown as 0.
    QCOMPARE(model.subtitle(0), QString("Stok: 0 PCS | Kategori: -"));
    QCOMPARE(model.indexOfId("x"), 0);
    // indexOfId gives -1 for an id that is not in the list.
    QCOMPARE(model.indexOfId("y"), -1);

    // Values of any kind order as SQLite orders them: NULL, numbers, texts (bytewise), blobs.
    BarangRows mixed;
    mixed.setColumns({"id", "nama_barang"});
    mixed.append({"t2", "b"});
    mixed.append({"n", QVariant()});
    mixed.append({"r", 2.5});
    mixed.append({"blob", QByteArray("a")});
    mixed.append({"i", qlonglong(2)});
    mixed.append({"t1", "B"});
    mixed.append({"i10", qlonglong(10)});
    // Numbers compare by value whatever their kind: integer 2, then real 2.5, then integer 10. "B"
    // comes before "b" because texts compare bytewise.
    mixed.sortBy("nama_barang");
    QStringList order;
    for (int i = 0; i < mixed.size(); ++i)
        order << mixed.text(i, "id");
    QCOMPARE(order, (QStringList{"n", "i", "r", "i10", "t1", "t2", "blob"}));
}

void TestProductController::clearFormRestoresDefaults()
{
    TestEnv env;
    ProductController c;
    c.kodeCtrl.set("1");
    c.namaCtrl.set("Kopi");
    c.kategoriCtrl.set("Minuman");
    c.satuanCtrl.set("DUS");
    c.hargaModalCtrl.set("1.000");
    c.hargaJualEcerCtrl.set("2.000");
    c.stokCtrl.set("9");
    // clearForm empties every field except satuanCtrl, which goes back to "PCS", and stokCtrl,
    // which goes back to "0".
    c.clearForm();
    QCOMPARE(c.kodeCtrl.get(), QString());
    QCOMPARE(c.namaCtrl.get(), QString());
    QCOMPARE(c.kategoriCtrl.get(), QString());
    QCOMPARE(c.satuanCtrl.get(), QString("PCS"));
    QCOMPARE(c.hargaModalCtrl.get(), QString());
    QCOMPARE(c.hargaJualEcerCtrl.get(), QString());
    QCOMPARE(c.stokCtrl.get(), QString("0"));
}

void TestProductController::listOrderMatchesSqliteNameOrder()
{
    TestEnv env;
    // The seeded names include an empty name, a duplicate, a leading digit, an underscore and
    // accented letters.
    for (const char *n : {"apel", "Apel", "Zaitun", "", "ápel", "apel merah", "12 Botol", "Äpfel", "_kopi", "apel"})
        barang(QString::fromUtf8(n));
    ProductController c;
    QStringList expected;
    // The expected order comes from SQLite's own ORDER BY on the same table, so the controller's
    // sort has to agree with it in every case.
    for (const QVariantMap &r : db().rawQuery("SELECT nama_barang FROM table_barang ORDER BY nama_barang ASC"))
        expected << r.value("nama_barang").toString();
    QCOMPARE(names(c), expected);
    c.searchProduct("pel");
    // "Äpfel" does not contain "pel" and is left out. The accented "ápel" sorts after every ASCII
    // match.
    QCOMPARE(names(c), (QStringList{"Apel", "apel", "apel", "apel merah", "ápel"}));
}

void TestProductController::deleteRemovesUnitsPricesAndLedgerButKeepsSaleLines()
{
    TestEnv env;
    const QString id = barang("Kopi");
    const QString other = barang("Teh");
    const QString dus = kemasan(id, "DUS", 40);
    harga(id, QVariant(), "ECER", 1, 3000);
    harga(id, dus, "ECER", 1, 110000);
    harga(other, QVariant(), "ECER", 1, 2000);
    // A ledger row and a sale line are written by hand. They name the goods so the delete has rows
    // in both tables to deal with.
    db().execute("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, jenis_transaksi, satuan) "
                 "VALUES ('r1', 't', 'd', ?, 'OPNAME', 'PCS')",
                 {id});
    db().execute("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, total_item, total_qty, "
                 "grand_total, bayar, kembalian, created_at) VALUES ('s1', 't', 'd', 'TRX-1', 'x', 1, 1, 1, 1, 0, 'x')");
    db().execute("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, id_barang, qty, satuan, "
                 "harga_jual, subtotal) VALUES ('l1', 't', 'd', 's1', ?, 1, 'PCS', 1, 1)",
                 {id});

    ProductController c;
    // QCoro::waitFor runs the delete to completion. A true result means the goods were removed.
    QVERIFY(QCoro::waitFor(c.deleteBarang(id)));
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang WHERE id = ?", {id}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id_barang = ?", {id}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE id_barang = ?", {id}), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM table_riwayat_stok WHERE id_barang = ?", {id}), 0);
    // The sale line survives the delete, unlike the units, prices and ledger rows.
    QCOMPARE(count("SELECT COUNT(*) FROM table_detail_transaksi WHERE id_barang = ?", {id}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE id_barang = ?", {other}), 1);
    // QTRY is needed because the list is reloaded after the delete returns.
    QTRY_COMPARE(names(c), QStringList{"Teh"});
    QVERIFY(env.hasSnack("Sukses", "Barang berhasil dihapus!"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
}

// Another connection holds the file: the delete waits for it on the writer, the window keeps
// turning, and the goods go once the file is free.
void TestProductController::deleteWaitsForABusyFileOffTheWindowsThread()
{
    TestEnv env;
    const QString id = barang("Kopi");
    barang("Teh");
    ProductController c;
    // A second connection on the same file takes the write lock with BEGIN IMMEDIATE. The delete
    // cannot write until that lock is released.
    Database lain;
    lain.open(DatabaseHelper::instance().filePath());
    lain.execute("BEGIN IMMEDIATE");

    TanpaTungguDiJendela jaga;
    bool selesai = false;
    bool hasil = false;
    // The coroutine records the result and a done flag, so the test can poll both while the event
    // loop runs.
    auto hapus = [&]() -> QCoro::Task<> {
        hasil = co_await c.deleteBarang(id);
        selesai = true;
    };
    auto tugas = hapus();
    int detak = 0;
    // The timer ticks every 5 ms. Twenty ticks show the event loop kept turning while the delete
    // was still waiting.
    QTimer jam;
    QObject::connect(&jam, &QTimer::timeout, [&] { ++detak; });
    jam.start(5);
    QTRY_VERIFY(detak >= 20);
    QVERIFY(!selesai);
    // Rolling back frees the file, and the waiting delete can then go ahead.
    lain.execute("ROLLBACK");
    QTRY_VERIFY_WITH_TIMEOUT(selesai, 30000);
    // jaga is checked only after the delete has finished.
    VERIFY_JENDELA_BERSIH(jaga);
    QVERIFY(hasil);
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang WHERE id = ?", {id}), 0);
    QTRY_COMPARE(names(c), QStringList{"Teh"});
}

void TestProductController::deleteRefusedWhilePurchaseLinesNameTheGoods()
{
    TestEnv env;
    const QString id = barang("Kopi");
    const QString dus = kemasan(id, "DUS", 40);
    harga(id, QVariant(), "ECER", 1, 3000);
    harga(id, dus, "ECER", 1, 110000);
    // purchaseTables prepares the purchase tables. The detail line refers to the goods, so the
    // foreign key blocks the delete.
    purchaseTables();
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-1', '2026-01-01T08:00:00.000', 1000)");
    db().execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) "
                 "VALUES ('PB-1', ?, 1, 1000, 1000)",
                 {id});

    ProductController c;
    // The delete reports false.
    QVERIFY(!QCoro::waitFor(c.deleteBarang(id)));
    // The goods, their units and their prices all stay: a refused delete removes nothing.
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang WHERE id = ?", {id}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id_barang = ?", {id}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE id_barang = ?", {id}), 2);
    QCOMPARE(names(c), QStringList{"Kopi"});
    // Exactly one snack appears, so the failure is reported once.
    QCOMPARE(env.snacks.size(), 1);
    QCOMPARE(env.snacks.last().title, QString("Error"));
    QVERIFY(env.snacks.last().message.startsWith("Gagal menghapus barang: "));
    // The engine's English stays in the console; the user reads why.
    QCOMPARE(env.snacks.last().message, QString("Gagal menghapus barang: data ini masih dipakai oleh data lain"));
    QVERIFY(!env.console.filter("FOREIGN KEY constraint failed").isEmpty());
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

// A purchase, a stock count or an import elsewhere reloads the shared list for the page's own
// search and tab, so the "Stok Menipis" tab never lists goods with plenty in stock.
void TestProductController::listKeepsSearchAndTabAfterEverySave_data()
{
    QTest::addColumn<QString>("save");
    QTest::newRow("purchase") << "purchase";
    QTest::newRow("stock count") << "count";
    QTest::newRow("import") << "import";
}
void TestProductController::listKeepsSearchAndTabAfterEverySave()
{
    QFETCH(QString, save);
    TestEnv env;
    // The import's file dialog takes its answer from env.dialogs.fileAnswers. The port is reset at
    // the end.
    Dialogs::setPort(&env.dialogs);
    const QString gula = barang("Gula Pasir", 3);
    barang("Gula Merah", 4);
    barang("Gula Batu", 100);
    barang("Kopi", 2);
    // The registered controller is the shared one that saves in other controllers reload.
    auto *c = Registry::put<ProductController>();
    c->searchCtrl.set("gula"); // as the page's search field sets it
    c->searchProduct("gula");
    // The low-stock tab drops Gula Batu (100 in stock), and the search drops Kopi.
    c->changeTab(ProductController::TabStokMenipis);
    QTRY_VERIFY(!c->isLoading.get());
    QCOMPARE(names(*c), (QStringList{"Gula Merah", "Gula Pasir"}));

    if (save == "purchase") {
        PembelianController p;
        // Buying 1 more Gula Pasir takes it from 3 to 4, which still counts as low stock.
        p.pilihBarang(db().rawQuery("SELECT * FROM table_barang WHERE id = ?", {gula}).first());
        p.qtyCtrl.set("1");
        p.hargaBeliCtrl.set("1.000");
        p.tambahKeKeranjang(db().rawQuery("SELECT * FROM table_barang ORDER BY nama_barang"));
        QVERIFY(QCoro::waitFor(p.simpanPembelian()));
    } else if (save == "count") {
        StockController s;
        // A stock count for Gula Pasir in PCS that must report Disesuaikan.
        QCOMPARE(QCoro::waitFor(s.updateStockOpname(gula, "PCS", 3, 4)), StockController::Hasil::Disesuaikan);
    } else {
        xlsxfix::Workbook wb;
        wb.sheet("Barang", {{"Kode", "Nama", "Satuan", "Min", "Modal", "Jual"},
                            {"G9", "Gula Aren", "pcs", xlsxfix::num(1), xlsxfix::num(2), xlsxfix::num(3)}});
        const QString path = env.path("barang.xlsx");
        QVERIFY(wb.save(path));
        env.dialogs.fileAnswers << path;
        // The imported Gula Aren matches "gula" but is not low in stock.
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        // The import's goods have 100 in stock: not low.
    }
    QTRY_VERIFY(!c->isLoading.get());
    QCOMPARE(c->searchCtrl.get(), QString("gula"));
    QCOMPARE(c->activeTab.get(), int(ProductController::TabStokMenipis));
    // After the reload, the search text and tab are the page's own, so the same two low-stock
    // goods are listed.
    QCOMPARE(names(*c), (QStringList{"Gula Merah", "Gula Pasir"}));
    Dialogs::setPort(nullptr);
}

QTEST_GUILESS_MAIN(TestProductController)
#include "test_product_controller.moc"
