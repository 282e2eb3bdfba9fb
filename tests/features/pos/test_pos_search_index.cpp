// The till finds goods names in memory instead of scanning the goods table at every keystroke.
// These tests hold it to what LIKE on the table itself finds, and to the table as it changes.
#include "features/pos/controllers/nama_index.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/registry.h"
#include "test_env.h"
#include "test_pos_fixture.h"

#include <QtTest>
#include <sqlite3.h>

using namespace PosFixture;

namespace {

PosController *till()
{
    return Registry::put<PosController>();
}

// What the plain queries give: the base rows (first five in table order) and every unit row.
QStringList polos(const QString &text)
{
    QStringList out;
    const QString pola = QLatin1Char('%') + text + QLatin1Char('%');
    for (const auto &r : db().rawQuery(QStringLiteral("SELECT id FROM table_barang WHERE nama_barang LIKE ? OR "
                                                      "kode_item = ? LIMIT 5"),
                                       {pola, text}))
        out << r.value("id").toString();
    for (const auto &r : db().rawQuery(QStringLiteral("SELECT k.id FROM table_kemasan k JOIN table_barang b ON b.id = "
                                                      "k.id_barang WHERE b.nama_barang LIKE ?1 OR k.barcode = ?2 OR "
                                                      "b.kode_item = ?2 ORDER BY k.rowid"),
                                       {pola, text}))
        out << r.value("id").toString();
    return out;
}

QStringList dariKasir(const QString &text)
{
    PosController *c = till();
    c->searchProduct(text);
    QStringList out;
    for (const QVariantMap &r : c->searchResults.get().semua())
        out << (r.value("id_kemasan").isNull() ? r.value("id_barang") : r.value("id_kemasan")).toString();
    return out;
}

// Goods with one unit each and one retail price per unit, so every unit gives one row.
void barangDenganDus(const QString &id, const QString &kode, const QString &nama)
{
    barang(id, kode, nama, QStringLiteral("PCS"), 10);
    kemasan(id + QStringLiteral("-dus"), id, QStringLiteral("DUS"), 12);
    harga(id, {}, QStringLiteral("ECER"), 1000);
    harga(id, id + QStringLiteral("-dus"), QStringLiteral("ECER"), 11000);
}

} // namespace

class TestPosSearchIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameRowsAsLike_data();
    void sameRowsAsLike();
    void firstFiveInTableOrderWithCodes();
    void followsTheTable();
    void followsAnotherConnection();
    void survivesReopenAndTransactions();
    void followsTheUnits();
    void longListIsReadAsShown();
};

void TestPosSearchIndex::sameRowsAsLike_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lower case finds upper") << "kopi";
    QTest::newRow("upper case finds mixed") << "SUSU";
    QTest::newRow("one letter") << "a";
    QTest::newRow("two letters") << "ko";
    QTest::newRow("inner blank") << "i s";
    QTest::newRow("trailing blank") << "kopi ";
    QTest::newRow("digits") << "250";
    QTest::newRow("accented letter matches only itself") << "é";
    QTest::newRow("accented upper") << "ÉCLAIR";
    QTest::newRow("accented lower") << "éclair";
    QTest::newRow("percent sign") << "50%";
    QTest::newRow("underscore") << "k_pi";
    QTest::newRow("nothing") << "zzz";
    QTest::newRow("item code") << "K-07";
    QTest::newRow("whole name") << "KOPI SUSU 250G";
}

void TestPosSearchIndex::sameRowsAsLike()
{
    QFETCH(QString, text);
    TestEnv env;
    const QStringList nama{"KOPI SUSU 250G", "Kopi Hitam",   "susu kental", "Gula 50% Diskon", "KOPI ÉCLAIR",
                           "kopi éclair",    "Teh Kotak",    "Roti Isi Selai", "KAPI", "kopi_luwak",
                           "Air 250 ml",     "Kacang Kulit"};
    for (int i = 0; i < nama.size(); ++i)
        barangDenganDus(QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("K-%1").arg(i, 2, 10, QLatin1Char('0')), nama[i]);
    QCOMPARE(dariKasir(text), polos(text));
}

