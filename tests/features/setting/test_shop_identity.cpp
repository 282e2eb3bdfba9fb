// The shop id: taken from the WhatsApp number only while it is a stand-in, never stranding an
// unsent sale, and taken from the master by a client till at pairing.
#include "../sync/cloud_fixture.h"
#include "features/setting/controllers/setting_controller.h"
#include "core/database/shop_identity.h"
#include "test_env.h"

#include <QJsonArray>
#include <QtTest>

using namespace CloudFixture;

namespace {
// Returns one column of the single table_pengaturan row as text, so each test can read back
// exactly what the settings save wrote.
QString stored(const char *column)
{
    return db().scalar(QStringLiteral("SELECT %1 FROM table_pengaturan").arg(QLatin1String(column))).toString();
}

// Saves settings the way the screen does: loads the stored row first so the save starts from the
// current values, changes only the WhatsApp number, then blocks on the save coroutine so the row
// is written before the caller reads it back.
void saveNumber(const QString &number)
{
    SettingController c;
    c.loadPengaturan();
    c.noWaTokoController = number;
    QCoro::waitFor(c.simpanPengaturan());
}
} // namespace

class TestShopIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row seeds a tenant and device pair, saves a number and names the pair expected
    // afterwards. A seeded pair is rebuilt from the number's digits with the "-UTAMA" device
    // suffix; a chosen tenant, or a client device built on it, is kept whatever number is saved.
    void savingDerivesTheIdOnlyFromAStandIn_data()
    {
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("wantTenant");
        QTest::addColumn<QString>("wantDevice");
        // Outer spaces are trimmed before the digits are used, so " 081277 " yields tenant
        // "081277" and device "081277-UTAMA".
        QTest::newRow("seeded stand-in") << "08123456789"
                                         << "08123456789-UTAMA"
                                         << " 081277 "
                                         << "081277"
                                         << "081277-UTAMA";
        // Only the digits decide, the country code read as the leading 0.
        QTest::newRow("written with its country code") << "08123456789"
                                                       << "08123456789-UTAMA"
                                                       << "+62 812-77"
                                                       << "081277"
                                                       << "081277-UTAMA";
        // Tenant "-" with device "KASIR-01" also counts as not yet chosen, and the device is
        // rebuilt as "081277-UTAMA" rather than kept.
        QTest::newRow("narrow seed") << "-"
                                     << "KASIR-01"
                                     << "081277"
                                     << "081277"
                                     << "081277-UTAMA";
        // Once a real id is in place, saving "6289999" leaves both kToko and kCabang untouched.
        QTest::newRow("chosen id stays") << kToko << kCabang << "6289999" << kToko << kCabang;
        // A client till whose device extends its master's tenant (kToko + "-KASIR-AB12") also
        // keeps both ids.
        QTest::newRow("client under its master") << kToko << kToko + "-KASIR-AB12"
                                                 << "6289999" << kToko << kToko + "-KASIR-AB12";
        // An empty number derives nothing: the seeded pair stays as it was, yet the save still
        // reports success.
        QTest::newRow("stand-in, empty number") << "08123456789"
                                                << "08123456789-UTAMA"
                                                << ""
                                                << "08123456789"
                                                << "08123456789-UTAMA";
    }
    void savingDerivesTheIdOnlyFromAStandIn()
    {
        QFETCH(QString, tenant);
        QFETCH(QString, device);
        QFETCH(QString, number);
        QFETCH(QString, wantTenant);
        QFETCH(QString, wantDevice);
        TestEnv env;
        setPair(tenant, device);
        saveNumber(number);
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("Pengaturan berhasil disimpan!")));
        QCOMPARE(stored("id_tenant"), wantTenant);
        QCOMPARE(stored("id_device"), wantDevice);
        // Only the outer spaces go from the stored number, so "+62 812-77" is stored as written
        // even though the ids use "081277".
        QCOMPARE(stored("no_wa_toko"), number.trimmed());
    }

    // Sixteen unsent sales, then the number changes: all of them still go up.
    void changedNumberStrandsNoSale()
    {
        TestEnv env;
        FakeCloud cloud;
        setPair();
        // Sixteen unsent sales, s0 to s15, are recorded under the pair set just above, before the
        // number changes.
        for (int i = 0; i < 16; ++i)
            sale(QStringLiteral("s%1").arg(i));
        saveNumber(QStringLiteral("6289999"));
        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        // A single upload request carries all sixteen sales, and all sixteen are then marked
        // is_sync = 1; none is left behind under the old tenant.
        QCOMPARE(cloud.requests.size(), 1);
        QCOMPARE(cloud.requests.first().json().value("transaksi").toArray().size(), 16);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 1").toInt(), 16);
    }

    // Sales rung up before the shop had its id follow it when the id is first chosen.
    void firstIdTakesTheEarlierSalesAlong()
    {
        TestEnv env;
        FakeCloud cloud;
        // DatabaseHelper::kPlaceholderTenant is the tenant a fresh database is seeded with; the
        // device is that tenant plus "-UTAMA".
        const QString standIn = QString::fromLatin1(DatabaseHelper::kPlaceholderTenant);
        setPair(standIn, standIn + "-UTAMA");
        sale(QStringLiteral("s1"), standIn, standIn + "-UTAMA");
        line(QStringLiteral("l1"), QStringLiteral("s1"), standIn, standIn + "-UTAMA");
        // Two sales must not move: "foreign" belongs to another tenant, and "sent" is created with
        // a final argument of 1, matching is_sync = 1.
        sale(QStringLiteral("foreign"), QStringLiteral("6280000"), QStringLiteral("6280000-UTAMA"));
        sale(QStringLiteral("sent"), standIn, standIn + "-UTAMA", 1);
        // Saving "081277" retags the unsent sale s1 and its line l1 onto 081277 and 081277-UTAMA,
        // while "foreign" and "sent" keep their ids.
        saveNumber(QStringLiteral("081277"));
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_transaksi WHERE id = 's1'").toString(),
                 QStringLiteral("081277"));
        QCOMPARE(db().scalar("SELECT id_device FROM table_detail_transaksi WHERE id = 'l1'").toString(),
                 QStringLiteral("081277-UTAMA"));
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_transaksi WHERE id = 'foreign'").toString(),
                 QStringLiteral("6280000"));
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_transaksi WHERE id = 'sent'").toString(), standIn);

        SyncController *c = controller(cloud.base());
        QVERIFY(runToEnd(c, [&] { c->uploadTransaksiTertunda(); }));
        // After the upload s1 counts as sent, while "foreign", whose tenant differs from the
        // shop's, stays unsent.
        QCOMPARE(isSyncOf("table_transaksi", "s1").toInt(), 1);
        QCOMPARE(isSyncOf("table_transaksi", "foreign").toInt(), 0);
    }

    // Each row gives the master's device id in the answer, the till's current device and the
    // prefix its new device must start with.
    void clientTakesItsMastersShop_data()
    {
        QTest::addColumn<QString>("masterDevice");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("prefix");
        // Under a main master the till drops its "-UTAMA" device and becomes kToko + "-KASIR-"
        // followed by a four-character code.
        QTest::newRow("main master") << kCabang << "08123456789-UTAMA" << kToko + "-KASIR-";
        // Under a branch master the new device nests under the master's device: kToko +
        // "-CABANG2-KASIR-" plus a code.
        QTest::newRow("branch master") << kToko + "-CABANG2"
                                       << "KASIR-01" << kToko + "-CABANG2-KASIR-";
        // A till that already has a KASIR code keeps that code, so its device becomes exactly
        // kToko + "-KASIR-Q7Z1".
        QTest::newRow("repaired till keeps its code") << kCabang << "6280000-KASIR-Q7Z1" << kToko + "-KASIR-Q7Z1";
    }
    void clientTakesItsMastersShop()
    {
        QFETCH(QString, masterDevice);
        QFETCH(QString, current);
        QFETCH(QString, prefix);
        TestEnv env;
        const QString standIn = QString::fromLatin1(DatabaseHelper::kPlaceholderTenant);
        setPair(standIn, current);
        sale(QStringLiteral("s1"), standIn, current);
        // Shaped like a master's reply: a success status and a pengaturan array whose single row
        // carries the master's tenant, device and shop name.
        const QJsonObject answer{
            {"status", "success"},
            {"pengaturan",
             QJsonArray{QJsonObject{{"id_tenant", kToko}, {"id_device", masterDevice}, {"nama_toko", "Toko Maju"}}}}};
        QVERIFY(ShopIdentity::ambilDariMaster(answer));
        QCOMPARE(stored("id_tenant"), kToko);
        const QString device = stored("id_device");
        QVERIFY2(device.startsWith(prefix), qPrintable(device));
        QVERIFY(!device.toUpper().contains(QStringLiteral("UTAMA")));
        // A prefix ending in '-' means a fresh four-character code is expected after it, e.g.
        // kToko + "-KASIR-" plus 4 characters; otherwise the prefix is the whole device id.
        QCOMPARE(device.size(), (prefix.endsWith('-') ? prefix.size() + 4 : prefix.size()));
        // The sale rung up before pairing follows the till onto the master's tenant.
        QCOMPARE(db().scalar("SELECT id_tenant FROM table_transaksi WHERE id = 's1'").toString(), kToko);
    }

    void answerWithoutShopChangesNothing()
    {
        TestEnv env;
        setPair(QStringLiteral("-"), QStringLiteral("KASIR-01"));
        // A reply without a pengaturan array returns false, and the narrow "-" / "KASIR-01" pair
        // stays stored unchanged.
        QVERIFY(!ShopIdentity::ambilDariMaster(QJsonObject{{"status", "success"}, {"users", QJsonArray{}}}));
        QCOMPARE(stored("id_tenant"), QStringLiteral("-"));
        QCOMPARE(stored("id_device"), QStringLiteral("KASIR-01"));
    }
};

QTEST_GUILESS_MAIN(TestShopIdentity)
#include "test_shop_identity.moc"
