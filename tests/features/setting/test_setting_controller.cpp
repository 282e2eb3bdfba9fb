/*
 * Tests SettingController and DeviceSettings against the database reached through DatabaseHelper.
 * Each test opens a TestEnv that records snacks, dialogs, console lines and opened links. Loads
 * and saves are checked against the stored row through settingsRow and settingsRows, and the
 * coroutine calls are awaited with QCoro::waitFor. Tests that must observe a call still in flight
 * use PemantauGiliran and TanpaTungguDiJendela. Support-form tests post to FakeHttpServer, chat
 * tests replace the URL opener, and backup and restore tests fix the clock for predictable file
 * names and replace the exit handler so it records the code.
 */
#include "core/async/pemantau_giliran.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/security/pin_hash.h"
#include "fake_http_server.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/setting/controllers/device_settings.h"
#include "features/setting/controllers/setting_controller.h"
#include "jaga_jendela_uji.h"
#include "owner_session.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/url_launcher.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Returns the first row, or an empty map when the table is empty, because QList::value gives a
// default-constructed element for an index out of range.
QVariantMap settingsRow()
{
    const QList<QVariantMap> rows = db().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan"));
    return rows.value(0);
}

int settingsRows()
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_pengaturan")).toInt();
}

// A controller that has loaded the row as it stands.
std::unique_ptr<SettingController> loaded()
{
    // Each call builds a new controller and loads at that moment, so later changes to the row are
    // not in its fields.
    auto c = std::make_unique<SettingController>();
    c->loadPengaturan();
    return c;
}

// Runs the event loop until done returns true or the time runs out. Callers wrap the result in
// QVERIFY.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

