/*
 * Tests PembelianController, which takes a purchase of goods into stock, against the test
 * database. barang inserts a goods row and returns it as stored, and tambah repeats the page's
 * pick, type and add sequence. The tests cover the purchase tables' schema and keys, how cart
 * lines merge and are checked, number text with dot grouping, and search. They also cover saving
 * through simpanPembelian, awaited with QCoro::waitFor, into the invoice, its lines, stock, cost
 * and ledger. Further cases are rollback on failure, ids unique within a frozen millisecond, and
 * page closing after save.
 */
#include "core/database/penulis_latar.h"
#include "core/database/database_helper.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/stock/controllers/produk_refresh.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Rows start synced (is_sync 1) with a fixed updated_at, so a save can be seen to reset both. The
// returned row is what pilihBarang receives.
QVariantMap barang(const QString &id, const QString &nama, const QVariant &stok, const QVariant &modal,
                   const QString &satuan = QStringLiteral("PCS"))
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal, updated_at, is_sync) "
                                "VALUES (?, 'T', 'D', ?, ?, ?, ?, ?, '2026-01-01T00:00:00.000', 1)"),
                 {id, id, nama, satuan, stok, modal});
    return db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {id}).first();
}

QList<QVariantMap> semuaBarang()
{
    return db().rawQuery(QStringLiteral("SELECT * FROM table_barang ORDER BY nama_barang"));
}

// The whole goods table is passed as the shown list, where tambahKeKeranjang looks up the picked
// goods and their current stock.
void tambah(PembelianController &c, const QVariantMap &b, const QString &qty, const QString &harga)
{
    c.pilihBarang(b);
    c.qtyCtrl.set(qty);
    c.hargaBeliCtrl.set(harga);
    c.tambahKeKeranjang(semuaBarang());
}

int hitung(const QString &table)
{
    // Table names come from the tests' own fixed list.
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace

class TestPembelianController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tablesAreCreatedWithTheirKeys();
    void pickFillsThePriceAndKeepsTheQuantity();
    void sameGoodsMergeIntoOneLineAtTheLastPrice();
    void groupedQuantityReadsAsThousands();
    void otherGoodsKeepTheFirstLineInPlace();
    void warningsLeaveTheCartAsItWas_data();
    void warningsLeaveTheCartAsItWas();
    void pickNotInTheListAddsNothingSilently();
    void removingALine();
    void searchMatchesTheNameOnly();
    void savingWritesInvoiceLinesStockCostAndLedger();
    void savedBalanceIsTheStoredStock();
    void ledgerIdsStayUniqueWithinAPurchase();
    void failureMidPurchaseStoresNothingAndKeepsTheCart();
    void pushedPageClosesAfterSaving();
    void twoPurchasesInOneMillisecondAreBothStored();
    void emptyCartSavesNothing();
    void goodsWithAPurchaseLineCannotBeDeleted();
};

void TestPembelianController::tablesAreCreatedWithTheirKeys()
{
    TestEnv env;
    PembelianController c;
    // Each column is rendered as "name TYPE", plus " NN" and " PK" where set, so a whole table
    // compares as one string.
    const auto cols = [](const QString &t) {
        QStringList out;
        for (const QVariantMap &r : db().rawQuery(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {t}))
            out << QStringLiteral("%1 %2%3%4")
                       .arg(r.value("name").toString(), r.value("type").toString(),
                            r.value("notnull").toInt() ? QStringLiteral(" NN") : QString(),
                            r.value("pk").toInt() ? QStringLiteral(" PK") : QString());
        return out.join(';');
    };
    QCOMPARE(cols("table_pembelian_header"), QStringLiteral("no_faktur TEXT PK;tanggal TEXT NN;total_faktur REAL NN"));
    QCOMPARE(cols("table_pembelian_detail"),
             QStringLiteral("id INTEGER PK;no_faktur TEXT NN;id_barang TEXT NN;qty REAL NN;harga_beli REAL NN;"
                            "subtotal REAL NN"));
    QStringList fks;
    for (const QVariantMap &r :
         db().rawQuery(QStringLiteral("SELECT * FROM pragma_foreign_key_list('table_pembelian_detail') ORDER BY \"from\"")))
        fks << r.value("from").toString() + ">" + r.value("table").toString() + "." + r.value("to").toString() + " "
                   + r.value("on_delete").toString();
    QCOMPARE(fks.join(';'),
             QStringLiteral("id_barang>table_barang.id RESTRICT;no_faktur>table_pembelian_header.no_faktur CASCADE"));
    QVERIFY(db().scalar("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'").isValid()); // AUTOINCREMENT

    // A second start leaves existing rows alone; a deleted header takes its lines along.
    barang("B1", "Gula", 1, 1);
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-1', '2026-01-01T00:00:00.000', 5)");
    db().execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) "
                 "VALUES ('PB-1', 'B1', 1, 5, 5)");
    PembelianController::initTable(db());
    QCOMPARE(hitung("table_pembelian_detail"), 1);
    db().execute("DELETE FROM table_pembelian_header WHERE no_faktur = 'PB-1'");
    QCOMPARE(hitung("table_pembelian_detail"), 0);
}

