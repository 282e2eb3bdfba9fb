// The data pull of a branch's goods, units, prices and customers, replacing this PC's rows.
#include "cloud_fixture.h"
#include "core/database/jaga_jendela.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "test_env.h"

#include <QJsonArray>
#include <QSemaphore>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace CloudFixture;

namespace {
// kShop and kBranch are the ids typed into the pull, kept apart from the fixture's kToko/kCabang
// pair. After a successful pull they become the settings row's id_tenant and id_device, so every
// later check can tell the typed pair from this PC's earlier one.
const QString kShop = QStringLiteral("6285700002222");
const QString kBranch = QStringLiteral("6285700002222-CABANG2");

// The cloud sends its rows with id_toko/id_cabang and is_sync 0. successReplacesTheFourTables
// expects them stored as id_tenant/id_device with is_sync 1. It compares stok 24 and harga_modal
// 2500.5 to show that numbers, including a fraction, arrive unchanged.
QJsonObject goodsRow(const QString &id, const QString &nama)
{
    return QJsonObject{{"id", id},
                       {"id_toko", kShop},
                       {"id_cabang", kBranch},
                       {"kode_item", "K-" + id},
                       {"nama_barang", nama},
                       {"satuan_dasar", "PCS"},
                       {"stok", 24},
                       {"harga_modal", 2500.5},
                       {"is_sync", 0},
                       {"server_created_at", "2026-12-01 08:00:00"}};
}

QJsonObject answerWith(const QJsonObject &data)
{
    // This is the envelope a pull accepts. A "success" status without a "data" key is still a
    // failure (failedPullsChangeNothing, "success without data").
    return QJsonObject{{"status", "success"}, {"message", "ok"}, {"data", data}};
}

// A full branch: two goods, a unit with a barcode, prices with every form of "no unit", a customer.
QJsonObject branchData()
{
    QJsonArray harga;
    // The five prices all point at goods b1 and differ only in how id_kemasan arrives: a real unit
    // id, JSON null, the text "null", an empty string, or no key at all. Only h-unit may keep a
    // unit; the other four must be stored as NULL.
    const QList<QPair<QString, QJsonValue>> units{{"h-unit", QJsonValue("k1")},
                                                  {"h-null", QJsonValue(QJsonValue::Null)},
                                                  {"h-text", QJsonValue("null")},
                                                  {"h-empty", QJsonValue("")},
                                                  {"h-missing", QJsonValue(QJsonValue::Undefined)}};
    for (const auto &[id, unit] : units) {
        QJsonObject h{{"id", id},      {"id_barang", "b1"},  {"tipe_pelanggan", "GROSIR"},
                      {"min_qty", 10}, {"harga_jual", 9500}, {"id_toko", kShop}};
        // An Undefined value stands for "no key", so the insert is skipped rather than writing the
        // value.
        if (!unit.isUndefined())
            h.insert("id_kemasan", unit);
        harga << h;
    }
    // b1 is also a row in localShop, so the pull overwrites an existing id rather than only adding
    // one. The member's no_wa is a JSON number here, and it must come back as the text "628155".
    return QJsonObject{
        {"barang", QJsonArray{goodsRow("b1", "Beras 5kg"), goodsRow("b2", "Minyak 1L")}},
        {"kemasan", QJsonArray{QJsonObject{{"id", "k1"},
                                           {"id_barang", "b1"},
                                           {"nama_kemasan", "KARUNG"},
                                           {"faktor_konversi", 5},
                                           {"barcode", "8991234"},
                                           {"id_cabang", kBranch}}}},
        {"harga", harga},
        {"member", QJsonArray{QJsonObject{{"id", "m9"},
                                          {"no_wa", 628155},
                                          {"nama_member", "Pak Darto"},
                                          {"kategori_member", "GROSIR"},
                                          {"poin_member", 12},
                                          {"kasbon_member", 5000},
                                          {"id_toko", kShop}}}},
    };
}

// This PC before the pull, all of it uploaded already: its own goods with a stock ledger and a
// purchase, and a customer.
void localShop()
{
    // Every row here passes 1 as its final argument, which the header above calls "uploaded
    // already". That makes every row one the pull may replace, except the stock ledger line.
    setPair();
    // old-1 and its unit, price and customer are absent from branchData(). A successful pull drops
    // them, so table_barang ends with exactly b1 and b2.
    barang(QStringLiteral("old-1"), 1);
    barang(QStringLiteral("b1"), 1); // also in the cloud's answer
    kemasan(QStringLiteral("old-k"), QStringLiteral("old-1"), 1);
    harga(QStringLiteral("old-h"), QStringLiteral("old-1"), QVariant(), 1);
    member(QStringLiteral("old-m"), QStringLiteral("0811"), 1);
    // The ledger row names b1, and successReplacesTheFourTables counts it still there afterwards.
    // The pull replaces the four master tables, not this history.
    db().execute("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, jenis_transaksi, satuan) "
                 "VALUES ('r1', 't', 'd', 'b1', 'PEMBELIAN', 'PCS')");
}

// Two snapshots are equal only if every table listed in snapshot() has the same rows with the same
// values in the same rowid order. Any insert, delete or edit breaks the equality.
struct Snapshot {
    QList<QVariantMap> rows;
    bool operator==(const Snapshot &o) const { return rows == o.rows; }
};

// Where each step of a download ran: "jendela" on the window's thread; "latar" off it, while
// the window went on turning (a call posted to it meanwhile came back).
struct WhereStepsRan {
    // note() may run on a worker thread while the test thread reads steps after runToEnd, so each
    // append is done under this mutex.
    std::mutex lock;
    QStringList steps;
    void note(const QString &step)
    {
        // On the window's thread the step is simply "jendela". Off it, note posts a no-op to
        // qApp's event queue and waits up to kAnswerArrives for it to run. If it runs, the window
        // was still processing events while this step ran, giving "latar". If it does not, the
        // note says the window was not turning.
        QString where = QStringLiteral("jendela");
        if (!JagaJendela::diJendela()) {
            // The semaphore is shared with the queued lambda, so a release that comes after
            // tryAcquire has timed out still touches a live object.
            auto turned = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                qApp, [turned] { turned->release(); }, Qt::QueuedConnection);
            where = turned->tryAcquire(1, kAnswerArrives) ? QStringLiteral("latar")
                                                          : QStringLiteral("latar, jendela tidak berputar");
        }
        // Only the append is locked. The wait above must not hold the mutex, or a second step on
        // another thread would be held up by the first one's probe.
        const std::lock_guard g(lock);
        steps << step + QLatin1Char(':') + where;
    }
};

