// The till finds goods names in memory instead of scanning the goods table at every keystroke.
// These tests hold it to what LIKE on the table itself finds, and to the table as it changes.
#include "core/database/penulis_latar.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/nama_index.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/stock/controllers/stock_controller.h"
#include "platform/registry.h"
#include "test_env.h"
#include "test_pos_fixture.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QtTest>
#include <sqlite3.h>

using namespace PosFixture;

namespace {

PosController *till()
{
    return Registry::put<PosController>();
}

// What the plain queries give: the base rows (the goods of that item code, then the first name
// matches in table order, five in all) and every unit row.
QStringList polos(const QString &text)
{
    QStringList out;
    const QString pola = QLatin1Char('%') + text + QLatin1Char('%');
    for (const auto &r : db().rawQuery(QStringLiteral("SELECT id FROM table_barang WHERE nama_barang LIKE ?1 OR "
                                                      "kode_item = ?2 ORDER BY kode_item = ?2 DESC, rowid LIMIT 5"),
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
    void codeBeforeNamesWhateverTheLimit();
    void lookupAfterAWriterCommitScansNothing_data();
    void lookupAfterAWriterCommitScansNothing();
    void readsAgainOnlyWhenWhatItHoldsChanged_data();
    void readsAgainOnlyWhenWhatItHoldsChanged();
};

namespace {
// The steps of a statement's query plan, its parameters left unbound.
QStringList rencana(const QString &sql)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    const QByteArray q = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    if (sqlite3_prepare_v2(db().handle(), q.constData(), int(q.size()), &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("tidak terbaca")};
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return out;
}

// Until the names in memory are loaded for the file as it is now.
bool siap()
{
    return QTest::qWaitFor([] { return till()->indeksNamaSiap(); }, 10000);
}
} // namespace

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
    QVERIFY(siap());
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
    QVERIFY(siap());
    // The goods of the code first, then the first name matches in table order.
    const QStringList rows = dariKasir("SABUN");
    QCOMPARE(rows.mid(0, 5), QStringList({"b2", "b1", "b3", "b4", "b5"}));
    QCOMPARE(rows, polos("SABUN"));
}

void TestPosSearchIndex::followsTheTable()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    QVERIFY(siap());
    QVERIFY(dariKasir("teh").isEmpty());

    barangDenganDus("b2", "A2", "Teh Celup");
    QTRY_COMPARE(dariKasir("teh"), QStringList({"b2", "b2-dus"}));

    db().execute("UPDATE table_barang SET nama_barang = 'Gula Aren' WHERE id = 'b2'");
    QTRY_VERIFY(dariKasir("teh").isEmpty());
    QTRY_COMPARE(dariKasir("aren"), QStringList({"b2", "b2-dus"}));

    // A stock change is no change of name: the names stay as they are and still answer.
    QVERIFY(siap());
    db().execute("UPDATE table_barang SET stok = 3, updated_at = 'x' WHERE id = 'b2'");
    QVERIFY(till()->indeksNamaSiap());
    QCOMPARE(dariKasir("aren"), QStringList({"b2", "b2-dus"}));

    // INSERT OR REPLACE removes the old row without a delete trigger.
    db().execute("INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                 "satuan_dasar, stok, harga_modal) VALUES ('b1', 't', 'd', 'A1', 'Teh Melati', 'PCS', 5, 0)");
    QTRY_COMPARE(dariKasir("teh"), polos("teh"));
    QTRY_VERIFY(dariKasir("kopi").isEmpty());

    db().execute("DELETE FROM table_harga WHERE id_barang = 'b2'");
    db().execute("DELETE FROM table_kemasan WHERE id_barang = 'b2'");
    db().execute("DELETE FROM table_barang WHERE id = 'b2'");
    QTRY_VERIFY(dariKasir("aren").isEmpty());
}

void TestPosSearchIndex::followsAnotherConnection()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    QVERIFY(siap());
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
    // The names are read again off the window's thread; until then the old ones answer.
    QTRY_COMPARE(dariKasir("kopi"), QStringList({"b9"}));
    QTRY_COMPARE(dariKasir("tarik"), QStringList({"b1", "b1-dus"}));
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
    QVERIFY(siap());
    db().execute("UPDATE table_barang SET nama_barang = 'Teh' WHERE id = 'b2'");
    QTRY_COMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // Inside a write that is not committed yet, the search sees what the table holds then.
    db().transaction([&] {
        barangDenganDus("b3", "A3", "Kopi Jahe");
        QCOMPARE(dariKasir("jahe"), QStringList({"b3", "b3-dus"}));
    });
    QTRY_COMPARE(dariKasir("jahe"), QStringList({"b3", "b3-dus"}));

