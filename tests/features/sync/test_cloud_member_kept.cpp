// A customer's credit or points changed on this PC outlive a pull of the cloud's older master
// data, whichever path changed them, and go up with the next upload; the question before the
// pull names the customers whose figures it would replace, and the open lists follow the pull.
#include "lan_lewat_server.h"
#include "../member/kredit_fixture.h"
#include "app/feature_wiring.h"
#include "cloud_fixture.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/member/controllers/member_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "posting.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QCoroTask>
#include <QtTest>

using namespace CloudFixture;

namespace {
// kShop is stored as id_tenant on local rows and sent as id_toko in the cloud's rows, and kBranch
// is stored as id_device; both also go to setPair and downloadMasterData, so the pull treats these
// rows as this branch's own.
const QString kShop = QStringLiteral("6285700002222");
const QString kBranch = QStringLiteral("6285700002222-CABANG2");
// Both seeded timestamps use this value, so the later check that Budi's updated_at is greater
// shows the change path stamped him; the check compares the texts, and equal-width texts of this
// form order as their times do.
const QString kOld = QStringLiteral("2026-01-01T00:00:00.000");

// Uploaded customers: Budi owes 20.000 and holds 4 points, Dewi owes 10.000.
void pelanggan(const QString &id, const QString &nama, const QString &noWa, double kasbon, int poin)
{
    // Every seeded customer starts with is_sync 1, as if already uploaded, so a 0 on Budi
    // afterwards can only come from the path under test.
    db().insert(QStringLiteral("table_member"), {{"id", id},
                                                 {"id_tenant", kShop},
                                                 {"id_device", kBranch},
                                                 {"no_wa", noWa},
                                                 {"nama_member", nama},
                                                 {"kategori_member", "ECER"},
                                                 {"kasbon_member", kasbon},
                                                 {"poin_member", poin},
                                                 {"created_at", kOld},
                                                 {"updated_at", kOld},
                                                 {"is_sync", 1}});
}

// The row has the shape the cloud answers with: id_toko in place of the local tenant and device
// ids, and no timestamps.
QJsonObject cloudMember(const QString &id, const QString &nama, const QString &noWa, double kasbon, int poin)
{
    return {{"id", id},         {"id_toko", kShop},         {"no_wa", noWa},      {"nama_member", nama},
            {"kategori_member", "ECER"}, {"kasbon_member", kasbon}, {"poin_member", poin}};
}

// Reads the two figures the test compares before the pull, after it and in the upload.
QVariantMap figures(const QString &id)
{
    return db().rawQuery(QStringLiteral("SELECT kasbon_member, poin_member FROM table_member WHERE id = ?"), {id}).value(0);
}

void drain()
{
    // Five passes of the event loop let work queued by a change run before the test reads any
    // figures or lists.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A client's sale at this master for Budi's number.
void jualClient(double tambah, double potong, qint64 netPoin, const QString &idBaris)
{
    // Items B1 and B2 go onto this master first, because the client's sale from
    // KreditFixture::jualClient is posted against this master's data.
    LanFixture::barang(QStringLiteral("B1"), 50);
    LanFixture::barang(QStringLiteral("B2"), 20);
    const JawabanRute j =
        LanLewatServer::simpanTransaksi(KreditFixture::jualClient("0811", idBaris, tambah, potong, netPoin));
    // Any answer but 200 fails the row, and the route's body is printed as the failure text.
    QVERIFY2(j.status == 200, j.body.constData());
}

// Each path that moves Budi's figures, through its own controller or route.
void ubahBudi(const QString &jalur)
{
    // Each branch must end at its data row's figures, starting from Budi at 20.000 owed and 4
    // points: this branch ends at 70.000 and 9 points.
    if (jalur == QLatin1String("kasir kasbon")) {
        KreditFixture::kasir("budi", 50000, 0, 10000);
        QVERIFY(posting(CheckoutService::instance(), true, 0));
    } else if (jalur == QLatin1String("kasir potong kembalian")) {
        // The data row expects 10.000 owed and points unchanged at 4.
        KreditFixture::kasir("budi", 5000, 15000, 10000);
        QVERIFY(posting(CheckoutService::instance(), false, 10000));
    } else if (jalur == QLatin1String("kasir poin")) {
        // The data row expects kasbon unchanged at 20.000 and points up from 4 to 6.
        KreditFixture::kasir("budi", 20000, 20000, 10000);
        QVERIFY(posting(CheckoutService::instance(), false, 0));
    } else if (jalur == QLatin1String("buku kasbon")) {
        // The debt book pays off Budi's debt using his row as it stands in the database now; the
        // row expects 20.000 to fall to 10.000 with points unchanged.
        KasbonController c;
        c.bayar.set(QStringLiteral("10.000"));
        QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE id = 'budi'")).first(),
                                    20000)));
    } else if (jalur == QLatin1String("client dengan id baris")) {
        // Found by row id "budi": the sale adds 15.000, so 20.000 becomes 35.000 and the 4 points
        // stay.
        jualClient(15000, 0, 0, QStringLiteral("budi"));
    } else if (jalur == QLatin1String("client tanpa id baris")) {
        // No row id, only Budi's number 0811: 5.000 is cut and 4 points taken, so he ends at
        // 15.000 and 0 points.
        jualClient(0, 5000, -4, QString());
    }
    // Every path is drained the same way before the test reads Budi's figures.
    drain();
}
} // namespace