void TestPembelianController::pickFillsThePriceAndKeepsTheQuantity()
{
    TestEnv env;
    PembelianController c;
    c.qtyCtrl.set("7");
    c.pilihBarang(barang("B1", "Gula", 3, 12500.0));
    QCOMPARE(c.selectedBarangId.get(), std::optional<QString>("B1"));
    // The pick fills the price from harga_modal with dot grouping (12500 as "12.500") and leaves
    // the typed quantity alone.
    QCOMPARE(c.hargaBeliCtrl.get(), QStringLiteral("12.500"));
    QCOMPARE(c.qtyCtrl.get(), QStringLiteral("7"));
    QCOMPARE(c.getSelectedBarangData(semuaBarang())->value("nama_barang").toString(), QStringLiteral("Gula"));

    // Goods with no cost price fill "0".
    c.pilihBarang(barang("B2", "Teh", 3, QVariant()));
    QCOMPARE(c.hargaBeliCtrl.get(), QStringLiteral("0"));
    // With an empty list, the selected goods cannot be found.
    QVERIFY(!c.getSelectedBarangData(QList<QVariantMap>{}));
}

void TestPembelianController::sameGoodsMergeIntoOneLineAtTheLastPrice()
{
    TestEnv env;
    PembelianController c;
    const QVariantMap gula = barang("B1", "Gula", 10, 900);
    tambah(c, gula, "5", "1.000");
    // Stock changes between the two adds. The stok_lama of 4 shows the later add reads stock from
    // the list passed, not from the stale gula map, which still says 10.
    db().execute("UPDATE table_barang SET stok = 4 WHERE id = 'B1'");
    tambah(c, gula, "3", "1.200");

    QCOMPARE(c.keranjang.get().size(), 1);
    const QVariantMap line = c.keranjang.get().first();
    QCOMPARE(line.value("id_barang").toString(), QStringLiteral("B1"));
    QCOMPARE(line.value("nama_barang").toString(), QStringLiteral("Gula"));
    QCOMPARE(line.value("satuan").toString(), QStringLiteral("PCS"));
    // Quantities add (5+3=8), and the price is replaced by the last one, 1200. The subtotal is
    // 8×1200=9600, not 5×1000+3×1200=8600.
    QCOMPARE(line.value("qty").toDouble(), 8.0);
    QCOMPARE(line.value("harga_beli").toDouble(), 1200.0);
    QCOMPARE(line.value("subtotal").toDouble(), 9600.0);
    QCOMPARE(line.value("stok_lama").toDouble(), 4.0);
    QCOMPARE(c.totalBelanja(), 9600.0);
    // The next line starts from a clean pick.
    QVERIFY(!c.selectedBarangId.get());
    QVERIFY(c.qtyCtrl.get().isEmpty());
    QVERIFY(c.hargaBeliCtrl.get().isEmpty());
}

void TestPembelianController::groupedQuantityReadsAsThousands()
{
    TestEnv env;
    PembelianController c;
    // The dot is a grouping mark, so "1.000" reads as 1000, and the subtotal is 1000×2500.
    tambah(c, barang("B1", "Gula", 0, 0), "1.000", "2.500");
    QCOMPARE(c.keranjang.get().first().value("qty").toDouble(), 1000.0);
    QCOMPARE(c.keranjang.get().first().value("subtotal").toDouble(), 2500000.0);
    // A comma is the decimal mark; text with letters, such as "Rp 5.000", reads as 0.
    QCOMPARE(PembelianController::bacaAngka("2,5"), 2.5);
    QCOMPARE(PembelianController::bacaAngka("Rp 5.000"), 0.0);
}

