/*
 * Checks ProductDetailFormState, the editable state behind a product's detail form. Built from a
 * table_barang row, it fills its text fields. loadProductDetails reads units from table_kemasan
 * and price rules from table_harga into a base retail price, quantity rows, unit rows and
 * special-price rows, and simpanDataKeDB writes them back. The helpers read the database directly,
 * so each test compares what was stored: each rule is described as "unit|customer type|min
 * qty|price" in insertion order. Passing a ProductController makes the list and the selection
 * follow a save. PenulisLatar::hookUji makes one statement of the save fail. muatUlang re-reads a
 * row that was changed elsewhere during editing.
 */
#include "features/product/controllers/product_controller.h"
#include "core/database/penulis_latar.h"
#include "features/product/controllers/product_detail_form_state.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "product_fixture.h"
#include "test_env.h"

#include <QtTest>

using namespace ProductFixture;

namespace {
// An id with no row gives an empty map, since value(0) on an empty result returns a default.
QVariantMap row(const QString &id)
{
    return db().rawQuery("SELECT * FROM table_barang WHERE id = ?", {id}).value(0);
}

QList<QVariantMap> rules(const QString &id)
{
    // The LEFT JOIN keeps rules for the base unit, whose id_kemasan is null, with a null
    // nama_kemasan. Ordering by rowid gives insertion order.
    return db().rawQuery("SELECT h.*, k.nama_kemasan FROM table_harga h LEFT JOIN table_kemasan k "
                         "ON k.id = h.id_kemasan WHERE h.id_barang = ? ORDER BY h.rowid",
                         {id});
}

// A base-unit ECER rule with min 1 and price 3000 becomes "-|ECER|1|3000". Prices print with no
// decimals, while min qty keeps fractions such as 0.25.
QStringList describeRules(const QString &id)
{
    QStringList out;
    for (const QVariantMap &r : rules(id))
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(r.value("nama_kemasan").isNull() ? "-" : r.value("nama_kemasan").toString(),
                        r.value("tipe_pelanggan").toString(), QString::number(r.value("min_qty").toDouble()),
                        QString::number(r.value("harga_jual").toDouble(), 'f', 0));
    return out;
}

QStringList ids(const QString &sql, const QVariantList &args)
{
    QStringList out;
    for (const QVariantMap &r : db().rawQuery(sql, args))
        out << r.value("id").toString();
    return out;
}
} // namespace

class TestProductDetailForm : public QObject {
    Q_OBJECT
private slots:
    void fieldsFromTheSelectedRow();
    void loadSortsRulesIntoRows();
    void rowsKeepTheirOrderThroughSaves();
    void saveRoundTripGivesNewIdsAndKeepsEveryRule();
    void saveWithoutRowsLeavesOnlyTheBasePrice();
    void saveDropsBlankUnitRowsAndCollapsesDuplicateBaseRules();
    void saveRefusesSpecialPriceWhoseUnitIsGone_data();
    void saveRefusesSpecialPriceWhoseUnitIsGone();
    void failedSaveRollsBackAndStaysInEditMode();
    void saveRefusesAnEmptyName();
    void unitChoicesAreTrimmedUpperAndUnique();
    void rulesChangedElsewhereAreKept_data();
    void rulesChangedElsewhereAreKept();
};

void TestProductDetailForm::fieldsFromTheSelectedRow()
{
    TestEnv env;
    const QString id = barang("Kopi", 2.5, "899", QVariant(), "PCS", 12500);
    ProductDetailFormState s(row(id));
    QCOMPARE(s.kodeCtrl, QString("899"));
    QCOMPARE(s.namaCtrl, QString("Kopi"));
    QCOMPARE(s.kategoriCtrl, QString(""));
    QCOMPARE(s.satuanCtrl, QString("PCS"));
    // The cost price is shown grouped with dots. The retail price stays "0" until
    // loadProductDetails reads the rules.
    QCOMPARE(s.hargaModalCtrl, QString("12.500"));
    QCOMPARE(s.hargaJualEcerCtrl, QString("0"));
    QCOMPARE(s.stokCtrl, QString("2.5"));
    // isLoading stays true until loadProductDetails runs.
    QVERIFY(s.isLoading);
    QVERIFY(!s.isEditing);

    // Non-numeric stock and a null price both show as "0". A missing name shows as empty.
    QVariantMap sparse{{"id", "x"}, {"stok", "abc"}, {"harga_modal", QVariant()}};
    ProductDetailFormState t(sparse);
    QCOMPARE(t.stokCtrl, QString("0"));
    QCOMPARE(t.hargaModalCtrl, QString("0"));
    QCOMPARE(t.namaCtrl, QString(""));
}

