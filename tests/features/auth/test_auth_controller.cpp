/*
 * Tests AuthController's account list, login, logout, first owner PIN and PIN throttling, along
 * with the SessionHelper readers and ShiftService's close-and-logout. Most slots build a fresh
 * TestEnv that records snack bars, navigation calls and console lines, and seed accounts through
 * AuthFixture. The Services recorder then swaps the controller's static layanan hooks for counting
 * lambdas, so the shift gate, the shift close, the profile pull and cashier registration are
 * observed instead of run. init and cleanup reset those hooks, because the lambdas capture locals
 * of a single slot. A login's outcome is read from three places: the session_ keys in Preferences,
 * the navigation log and the last snack bar.
 */
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/auth/controllers/session_helper.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "features/setting/controllers/setting_controller.h"
#include "owner_session.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_auth_fixture.h"
#include "jaga_jendela_uji.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

using AuthFixture::Akun;

namespace {

// Records what login and logout ask of the neighbouring services.
struct Services {
    // The answer every gerbangShift call gives. It defaults to ok, so a cashier login passes the
    // gate unless a test sets batal or terblokir.
    ShiftGate gate = ShiftGate::ok;
    // Returned by the tutupShiftJikaAda hook. Setting it to false makes logout stop before it
    // touches the session or navigation.
    bool tutupAnswer = true;
    // Each counter is bumped by its hook. Tests compare them with 0 or 1 to tell whether login
    // reached the gate, the shift close, the profile pull or the registration.
    int gateCalls = 0;
    int tutupCalls = 0;
    int pulls = 0;
    int registered = 0;
    // Captured at the moment the gate runs. True only when isLoggingIn was already set, which
    // shows the busy flag covers the gate's dialogs. It stays false when install gets a null
    // controller.
    bool loggingInDuringGate = false;
    // Optional code run inside the gate before it answers. Tests use it to snapshot the snack
    // bars, to throw a DbError, or to start a second login re-entrantly.
    std::function<void()> duringGate;

    // Writes into the process-wide AuthController::layanan(), and every lambda captures this. The
    // Services object must therefore outlive any login it watches, and resetLayanan in init and
    // cleanup drops the hooks after each slot.
    void install(AuthController *auth)
    {
        auto &l = AuthController::layanan();
        l.gerbangShift = [this, auth]() -> QCoro::Task<ShiftGate> {
            ++gateCalls;
            loggingInDuringGate = auth && auth->isLoggingIn.get();
            // Runs before co_return. If duringGate throws, the exception leaves the coroutine and
            // reaches login itself, which is what the rollback test depends on.
            if (duringGate)
                duringGate();
            co_return gate;
        };
        l.tutupShiftJikaAda = [this] {
            ++tutupCalls;
            return tutupAnswer;
        };
        l.tarikProfil = [this] { ++pulls; };
        l.daftarkanControllerKasir = [this] { ++registered; };
    }
};

// Collects every Preferences key starting with session_ and sorts them, so two snapshots compare
// equal whatever order keys() gives. Tests treat a non-empty result as logged in: a successful
// login leaves five keys, and a refusal or logout leaves none.
QStringList sessionKeys()
{
    QStringList out;
    for (const QString &k : Preferences::keys())
        if (k.startsWith(QLatin1String("session_")))
            out << k;
    out.sort();
    return out;
}

// Flattens each recorded navigation call to op:screen, for example replaceAll:MainLayout. One
// QCOMPARE then checks the operation, the target and that exactly one call happened.
QStringList navScreens(const TestEnv &env)
{
    QStringList out;
    for (const NavCall &c : env.nav.calls)
        out << c.op + QLatin1Char(':') + c.screen;
    return out;
}

// waitFor drives the event loop until the login coroutine finishes, so every assertion after
// loginAs sees the final state, including work done on a worker.
void loginAs(AuthController &auth, const QString &id, const QString &pin)
{
    auth.selectedUserId = id;
    auth.pinController = pin;
    QCoro::waitFor(auth.login());
}

} // namespace