    try {
        db().transaction([&] {
            barangDenganDus("b4", "A4", "Kopi Aren");
            throw std::runtime_error("batal");
        });
    } catch (const std::exception &) {
    }
    QVERIFY(siap());
    QVERIFY(dariKasir("aren").isEmpty());
    QCOMPARE(dariKasir("kopi"), polos("kopi"));
}

void TestPosSearchIndex::followsTheUnits()
{
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    barangDenganDus("b2", "A2", "Teh Celup");
    QVERIFY(siap());
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));

    // Which goods a unit belongs to is held in memory as well: a new unit, a unit moved to other
    // goods and a removed unit all show at the next search.
    kemasan("b1-pak", "b1", "PAK", 6);
    QTRY_COMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus", "b1-pak"}));
    db().execute("UPDATE table_kemasan SET id_barang = 'b2' WHERE id = 'b1-pak'");
    QTRY_COMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));
    QTRY_COMPARE(dariKasir("teh"), QStringList({"b2", "b2-dus", "b1-pak"}));
    db().execute("DELETE FROM table_kemasan WHERE id = 'b2-dus'");
    QTRY_COMPARE(dariKasir("teh"), QStringList({"b2", "b1-pak"}));
    // Goods given another id take their units' rows with them.
    db().execute("PRAGMA foreign_keys = OFF");
    db().execute("UPDATE table_barang SET id = 'b7' WHERE id = 'b2'");
    db().execute("UPDATE table_kemasan SET id_barang = 'b7' WHERE id_barang = 'b2'");
    db().execute("PRAGMA foreign_keys = ON");
    QTRY_COMPARE(dariKasir("teh"), QStringList({"b7", "b1-pak"}));
    QTRY_COMPARE(dariKasir("teh"), polos("teh"));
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

// A code that is also inside many names: the goods of the code is among the five base rows and
// is the row Enter takes, on the plain scan and on the names in memory alike.
void TestPosSearchIndex::codeBeforeNamesWhateverTheLimit()
{
    TestEnv env;
    for (int i = 0; i < 9; ++i)
        barangDenganDus(QStringLiteral("n%1").arg(i), QStringLiteral("X%1").arg(i),
                        QStringLiteral("Permen Sarden Jaya 77%1").arg(i));
    barangDenganDus("kode", "77", "Susu Kaleng");
    for (const bool indeks : {false, true}) {
        if (indeks)
            QVERIFY(siap());
        PosController *c = till();
        c->searchProduct("77");
        const HasilCariBarang h = c->searchResults.get();
        QVERIFY(h.terbaca() > 0);
        QCOMPARE(h.baris(0).value("id_barang").toString(), QString("kode"));
        QCOMPARE(h.barisDenganKode("77")->value("id_barang").toString(), QString("kode"));
        QVERIFY(h.barisDenganKode("77")->value("id_kemasan").isNull());
    }
}

void TestPosSearchIndex::lookupAfterAWriterCommitScansNothing_data()
{
    QTest::addColumn<QString>("commit"); // what the background writer stores first
    QTest::addColumn<QString>("text");   // what the till looks up right after
    QTest::addColumn<QString>("first");  // the first row's id (goods or unit)
    QTest::newRow("a sale, then a code") << "sale"
                                         << "8990000000123"
                                         << "b123";
    QTest::newRow("a sale, then a 2-digit code") << "sale"
                                                 << "77"
                                                 << "b077";
    QTest::newRow("a sale, then a unit barcode") << "sale"
                                                 << "DUS-123"
                                                 << "b123-dus";
    QTest::newRow("a sale, then a name") << "sale"
                                         << "kopi 12"
                                         << "b012";
    QTest::newRow("an import, then its new code") << "import"
                                                  << "NEW-1"
                                                  << "new1";
    QTest::newRow("an import, then a name") << "import"
                                            << "kopi 12"
                                            << "b012";
}

