/*
 * Tests StockController's stock-opname update and its parser for a typed count against the test
 * database. Small helpers insert one goods row, read its stok and read the whole stock ledger.
 * Each test builds a TestEnv, which records snacks, runs updateStockOpname to completion with
 * QCoro::waitFor, then checks table_barang, table_riwayat_stok and the snacks shown. The cases pin
 * down that the difference is taken from the stored stock rather than the stock value the caller
 * passes, that an equal count or a failed write leaves both tables untouched, and that unknown
 * goods fail.
 */
#include "core/database/penulis_latar.h"
#include "core/database/database_helper.h"
#include "features/stock/controllers/produk_refresh.h"
#include "features/stock/controllers/stock_controller.h"
#include "platform/clock.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Starts with is_sync 1 and a fixed updated_at so a test can see both change after an adjustment;
// the item code repeats the id, and a null QVariant for stok stores NULL.
void barang(const QString &id, const QVariant &stok)
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, updated_at, is_sync) "
                                "VALUES (?, 'T', 'D', ?, 'Beras', 'KG', ?, '2026-01-01T00:00:00.000', 1)"),
                 {id, id, stok});
}

QVariant stok(const QString &id)
{
    return db().scalar(QStringLiteral("SELECT stok FROM table_barang WHERE id = ?"), {id});
}

QList<QVariantMap> ledger()
{
    return db().rawQuery(QStringLiteral("SELECT * FROM table_riwayat_stok"));
}

} // namespace

class TestStockController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countedStockIsWrittenWithItsLedgerRow_data();
    void countedStockIsWrittenWithItsLedgerRow();
    void equalCountWritesNothing();
    void differenceIsTakenFromTheStoredStock();
    void typedCountIsRead_data();
    void typedCountIsRead();
    void failureLeavesStockAndLedgerAlone();
    void unknownGoodsReportAnError();
};

// Each row holds the stored stock (sebelum), the count (dihitung), and the expected ledger qty,
// masuk and keluar. qty is the size of the difference and the sign picks the column: 10 to 7 gives
// a difference of -3, so qty 3 and keluar 3; 10 to 12 gives +2, so qty 2 and masuk 2.
void TestStockController::countedStockIsWrittenWithItsLedgerRow_data()
{
    QTest::addColumn<QVariant>("sebelum");
    QTest::addColumn<double>("dihitung");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("masuk");
    QTest::addColumn<double>("keluar");
    QTest::addColumn<QString>("keterangan");
    const QString minus = "Penyesuaian Minus (Hilang/Rusak)";
    const QString plus = "Penyesuaian Plus (Ditemukan)";
    QTest::newRow("10 to 7") << QVariant(10.0) << 7.0 << 3.0 << 0.0 << 3.0 << minus;
    QTest::newRow("10 to 12") << QVariant(10.0) << 12.0 << 2.0 << 2.0 << 0.0 << plus;
    QTest::newRow("10 to 2.5") << QVariant(10.0) << 2.5 << 7.5 << 0.0 << 7.5 << minus;
    // A count below zero is accepted: 4 to -3 is a difference of -7, written as qty 7 and keluar 7
    // with saldo -3.
    QTest::newRow("negative count") << QVariant(4.0) << -3.0 << 7.0 << 0.0 << 7.0 << minus;
    QTest::newRow("missing stock") << QVariant() << 5.0 << 5.0 << 5.0 << 0.0 << plus;
}

