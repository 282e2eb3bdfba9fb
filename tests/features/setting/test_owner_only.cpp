// The owner's actions refused to everyone else: each action's entry point, for the owner and
// for a staff account holding every right, the settings right included.
#include "../sync/fake_cloud.h"
#include "core/database/database_helper.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/history/controllers/history_controller.h"
#include "features/owner_dashboard/controllers/owner_dashboard_controller.h"
#include "features/setting/controllers/device_settings.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/sync/controllers/sync_controller.h"
#include "owner_session.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Goes through DatabaseHelper's instance on every call, so each test reaches the database that is
// current at that moment.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// The refusal title. actionsAreTheOwners matches snack titles against it exactly, and
// accountThatCannotBeReadIsNoOwner expects it joined with the reason as title|message.
const QString kDitolak = QStringLiteral("Akses Ditolak 🔒");

// Whether the action under test is expected through its gate: how long to wait for a request.
bool g_expect = false;

// Runs one owner-only action; gives whether it went past its gate.
using Action = std::function<bool(TestEnv &, FakeCloud &)>;

// When a request is expected, this blocks on waitForRequest. Otherwise it waits a fixed 50 ms so a
// request sent by mistake has time to arrive, then reports whether any did.
bool requested(FakeCloud &cloud, bool expectRequest)
{
    if (expectRequest)
        return cloud.waitForRequest();
    QTest::qWait(50);
    return !cloud.requests.isEmpty();
}

// Maps a row name to a lambda that prepares what the action needs, calls its entry point and
// reports whether it got past its gate. An unknown name gives an empty function, which the
// caller's QVERIFY(run) catches.
Action action(const QString &name)
{
    if (name == QLatin1String("upload master"))
        return [](TestEnv &, FakeCloud &cloud) {
            db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                         "VALUES ('b1', 't', 'd', 'K1', 'Beras', 'PCS')");
            // The address points at the fake cloud, so any request that does go out lands in
            // cloud.requests.
            Preferences::setValue(QStringLiteral("cloud_base_url"), cloud.base());
            Registry::put<SyncController>()->uploadMasterData();
            return requested(cloud, g_expect);
        };
    if (name == QLatin1String("download master"))
        return [](TestEnv &, FakeCloud &cloud) {
            Preferences::setValue(QStringLiteral("cloud_base_url"), cloud.base());
            Registry::put<SyncController>()->downloadMasterData(QStringLiteral("c"), QStringLiteral("t"),
                                                                QStringLiteral("1"));
            return requested(cloud, g_expect);
        };
    if (name == QLatin1String("sales pull"))
        return [](TestEnv &, FakeCloud &cloud) {
            Preferences::setValue(QStringLiteral("cloud_pull_url"), cloud.base());
            Registry::put<HistoryController>()->downloadTransaksiCloud();
            return requested(cloud, g_expect);
        };
    if (name == QLatin1String("branch dashboard"))
        return [](TestEnv &, FakeCloud &cloud) {
            Preferences::setValue(QStringLiteral("cloud_base_url"), cloud.base());
            // Building the controller is itself the action here: the row counts as reached when
            // construction alone sends a request.
            auto c = std::make_unique<OwnerDashboardController>();
            return requested(cloud, g_expect);
        };
    if (name == QLatin1String("dashboard PIN"))
        return [](TestEnv &, FakeCloud &) {
            db().execute("UPDATE table_pengaturan SET pin_pairing = '246810'");
            SettingController c;
            c.loadPengaturan();
            // Reached only when the stored PIN matches; a refused check comes back with another
            // HasilPin.
            return QCoro::waitFor(c.cekPinDashboard(QStringLiteral("246810"))) == SettingController::HasilPin::Cocok;
        };
    if (name == QLatin1String("device settings"))
        return [](TestEnv &, FakeCloud &) {
            DeviceSettings s;
            s.cloudBaseUrl = QStringLiteral("http://cloud.tokoku.test");
            // simpan returns an empty string on success and a reason otherwise. Reached therefore
            // needs both an empty answer and the address actually stored.
            const QString why = DeviceSettings::simpan(s);
            return why.isEmpty() && Preferences::getString(QStringLiteral("cloud_base_url")) ==
                                        QLatin1String("http://cloud.tokoku.test");
        };
    if (name == QLatin1String("restore desktop"))
        return [](TestEnv &env, FakeCloud &) {
            QCoro::waitFor(BackupController().restoreDatabase());
            // Reached when the file chooser with its title has been opened, meaning the gate let
            // the restore begin.
            return env.dialogs.log.contains(QStringLiteral("open:Pilih File Backup Database"));
        };
    // The whole file, every account's PIN hash in it, copied out of the PC.
    if (name == QLatin1String("backup narrow"))
        return [](TestEnv &, FakeCloud &) {
            SettingController c;
            QCoro::waitFor(c.backupDatabaseLokal());
            // Reached when any file at all appears in the downloads folder.
            return !QDir(Paths::downloadsDir()).entryList(QDir::Files).isEmpty();
        };
    if (name == QLatin1String("restore narrow"))
        return [](TestEnv &env, FakeCloud &) {
            SettingController c;
            QCoro::waitFor(c.restoreDatabaseLokal());
            // QStringList::contains matches whole entries, so this looks for a chooser opened with
            // an empty title.
            return env.dialogs.log.contains(QStringLiteral("open:"));
        };
    return {};
}

} // namespace