void TestPembelianController::otherGoodsKeepTheFirstLineInPlace()
{
    TestEnv env;
    PembelianController c;
    const QVariantMap gula = barang("B1", "Gula", 0, 0);
    const QVariantMap teh = barang("B2", "Teh", 0, 0);
    tambah(c, gula, "1", "100");
    tambah(c, teh, "2", "200");
    tambah(c, gula, "1", "150");
    QCOMPARE(c.keranjang.get().size(), 2);
    QCOMPARE(c.keranjang.get()[0].value("id_barang").toString(), QStringLiteral("B1"));
    QCOMPARE(c.keranjang.get()[0].value("qty").toDouble(), 2.0);
    QCOMPARE(c.keranjang.get()[1].value("id_barang").toString(), QStringLiteral("B2"));
    QCOMPARE(c.totalBelanja(), 300.0 + 400.0);
}

void TestPembelianController::warningsLeaveTheCartAsItWas_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("harga");
    QTest::addColumn<QString>("message");
    const QString pilih = "Pilih barang terlebih dahulu!";
    const QString wajib = "Jumlah (Qty) dan Harga Beli wajib diisi!";
    const QString nol = "Qty dan Harga Beli harus lebih besar dari 0!";
    // Checks run in order: a pick first, then both fields filled, then both above zero. "abc"
    // reads as 0 and so gets the last message.
    QTest::newRow("nothing picked") << false << "5" << "1.000" << pilih;
    QTest::newRow("no quantity") << true << "" << "1.000" << wajib;
    QTest::newRow("no price") << true << "5" << "" << wajib;
    QTest::newRow("zero quantity") << true << "0" << "1.000" << nol;
    QTest::newRow("zero price") << true << "5" << "0" << nol;
    QTest::newRow("letters") << true << "abc" << "1.000" << nol;
}

void TestPembelianController::warningsLeaveTheCartAsItWas()
{
    QFETCH(bool, pick);
    QFETCH(QString, qty);
    QFETCH(QString, harga);
    QFETCH(QString, message);
    TestEnv env;
    PembelianController c;
    // One line is already in the cart, so the test shows a rejected add leaves it untouched.
    tambah(c, barang("B1", "Gula", 0, 0), "1", "100");
    const QList<QVariantMap> before = c.keranjang.get();
    const QVariantMap teh = barang("B2", "Teh", 0, 0);
    if (pick)
        c.pilihBarang(teh);
    c.qtyCtrl.set(qty);
    c.hargaBeliCtrl.set(harga);
    // The spy shows a rejected add does not even emit a change of the cart.
    QSignalSpy spy(&c.keranjang, &RxSignal::changed);
    c.tambahKeKeranjang(semuaBarang());

    QVERIFY(env.hasSnack("Peringatan", message));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QCOMPARE(c.keranjang.get(), before);
    QCOMPARE(spy.count(), 0);
    // A failed check keeps what was typed and picked.
    QCOMPARE(c.qtyCtrl.get(), qty);
    QCOMPARE(c.hargaBeliCtrl.get(), harga);
    QCOMPARE(bool(c.selectedBarangId.get()), pick);
}

void TestPembelianController::pickNotInTheListAddsNothingSilently()
{
    TestEnv env;
    PembelianController c;
    c.pilihBarang(barang("B1", "Gula", 0, 0));
    c.qtyCtrl.set("1");
    c.tambahKeKeranjang(QList<QVariantMap>{}); // the shown list no longer holds it
    QVERIFY(c.keranjang.get().isEmpty());
    QVERIFY(env.snacks.isEmpty());
}

void TestPembelianController::removingALine()
{
    TestEnv env;
    PembelianController c;
    tambah(c, barang("B1", "Gula", 0, 0), "1", "100");
    tambah(c, barang("B2", "Teh", 0, 0), "1", "200");
    // An index past the end is ignored.
    c.hapusItemKeranjang(5);
    QCOMPARE(c.keranjang.get().size(), 2);
    c.hapusItemKeranjang(0);
    QCOMPARE(c.keranjang.get().size(), 1);
    QCOMPARE(c.keranjang.get().first().value("id_barang").toString(), QStringLiteral("B2"));
    c.hapusItemKeranjang(0);
    QCOMPARE(c.totalBelanja(), 0.0);
}