Snapshot snapshot()
{
    Snapshot s;
    // table_pengaturan is included, so a failed or declined pull must also leave the settings
    // row's ids as they were, not only the goods tables.
    for (const char *t :
         {"table_pengaturan", "table_barang", "table_kemasan", "table_harga", "table_member", "table_riwayat_stok"})
        s.rows += db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
    return s;
}
} // namespace

class TestCloudMasterDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // The hooks capture locals of a test by reference (WhereStepsRan ran). They are cleared
        // after every test function so none outlives its test, and a batch size of 0 brings back
        // the program's own batches.
        SyncController::hookJawabanDibacaUntukUji() = nullptr;
        TahapTulis::hookUntukUji() = nullptr;
        TulisBertahap::setBarisPerBatchUntukUji(0);
    }

    void withoutAddressNothingIsAsked()
    {
        TestEnv env;
        localShop();
        const Snapshot before = snapshot();
        // With an empty address the call fails at once without runToEnd. The red snack is already
        // there when downloadMasterData returns, and no row changed.
        SyncController *c = controller(QString());
        c->downloadMasterData(kBranch, kShop, QStringLiteral("1234"));
        QCOMPARE(env.snackTexts(), QStringList{"Koneksi Gagal|Gagal menarik data dari server."});
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QVERIFY(!c->isSyncing.get());
        QVERIFY(snapshot() == before);
    }

    // Which ids are sent, and where the settings row's ids end up after a successful pull.
    void idsSent_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("sentShop");
        QTest::addColumn<QString>("sentBranch");
        // Rows give what is typed (device, tenant) and what must be sent. Surrounding spaces are
        // trimmed. An empty branch or a blank shop falls back to this PC's pair, kToko/kCabang,
        // ignoring the other typed value, as in "branch empty".
        QTest::newRow("both typed") << kBranch << kShop << kShop << kBranch;
        QTest::newRow("typed with spaces") << " " + kBranch + " " << kShop + " " << kShop << kBranch;
        QTest::newRow("branch empty: this PC's pair, typed shop unused") << "" << kShop << kToko << kCabang;
        QTest::newRow("shop empty") << kBranch << "  " << kToko << kCabang;
    }
    void idsSent()
    {
        QFETCH(QString, device);
        QFETCH(QString, tenant);
        QFETCH(QString, sentShop);
        QFETCH(QString, sentBranch);
        TestEnv env;
        FakeCloud cloud;
        // An empty data object makes a pull that succeeds without rows. The checks here are only
        // about the request and the ids.
        cloud.answer.body = FakeCloud::json(answerWith(QJsonObject{}));
        localShop();
        // The pull asks before replacing, and this queues a "yes" for that one question.
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());

        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(device, tenant, QStringLiteral("0042")); }));

        QCOMPARE(cloud.requests.size(), 1);
        const FakeCloud::Request &r = cloud.requests.first();
        QCOMPARE(r.path, QByteArray("/api_download_master.php"));
        QCOMPARE(r.contentType, QByteArray("application/json"));
        // The body is compared byte for byte, key order included. "0042" must go as a string so
        // its leading zeros survive.
        QCOMPARE(r.body, QStringLiteral(R"({"id_toko":"%1","id_cabang":"%2","pin_pairing":"0042"})")
                             .arg(sentShop, sentBranch)
                             .toUtf8());
        // After success the settings row carries exactly the ids that were sent. In the fallback
        // rows this means kToko/kCabang stay put.
        const QVariantMap pair = DatabaseHelper::getTenantAndDevice();
        QCOMPARE(pair.value("id_tenant").toString(), sentShop);
        QCOMPARE(pair.value("id_device").toString(), sentBranch);
        QCOMPARE(env.snackTexts(), (QStringList{"Menyambungkan...|Memverifikasi PIN & Menarik data...",
                                                "Berhasil|Verifikasi sukses! Data Cabang siap digunakan."}));
        // The progress snack is orange and the result green.
        QCOMPARE(env.snacks[0].tone, Tone::Orange);
        QCOMPARE(env.snacks[1].tone, Tone::Green);
    }

    void successReplacesTheFourTables()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.body = FakeCloud::json(answerWith(branchData()));
        localShop();
        // A purchase line that holds an old good back, in a table of an older shape.
        db().execute("DROP TABLE IF EXISTS table_pembelian_detail");
        // This table is recreated with ON DELETE RESTRICT and a line that names old-1, a good the
        // cloud does not send. The test expects the pull to succeed anyway, old-1 gone (only b1
        // and b2 remain) while pd1 stays, and foreign_keys back on at the end (checked below).
        db().execute("CREATE TABLE table_pembelian_detail (id TEXT PRIMARY KEY, id_barang TEXT NOT NULL, "
                     "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE RESTRICT)");
        db().execute("INSERT INTO table_pembelian_detail (id, id_barang) VALUES ('pd1', 'old-1')");
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());

        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));

        // Ordering by id puts b1 before b2, so goods[0] is b1.
        const QList<QVariantMap> goods = db().rawQuery("SELECT * FROM table_barang ORDER BY id");
        QCOMPARE(goods.size(), 2);
        QCOMPARE(goods[0]["id"].toString(), QStringLiteral("b1"));
        QCOMPARE(goods[0]["nama_barang"].toString(), QStringLiteral("Beras 5kg"));
        QCOMPARE(goods[0]["stok"].toDouble(), 24.0);
        QCOMPARE(goods[0]["harga_modal"].toDouble(), 2500.5);
        // id_tenant and id_device come from the cloud's id_toko/id_cabang, and is_sync is 1
        // although the cloud sent 0. The pulled rows count as already uploaded.
        QCOMPARE(goods[0]["id_tenant"].toString(), kShop);
        QCOMPARE(goods[0]["id_device"].toString(), kBranch);
        QCOMPARE(goods[0]["is_sync"].toInt(), 1);
        QCOMPARE(goods[0]["tipe_item"].toString(), QStringLiteral("RETAIL")); // absent: the column's default

        const QList<QVariantMap> units = db().rawQuery("SELECT * FROM table_kemasan");
        QCOMPARE(units.size(), 1);
        // The unit keeps the barcode the cloud sent.
        QCOMPARE(units[0]["barcode"].toString(), QStringLiteral("8991234")); // the cloud's own barcode
        QCOMPARE(units[0]["id_device"].toString(), kBranch);

        const QList<QVariantMap> prices = db().rawQuery("SELECT id, id_kemasan, id_tenant, is_sync FROM table_harga");
        QCOMPARE(prices.size(), 5);
        for (const QVariantMap &p : prices) {
            // For each of the five prices, id_kemasan is NULL unless the id is h-unit. So null,
            // "null", "" and an absent key all end the same way.
            QCOMPARE(p["id_kemasan"].isNull(), p["id"].toString() != QLatin1String("h-unit"));
            QCOMPARE(p["id_tenant"].toString(), kShop);
            QCOMPARE(p["is_sync"].toInt(), 1);
        }

        const QList<QVariantMap> members = db().rawQuery("SELECT * FROM table_member");
        QCOMPARE(members.size(), 1);
        // The number 628155 is read back as the text "628155".
        QCOMPARE(members[0]["no_wa"].toString(), QStringLiteral("628155"));
        QCOMPARE(members[0]["poin_member"].toLongLong(), 12);
        QCOMPARE(members[0]["id_device"].toString(), kBranch);

        // The shop's history of those goods stays.
        QCOMPARE(count("table_riwayat_stok"), 1);
        QCOMPARE(count("table_pembelian_detail"), 1);
        QCOMPARE(db().scalar("PRAGMA foreign_keys").toInt(), 1);
        QVERIFY(!c->isSyncing.get());
    }

    void emptyDataEmptiesTheTables_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Three ways of saying "no rows": an object without the lists, an empty array where an
        // object is expected, and explicit nulls. Each must succeed and leave the four tables
        // empty.
        QTest::newRow("object without lists") << QByteArray("{}");
        QTest::newRow("empty map written as list") << QByteArray("[]");
        QTest::newRow("null lists") << QByteArray(R"({"barang":null,"kemasan":null,"harga":null,"member":null})");
    }
    void emptyDataEmptiesTheTables()
    {
        QFETCH(QByteArray, data);
        TestEnv env;
        FakeCloud cloud;
        // This body has no "message" key, so a missing message does not stop success.
        cloud.answer.body = R"({"status":"success","data":)" + data + "}";
        localShop();
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));
        // All four tables end with zero rows, so even localShop's uploaded rows are removed when
        // the cloud sends none.
        for (const char *t : {"table_barang", "table_kemasan", "table_harga", "table_member"})
            QCOMPARE(count(t), 0);
    }

    // Every answer short of a whole success leaves this PC exactly as it was.
    void failedPullsChangeNothing_data()
    {
        // hang makes the cloud give no answer. logged says whether a "Gagal download master"
        // warning must reach the console. Refusals with their own "Gagal|" text (PIN refused, HTTP
        // 500) are not logged; every koneksi row is.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("lastSnack");
        QTest::addColumn<bool>("logged");
        const QString koneksi = QStringLiteral("Koneksi Gagal|Gagal menarik data dari server.");

        // Only the second goods row loses nama_barang. The whole pull must still fail, so rows
        // that could be written (b1) are not written either.
        QJsonObject noName = branchData();
        QJsonArray goods = noName["barang"].toArray();
        QJsonObject broken = goods[1].toObject();
        broken.remove("nama_barang");
        goods[1] = broken;
        noName["barang"] = goods;

        // The unit points at goods the answer does not contain.
        QJsonObject orphanUnit = branchData();
        QJsonArray units = orphanUnit["kemasan"].toArray();
        QJsonObject orphan = units[0].toObject();
        orphan["id_barang"] = "tidak-ada";
        units[0] = orphan;
        orphanUnit["kemasan"] = units;

        QJsonObject notAList = branchData();
        // member is a string where a list belongs.
        notAList["member"] = "semua";

        QJsonObject notARow = branchData();
        // harga is a list, but its only item is a number, not a row object.
        notARow["harga"] = QJsonArray{42};

        QTest::newRow("PIN refused") << 200 << QByteArray(R"({"status":"error","message":"PIN salah"})") << false
                                     << "Gagal|PIN salah" << false;
        // A 500 fails even though its body is a full, well-formed success answer.
        QTest::newRow("HTTP 500") << 500 << FakeCloud::json(answerWith(branchData())) << false
                                  << "Gagal|Data tidak ditarik: server Cloud menjawab HTTP 500. Data di PC ini tidak "
                                     "diubah."
                                  << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<br><b>Fatal error</b>") << false << koneksi << true;
        QTest::newRow("success without data")
            << 200 << QByteArray(R"({"status":"success","message":"ok"})") << false << koneksi << true;
        QTest::newRow("a goods row that cannot be written")
            << 200 << FakeCloud::json(answerWith(noName)) << false << koneksi << true;
        QTest::newRow("a unit of goods not sent")
            << 200 << FakeCloud::json(answerWith(orphanUnit)) << false << koneksi << true;
        QTest::newRow("a list that is no list")
            << 200 << FakeCloud::json(answerWith(notAList)) << false << koneksi << true;
        QTest::newRow("a row that is no object")
            << 200 << FakeCloud::json(answerWith(notARow)) << false << koneksi << true;
        // This row sends nothing back; controller gets kNoAnswer instead of kAnswerArrives for it
        // below.
        QTest::newRow("no answer in time") << 200 << QByteArray() << true << koneksi << true;
    }
    void failedPullsChangeNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(QString, lastSnack);
        QFETCH(bool, logged);
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.status = status;
        cloud.answer.body = body;
        cloud.answer.hang = hang;
        localShop();
        const Snapshot before = snapshot();
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base(), hang ? kNoAnswer : kAnswerArrives);

        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));

        // Whatever the failure, all six tables, the settings row included, are exactly as before.
        QVERIFY(snapshot() == before);
        QCOMPARE(env.snackTexts().last(), lastSnack);
        // A run that showed only one snack expects it orange. When there is more than one, the
        // last must be red.
        QCOMPARE(env.snacks.last().tone, env.snacks.size() > 1 ? Tone::Red : Tone::Orange);
        if (lastSnack.startsWith("Gagal|"))
            QCOMPARE(env.snacks.last().durationMs, 4000);
        bool sawLog = false;
        // Any console line with the warning prefix counts, so sawLog ends true if at least one
        // does.
        for (const QString &l : env.console)
            sawLog = sawLog || l.startsWith(QStringLiteral("⚠️ [Sync] Gagal download master: "));
        QCOMPARE(sawLog, logged);
        // foreign_keys is 1 again even after a failed pull.
        QCOMPARE(db().scalar("PRAGMA foreign_keys").toInt(), 1);
        QVERIFY(!c->isSyncing.get());
    }

    void unreachableServiceShowsKoneksiGagal()
    {
        TestEnv env;
        localShop();
        const Snapshot before = snapshot();
        // Nothing listens at deadBase. No confirm answer is queued, since no answer ever arrives
        // to ask about.
        SyncController *c = controller(FakeCloud::deadBase());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Koneksi Gagal|Gagal menarik data dari server."));
        QVERIFY(snapshot() == before);
    }

    // Rows edited here and not yet uploaded, unit barcodes the cloud lacks, and customers'
    // credit and points survive the replace; so do unsent sales, under the new shop id.
    void keepsWhatIsOnlyHere()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        barang(QStringLiteral("b1"), 1);
        // b-edit is unsent (0), so its local name "Barang b-edit" must win over the cloud's "Nama
        // dari Cloud". b-gone is uploaded and absent from the answer, so it is deleted.
        barang(QStringLiteral("b-edit"), 0); // edited here, not yet uploaded
        barang(QStringLiteral("b-gone"), 1);
        // The cloud's k1 row below has no barcode. The local barcode 899001 must remain.
        kemasan(QStringLiteral("k1"), QStringLiteral("b1"), 1); // barcode 899001
        member(QStringLiteral("m9"), QStringLiteral("0812"), 1);
        member(QStringLiteral("m-new"), QStringLiteral("0813"), 0);
        member(QStringLiteral("m-debt"), QStringLiteral("0814"), 1);
        // The cloud's m9 carries no kasbon_member or poin_member. The local 105000 and 7 must
        // survive the replace.
        db().execute("UPDATE table_member SET kasbon_member = 105000, poin_member = 7 WHERE id = 'm9'");
        // m-new is unsent. m-debt is uploaded but absent from the cloud, yet its credit of 20000
        // is still there afterwards, so it is neither deleted nor counted among the rows to be
        // deleted.
        db().execute("UPDATE table_member SET kasbon_member = 20000 WHERE id IN ('m-new', 'm-debt')");
        // The sale s-unsent and its line l-unsent belong to the old pair. After the pull they must
        // carry kShop, and the following upload must mark s-unsent sent.
        sale(QStringLiteral("s-unsent"));
        line(QStringLiteral("l-unsent"), QStringLiteral("s-unsent"));

        QJsonObject goodsEdit = goodsRow("b-edit", "Nama dari Cloud");
        QJsonObject data{
            {"barang", QJsonArray{goodsRow("b1", "Beras 5kg"), goodsEdit}},
            {"kemasan", QJsonArray{QJsonObject{
                            {"id", "k1"}, {"id_barang", "b1"}, {"nama_kemasan", "BOX"}, {"faktor_konversi", 12}}}},
            {"member",
             QJsonArray{QJsonObject{
                 {"id", "m9"}, {"no_wa", "0812"}, {"nama_member", "Bu Tini"}, {"kategori_member", "WARUNG"}}}},
        };
        cloud.answer.body = FakeCloud::json(answerWith(data));
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));

        // The question named what goes and what stays.
        QCOMPARE(env.dialogs.log, QStringList{"confirm:Ganti Data Master?"});
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString asked = env.dialogs.messages.first();
        // The counts are the answer's list sizes: two goods, one unit, no harga key (hence 0), one
        // member.
        QVERIFY2(asked.contains("2 barang, 1 kemasan, 0 harga, 1 member"), qPrintable(asked));
        // The two unsent rows are b-edit and m-new. The one row to delete is b-gone.
        QVERIFY2(asked.contains("2 baris di PC ini belum di-upload dan tetap disimpan"), qPrintable(asked));
        QVERIFY2(asked.contains("1 baris di PC ini tidak ada di Cloud dan akan dihapus"), qPrintable(asked));

        QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = 'b-edit'").toString(),
                 QStringLiteral("Barang b-edit"));
        QCOMPARE(isSyncOf("table_barang", "b-edit").toInt(), 0);
        QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = 'b1'").toString(),
                 QStringLiteral("Beras 5kg"));
        QCOMPARE(count("table_barang"), 2); // b-gone, uploaded and not in the cloud, went
        QCOMPARE(db().scalar("SELECT barcode FROM table_kemasan WHERE id = 'k1'").toString(), QStringLiteral("899001"));
        QCOMPARE(db().scalar("SELECT kasbon_member FROM table_member WHERE id = 'm9'").toDouble(), 105000.0);
        QCOMPARE(db().scalar("SELECT poin_member FROM table_member WHERE id = 'm9'").toInt(), 7);
        QCOMPARE(db().scalar("SELECT kasbon_member FROM table_member WHERE id = 'm-new'").toDouble(), 20000.0);
        QCOMPARE(db().scalar("SELECT kasbon_member FROM table_member WHERE id = 'm-debt'").toDouble(), 20000.0);

        // The unsent sale follows the PC to its new shop id, so the next upload takes it.
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_transaksi WHERE id = 's-unsent'").toString(), kShop);
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_detail_transaksi WHERE id = 'l-unsent'").toString(), kShop);
        env.snacks.clear();
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        QCOMPARE(isSyncOf("table_transaksi", "s-unsent").toInt(), 1);
    }

    // An uploaded row that a row not yet uploaded names stays: goods under an unsent unit or
    // price, a unit under an unsent price. The rest of what the cloud lacks goes, in one batch or
    // in many small ones.
    void keepsUploadedRowsThatUnsentRowsName_data()
    {
        // 0 leaves the program's batch size. 2 forces the 13 deletions below through several small
        // batches.
        QTest::addColumn<int>("rowsPerBatch");
        QTest::newRow("the program's batches") << 0;
        QTest::newRow("batches of 2") << 2;
    }
    void keepsUploadedRowsThatUnsentRowsName()
    {
        QFETCH(int, rowsPerBatch);
        TestEnv env;
        FakeCloud cloud;
        setPair();
        // ku is unsent and names g-unit. hp is unsent and names g-price. hk is unsent and names
        // both g-k and kk. So g-unit, g-price, g-k and kk stay although all four are uploaded and
        // absent from the cloud.
        barang(QStringLiteral("g-unit"), 1);
        kemasan(QStringLiteral("ku"), QStringLiteral("g-unit"), 0);
        barang(QStringLiteral("g-price"), 1);
        harga(QStringLiteral("hp"), QStringLiteral("g-price"), QVariant(), 0);
        barang(QStringLiteral("g-k"), 1);
        kemasan(QStringLiteral("kk"), QStringLiteral("g-k"), 1);
        harga(QStringLiteral("hk"), QStringLiteral("g-k"), QStringLiteral("kk"), 0);
        // g-free, kf and hf are all uploaded and named by no unsent row. With the ten g-gone goods
        // that makes 3 + 10 = 13 deletions, the count the question must report.
        barang(QStringLiteral("g-free"), 1);
        kemasan(QStringLiteral("kf"), QStringLiteral("g-free"), 1);
        harga(QStringLiteral("hf"), QStringLiteral("g-free"), QStringLiteral("kf"), 1);
        for (int i = 0; i < 10; ++i)
            barang(QStringLiteral("g-gone-%1").arg(i), 1);
        cloud.answer.body = FakeCloud::json(answerWith(QJsonObject{{"barang", QJsonArray{goodsRow("c1", "Gula")}}}));
        env.dialogs.confirmAnswers << true;
        TulisBertahap::setBarisPerBatchUntukUji(rowsPerBatch);
        SyncController *c = controller(cloud.base());

        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));

        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString asked = env.dialogs.messages.first();
        // The three unsent rows are ku, hp and hk.
        QVERIFY2(asked.contains("3 baris di PC ini belum di-upload dan tetap disimpan"), qPrintable(asked));
        QVERIFY2(asked.contains("13 baris di PC ini tidak ada di Cloud dan akan dihapus"), qPrintable(asked));
        const auto ids = [](const char *table) {
            QStringList out;
            for (const QVariantMap &r : db().rawQuery(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table)))
                out << r.value("id").toString();
            return out;
        };
        // c1 arrives from the cloud. The other ids are the kept ones traced above, and every
        // g-gone is gone.
        QCOMPARE(ids("table_barang"), (QStringList{"c1", "g-k", "g-price", "g-unit"}));
        QCOMPARE(ids("table_kemasan"), (QStringList{"kk", "ku"}));
        QCOMPARE(ids("table_harga"), (QStringList{"hk", "hp"}));
        // No object named like tulis_bertahap is left in the database after the pull, for either
        // batch size.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tulis_bertahap%'").toInt(), 0);
    }

    // The answer is read, checked and planned, and after the question its rows are converted,
    // off the window's thread: the window goes on turning (a large branch takes seconds). The
    // window's thread only asks.
    void answerReadAndPreparedOffTheWindowsThread_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QStringList>("steps");
        // When confirmed, both reading the answer and preparing its rows run "latar". When
        // declined, the preparing step never runs.
        QTest::newRow("confirmed") << true << QStringList{"dibaca:latar", "disiapkan:latar"};
        QTest::newRow("declined") << false << QStringList{"dibaca:latar"};
    }
    void answerReadAndPreparedOffTheWindowsThread()
    {
        QFETCH(bool, confirmed);
        QFETCH(QStringList, steps);
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.body = FakeCloud::json(answerWith(branchData()));
        localShop();
        env.dialogs.confirmAnswers << confirmed;
        WhereStepsRan ran;
        // The reading hook fires once the answer has been read.
        SyncController::hookJawabanDibacaUntukUji() = [&] { ran.note(QStringLiteral("dibaca")); };
        TahapTulis::hookUntukUji() = [&](const char *penulis) {
            // The write-stage hook reports its writer's name. Only the "download" writer is noted,
            // so any other writer using the same stage adds no step.
            if (QByteArray(penulis) == "download")
                ran.note(QStringLiteral("disiapkan"));
        };
        SyncController *c = controller(cloud.base());

        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));

        QCOMPARE(ran.steps, steps);
        // The question is asked once, on the window's thread, through the dialog stub, whatever
        // the answer.
        QCOMPARE(env.dialogs.log, QStringList{"confirm:Ganti Data Master?"});
        QCOMPARE(env.snackTexts().last(),
                 confirmed ? QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan.")
                           : QStringLiteral("Dibatalkan|Data di PC ini tidak diubah."));
    }

    void declinedReplaceChangesNothing()
    {
        TestEnv env;
        FakeCloud cloud;
        cloud.answer.body = FakeCloud::json(answerWith(branchData()));
        localShop();
        const Snapshot before = snapshot();
        // Queuing "no" answers the replace question.
        env.dialogs.confirmAnswers << false;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QVERIFY(snapshot() == before);
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Dibatalkan|Data di PC ini tidak diubah."));
        QVERIFY(!c->isSyncing.get());
    }

    void pullWaitsForARunningUpload()
    {
        TestEnv env;
        FakeCloud cloud;
        // holdBack keeps the upload's request unanswered until release(), so the controller stays
        // busy with it.
        cloud.answer.holdBack = true;
        localShop();
        sale(QStringLiteral("s1"));
        SyncController *c = controller(cloud.base());
        QSignalSpy done(c, &SyncController::selesai);
        c->uploadTransaksiTertunda();
        QVERIFY(cloud.waitForRequest());
        // While the upload is held, the pull makes no second request, and no snack appears within
        // 100 ms. No confirm answer is queued here.
        c->downloadMasterData(kBranch, kShop, QStringLiteral("1234"));
        QTest::qWait(100);
        QCOMPARE(cloud.requests.size(), 1);
        QVERIFY(env.snacks.isEmpty());
        cloud.release();
        QVERIFY(done.wait(kAnswerArrives));
        // After the upload ends and selesai fires, table_barang still holds localShop's old-1 and
        // b1, so no replace happened.
        QCOMPARE(count("table_barang"), 2); // untouched
    }
};

QTEST_GUILESS_MAIN(TestCloudMasterDownload)
#include "test_cloud_master_download.moc"
