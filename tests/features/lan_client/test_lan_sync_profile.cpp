// The shop-profile pull of a client till: applying a profile, the route and its fallback,
// and the 120-second window between pulls.
#include "core/database/database_helper.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "lan_fake_master.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Shorthand for the shared database from DatabaseHelper; the helpers below read and write
// table_pengaturan through it.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// Returns the first settings row, or an empty map when the table has no rows, because
// QList::value(0) on an empty list gives a default-constructed map.
QVariantMap pengaturan()
{
    return db().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1")).value(0);
}

// Writes only the columns named in v. The tests rely on other columns, such as ukuran_printer,
// keeping their stored values.
void setPengaturan(const QVariantMap &v)
{
    db().update(QStringLiteral("table_pengaturan"), v);
}

// The stored profile most tests start from. Its six keys are the same six columns _kolomProfil
// must list, so applying it again changes nothing.
const QVariantMap kProfilLama{{"nama_toko", "Toko Lama"},   {"alamat_toko", "Jl. Lama"},
                              {"no_wa_toko", "0811"},       {"pesan_struk", "Terima kasih"},
                              {"kelipatan_poin", 100000.0}, {"nilai_tukar_poin", 100.0}};

// Compact JSON bytes, used as the fake master's response bodies.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Tests LanProfileSync in two parts: applying a profile map to the settings row, and pulling that
// profile from a fake master with a fallback route and a minimum gap between ordinary pulls.
class TestLanSyncProfile : public QObject {
    Q_OBJECT

private:
    // Puts the till into client mode, points it at a loopback master on the given port with PIN
    // 2468, and sets LanProfileSync's test time limits to 500 and 500.
    void pasangMaster(quint16 port)
    {
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("2468"));
        LanSyncService::setPortMasterUntukUji(port);
        LanProfileSync::setBatasWaktuUntukUji(500, 500);
    }