// Right after the background writer commits (a sale, an import), the till's lookup runs no
// statement that walks the goods or their units on the window's thread: the code goes through
// the tables' indexes, the name through the names in memory (the old ones, while the new load).
void TestPosSearchIndex::lookupAfterAWriterCommitScansNothing()
{
    QFETCH(QString, commit);
    QFETCH(QString, text);
    QFETCH(QString, first);
    TestEnv env;
    db().transaction([&] {
        for (int i = 0; i < 400; ++i) {
            const QString id = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
            barang(id, QStringLiteral("8990000000%1").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("Kopi %1 77").arg(i), QStringLiteral("PCS"), 100);
            kemasan(id + "-dus", id, QStringLiteral("DUS"), 12, QStringLiteral("DUS-%1").arg(i));
        }
        db().execute("UPDATE table_barang SET kode_item = '77' WHERE id = 'b077'");
    });
    PosController *c = till();
    QVERIFY(siap());

    auto kerja = [commit](Database &w) {
        w.transaction([&] {
            if (commit == "sale") {
                w.execute("UPDATE table_barang SET stok = stok - 1, updated_at = '2026-01-01T10:00:00.000', "
                          "is_sync = 0 WHERE id = 'b012'");
            } else {
                w.execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, "
                          "stok, harga_modal) VALUES ('new1', 't', 'd', 'NEW-1', 'Gula Baru', 'PCS', 5, 0)");
                w.execute("UPDATE table_barang SET nama_barang = nama_barang || ' Baru' WHERE rowid % 7 = 0");
            }
        });
        return 0;
    };
    QCoro::waitFor(PenulisLatar::instance().tulis(kerja));

    QStringList sql;
    db().beforeStatement = [&](const QString &q) { sql << q; };
    c->searchProduct(text);
    const HasilCariBarang h = c->searchResults.get();
    QVERIFY(h.terbaca() > 0);
    const QVariantMap row = h.barisDenganKode(text).value_or(h.baris(0)); // Enter's choice
    db().beforeStatement = nullptr;
    QCOMPARE((row.value("id_kemasan").isNull() ? row.value("id_barang") : row.value("id_kemasan")).toString(), first);

    // A plan step that scans the goods, units or prices is a walk over the catalogue.
    const QRegularExpression scan(QStringLiteral("^SCAN (table_barang|table_kemasan|table_harga|b|k|h|e)\\b"));
    for (const QString &q : sql) {
        if (!q.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            continue;
        for (const QString &detail : rencana(q))
            QVERIFY2(!scan.match(detail).hasMatch(), qPrintable(detail + QStringLiteral(" in: ") + q));
    }
}