void TestProductDetailForm::loadSortsRulesIntoRows()
{
    TestEnv env;
    const QString id = barang("Kopi", 10, "", QVariant(), "PCS");
    const QString dus = kemasan(id, "DUS", 40);
    const QString pak = kemasan(id, "PAK", 10);
    harga(id, QVariant(), "ECER", 1, 3000);
    harga(id, QVariant(), "ECER", 0.5, 1600);
    harga(id, dus, "ECER", 2, 110000); // the unit's first ECER rule, whatever its quantity
    harga(id, dus, "ECER", 1, 999);
    harga(id, QVariant(), "ECER", 1, 3500); // a later base rule wins
    harga(id, dus, "WARUNG", 1, 105000);
    harga(id, QVariant(), "GROSIR", 3, 2800);

    ProductDetailFormState s(row(id));
    // Base ECER rules with min qty 1 set the retail price, and the last one wins (3500). Other
    // base ECER quantities become qty rows. Non-ECER rules become special rows in insertion order.
    QVERIFY(s.loadProductDetails());
    QVERIFY(!s.isLoading);
    QCOMPARE(s.hargaJualEcerCtrl, QString("3.500"));
    QCOMPARE(s.qtyItems.size(), 1);
    QCOMPARE(s.qtyItems[0].minQtyCtrl, QString("0.5"));
    QCOMPARE(s.qtyItems[0].hargaCtrl, QString("1.600"));
    QCOMPARE(s.satuanItems.size(), 2);
    QCOMPARE(s.satuanItems[0].namaCtrl, QString("DUS"));
    QCOMPARE(s.satuanItems[0].isiCtrl, QString("40"));
    QCOMPARE(s.satuanItems[0].hargaCtrl, QString("110.000"));
    QCOMPARE(s.satuanItems[1].namaCtrl, QString("PAK"));
    // A unit with no ECER rule shows price "0".
    QCOMPARE(s.satuanItems[1].hargaCtrl, QString("0"));
    QCOMPARE(s.khususItems.size(), 2);
    QCOMPARE(s.khususItems[0].satuan, QString("DUS"));
    QCOMPARE(s.khususItems[0].tipePelanggan, QString("WARUNG"));
    QCOMPARE(s.khususItems[0].hargaCtrl, QString("105.000"));
    // A base-unit special shows the goods' satuan_dasar as its unit.
    QCOMPARE(s.khususItems[1].satuan, QString("PCS"));
    QCOMPARE(s.khususItems[1].tipePelanggan, QString("GROSIR"));
    Q_UNUSED(pak);
}

void TestProductDetailForm::rowsKeepTheirOrderThroughSaves()
{
    TestEnv env;
    const QString id = barang("kopi bubuk", 7, "899", QVariant("minuman"), "PCS", 2000);
    const QString pak = kemasan(id, "PAK", 10);
    const QString dus = kemasan(id, "DUS", 40);
    harga(id, dus, "GROSIR", 1, 100000);
    harga(id, QVariant(), "WARUNG", 1, 2800);
    harga(id, pak, "WARUNG", 1, 27000);
    harga(id, QVariant(), "ECER", 1, 3000);
    // The till's lookup index orders rules by unit and category: the form must not.
    db().execute(
        "CREATE INDEX IF NOT EXISTS idx_pos_harga_cari ON table_harga (id_barang, id_kemasan, tipe_pelanggan)");
    db().execute("CREATE INDEX IF NOT EXISTS idx_pos_kemasan_barang ON table_kemasan (id_barang)");
    auto describe = [](const ProductDetailFormState &s) {
        QStringList out;
        for (const SatuanItemPopup &u : s.satuanItems)
            out << u.namaCtrl;
        for (const KhususItemPopup &k : s.khususItems)
            out << k.satuan + "|" + k.tipePelanggan + "|" + k.hargaCtrl;
        return out;
    };
    // Units come in insertion order (PAK, then DUS), and specials come in insertion order too, not
    // in the index's order by unit and category.
    const QStringList expected{"PAK", "DUS", "DUS|GROSIR|100.000", "PCS|WARUNG|2.800", "PAK|WARUNG|27.000"};
    auto *c = Registry::put<ProductController>();
    // Each save rewrites the rows, so three rounds of load and save show that the order survives
    // rewriting.
    for (int round = 0; round < 3; ++round) {
        ProductDetailFormState s(row(id), c);
        QVERIFY(s.loadProductDetails());
        QCOMPARE(describe(s), expected);
        // Edit mode is turned on as it would be before a save.
        s.isEditing = true;
        QVERIFY(QCoro::waitFor(s.simpanDataKeDB()));
    }
}