class TestOwnerOnly : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each action gets one owner row and one staff row. backup narrow appears here but not in the
    // unreadable-account rows.
    void actionsAreTheOwners_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("owner");
        for (const char *a : {"upload master", "download master", "sales pull", "branch dashboard", "dashboard PIN",
                              "device settings", "restore desktop", "restore narrow", "backup narrow"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, owner").arg(QLatin1String(a))))
                << QString::fromLatin1(a) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, staff").arg(QLatin1String(a))))
                << QString::fromLatin1(a) << false;
        }
    }
    void actionsAreTheOwners()
    {
        QFETCH(QString, action);
        QFETCH(bool, owner);
        TestEnv env;
        FakeCloud cloud;
        // Signs in the chosen kind of account before the action runs.
        if (owner)
            OwnerSession::masukOwner();
        else
            OwnerSession::masukStaff();
        const Action run = ::action(action);
        QVERIFY(run);
        // Set before the action so requested() waits long only when a request is expected.
        g_expect = owner;
        const bool reached = run(env, cloud);
        // Owners must get past the gate and staff must not.
        QCOMPARE(reached, owner);
        bool refused = false;
        // Any snack whose title equals kDitolak marks a refusal; other snacks are ignored.
        for (const SnackMessage &m : env.snacks)
            refused = refused || m.title == kDitolak;
        // The device settings answer with their refusal text instead of a snack bar.
        if (action != QLatin1String("device settings"))
            QCOMPARE(refused, !owner);
        // A refused staff action must not have sent anything, not even a late request.
        if (!owner)
            QVERIFY(cloud.requests.isEmpty());
    }

    // An owner whose account cannot be read is refused, with the reason, and the cause goes to
    // the console: a failing check never opens an owner's action.
    void accountThatCannotBeReadIsNoOwner_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"upload master", "download master", "sales pull", "branch dashboard", "dashboard PIN",
                              "device settings", "restore desktop", "restore narrow"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void accountThatCannotBeReadIsNoOwner()
    {
        QFETCH(QString, action);
        TestEnv env;
        FakeCloud cloud;
        OwnerSession::masukOwner();
        // Every statement that reads from users throws, so the account check fails with a database
        // error instead of giving an answer. The hook is cleared before the assertions so they can
        // query freely.
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("FROM users")))
                throw DbError(QStringLiteral("database disk image is malformed"), 11);
        };
        g_expect = false;
        bool reached = false;
        if (action == QLatin1String("device settings")) {
            DeviceSettings s;
            s.cloudBaseUrl = QStringLiteral("http://cloud.tokoku.test");
            // DeviceSettings reports this failure as its returned reason, and reached is whether
            // the address got stored anyway.
            QCOMPARE(DeviceSettings::simpan(s), QStringLiteral("Gagal memeriksa hak akses"));
            reached = Preferences::contains(QStringLiteral("cloud_base_url"));
        } else {
            reached = ::action(action)(env, cloud);
            // snackTexts joins title and message with |, so this expects the refusal title
            // carrying the check's failure reason.
            QVERIFY2(env.snackTexts().contains(kDitolak + QStringLiteral("|Gagal memeriksa hak akses")),
                     qPrintable(env.snackTexts().join(';')));
        }
        db().beforeStatement = {};
        QVERIFY(!reached);
        QVERIFY(cloud.requests.isEmpty());
        // The engine's message must reach the console even though the user sees only the general
        // reason.
        QVERIFY(!env.console.filter(QStringLiteral("database disk image is malformed")).isEmpty());
    }

    // The role in the session alone is no owner: the account must be an active owner row.
    void sessionRoleAloneIsNoOwner()
    {
        TestEnv env;
        FakeCloud cloud;
        OwnerSession::masukStaff();
        // Only the stored preference claims OWNER while the signed-in account is staff, so the
        // download must still be refused.
        Preferences::setValue(QStringLiteral("session_role"), QStringLiteral("OWNER"));
        g_expect = false;
        QVERIFY(!action(QStringLiteral("download master"))(env, cloud));

        const QString owner = OwnerSession::masukOwner();
        // Deactivating the owner's own row turns away a real owner session as well.
        db().execute("UPDATE users SET status_user = 0 WHERE id = ?", {owner});
        QVERIFY(!action(QStringLiteral("restore desktop"))(env, cloud));
    }

    // A PIN typed into the profile form and not saved opens nothing; the stored one does.
    void dashboardPinIsTheStoredOne()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        db().execute("UPDATE table_pengaturan SET pin_pairing = '246810'");
        SettingController c;
        c.loadPengaturan();
        // The form field holds a different PIN from the stored row. cekPinDashboard must compare
        // against the stored one, so typing the field's value is refused.
        c.pinPairingController = QStringLiteral("1111");
        QCOMPARE(QCoro::waitFor(c.cekPinDashboard(QStringLiteral("1111"))), SettingController::HasilPin::Salah);
        QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak"),
                             QStringLiteral("PIN salah! Hanya Owner yang diizinkan masuk.")));
        // Blanks around the typed PIN are ignored when it is compared with the stored one.
        QCOMPARE(QCoro::waitFor(c.cekPinDashboard(QStringLiteral(" 246810 "))), SettingController::HasilPin::Cocok);
    }
};

QTEST_GUILESS_MAIN(TestOwnerOnly)
#include "test_owner_only.moc"