namespace {

// Another program's connection to the file: no notice of this process names its commits.
void programLain(const char *sql)
{
    sqlite3 *lain = nullptr;
    QCOMPARE(sqlite3_open(db().path().toUtf8().constData(), &lain), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(lain, sql, nullptr, nullptr, &err);
    const QString pesan = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(lain);
    QVERIFY2(rc == SQLITE_OK, qPrintable(pesan));
}

QCoro::Task<bool> jualSatuKopi()
{
    PosController *c = till();
    c->keranjang.set({{{"id_barang", "b1"},
                       {"id_kemasan", QVariant()},
                       {"nama_barang", "Kopi Bubuk"},
                       {"satuan", "PCS"},
                       {"faktor_konversi", 1.0},
                       {"harga_jual", 1000.0},
                       {"qty", 2.0},
                       {"subtotal", 2000.0},
                       {"harga_modal_dasar", 0.0}}});
    c->bayarController.set(QStringLiteral("2000"));
    co_return co_await CheckoutService::instance()->eksekusiTransaksiLatar(false, 0);
}

void lewatPenulis(const QString &sql)
{
    auto kerja = [sql](Database &w) {
        w.execute(sql);
        return 0;
    };
    QCoro::waitFor(PenulisLatar::instance().tulis(kerja));
}

} // namespace

void TestPosSearchIndex::readsAgainOnlyWhenWhatItHoldsChanged_data()
{
    QTest::addColumn<QString>("ubah");      // what changes the file
    QTest::addColumn<bool>("dibacaLagi");   // whether the names are read again
    QTest::addColumn<QString>("cari");      // a lookup right after
    QTest::addColumn<QStringList>("hasil"); // what it finds
    const QStringList kopi{"b1", "b1-dus"};
    QTest::newRow("a sale on the writer") << "jual" << false << "kopi" << kopi;
    QTest::newRow("a stock count") << "opname" << false << "kopi" << kopi;
    QTest::newRow("a price on the writer") << "harga" << false << "kopi" << kopi;
    QTest::newRow("a unit's barcode on the writer") << "barcode" << false << "DUS-BARU" << QStringList{"b1-dus"};
    QTest::newRow("a name's letter case on the writer") << "huruf" << false << "kopi" << kopi;
    QTest::newRow("a rename on the writer") << "nama" << true << "arabika" << kopi;
    QTest::newRow("a new unit with its barcode on the writer")
        << "unit" << true << "kopi" << QStringList{"b1", "b1-dus", "b1-pak"};
    QTest::newRow("goods given another id on the writer") << "id" << true << "kopi" << QStringList{"b1"};
    QTest::newRow("an import on the writer") << "impor" << true << "impor 299" << QStringList{"i299"};
    QTest::newRow("another program's rename") << "lain nama" << true << "arabika" << kopi;
    QTest::newRow("another program's stock change") << "lain stok" << true << "kopi" << kopi;
}

// A commit the change notice names is checked row by row: only a change of a name, of a
// goods' rowid or id, or of which goods a unit belongs to reads the names again. A commit
// nobody names (another program's) reads them again whatever it changed.
void TestPosSearchIndex::readsAgainOnlyWhenWhatItHoldsChanged()
{
    QFETCH(QString, ubah);
    QFETCH(bool, dibacaLagi);
    QFETCH(QString, cari);
    QFETCH(QStringList, hasil);
    TestEnv env;
    barangDenganDus("b1", "A1", "Kopi Bubuk");
    barangDenganDus("b2", "A2", "Teh Celup");
    PosController *c = till();
    QVERIFY(siap());
    QCOMPARE(dariKasir("kopi"), QStringList({"b1", "b1-dus"}));
    const int sebelum = c->jumlahMuatIndeksNama();

    if (ubah == "jual") {
        QVERIFY(QCoro::waitFor(jualSatuKopi()));
        QCOMPARE(db().scalar("SELECT stok FROM table_barang WHERE id = 'b1'").toDouble(), 8.0);
    } else if (ubah == "opname") {
        StockController stok;
        QCOMPARE(QCoro::waitFor(stok.updateStockOpname("b1", "PCS", 10, 7)), StockController::Hasil::Disesuaikan);
    } else if (ubah == "harga") {
        lewatPenulis("UPDATE table_harga SET harga_jual = 1500 WHERE id_barang = 'b1' AND id_kemasan IS NULL");
    } else if (ubah == "barcode") {
        lewatPenulis("UPDATE table_kemasan SET barcode = 'DUS-BARU' WHERE id = 'b1-dus'");
    } else if (ubah == "huruf") {
        lewatPenulis("UPDATE table_barang SET nama_barang = 'KOPI BUBUK' WHERE id = 'b1'");
    } else if (ubah == "nama") {
        lewatPenulis("UPDATE table_barang SET nama_barang = 'Arabika Bubuk' WHERE id = 'b1'");
    } else if (ubah == "unit") {
        auto kerja = [](Database &w) {
            w.insert(QStringLiteral("table_kemasan"), {{"id", "b1-pak"},
                                                       {"id_tenant", "t"},
                                                       {"id_device", "d"},
                                                       {"id_barang", "b1"},
                                                       {"nama_kemasan", "PAK"},
                                                       {"faktor_konversi", 6.0},
                                                       {"barcode", "PAK-1"}});
            return 0;
        };
        QCoro::waitFor(PenulisLatar::instance().tulis(kerja));
    } else if (ubah == "id") {
        // Its units keep the old id and belong to no goods any more.
        auto kerja = [](Database &w) {
            w.execute("PRAGMA foreign_keys = OFF");
            w.execute("UPDATE table_barang SET id = 'b1-baru' WHERE id = 'b1'");
            w.execute("PRAGMA foreign_keys = ON");
            return 0;
        };
        QCoro::waitFor(PenulisLatar::instance().tulis(kerja));
    } else if (ubah == "impor") {
        auto kerja = [](Database &w) {
            w.transaction([&] {
                for (int i = 0; i < 300; ++i)
                    w.insert(QStringLiteral("table_barang"), {{"id", QStringLiteral("i%1").arg(i)},
                                                              {"id_tenant", "t"},
                                                              {"id_device", "d"},
                                                              {"kode_item", QStringLiteral("IMP-%1").arg(i)},
                                                              {"nama_barang", QStringLiteral("Impor %1").arg(i)},
                                                              {"satuan_dasar", "PCS"},
                                                              {"stok", 1.0},
                                                              {"harga_modal", 0.0}});
            });
            return 0;
        };
        QCoro::waitFor(PenulisLatar::instance().tulis(kerja));
    } else if (ubah == "lain nama") {
        programLain("UPDATE table_barang SET nama_barang = 'Arabika Bubuk' WHERE id = 'b1'");
    } else if (ubah == "lain stok") {
        programLain("UPDATE table_barang SET stok = 4 WHERE id = 'b1'");
    }

    QVERIFY(siap());
    QCOMPARE(c->jumlahMuatIndeksNama() > sebelum, dibacaLagi);
    if (ubah == "id") {
        // The goods kept their name under the new id; their units stayed with the old one.
        QCOMPARE(dariKasir("kopi"), QStringList{"b1-baru"});
        QCOMPARE(dariKasir("kopi"), polos("kopi"));
        return;
    }
    QCOMPARE(dariKasir(cari), hasil);
    QCOMPARE(dariKasir(cari), polos(cari));
    // Nothing more to read once the names are current.
    QVERIFY(siap());
    const int setelah = c->jumlahMuatIndeksNama();
    QCOMPARE(dariKasir("teh"), QStringList({"b2", "b2-dus"}));
    QCOMPARE(c->jumlahMuatIndeksNama(), setelah);
}

QTEST_GUILESS_MAIN(TestPosSearchIndex)
#include "test_pos_search_index.moc"
