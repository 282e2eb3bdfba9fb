/*
 * Tests the add-goods form state. A ProductController is put in the Registry, its text fields and
 * the state's satuan, qty and khusus item lists are filled, and simpan is awaited through
 * QCoro::waitFor. The checks then read table_barang, table_kemasan and table_harga, the snacks
 * recorded by TestEnv, and the form left behind. The close callback given to simpan shows whether
 * the dialog would close and when. One case starts a second save while the first is still pending,
 * and another throws from PenulisLatar's hookUji to make a write fail.
 */
#include "core/database/penulis_latar.h"
#include "features/product/controllers/add_product_form_state.h"
#include "features/product/controllers/product_controller.h"
#include "platform/registry.h"
#include "product_fixture.h"
#include "test_env.h"

#include <QtTest>

using namespace ProductFixture;

namespace {
// Turns each price rule into "kemasan|tipe|min|price", ordered by rowid so the list follows
// insertion order. The LEFT JOIN keeps rules with no kemasan and prints them as "-". The price
// uses fixed format with no decimals, so 1250000 prints as "1250000" rather than "1.25e+06".
QStringList describeRules(const QString &id)
{
    QStringList out;
    for (const QVariantMap &r :
         db().rawQuery("SELECT h.*, k.nama_kemasan FROM table_harga h LEFT JOIN table_kemasan k ON k.id = h.id_kemasan "
                       "WHERE h.id_barang = ? ORDER BY h.rowid",
                       {id}))
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(r.value("nama_kemasan").isNull() ? "-" : r.value("nama_kemasan").toString(),
                        r.value("tipe_pelanggan").toString(), QString::number(r.value("min_qty").toDouble()),
                        QString::number(r.value("harga_jual").toDouble(), 'f', 0));
    return out;
}

QVariantMap onlyGoods()
{
    // QList::value gives an empty map when there is no row; with several rows only the first is
    // seen.
    return db().rawQuery("SELECT * FROM table_barang").value(0);
}
} // namespace

class TestAddProduct : public QObject {
    Q_OBJECT
private slots:
    void nameIsRequired();
    void saveWithOnlyANameWritesGoodsAndBasePrice();
    void saveWritesUnitsFractionsAndSpecialPrices();
    void numberTextsFallBack_data();
    void numberTextsFallBack();
    void twoUnitsNamedAlikeAreOfferedOnce();
    void specialPriceForAMissingUnitIsRefused();
    void pressDuringARunningSaveWritesNothingTwice();
    void failedSaveRollsBackAndKeepsTheForm();
};

// A name of only spaces counts as empty. simpan resolves false, never calls close, shows an orange
// warning and writes no goods.
void TestAddProduct::nameIsRequired()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("   ");
    AddProductFormState s(c);
    bool closed = false;
    QVERIFY(!QCoro::waitFor(s.simpan([&] { closed = true; })));
    QVERIFY(!closed);
    QVERIFY(env.hasSnack("Peringatan", "Nama barang wajib diisi!"));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 0);
}

void TestAddProduct::saveWithOnlyANameWritesGoodsAndBasePrice()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->clearForm();
    c->namaCtrl.set("  kopi tubruk ");
    c->searchCtrl.set("kopi");
    AddProductFormState s(c);
    QStringList order;
    // Each changed signal of daftarBarang is logged as "fetch", so a second reload of the list
    // would fail the check below.
    QObject::connect(&c->daftarBarang, &BarangListModel::changed, [&] { order << "fetch"; });
    // The close callback records whether namaCtrl was already empty when it ran, which tells a
    // close after clearing apart from a close before it.
    QVERIFY(QCoro::waitFor(s.simpan([&] { order << (c->namaCtrl.get().isEmpty() ? "close-after-clear" : "close"); })));
    // The dialog closes once its form is cleared; the list takes the new goods once, from the
    // change notice of the commit (which may land before or after the close).
    QTRY_VERIFY2(order.count("close-after-clear") == 1 && !order.contains("close") && order.count("fetch") == 1,
                 qPrintable(order.join(',')));
    QVERIFY(env.hasSnack("Sukses", "Barang berhasil disimpan!"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);

    // Expected values: the name trimmed, an empty code, PCS as the base unit, RETAIL type, no
    // updated_at, and is_sync 0. The single rule "-|ECER|1|0" is a base-unit ECER rule at min 1
    // with price 0, because no price was typed.
    const QVariantMap b = onlyGoods();
    QCOMPARE(b.value("id").toString(), s.lastSavedId());
    QCOMPARE(b.value("nama_barang").toString(), QString("kopi tubruk"));
    QCOMPARE(b.value("kode_item").toString(), QString(""));
    QCOMPARE(b.value("satuan_dasar").toString(), QString("PCS"));
    QCOMPARE(b.value("harga_modal").toDouble(), 0.0);
    QCOMPARE(b.value("stok").toDouble(), 0.0);
    QCOMPARE(b.value("tipe_item").toString(), QString("RETAIL"));
    QVERIFY(b.value("updated_at").isNull());
    QCOMPARE(b.value("is_sync").toInt(), 0);
    QCOMPARE(describeRules(b.value("id").toString()), QStringList{"-|ECER|1|0"});
    QCOMPARE(count("SELECT COUNT(*) FROM table_riwayat_stok"), 0);
    // The list keeps its search text, and the new goods matches it.
    QCOMPARE(c->searchCtrl.get(), QString("kopi"));
    QCOMPARE(c->daftarBarang.size(), 1);
    // After the save the form is reset, with satuan back to PCS and stok to "0".
    QCOMPARE(c->satuanCtrl.get(), QString("PCS"));
    QCOMPARE(c->stokCtrl.get(), QString("0"));
}