void TestStockController::countedStockIsWrittenWithItsLedgerRow()
{
    QFETCH(QVariant, sebelum);
    QFETCH(double, dihitung);
    QFETCH(double, qty);
    QFETCH(double, masuk);
    QFETCH(double, keluar);
    QFETCH(QString, keterangan);
    TestEnv env;
    int refreshed = 0;
    // Counts how often the product list is asked to refresh.
    ProdukRefresh::setHook([&] { ++refreshed; });
    // A fixed instant makes updated_at, created_at and the OPN- number exactly predictable; the 10
    // ms show up as the .010 suffix.
    Clock::set(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 10)));
    barang("B1", sebelum);
    StockController c;
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", sebelum.toDouble(), dihitung)), StockController::Hasil::Disesuaikan);
    // Cleared before any comparison, because a failing QCOMPARE returns early and the hook
    // captures a local that is about to go out of scope.
    ProdukRefresh::setHook({});

    QCOMPARE(stok("B1").toDouble(), dihitung);
    const QVariantMap b = db().rawQuery("SELECT * FROM table_barang").first();
    // The goods count as changed, so the cloud gets their stock and a pull keeps it.
    QCOMPARE(b.value("updated_at").toString(), QStringLiteral("2026-05-06T07:08:09.010"));
    QCOMPARE(b.value("is_sync").toInt(), 0);

    const QList<QVariantMap> rows = ledger();
    QCOMPARE(rows.size(), 1);
    const QVariantMap r = rows.first();
    // The ledger id must parse as a UUID and be a random (version 4) one.
    QVERIFY(!QUuid::fromString(r.value("id").toString()).isNull());
    QCOMPARE(QUuid::fromString(r.value("id").toString()).version(), QUuid::Random);
    QCOMPARE(r.value("id_barang").toString(), QStringLiteral("B1"));
    QCOMPARE(r.value("jenis_transaksi").toString(), QStringLiteral("OPNAME"));
    QCOMPARE(r.value("qty").toDouble(), qty);
    QCOMPARE(r.value("masuk").toDouble(), masuk);
    QCOMPARE(r.value("keluar").toDouble(), keluar);
    QCOMPARE(r.value("saldo").toDouble(), dihitung);
    QCOMPARE(r.value("keterangan").toString(), keterangan);
    QCOMPARE(r.value("satuan").toString(), QStringLiteral("KG"));
    // The clock is fixed, so computing nowMs again here gives the same number the controller used.
    QCOMPARE(r.value("no_transaksi").toString(), "OPN-" + QString::number(Clock::nowMs()));
    QCOMPARE(r.value("created_at").toString(), QStringLiteral("2026-05-06T07:08:09.010"));
    QCOMPARE(r.value("is_sync").toInt(), 0);
    // The tenant comes from the settings pair, not from the goods row's 'T'.
    QCOMPARE(r.value("id_tenant"), DatabaseHelper::getTenantAndDevice().value("id_tenant"));
    QVERIFY(env.hasSnack("Sukses", "Stok disesuaikan dan diaudit!"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    // Exactly one refresh per successful adjustment.
    QCOMPARE(refreshed, 1);
}

void TestStockController::equalCountWritesNothing()
{
    TestEnv env;
    barang("B1", 10.0);
    StockController c;
    // Stored and counted both 10: no write, no ledger row, and a blue info snack instead of the
    // green one.
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", 10, 10)), StockController::Hasil::TidakBerubah);
    QVERIFY(ledger().isEmpty());
    QVERIFY(env.hasSnack("Info", "Tidak ada perubahan stok."));
    QCOMPARE(env.snacks.last().tone, Tone::Blue);
}

void TestStockController::differenceIsTakenFromTheStoredStock()
{
    TestEnv env;
    barang("B1", 10.0);
    StockController c;
    db().execute("UPDATE table_barang SET stok = 8"); // sold two after the list loaded

    // The list still shows 10 and the shelf holds 10: a real change of +2.
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", 10, 10)), StockController::Hasil::Disesuaikan);
    // The stored 8 is replaced by the count of 10, and the ledger records the +2 against the
    // stored value.
    QCOMPARE(stok("B1").toDouble(), 10.0);
    QCOMPARE(ledger().first().value("masuk").toDouble(), 2.0);
    QCOMPARE(ledger().first().value("keterangan").toString(), QStringLiteral("Penyesuaian Plus (Ditemukan)"));

    // The list shows 8 while 10 are stored and 9 are counted: one went missing.
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", 8, 9)), StockController::Hasil::Disesuaikan);
    // Two ledger rows exist now, so the second is picked by its saldo. Stored 10 and counted 9
    // give keluar 1, where the shown 8 would have given +1.
    const QVariantMap r = db().rawQuery("SELECT * FROM table_riwayat_stok WHERE saldo = 9").first();
    QCOMPARE(r.value("keluar").toDouble(), 1.0);
    QCOMPARE(r.value("qty").toDouble(), 1.0);

    // Counted what is stored, whatever the list showed: nothing to write.
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", 3, 9)), StockController::Hasil::TidakBerubah);
    // The third call wrote no row, so the count stays at two.
    QCOMPARE(ledger().size(), 2);
}

// Cases for the typed count: a comma works as the decimal mark, surrounding blanks are ignored and
// a minus sign is kept, while empty text, letters, "inf" and "nan" are rejected.
void TestStockController::typedCountIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "2,5" << true << 2.5;
    QTest::newRow("point") << "2.5" << true << 2.5;
    QTest::newRow("blanks") << "  7 " << true << 7.0;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("infinite") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
}

void TestStockController::typedCountIsRead()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // An empty optional means the text was rejected, so the value is compared only for valid rows.
    const std::optional<double> got = StockController::bacaStokFisik(text);
    QCOMPARE(bool(got), valid);
    if (valid)
        QCOMPARE(*got, value);
}

void TestStockController::failureLeavesStockAndLedgerAlone()
{
    TestEnv env;
    barang("B1", 10.0);
    StockController c;
    // hookUji sees each SQL statement PenulisLatar runs; throwing on the ledger insert makes the
    // write fail, and the checks below expect the stock update to be undone with it.
    PenulisLatar::instance().hookUji = [](const QString &sql) {
        if (sql.startsWith("INSERT INTO table_riwayat_stok"))
            throw DbError("disk penuh");
    };
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("B1", "KG", 10, 7)), StockController::Hasil::Gagal);
    // Cleared straight after the call so a failing comparison below cannot leave it set for later
    // tests.
    PenulisLatar::instance().hookUji = nullptr;
    QCOMPARE(stok("B1").toDouble(), 10.0);
    QVERIFY(ledger().isEmpty());
    // The error snack is the fixed prefix followed by the DbError text.
    QVERIFY(env.hasSnack("Error", "Gagal menyesuaikan stok: disk penuh"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

void TestStockController::unknownGoodsReportAnError()
{
    TestEnv env;
    StockController c;
    // No goods row exists at all; only the message prefix is pinned, not the text of the error
    // that follows it.
    QCOMPARE(QCoro::waitFor(c.updateStockOpname("NOPE", "KG", 1, 2)), StockController::Hasil::Gagal);
    QVERIFY(ledger().isEmpty());
    QCOMPARE(env.snacks.size(), 1);
    QVERIFY(env.snacks.first().message.startsWith("Gagal menyesuaikan stok: "));
}

// No widgets are needed, so the test runs without a GUI application; the moc include is required
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestStockController)
#include "test_stock_controller.moc"
