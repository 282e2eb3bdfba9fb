/*
 * Tests UserController's listing, saving and soft-deleting of accounts, and the HakAkses rights
 * encoding and summary. Each test builds a TestEnv, seeds accounts through AuthFixture, whose
 * database already holds an owner named "Owner Toko", drives the controller with QCoro::waitFor,
 * then checks the snack messages and the users rows read straight from the table. stamp pins the
 * clock so stored timestamps can be compared as exact strings. Failures are injected through
 * beforeStatement on the fixture database and hookUji on PenulisLatar; lock contention comes from
 * a second Database holding BEGIN IMMEDIATE on the same file, with PemantauGiliran and
 * TanpaTungguDiJendela checking the window thread while the write waits.
 */
#include "../auth/test_auth_fixture.h"
#include "core/async/pemantau_giliran.h"
#include "features/auth/controllers/session_helper.h"
#include "features/user/hak_akses.h"
#include "features/user/user_controller.h"
#include "core/database/penulis_latar.h"
#include "jaga_jendela_uji.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QtTest>

using AuthFixture::Akun;

namespace {

// Returns an empty map when no row matches; tests compare whole maps, so any change to any column
// of the row fails the comparison.
QVariantMap row(const QString &id)
{
    const auto rows = AuthFixture::db().query(QStringLiteral("users"), QStringLiteral("id = ?"), {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Counts every row, including soft-deleted ones, so a refused insert leaves the count exactly as
// it was.
int countUsers()
{
    return AuthFixture::db().scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt();
}

// Full names in the order the controller lists them.
QStringList names(const UserController &c)
{
    QStringList out;
    for (const QVariantMap &u : c.users.get())
        out << u.value(QStringLiteral("nama_lengkap")).toString();
    return out;
}

// Writes the three session keys; the id "sesi" matches no account, so only the role can decide
// what this session may change.
void sessionAs(const QString &role)
{
    Preferences::setValue(SessionHelper::kUserId, QStringLiteral("sesi"));
    Preferences::setValue(SessionHelper::kNama, QStringLiteral("Sesi"));
    Preferences::setValue(SessionHelper::kRole, role);
}

// Starts from the all-false map and sets only the named keys to true; rights({}) therefore grants
// nothing.
HakAkses::Peta rights(std::initializer_list<const char *> held)
{
    HakAkses::Peta p = HakAkses::kosong();
    for (const char *k : held)
        p.insert(QString::fromLatin1(k), true);
    return p;
}

// Pins the clock to 09:minute on a fixed day; stamp(30), for example, makes created_at read as
// "...T09:30:00.000".
void stamp(int minute)
{
    Clock::set(QDateTime(QDate(2025, 3, 3), QTime(9, minute)));
}

} // namespace

class TestUserController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Four accounts are created one minute apart, so creation order is fixed: the deleted one must
    // be dropped, the inactive one (status 0) kept.
    void listsUndeletedAccountsInCreationOrder()
    {
        TestEnv env;
        stamp(0);
        // Touching the database here seeds the owner at minute 0, making it the first row listed.
        AuthFixture::db(); // the seeded owner is the oldest row
        stamp(1);
        AuthFixture::tambah({.nama = QStringLiteral("Zaki")});
        stamp(2);
        AuthFixture::tambah({.nama = QStringLiteral("Ani Nonaktif"), .status = 0});
        stamp(3);
        AuthFixture::tambah({.nama = QStringLiteral("Bayu Dihapus"), .deleted = true});
        UserController c;
        // isLoading starts true and is cleared only when onInit has loaded the list.
        QVERIFY(c.isLoading.get());
        c.onInit();
        QVERIFY(!c.isLoading.get());
        QCOMPARE(names(c), (QStringList{QStringLiteral("Owner Toko"), QStringLiteral("Zaki"), QStringLiteral("Ani Nonaktif")}));

        // Every statement throws; the fetch must report the engine's message in a snack, keep the
        // earlier three names, and still clear isLoading.
        AuthFixture::db().beforeStatement = [](const QString &) { throw DbError(QStringLiteral("disk full")); };
        c.fetchUsers();
        AuthFixture::db().beforeStatement = {};
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Gagal memuat data user: disk full")));
        QCOMPARE(names(c).size(), 3);
        QVERIFY(!c.isLoading.get());
    }

    void addsAStaffAccountWithAHashedPin()
    {
        TestEnv env;
        stamp(30);
        UserController c;
        c.onInit();
        // The name is trimmed only at its ends, so the inner tab stays; the job title and PIN are
        // trimmed too, which is why the PIN later verifies as "123456".
        QCoro::waitFor(c.simpanUser(std::nullopt, QStringLiteral("  Siti Nur\tAisyah "), QStringLiteral("  Kasir Pagi "),
                     QStringLiteral(" 123456 "), rights({"pos", "laporan"})));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("User Siti Nur\tAisyah berhasil ditambahkan!")));
        QCOMPARE(env.snacks.last().tone, Tone::Primary);
        QCOMPARE(names(c).last(), QStringLiteral("Siti Nur\tAisyah"));

        const QVariantMap r = c.users.get().last();
        const QVariantMap ident = DatabaseHelper::getTenantAndDevice();
        QVERIFY(!QUuid::fromString(r.value(QStringLiteral("id")).toString()).isNull());
        QCOMPARE(r.value(QStringLiteral("id_tenant")), ident.value(QStringLiteral("id_tenant")));
        QCOMPARE(r.value(QStringLiteral("id_device")), ident.value(QStringLiteral("id_device")));
        // The username is the name lowercased with all whitespace, tab included, removed: "Siti
        // Nur\tAisyah" becomes "sitinuraisyah".
        QCOMPARE(r.value(QStringLiteral("username")).toString(), QStringLiteral("sitinuraisyah"));
        QCOMPARE(r.value(QStringLiteral("role")).toString(), QStringLiteral("STAFF"));
        QCOMPARE(r.value(QStringLiteral("jabatan")).toString(), QStringLiteral("Kasir Pagi"));
        // Rights are stored with all ten keys in a fixed order as JSON booleans without spaces,
        // not only the two that were granted.
        QCOMPARE(r.value(QStringLiteral("hak_akses")).toString(),
                 QStringLiteral("{\"pos\":true,\"riwayat\":false,\"barang\":false,\"stok\":false,\"member\":false,"
                                "\"kasbon\":false,\"pembelian\":false,\"pengeluaran\":false,\"laporan\":true,"
                                "\"setting\":false}"));
        QCOMPARE(r.value(QStringLiteral("status_user")).toInt(), 1);
        // created_at comes from the pinned clock; updated_at and deleted_at stay NULL on insert,
        // and is_sync 0 marks the row for upload.
        QCOMPARE(r.value(QStringLiteral("created_at")).toString(), QStringLiteral("2025-03-03T09:30:00.000"));
        QVERIFY(r.value(QStringLiteral("updated_at")).isNull());
        QVERIFY(r.value(QStringLiteral("deleted_at")).isNull());
        QCOMPARE(r.value(QStringLiteral("is_sync")).toInt(), 0);
        const QString pin = r.value(QStringLiteral("pin")).toString();
        // pin and password hold the same hash, and the hash does not contain the plain PIN.
        QCOMPARE(r.value(QStringLiteral("password")).toString(), pin);
        QVERIFY(PinHash::verify(QStringLiteral("123456"), pin));
        QVERIFY(!pin.contains(QStringLiteral("123456")));
    }