void TestPembelianController::searchMatchesTheNameOnly()
{
    TestEnv env;
    // Only nama_barang is searched, without regard to case: row 1 matches "pasir" through its
    // name. Row 3, with "pasir" only in kategori, does not match, and row 2's null name is no
    // problem. An empty query returns every row.
    const QList<QVariantMap> list{{{"id", "1"}, {"nama_barang", "Gula PASIR"}, {"kategori", "gula"}},
                                  {{"id", "2"}, {"nama_barang", QVariant()}},
                                  {{"id", "3"}, {"nama_barang", "Kopi"}, {"kategori", "pasir"}}};
    QCOMPARE(PembelianController::saringBarang(list, "").size(), 3);
    const QList<QVariantMap> hit = PembelianController::saringBarang(list, "pasir");
    QCOMPARE(hit.size(), 1);
    QCOMPARE(hit.first().value("id").toString(), QStringLiteral("1"));
}

void TestPembelianController::savingWritesInvoiceLinesStockCostAndLedger()
{
    TestEnv env;
    int refreshed = 0;
    // Counts product refreshes after a save; the hook is cleared at the end.
    ProdukRefresh::setHook([&] { ++refreshed; });
    // A frozen clock makes the invoice number, the timestamps and the ledger ids predictable.
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)));
    PembelianController c;
    tambah(c, barang("BRG-A1", "Gula", 10, 900), "5", "1.000");
    tambah(c, barang("XYZ-77", "Teh", QVariant(), 100, "KG"), "2", "3.500");
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));

    // The invoice number is "PB-" followed by the clock's milliseconds.
    const QString no = QStringLiteral("PB-") + QString::number(Clock::nowMs());
    const QList<QVariantMap> h = db().rawQuery("SELECT * FROM table_pembelian_header");
    QCOMPARE(h.size(), 1);
    QCOMPARE(h[0].value("no_faktur").toString(), no);
    QCOMPARE(h[0].value("tanggal").toString(), QStringLiteral("2026-03-04T10:11:12.345"));
    // Line totals 5×1000 and 2×3500.
    QCOMPARE(h[0].value("total_faktur").toDouble(), 5000.0 + 7000.0);

    const QList<QVariantMap> d = db().rawQuery("SELECT * FROM table_pembelian_detail ORDER BY id");
    QCOMPARE(d.size(), 2);
    QCOMPARE(d[0].value("id_barang").toString(), QStringLiteral("BRG-A1"));
    QCOMPARE(d[0].value("qty").toDouble(), 5.0);
    QCOMPARE(d[0].value("harga_beli").toDouble(), 1000.0);
    QCOMPARE(d[0].value("subtotal").toDouble(), 5000.0);
    QCOMPARE(d[1].value("id_barang").toString(), QStringLiteral("XYZ-77"));
    QCOMPARE(d[1].value("no_faktur").toString(), no);

    const QList<QVariantMap> b = db().rawQuery("SELECT * FROM table_barang ORDER BY id");
    // Stock rises by the quantity (10+5), and harga_modal becomes the purchase price.
    QCOMPARE(b[0].value("stok").toDouble(), 15.0);
    QCOMPARE(b[0].value("harga_modal").toDouble(), 1000.0);
    QCOMPARE(b[1].value("stok").toDouble(), 2.0); // a missing stock counts as none
    QCOMPARE(b[1].value("harga_modal").toDouble(), 3500.0);
    // The goods count as changed, so the cloud gets their stock and a pull keeps it.
    for (const QVariantMap &row : b) {
        QCOMPARE(row.value("updated_at").toString(), QStringLiteral("2026-03-04T10:11:12.345"));
        QCOMPARE(row.value("is_sync").toInt(), 0);
    }

    const QList<QVariantMap> log = db().rawQuery("SELECT * FROM table_riwayat_stok ORDER BY id_barang");
    QCOMPARE(log.size(), 2);
    const QVariantMap ident = DatabaseHelper::getTenantAndDevice();
    for (const QVariantMap &r : log) {
        QCOMPARE(r.value("jenis_transaksi").toString(), QStringLiteral("PEMBELIAN"));
        QCOMPARE(r.value("no_transaksi").toString(), no);
        QCOMPARE(r.value("keterangan").toString(), QStringLiteral("Kulakan/Restock"));
        QCOMPARE(r.value("keluar").toDouble(), 0.0);
        QCOMPARE(r.value("created_at").toString(), QStringLiteral("2026-03-04T10:11:12.345"));
        QCOMPARE(r.value("is_sync").toInt(), 0);
        QCOMPARE(r.value("stok_akhir").toDouble(), 0.0);
        QVERIFY(r.value("updated_at").isNull());
        QCOMPARE(r.value("id_tenant"), ident.value("id_tenant"));
        QCOMPARE(r.value("id_device"), ident.value("id_device"));
    }
    // The ledger id is the milliseconds followed by the first five characters of id_barang:
    // "BRG-A1" gives "BRG-A".
    QCOMPARE(log[0].value("id").toString(), QString::number(Clock::nowMs()) + "BRG-A");
    QCOMPARE(log[0].value("qty").toDouble(), 5.0);
    QCOMPARE(log[0].value("masuk").toDouble(), 5.0);
    // saldo is the stock after the purchase, 10+5.
    QCOMPARE(log[0].value("saldo").toDouble(), 15.0);
    QCOMPARE(log[0].value("satuan").toString(), QStringLiteral("PCS"));
    QCOMPARE(log[1].value("satuan").toString(), QStringLiteral("KG"));
    QCOMPARE(log[1].value("saldo").toDouble(), 2.0);

    QVERIFY(c.keranjang.get().isEmpty());
    QVERIFY(!c.isLoading.get());
    QVERIFY(env.hasSnack("Sukses", "Pembelian berhasil disimpan & log stok tercatat!"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    QCOMPARE(refreshed, 1);
    ProdukRefresh::setHook({});
}

void TestPembelianController::savedBalanceIsTheStoredStock()
{
    TestEnv env;
    PembelianController c;
    tambah(c, barang("B1", "Gula", 10, 900), "5", "1.000");
    db().execute("UPDATE table_barang SET stok = 7 WHERE id = 'B1'"); // a sale meanwhile
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    // The quantity is added to the stock stored at save time (7+5=12), not to the cart's stok_lama
    // of 10.
    QCOMPARE(db().scalar("SELECT stok FROM table_barang").toDouble(), 12.0);
    QCOMPARE(db().scalar("SELECT saldo FROM table_riwayat_stok").toDouble(), 12.0);
}

void TestPembelianController::ledgerIdsStayUniqueWithinAPurchase()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    const qint64 ms = Clock::nowMs();
    PembelianController c;
    // Same five-character prefix, same (frozen) millisecond; one id is taken by an older row.
    tambah(c, barang("GULA-1", "Gula 1", 0, 0), "1", "100");
    tambah(c, barang("GULA-2", "Gula 2", 0, 0), "1", "100");
    tambah(c, barang("GULA-3", "Gula 3", 0, 0), "1", "100");
    db().execute("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, jenis_transaksi, satuan) "
                 "VALUES (?, 'T', 'D', 'GULA-1', 'OPNAME', 'PCS')",
                 {QString::number(ms + 1) + "GULA-"});
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    QStringList ids;
    for (const QVariantMap &r :
         db().rawQuery("SELECT id FROM table_riwayat_stok WHERE jenis_transaksi = 'PEMBELIAN' ORDER BY id_barang"))
        ids << r.value("id").toString();
    // GULA-1 takes ms. GULA-2 would take ms+1, but that id is used, so it gets ms+2, which in turn
    // pushes GULA-3 to ms+3.
    QCOMPARE(ids, (QStringList{QString::number(ms) + "GULA-", QString::number(ms + 2) + "GULA-",
                               QString::number(ms + 3) + "GULA-"}));
}