// Price texts read the dot as a thousands mark, so "2.800" becomes 2800. The second satuan item
// has no name and is dropped even though it has a price. The qty item keeps its default min of
// 0.5. The second khusus item keeps its default tipe WARUNG.
void TestAddProduct::saveWritesUnitsFractionsAndSpecialPrices()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->kodeCtrl.set(" 8991234 ");
    c->namaCtrl.set("Indomie Goreng");
    c->kategoriCtrl.set(" Makanan ");
    c->satuanCtrl.set(" pcs ");
    c->hargaModalCtrl.set("2.800");
    c->hargaJualEcerCtrl.set("12.500");
    c->stokCtrl.set("120");
    AddProductFormState s(c);
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = " dus ";
    s.satuanItems[0].isiCtrl = "40";
    s.satuanItems[0].hargaCtrl = "110.000";
    s.tambahSatuan(); // an empty name writes nothing
    s.satuanItems[1].hargaCtrl = "9.999";
    s.tambahQty();
    s.qtyItems[0].hargaCtrl = "1.700";
    s.tambahKhusus();
    QCOMPARE(s.khususItems[0].satuan, QString("PCS"));
    s.khususItems[0].tipePelanggan = "GROSIR";
    s.khususItems[0].hargaCtrl = "2.900";
    s.tambahKhusus();
    s.khususItems[1].satuan = "DUS";
    s.khususItems[1].hargaCtrl = "105.000";
    QCOMPARE(s.getDropdownSatuan(), (QStringList{"PCS", "DUS"}));
    QVERIFY(QCoro::waitFor(s.simpan()));

    const QVariantMap b = onlyGoods();
    const QString id = b.value("id").toString();
    QCOMPARE(b.value("kode_item").toString(), QString("8991234"));
    QCOMPARE(b.value("kategori").toString(), QString("Makanan"));
    QCOMPARE(b.value("satuan_dasar").toString(), QString("PCS"));
    QCOMPARE(b.value("harga_modal").toDouble(), 2800.0);
    QCOMPARE(b.value("stok").toDouble(), 120.0);
    QCOMPARE(describeRules(id), (QStringList{"-|ECER|1|12500", "-|ECER|0.5|1700", "DUS|ECER|1|110000",
                                             "-|GROSIR|1|2900", "DUS|WARUNG|1|105000"}));
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id_barang = ? AND nama_kemasan = 'DUS' "
                   "AND faktor_konversi = 40 AND barcode IS NULL",
                   {id}),
             1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan"), 1);
    // Every row of one save shares a single created_at across the three tables.
    QCOMPARE(count("SELECT COUNT(DISTINCT created_at) FROM (SELECT created_at FROM table_barang UNION ALL "
                   "SELECT created_at FROM table_kemasan UNION ALL SELECT created_at FROM table_harga)"),
             1);
    // A khusus rule on the base unit PCS is stored with a NULL id_kemasan, not a kemasan row.
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE tipe_pelanggan = 'GROSIR' AND id_kemasan IS NULL"), 1);
}

// Texts that are not numbers fall back to 1 for both factor and min qty. A comma counts as a
// decimal point, so "2,5" gives 2.5. In these quantity fields a dot is read as a decimal point, so
// "0.25" gives 0.25.
void TestAddProduct::numberTextsFallBack_data()
{
    QTest::addColumn<QString>("isi");
    QTest::addColumn<QString>("minQty");
    QTest::addColumn<double>("faktor");
    QTest::addColumn<double>("qty");
    QTest::newRow("not numbers") << "abc" << "x" << 1.0 << 1.0;
    QTest::newRow("decimal comma") << "2,5" << "0,5" << 2.5 << 0.5;
    QTest::newRow("decimal point") << "12" << "0.25" << 12.0 << 0.25;
}