    void emptyInputsAreRefused_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("nama");
        QTest::addColumn<QString>("jabatan");
        QTest::addColumn<QString>("pin");
        // A value made only of blanks counts as empty; the edit row leaves the PIN empty too, but
        // an edit may keep its PIN, so there only the blank name can cause the refusal.
        QTest::newRow("no name") << false << "" << "Kasir" << "1111";
        QTest::newRow("name of blanks") << false << "   " << "Kasir" << "1111";
        QTest::newRow("job title of blanks") << false << "Rudi" << "  " << "1111";
        QTest::newRow("new account without pin") << false << "Rudi" << "Kasir" << " ";
        QTest::newRow("edited account without name") << true << " " << "Kasir" << "";
    }

    void emptyInputsAreRefused()
    {
        QFETCH(bool, edit);
        QFETCH(QString, nama);
        QFETCH(QString, jabatan);
        QFETCH(QString, pin);
        TestEnv env;
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Lama"), .pin = QStringLiteral("1")});
        const QVariantMap before = row(id);
        UserController c;
        QCoro::waitFor(c.simpanUser(edit ? std::optional<QString>(id) : std::nullopt, nama, jabatan, pin, rights({"pos"})));
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("Nama, Jabatan, dan PIN tidak boleh kosong!")));
        // Two rows: the seeded owner and "Lama"; nothing was inserted and the existing row is
        // unchanged.
        QCOMPARE(countUsers(), 2);
        QCOMPARE(row(id), before);
    }

    // A new PIN, for a new account or as a change (the owner's own too), has at least four
    // digits; a shorter one stored earlier keeps working until it is changed.
    void newPinsNeedFourDigits_data()
    {
        QTest::addColumn<QString>("who"); // "new", "staff" or "owner"
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("saved");
        // For each kind of account, one and three digits are refused and four are saved; the last
        // row shows an edit with an empty PIN saving even though the stored PIN "12" is shorter
        // than four.
        for (const char *who : {"new", "staff", "owner"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, one digit").arg(QLatin1String(who)))) << who << "7" << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, three digits").arg(QLatin1String(who)))) << who << "789" << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, four digits").arg(QLatin1String(who)))) << who << "7890" << true;
        }
        QTest::newRow("staff, PIN left as it is") << "staff" << "" << true;
    }
    void newPinsNeedFourDigits()
    {
        QFETCH(QString, who);
        QFETCH(QString, pin);
        QFETCH(bool, saved);
        TestEnv env;
        // An owner session, so the owner's own record may be changed and the owner rows test only
        // the PIN length.
        OwnerSession::masukOwner();
        const QString staff = AuthFixture::tambah({.nama = QStringLiteral("Staf"), .pin = QStringLiteral("12")});
        const QString owner = AuthFixture::ownerId();
        // An empty id stands for a new account; otherwise the staff or owner row is edited.
        const QString id = who == "new" ? QString() : who == "staff" ? staff : owner;
        const QVariantMap before = id.isEmpty() ? QVariantMap() : row(id);
        const int count = countUsers();
        UserController c;
        // The owner keeps its own name so only the PIN decides; "Staf Baru" clashes with no live
        // account, whether inserted or given to "Staf".
        QCoro::waitFor(c.simpanUser(id.isEmpty() ? std::nullopt : std::optional<QString>(id),
                     who == "owner" ? QStringLiteral("Owner Toko") : QStringLiteral("Staf Baru"), QStringLiteral("Kasir"),
                     pin, rights({"pos"})));
        if (!saved) {
            // A refused PIN shows exactly this one snack and leaves both the row count and the
            // edited row untouched.
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Peringatan|PIN minimal 4 angka.")});
            QCOMPARE(countUsers(), count);
            if (!id.isEmpty())
                QCOMPARE(row(id), before);
            return;
        }
        QVERIFY2(env.hasSnack(QStringLiteral("Sukses")), qPrintable(env.snackTexts().join(';')));
        // Leaving the PIN empty keeps the old two-digit hash, so "12" still verifies.
        if (who == "staff" && pin.isEmpty())
            QVERIFY(PinHash::verify(QStringLiteral("12"), row(staff).value(QStringLiteral("pin")).toString()));
    }

    // Sales are attributed by full name, so two live accounts never share one.
    void fullNamesStayUnique_data()
    {
        QTest::addColumn<QString>("nama");
        QTest::addColumn<bool>("refused");
        // Names are compared case-insensitively after trimming the ends, but inner blanks are kept
        // as they are, and a deleted account's name is free again.
        QTest::newRow("same name") << "Budi Santoso" << true;
        QTest::newRow("other case") << "budi SANTOSO" << true;
        QTest::newRow("surrounding blanks") << "  Budi Santoso  " << true;
        QTest::newRow("deleted account's name") << "Rina" << false;
        QTest::newRow("inner blanks differ") << "Budi  Santoso" << false;
        QTest::newRow("other name") << "Budi S." << false;
    }

    void fullNamesStayUnique()
    {
        QFETCH(QString, nama);
        QFETCH(bool, refused);
        TestEnv env;
        AuthFixture::tambah({.nama = QStringLiteral("Budi Santoso")});
        AuthFixture::tambah({.nama = QStringLiteral("Rina"), .deleted = true});
        const int before = countUsers();
        UserController c;
        QCoro::waitFor(c.simpanUser(std::nullopt, nama, QStringLiteral("Kasir"), QStringLiteral("1212"), rights({})));
        if (refused) {
            QVERIFY(env.hasSnack(QStringLiteral("Nama Sudah Dipakai"),
                                 QStringLiteral("Sudah ada user bernama \"%1\". Gunakan nama lain (mis. tambah inisial) "
                                                "agar laporan per kasir tidak tercampur.")
                                     .arg(nama.trimmed())));
            QCOMPARE(env.snacks.last().tone, Tone::Orange);
            QCOMPARE(env.snacks.last().durationMs, 4000);
            QCOMPARE(countUsers(), before);
        } else {
            QVERIFY(env.hasSnack(QStringLiteral("Sukses")));
            QCOMPARE(countUsers(), before + 1);
        }
    }

    // One account is edited three times: keeping the PIN, replacing it, then renaming it onto
    // another live account's name.
    void editKeepsOrReplacesThePin()
    {
        TestEnv env;
        stamp(0);
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Budi Santoso"), .pin = QStringLiteral("1111")});
        AuthFixture::tambah({.nama = QStringLiteral("Dodi")});
        const QVariantMap before = row(id);
        UserController c;
        stamp(15);
        // Its own name, in another case, is no clash.
        QCoro::waitFor(c.simpanUser(id, QStringLiteral("budi santoso"), QStringLiteral(" Supervisor "), QString(), rights({"barang"})));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("Data budi santoso diperbarui!")));
        QVariantMap after = row(id);
        // With an empty PIN both pin and password keep their old hashes.
        QCOMPARE(after.value(QStringLiteral("pin")), before.value(QStringLiteral("pin")));
        QCOMPARE(after.value(QStringLiteral("password")), before.value(QStringLiteral("password")));
        QCOMPARE(after.value(QStringLiteral("nama_lengkap")).toString(), QStringLiteral("budi santoso"));
        QCOMPARE(after.value(QStringLiteral("username")).toString(), QStringLiteral("budisantoso"));
        QCOMPARE(after.value(QStringLiteral("jabatan")).toString(), QStringLiteral("Supervisor"));
        QCOMPARE(HakAkses::decode(after.value(QStringLiteral("hak_akses"))), rights({"barang"}));
        // updated_at takes the clock pinned at minute 15, while created_at and role stay as they
        // were; is_sync drops to 0 so the edit is uploaded.
        QCOMPARE(after.value(QStringLiteral("updated_at")).toString(), QStringLiteral("2025-03-03T09:15:00.000"));
        QCOMPARE(after.value(QStringLiteral("created_at")), before.value(QStringLiteral("created_at")));
        QCOMPARE(after.value(QStringLiteral("role")), before.value(QStringLiteral("role")));
        QCOMPARE(after.value(QStringLiteral("is_sync")).toInt(), 0);

        // A new PIN replaces both hashes; the old PIN no longer verifies.
        QCoro::waitFor(c.simpanUser(id, QStringLiteral("Budi Santoso"), QStringLiteral("Supervisor"), QStringLiteral("2222"), rights({})));
        after = row(id);
        const QString pin = after.value(QStringLiteral("pin")).toString();
        QCOMPARE(after.value(QStringLiteral("password")).toString(), pin);
        QVERIFY(PinHash::verify(QStringLiteral("2222"), pin));
        QVERIFY(!PinHash::verify(QStringLiteral("1111"), pin));

        // Renaming onto another live account is refused.
        QCoro::waitFor(c.simpanUser(id, QStringLiteral("DODI"), QStringLiteral("Supervisor"), QString(), rights({})));
        // "DODI" clashes with "Dodi" case-insensitively, so the name stays what the previous save
        // set.
        QVERIFY(env.hasSnack(QStringLiteral("Nama Sudah Dipakai")));
        QCOMPARE(row(id).value(QStringLiteral("nama_lengkap")).toString(), QStringLiteral("Budi Santoso"));
    }

    // Only an owner's session may change the owner's record; staff with the settings right
    // still manage staff accounts.
    void ownersRecordIsTheOwnersOwn_data()
    {
        QTest::addColumn<QString>("sessionRole");
        QTest::addColumn<bool>("allowed");
        // The role is compared exactly: only "OWNER" in capitals is allowed; lowercase "owner", a
        // staff session or no session at all are refused.
        QTest::newRow("owner") << "OWNER" << true;
        QTest::newRow("staff with the settings right") << "STAFF" << false;
        QTest::newRow("no session") << "" << false;
        QTest::newRow("role in other case") << "owner" << false;
    }

    void ownersRecordIsTheOwnersOwn()
    {
        QFETCH(QString, sessionRole);
        QFETCH(bool, allowed);
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("9999"));
        if (!sessionRole.isEmpty())
            sessionAs(sessionRole);
        const QString owner = AuthFixture::ownerId();
        const QVariantMap before = row(owner);
        UserController c;
        c.onInit();
        // bolehUbah is static and takes the row map; the first listed row is the owner, seeded
        // before any other account.
        QCOMPARE(UserController::bolehUbah(c.users.get().first()), allowed);

        // The save passes no rights, yet an allowed save stores all ten and keeps the role OWNER,
        // so the owner's rights and role cannot be narrowed from here.
        QCoro::waitFor(c.simpanUser(owner, QStringLiteral("Pak Bos"), QStringLiteral("Pemilik"), QStringLiteral("1234"), rights({})));
        const QVariantMap after = row(owner);
        if (allowed) {
            QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("Data Pak Bos diperbarui!")));
            QVERIFY(PinHash::verify(QStringLiteral("1234"), after.value(QStringLiteral("pin")).toString()));
            QCOMPARE(after.value(QStringLiteral("hak_akses")).toString(), HakAkses::encode(HakAkses::semua()));
            QCOMPARE(after.value(QStringLiteral("role")).toString(), QStringLiteral("OWNER"));
        } else {
            QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak"),
                                 QStringLiteral("Hanya pemilik toko yang dapat mengubah data pemilik.")));
            QCOMPARE(env.snacks.last().tone, Tone::Red);
            // A refused save leaves the owner's row identical, column for column.
            QCOMPARE(after, before);
        }

        // Staff accounts stay manageable from any session that opens the dialog.
        const QString staff = AuthFixture::tambah({.nama = QStringLiteral("Staf"), .pin = QStringLiteral("1")});
        // Staff edits succeed from every session in the data, including no session at all.
        QCoro::waitFor(c.simpanUser(staff, QStringLiteral("Staf Baru"), QStringLiteral("Kasir"), QStringLiteral("7777"), rights({"pos"})));
        QCOMPARE(row(staff).value(QStringLiteral("nama_lengkap")).toString(), QStringLiteral("Staf Baru"));
    }

    // Deleting only stamps deleted_at and clears is_sync, so the delete goes up with the next
    // sync; the owner account is refused outright.
    void deleteIsSoftAndNeverTouchesTheOwner()
    {
        TestEnv env;
        stamp(45);
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Eka"), .pin = QStringLiteral("5")});
        // is_sync is set to 1 first so that its return to 0 can be seen.
        AuthFixture::db().execute(QStringLiteral("UPDATE users SET is_sync = 1 WHERE id = ?"), {id});
        UserController c;
        c.onInit();
        QCoro::waitFor(c.hapusUser(id, QStringLiteral("Eka")));
        QVERIFY(env.hasSnack(QStringLiteral("Terhapus"), QStringLiteral("User Eka berhasil dihapus.")));
        QCOMPARE(env.snacks.last().tone, Tone::Default);
        const QVariantMap r = row(id);
        QCOMPARE(r.value(QStringLiteral("deleted_at")).toString(), QStringLiteral("2025-03-03T09:45:00.000"));
        QCOMPARE(r.value(QStringLiteral("is_sync")).toInt(), 0);
        QCOMPARE(names(c), QStringList{QStringLiteral("Owner Toko")});

        // The name is free again.
        QCoro::waitFor(c.simpanUser(std::nullopt, QStringLiteral("Eka"), QStringLiteral("Kasir"), QStringLiteral("6666"), rights({})));
        // The re-added "Eka" is accepted because uniqueness ignores deleted accounts.
        QCOMPARE(names(c).last(), QStringLiteral("Eka"));

        const QVariantMap ownerBefore = row(AuthFixture::ownerId());
        // Deleting the owner gives a warning and leaves its row as it was.
        QCoro::waitFor(c.hapusUser(AuthFixture::ownerId(), QStringLiteral("Owner Toko")));
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("Akun pemilik toko tidak dapat dihapus.")));
        QCOMPARE(row(AuthFixture::ownerId()), ownerBefore);
    }

    void failedWritesLeaveTheTableAsItWas()
    {
        TestEnv env;
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Fajar"), .pin = QStringLiteral("5")});
        const QVariantMap before = row(id);
        UserController c;
        c.onInit();
        // Only INSERT and UPDATE throw, with code 5; reads still run, so the list can be reloaded
        // after each failure.
        const auto gagal = [](const QString &sql) {
            if (sql.startsWith(QLatin1String("INSERT")) || sql.startsWith(QLatin1String("UPDATE")))
                throw DbError(QStringLiteral("database is locked"), 5);
        };
        AuthFixture::db().beforeStatement = gagal;
        // The same hook is set on both the fixture connection and PenulisLatar, so a write fails
        // whichever of the two carries it.
        PenulisLatar::instance().hookUji = gagal;
        // The engine's own words stay on the console; the user reads Indonesian.
        const QString sibuk = QStringLiteral("database sedang dipakai, coba lagi sebentar");
        // simpanUser yields false on failure, and the snack carries the Indonesian wording rather
        // than the engine's "database is locked".
        QVERIFY(!QCoro::waitFor(c.simpanUser(std::nullopt, QStringLiteral("Gani"), QStringLiteral("Kasir"), QStringLiteral("1111"), rights({}))));
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan user: ") + sibuk));
        QVERIFY(!QCoro::waitFor(c.simpanUser(id, QStringLiteral("Fajar Baru"), QStringLiteral("Kasir"), QStringLiteral("2222"), rights({}))));
        QCoro::waitFor(c.hapusUser(id, QStringLiteral("Fajar")));
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Gagal menghapus user: ") + sibuk));
        PenulisLatar::instance().hookUji = {};
        AuthFixture::db().beforeStatement = {};
        // After the hooks are cleared, no row was added, the edited row is unchanged and the list
        // still shows both accounts.
        QCOMPARE(countUsers(), 2);
        QCOMPARE(row(id), before);
        QCOMPARE(names(c).size(), 2);

        // An account deleted meanwhile is not reported as saved.
        AuthFixture::db().execute(QStringLiteral("UPDATE users SET deleted_at = 'x' WHERE id = ?"), {id});
        // An edit of a row already marked deleted must end in an error, not in a success message.
        QCoro::waitFor(c.simpanUser(id, QStringLiteral("Fajar"), QStringLiteral("Kasir"), QString(), rights({})));
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan user: data user tidak ditemukan")));
    }

    void rightsSummaryAndStorage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("summary");
        // Only JSON true grants a right: the string "true", the number 1, a JSON array or text
        // that is not JSON all give none; the summary follows a fixed key order, not the order
        // stored.
        QTest::newRow("none") << "{}" << "Tidak ada akses";
        QTest::newRow("all false") << HakAkses::encode(HakAkses::kosong()) << "Tidak ada akses";
        QTest::newRow("all ten") << HakAkses::encode(HakAkses::semua()) << "Semua Fitur (Full Akses)";
        QTest::newRow("pos and laporan") << "{\"laporan\":true,\"pos\":true}" << "Kasir, Laporan";
        QTest::newRow("in table order") << "{\"setting\":true,\"member\":true,\"riwayat\":true}"
                                        << "Riwayat, Member, Pengaturan";
        QTest::newRow("string true grants nothing") << "{\"pos\":\"true\",\"stok\":1}" << "Tidak ada akses";
        QTest::newRow("seeded owner's six") << "{\"pos\": true, \"barang\": true, \"stok\": true, \"member\": true, "
                                               "\"laporan\": true, \"setting\": true}"
                                            << "Kasir, Barang, Stok, Member, Laporan, Pengaturan";
        QTest::newRow("not an object") << "[true]" << "Tidak ada akses";
        QTest::newRow("not json") << "pos" << "Tidak ada akses";
    }

    // Decoding, summarising, then re-encoding must give back the same summary, whatever shape the
    // stored text had.
    void rightsSummaryAndStorage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, summary);
        const HakAkses::Peta p = HakAkses::decode(stored);
        QCOMPARE(HakAkses::ringkasan(p), summary);
        // Whatever was read, it is written back with all ten keys in order, as booleans.
        const QString written = HakAkses::encode(p);
        // The first key is always pos and the last always setting, with a boolean value and no
        // spaces.
        QVERIFY(written.startsWith(QLatin1String("{\"pos\":")));
        QVERIFY(written.endsWith(QLatin1String(",\"setting\":true}")) || written.endsWith(QLatin1String(",\"setting\":false}")));
        QCOMPARE(HakAkses::ringkasan(HakAkses::decode(written)), summary);
        QVERIFY(!written.contains(QLatin1Char(' ')));
    }

    // Another connection holds the file's write lock while an account is saved: the save
    // waits off the window's thread, which keeps turning and runs nothing that could wait.
    void saveWaitsForTheFileOffTheWindow_data()
    {
        QTest::addColumn<bool>("baru");
        QTest::addColumn<QString>("pin");
        QTest::newRow("new account") << true << "4321";
        QTest::newRow("edit with a new PIN") << false << "4321";
        QTest::newRow("edit keeping the PIN") << false << "";
    }
    // The save is started while another connection holds the write lock, and it must stay
    // unfinished until that lock is let go.
    void saveWaitsForTheFileOffTheWindow()
    {
        QFETCH(bool, baru);
        QFETCH(QString, pin);
        TestEnv env;
        const QString lama = AuthFixture::tambah({.nama = QStringLiteral("Budi"), .pin = QStringLiteral("1111")});
        UserController c;
        c.onInit();

        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        // BEGIN IMMEDIATE takes the file's write lock at once, so every write from the app's
        // connections has to wait.
        lain.execute(QStringLiteral("BEGIN IMMEDIATE"));

        PemantauGiliran giliran;
        giliran.mulai();
        TanpaTungguDiJendela jaga;
        auto simpan = c.simpanUser(baru ? std::nullopt : std::optional<QString>(lama), QStringLiteral("Citra"),
                                   QStringLiteral("Kasir"), pin, rights({"pos"}));
        // Polls until giliran reaches 10 or the save ends; if the save ended first, the next check
        // fails.
        QTRY_VERIFY(giliran.detak() >= 10 || simpan.isReady());
        QVERIFY2(!simpan.isReady(), "the save ended while the file was held");
        // Rolling back frees the file, so the waiting save can now finish and must report success.
        lain.execute(QStringLiteral("ROLLBACK"));
        QVERIFY(QCoro::waitFor(std::move(simpan)));
        // Checks through the guard that nothing waited on the window's thread while the lock was
        // held.
        VERIFY_JENDELA_BERSIH(jaga);

        // A new account's id is unknown in advance, so it is looked up by the saved name.
        const QString id = baru ? AuthFixture::db()
                                      .scalar(QStringLiteral("SELECT id FROM users WHERE nama_lengkap = 'Citra'"))
                                      .toString()
                                : lama;
        QCOMPARE(row(id).value(QStringLiteral("nama_lengkap")).toString(), QStringLiteral("Citra"));
        // With an empty PIN the old "1111" must still verify; otherwise the new PIN does.
        QVERIFY(PinHash::verify(pin.isEmpty() ? QStringLiteral("1111") : pin, row(id).value(QStringLiteral("pin")).toString()));
        QVERIFY(names(c).contains(QStringLiteral("Citra")));
    }

    // The same for a delete: it waits for the file on the writer, the window keeps turning and
    // runs nothing that could wait, the list is read again off the window's thread; a hold
    // longer than the writer waits gives an Indonesian message and deletes nothing.
    void deleteWaitsForTheFileOffTheWindow_data()
    {
        QTest::addColumn<bool>("dilepas");
        QTest::newRow("let go while the delete waits") << true;
        QTest::newRow("held until the writer gives up") << false;
    }
    // In one row the lock is released while the delete waits; in the other the writer's busy wait
    // is cut to 300 ms so it gives up first.
    void deleteWaitsForTheFileOffTheWindow()
    {
        QFETCH(bool, dilepas);
        TestEnv env;
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Dodi"), .pin = QStringLiteral("1111")});
        UserController c;
        c.onInit();
        QCOMPARE(names(c).size(), 2);
        if (!dilepas)
            PenulisLatar::instance().setBusyTimeoutMs(300);

        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        lain.execute(QStringLiteral("BEGIN IMMEDIATE"));

        PemantauGiliran giliran;
        giliran.mulai();
        TanpaTungguDiJendela jaga;
        auto hapus = c.hapusUser(id, QStringLiteral("Dodi"));
        QTRY_VERIFY(giliran.detak() >= 10 || hapus.isReady());
        if (dilepas) {
            QVERIFY2(!hapus.isReady(), "the delete ended while the file was held");
            lain.execute(QStringLiteral("ROLLBACK"));
        }
        // In the held case the delete ends on its own once the writer gives up, and only then is
        // the lock released.
        QCoro::waitFor(std::move(hapus));
        if (!dilepas)
            lain.execute(QStringLiteral("ROLLBACK"));
        // The busy timeout is set to 0 again before the next test runs.
        PenulisLatar::instance().setBusyTimeoutMs(0);
        VERIFY_JENDELA_BERSIH(jaga);

        if (dilepas) {
            QVERIFY(!row(id).value(QStringLiteral("deleted_at")).isNull());
            QCOMPARE(names(c), QStringList{QStringLiteral("Owner Toko")});
            QVERIFY(env.hasSnack(QStringLiteral("Terhapus"), QStringLiteral("User Dodi berhasil dihapus.")));
            return;
        }
        // A delete that gave up leaves deleted_at NULL and both accounts listed.
        QVERIFY(row(id).value(QStringLiteral("deleted_at")).isNull());
        QCOMPARE(names(c).size(), 2);
        QVERIFY(env.hasSnack(QStringLiteral("Error"),
                             QStringLiteral("Gagal menghapus user: database sedang dipakai, coba lagi sebentar")));
        // No snack may carry engine words, SQL or table names, in any letter case.
        for (const SnackMessage &s : env.snacks)
            for (const char *asing : {"locked", "UPDATE", "users", "busy"})
                QVERIFY2(!s.message.contains(QLatin1String(asing), Qt::CaseInsensitive), qPrintable(s.message));
    }
};

// Runs the tests without a GUI application, with only the core event loop.
QTEST_GUILESS_MAIN(TestUserController)
#include "test_user_controller.moc"