void TestProductDetailForm::saveRoundTripGivesNewIdsAndKeepsEveryRule()
{
    TestEnv env;
    // A fixed clock makes updated_at and created_at predictable.
    Clock::set(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    const QString id = barang("kopi bubuk", 7, "899", QVariant("minuman"), "pcs", 2000);
    const QString dus = kemasan(id, "DUS", 40);
    const QString pak = kemasan(id, "PAK", 10);
    harga(id, QVariant(), "ECER", 1, 3000);
    harga(id, QVariant(), "ECER", 0.25, 900);
    harga(id, dus, "ECER", 1, 110000);
    harga(id, pak, "ECER", 1, 29000);
    harga(id, dus, "WARUNG", 1, 105000);
    const QStringList oldUnitIds{dus, pak};
    const QStringList oldRuleIds = ids("SELECT id FROM table_harga WHERE id_barang = ?", {id});

    auto *c = Registry::put<ProductController>();
    // The selection is set so that the save can update it.
    c->selectedProduct.set(row(id));
    ProductDetailFormState s(row(id), c);
    QVERIFY(s.loadProductDetails());
    s.isEditing = true;
    // The name is trimmed and title-cased, and the unit is trimmed and upper-cased when saved.
    s.namaCtrl = "  kopi BUBUK super ";
    s.satuanCtrl = " pcs ";
    s.hargaModalCtrl = "2.100";
    QVERIFY(QCoro::waitFor(s.simpanDataKeDB()));
    QVERIFY(!s.isEditing);
    QVERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));

    const QVariantMap b = row(id);
    QCOMPARE(b.value("nama_barang").toString(), QString("Kopi Bubuk Super"));
    QCOMPARE(b.value("kategori").toString(), QString("Minuman"));
    QCOMPARE(b.value("satuan_dasar").toString(), QString("PCS"));
    QCOMPARE(b.value("harga_modal").toDouble(), 2100.0);
    QCOMPARE(b.value("stok").toDouble(), 7.0);
    QCOMPARE(b.value("kode_item").toString(), QString("899"));
    QCOMPARE(b.value("updated_at").toString(), QString("2026-03-01T09:30:00.000"));
    // The save resets is_sync to 0.
    QCOMPARE(b.value("is_sync").toInt(), 0);

    // Units and rules are written again with new ids, as the two loops check.
    const QStringList unitIds = ids("SELECT id FROM table_kemasan WHERE id_barang = ? ORDER BY rowid", {id});
    QCOMPARE(unitIds.size(), 2);
    for (const QString &u : unitIds)
        QVERIFY(!oldUnitIds.contains(u));
    for (const QString &r : ids("SELECT id FROM table_harga WHERE id_barang = ?", {id}))
        QVERIFY(!oldRuleIds.contains(r));
    QCOMPARE(describeRules(id),
             (QStringList{"-|ECER|1|3000", "-|ECER|0.25|900", "DUS|ECER|1|110000", "PAK|ECER|1|29000",
                          "DUS|WARUNG|1|105000"}));
    const QString newDus = db().scalar("SELECT id FROM table_kemasan WHERE id_barang = ? AND nama_kemasan = 'DUS'",
                                       {id}).toString();
    // The WARUNG special now points at the new DUS unit id, not the old one.
    QCOMPARE(db().scalar("SELECT id_kemasan FROM table_harga WHERE tipe_pelanggan = 'WARUNG'").toString(), newDus);
    QCOMPARE(db().scalar("SELECT faktor_konversi FROM table_kemasan WHERE id = ?", {newDus}).toDouble(), 40.0);
    // All five rules carry the save time, is_sync 0, and the tenant and device ids.
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE id_barang = ? AND created_at = ? AND is_sync = 0 "
                   "AND id_tenant = '08123456789' AND id_device = '08123456789-UTAMA'",
                   {id, "2026-03-01T09:30:00.000"}),
             5);

    // The list (read again off the window's thread) and the selection follow the stored row.
    QTRY_COMPARE(c->daftarBarang.text(0, "nama_barang"), QString("Kopi Bubuk Super"));
    QCOMPARE(c->selectedProduct.get().value("nama_barang").toString(), QString("Kopi Bubuk Super"));

    // Loading again shows what was saved.
    ProductDetailFormState again(row(id));
    QVERIFY(again.loadProductDetails());
    QCOMPARE(again.hargaJualEcerCtrl, QString("3.000"));
    QCOMPARE(again.satuanItems.size(), 2);
    QCOMPARE(again.qtyItems.size(), 1);
    QCOMPARE(again.khususItems.size(), 1);
    QCOMPARE(again.khususItems[0].satuan, QString("DUS"));
}