void TestAddProduct::numberTextsFallBack()
{
    QFETCH(QString, isi);
    QFETCH(QString, minQty);
    QFETCH(double, faktor);
    QFETCH(double, qty);
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("Beras");
    // An empty stok text is stored as 0.
    c->stokCtrl.set("");
    AddProductFormState s(c);
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = "karung";
    s.satuanItems[0].isiCtrl = isi;
    s.tambahQty();
    s.qtyItems[0].minQtyCtrl = minQty;
    QVERIFY(QCoro::waitFor(s.simpan()));
    QCOMPARE(db().scalar("SELECT faktor_konversi FROM table_kemasan").toDouble(), faktor);
    // Newest rule with no kemasan first, which is the qty rule that comes after the base ECER
    // rule.
    QCOMPARE(db().scalar("SELECT min_qty FROM table_harga WHERE id_kemasan IS NULL ORDER BY rowid DESC").toDouble(),
             qty);
    QCOMPARE(onlyGoods().value("stok").toDouble(), 0.0);
}

// "dus" and "DUS " are both read as DUS, so the dropdown lists it once, yet both kemasan rows are
// written. The WARUNG rule must point at exactly one of them.
void TestAddProduct::twoUnitsNamedAlikeAreOfferedOnce()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("Air Mineral");
    AddProductFormState s(c);
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = "dus";
    s.satuanItems[0].isiCtrl = "24";
    s.tambahSatuan();
    s.satuanItems[1].namaCtrl = "DUS ";
    s.satuanItems[1].isiCtrl = "48";
    QCOMPARE(s.getDropdownSatuan(), (QStringList{"PCS", "DUS"}));
    s.tambahKhusus();
    s.khususItems[0].satuan = "DUS";
    QVERIFY(QCoro::waitFor(s.simpan()));
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE nama_kemasan = 'DUS'"), 2);
    const QString special = db().scalar("SELECT id_kemasan FROM table_harga WHERE tipe_pelanggan = 'WARUNG'").toString();
    QVERIFY(!special.isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id = ?", {special}), 1);
}

// The satuan item is removed after the khusus item has chosen it, so simpan finds no matching
// unit. It refuses before writing and leaves the form as it was.
void TestAddProduct::specialPriceForAMissingUnitIsRefused()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("Rokok");
    AddProductFormState s(c);
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = "SLOP";
    s.tambahKhusus();
    s.khususItems[0].satuan = "SLOP";
    s.satuanItems.removeAt(0);
    QVERIFY(!QCoro::waitFor(s.simpan()));
    QVERIFY(env.hasSnack("Peringatan", "Harga khusus untuk satuan SLOP tidak punya satuan yang cocok."));
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 0);
    QCOMPARE(c->namaCtrl.get(), QString("Rokok"));
}

// simpan starts running before it is awaited, so isSaving is already true right after the call.
// The second press resolves false at once. Only the first save calls close, and it writes one
// goods row and its one base price rule.
void TestAddProduct::pressDuringARunningSaveWritesNothingTwice()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("Sabun");
    AddProductFormState s(c);
    int closes = 0;
    // The first save waits for the writer; the second press comes meanwhile.
    auto pertama = s.simpan([&] { ++closes; });
    QVERIFY(s.isSaving());
    QVERIFY(!QCoro::waitFor(s.simpan([&] { ++closes; })));
    QVERIFY(QCoro::waitFor(std::move(pertama)));
    QVERIFY(!s.isSaving());
    QCOMPARE(closes, 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga"), 1);
}

// hookUji throws on the kemasan insert. The goods and price rows of the same save are gone
// afterwards, the error snack carries the exception text, and the typed form stays intact.
void TestAddProduct::failedSaveRollsBackAndKeepsTheForm()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->namaCtrl.set("Shampo");
    c->hargaJualEcerCtrl.set("1.000");
    AddProductFormState s(c);
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = "RENCENG";
    PenulisLatar::instance().hookUji = [](const QString &sql) {
        if (sql.startsWith("INSERT INTO table_kemasan"))
            throw DbError("constraint failed");
    };
    bool closed = false;
    QVERIFY(!QCoro::waitFor(s.simpan([&] { closed = true; })));
    // The hook is cleared before the retry below, or that save would throw the same way.
    PenulisLatar::instance().hookUji = nullptr;
    QVERIFY(!closed);
    QVERIFY(env.hasSnack("Error", "Gagal menyimpan barang: constraint failed"));
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga"), 0);
    QCOMPARE(c->namaCtrl.get(), QString("Shampo"));
    QCOMPARE(c->hargaJualEcerCtrl.get(), QString("1.000"));
    QCOMPARE(s.satuanItems.size(), 1);
    QVERIFY(!s.isSaving());
    // The next press saves.
    QVERIFY(QCoro::waitFor(s.simpan()));
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 1);
}

// Runs under QCoreApplication only, since no widget is created.
QTEST_GUILESS_MAIN(TestAddProduct)
#include "test_add_product.moc"