void TestPembelianController::failureMidPurchaseStoresNothingAndKeepsTheCart()
{
    TestEnv env;
    PembelianController c;
    tambah(c, barang("B1", "Gula", 10, 900), "5", "1.000");
    tambah(c, barang("B2", "Teh", 3, 100), "2", "300");
    const QList<QVariantMap> cart = c.keranjang.get();
    int ledgerWrites = 0;
    // Throws on the second ledger insert, after the first line's writes, to show that those writes
    // are undone too.
    PenulisLatar::instance().hookUji = [&](const QString &sql) {
        if (sql.startsWith("INSERT INTO table_riwayat_stok") && ++ledgerWrites == 2)
            throw DbError("disk penuh");
    };
    // A failed save resolves to false.
    QVERIFY(!QCoro::waitFor(c.simpanPembelian()));
    PenulisLatar::instance().hookUji = nullptr;

    QCOMPARE(hitung("table_pembelian_header"), 0);
    QCOMPARE(hitung("table_pembelian_detail"), 0);
    QCOMPARE(hitung("table_riwayat_stok"), 0);
    QCOMPARE(db().scalar("SELECT stok FROM table_barang WHERE id = 'B1'").toDouble(), 10.0);
    QCOMPARE(db().scalar("SELECT harga_modal FROM table_barang WHERE id = 'B1'").toDouble(), 900.0);
    QVERIFY(env.hasSnack("Error", "Gagal memproses pembelian: disk penuh"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    // The cart is kept, so the same purchase can be saved again.
    QCOMPARE(c.keranjang.get(), cart);
    QVERIFY(!c.isLoading.get());
    QVERIFY(env.nav.calls.isEmpty());

    // Goods removed since they entered the cart make the whole purchase fail as well.
    db().execute("DELETE FROM table_barang WHERE id = 'B2'");
    // The lines are not written in part: nothing is stored and B1's stock stays 10.
    QVERIFY(!QCoro::waitFor(c.simpanPembelian()));
    QCOMPARE(hitung("table_pembelian_header"), 0);
    QCOMPARE(db().scalar("SELECT stok FROM table_barang WHERE id = 'B1'").toDouble(), 10.0);
    QCOMPARE(c.keranjang.get(), cart);
}

void TestPembelianController::pushedPageClosesAfterSaving()
{
    TestEnv env;
    PembelianController c;
    const QVariantMap gula = barang("B1", "Gula", 0, 0);
    // A stack of one means the page is the layout's tab, and a save navigates nowhere.
    env.nav.stack = QStringList{"MainLayout"}; // as the layout's tab
    tambah(c, gula, "1", "100");
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    QVERIFY(env.nav.calls.isEmpty());

    // When pushed on top of the layout, a save pops the page once.
    env.nav.stack << "PembelianScreen"; // pushed from the home menu
    tambah(c, gula, "1", "100");
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QStringLiteral("pop"));
}

// Invoices are numbered by the millisecond: two saved within one each get a number of their own.
void TestPembelianController::twoPurchasesInOneMillisecondAreBothStored()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    const qint64 ms = Clock::nowMs();
    PembelianController c;
    const QVariantMap gula = barang("B1", "Gula", 0, 0);
    // Three saves within one frozen millisecond get ms, ms+1 and ms+2, and stock reaches 3.
    for (int i = 0; i < 3; ++i) {
        tambah(c, gula, "1", "100");
        QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    }
    QStringList nomor;
    for (const QVariantMap &r : db().rawQuery("SELECT no_faktur FROM table_pembelian_header ORDER BY no_faktur"))
        nomor << r.value("no_faktur").toString();
    QCOMPARE(nomor, (QStringList{"PB-" + QString::number(ms), "PB-" + QString::number(ms + 1),
                                 "PB-" + QString::number(ms + 2)}));
    QCOMPARE(db().scalar("SELECT stok FROM table_barang WHERE id = 'B1'").toDouble(), 3.0);
}