void TestPosSearchIndex::firstFiveInTableOrderWithCodes()
{
    TestEnv env;
    // Names match at rows 1, 3, 4, 5, 6, 7; the item code "SABUN" belongs to row 2.
    barangDenganDus("b1", "X1", "Sabun Mandi");
    barangDenganDus("b2", "SABUN", "Deterjen");
    for (int i = 3; i <= 7; ++i)
        barangDenganDus(QStringLiteral("b%1").arg(i), QStringLiteral("X%1").arg(i), QStringLiteral("Sabun %1").arg(i));
    const QStringList rows = dariKasir("SABUN");
    QCOMPARE(rows.mid(0, 5), QStringList({"b1", "b2", "b3", "b4", "b5"}));
    QCOMPARE(rows, polos("SABUN"));
}

void TestPosSearchIndex::followsTheTable()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    QVERIFY(dariKasir("teh").isEmpty());

    barangDenganDus("b2", "A2", "Teh Celup");
    QCOMPARE(dariKasir("teh"), QStringList({"b2", "b2-dus"}));

    db().execute("UPDATE table_barang SET nama_barang = 'Gula Aren' WHERE id = 'b2'");
    QVERIFY(dariKasir("teh").isEmpty());
    QCOMPARE(dariKasir("aren"), QStringList({"b2", "b2-dus"}));

    // A stock change is no change of name: the names stay as they are and still answer.
    db().execute("UPDATE table_barang SET stok = 3 WHERE id = 'b2'");
    QCOMPARE(dariKasir("aren"), QStringList({"b2", "b2-dus"}));

    // INSERT OR REPLACE removes the old row without a delete trigger.
    db().execute("INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                 "satuan_dasar, stok, harga_modal) VALUES ('b1', 't', 'd', 'A1', 'Teh Melati', 'PCS', 5, 0)");
    QCOMPARE(dariKasir("teh"), polos("teh"));
    QVERIFY(dariKasir("kopi").isEmpty());

    db().execute("DELETE FROM table_harga WHERE id_barang = 'b2'");
    db().execute("DELETE FROM table_kemasan WHERE id_barang = 'b2'");
    db().execute("DELETE FROM table_barang WHERE id = 'b2'");
    QVERIFY(dariKasir("aren").isEmpty());
}

void TestPosSearchIndex::followsAnotherConnection()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // Another program (or a restore tool) writes the same file through its own connection.
    sqlite3 *lain = nullptr;
    QCOMPARE(sqlite3_open(db().path().toUtf8().constData(), &lain), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(lain,
                                "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal) VALUES ('b9', 't', 'd', 'A9', 'Kopi Susu', 'PCS', 1, 0);"
                                "UPDATE table_barang SET nama_barang = 'Teh Tarik' WHERE id = 'b1';",
                                nullptr, nullptr, &err);
    sqlite3_free(err);
    sqlite3_close(lain);
    QCOMPARE(rc, SQLITE_OK);
    QCOMPARE(dariKasir("kopi"), QStringList({"b9"}));
    QCOMPARE(dariKasir("tarik"), QStringList({"b1", "b1-dus"}));
}