void TestProductDetailForm::saveWithoutRowsLeavesOnlyTheBasePrice()
{
    TestEnv env;
    const QString id = barang("Teh");
    ProductDetailFormState s(row(id));
    QVERIFY(s.loadProductDetails());
    // Here the form accepts a currency prefix, and 4500 is stored.
    s.hargaJualEcerCtrl = "Rp 4.500";
    QVERIFY(QCoro::waitFor(s.simpanDataKeDB()));
    QCOMPARE(describeRules(id), QStringList{"-|ECER|1|4500"});
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id_barang = ?", {id}), 0);
}

void TestProductDetailForm::saveDropsBlankUnitRowsAndCollapsesDuplicateBaseRules()
{
    TestEnv env;
    const QString id = barang("Gula");
    const QString dus = kemasan(id, "DUS", 20);
    harga(id, QVariant(), "ECER", 1, 100);
    harga(id, QVariant(), "ECER", 1, 200);
    harga(id, dus, "ECER", 1, 5000);
    harga(id, dus, "ECER", 1, 6000);
    ProductDetailFormState s(row(id));
    QVERIFY(s.loadProductDetails());
    // Of two duplicate base ECER rules, the later one (200) is loaded. For the DUS unit the first
    // one (5000) is loaded.
    QCOMPARE(s.hargaJualEcerCtrl, QString("200"));
    QCOMPARE(s.satuanItems[0].hargaCtrl, QString("5.000"));
    s.tambahSatuan();
    // A unit row with a blank name is dropped along with its price of 7000.
    s.satuanItems.last().namaCtrl = "   ";
    s.satuanItems.last().hargaCtrl = "7.000";
    s.tambahSatuan();
    s.satuanItems.last().namaCtrl = " karung ";
    // " karung " is stored as KARUNG, "0,5" as a factor of 0.5, and the unparsable price "abc" as
    // 0.
    s.satuanItems.last().isiCtrl = "0,5";
    s.satuanItems.last().hargaCtrl = "abc";
    QVERIFY(QCoro::waitFor(s.simpanDataKeDB()));
    // Each duplicate pair is saved as a single rule.
    QCOMPARE(describeRules(id), (QStringList{"-|ECER|1|200", "DUS|ECER|1|5000", "KARUNG|ECER|1|0"}));
    QCOMPARE(db().scalar("SELECT faktor_konversi FROM table_kemasan WHERE nama_kemasan = 'KARUNG'").toDouble(), 0.5);
}

void TestProductDetailForm::saveRefusesSpecialPriceWhoseUnitIsGone_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unit row removed") << "remove";
    QTest::newRow("unit renamed") << "rename";
    QTest::newRow("unit name blanked") << "blank";
}