void TestPembelianController::emptyCartSavesNothing()
{
    TestEnv env;
    PembelianController c;
    // An empty cart returns false without ever switching the loading flag.
    QSignalSpy loading(&c.isLoading, &RxSignal::changed);
    QVERIFY(!QCoro::waitFor(c.simpanPembelian()));
    QCOMPARE(hitung("table_pembelian_header"), 0);
    QVERIFY(env.snacks.isEmpty());
    QCOMPARE(loading.count(), 0);
}

void TestPembelianController::goodsWithAPurchaseLineCannotBeDeleted()
{
    TestEnv env;
    PembelianController c;
    tambah(c, barang("B1", "Gula", 0, 0), "1", "100");
    barang("B2", "Teh", 0, 0);
    QVERIFY(QCoro::waitFor(c.simpanPembelian()));
    // The RESTRICT key from the purchase lines blocks deleting B1; B2, with no lines, deletes as
    // one row.
    QVERIFY_THROWS_EXCEPTION(DbError, db().execute("DELETE FROM table_barang WHERE id = 'B1'"));
    QCOMPARE(hitung("table_barang"), 2);
    QCOMPARE(hitung("table_riwayat_stok"), 1);
    QCOMPARE(db().execute("DELETE FROM table_barang WHERE id = 'B2'"), 1);
}

QTEST_GUILESS_MAIN(TestPembelianController)
#include "test_pembelian_controller.moc"