class TestCloudMemberKept : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the figures Budi must have after its path and must still have after the pull.
    void localFiguresSurviveAPull_data()
    {
        QTest::addColumn<QString>("jalur");
        QTest::addColumn<double>("kasbon");
        QTest::addColumn<int>("poin");
        QTest::newRow("kasir kasbon") << "kasir kasbon" << 70000.0 << 9;
        QTest::newRow("kasir potong kembalian") << "kasir potong kembalian" << 10000.0 << 4;
        QTest::newRow("kasir poin") << "kasir poin" << 20000.0 << 6;
        QTest::newRow("buku kasbon") << "buku kasbon" << 10000.0 << 4;
        QTest::newRow("client dengan id baris") << "client dengan id baris" << 35000.0 << 4;
        QTest::newRow("client tanpa id baris") << "client tanpa id baris" << 15000.0 << 0;
    }

    // The cloud still holds Budi's and Dewi's older figures. Budi's changed here and stay;
    // Dewi's were uploaded unchanged and take the cloud's, and the question says so.
    void localFiguresSurviveAPull()
    {
        QFETCH(QString, jalur);
        QFETCH(double, kasbon);
        QFETCH(int, poin);
        TestEnv env;
        // The wiring is installed before pairing and seeding, and the controllers are put in the
        // registry before the pull, so their open lists are live when the pull writes.
        FeatureWiring::install();
        setPair(kShop, kBranch);
        pelanggan(QStringLiteral("budi"), QStringLiteral("Budi"), QStringLiteral("0811"), 20000, 4);
        pelanggan(QStringLiteral("dewi"), QStringLiteral("Dewi L. (cabang)"), QStringLiteral("0812"), 10000, 0);
        auto *buku = Registry::put<KasbonController>();
        auto *daftar = Registry::put<MemberController>();

        // These checks before the pull prove the path worked: Budi is unsent and newer than kOld,
        // while Dewi stays marked sent, so she is the only customer the pull may overwrite.
        ubahBudi(jalur);
        QCOMPARE(figures("budi").value("kasbon_member").toDouble(), kasbon);
        QCOMPARE(figures("budi").value("poin_member").toInt(), poin);
        QCOMPARE(isSyncOf("table_member", "budi").toInt(), 0);
        QVERIFY(db().scalar("SELECT updated_at FROM table_member WHERE id = 'budi'").toString() > kOld);
        QCOMPARE(isSyncOf("table_member", "dewi").toInt(), 1);

        FakeCloud cloud;
        // The cloud still holds Budi's seeded 20.000 and 4 points, and gives Dewi 5.000 and 2
        // points against her local 10.000 and 0.
        cloud.answer.body = FakeCloud::json(QJsonObject{
            {"status", "success"},
            {"message", "ok"},
            {"data", QJsonObject{{"member", QJsonArray{cloudMember("budi", "Budi", "0811", 20000, 4),
                                                       cloudMember("dewi", "Dewi L. (cabang)", "0812", 5000, 2)}}}}});
        // The pull's question is answered yes in advance; the next checks show it was asked
        // exactly once.
        env.dialogs.confirmAnswers << true;
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->downloadMasterData(kBranch, kShop, QStringLiteral("1234")); }));
        QCOMPARE(env.snackTexts().last(), QStringLiteral("Berhasil|Verifikasi sukses! Data Cabang siap digunakan."));
        QCOMPARE(env.dialogs.messages.size(), 1);
        const QString asked = env.dialogs.messages.first();
        // The question counts one customer and shows Dewi's old and new figures: Rp 10.000 → Rp
        // 5.000, poin 0 → 2.
        QVERIFY2(asked.contains(QStringLiteral("Kasbon 1 pelanggan akan diganti dengan data Cloud: Dewi L. (cabang) "
                                               "(Rp 10.000 → Rp 5.000, poin 0 → 2).")),
                 qPrintable(asked));
        QVERIFY2(!asked.contains(QStringLiteral("Budi")), qPrintable(asked));

        // Budi keeps this PC's figures even though the cloud sent 20.000 and 4; Dewi takes the
        // cloud's 5.000.
        QCOMPARE(figures("budi").value("kasbon_member").toDouble(), kasbon);
        QCOMPARE(figures("budi").value("poin_member").toInt(), poin);
        QCOMPARE(figures("dewi").value("kasbon_member").toDouble(), 5000.0);

        // The open lists read the pulled rows.
        const auto kasbonDi = [](const QList<QVariantMap> &rows, const QString &id) {
            // The lookup returns -1 for an id that is not in the list, so a missing row fails the
            // comparison rather than passing it.
            for (const QVariantMap &r : rows)
                if (r.value("id").toString() == id)
                    return r.value("kasbon_member").toDouble();
            return -1.0;
        };
        QCOMPARE(kasbonDi(buku->debtors.get(), "dewi"), 5000.0);
        QCOMPARE(kasbonDi(daftar->members.get(), "dewi"), 5000.0);
        QCOMPARE(kasbonDi(daftar->members.get(), "budi"), kasbon);

        // The next upload carries Budi with this PC's figures.
        cloud.answer.body = R"({"status":"success","message":"Tersimpan"})";
        QVERIFY(runToEnd(c, [&] { c->uploadMasterData(); }));
        const QJsonArray sent = cloud.requests.last().json().value("member").toArray();
        QJsonObject budi;
        for (const QJsonValue &v : sent)
            if (v.toObject().value("id").toString() == QLatin1String("budi"))
                budi = v.toObject();
        // If Budi is absent from the upload, the whole sent array is printed as the failure text.
        QVERIFY2(!budi.isEmpty(), QJsonDocument(sent).toJson().constData());
        QCOMPARE(budi.value("kasbon_member").toDouble(), kasbon);
        QCOMPARE(budi.value("poin_member").toDouble(), double(poin));
        // The accepted upload marks Budi as sent again.
        QCOMPARE(isSyncOf("table_member", "budi").toInt(), 1);
    }
};

QTEST_MAIN(TestCloudMemberKept)
#include "test_cloud_member_kept.moc"