void TestProductDetailForm::saveRefusesSpecialPriceWhoseUnitIsGone()
{
    QFETCH(QString, change);
    TestEnv env;
    const QString id = barang("Rokok");
    const QString dus = kemasan(id, "DUS", 40);
    harga(id, QVariant(), "ECER", 1, 2000);
    harga(id, dus, "ECER", 1, 75000);
    harga(id, dus, "WARUNG", 1, 72000);
    const QStringList before = ids("SELECT id FROM table_harga WHERE id_barang = ? ORDER BY id", {id});

    ProductDetailFormState s(row(id));
    QVERIFY(s.loadProductDetails());
    if (change == "remove")
        s.hapusSatuan(0);
    else if (change == "rename")
        s.satuanItems[0].namaCtrl = "DUS BESAR";
    else
        s.satuanItems[0].namaCtrl = "";
    s.isEditing = true;
    // After the unit is removed, renamed or blanked, satuanCocok finds no unit for the DUS
    // special.
    QVERIFY(!s.satuanCocok(s.khususItems[0]));
    // The save is refused with an orange warning. Nothing is written, the special still names DUS,
    // and edit mode stays on.
    QVERIFY(!QCoro::waitFor(s.simpanDataKeDB()));
    QVERIFY(env.hasSnack("Peringatan", "Harga khusus untuk satuan DUS tidak punya satuan yang cocok."));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QVERIFY(s.isEditing);
    QCOMPARE(s.khususItems[0].satuan, QString("DUS"));
    QCOMPARE(ids("SELECT id FROM table_harga WHERE id_barang = ? ORDER BY id", {id}), before);
    QCOMPARE(ids("SELECT id FROM table_kemasan WHERE id_barang = ?", {id}), QStringList{dus});
}