class TestSettingController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- load

    void emptyTableGetsTheSixValueSeed()
    {
        TestEnv env;
        // With the table emptied, onInit must write a seed row.
        db().execute(QStringLiteral("DELETE FROM table_pengaturan"));
        SettingController c;
        // A new controller starts in the loading state, and onInit clears it before returning.
        QVERIFY(c.isLoading.get());
        c.onInit();
        QVERIFY(!c.isLoading.get());

        QCOMPARE(settingsRows(), 1);
        const QVariantMap row = settingsRow();
        QCOMPARE(row.value("nama_toko").toString(), QStringLiteral("Warung Saya"));
        QCOMPARE(row.value("kelipatan_poin").toDouble(), 10000.0);
        QCOMPARE(row.value("nilai_tukar_poin").toDouble(), 100.0);
        QCOMPARE(row.value("id_tenant").toString(), QStringLiteral("-"));
        QCOMPARE(row.value("id_device").toString(), QStringLiteral("KASIR-01"));
        QCOMPARE(row.value("ukuran_printer").toString(), QStringLiteral("58"));
        // The seed writes six columns only. Every other listed column, the id and timestamps
        // included, stays NULL.
        for (const char *untouched : {"id", "created_at", "updated_at", "pin_pairing", "alamat_toko", "pesan_struk"})
            QVERIFY2(row.value(untouched).isNull(), untouched);
        QCOMPARE(row.value("is_sync").toInt(), 0);

        QCOMPARE(c.namaTokoController.get(), QStringLiteral("Warung Saya"));
        // Stored numbers are shown with dot thousands separators, so 10000 appears as 10.000.
        QCOMPARE(c.kelipatanPoinController.get(), QStringLiteral("10.000"));
        QCOMPARE(c.nilaiTukarPoinController.get(), QStringLiteral("100"));
        QCOMPARE(c.ukuranPrinter.get(), QStringLiteral("58"));
        // The receipt message shows its default text even though pesan_struk is NULL in the row.
        QCOMPARE(c.pesanStrukController.get(), QStringLiteral("Terima Kasih Telah Berbelanja"));
        QCOMPARE(c.pinPairingController.get(), QString());
        QCOMPARE(c.idTenant.get(), QStringLiteral("-"));
        QCOMPARE(c.idDevice.get(), QStringLiteral("KASIR-01"));
        QVERIFY(env.snacks.isEmpty());
    }

    void storedRowFillsTheFields()
    {
        TestEnv env;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = '0812', id_device = '0812-UTAMA',"
                                    " nama_toko = 'Toko Maju', alamat_toko = 'Jl. Mawar 1', no_wa_toko = ' 0812 ',"
                                    " pesan_struk = 'Sampai jumpa', pin_pairing = '4455', ukuran_printer = '80',"
                                    " kelipatan_poin = 1250000, nilai_tukar_poin = 2500.4"));
        auto c = loaded();
        QCOMPARE(c->idTenant.get(), QStringLiteral("0812"));
        QCOMPARE(c->idDevice.get(), QStringLiteral("0812-UTAMA"));
        QCOMPARE(c->namaTokoController.get(), QStringLiteral("Toko Maju"));
        QCOMPARE(c->alamatTokoController.get(), QStringLiteral("Jl. Mawar 1"));
        // The phone field keeps its blanks on load; it is trimmed only when saved.
        QCOMPARE(c->noWaTokoController.get(), QStringLiteral(" 0812 "));
        QCOMPARE(c->pesanStrukController.get(), QStringLiteral("Sampai jumpa"));
        QCOMPARE(c->pinPairingController.get(), QStringLiteral("4455"));
        QCOMPARE(c->ukuranPrinter.get(), QStringLiteral("80"));
        // 1250000 appears as 1.250.000, and 2500.4 loses its fraction to appear as 2.500.
        QCOMPARE(c->kelipatanPoinController.get(), QStringLiteral("1.250.000"));
        QCOMPARE(c->nilaiTukarPoinController.get(), QStringLiteral("2.500"));
    }

    void missingValuesGiveTheirDefaults()
    {
        TestEnv env;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = NULL, alamat_toko = NULL, no_wa_toko = NULL,"
                                    " pesan_struk = NULL, pin_pairing = NULL, ukuran_printer = NULL,"
                                    " kelipatan_poin = NULL, nilai_tukar_poin = NULL"));
        auto c = loaded();
        QCOMPARE(c->namaTokoController.get(), QString());
        QCOMPARE(c->alamatTokoController.get(), QString());
        QCOMPARE(c->noWaTokoController.get(), QString());
        QCOMPARE(c->pesanStrukController.get(), QStringLiteral("Terima Kasih Telah Berbelanja"));
        QCOMPARE(c->pinPairingController.get(), QString());
        // A NULL printer size falls back to 58, and the two point fields fall back to 10.000 and
        // 100.
        QCOMPARE(c->ukuranPrinter.get(), QStringLiteral("58"));
        QCOMPARE(c->kelipatanPoinController.get(), QStringLiteral("10.000"));
        QCOMPARE(c->nilaiTukarPoinController.get(), QStringLiteral("100"));

        // Saving then stores an empty PIN text, not a missing value.
        QCoro::waitFor(c->simpanPengaturan());
        QCOMPARE(settingsRow().value("pin_pairing"), QVariant(QString()));
    }

    void pointValueThatIsNotANumberFailsTheLoad()
    {
        TestEnv env;
        // 'banyak' in a numeric column cannot be read as a number, so the load stops there with a
        // single red Error snack.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko A', kelipatan_poin = 'banyak'"));
        auto c = loaded();
        QVERIFY(!c->isLoading.get());
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error"));
        QVERIFY(env.snacks[0].message.startsWith(QStringLiteral("Gagal memuat pengaturan: ")));
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        // What was read before the failure stays in the fields.
        QCOMPARE(c->namaTokoController.get(), QStringLiteral("Toko A"));
        // The failing field itself is left empty.
        QCOMPARE(c->kelipatanPoinController.get(), QString());
    }

    void databaseFailureDuringLoadIsReported()
    {
        TestEnv env;
        // Every statement that touches the settings table throws, so the whole load fails. The
        // hook is removed before asserting.
        db().beforeStatement = [](const QString &sql) {
            if (sql.contains(QLatin1String("table_pengaturan")))
                throw DbError(QStringLiteral("disk I/O error"));
        };
        auto c = loaded();
        db().beforeStatement = {};
        QVERIFY(env.hasSnack(QStringLiteral("Error"), QStringLiteral("Gagal memuat pengaturan: disk I/O error")));
        QVERIFY(!c->isLoading.get());
        // idDevice still shows KASIR-01 although nothing was read, so the field holds that value
        // before any load.
        QCOMPARE(c->idDevice.get(), QStringLiteral("KASIR-01"));
    }

    // ---- save

    void saveWritesTheTenColumns_data()
    {
        // Worked examples: '1.500' is read as 1500, and an empty field stores 10000 for kelipatan
        // and 100 for nilai. '0' stays 0, while 'Rp 25.000' keeps only its digits, 25000, and
        // '1a2' becomes 12.
        QTest::addColumn<QString>("kelipatan");
        QTest::addColumn<QString>("nilai");
        QTest::addColumn<double>("storedKelipatan");
        QTest::addColumn<double>("storedNilai");
        QTest::newRow("grouped and empty") << "1.500" << "" << 1500.0 << 100.0;
        QTest::newRow("both empty") << "" << "" << 10000.0 << 100.0;
        QTest::newRow("zero stays zero") << "0" << "0" << 0.0 << 0.0;
        QTest::newRow("stray characters dropped") << "Rp 25.000" << "1a2" << 25000.0 << 12.0;
    }

    void saveWritesTheTenColumns()
    {
        QFETCH(QString, kelipatan);
        QFETCH(QString, nilai);
        QFETCH(double, storedKelipatan);
        QFETCH(double, storedNilai);
        TestEnv env;
        // Puts values the save does not write into is_sync, updated_at and no_wa_bos, so the test
        // can show they survive.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET is_sync = 1, updated_at = '2025-01-01T00:00:00.000',"
                                    " no_wa_bos = '0899'"));
        auto c = loaded();
        QSignalSpy closed(c.get(), &SettingController::simpanSelesai);
        c->namaTokoController = QStringLiteral("Toko Baru");
        // Blanks are kept in the address, trimmed from the phone number and kept in the PIN, as
        // the assertions below show.
        c->alamatTokoController = QStringLiteral("  Jl. Kenanga  ");
        c->pesanStrukController = QStringLiteral("Terima kasih!");
        c->noWaTokoController = QStringLiteral("  081234  ");
        c->pinPairingController = QStringLiteral(" 9876 ");
        c->ukuranPrinter = QStringLiteral("80");
        c->kelipatanPoinController = kelipatan;
        c->nilaiTukarPoinController = nilai;
        QCoro::waitFor(c->simpanPengaturan());

        const QVariantMap row = settingsRow();
        QCOMPARE(row.value("nama_toko").toString(), QStringLiteral("Toko Baru"));
        QCOMPARE(row.value("alamat_toko").toString(), QStringLiteral("  Jl. Kenanga  "));
        QCOMPARE(row.value("pesan_struk").toString(), QStringLiteral("Terima kasih!"));
        QCOMPARE(row.value("no_wa_toko").toString(), QStringLiteral("081234"));
        QCOMPARE(row.value("pin_pairing").toString(), QStringLiteral(" 9876 "));
        QCOMPARE(row.value("ukuran_printer").toString(), QStringLiteral("80"));
        QCOMPARE(row.value("kelipatan_poin").toDouble(), storedKelipatan);
        QCOMPARE(row.value("nilai_tukar_poin").toDouble(), storedNilai);
        // The tenant id is the saved number's digits, and the device id appends -UTAMA to it.
        QCOMPARE(row.value("id_tenant").toString(), QStringLiteral("081234"));
        QCOMPARE(row.value("id_device").toString(), QStringLiteral("081234-UTAMA"));
        // Columns outside the ten keep their values.
        QCOMPARE(row.value("is_sync").toInt(), 1);
        QCOMPARE(row.value("updated_at").toString(), QStringLiteral("2025-01-01T00:00:00.000"));
        QCOMPARE(row.value("no_wa_bos").toString(), QStringLiteral("0899"));

        QCOMPARE(c->idTenant.get(), QStringLiteral("081234"));
        QCOMPARE(c->idDevice.get(), QStringLiteral("081234-UTAMA"));
        // The helper's own reading agrees with the row, so other code that asks DatabaseHelper
        // sees the new ids.
        const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
        QCOMPARE(ids.value("id_tenant").toString(), QStringLiteral("081234"));
        QCOMPARE(ids.value("id_device").toString(), QStringLiteral("081234-UTAMA"));
        // A successful save emits simpanSelesai once and shows a single green success snack.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Sukses|Pengaturan berhasil disimpan!")});
        QCOMPARE(env.snacks[0].tone, Tone::Green);
        QVERIFY(!c->isLoading.get());
    }

    // The shop id is its number's digits: writing the same number another way keeps the id,
    // and with it the cloud's rows and the unsent sales.
    void shopIdFollowsTheDigitsOnly_data()
    {
        QTest::addColumn<QString>("nomor");
        QTest::addColumn<QString>("id");
        // Examples: '0812-34' keeps its digits, 081234, and '+62 812 34' has its 62 turned back
        // into a leading 0, also giving 081234.
        QTest::newRow("ditulis polos") << QStringLiteral("081234") << QStringLiteral("081234");
        QTest::newRow("dengan tanda hubung dan spasi") << QStringLiteral("0812-34") << QStringLiteral("081234");
        QTest::newRow("dengan kode negara") << QStringLiteral("+62 812 34") << QStringLiteral("081234");
        QTest::newRow("nomor contoh ditulis lain") << QStringLiteral("0812-3456 789") << QStringLiteral("08123456789");
    }
    void shopIdFollowsTheDigitsOnly()
    {
        QFETCH(QString, nomor);
        QFETCH(QString, id);
        TestEnv env;
        auto c = loaded();
        c->noWaTokoController = nomor;
        QCoro::waitFor(c->simpanPengaturan());
        QCOMPARE(settingsRow().value("id_tenant").toString(), id);
        QCOMPARE(settingsRow().value("id_device").toString(), id + QStringLiteral("-UTAMA"));
        QCOMPARE(settingsRow().value("no_wa_toko").toString(), nomor);
        // Saved again in yet another writing: still the same shop.
        c->noWaTokoController = QStringLiteral("+62 ") + id.mid(1);
        QCoro::waitFor(c->simpanPengaturan());
        QCOMPARE(settingsRow().value("id_tenant").toString(), id);
    }

    // An empty number is no shop id: the stand-in ids stay until a number is saved.
    void emptyNumberKeepsTheStandInIds()
    {
        TestEnv env;
        auto c = loaded();
        // Blanks alone count as no number. The row keeps its existing ids, and the stored phone
        // becomes empty after trimming.
        c->noWaTokoController = QStringLiteral("   ");
        QCoro::waitFor(c->simpanPengaturan());
        QCOMPARE(settingsRow().value("id_tenant").toString(), QStringLiteral("08123456789"));
        QCOMPARE(settingsRow().value("id_device").toString(), QStringLiteral("08123456789-UTAMA"));
        QCOMPARE(settingsRow().value("no_wa_toko").toString(), QString());
    }

    void saveOverwritesColumnsChangedSinceTheLoad()
    {
        TestEnv env;
        auto c = loaded();
        // A profile pull rewrites the row after the page loaded it.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Dari Master', id_tenant = '0777'"));
        QCOMPARE(c->namaTokoController.get(), QStringLiteral("Warung Saya"));
        c->noWaTokoController = QStringLiteral("0812");
        QCoro::waitFor(c->simpanPengaturan());
        // The save writes the fields as they were loaded, replacing the newer nama_toko.
        QCOMPARE(settingsRow().value("nama_toko").toString(), QStringLiteral("Warung Saya"));
        // A shop id chosen already stays whatever number is saved.
        QCOMPARE(settingsRow().value("id_tenant").toString(), QStringLiteral("0777"));
        QCOMPARE(c->idTenant.get(), QStringLiteral("0777"));
    }

    void saveWithoutARowWritesOne()
    {
        TestEnv env;
        auto c = loaded();
        // The row disappears after loading, and the save must still end with exactly one row.
        db().execute(QStringLiteral("DELETE FROM table_pengaturan"));
        c->noWaTokoController = QStringLiteral("0855");
        QCoro::waitFor(c->simpanPengaturan());
        QCOMPARE(settingsRows(), 1);
        QCOMPARE(settingsRow().value("id_device").toString(), QStringLiteral("0855-UTAMA"));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses")));
    }

    void failedSaveKeepsFieldsAndDialog()
    {
        TestEnv env;
        auto c = loaded();
        QSignalSpy closed(c.get(), &SettingController::simpanSelesai);
        c->namaTokoController = QStringLiteral("Belum Tersimpan");
        c->noWaTokoController = QStringLiteral("0812");
        // hookUji runs before each statement of the background writer. Throwing on UPDATE with
        // SQLite's busy code 5 makes the save fail.
        PenulisLatar::instance().hookUji = [](const QString &sql) {
            if (sql.startsWith(QLatin1String("UPDATE")))
                throw DbError(QStringLiteral("database is locked"), 5);
        };
        QCoro::waitFor(c->simpanPengaturan());
        PenulisLatar::instance().hookUji = {};
        // The engine's own words stay on the console; the user reads Indonesian.
        QCOMPARE(env.snackTexts(),
                 QStringList{QStringLiteral("Error|Gagal menyimpan: database sedang dipakai, coba lagi sebentar")});
        // A failed save emits no simpanSelesai. It keeps the typed name, leaves idTenant at the
        // stored value and leaves the row unchanged.
        QCOMPARE(closed.count(), 0);
        QCOMPARE(c->namaTokoController.get(), QStringLiteral("Belum Tersimpan"));
        QCOMPARE(c->idTenant.get(), DatabaseHelper::getTenantAndDevice().value("id_tenant").toString());
        QCOMPARE(settingsRow().value("nama_toko").toString(), QStringLiteral("Warung Saya"));
        QVERIFY(!c->isLoading.get());
    }

    // Another connection holds the file while the settings are saved: the save waits on the
    // writer's thread, the window keeps turning and runs nothing that could wait; a second
    // click meanwhile stores nothing twice.
    void saveWaitsForTheFileOffTheWindow()
    {
        TestEnv env;
        auto c = loaded();
        QSignalSpy closed(c.get(), &SettingController::simpanSelesai);
        c->namaTokoController = QStringLiteral("Toko Tertunda");

        // A second connection takes the write lock with BEGIN IMMEDIATE, so the save's write must
        // wait until ROLLBACK releases it.
        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        lain.execute(QStringLiteral("BEGIN IMMEDIATE"));

        // giliran counts turns of the event loop while the save waits.
        PemantauGiliran giliran;
        giliran.mulai();
        // jaga is checked by VERIFY_JENDELA_BERSIH once the save has ended.
        TanpaTungguDiJendela jaga;
        auto simpan = c->simpanPengaturan();
        // A second call while the first is in flight is ready at once and must store nothing a
        // second time.
        auto lagi = c->simpanPengaturan();
        QVERIFY(lagi.isReady());
        // Waits for ten turns or the save ending, whichever comes first. The next check requires
        // that the save was still pending.
        QTRY_VERIFY(giliran.detak() >= 10 || simpan.isReady());
        QVERIFY2(!simpan.isReady(), "the save ended while the file was held");
        QCOMPARE(closed.count(), 0);
        // Releasing the lock lets the pending save finish.
        lain.execute(QStringLiteral("ROLLBACK"));
        QCoro::waitFor(std::move(simpan));
        VERIFY_JENDELA_BERSIH(jaga);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Sukses|Pengaturan berhasil disimpan!")});
        QCOMPARE(settingsRow().value("nama_toko").toString(), QStringLiteral("Toko Tertunda"));
        QVERIFY(!c->isLoading.get());
    }

    // ---- owner's PIN

    void ownerPinCheck_data()
    {
        QTest::addColumn<QString>("cloudPin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("snack");
        // An empty or blank stored PIN gives Salah for what is typed, while an empty or blank
        // typed PIN gives Kosong with a warning instead of Salah.
        QTest::newRow("match") << "1234" << "1234" << int(SettingController::HasilPin::Cocok) << "";
        QTest::newRow("blanks ignored on both") << "  1234 " << " 1234  " << int(SettingController::HasilPin::Cocok) << "";
        QTest::newRow("empty typed") << "1234" << "" << int(SettingController::HasilPin::Kosong)
                                     << "Peringatan|PIN tidak boleh kosong!";
        QTest::newRow("blank typed") << "1234" << "   " << int(SettingController::HasilPin::Kosong)
                                     << "Peringatan|PIN tidak boleh kosong!";
        QTest::newRow("wrong") << "1234" << "4321" << int(SettingController::HasilPin::Salah)
                               << "Akses Ditolak|PIN salah! Hanya Owner yang diizinkan masuk.";
        QTest::newRow("no cloud PIN refuses all") << "" << "0000" << int(SettingController::HasilPin::Salah)
                                                  << "Akses Ditolak|PIN salah! Hanya Owner yang diizinkan masuk.";
        QTest::newRow("blank cloud PIN refuses all") << "   " << "1" << int(SettingController::HasilPin::Salah)
                                                     << "Akses Ditolak|PIN salah! Hanya Owner yang diizinkan masuk.";
    }

    void ownerPinCheck()
    {
        QFETCH(QString, cloudPin);
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QString, snack);
        TestEnv env;
        OwnerSession::masukOwner();
        // Bound as a parameter, so the blank-padded rows are stored with their blanks.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = ?"), {cloudPin});
        SettingController c;
        // No loadPengaturan here; the check reads the stored PIN by itself.
        QCOMPARE(int(QCoro::waitFor(c.cekPinDashboard(typed))), result);
        QCOMPARE(env.snackTexts(), snack.isEmpty() ? QStringList() : QStringList{snack});
    }

    // The stored PIN is read and compared off the window's thread: the window's own connection
    // is never asked for it, the answer comes from a later turn, and a second check while the
    // first one runs counts nothing against the owner.
    void ownerPinIsReadOffTheWindow()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = '1234'"));
        SettingController c;
        QStringList diJendela;
        // Records every statement run on the window's connection. None of them may mention
        // pin_pairing.
        db().beforeStatement = [&diJendela](const QString &q) { diJendela << q; };
        auto pertama = c.cekPinDashboard(QStringLiteral("1234"));
        // The first check is not ready at once, so its answer arrives on a later turn.
        QVERIFY(!pertama.isReady());
        auto kedua = c.cekPinDashboard(QStringLiteral("9999"));
        // A check started while the first is still running is ready at once as Salah without a
        // snack, and the first check still succeeds.
        QVERIFY(kedua.isReady());
        QCOMPARE(QCoro::waitFor(std::move(kedua)), SettingController::HasilPin::Salah);
        QCOMPARE(QCoro::waitFor(std::move(pertama)), SettingController::HasilPin::Cocok);
        db().beforeStatement = {};
        QVERIFY(env.snacks.isEmpty());
        for (const QString &q : diJendela)
            QVERIFY2(!q.contains(QLatin1String("pin_pairing")), qPrintable(q));
    }

    // ---- support form

    void supportFormNeedsEveryField_data()
    {
        QTest::addColumn<QString>("nama");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("pesan");
        // Each row leaves one of the three fields empty.
        QTest::newRow("no name") << "" << "a@b.c" << "Rusak";
        QTest::newRow("no email") << "Budi" << "" << "Rusak";
        QTest::newRow("no message") << "Budi" << "a@b.c" << "";
    }

    void supportFormNeedsEveryField()
    {
        QFETCH(QString, nama);
        QFETCH(QString, email);
        QFETCH(QString, pesan);
        TestEnv env;
        FakeHttpServer server;
        Preferences::setValue(SettingController::kSupportBaseUrl, server.baseUrl());
        SettingController c;
        // A new controller starts with isLoading true, as the seed test shows, and no load runs
        // here, so it is cleared by hand.
        c.isLoading = false;
        c.namaKeluhanController = nama;
        c.emailKeluhanController = email;
        c.pesanKeluhanController = pesan;
        c.kirimKeluhan();
        // Validation fails before any network use. The warning is orange, isLoading stays false,
        // and after 50 ms the server has still received nothing.
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Peringatan|Harap lengkapi semua form!")});
        QCOMPARE(env.snacks[0].tone, Tone::Orange);
        QVERIFY(!c.isLoading.get());
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
    }

    void supportFormIsPostedAndCleared()
    {
        TestEnv env;
        FakeHttpServer server;
        Preferences::setValue(SettingController::kSupportBaseUrl, server.baseUrl());
        SettingController c;
        c.isLoading = false;
        QSignalSpy sent(&c, &SettingController::keluhanTerkirim);
        // Blanks count as content.
        c.namaKeluhanController = QStringLiteral("   ");
        c.emailKeluhanController = QStringLiteral("budi@contoh.id");
        c.pesanKeluhanController = QStringLiteral("Printer \"macet\"\nbaris 2");
        c.kirimKeluhan();
        // isLoading turns true when the send starts and false once the reply has been handled.
        QVERIFY(c.isLoading.get());
        QVERIFY(waitFor([&] { return !c.isLoading.get(); }));

        QCOMPARE(server.requests.size(), 1);
        const FakeHttpServer::Request &r = server.requests[0];
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/api_kirim_keluhan.php"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // The exact bytes are compared, so the key order and the escaping of the quote and the
        // newline are fixed.
        QCOMPARE(r.body, QByteArray("{\"nama\":\"   \",\"email\":\"budi@contoh.id\",\"pesan\":\"Printer \\\"macet\\\"\\nbaris 2\"}"));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Sukses|Keluhan Anda berhasil dikirim ke tim kami.")});
        // Success clears all three fields and emits keluhanTerkirim once.
        QCOMPARE(c.namaKeluhanController.get(), QString());
        QCOMPARE(c.emailKeluhanController.get(), QString());
        QCOMPARE(c.pesanKeluhanController.get(), QString());
    }

    void supportFormFailuresKeepTheText_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listens; -1: no address stored
        QTest::addColumn<QString>("snack");
        QTest::newRow("server error") << 500 << "Gagal|Terjadi kesalahan pada server.";
        QTest::newRow("not found") << 404 << "Gagal|Terjadi kesalahan pada server.";
        // Even 201 counts as a failure.
        QTest::newRow("created is not delivered") << 201 << "Gagal|Terjadi kesalahan pada server.";
        QTest::newRow("unreachable") << 0 << "Koneksi Gagal|Periksa koneksi internet Anda.";
        QTest::newRow("no address") << -1 << "Koneksi Gagal|Periksa koneksi internet Anda.";
    }

    void supportFormFailuresKeepTheText()
    {
        QFETCH(int, status);
        QFETCH(QString, snack);
        TestEnv env;
        auto server = std::make_unique<FakeHttpServer>();
        server->status = status;
        // For 0 the server is destroyed after its address is taken, so the stored address has no
        // listener. For -1 no address is stored at all.
        if (status == 0) {
            const QString dead = server->baseUrl();
            server.reset();
            Preferences::setValue(SettingController::kSupportBaseUrl, dead);
        } else if (status > 0) {
            Preferences::setValue(SettingController::kSupportBaseUrl, server->baseUrl());
        }
        SettingController c;
        c.isLoading = false;
        QSignalSpy sent(&c, &SettingController::keluhanTerkirim);
        c.namaKeluhanController = QStringLiteral("Budi");
        c.emailKeluhanController = QStringLiteral("b@c.d");
        c.pesanKeluhanController = QStringLiteral("Tolong");
        c.kirimKeluhan();
        QVERIFY(waitFor([&] { return !c.isLoading.get(); }));
        QCOMPARE(env.snackTexts(), QStringList{snack});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(c.namaKeluhanController.get(), QStringLiteral("Budi"));
        QCOMPARE(c.pesanKeluhanController.get(), QStringLiteral("Tolong"));
        // With no address stored, the running server must receive nothing.
        if (status == -1)
            QVERIFY(server->requests.isEmpty());
    }

    // ---- support chat

    void supportChatOpensTheAppThenTheWeb_data()
    {
        QTest::addColumn<bool>("appOpens");
        QTest::addColumn<QStringList>("tried");
        const QString text = QStringLiteral("Halo%20Admin%20Tendrel%2C%20saya%20butuh%20bantuan%20terkait%20aplikasi.");
        // The app link is tried first, and the web link only when the opener returns false. The
        // stored 0812-34 becomes 6281234: separators dropped and the leading 0 replaced by 62.
        QTest::newRow("app") << true << QStringList{QStringLiteral("whatsapp://send?phone=6281234&text=") + text};
        QTest::newRow("web") << false
                             << QStringList{QStringLiteral("whatsapp://send?phone=6281234&text=") + text,
                                            QStringLiteral("https://wa.me/6281234?text=") + text};
    }

    void supportChatOpensTheAppThenTheWeb()
    {
        QFETCH(bool, appOpens);
        QFETCH(QStringList, tried);
        TestEnv env;
        Preferences::setValue(SettingController::kSupportWa, QStringLiteral("0812-34"));
        QStringList seen;
        UrlLauncher::setOpener([&](const QUrl &u) {
            seen << QString::fromLatin1(u.toEncoded());
            // The opener succeeds only for the app scheme, and only when the row says so. The web
            // link always reports failure.
            return u.scheme() == QLatin1String("whatsapp") ? appOpens : false;
        });
        SettingController c;
        c.hubungiAdminWA();
        QCOMPARE(seen, tried);
        // Nothing is shown, also when neither opened.
        QVERIFY(env.snacks.isEmpty());
    }

    void supportChatWithoutNumberSaysSo()
    {
        TestEnv env;
        SettingController c;
        // With no number stored, no link is opened and one Peringatan snack is shown.
        c.hubungiAdminWA();
        QVERIFY(env.openedUrls.isEmpty());
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Peringatan"));
    }

    // ---- narrow layout's backup

    void backupCopiesIntoDownloads()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Backup'"));
        // The clock is fixed so the backup's file name is known in advance. The 456 milliseconds
        // do not appear in the name.
        Clock::set(QDateTime(QDate(2025, 5, 3), QTime(14, 7, 0, 456)));
        SettingController c;
        QCoro::waitFor(c.backupDatabaseLokal());

        const QString path = QDir(Paths::downloadsDir()).filePath(QStringLiteral("Backup_Tendrel_2025-05-03T14-07-00.db"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Backup Sukses"));
        QCOMPARE(env.snacks[0].message, QStringLiteral("Semua data (Barang, Transaksi, Hutang) aman di:\n") + path);
        QCOMPARE(env.snacks[0].durationMs, 5000);
        QCOMPARE(env.snacks[0].textColor, QColor(Qt::white));
        // The downloads folder holds only the one backup file.
        QCOMPARE(QDir(Paths::downloadsDir()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

        // Opening the copy shows it is a usable database holding the settings as they were at
        // backup time.
        Database copy;
        copy.open(path);
        QCOMPARE(copy.scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                 QStringLiteral("Toko Backup"));
        copy.close();

        // A second backup in the same second replaces the first copy.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Kedua'"));
        QCoro::waitFor(c.backupDatabaseLokal());
        QCOMPARE(QDir(Paths::downloadsDir()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
        copy.open(path);
        QCOMPARE(copy.scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                 QStringLiteral("Toko Kedua"));
        // The live database stays open after a backup.
        QVERIFY(DatabaseHelper::instance().isOpen());
    }

    void backupRefusals()
    {
        {
            TestEnv env;
            SettingController c;
            // No database file exists yet in this env, so the backup reports it missing and does
            // not create it.
            QCoro::waitFor(c.backupDatabaseLokal());
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Error|File database lumbra_universal_v2.db tidak ditemukan!")});
            QVERIFY(!QFile::exists(DatabaseHelper::instance().filePath()));
        }
        {
            TestEnv env;
            // Opening the database creates its file, so this block gets past the missing-file
            // check.
            db();
            // A file where the folder should be: the folder cannot be there.
            QDir(env.root()).rmdir(QStringLiteral("downloads"));
            QFile blocker(env.path(QStringLiteral("downloads")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            OwnerSession::masukOwner();
            SettingController c;
            QCoro::waitFor(c.backupDatabaseLokal());
            // With a plain file where the downloads folder should be, the backup stops with Gagal.
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Gagal|Folder Download tidak ditemukan.")});
        }
    }

    // ---- narrow layout's restore

    void restoreReplacesTheDatabaseAndEnds()
    {
        TestEnv env;
        OwnerSession::masukOwner();
        // A backup holding another shop, whose owner has a PIN.
        db().execute(QStringLiteral("UPDATE users SET pin = ? WHERE role = 'OWNER'"), {PinHash::hash(QStringLiteral("1234"), 1000)});
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Lama'"));
        SettingController c;
        Clock::set(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        QCoro::waitFor(c.backupDatabaseLokal());
        const QString backup = QDir(Paths::downloadsDir()).filePath(QStringLiteral("Backup_Tendrel_2025-01-02T03-04-05.db"));
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Sekarang'"));
        env.snacks.clear();
        env.dialogs.log.clear(); // the backup's own progress card

        int exitCode = -1;
        // The handler records the code instead of ending the process.
        SettingController::setExitHandler([&](int code) { exitCode = code; });
        env.dialogs.fileAnswers << backup;
        QCoro::waitFor(c.restoreDatabaseLokal());
        SettingController::setExitHandler({});

        // The check and the copy of the old file run under the progress dialog.
        QCOMPARE(env.dialogs.log, (QStringList{QStringLiteral("open:"), QStringLiteral("progress:Memeriksa file cadangan…"),
                                               QStringLiteral("hide"), QStringLiteral("progress:Memulihkan…"),
                                               QStringLiteral("hide"), QStringLiteral("message:Restore Berhasil! 🎉")}));
        // The restore leaves the helper locked. The test unlocks it to inspect the results and
        // relocks below to check that database() then throws.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QVERIFY2(env.snacks.size() == 2, qPrintable(env.snackTexts().join('\n')));
        QCOMPARE(env.snackTexts().first(), QStringLiteral("Memproses...|Sedang memulihkan database..."));
        QCOMPARE(env.snacks[0].tone, Tone::Orange);
        // The replaced file stays beside the database under a dated name, and the snack bar says where.
        const QStringList kept =
            QDir(Paths::appSupportDir())
                .entryList({QStringLiteral("lumbra_universal_v2_sebelum_restore_*.db")}, QDir::Files);
        // Exactly one pre-restore copy exists, and it holds the data as it was just before the
        // restore.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(env.snacks[1].title, QStringLiteral("Data Lama Disimpan"));
        QVERIFY(env.snacks[1].message.endsWith(kept.first()));
        {
            Database old;
            old.open(QDir(Paths::appSupportDir()).filePath(kept.first()));
            QCOMPARE(old.scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                     QStringLiteral("Toko Sekarang"));
        }
        // QDir::Hidden includes dot-files, so no temporary copy can escape the listing.
        QCOMPARE(QDir(Paths::appSupportDir()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(exitCode, 0);
        QVERIFY(!DatabaseHelper::instance().isOpen());
        // Nothing writes into the restored file before the program starts again.
        DatabaseHelper::instance().lockForRestore();
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseHelper::instance().database());
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        // The live file now holds the backup's shop name, not the one set after the backup.
        QCOMPARE(db().scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                 QStringLiteral("Toko Lama"));
    }

    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("console");
        // A cancel shows no snack and only writes to the console. An upper-case .DB extension is
        // refused by its name.
        QTest::newRow("cancelled") << "cancel" << "" << "Batal memilih file backup.";
        QTest::newRow("upper-case extension") << "upper"
                                              << "Gagal|File tidak valid! Harap pilih file Backup yang berakhiran .db"
                                              << "";
        QTest::newRow("not a database") << "garbage"
                                        << "Error|Gagal memulihkan data: File cadangan bukan database aplikasi ini."
                                        << "";
        QTest::newRow("no goods tables") << "nogoods"
                                         << "Error|Gagal memulihkan data: Tabel table_barang tidak ada di file "
                                            "cadangan."
                                         << "";
        QTest::newRow("no owner") << "noowner"
                                  << "Error|Gagal memulihkan data: File cadangan tidak memiliki akun Owner aktif "
                                     "dengan PIN."
                                  << "";
        QTest::newRow("missing file") << "missing" << "Error|Gagal memulihkan data: File tidak ditemukan: " << "";
        QTest::newRow("replace fails") << "fault" << "Error|Gagal memulihkan data: disk penuh" << "";
    }

    void restoreRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, snack);
        QFETCH(QString, console);
        TestEnv env;
        OwnerSession::masukOwner();
        db().execute(QStringLiteral("UPDATE users SET pin = ? WHERE role = 'OWNER'"), {PinHash::hash(QStringLiteral("1234"), 1000)});
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Sekarang'"));
        SettingController c;
        c.isLoading = false;
        Clock::set(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        QCoro::waitFor(c.backupDatabaseLokal());
        const QString good = QDir(Paths::downloadsDir()).filePath(QStringLiteral("Backup_Tendrel_2025-01-02T03-04-05.db"));
        env.snacks.clear();
        env.dialogs.log.clear(); // the backup's own progress card

        QString chosen;
        if (kind == QLatin1String("upper")) {
            chosen = env.path(QStringLiteral("COPY.DB"));
            QVERIFY(QFile::copy(good, chosen));
        } else if (kind == QLatin1String("garbage")) {
            chosen = env.path(QStringLiteral("rusak.db"));
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("bukan database sama sekali");
        } else if (kind == QLatin1String("nogoods") || kind == QLatin1String("noowner")) {
            chosen = env.path(QStringLiteral("kurang.db"));
            QVERIFY(QFile::copy(good, chosen));
            Database f;
            f.open(chosen);
            // Foreign keys are turned off so the linked goods tables can be dropped.
            f.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            if (kind == QLatin1String("nogoods"))
                for (const char *t : {"table_harga", "table_kemasan", "table_varian_topping", "table_barang"})
                    f.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
            else
                f.execute(QStringLiteral("UPDATE users SET deleted_at = '2025-01-01T00:00:00.000'"));
        } else if (kind == QLatin1String("missing")) {
            // This path is never created.
            chosen = env.path(QStringLiteral("hilang.db"));
        } else if (kind == QLatin1String("fault")) {
            chosen = good;
            // The hook throws during the replace, and its message becomes the reason shown in the
            // snack.
            SettingController::setRestoreFaultHook([] { throw std::runtime_error("disk penuh"); });
        }
        if (!chosen.isEmpty())
            env.dialogs.fileAnswers << chosen;
        bool exited = false;
        SettingController::setExitHandler([&](int) { exited = true; });
        QCoro::waitFor(c.restoreDatabaseLokal());
        SettingController::setExitHandler({});
        SettingController::setRestoreFaultHook({});

        QStringList texts = env.snackTexts();
        // The in-progress snack is removed first, so only the outcome is compared.
        texts.removeAll(QStringLiteral("Memproses...|Sedang memulihkan database..."));
        if (snack.isEmpty())
            QVERIFY(texts.isEmpty());
        else if (kind == QLatin1String("missing") || kind == QLatin1String("garbage"))
            QVERIFY2(texts.size() == 1 && texts[0].startsWith(snack), qPrintable(texts.join(';')));
        else
            QCOMPARE(texts, QStringList{snack});
        if (!console.isEmpty())
            QVERIFY(env.console.contains(console));
        // Every refusal must leave the process running, the old data in place, and no temporary or
        // pre-restore copy behind.
        QVERIFY(!exited);
        QVERIFY(!env.dialogs.log.contains(QStringLiteral("message:Restore Berhasil! 🎉")));
        // The shop's data is still there, and no temporary copy is left beside it.
        QCOMPARE(db().scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                 QStringLiteral("Toko Sekarang"));
        QCOMPARE(QDir(Paths::appSupportDir()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir(Paths::appSupportDir()).entryList({QStringLiteral("*_sebelum_restore_*")}, QDir::Files),
                 QStringList());
    }

    // ---- device settings

    void deviceSettingsStoredOrRefused_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<QString>("support");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("pinSebelum"); // the LAN PIN stored before, "" = none
        // Worked cases: a new PIN under six digits, such as 24681, is refused. A four-digit PIN
        // already stored is accepted again, while a different short PIN is refused. Separators or
        // letters fail, and addresses without a scheme or with file: are refused.
        QTest::newRow("all good") << " 246813 "
                                  << "https://cloud.contoh.id/api "
                                  << "http://127.0.0.1:9000" << true << "";
        QTest::newRow("empty addresses") << ""
                                         << ""
                                         << "" << true << "";
        QTest::newRow("new pin under six digits") << "24681"
                                                  << ""
                                                  << "" << false << "";
        QTest::newRow("short pin stored before keeps working") << "2468"
                                                               << ""
                                                               << "" << true << "2468";
        QTest::newRow("short pin changed to another short one") << "1357"
                                                                << ""
                                                                << "" << false << "2468";
        QTest::newRow("pin with separator") << "12|34"
                                            << ""
                                            << "" << false << "";
        QTest::newRow("pin with letters") << "12ab"
                                          << ""
                                          << "" << false << "";
        QTest::newRow("address without scheme") << "123456"
                                                << "cloud.contoh.id"
                                                << "" << false << "";
        QTest::newRow("file address") << "123456"
                                      << ""
                                      << "file:///etc/passwd" << false << "";
    }

    void deviceSettingsStoredOrRefused()
    {
        QFETCH(QString, pin);
        QFETCH(QString, cloud);
        QFETCH(QString, support);
        QFETCH(bool, stored);
        QFETCH(QString, pinSebelum);
        TestEnv env;
        OwnerSession::masukOwner();
        if (!pinSebelum.isEmpty())
            Preferences::setValue(QStringLiteral("lan_pin"), pinSebelum);
        // Registered so the test can see whether a save hands the PIN to the running LAN
        // controller.
        auto *lan = Registry::put<LocalServerController>();
        DeviceSettings s;
        s.lanPin = pin;
        s.cloudBaseUrl = cloud;
        s.cloudPullUrl = cloud;
        s.supportBaseUrl = support;
        s.supportWa = QStringLiteral("0812-345");
        const QString why = DeviceSettings::simpan(s);
        QCOMPARE(why.isEmpty(), stored);
        if (stored) {
            // A stored save trims the PIN and addresses and turns 0812-345 into 62812345.
            QCOMPARE(lan->pinLan(), pin.trimmed());
            QCOMPARE(Preferences::getString(QStringLiteral("lan_pin")), pin.trimmed());
            QCOMPARE(Preferences::getString(QStringLiteral("cloud_base_url")), cloud.trimmed());
            QCOMPARE(Preferences::getString(QStringLiteral("cloud_pull_url")), cloud.trimmed());
            QCOMPARE(Preferences::getString(QStringLiteral("support_base_url")), support.trimmed());
            QCOMPARE(Preferences::getString(QStringLiteral("support_wa")), QStringLiteral("62812345"));
            const DeviceSettings back = DeviceSettings::muat();
            QCOMPARE(back.lanPin, pin.trimmed());
            QCOMPARE(back.supportWa, QStringLiteral("62812345"));
        } else {
            // A refused save writes none of these preferences, keeps any earlier lan_pin, and
            // gives the LAN controller no PIN.
            for (const char *key : {"cloud_base_url", "cloud_pull_url", "support_base_url", "support_wa"})
                QVERIFY2(!Preferences::contains(QString::fromLatin1(key)), key);
            QCOMPARE(Preferences::getString(QStringLiteral("lan_pin")), pinSebelum);
            QCOMPARE(lan->pinLan(), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingController)
#include "test_setting_controller.moc"
