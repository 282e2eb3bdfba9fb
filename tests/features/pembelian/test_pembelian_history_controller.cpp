/*
 * Tests that PembelianHistoryController has finished loading by the time its constructor returns,
 * with invoices newest first in daftarFaktur and each invoice's lines in detailFaktur under its
 * invoice number. Each test creates its own TestEnv, then seeds or drops tables through the shared
 * database before it constructs the controller. The tests cover a normal history, an empty one and
 * a database without the purchase tables; only the last shows a snack.
 */
#include "core/database/database_helper.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/controllers/pembelian_history_controller.h"
#include "test_env.h"

#include <QtTest>

namespace {

Database &db()
{
    // Helpers and controllers alike go through the DatabaseHelper singleton, so rows written here
    // are what a controller built afterwards reads.
    return DatabaseHelper::instance().database();
}

// Two invoices, the newer stored first, and a line whose goods no longer exist.
void isiRiwayat()
{
    // initTable creates the purchase tables, and table_barang must also exist by now because the
    // next statement fills it.
    PembelianController::initTable(db());
    db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                 "VALUES ('B1', 'T', 'D', 'B1', 'Beras', 'KG'), ('B2', 'T', 'D', 'B2', 'Telur', 'PCS')");
    // With no column list, the values follow the table's column order: invoice number, timestamp,
    // total. The newer invoice goes in first, so the newest-first check cannot pass just by
    // following insertion order.
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-2', '2026-02-01T09:00:00.000', 47500), "
                 "('PB-1', '2026-01-05T09:07:00.000', 50000)");
    // Foreign keys are off only for the detail insert, so the line for 'GONE', which has no goods
    // row, can be stored; they are switched back on so later statements are checked again.
    db().execute("PRAGMA foreign_keys = OFF");
    db().execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) VALUES "
                 "('PB-1', 'B2', 10, 5000, 50000), ('PB-2', 'B1', 2.5, 15000, 37500), "
                 "('PB-2', 'GONE', 1, 10000, 10000)");
    db().execute("PRAGMA foreign_keys = ON");
}

} // namespace

class TestPembelianHistoryController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void invoicesNewestFirstWithTheirLines();
    void noPurchasesYet();
    void missingTablesReportAnError();
};

void TestPembelianHistoryController::invoicesNewestFirstWithTheirLines()
{
    TestEnv env;
    isiRiwayat();
    PembelianHistoryController c;
    // isLoading is already false right after construction, so the tests read the results without
    // waiting.
    QVERIFY(!c.isLoading.get());
    QCOMPARE(c.daftarFaktur.get().size(), 2);
    QCOMPARE(c.daftarFaktur.get()[0].value("no_faktur").toString(), QStringLiteral("PB-2"));
    QCOMPARE(c.daftarFaktur.get()[0].value("total_faktur").toDouble(), 47500.0);
    QCOMPARE(c.daftarFaktur.get()[1].value("tanggal").toString(), QStringLiteral("2026-01-05T09:07:00.000"));

    // An invoice number missing from the map would give an empty list here, so the size check also
    // proves the key exists.
    const QList<QVariantMap> pb2 = c.detailFaktur.get().value("PB-2");
    QCOMPARE(pb2.size(), 2);
    QCOMPARE(pb2[0].value("nama_barang").toString(), QStringLiteral("Beras"));
    QCOMPARE(pb2[0].value("satuan_dasar").toString(), QStringLiteral("KG"));
    QCOMPARE(pb2[0].value("qty").toDouble(), 2.5);
    QCOMPARE(pb2[0].value("harga_beli").toDouble(), 15000.0);
    QCOMPARE(pb2[0].value("subtotal").toDouble(), 37500.0);
    // A line whose goods row is missing is still returned, with null name and unit instead of
    // being dropped.
    QCOMPARE(pb2[1].value("id_barang").toString(), QStringLiteral("GONE"));
    QVERIFY(pb2[1].value("nama_barang").isNull());
    QVERIFY(pb2[1].value("satuan_dasar").isNull());
    QCOMPARE(c.detailFaktur.get().value("PB-1").size(), 1);
    QVERIFY(env.snacks.isEmpty());
}

void TestPembelianHistoryController::noPurchasesYet()
{
    TestEnv env;
    // Only the empty tables exist, and an empty history is not treated as an error.
    PembelianController::initTable(db());
    PembelianHistoryController c;
    QVERIFY(c.daftarFaktur.get().isEmpty());
    QVERIFY(!c.isLoading.get());
    QVERIFY(env.snacks.isEmpty());
}

void TestPembelianHistoryController::missingTablesReportAnError()
{
    TestEnv env;
    // A file whose purchase tables are gone (the program makes them with every new file).
    db().execute("DROP TABLE table_pembelian_detail");
    // Without these tables the load fails. It still clears isLoading and leaves the list empty,
    // and it reports the failure in exactly one snack.
    db().execute("DROP TABLE table_pembelian_header");
    PembelianHistoryController c;
    QVERIFY(!c.isLoading.get());
    QVERIFY(c.daftarFaktur.get().isEmpty());
    QCOMPARE(env.snacks.size(), 1);
    QCOMPARE(env.snacks.first().title, QStringLiteral("Error"));
    QVERIFY(env.snacks.first().message.startsWith("Gagal memuat riwayat: "));
    QCOMPARE(env.snacks.first().tone, Tone::Default);
}

QTEST_GUILESS_MAIN(TestPembelianHistoryController)
#include "test_pembelian_history_controller.moc"