void TestProductDetailForm::failedSaveRollsBackAndStaysInEditMode()
{
    TestEnv env;
    const QString id = barang("Susu");
    const QString dus = kemasan(id, "DUS", 24);
    harga(id, QVariant(), "ECER", 1, 5000);
    harga(id, dus, "ECER", 1, 110000);
    ProductController c;
    ProductDetailFormState s(row(id), &c);
    QVERIFY(s.loadProductDetails());
    s.isEditing = true;
    s.namaCtrl = "Susu Baru";
    int inserts = 0;
    // Only the first unit insert throws. By then the goods row has been changed, so the checks
    // below show that the whole save was rolled back.
    PenulisLatar::instance().hookUji = [&](const QString &sql) {
        if (sql.startsWith("INSERT INTO table_kemasan") && ++inserts == 1)
            throw DbError("database or disk is full");
    };
    QVERIFY(!QCoro::waitFor(s.simpanDataKeDB()));
    PenulisLatar::instance().hookUji = nullptr;
    QVERIFY(env.hasSnack("Error", "Gagal menyimpan barang: database or disk is full"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    QVERIFY(s.isEditing);
    // The user's edits stay in the form for another try.
    QCOMPARE(s.namaCtrl, QString("Susu Baru"));
    QCOMPARE(row(id).value("nama_barang").toString(), QString("Susu"));
    QCOMPARE(ids("SELECT id FROM table_kemasan WHERE id_barang = ?", {id}), QStringList{dus});
    QCOMPARE(describeRules(id), (QStringList{"-|ECER|1|5000", "DUS|ECER|1|110000"}));
}

void TestProductDetailForm::saveRefusesAnEmptyName()
{
    TestEnv env;
    const QString id = barang("Kecap");
    harga(id, QVariant(), "ECER", 1, 5000);
    ProductDetailFormState s(row(id));
    QVERIFY(s.loadProductDetails());
    // A name that is blank after trimming is refused, and the stored name stays.
    s.namaCtrl = "   ";
    QVERIFY(!QCoro::waitFor(s.simpanDataKeDB()));
    QVERIFY(env.hasSnack("Peringatan", "Nama barang wajib diisi!"));
    QCOMPARE(row(id).value("nama_barang").toString(), QString("Kecap"));
}

void TestProductDetailForm::unitChoicesAreTrimmedUpperAndUnique()
{
    TestEnv env;
    ProductDetailFormState s(QVariantMap{{"id", "x"}, {"satuan_dasar", " pcs "}});
    s.tambahSatuan();
    s.satuanItems[0].namaCtrl = " dus ";
    s.tambahSatuan();
    s.satuanItems[1].namaCtrl = "";
    s.tambahSatuan();
    s.satuanItems[2].namaCtrl = "DUS";
    s.tambahSatuan();
    s.satuanItems[3].namaCtrl = "pcs";
    // The base unit comes first, trimmed and upper-cased. Unit rows follow, trimmed and
    // upper-cased, with blanks and duplicates skipped, including one that repeats the base unit.
    QCOMPARE(s.getDropdownSatuan(), (QStringList{"PCS", "DUS"}));
    // A new special takes the first dropdown unit (PCS), WARUNG and price "0".
    s.tambahKhusus();
    QCOMPARE(s.khususItems[0].satuan, QString("PCS"));
    QCOMPARE(s.khususItems[0].tipePelanggan, QString("WARUNG"));
    QCOMPARE(s.khususItems[0].hargaCtrl, QString("0"));
    // A new unit row starts with content "1" and price "0".
    QCOMPARE(s.satuanItems[1].isiCtrl, QString("1"));
    QCOMPARE(s.satuanItems[1].hargaCtrl, QString("0"));
}


void TestProductDetailForm::rulesChangedElsewhereAreKept_data()
{
    QTest::addColumn<QString>("elsewhere"); // SQL run elsewhere while the form is in edit mode
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("conflicts");
    const QString grosir = "UPDATE table_harga SET harga_jual = 88888888 WHERE tipe_pelanggan = 'GROSIR'";
    // Expected lists are sorted, because the test sorts the stored rules before comparing.
    QTest::newRow("another rule changed")
        << grosir << QStringList{"-|ECER|1|3000", "-|GROSIR|1|88888888", "DUS|ECER|1|110000", "DUS|WARUNG|1|99999999"}
        << QStringList{};
    QTest::newRow("another rule removed")
        << "DELETE FROM table_harga WHERE tipe_pelanggan = 'GROSIR'"
        << QStringList{"-|ECER|1|3000", "DUS|ECER|1|110000", "DUS|WARUNG|1|99999999"} << QStringList{};
    // When the rule the form edited was also changed elsewhere, the form's 99999999 is still saved
    // and the pair is reported as a conflict.
    QTest::newRow("the same rule changed")
        << "UPDATE table_harga SET harga_jual = 88888888 WHERE tipe_pelanggan = 'WARUNG'"
        << QStringList{"-|ECER|1|3000", "-|GROSIR|1|50000", "DUS|ECER|1|110000", "DUS|WARUNG|1|99999999"}
        << QStringList{"DUS|WARUNG"};
}

// The owner changes one rule while another till changes the rules of the same goods: each
// rule he left alone is saved as stored now, never as the form first read it.
void TestProductDetailForm::rulesChangedElsewhereAreKept()
{
    QFETCH(QString, elsewhere);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, conflicts);
    TestEnv env;
    const QString id = barang("kopi bubuk", 7, "899", QVariant("minuman"), "pcs", 2000);
    const QString dus = kemasan(id, "DUS", 40);
    harga(id, QVariant(), "ECER", 1, 3000);
    harga(id, QVariant(), "GROSIR", 1, 50000);
    harga(id, dus, "ECER", 1, 110000);
    harga(id, dus, "WARUNG", 1, 105000);

    auto *c = Registry::put<ProductController>();
    c->selectedProduct.set(row(id));
    ProductDetailFormState s(row(id), c);
    QVERIFY(s.loadProductDetails());
    s.isEditing = true;
    for (KhususItemPopup &k : s.khususItems)
        if (k.tipePelanggan == "WARUNG")
            k.hargaCtrl = "99.999.999";

    // The change is made directly on the database while the form is still in edit mode.
    db().execute(elsewhere);
    // muatUlang re-reads the row. aturanBentrok lists the unit and customer-type pairs changed
    // both in the form and elsewhere. berubahDiTempatLain is set only when that list is not empty.
    s.muatUlang(row(id));
    QCOMPARE(s.aturanBentrok, conflicts);
    QCOMPARE(s.berubahDiTempatLain, !conflicts.isEmpty());
    // Rules the form left alone are saved as they are stored now: GROSIR at 88888888, or gone if
    // it was deleted.
    QVERIFY(QCoro::waitFor(s.simpanDataKeDB()));
    QStringList stored = describeRules(id);
    stored.sort();
    QCOMPARE(stored, saved);
}

QTEST_GUILESS_MAIN(TestProductDetailForm)
#include "test_product_detail_form.moc"
