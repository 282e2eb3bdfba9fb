// The long writers (the goods import, a pairing's copy, the cloud download of the master data)
// take the file's write lock only to insert what they have prepared: a till's sale committed
// while one of them prepares goes in at once, on a connection that does not wait at all, and
// the long write still ends whole.
#include "../../data/xlsx/xlsx_writer.h"
#include "../../features/lan_client/lan_fake_master.h"
#include "../../features/sync/cloud_fixture.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "core/security/pin_hash.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan_client/controllers/salin_pairing.h"
#include "features/product/controllers/excel_import_helper.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QtTest>
#include <mutex>
#include <sqlite3.h>

using namespace CloudFixture;

namespace {

constexpr int kGoods = 300;

// A till's sale with its line, committed in one transaction on a connection of its own that
// never waits for a lock: it goes in only while no other connection holds the write lock.
QString saleWithoutWaiting(const QString &path, const QString &id)
{
    Database till;
    try {
        till.open(path);
        DatabaseHelper::configure(till);
        sqlite3_busy_timeout(till.handle(), 0);
        till.transaction([&] {
            till.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                        "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, "
                                        "created_at, is_sync) VALUES (?, 't', 'd', ?, '2026-12-15T10:00:00.000', "
                                        "'Sari', 1, 1, 5000, 5000, 0, '2026-12-15T10:00:00.000', 0)"),
                         {id, QStringLiteral("TRX-") + id});
            till.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                        "id_barang, qty, satuan, harga_jual, harga_modal, subtotal, is_sync) VALUES "
                                        "(?, 't', 'd', ?, 'b1', 1, 'PCS', 5000, 4000, 5000, 0)"),
                         {id + QStringLiteral("-1"), id});
        });
        return {};
    } catch (const DbError &e) {
        return e.message();
    }
}

// Goods as a master or a branch in the cloud holds them: each with a unit and a price.
void fillGoods(int n)
{
    db().transaction([&] {
        for (int i = 0; i < n; ++i) {
            const QString b = QStringLiteral("g%1").arg(i);
            db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, "
                         "stok, harga_modal, is_sync) VALUES (?, 't', 'd', ?, ?, 'PCS', 10, 700, 1)",
                         {b, QStringLiteral("899%1").arg(i), QStringLiteral("Barang %1").arg(i)});
            db().execute("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                         "faktor_konversi, barcode, is_sync) VALUES (?, 't', 'd', ?, 'DUS', 12, ?, 1)",
                         {b + "k", b, QStringLiteral("77%1").arg(i)});
            db().execute("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, "
                         "min_qty, harga_jual, is_sync) VALUES (?, 't', 'd', ?, ?, 'ECER', 1, 1000, 1)",
                         {b + "h", b, b + "k"});
        }
    });
}

// The goods import of a workbook of kGoods rows, through its real action.
bool runImport(TestEnv &env)
{
    xlsxfix::Workbook wb;
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < kGoods; ++i)
        rows << xlsxfix::Row{
            QStringLiteral("K%1").arg(i), "Barang", "pcs", xlsxfix::num(1), xlsxfix::num(2), xlsxfix::num(3)};
    wb.sheet("Barang", rows);
    const QString path = env.path(QStringLiteral("barang.xlsx"));
    if (!wb.save(path))
        return false;
    env.dialogs.fileAnswers << path;
    QCoro::waitFor(ExcelImportHelper::importExcelBarang());
    return count("table_barang") == kGoods && count("table_harga") == kGoods;
}

// A pairing's copy of a master's answer (the real master's for this same file) over loopback.
bool runPairingCopy(TestEnv &)
{
    db().execute("UPDATE users SET pin = ? WHERE role = 'OWNER'", {PinHash::hash(QStringLiteral("2468"), 1000)});
    fillGoods(kGoods);
    const QByteArray answer = LanRoutes::handlePing(BentukPing::deflate).body;
    db().execute("DELETE FROM table_harga");
    db().execute("DELETE FROM table_kemasan");
    db().execute("DELETE FROM table_barang");
    FakeMaster master;
    master.jawab = [&](const FakePermintaan &) { return FakeBalasan{200, answer, false, "deflate"}; };
    SalinPairing copy(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(master.port())), QStringLiteral("4321"),
                      10000);
    QSignalSpy done(&copy, &SalinPairing::selesai);
    if (!done.wait(60000))
        return false;
    return copy.hasil().jenis == HasilSalinPairing::Jenis::sukses && count("table_barang") == kGoods &&
           count("table_harga") == kGoods;
}