void TestPosSearchIndex::survivesReopenAndTransactions()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // The names and their triggers live with the connection: a new one must not miss changes.
    DatabaseHelper::instance().close();
    barangDenganDus("b2", "A2", "Kopi Susu");
    QCOMPARE(dariKasir("kopi"), polos("kopi"));
    db().execute("UPDATE table_barang SET nama_barang = 'Teh' WHERE id = 'b2'");
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // Inside a write that is not committed yet, the search sees what the table holds then.
    db().transaction([&] {
        barangDenganDus("b3", "A3", "Kopi Jahe");
        QCOMPARE(dariKasir("jahe"), QStringList({"b3", "b3-dus"}));
    });
    QCOMPARE(dariKasir("jahe"), QStringList({"b3", "b3-dus"}));

    try {
        db().transaction([&] {
            barangDenganDus("b4", "A4", "Kopi Aren");
            throw std::runtime_error("batal");
        });
    } catch (const std::exception &) {
    }
    QVERIFY(dariKasir("aren").isEmpty());
    QCOMPARE(dariKasir("kopi"), polos("kopi"));
}

void TestPosSearchIndex::followsTheUnits()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    barangDenganDus("b2", "A2", "Teh Celup");
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // Which goods a unit belongs to is held in memory as well: a new unit, a unit moved to other
    // goods and a removed unit all show at the next search.
    kemasan("b1-pak", "b1", "PAK", 6);
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus", "b1-pak"}));
    db().execute("UPDATE table_kemasan SET id_barang = 'b2' WHERE id = 'b1-pak'");
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));
    QCOMPARE(dariKasir("teh"), QStringList({"b2", "b2-dus", "b1-pak"}));
    db().execute("DELETE FROM table_kemasan WHERE id = 'b2-dus'");
    QCOMPARE(dariKasir("teh"), QStringList({"b2", "b1-pak"}));
    // Goods given another id take their units' rows with them.
    db().execute("PRAGMA foreign_keys = OFF");
    db().execute("UPDATE table_barang SET id = 'b7' WHERE id = 'b2'");
    db().execute("UPDATE table_kemasan SET id_barang = 'b7' WHERE id_barang = 'b2'");
    db().execute("PRAGMA foreign_keys = ON");
    QCOMPARE(dariKasir("teh"), QStringList({"b7", "b1-pak"}));
    QCOMPARE(dariKasir("teh"), polos("teh"));
}

void TestPosSearchIndex::longListIsReadAsShown()
{
    TestEnv env;
    const int n = 300;
    for (int i = 0; i < n; ++i)
        barangDenganDus(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')),
                        QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Kopi %1").arg(i));
    PosController *c = till();
    c->searchProduct("kopi");
    const HasilCariBarang hasil = c->searchResults.get();
    // Five base rows and the first page of units are read with the search; the rest waits.
    QVERIFY(!hasil.isEmpty());
    QCOMPARE(hasil.terbaca(), 5 + HasilCariBarang::kHalamanPertama);
    QVERIFY(hasil.adaLagi());
    QCOMPARE(hasil.baris(5).value("id_kemasan").toString(), QString("b000-dus"));
    hasil.bacaLagi(10);
    QCOMPARE(hasil.terbaca(), 5 + HasilCariBarang::kHalamanPertama + 10);
    // Read to the end the list is the whole list, in its order.
    QCOMPARE(dariKasir("kopi"), polos("kopi"));
    QCOMPARE(dariKasir("kopi").size(), 5 + n);

    // A code in a page not read yet is still found, at its first row in the list.
    db().execute("UPDATE table_kemasan SET barcode = 'kopi' WHERE id = 'b290-dus'");
    c->searchProduct("kopi");
    const auto kode = c->searchResults.get().barisDenganKode("kopi");
    QVERIFY(kode);
    QCOMPARE(kode->value("id_kemasan").toString(), QString("b290-dus"));
    QCOMPARE(kode->value("barcode").toString(), QString("kopi"));
    QCOMPARE(c->searchResults.get().barisDenganKode("K003")->value("id_barang").toString(), QString("b003"));
    QCOMPARE(c->searchResults.get().barisDenganKode("K299")->value("id_kemasan").toString(), QString("b299-dus"));
    QVERIFY(!c->searchResults.get().barisDenganKode("tidak ada"));
}

QTEST_GUILESS_MAIN(TestPosSearchIndex)
#include "test_pos_search_index.moc"