class TestAuthController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The hooks are static, so without this reset a lambda from the previous slot, which captures
    // a destroyed Services, could still be called.
    void init() { AuthController::resetLayanan(); }
    void cleanup() { AuthController::resetLayanan(); }

    // The seeded owner, Owner Toko, comes first. Active, non-deleted accounts follow by name, so
    // Ani precedes Citra. Budi with status 0 and the deleted Anto are left out.
    void listsActiveAccountsOwnersFirstThenByName()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("9999"));
        AuthFixture::tambah({.nama = QStringLiteral("Citra")});
        const QString ani = AuthFixture::tambah({.nama = QStringLiteral("Ani")});
        AuthFixture::tambah({.nama = QStringLiteral("Budi Nonaktif"), .status = 0});
        AuthFixture::tambah({.nama = QStringLiteral("Anto Dihapus"), .deleted = true});

        AuthController auth;
        QStringList names;
        for (const QVariantMap &u : auth.users.get())
            names << u.value(QStringLiteral("nama_lengkap")).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("Owner Toko"), QStringLiteral("Ani"), QStringLiteral("Citra")}));
        // The default selection is the owner, not the first account in alphabetical order among
        // the others.
        QCOMPARE(auth.selectedUserId.get(), AuthFixture::ownerId());
        QVERIFY(!auth.isLoading.get());
        QVERIFY(ani != auth.selectedUserId.get());
    }

    // A reload of the list that fails is no dead end either: the damaged file's way, with the
    // engine's words on the console only.
    void failedLoadTakesTheDamagedFilesWay()
    {
        // Constructing the controller loads the list once successfully, so the later empty list
        // comes from the failed reload alone.
        TestEnv env;
        AuthController auth;
        QVERIFY(!auth.users.get().isEmpty());
        // The hook throws for any statement containing FROM users. Only the explicit reload below
        // hits it, because construction already happened.
        AuthFixture::db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("FROM users")))
                throw DbError(QStringLiteral("disk I/O error"));
        };
        // Cleared so the count of one below refers to the reload only.
        env.console.clear();
        auth.loadUsersForLogin();
        // The hook is removed right after the reload, so the assertions and the slot's teardown
        // run against a normal database.
        AuthFixture::db().beforeStatement = {};
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(';')));
        QVERIFY(auth.databaseRusak.get());
        QVERIFY(auth.users.get().isEmpty());
        QVERIFY(!auth.isLoading.get());
        // The console line joins a fixed prefix with the DbError's text. It appears once, while
        // the snack list stays empty.
        QCOMPARE(env.console.filter(QStringLiteral("Daftar user tidak terbaca: disk I/O error")).size(), 1);
    }

    // The blank-only row shows the PIN is trimmed before the empty check. The no-account row still
    // types a valid-looking PIN, so the account check alone refuses it.
    void refusesWithoutAccountOrPin_data()
    {
        QTest::addColumn<bool>("chooseAccount");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");
        QTest::newRow("no account") << false << QStringLiteral("1234") << QStringLiteral("Pilih user terlebih dahulu!");
        QTest::newRow("empty pin") << true << QString() << QStringLiteral("PIN tidak boleh kosong!");
        QTest::newRow("pin of blanks") << true << QStringLiteral("   ") << QStringLiteral("PIN tidak boleh kosong!");
    }

    void refusesWithoutAccountOrPin()
    {
        QFETCH(bool, chooseAccount);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        AuthController auth;
        Services s;
        s.install(&auth);
        // An empty QString stands for no chosen account.
        auth.selectedUserId = chooseAccount ? AuthFixture::ownerId() : QString();
        auth.pinController = pin;
        QCoro::waitFor(auth.login());
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), message));
        // Missing input is a warning with the Orange tone, unlike the Red of a wrong PIN.
        QCOMPARE(env.snacks.last().tone, Tone::Orange);
        // A refusal before the check writes no session, makes no navigation call and leaves the
        // busy flag cleared.
        QVERIFY(env.nav.calls.isEmpty());
        QVERIFY(sessionKeys().isEmpty());
        QVERIFY(!auth.isLoggingIn.get());
    }

    // The PIN's hash is checked on a worker: Enter returns at once with the check still
    // running, and a second Enter meanwhile neither checks nor counts the PIN again.
    void pinIsCheckedOffTheWindow_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("judul");
        QTest::newRow("right PIN") << QStringLiteral("1234") << QStringLiteral("Berhasil");
        QTest::newRow("wrong PIN") << QStringLiteral("4321") << QStringLiteral("Akses Ditolak");
    }
    void pinIsCheckedOffTheWindow()
    {
        QFETCH(QString, pin);
        QFETCH(QString, judul);
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        AuthController auth;
        Services s;
        s.install(&auth);
        auth.selectedUserId = AuthFixture::ownerId();
        auth.pinController = pin;
        // jaga is created before the login starts and is checked by VERIFY_JENDELA_BERSIH at the
        // end, so it brackets the whole attempt, including the worker's check.
        TanpaTungguDiJendela jaga;
        auto masuk = auth.login();
        // A task that is not yet ready means the coroutine suspended while the hash is checked,
        // instead of finishing inside the call.
        QVERIFY2(!masuk.isReady(), "the PIN was checked inside the key's handler");
        QVERIFY(auth.isLoggingIn.get());
        // The PIN is typed again so that any refusal of the second call comes from the running
        // check, not from an empty PIN field.
        auth.pinController = pin;
        auto lagi = auth.login();
        // The second start is ready at once: it returns without waiting on or repeating the
        // running check.
        QVERIFY(lagi.isReady());
        QCoro::waitFor(std::move(masuk));
        // Exactly one snack bar: the second Enter produced no message of its own and no second PIN
        // result.
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, judul);
        QVERIFY(!auth.isLoggingIn.get());
        VERIFY_JENDELA_BERSIH(jaga);
    }

    // Rights decide the route; only the boolean true grants.
    void routesByRoleAndRights_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("hak");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("throughGate");

        // OWNER goes to MainLayout without the gate whatever hak holds, even text that is not
        // JSON. STAFF goes through the gate to PosDesktopScreen only when pos is the JSON boolean
        // true and none of setting, barang, stok or laporan is the boolean true. riwayat, member,
        // kasbon, pembelian and pengeluaran do not change the route.
        const QString main = QStringLiteral("MainLayout");
        const QString pos = QStringLiteral("PosDesktopScreen");
        QTest::newRow("owner, empty rights") << "OWNER" << QVariant("{}") << main << false;
        QTest::newRow("owner, only pos") << "OWNER" << QVariant("{\"pos\":true}") << main << false;
        QTest::newRow("owner, bad json") << "OWNER" << QVariant("nope") << main << false;
        QTest::newRow("pure cashier") << "STAFF" << QVariant("{\"pos\":true,\"riwayat\":true}") << pos << true;
        QTest::newRow("cashier with the other free rights")
            << "STAFF"
            << QVariant("{\"pos\":true,\"riwayat\":true,\"member\":true,\"kasbon\":true,\"pembelian\":true,"
                        "\"pengeluaran\":true,\"barang\":false,\"stok\":false,\"laporan\":false,\"setting\":false}")
            << pos << true;
        QTest::newRow("cashier with setting") << "STAFF" << QVariant("{\"pos\":true,\"setting\":true}") << main << false;
        QTest::newRow("cashier with barang") << "STAFF" << QVariant("{\"pos\":true,\"barang\":true}") << main << false;
        QTest::newRow("cashier with stok") << "STAFF" << QVariant("{\"pos\":true,\"stok\":true}") << main << false;
        QTest::newRow("cashier with laporan") << "STAFF" << QVariant("{\"pos\":true,\"laporan\":true}") << main << false;
        QTest::newRow("no pos") << "STAFF" << QVariant("{\"riwayat\":true,\"member\":true}") << main << false;
        QTest::newRow("pos false") << "STAFF" << QVariant("{\"pos\":false}") << main << false;
        // Only a JSON boolean counts as granted: the string "true" and the number 1 leave pos
        // ungranted, so these rows route to MainLayout.
        QTest::newRow("pos as the string true") << "STAFF" << QVariant("{\"pos\":\"true\"}") << main << false;
        QTest::newRow("pos as the number 1") << "STAFF" << QVariant("{\"pos\":1}") << main << false;
        // A blocking right given as a string does not grant it either, so this cashier still
        // reaches the till.
        QTest::newRow("setting as a string does not count")
            << "STAFF" << QVariant("{\"pos\":true,\"setting\":\"true\"}") << pos << true;
        // Unparsable text, a JSON array and a null value all fall back to MainLayout without the
        // gate.
        QTest::newRow("bad json") << "STAFF" << QVariant("{\"pos\":true") << main << false;
        QTest::newRow("json array") << "STAFF" << QVariant("[\"pos\"]") << main << false;
        QTest::newRow("null rights") << "STAFF" << QVariant() << main << false;
    }

    void routesByRoleAndRights()
    {
        QFETCH(QString, role);
        QFETCH(QVariant, hak);
        QFETCH(QString, screen);
        QFETCH(bool, throughGate);
        TestEnv env;
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Dewi"), .role = role, .hakAkses = hak, .pin = QStringLiteral("2580")});
        AuthController auth;
        Services s;
        s.install(&auth);
        // The PIN is stored as 2580 but typed with surrounding blanks, so a pass here shows login
        // trims the typed PIN.
        loginAs(auth, id, QStringLiteral(" 2580 "));

        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:") + screen});
        // The gate and the cashier registration happen together, and only on the till route.
        QCOMPARE(s.gateCalls, throughGate ? 1 : 0);
        QCOMPARE(s.registered, throughGate ? 1 : 0);
        QVERIFY(env.hasSnack(QStringLiteral("Berhasil"), QStringLiteral("Selamat datang, Dewi!")));
        QCOMPARE(Preferences::getString(SessionHelper::kUserId), id);
        QCOMPARE(Preferences::getString(SessionHelper::kNama), QStringLiteral("Dewi"));
        QCOMPARE(Preferences::getString(SessionHelper::kRole), role);
        // The row does not set a jabatan, and the session holds Kasir for it.
        QCOMPARE(Preferences::getString(SessionHelper::kJabatan), QStringLiteral("Kasir"));
        // A null hak is written to the session as {}. Any other value is copied as stored, even
        // text that is not valid JSON.
        QCOMPARE(Preferences::getString(SessionHelper::kHakAkses), hak.isNull() ? QStringLiteral("{}") : hak.toString());
        // The typed PIN is cleared after a successful login.
        QVERIFY(auth.pinController.get().isEmpty());
        QVERIFY(!auth.isLoggingIn.get());
    }

    void missingJobTitleIsStaffInTheSession()
    {
        TestEnv env;
        // An explicitly null jabatan becomes Staff both in the session key and in userAktif's
        // result.
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Eko"), .pin = QStringLiteral("11"), .jabatan = QVariant()});
        AuthController auth;
        Services s;
        s.install(&auth);
        loginAs(auth, id, QStringLiteral("11"));
        QCOMPARE(Preferences::getString(SessionHelper::kJabatan), QStringLiteral("Staff"));
        QCOMPARE(SessionHelper::userAktif()->jabatanPengguna, QStringLiteral("Staff"));
    }

    // A wrong PIN pulls nothing. A right PIN has navigated by the time login returns but has not
    // pulled yet. QTRY_COMPARE then spins the event loop until the pull counts once, which shows
    // it was scheduled, not awaited.
    void profilePullStartsAfterLoginWithoutBeingAwaited()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        AuthController auth;
        Services s;
        s.install(&auth);
        loginAs(auth, AuthFixture::ownerId(), QStringLiteral("1111"));
        // Gives any queued pull a chance to run, so the count of zero below really means none was
        // started.
        QCoreApplication::processEvents();
        QCOMPARE(s.pulls, 0); // a wrong PIN pulls nothing

        loginAs(auth, AuthFixture::ownerId(), QStringLiteral("1234"));
        QCOMPARE(s.pulls, 0);
        QCOMPARE(env.nav.calls.size(), 1);
        QTRY_COMPARE(s.pulls, 1);
    }

    // Both ok and batal still reach the till. Only terblokir stops the login.
    void gateAnswersDecideTheCashiersRoute_data()
    {
        QTest::addColumn<int>("gate");
        QTest::addColumn<bool>("reachesTill");
        QTest::newRow("ok") << int(ShiftGate::ok) << true;
        QTest::newRow("opening dialog left") << int(ShiftGate::batal) << true;
        QTest::newRow("blocked by another shift") << int(ShiftGate::terblokir) << false;
    }

    void gateAnswersDecideTheCashiersRoute()
    {
        QFETCH(int, gate);
        QFETCH(bool, reachesTill);
        TestEnv env;
        int closed = 0;
        // Replaces the snack sink: the first callback records messages, and the second counts how
        // often the sink's other callback fires.
        Snackbar::setSink([&env](const SnackMessage &m) { env.snacks << m; }, [&closed] { ++closed; });
        // An unrelated preference set before login, to show a blocked login leaves it untouched.
        Preferences::setValue(QStringLiteral("app_theme_color"), QStringLiteral("teal"));
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Fani"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("777")});
        AuthController auth;
        Services s;
        s.gate = ShiftGate(gate);
        // While the gate's dialogs are up no welcome stands beside them.
        QStringList snacksDuringGate;
        // Snapshots the snack texts while the gate runs. Empty means the welcome is shown only
        // after the gate answers.
        s.duringGate = [&] { snacksDuringGate = env.snackTexts(); };
        s.install(&auth);
        loginAs(auth, id, QStringLiteral("777"));

        QCOMPARE(s.gateCalls, 1);
        QVERIFY(s.loggingInDuringGate);
        QVERIFY2(snacksDuringGate.isEmpty(), qPrintable(snacksDuringGate.join(';')));
        QCOMPARE(env.hasSnack(QStringLiteral("Berhasil"), QStringLiteral("Selamat datang, Fani!")), reachesTill);
        if (reachesTill) {
            QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:PosDesktopScreen")});
            QCOMPARE(s.registered, 1);
            // Five session keys, the ones read through kUserId, kNama, kRole, kJabatan and
            // kHakAkses, with none of the sink's second callbacks.
            QCOMPARE(sessionKeys().size(), 5);
            QCOMPARE(closed, 0);
        } else {
            QVERIFY(env.nav.calls.isEmpty());
            QCOMPARE(s.registered, 0);
            QVERIFY(sessionKeys().isEmpty());
            QVERIFY(!SessionHelper::userAktif());
            QCOMPARE(closed, 1);
            QCOMPARE(Preferences::getString(QStringLiteral("app_theme_color")), QStringLiteral("teal"));
        }
    }

    // Every row expects the same wrong-PIN message, so the reply does not show whether the PIN,
    // the account's state or its stored PIN caused the refusal.
    void wrongPinOrUnusableAccountNeverLogsIn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong pin") << "wrong";
        QTest::newRow("made inactive after the list loaded") << "inactive";
        QTest::newRow("deleted after the list loaded") << "deleted";
        QTest::newRow("no pin stored") << "nopin";
        QTest::newRow("empty pin stored") << "emptypin";
        QTest::newRow("pin stored as typed") << "plain";
    }

    void wrongPinOrUnusableAccountNeverLogsIn()
    {
        QFETCH(QString, kind);
        TestEnv env;
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Gita"),
                                                .hakAkses = QStringLiteral("{\"pos\":true}"),
                                                .pin = QStringLiteral("4321")});
        AuthController auth;
        Services s;
        s.install(&auth);
        // The row is changed after the controller has loaded its list, so login must read the
        // account again instead of trusting the loaded list.
        const QString sql = QStringLiteral("UPDATE users SET %1 WHERE id = ?");
        QString typed = QStringLiteral("4321");
        if (kind == QLatin1String("wrong"))
            typed = QStringLiteral("4322");
        else if (kind == QLatin1String("inactive"))
            AuthFixture::db().execute(sql.arg(QStringLiteral("status_user = 0")), {id});
        else if (kind == QLatin1String("deleted"))
            AuthFixture::db().execute(sql.arg(QStringLiteral("deleted_at = '2024-01-01T00:00:00.000'")), {id});
        else if (kind == QLatin1String("nopin"))
            AuthFixture::db().execute(sql.arg(QStringLiteral("pin = NULL")), {id});
        else if (kind == QLatin1String("emptypin"))
            AuthFixture::db().execute(sql.arg(QStringLiteral("pin = ''")), {id});
        else if (kind == QLatin1String("plain"))
            AuthFixture::db().execute(sql.arg(QStringLiteral("pin = '4321', password = '4321'")), {id});

        loginAs(auth, id, typed);
        QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak"), QStringLiteral("PIN yang Anda masukkan salah!")));
        // A wrong PIN is Red, unlike the Orange of missing input.
        QCOMPARE(env.snacks.last().tone, Tone::Red);
        QVERIFY(auth.pinController.get().isEmpty());
        QVERIFY(env.nav.calls.isEmpty());
        QVERIFY(sessionKeys().isEmpty());
        // Login stops before the shift gate.
        QCOMPARE(s.gateCalls, 0);
        QVERIFY(!auth.isLoggingIn.get());
    }

    // An older file kept PINs as typed; after the upgrade the same PIN still logs in, and the
    // file holds only the stored form.
    void typedPinsOfAnOlderFileLogInAfterTheUpgrade()
    {
        // Builds a raw file from createStatements holding three users: u1 with its PIN as typed in
        // both pin and password, u2 with no PIN, and u3 already in stored form. The first query
        // through AuthFixture::db() then sees the upgraded rows.
        TestEnv env;
        {
            Database raw;
            raw.open(DatabaseHelper::instance().filePath());
            for (const QString &sql : DatabaseHelper::createStatements())
                raw.execute(sql);
            const QString insert = QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, "
                                                  "nama_lengkap, role, pin, hak_akses) VALUES (?, 't', 't-UTAMA', ?, "
                                                  "?, ?, ?, ?, '{}')");
            raw.execute(insert, {QStringLiteral("u1"), QStringLiteral("gita"), QStringLiteral("4321"),
                                 QStringLiteral("Gita"), QStringLiteral("OWNER"), QStringLiteral("4321")});
            raw.execute(insert, {QStringLiteral("u2"), QStringLiteral("adi"), QString(), QStringLiteral("Adi"),
                                 QStringLiteral("STAFF"), QVariant()});
            const QString stored = PinHash::hash(QStringLiteral("1111"));
            raw.execute(insert, {QStringLiteral("u3"), QStringLiteral("eka"), stored, QStringLiteral("Eka"),
                                 QStringLiteral("STAFF"), stored});
            // Marks the file with user version 6, so it is opened as the older schema.
            raw.setUserVersion(6);
        }
        auto pinOf = [](const char *id) {
            return AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE id = ?"),
                                            {QString::fromLatin1(id)});
        };
        const QString u1 = pinOf("u1").toString();
        QVERIFY(PinHash::isStoredForm(u1));
        QVERIFY(PinHash::verify(QStringLiteral("4321"), u1));
        // The password column is rewritten to the same stored value as pin.
        QCOMPARE(AuthFixture::db().scalar(QStringLiteral("SELECT password FROM users WHERE id = 'u1'")).toString(), u1);
        QVERIFY(pinOf("u2").isNull());                                            // no PIN stays none
        QVERIFY(PinHash::verify(QStringLiteral("1111"), pinOf("u3").toString())); // already stored: kept
        // Exactly one console line mentions PIN lama, matching the single account (u1) that needed
        // converting.
        QCOMPARE(env.console.filter(QStringLiteral("PIN lama")).size(), 1);

        AuthController auth;
        Services s;
        s.install(&auth);
        loginAs(auth, QStringLiteral("u1"), QStringLiteral("4321"));
        QVERIFY(env.hasSnack(QStringLiteral("Berhasil"), QStringLiteral("Selamat datang, Gita!")));
        QCOMPARE(Preferences::value(QStringLiteral("session_user_id")).toString(), QStringLiteral("u1"));
    }

    // Services is not installed here, so the hooks keep their reset defaults. The seeded owner has
    // no PIN, and both a four-digit and a one-digit PIN are refused.
    void seededOwnerWithoutPinCannotLogIn_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("digits") << QStringLiteral("0000");
        QTest::newRow("one digit") << QStringLiteral("1");
    }

    void seededOwnerWithoutPinCannotLogIn()
    {
        QFETCH(QString, pin);
        TestEnv env;
        AuthController auth;
        loginAs(auth, AuthFixture::ownerId(), pin);
        QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak"), QStringLiteral("PIN yang Anda masukkan salah!")));
        QVERIFY(sessionKeys().isEmpty());
    }

    // A failure once the session was written takes the session back: nobody stays half logged in.
    void failureAfterTheSessionWasWrittenRemovesIt_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("shift gate fails") << "gate";
        QTest::newRow("registering the till fails") << "register";
    }

    void failureAfterTheSessionWasWrittenRemovesIt()
    {
        QFETCH(QString, where);
        TestEnv env;
        // Set so the rollback can be shown to remove only session keys, leaving this key alone.
        Preferences::setValue(QStringLiteral("printer_kasir_name"), QStringLiteral("EPSON"));
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Hana"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("13")});
        AuthController auth;
        Services s;
        s.install(&auth);
        int keysDuringFailure = 0;
        // Records how many session keys exist at the moment of failure, then throws. The expected
        // five shows the whole session was written before the gate or the registration ran.
        auto fail = [&keysDuringFailure] {
            keysDuringFailure = int(sessionKeys().size());
            throw DbError(QStringLiteral("no such table: table_shift"));
        };
        if (where == QLatin1String("gate"))
            s.duringGate = fail;
        else
            AuthController::layanan().daftarkanControllerKasir = fail;

        loginAs(auth, id, QStringLiteral("13"));
        QCOMPARE(keysDuringFailure, 5);
        // The error snack joins a fixed prefix with the DbError's text.
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Terjadi kesalahan sistem: no such table: table_shift")));
        QVERIFY(sessionKeys().isEmpty());
        QVERIFY(env.nav.calls.isEmpty());
        QVERIFY(!auth.isLoggingIn.get());
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), QStringLiteral("EPSON"));
    }

    void databaseErrorDuringTheCheckReportsAndWritesNothing()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        AuthController auth;
        const QString owner = AuthFixture::ownerId();
        // Every statement touching users throws, so the PIN check itself fails, not the gate.
        AuthFixture::db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("FROM users")))
                throw DbError(QStringLiteral("database is locked"));
        };
        loginAs(auth, owner, QStringLiteral("1234"));
        AuthFixture::db().beforeStatement = {};
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Terjadi kesalahan sistem: database is locked")));
        QVERIFY(sessionKeys().isEmpty());
        QVERIFY(!auth.isLoggingIn.get());
    }

    // duringGate starts a second login re-entrantly, as a dialog's own event loop could. The
    // single gate call and the single navigation show the running login ignored it.
    void aRunningCheckIgnoresASecondStart()
    {
        TestEnv env;
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Indra"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("99")});
        AuthController auth;
        Services s;
        s.install(&auth);
        // The shift dialog runs its own event loop: a second start from there must not run.
        s.duringGate = [&auth] {
            auth.pinController = QStringLiteral("99");
            QCoro::waitFor(auth.login());
        };
        loginAs(auth, id, QStringLiteral("99"));
        QCOMPARE(s.gateCalls, 1);
        QCOMPARE(env.nav.calls.size(), 1);
    }

    // others includes sessions_total, which looks like a session key but lacks the underscore.
    // session_extra is written after login, so logout must remove it too, without having written
    // it.
    void logoutRemovesExactlyTheSessionKeys()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        const QStringList others = {QStringLiteral("app_theme_color"), QStringLiteral("printer_kasir_name"),
                                    QStringLiteral("is_client_mode"), QStringLiteral("master_ip"),
                                    QStringLiteral("lan_pin"), QStringLiteral("sessions_total")};
        for (const QString &k : others)
            Preferences::setValue(k, QStringLiteral("x"));
        AuthController auth;
        Services s;
        s.install(&auth);
        loginAs(auth, AuthFixture::ownerId(), QStringLiteral("1234"));
        Preferences::setValue(QStringLiteral("session_extra"), QStringLiteral("stale"));
        // A leftover PIN, to show logout clears the typed PIN.
        auth.pinController = QStringLiteral("12");
        env.nav.calls.clear();

        auth.logout();
        QCOMPARE(s.tutupCalls, 1);
        QVERIFY(sessionKeys().isEmpty());
        for (const QString &k : others)
            QVERIFY2(Preferences::contains(k), qPrintable(k));
        QVERIFY(auth.pinController.get().isEmpty());
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:LoginScreen")});
    }

    void logoutKeptWhenTheShiftStaysOpen()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1234"));
        AuthController auth;
        Services s;
        s.install(&auth);
        loginAs(auth, AuthFixture::ownerId(), QStringLiteral("1234"));
        const QStringList before = sessionKeys();
        env.nav.calls.clear();
        // With the shift left open, logout keeps the session as it was and does not navigate.
        s.tutupAnswer = false;
        auth.logout();
        QCOMPARE(sessionKeys(), before);
        QCOMPARE(Preferences::getString(SessionHelper::kNama), QStringLiteral("Owner Toko"));
        QVERIFY(env.nav.calls.isEmpty());
    }

    void closeAndLogoutUsesTheRegisteredOrANewController()
    {
        TestEnv env;
        // A session seeded by hand, with no AuthController registered yet.
        Preferences::setValue(SessionHelper::kUserId, QStringLiteral("u1"));
        Preferences::setValue(SessionHelper::kNama, QStringLiteral("Joko"));
        QVERIFY(!Registry::isRegistered<AuthController>());
        // tutupShiftDanKeluar registers an AuthController when none exists, then clears the
        // session and goes to LoginScreen. The second call reuses the registered instance instead
        // of making another.
        ShiftService::tutupShiftDanKeluar();
        QVERIFY(Registry::isRegistered<AuthController>());
        QVERIFY(sessionKeys().isEmpty());
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:LoginScreen")});

        AuthController *first = Registry::find<AuthController>();
        ShiftService::tutupShiftDanKeluar();
        QCOMPARE(Registry::find<AuthController>(), first);
    }

    // pemilikTanpaPin holds the owner's id while the owner has no PIN. Mismatched, empty and
    // non-digit PINs are refused and pin stays NULL. A good PIN fills both pin and password with
    // the stored form, clears pemilikTanpaPin and selects the owner.
    void ownersFirstPinIsAskedOnceAndStoredHashed()
    {
        TestEnv env;
        AuthController auth;
        const QString owner = AuthFixture::ownerId();
        QCOMPARE(auth.pemilikTanpaPin.get(), owner);

        QVERIFY(!QCoro::waitFor(auth.simpanPinPemilik(QStringLiteral("1234"), QStringLiteral("1243"))));
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("Kedua PIN tidak sama. Ketik ulang PIN Anda.")));
        QVERIFY(!QCoro::waitFor(auth.simpanPinPemilik(QString(), QString())));
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("PIN tidak boleh kosong!")));
        // The non-digit PIN is refused without a message check, and pin stays NULL.
        QVERIFY(!QCoro::waitFor(auth.simpanPinPemilik(QStringLiteral("12a4"), QStringLiteral("12a4"))));
        QVERIFY(AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE id = ?"), {owner}).isNull());

        QVERIFY(QCoro::waitFor(auth.simpanPinPemilik(QStringLiteral("2468"), QStringLiteral("2468"))));
        QVERIFY(auth.pemilikTanpaPin.get().isEmpty());
        // Both columns hold the same stored form, and PinHash::verify accepts the typed 2468
        // against it.
        const QVariantMap row = AuthFixture::db().query(QStringLiteral("users"), QStringLiteral("id = ?"), {owner}).first();
        const QString pin = row.value(QStringLiteral("pin")).toString();
        QCOMPARE(row.value(QStringLiteral("password")).toString(), pin);
        QVERIFY(PinHash::isStoredForm(pin));
        QVERIFY(PinHash::verify(QStringLiteral("2468"), pin));
        QCOMPARE(auth.selectedUserId.get(), owner);

        // Once set, this path can never replace it.
        QVERIFY(!QCoro::waitFor(auth.simpanPinPemilik(QStringLiteral("1111"), QStringLiteral("1111"))));
        QCOMPARE(AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE id = ?"), {owner}).toString(), pin);

        Services s;
        s.install(&auth);
        loginAs(auth, owner, QStringLiteral("2468"));
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:MainLayout")});
    }

    void ownerWithAPinIsNotAskedAgain()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("5678"));
        AuthController auth;
        QVERIFY(auth.pemilikTanpaPin.get().isEmpty());
    }

    // userAktif needs a non-empty id and a name that is not blank. It trims the name and gives
    // Staff for a missing jabatan. namaKasir gives the trimmed name even without an id, and - when
    // the name is missing or blank.
    void sessionReaders_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("nama");
        QTest::addColumn<QVariant>("jabatan");
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<QString>("namaPengguna");
        QTest::addColumn<QString>("jabatanPengguna");
        QTest::addColumn<QString>("namaKasir");
        QTest::newRow("whole session") << QVariant("u1") << QVariant("  Sari  ") << QVariant("Kasir") << true
                                       << "Sari" << "Kasir" << "Sari";
        QTest::newRow("no job title") << QVariant("u1") << QVariant("Sari") << QVariant() << true << "Sari"
                                      << "Staff" << "Sari";
        QTest::newRow("name of spaces") << QVariant("u1") << QVariant("   ") << QVariant("Kasir") << false << ""
                                        << "" << "-";
        QTest::newRow("no name") << QVariant("u1") << QVariant() << QVariant() << false << "" << "" << "-";
        QTest::newRow("no id") << QVariant() << QVariant("Sari") << QVariant() << false << "" << "" << "Sari";
        QTest::newRow("empty id") << QVariant("") << QVariant("Sari") << QVariant() << false << "" << "" << "Sari";
    }

    void sessionReaders()
    {
        QFETCH(QVariant, id);
        QFETCH(QVariant, nama);
        QFETCH(QVariant, jabatan);
        QFETCH(bool, hasUser);
        QFETCH(QString, namaPengguna);
        QFETCH(QString, jabatanPengguna);
        QFETCH(QString, namaKasir);
        TestEnv env;
        if (id.isValid())
            Preferences::setValue(SessionHelper::kUserId, id);
        if (nama.isValid())
            Preferences::setValue(SessionHelper::kNama, nama);
        if (jabatan.isValid())
            Preferences::setValue(SessionHelper::kJabatan, jabatan);
        const auto user = SessionHelper::userAktif();
        QCOMPARE(bool(user), hasUser);
        if (user) {
            QCOMPARE(user->idPengguna, id.toString());
            QCOMPARE(user->namaPengguna, namaPengguna);
            QCOMPARE(user->jabatanPengguna, jabatanPengguna);
        }
        QCOMPARE(SessionHelper::namaKasir(), namaKasir);
    }

    // labelStruk gives Admin for a missing, empty or blank name, or one that is - after trimming.
    // Any other name is trimmed and cut to 16 characters, so Muhammad Rizky Pratama becomes
    // Muhammad Rizky P.
    void receiptLabel_data()
    {
        QTest::addColumn<QString>("nama");
        QTest::addColumn<QString>("label");
        QTest::newRow("missing") << QString() << "Admin";
        QTest::newRow("empty") << "" << "Admin";
        QTest::newRow("blanks") << "   " << "Admin";
        QTest::newRow("dash") << "-" << "Admin";
        QTest::newRow("dash with blanks") << " - " << "Admin";
        QTest::newRow("short") << "Rina" << "Rina";
        QTest::newRow("surrounding blanks") << "  Rina Ayu  " << "Rina Ayu";
        // Sixteen characters are kept whole. The 17-character row loses only its last letter.
        QTest::newRow("exactly 16") << "Abcdefghijklmnop" << "Abcdefghijklmnop";
        QTest::newRow("17 characters") << "Abcdefghijklmnopq" << "Abcdefghijklmnop";
        QTest::newRow("long name") << "Muhammad Rizky Pratama" << "Muhammad Rizky P";
    }

    void receiptLabel()
    {
        QFETCH(QString, nama);
        QFETCH(QString, label);
        QCOMPARE(SessionHelper::labelStruk(nama), label);
    }

    // No PIN typed on this PC can be guessed faster than the waits allow, at any PIN prompt:
    // five wrong ones hold every PIN back for 30 s, each further five double it up to 15 min,
    // and neither a right PIN during the wait nor a restart of the program lifts it.
    void wrongPinsHoldEveryPinPromptBack_data()
    {
        QTest::addColumn<QStringList>("steps");
        // w: a wrong PIN at the login; r+: the right PIN logs in; r-: the right PIN is held back;
        // lan/lan0: a wrong PIN at the pairing's owner prompt / the prompt not even shown;
        // dash: a wrong cloud PIN at the branch dashboard's prompt; t N: N seconds pass (a negative
        // N sets the clock back); restart: the program starts again; "msg ...": the last snack
        // bar's text.
        const QStringList five = {"w", "w", "w", "w", "w"};
        // Five wrong PINs start a 30-second hold. After 29 seconds the message counts 1 detik, and
        // after one more second the right PIN logs in.
        QTest::newRow("five wrong, then the wait, then the right PIN")
            << five + QStringList{"msg Terlalu banyak PIN salah. Coba lagi dalam 30 detik.", "r-",
                                  "msg Terlalu banyak PIN salah. Coba lagi dalam 30 detik.", "t 29", "r-",
                                  "msg Terlalu banyak PIN salah. Coba lagi dalam 1 detik.", "t 1", "r+"};
        // Four wrong PINs stay below the threshold, so the right PIN still logs in.
        QTest::newRow("four wrong hold nothing back") << QStringList{"w", "w", "w", "w", "r+"};
        QTest::newRow("a right PIN starts the count again")
            << QStringList{"w", "w", "w", "w", "r+", "w", "w", "w", "w", "r+"};
        // Waits run 30, 60 and then 120 seconds. The messages switch to minutes, 1 menit and then
        // 2 menit, and the right PIN held back at 59 seconds shows the 60-second wait is whole.
        QTest::newRow("each further burst doubles the wait")
            << five + QStringList{"t 30"} + five +
                   QStringList{"msg Terlalu banyak PIN salah. Coba lagi dalam 1 menit.", "t 59", "r-", "t 1"} + five +
                   QStringList{"msg Terlalu banyak PIN salah. Coba lagi dalam 2 menit.", "t 120", "r+"};
        // Seven bursts with waits 30, 60, 120, 240, 480, 900 and 900. Doubling 480 would give 960,
        // and doubling the next would give 1800, but both are held at 900. removeLast drops the
        // last t, so the seventh wait is still running when the message and the 899-plus-1 check
        // follow.
        QStringList cap;
        for (int wait : {30, 60, 120, 240, 480, 900, 900})
            cap += five + QStringList{QStringLiteral("t %1").arg(wait)};
        cap.removeLast();
        cap += QStringList{"msg Terlalu banyak PIN salah. Coba lagi dalam 15 menit.", "t 899", "r-", "t 1", "r+"};
        QTest::newRow("the wait stops growing at 15 minutes") << cap;
        // Setting the clock back an hour does not lengthen the hold: the message still says 30
        // detik, and 30 seconds later the right PIN logs in.
        QTest::newRow("a clock set back holds no longer than the wait")
            << five + QStringList{"t -3600", "r-", "msg Terlalu banyak PIN salah. Coba lagi dalam 30 detik.", "t 30",
                                  "r+"};
        // Three wrong, restart, two wrong: the count reaches five across the restart. A second
        // restart still holds the PIN until 30 seconds pass.
        QTest::newRow("a restart keeps the count and the wait")
            << QStringList{"w", "w", "w", "restart", "w", "w", "r-", "restart", "r-", "t 30", "r+"};
        // A wrong PIN at the pairing's owner prompt is the fifth failure here, so the owner's
        // right PIN is held.
        QTest::newRow("the pairing's owner prompt counts with the login")
            << QStringList{"w", "w", "w", "w", "lan", "r-", "t 30", "r+"};
        // Three wrong logins plus one at the prompt make four, so the right PIN still logs in: the
        // prompt adds exactly one.
        QTest::newRow("a wrong PIN at the pairing's owner prompt counts once")
            << QStringList{"w", "w", "w", "lan", "r+"};
        // While held, the pairing never asks for the owner's PIN but still ends with
        // pinPemilikSalah and the hold message.
        QTest::newRow("a held-back login holds the pairing's prompt too")
            << five + QStringList{"lan0", "msg Terlalu banyak PIN salah. Coba lagi dalam 30 detik.", "t 30", "r+"};
        // Two dashboard failures, two login failures and one more at the dashboard make five,
        // holding the owner's login.
        QTest::newRow("the dashboard's owner prompt counts with the login")
            << QStringList{"dash", "dash", "w", "w", "dash", "r-", "t 30", "r+"};
        // Two accounts: each has its own count (wk/rk+/rk-: the cashier's wrong PIN, right PIN
        // logging in, right PIN held back).
        const QStringList fiveK = {"wk", "wk", "wk", "wk", "wk"};
        // Five wrong cashier PINs hold the cashier's own right PIN, while the owner logs in.
        QTest::newRow("a cashier's wrong PINs never hold the owner back")
            << fiveK + QStringList{"rk-", "r+", "rk-", "t 30", "rk+"};
        QTest::newRow("the cashier's right PIN leaves the owner's count standing")
            << QStringList{"w", "w", "w", "w", "rk+", "w", "r-", "rk+", "r-", "t 30", "r+"};
        // The cashier's successes do not reset the owner's count: the owner's five wrong PINs,
        // spread between them, still hold the owner.
        QTest::newRow("alternating accounts never lets a guess through faster")
            << QStringList{"w", "w", "rk+", "w", "w", "rk+", "w", "r-", "rk+", "r-"};
        QTest::newRow("the owner's right PIN leaves the cashier's count standing")
            << QStringList{"wk", "wk", "wk", "wk", "r+", "wk", "rk-", "r+", "t 30", "rk+"};
        QTest::newRow("each account's count survives a restart")
            << QStringList{"wk", "wk", "wk", "w", "w", "w", "w", "restart", "wk", "wk", "rk-", "w", "r-", "restart",
                           "rk-", "r-", "t 30", "rk+", "r+"};
        // Two cashier bursts set a 60-second wait. After the clock goes back an hour the owner
        // logs in, the cashier is held at 59 seconds and logs in after 60.
        QTest::newRow("a clock set back holds each account no longer than its own wait")
            << fiveK + QStringList{"t 30"} + fiveK +
                   QStringList{"t -3600", "r+", "rk-", "t 59", "rk-", "t 1", "rk+"};
        // Five wrong owner PINs at the pairing's prompt hold only the owner. The cashier logs in
        // at once.
        QTest::newRow("the pairing's owner prompt leaves the cashier alone")
            << QStringList{"lan", "lan", "lan", "lan", "lan", "rk+", "r-", "t 30", "r+"};
    }
    void wrongPinsHoldEveryPinPromptBack()
    {
        QFETCH(QStringList, steps);
        TestEnv env;
        // Pins the test clock, so t steps move it by exact amounts.
        Clock::set(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
        const QString owner = AuthFixture::ownerId();
        const QString stored = PinHash::hash(QStringLiteral("2580"), 1000);
        AuthFixture::db().execute(QStringLiteral("UPDATE users SET pin = ?, password = ?, hak_akses = ? WHERE id = ?"),
                                  {stored, stored, QStringLiteral("{\"pos\": true, \"setting\": true}"), owner});
        AuthFixture::db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = '777777'"));
        const QString kasir = AuthFixture::tambah({.nama = QStringLiteral("Kasir Satu")});
        const QString storedKasir = PinHash::hash(QStringLiteral("1357"), 1000);
        AuthFixture::db().execute(QStringLiteral("UPDATE users SET pin = ?, password = ? WHERE id = ?"),
                                  {storedKasir, storedKasir, kasir});
        // Held in a unique_ptr so a restart can replace the controller with a freshly built one.
        auto auth = std::make_unique<AuthController>();
        int step = 0;
        for (const QString &st : steps) {
            const QString where = QStringLiteral("step %1 (%2)").arg(step++).arg(st);
            if (st == "w" || st == "r+" || st == "r-" || st == "wk" || st == "rk+" || st == "rk-") {
                // Steps containing k act on the cashier, all others on the owner.
                const bool asKasir = st.contains(QLatin1Char('k'));
                const QString id = asKasir ? kasir : owner;
                const QString right = asKasir ? QStringLiteral("1357") : QStringLiteral("2580");
                // The previous session is cleared first, so kUserId afterwards reflects only this
                // attempt.
                auth->_hapusSesi();
                // Wrong steps type 1111, which matches neither account's PIN.
                loginAs(*auth, id, st.startsWith(QLatin1Char('w')) ? QStringLiteral("1111") : right);
                const bool in = Preferences::getString(SessionHelper::kUserId) == id;
                QVERIFY2(in == st.endsWith(QLatin1Char('+')), qPrintable(where + " " + env.snackTexts().join(';')));
                if (st.endsWith(QLatin1Char('-')))
                    QVERIFY2(env.snacks.last().message.startsWith(QStringLiteral("Terlalu banyak PIN salah.")), qPrintable(where));
            } else if (st == "lan" || st == "lan0") {
                LanClientController c;
                int asked = 0;
                // The prompt always answers 0000, a wrong owner PIN. asked counts how many times
                // the prompt was shown, and lan0 expects none.
                c.mintaPinPemilik = [&asked] {
                    ++asked;
                    return std::optional<QString>(QStringLiteral("0000"));
                };
                c.masterIpController = QStringLiteral("127.0.0.1");
                c.masterPinController = QStringLiteral("4321");
                // Both lan and lan0 end in pinPemilikSalah. Only asked tells them apart.
                QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::pinPemilikSalah);
                QVERIFY2(asked == (st == "lan" ? 1 : 0), qPrintable(where));
            } else if (st == "dash") {
                // An owner session is written first so the dashboard prompt runs, and it is
                // removed afterwards so the next login step starts logged out.
                OwnerSession::tulisSesi(owner, QStringLiteral("Owner Toko"), QStringLiteral("OWNER"));
                SettingController c;
                QCOMPARE(QCoro::waitFor(c.cekPinDashboard(QStringLiteral("123456"))),
                         SettingController::HasilPin::Salah);
                auth->_hapusSesi();
            } else if (st.startsWith("t ")) {
                // A t step gives seconds, and Clock::advance takes milliseconds. A negative value
                // moves the clock back.
                Clock::advance(st.mid(2).toLongLong() * 1000);
            } else if (st == "restart") {
                // Preferences are reloaded and the database closed before a new controller is
                // built, so only what was stored survives into the next steps.
                Preferences::reload();
                DatabaseHelper::instance().close();
                auth = std::make_unique<AuthController>();
            } else if (st.startsWith("msg ")) {
                QVERIFY2(!env.snacks.isEmpty(), qPrintable(where));
                QCOMPARE(env.snacks.last().message, st.mid(4));
            }
        }
        // Puts the clock back for the slots that follow.
        Clock::reset();
    }

    // A new PIN needs at least four digits after trimming: 123 among blanks is refused, while 0000
    // is accepted.
    void newPinsNeedFourDigits_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("stored");
        QTest::newRow("one digit") << "1" << false;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("three digits among blanks") << " 123 " << false;
        QTest::newRow("four digits") << "0000" << true;
        QTest::newRow("six digits") << "135790" << true;
    }
    void newPinsNeedFourDigits()
    {
        QFETCH(QString, pin);
        QFETCH(bool, stored);
        TestEnv env;
        AuthController auth;
        QCOMPARE(QCoro::waitFor(auth.simpanPinPemilik(pin, pin)), stored);
        // A refused PIN produces exactly one warning, with no other snack bar.
        if (!stored)
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Peringatan|PIN minimal 4 angka.")});
        // The owner's pin column is filled only when the PIN was accepted.
        QCOMPARE(!AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER'")).isNull(), stored);
    }

    // The login shows a short reason for a file it cannot open; the engine's words go to the
    // console only.
    void damagedDatabaseGivesAShortReason_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A file of 8192 bytes that is not a database at all.
        QTest::newRow("not a database") << QByteArray(8192, '\x01');
        // The 16-byte SQLite header string padded with zeros to a 100-byte header, with no pages
        // behind it.
        QTest::newRow("a header and nothing else") << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0');
    }
    void damagedDatabaseGivesAShortReason()
    {
        QFETCH(QByteArray, content);
        TestEnv env;
        const QString path = DatabaseHelper::instance().filePath();
        // The damaged file is written before the controller exists, so its first open fails on it.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        AuthController auth;
        QVERIFY(auth.databaseRusak.get());
        QVERIFY(auth.users.get().isEmpty());
        QVERIFY(!auth.isLoading.get());
        // No snack bar appears. The reason reaches the console with the Database tidak bisa
        // dibuka: prefix, and databaseRusak is set with an empty list.
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(';')));
        QVERIFY(!env.console.filter(QStringLiteral("Database tidak bisa dibuka: ")).isEmpty());
    }

    // A file that opens but whose accounts cannot be read locks nobody out: it takes the
    // damaged file's way (the restore), and the engine's words go to the console only.
    void unreadableAccountsTakeTheDamagedFilesWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a damaged users page") << "page";
        QTest::newRow("the users table gone") << "dropped";
        QTest::newRow("the users table without its columns") << "columns";
    }
    // Each row leaves a file that still opens but whose users table cannot be read: a root page
    // overwritten, the table dropped, or a table with only an id column.
    void unreadableAccountsTakeTheDamagedFilesWay()
    {
        QFETCH(QString, kind);
        TestEnv env;
        const QString path = DatabaseHelper::instance().filePath();
        AuthFixture::tambah({.nama = QStringLiteral("Kasir Satu"), .pin = QStringLiteral("1357")});
        // rootpage is read before any drop, because dropping the table removes its sqlite_master
        // row.
        int root = AuthFixture::db().scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'users'")).toInt();
        const int pageSize = AuthFixture::db().scalar(QStringLiteral("PRAGMA page_size")).toInt();
        if (kind == "dropped")
            AuthFixture::db().execute(QStringLiteral("DROP TABLE users"));
        if (kind == "columns") {
            AuthFixture::db().execute(QStringLiteral("DROP TABLE users"));
            AuthFixture::db().execute(QStringLiteral("CREATE TABLE users (id TEXT)"));
        }
        // The connection is closed before raw bytes are written, so the new controller opens the
        // file afresh.
        DatabaseHelper::instance().close();
        if (kind == "page") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // rootpage counts pages from 1, so the page starts at (root - 1) * pageSize. For root
            // 3 with 4096-byte pages, the write starts at byte 8192.
            f.seek(qint64(root - 1) * pageSize);
            f.write(QByteArray(pageSize, '\x5A'));
        }
        // Cleared so the console check sees only the new controller's load.
        env.console.clear();
        AuthController auth;
        QVERIFY(auth.databaseRusak.get());
        QVERIFY(auth.users.get().isEmpty());
        QVERIFY(!auth.isLoading.get());
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(';')));
        QVERIFY(!env.console.filter(QStringLiteral("Daftar user tidak terbaca: ")).isEmpty());
    }
};

// Creates a QCoreApplication without a GUI. waitFor, processEvents and QTRY_COMPARE all rely on
// its event loop.
QTEST_GUILESS_MAIN(TestAuthController)
#include "test_auth_controller.moc"