// The cloud download of a branch's master data, confirmed, over loopback.
bool runCloudDownload(TestEnv &env)
{
    setPair();
    fillGoods(kGoods);
    QJsonArray barang, kemasan, harga;
    for (int i = 0; i < kGoods; ++i) {
        const QString b = QStringLiteral("c%1").arg(i);
        barang << QJsonObject{
            {"id", b},   {"kode_item", "K-" + b}, {"nama_barang", "Cloud " + b}, {"satuan_dasar", "PCS"},
            {"stok", 5}, {"harga_modal", 900}};
        kemasan << QJsonObject{{"id", b + "k"}, {"id_barang", b}, {"nama_kemasan", "DUS"}, {"faktor_konversi", 12}};
        harga << QJsonObject{{"id", b + "h"}, {"id_barang", b},    {"id_kemasan", b + "k"}, {"tipe_pelanggan", "ECER"},
                             {"min_qty", 1},  {"harga_jual", 1500}};
    }
    FakeCloud cloud;
    cloud.answer.body = FakeCloud::json(QJsonObject{
        {"status", "success"},
        {"data", QJsonObject{{"barang", barang}, {"kemasan", kemasan}, {"harga", harga}, {"member", QJsonArray{}}}}});
    env.dialogs.confirmAnswers << true;
    SyncController *c = controller(cloud.base(), 10000);
    if (!runToEnd(c, [&] { c->downloadMasterData(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("1")); }))
        return false;
    return count("table_barang") == kGoods &&
           db().scalar("SELECT COUNT(*) FROM table_barang WHERE nama_barang LIKE 'Cloud %'").toInt() == kGoods;
}

using Run = bool (*)(TestEnv &);

} // namespace

Q_DECLARE_METATYPE(Run)

class TestLongWriterLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        TahapTulis::hookUntukUji() = nullptr;
        TahapTulis::hookBatchUntukUji() = nullptr;
        TulisBertahap::setBarisPerBatchUntukUji(0);
    }

    void saleDuringPreparationGoesIn_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<Run>("run");
        QTest::newRow("goods import") << "impor" << Run(runImport);
        QTest::newRow("pairing copy") << "pairing" << Run(runPairingCopy);
        QTest::newRow("cloud download") << "download" << Run(runCloudDownload);
    }
    void saleDuringPreparationGoesIn()
    {
        QFETCH(QString, writer);
        QFETCH(Run, run);
        TestEnv env;
        const QString path = db().path();
        QStringList seen, failures;
        TahapTulis::hookUntukUji() = [&](const char *penulis) {
            seen << QString::fromLatin1(penulis);
            const QString why = saleWithoutWaiting(path, QStringLiteral("jual-%1").arg(seen.size()));
            if (!why.isEmpty())
                failures << why;
        };

        QVERIFY(run(env));

        QCOMPARE(seen, QStringList{writer});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE id = 'jual-1'").toInt(), 1);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_detail_transaksi WHERE id_transaksi = 'jual-1'").toInt(), 1);
    }

    // While they write, the long writers hold the file's write lock for one batch at a time: a
    // sale given to the background writer after their first batch goes in before their next,
    // on a connection that does not wait at all.
    void saleBetweenBatchesGoesIn_data() { saleDuringPreparationGoesIn_data(); }
    void saleBetweenBatchesGoesIn()
    {
        QFETCH(QString, writer);
        QFETCH(Run, run);
        TestEnv env;
        TulisBertahap::setBarisPerBatchUntukUji(kGoods / 3);
        const QString path = db().path();
        std::mutex lock;
        QStringList order;
        QString failure = QStringLiteral("no batch");
        TahapTulis::hookBatchUntukUji() = [&](const char *penulis, int) {
            std::lock_guard g(lock);
            order << QString::fromLatin1(penulis);
            if (order.size() != 1)
                return;
            // Runs on the writer's thread after this batch, before the writer is given its next.
            PenulisLatar::instance().jalankanSaatLuang([&, path] {
                const QString why = saleWithoutWaiting(path, QStringLiteral("antara"));
                std::lock_guard g2(lock);
                failure = why;
                order << QStringLiteral("sale");
            });
        };

        QVERIFY(run(env));

        std::lock_guard g(lock);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const qsizetype sale = order.indexOf(QStringLiteral("sale"));
        QVERIFY2(sale > 0 && order.lastIndexOf(writer) > sale, qPrintable(order.join(',')));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE id = 'antara'").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLongWriterLock)
#include "test_long_writer_lock.moc"