private Q_SLOTS:
    // Both services are reset before and after each test, so a test port, time limits or a
    // remembered pull from one test cannot reach the next.
    void init()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

    // ambilKolomProfil keeps only profile columns that hold a value. In this row alamat_toko is
    // null, and id, pin_pairing, ukuran_printer and id_tenant are not profile columns, so only
    // nama_toko and kelipatan_poin remain.
    void profileColumnsOfASettingsRow()
    {
        QCOMPARE(LanProfileSync::_kolomProfil(), QStringList({"nama_toko", "alamat_toko", "no_wa_toko", "pesan_struk",
                                                              "kelipatan_poin", "nilai_tukar_poin"}));
        const QVariantMap row{{"id", "p1"},           {"nama_toko", "Toko A"},  {"alamat_toko", QVariant()},
                              {"pin_pairing", "999"}, {"ukuran_printer", "80"}, {"kelipatan_poin", 5000.0},
                              {"id_tenant", "0811"}};
        QCOMPARE(LanProfileSync::ambilKolomProfil(row),
                 QVariantMap({{"nama_toko", "Toko A"}, {"kelipatan_poin", 5000.0}}));
    }

    // Each row gives a profile to apply, whether terapkan should report a change, and the shop
    // name expected afterwards.
    void applyingAProfile_data()
    {
        QTest::addColumn<QVariantMap>("profil");
        QTest::addColumn<bool>("berubah");
        QTest::addColumn<QString>("namaSesudah");

        QTest::newRow("same values") << kProfilLama << false << "Toko Lama";
        QVariantMap angka = kProfilLama;
        angka["kelipatan_poin"] = 100000; // a whole number from JSON reads the same
        QTest::newRow("same values, other number type") << angka << false << "Toko Lama";
        QTest::newRow("new name") << QVariantMap{{"nama_toko", "Toko Baru"}} << true << "Toko Baru";
        // The only entry is null, so it is skipped and nothing is left to compare: no change, and
        // no UPDATE.
        QTest::newRow("only null values") << QVariantMap{{"nama_toko", QVariant()}} << false << "Toko Lama";
        QTest::newRow("no profile column") << QVariantMap{{"pin_pairing", "1234"}, {"id", "x"}} << false << "Toko Lama";
        // nama_toko matches, alamat_toko is null and skipped, and only pesan_struk differs. That
        // gives one UPDATE while the name stays "Toko Lama".
        QVariantMap sebagian{{"nama_toko", "Toko Lama"}, {"pesan_struk", "Salam"}, {"alamat_toko", QVariant()}};
        QTest::newRow("one column differs") << sebagian << true << "Toko Lama";
    }

    void applyingAProfile()
    {
        QFETCH(QVariantMap, profil);
        QFETCH(bool, berubah);
        QFETCH(QString, namaSesudah);
        TestEnv env;
        setPengaturan(kProfilLama);
        int updates = 0;
        // Counting statements that begin with UPDATE shows that terapkan writes once when anything
        // differs and not at all when nothing does.
        db().beforeStatement = [&](const QString &sql) { updates += sql.startsWith(QLatin1String("UPDATE")) ? 1 : 0; };
        QCOMPARE(LanProfileSync::terapkan(profil), berubah);
        // The hook captures the local counter by reference, so it is removed before the test ends.
        db().beforeStatement = {};
        QCOMPARE(updates, berubah ? 1 : 0);
        const QVariantMap r = pengaturan();
        QCOMPARE(r.value("nama_toko").toString(), namaSesudah);
        // Null entries never clear a stored value; other columns are not touched.
        QCOMPARE(r.value("alamat_toko").toString(), QStringLiteral("Jl. Lama"));
        // ukuran_printer is not a profile column, so whatever the row already held ("58") must
        // survive every case.
        QCOMPARE(r.value("ukuran_printer").toString(), QStringLiteral("58"));
        if (profil.contains("pesan_struk") && berubah)
            QCOMPARE(r.value("pesan_struk").toString(), profil.value("pesan_struk").toString());
    }

    // A stored NULL and an incoming empty string count as different. terapkan returns true and
    // leaves an empty, non-null string.
    void applyingToAStoredNullIsAChange()
    {
        TestEnv env;
        setPengaturan({{"pesan_struk", QVariant()}});
        QVERIFY(LanProfileSync::terapkan({{"pesan_struk", ""}}));
        QCOMPARE(pengaturan().value("pesan_struk").toString(), QString());
        QVERIFY(!pengaturan().value("pesan_struk").isNull());
    }

    // With no settings row there is nothing to update, and terapkan reports no change instead of
    // creating a row.
    void applyingWithoutASettingsRow()
    {
        TestEnv env;
        db().execute(QStringLiteral("DELETE FROM table_pengaturan"));
        QVERIFY(!LanProfileSync::terapkan({{"nama_toko", "Toko Baru"}}));
    }

    void pullFromTheMaster_data()
    {
        QTest::addColumn<int>("profilStatus");
        QTest::addColumn<QByteArray>("profilBody");
        QTest::addColumn<int>("pingStatus");
        QTest::addColumn<QByteArray>("pingBody");
        QTest::addColumn<QList<QByteArray>>("paths");
        QTest::addColumn<bool>("hasil");
        QTest::addColumn<QString>("nama");    // the shop name afterwards
        QTest::addColumn<QStringList>("log"); // lines that must have been logged

        // The new profile carries a whole-number kelipatan_poin, which JSON reads back as a number
        // type different from the stored double.
        const QByteArray profilBaru = json(QJsonObject{
            {"status", "success"}, {"profil", QJsonObject{{"nama_toko", "Toko Pusat"}, {"kelipatan_poin", 50000}}}});
        // This body has no status key, yet the case below still expects success, so only the
        // profil object decides the result.
        const QByteArray profilSama = json(QJsonObject{{"profil", QJsonObject{{"nama_toko", "Toko Lama"}}}});
        // An empty profil object is treated as no profile, which sends the pull on to /api/ping.
        const QByteArray profilKosong = json(QJsonObject{{"status", "success"}, {"profil", QJsonObject{}}});
        // The ping reply's first pengaturan row supplies the profile. Its pin_pairing must be
        // dropped, which the check after the pull confirms.
        const QByteArray ping = json(
            QJsonObject{{"status", "success"},
                        {"pengaturan", QJsonArray{QJsonObject{{"nama_toko", "Toko Ping"}, {"pin_pairing", "7777"}}}}});
        const QByteArray pingTanpaBaris = json(QJsonObject{{"status", "success"}, {"pengaturan", QJsonArray{}}});
        const QList<QByteArray> keduanya{"/api/profil", "/api/ping"};
        const QString mulai = QStringLiteral("🏪 Mengambil profil toko dari Master (127.0.0.1)...");

        // When /api/profil gives a usable profile, /api/ping is never requested.
        QTest::newRow("profile route") << 200 << profilBaru << 200 << ping << QList<QByteArray>{"/api/profil"} << true
                                       << "Toko Pusat"
                                       << QStringList{mulai, "🏪 Profil toko diperbarui dari Master: Toko Pusat"};
        QTest::newRow("same profile") << 200 << profilSama << 200 << ping << QList<QByteArray>{"/api/profil"} << true
                                      << "Toko Lama" << QStringList{"🏪 Profil toko sudah sama dengan Master"};
        QTest::newRow("empty profile falls back to ping")
            << 200 << profilKosong << 200 << ping << keduanya << true << "Toko Ping"
            << QStringList{"🏪 Profil toko diperbarui dari Master: Toko Ping"};
        // A 404 on /api/profil is logged as information and the ping route is tried next.
        QTest::newRow("older master without the route")
            << 404 << QByteArray("Route not found") << 200 << ping << keduanya << true << "Toko Ping"
            << QStringList{"ℹ️ /api/profil dijawab 404, mencoba cadangan /api/ping ..."};
        // With both routes answering 403 the pull returns false, logs the ping status and the
        // final warning, and the name stays.
        QTest::newRow("both refuse") << 403 << QByteArray("{}") << 403 << QByteArray("{}") << keduanya << false
                                     << "Toko Lama"
                                     << QStringList{"⚠️ Profil toko: /api/ping dijawab 403",
                                                    "⚠️ Profil toko tidak didapat dari Master"};
        // A ping reply with an empty pengaturan array also gives no profile, so the pull fails.
        QTest::newRow("master without a settings row")
            << 200 << profilKosong << 200 << pingTanpaBaris << keduanya << false << "Toko Lama"
            << QStringList{"⚠️ Profil toko tidak didapat dari Master"};
    }

    void pullFromTheMaster()
    {
        QFETCH(int, profilStatus);
        QFETCH(QByteArray, profilBody);
        QFETCH(int, pingStatus);
        QFETCH(QByteArray, pingBody);
        QFETCH(QList<QByteArray>, paths);
        QFETCH(bool, hasil);
        QFETCH(QString, nama);
        QFETCH(QStringList, log);

        TestEnv env;
        setPengaturan(kProfilLama);
        FakeMaster master;
        // The fake master answers /api/profil with the first pair of row values and any other path
        // with the second pair.
        master.jawab = [&](const FakePermintaan &p) {
            return p.path == "/api/profil" ? FakeBalasan{profilStatus, profilBody, false}
                                           : FakeBalasan{pingStatus, pingBody, false};
        };
        pasangMaster(master.port());

        // waitFor runs the coroutine to completion. Passing true makes this a forced pull, which
        // the window test shows is never held back.
        QCOMPARE(QCoro::waitFor(LanProfileSync::tarikDariMaster(true)), hasil);
        QCOMPARE(master.paths(), paths);
        // Every request, on either route, is a GET carrying master_pin 2468 in the x-lan-pin
        // header.
        for (const FakePermintaan &p : master.permintaan) {
            QCOMPARE(p.method, QByteArray("GET"));
            QCOMPARE(p.headers.value("x-lan-pin"), QByteArray("2468"));
        }
        for (const QString &line : log)
            QVERIFY2(env.console.contains(line), qPrintable(env.console.join('\n')));
        QCOMPARE(pengaturan().value("nama_toko").toString(), nama);
        // The master's own pairing PIN never comes over.
        QVERIFY(pengaturan().value("pin_pairing").isNull());

        // A snack appears only when the shop name actually changed. Unchanged profiles and failed
        // pulls show none.
        const bool berubah = nama != QLatin1String("Toko Lama");
        QCOMPARE(env.snacks.size(), berubah ? 1 : 0);
        if (berubah) {
            const SnackMessage &s = env.snacks.first();
            QCOMPARE(s.title, QStringLiteral("Profil Toko"));
            QCOMPARE(s.message, QStringLiteral("Diperbarui dari Master: ") + nama);
            QCOMPARE(s.tone, Tone::Green);
            QCOMPARE(s.textColor, QColor(Qt::white));
            QCOMPARE(s.durationMs, 3000);
        }
    }

    // Against a port with nothing listening, the profile route's failure is logged once, the final
    // warning once, no snack is shown, and the result is false.
    void pullWithoutAMasterOnline()
    {
        TestEnv env;
        setPengaturan(kProfilLama);
        pasangMaster(FakeMaster::portMati());
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster(true)));
        QVERIFY(env.console.filter(QStringLiteral("ℹ️ /api/profil gagal (")).size() == 1);
        QVERIFY(env.console.filter(QStringLiteral("⚠️ Profil toko belum bisa diambil dari Master: ")).size() == 1);
        QVERIFY(env.snacks.isEmpty());
    }

    void pullOnlyOnAPairedClient_data()
    {
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("ip");
        QTest::newRow("not a client till") << false << "127.0.0.1";
        QTest::newRow("no master address") << true << "";
    }

    // Client mode is off or master_ip is empty, so the pull stops before any request and writes
    // nothing to the console.
    void pullOnlyOnAPairedClient()
    {
        QFETCH(bool, client);
        QFETCH(QString, ip);
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        // These overwrite what pasangMaster just set, leaving the port in place so any stray
        // request would still be seen.
        Preferences::setValue(QStringLiteral("is_client_mode"), client);
        Preferences::setValue(QStringLiteral("master_ip"), ip);
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster(true)));
        QVERIFY(master.permintaan.isEmpty());
        QVERIFY(env.console.isEmpty());
    }

    // The forced login pull happens at t=0. At 119000 ms an ordinary pull is refused silently. A
    // forced pull still goes out, and 120000 ms after that one, an ordinary pull is allowed again.
    void pullsAfterSalesWaitTwoMinutes()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) {
            return FakeBalasan{200, json(QJsonObject{{"profil", QJsonObject{{"nama_toko", "Toko Pusat"}}}}), false};
        };
        pasangMaster(master.port());

        QVERIFY(QCoro::waitFor(LanProfileSync::tarikDariMaster(true))); // the login's pull
        Clock::advance(119000);
        const int lines = int(env.console.size());
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster())); // a sale right after: held back, silently
        QCOMPARE(master.permintaan.size(), 1);
        QCOMPARE(int(env.console.size()), lines);
        QVERIFY(QCoro::waitFor(LanProfileSync::tarikDariMaster(true))); // a login always pulls
        QCOMPARE(master.permintaan.size(), 2);
        Clock::advance(120000);
        QVERIFY(QCoro::waitFor(LanProfileSync::tarikDariMaster()));
        QCOMPARE(master.permintaan.size(), 3);
    }

    // The first pull fails on a dead port. Sixty seconds later a live master is on the port, yet
    // the ordinary pull is still held back, so a failed attempt also starts the two-minute wait.
    void failedPullAlsoHoldsTheNextBack()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        pasangMaster(FakeMaster::portMati());
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster()));
        FakeMaster master;
        LanSyncService::setPortMasterUntukUji(master.port());
        Clock::advance(60000);
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster()));
        QVERIFY(master.permintaan.isEmpty());
    }

    // Any statement on table_pengaturan throws DbError here. The pull returns false instead of
    // throwing, logs the error text, and shows no snack.
    void databaseErrorWhileApplyingIsOnlyLogged()
    {
        TestEnv env;
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) {
            return FakeBalasan{200, json(QJsonObject{{"profil", QJsonObject{{"nama_toko", "Toko Pusat"}}}}), false};
        };
        pasangMaster(master.port());
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("table_pengaturan")))
                throw DbError(QStringLiteral("database is locked"));
        };
        QVERIFY(!QCoro::waitFor(LanProfileSync::tarikDariMaster(true)));
        db().beforeStatement = {};
        QVERIFY(env.console.contains(
            QStringLiteral("⚠️ Profil toko belum bisa diambil dari Master: database is locked")));
        QVERIFY(env.snacks.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLanSyncProfile)
#include "test_lan_sync_profile.moc"
