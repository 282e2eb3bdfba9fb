/*
 * Qt Test cases for the login screen, driven by key presses and mouse clicks against a TestEnv
 * that records navigation, snack messages and dialog answers. The cases cover first-PIN setup on a
 * new install, the account picker, the digit-only PIN field, wrong-PIN throttling, damaged and
 * busy database files, and the route taken after sign-in. GateProbe swaps AuthController's service
 * hooks so the shift gate counts its calls and answers without a dialog. init and cleanup reset
 * those hooks around every case. Many checks wait with QTRY, because the PIN check, hashing and
 * writes finish on a later event-loop turn.
 */
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/auth/controllers/session_helper.h"
#include "features/auth/screens/first_pin_prompt.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/pin_field.h"
#include "features/backup/controllers/backup_controller.h"
#include "core/database/penulis_latar.h"
#include "platform/clock.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_auth_fixture.h"
#include "test_env.h"
#include "ui/icons.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QCoroTask>
#include <QtTest>

#include <sqlite3.h>

using AuthFixture::Akun;

namespace {

// Counts how often the shift gate and the profile pull run. during lets a test act while a login
// is inside the gate, before the gate answers ok.
struct GateProbe {
    int calls = 0;
    int pulls = 0;
    std::function<void()> during;
    // The lambdas capture this, so the probe must outlive every login the screen starts; each test
    // keeps it on the stack beside the screen.
    void install()
    {
        auto &l = AuthController::layanan();
        l.gerbangShift = [this]() -> QCoro::Task<ShiftGate> {
            ++calls;
            if (during)
                during();
            co_return ShiftGate::ok;
        };
        l.tarikProfil = [this] { ++pulls; };
        // Cashier registration and shift closing become no-ops here. The last case leaves
        // registration at its reset default so it can check the registry.
        l.daftarkanControllerKasir = [] {};
        l.tutupShiftJikaAda = [] { return true; };
    }
};

// The PIN is checked off the window's thread: the answer comes from a later turn.
void tungguMasuk(LoginScreen &screen)
{
    // Returns as soon as isLoggingIn reads false, so callers use it only after the Enter or click
    // that starts a check. 20 seconds leaves room for the PIN hash.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.controller()->isLoggingIn.get(), 20000);
}

// Turns each recorded navigation into "op:screen", for example "replaceAll:MainLayout", so a whole
// routing history compares as one list.
QStringList navScreens(const TestEnv &env)
{
    QStringList out;
    for (const NavCall &c : env.nav.calls)
        out << c.op + QLatin1Char(':') + c.screen;
    return out;
}

// Matches on title only, so a test can assert exactly one success and no warning at all.
int snackCount(const TestEnv &env, const QString &title)
{
    int n = 0;
    for (const SnackMessage &m : env.snacks)
        n += m.title == title ? 1 : 0;
    return n;
}

// Gives the widget focus before sending the keys, as a user would, so focus-dependent handling
// runs the same as in real use.
void typeInto(QWidget *w, const QString &text)
{
    w->setFocus();
    QTest::keyClicks(w, text);
}

// Renders the icon at the expected pixmap's size and compares pixels, so both the glyph and its
// colour must match.
bool sameImage(const QIcon &icon, const QPixmap &expected)
{
    return icon.pixmap(expected.size()).toImage() == expected.toImage();
}

} // namespace

class TestAuthLoginScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Loads the icon fonts once for the whole run, before any case builds pixmaps to compare.
    void initTestCase() { Icons::loadFonts(); }
    // Service hooks are reset before and after every case, so a probe installed in one case never
    // reaches the next.
    void init() { AuthController::resetLayanan(); }
    void cleanup() { AuthController::resetLayanan(); }

    // A new installation: the owner's PIN first, then the owner logs in with it.
    void newInstallationAsksForTheOwnersPinBeforeAnyLogin()
    {
        TestEnv env;
        GateProbe probe;
        probe.install();
        LoginScreen screen;
        screen.show();
        // A fresh TestEnv's owner has no PIN, so the screen opens on the first-PIN prompt with the
        // normal form hidden.
        QVERIFY(screen.showsFirstPinPrompt());
        QVERIFY(!screen.pinField()->isVisible());
        QVERIFY(!screen.masukButton()->isVisible());

        FirstPinPrompt *prompt = screen.firstPinPrompt();
        typeInto(prompt->pinField(), QStringLiteral("1234"));
        // Return in the first field moves focus to the repeat field instead of submitting.
        QTest::keyClick(prompt->pinField(), Qt::Key_Return);
        QCOMPARE(screen.focusWidget(), static_cast<QWidget *>(prompt->ulangField()));
        // 1243 differs from 1234, so the save is refused: both fields are cleared, the prompt
        // stays, and the owner's pin stays null.
        QTest::keyClicks(prompt->ulangField(), QStringLiteral("1243"));
        QTest::keyClick(prompt->ulangField(), Qt::Key_Return);
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("Kedua PIN tidak sama. Ketik ulang PIN Anda.")));
        QVERIFY(prompt->pinField()->text().isEmpty());
        QVERIFY(prompt->ulangField()->text().isEmpty());
        QVERIFY(screen.showsFirstPinPrompt());
        QVERIFY(AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER'")).isNull());

        // Nothing gets past the prompt with an empty PIN either.
        QTest::mouseClick(prompt->simpanButton(), Qt::LeftButton);
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("PIN tidak boleh kosong!")));
        QVERIFY(screen.showsFirstPinPrompt());

        typeInto(prompt->pinField(), QStringLiteral("2468"));
        typeInto(prompt->ulangField(), QStringLiteral("2468"));
        // Matching entries start the save. The prompt leaves only once the hash is written, and
        // the picker then preselects the owner.
        QTest::mouseClick(prompt->simpanButton(), Qt::LeftButton);
        // Hashed and written off the window's thread.
        QTRY_VERIFY(!screen.showsFirstPinPrompt());
        QVERIFY(screen.pinField()->isVisible());
        QCOMPARE(screen.accountPicker()->currentText(), QStringLiteral("Owner Toko"));

        typeInto(screen.pinField(), QStringLiteral("2468"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        // The owner's role routes to MainLayout by replacing the whole stack, and the PIN field is
        // emptied after the success.
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:MainLayout")});
        QCOMPARE(SessionHelper::role(), QStringLiteral("OWNER"));
        QVERIFY(screen.pinField()->text().isEmpty());
    }

    // The owner's first PIN cannot be written (the file stays locked past the background
    // writer's wait): both entries stay as typed, to be saved again with one click.
    void firstPinKeptWhenTheWriteFails()
    {
        TestEnv env;
        LoginScreen screen;
        screen.show();
        QVERIFY(screen.showsFirstPinPrompt());
        FirstPinPrompt *prompt = screen.firstPinPrompt();
        typeInto(prompt->pinField(), QStringLiteral("2468"));
        typeInto(prompt->ulangField(), QStringLiteral("2468"));
        // Makes every UPDATE the background writer runs throw SQLITE_BUSY, so saving the first PIN
        // fails as a locked file.
        PenulisLatar::instance().hookUji = [](const QString &sql) {
            if (sql.startsWith(QLatin1String("UPDATE")))
                throw DbError(QStringLiteral("database is locked"), SQLITE_BUSY);
        };
        QTest::mouseClick(prompt->simpanButton(), Qt::LeftButton);
        QVERIFY(!prompt->simpanButton()->isEnabled()); // no second save while this one runs
        QTRY_VERIFY(env.hasSnack(QStringLiteral("Error"),
                                 QStringLiteral("Gagal menyimpan PIN: database sedang dipakai, coba lagi sebentar")));
        // The hook is cleared before the retry, so the second click writes normally.
        PenulisLatar::instance().hookUji = nullptr;
        QVERIFY(prompt->simpanButton()->isEnabled());
        QCOMPARE(prompt->pinField()->text(), QStringLiteral("2468"));
        QCOMPARE(prompt->ulangField()->text(), QStringLiteral("2468"));
        QVERIFY(screen.showsFirstPinPrompt());
        // The failed save leaves both entries as typed, the button usable again, and the owner's
        // pin still null.
        QVERIFY(AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER'")).isNull());

        // One click retries with the kept entries, without retyping, and this time the pin is
        // stored.
        QTest::mouseClick(prompt->simpanButton(), Qt::LeftButton);
        QTRY_VERIFY(!screen.showsFirstPinPrompt());
        QVERIFY(!AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER'")).isNull());
    }

    void pickerListsAccountsWithTheirBadges()
    {
        TestEnv env;
        // Setting an owner PIN moves the screen past the first-PIN prompt into the normal list
        // state.
        AuthFixture::setOwnerPin(QStringLiteral("1"));
        const QString budi = AuthFixture::tambah({.nama = QStringLiteral("Budi"), .pin = QStringLiteral("2")});
        const QString ani = AuthFixture::tambah({.nama = QStringLiteral("Ani"), .pin = QStringLiteral("3")});
        LoginScreen screen;
        screen.show();
        QComboBox *picker = screen.accountPicker();
        QCOMPARE(screen.pickerState(), QStringLiteral("list"));
        // Three rows: the owner first, then Ani ahead of Budi even though Budi was inserted first.
        // Rows carry user ids as item data.
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("Owner Toko"));
        QCOMPARE(picker->itemData(1).toString(), ani);
        QCOMPARE(picker->itemData(2).toString(), budi);
        QCOMPARE(picker->currentIndex(), 0);
        // The owner's row is drawn in bold.
        QVERIFY(picker->itemData(0, Qt::FontRole).value<QFont>().bold());

        // The owner's icon is an orange admin glyph; other accounts get a grey person glyph, all
        // at 24 px.
        const QPixmap admin = Icons::pixmap(QStringLiteral("admin_panel_settings"), QColor(0xEF, 0x6C, 0x00), 24);
        const QPixmap person = Icons::pixmap(QStringLiteral("person"), QColor(0x75, 0x75, 0x75), 24);
        QVERIFY(sameImage(picker->itemIcon(0), admin));
        QVERIFY(sameImage(picker->itemIcon(1), person));
        QVERIFY(sameImage(picker->itemIcon(2), person));
    }

    void noActiveAccountShowsTheRedNote()
    {
        TestEnv env;
        // Every existing user is deactivated and a deleted one is added, so neither inactive nor
        // deleted accounts fill the picker.
        AuthFixture::db().execute(QStringLiteral("UPDATE users SET status_user = 0"));
        AuthFixture::tambah({.nama = QStringLiteral("Lama"), .deleted = true});
        LoginScreen screen;
        screen.show();
        QCOMPARE(screen.pickerState(), QStringLiteral("empty"));
        QVERIFY(screen.emptyLabel()->isVisible());
        QCOMPARE(screen.emptyLabel()->text(), QStringLiteral("Belum ada user terdaftar. Hubungi Tim Support."));
        // The note is coloured red through its style sheet.
        QVERIFY(screen.emptyLabel()->styleSheet().contains(QLatin1String("#D32F2F")));

        // Without a chosen account MASUK still answers.
        screen.controller()->selectedUserId = QString();
        QTest::mouseClick(screen.masukButton(), Qt::LeftButton);
        tungguMasuk(screen);
        // With no account chosen, MASUK still completes a check that ends in the pick-a-user
        // warning instead of doing nothing.
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("Pilih user terlebih dahulu!")));
    }

    void pinFieldKeepsDigitsOnly()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1"));
        LoginScreen screen;
        screen.show();
        PinField *pin = screen.pinField();
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(pin->placeholderText(), QStringLiteral("••••"));

        typeInto(pin, QStringLiteral("12"));
        // Letters, the space and punctuation are dropped as they are typed, so the field keeps
        // "12".
        QTest::keyClicks(pin, QStringLiteral("ab -+.,"));
        QCOMPARE(pin->text(), QStringLiteral("12"));
        QTest::keyClicks(pin, QStringLiteral("3"));
        QCOMPARE(pin->text(), QStringLiteral("123"));
        // The controller's pinController mirrors the field after each accepted key.
        QCOMPARE(screen.controller()->pinController.get(), QStringLiteral("123"));

        QApplication::clipboard()->setText(QStringLiteral("4a5 6"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4a5 6"));
        QTest::keyClick(pin, Qt::Key_V, Qt::ControlModifier);
        // Pasting filters too: "4a5 6" contributes only 456, so "123" becomes "123456".
        QCOMPARE(pin->text(), QStringLiteral("123456"));
        QCOMPARE(screen.controller()->pinController.get(), QStringLiteral("123456"));
    }

    void choosingAnotherAccountEmptiesThePin()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1"));
        const QString ani = AuthFixture::tambah({.nama = QStringLiteral("Ani"), .pin = QStringLiteral("3")});
        LoginScreen screen;
        screen.show();
        typeInto(screen.pinField(), QStringLiteral("9876"));
        screen.accountPicker()->setFocus();
        // Down on the focused picker moves from the owner at row 0 to Ani. That changes the
        // selection and clears the typed PIN in both the field and the controller.
        QTest::keyClick(screen.accountPicker(), Qt::Key_Down);
        QCOMPARE(screen.controller()->selectedUserId.get(), ani);
        QVERIFY(screen.pinField()->text().isEmpty());
        QVERIFY(screen.controller()->pinController.get().isEmpty());
    }

    void doubleEnterStartsOneCheckAndOneRouting()
    {
        TestEnv env;
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Kasir Satu"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("5150")});
        GateProbe probe;
        probe.install();
        LoginScreen screen;
        screen.show();
        screen.controller()->selectedUserId = id;
        typeInto(screen.pinField(), QStringLiteral("5150"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        // Return and Enter back to back must give one gate call, one navigation and one success.
        // No warning appears, even though a second submit would find the field already emptied.
        QTest::keyClick(screen.pinField(), Qt::Key_Enter);
        tungguMasuk(screen);
        QCOMPARE(probe.calls, 1);
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:PosDesktopScreen")});
        QCOMPARE(snackCount(env, QStringLiteral("Berhasil")), 1);
        QCOMPARE(snackCount(env, QStringLiteral("Peringatan")), 0);
    }

    void masukIsBusyWhileTheCheckRuns()
    {
        TestEnv env;
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Kasir Dua"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("42")});
        GateProbe probe;
        LoginScreen screen;
        screen.show();
        bool enabledDuring = true;
        QString textDuring = QStringLiteral("?");
        // Runs inside the gate, which is mid-login. It records the button's state and then presses
        // Return again with a PIN in the field.
        probe.during = [&] {
            enabledDuring = screen.masukButton()->isEnabled();
            textDuring = screen.masukButton()->text();
            // A second Enter from inside the gate's own dialog loop starts nothing.
            screen.pinField()->setText(QStringLiteral("42"));
            QTest::keyClick(screen.pinField(), Qt::Key_Return);
        };
        probe.install();
        screen.controller()->selectedUserId = id;
        typeInto(screen.pinField(), QStringLiteral("42"));
        QTest::mouseClick(screen.masukButton(), Qt::LeftButton);
        tungguMasuk(screen);
        QVERIFY(!enabledDuring);
        // While busy, the button is disabled with empty text; afterwards it reads MASUK again. The
        // nested Return did not start a second check.
        QVERIFY(textDuring.isEmpty());
        QCOMPARE(probe.calls, 1);
        QCOMPARE(screen.masukButton()->text(), QStringLiteral("MASUK"));
    }

    void wrongPinClearsTheFieldAndMasukIsUsableAgain()
    {
        TestEnv env;
        // The owner's PIN is 1357, so typing 1358 is refused.
        AuthFixture::setOwnerPin(QStringLiteral("1357"));
        LoginScreen screen;
        screen.show();
        typeInto(screen.pinField(), QStringLiteral("1358"));
        QTest::mouseClick(screen.masukButton(), Qt::LeftButton);
        tungguMasuk(screen);
        QVERIFY(env.hasSnack(QStringLiteral("Akses Ditolak"), QStringLiteral("PIN yang Anda masukkan salah!")));
        QVERIFY(screen.pinField()->text().isEmpty());
        QVERIFY(screen.masukButton()->isEnabled());
        // A refused PIN navigates nowhere.
        QVERIFY(env.nav.calls.isEmpty());

        // Return on the emptied field gives the empty-PIN warning, which shows that submitting
        // works again after a refusal.
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("PIN tidak boleh kosong!")));
    }

    // The countdown is the chosen account's own: another account picked from the list signs in
    // at once, and the countdown stands on one line of the card.
    void theCountdownIsTheChosenAccountsOwn()
    {
        TestEnv env;
        // The clock is pinned so the throttle's countdown runs on test time, not wall time.
        Clock::set(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
        AuthFixture::setOwnerPin(QStringLiteral("1357"));
        const QString kasir = AuthFixture::tambah({.nama = QStringLiteral("Kasir Satu"), .pin = QStringLiteral("2468")});
        LoginScreen screen;
        screen.resize(1280, 720);
        screen.show();
        // Five wrong PINs for the owner start the wait, which disables MASUK.
        for (int i = 0; i < 5; ++i) {
            typeInto(screen.pinField(), QStringLiteral("1358"));
            QTest::keyClick(screen.pinField(), Qt::Key_Return);
            tungguMasuk(screen);
        }
        QVERIFY(screen.waitLabel()->isVisible());
        QVERIFY(!screen.masukButton()->isEnabled());
        // The longest wait's text fits the card's width on one line.
        const QString shown = screen.waitLabel()->text();
        // 14 * 60 + 59 = 899 seconds is the longest wait text measured. With word wrap off, its
        // size hint must fit within the PIN field's width on a 1280x720 window. The shown text is
        // restored afterwards.
        screen.waitLabel()->setText(PinThrottle::pesanTunggu(14 * 60 + 59));
        QVERIFY(!screen.waitLabel()->wordWrap());
        QVERIFY2(screen.waitLabel()->sizeHint().width() <= screen.pinField()->width(), qPrintable(QStringLiteral("%1 > %2").arg(screen.waitLabel()->sizeHint().width()).arg(screen.pinField()->width())));
        screen.waitLabel()->setText(shown);

        const int row = screen.accountPicker()->findData(kasir);
        QVERIFY(row >= 0);
        screen.accountPicker()->setCurrentIndex(row);
        // setCurrentIndex alone does not emit activated, so the test emits it to act like a user's
        // choice.
        Q_EMIT screen.accountPicker()->activated(row);
        // Kasir Satu has no wrong PINs of its own, so the wait label hides and MASUK is enabled at
        // once.
        QVERIFY(!screen.waitLabel()->isVisible());
        QVERIFY(screen.masukButton()->isEnabled());
        typeInto(screen.pinField(), QStringLiteral("2468"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        // A successful sign-in stores the user's id in Preferences under SessionHelper::kUserId.
        QCOMPARE(Preferences::getString(SessionHelper::kUserId), kasir);
        // Puts the clock back on real time for the cases that follow.
        Clock::reset();
    }

    // Wrong PINs typed at the keyboard hold the login back with a countdown; once it ends the
    // right PIN logs in.
    void wrongPinsShowACountdownThenTheRightPinWorks()
    {
        TestEnv env;
        Clock::set(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
        AuthFixture::setOwnerPin(QStringLiteral("1357"));
        LoginScreen screen;
        screen.show();
        for (int i = 0; i < 5; ++i) {
            // Fewer than five wrong PINs show no wait.
            QVERIFY(!screen.waitLabel()->isVisible());
            typeInto(screen.pinField(), QStringLiteral("1358"));
            QTest::keyClick(screen.pinField(), Qt::Key_Return);
            tungguMasuk(screen);
        }
        QVERIFY(screen.waitLabel()->isVisible());
        // After the fifth wrong PIN, the wait starts at 30 seconds.
        QCOMPARE(screen.waitLabel()->text(), QStringLiteral("Terlalu banyak PIN salah. Coba lagi dalam 30 detik."));
        QVERIFY(!screen.masukButton()->isEnabled());
        // The right PIN during the wait is not even checked.
        typeInto(screen.pinField(), QStringLiteral("1357"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        QVERIFY(env.nav.calls.isEmpty());
        // Moving the clock 10000 ms leaves 20 seconds. The label must refresh to that within 3 s
        // of real time.
        Clock::advance(10000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.waitLabel()->text(),
                                  QStringLiteral("Terlalu banyak PIN salah. Coba lagi dalam 20 detik."), 3000);
        // Another 20000 ms ends the wait: the label hides and MASUK is enabled.
        Clock::advance(20000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.waitLabel()->isVisible(), 3000);
        QVERIFY(screen.masukButton()->isEnabled());
        typeInto(screen.pinField(), QStringLiteral("1357"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:MainLayout")});
        Clock::reset();
    }

    // A file that cannot be opened shows a short reason instead of the form, and the restore
    // from there puts a backup back with the PIN the backup holds.
    void damagedDatabaseOffersTheRestore()
    {
        TestEnv env;
        const QString path = DatabaseHelper::instance().filePath();
        QDir().mkpath(QFileInfo(path).path());
        {
            // 8192 bytes of 0x01 overwrite the database file, so it is not a valid SQLite file
            // when the screen opens.
            QFile broken(path);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(8192, '\x01'));
        }
        const QString backup = env.path(QStringLiteral("Backup_Tendrel.db"));
        {
            // The backup gets the full schema, an owner with id 'o' and hashed PIN 2468, a
            // settings row and user_version 7.
            Database b;
            b.open(backup);
            for (const QString &sql : DatabaseHelper::createStatements())
                b.execute(sql);
            const QString stored = PinHash::hash(QStringLiteral("2468"), 1000);
            b.execute(QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, "
                                     "role, pin) VALUES ('o', 't', 'd', 'admin', ?, 'Owner', 'OWNER', ?)"),
                      {stored, stored});
            b.execute(QStringLiteral("INSERT INTO table_pengaturan (id, id_tenant, id_device, nama_toko) VALUES "
                                     "('p', 't', 'd', 'Toko Cadangan')"));
            b.setUserVersion(7);
        }
        LoginScreen screen;
        screen.show();
        QVERIFY(screen.damagedBox()->isVisible());
        QVERIFY(!screen.accountPicker()->isVisible());
        QVERIFY(!screen.pinField()->isVisible());
        QVERIFY(!screen.masukButton()->isVisible());
        QVERIFY(screen.damagedBox()->findChild<QLabel *>(QStringLiteral("loginRusakPesan")));
        QCOMPARE(screen.damagedBox()->findChild<QLabel *>(QStringLiteral("loginRusakPesan"))->text(),
                 QStringLiteral("Database rusak atau tidak bisa dibuka. Pulihkan dari file cadangan."));
        // The damaged state appears only in the box; no snack is raised.
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(';')));

        int exits = 0;
        // The exit handler counts instead of quitting, and the PIN prompt answers 2468, the owner
        // PIN held in the backup.
        BackupController::setExitHandler([&](int) { ++exits; });
        BackupController::setPinPrompt([] { return std::optional<QString>(QStringLiteral("2468")); });
        // Queued answers: the file dialog picks the backup, and the confirmation is accepted.
        env.dialogs.fileAnswers << backup;
        env.dialogs.confirmAnswers << true;
        QTest::mouseClick(screen.restoreButton(), Qt::LeftButton);
        // The click starts the restore; its checks and copies are awaited off the window's thread.
        QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 20000);
        BackupController::setExitHandler({});
        BackupController::setPinPrompt({});
        QVERIFY(env.dialogs.log.contains(QStringLiteral("message:Restore Berhasil")));
        // Unlocked so the test can query the restored file, whose only user is the backup's owner
        // 'o'.
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QCOMPARE(DatabaseHelper::instance().database().scalar(QStringLiteral("SELECT id FROM users")).toString(),
                 QStringLiteral("o"));
    }

    void busyDatabaseOffersARetry_data()
    {
        // journal is the mode set on the file before start-up; hold is the SQL a second connection
        // runs and keeps open while the screen opens.
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("hold");
        // Control row: with no lock held, the normal list appears and the case ends early.
        QTest::newRow("nothing held") << "wal" << "";
        QTest::newRow("older file, RESERVED lock") << "delete" << "BEGIN IMMEDIATE";
        QTest::newRow("older file, EXCLUSIVE lock") << "delete"
                                                    << "BEGIN EXCLUSIVE; UPDATE users SET jabatan = 'x'";
        QTest::newRow("log file, write transaction") << "wal" << "BEGIN IMMEDIATE; UPDATE users SET jabatan = 'x'";
        QTest::newRow("log file, EXCLUSIVE") << "wal" << "BEGIN EXCLUSIVE";
    }

    // Another program holding the file at start-up is not a damaged file: the login says the
    // file is in use and offers a retry, which reaches the normal login once the lock is gone.
    void busyDatabaseOffersARetry()
    {
        QFETCH(QString, journal);
        QFETCH(QString, hold);
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1"));
        const QString path = DatabaseHelper::instance().filePath();
        // Closing the helper's connection leaves the raw connection alone to switch the journal
        // mode.
        DatabaseHelper::instance().close();
        {
            Database raw;
            raw.open(path);
            raw.execute(QStringLiteral("PRAGMA journal_mode = ") + journal);
        }
        // other stays open across the screen's start-up, so any lock taken by hold is still held.
        Database other;
        other.open(path);
        if (!hold.isEmpty())
            other.executeScript(hold);

        LoginScreen screen;
        screen.show();
        QVERIFY(!screen.damagedBox()->isVisible());
        if (hold.isEmpty()) {
            QVERIFY(!screen.busyBox()->isVisible());
            QCOMPARE(screen.pickerState(), QStringLiteral("list"));
            return;
        }
        QVERIFY(screen.busyBox()->isVisible());
        QVERIFY(!screen.accountPicker()->isVisible());
        QVERIFY(!screen.pinField()->isVisible());
        QVERIFY(!screen.masukButton()->isVisible());
        QCOMPARE(screen.busyBox()->findChild<QLabel *>(QStringLiteral("loginSibukPesan"))->text(),
                 QStringLiteral("Database sedang dipakai program lain. Coba lagi."));
        QVERIFY(screen.retryButton()->isVisible());
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(';')));

        // Closing other releases the lock. The retry then reaches the normal login at once,
        // without waiting.
        other.close();
        QTest::mouseClick(screen.retryButton(), Qt::LeftButton);
        QVERIFY(!screen.busyBox()->isVisible());
        QVERIFY(!screen.damagedBox()->isVisible());
        QVERIFY(screen.pinField()->isVisible());
        QCOMPARE(screen.pickerState(), QStringLiteral("list"));
        // After the retry the file is in WAL mode, including the rows that started with the delete
        // journal.
        QCOMPARE(DatabaseHelper::instance().database().scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    // The controller outlives the screen: after a logout the next screen keeps the choice.
    void laterLoginScreenKeepsTheChosenAccountWithAnEmptyPin()
    {
        TestEnv env;
        AuthFixture::setOwnerPin(QStringLiteral("1"));
        const QString ani = AuthFixture::tambah(
            {.nama = QStringLiteral("Ani"), .hakAkses = QStringLiteral("{\"barang\":true}"), .pin = QStringLiteral("3")});
        GateProbe probe;
        probe.install();
        // Held in a unique_ptr so the first screen can be destroyed before the logout.
        auto first = std::make_unique<LoginScreen>();
        first->show();
        first->accountPicker()->setFocus();
        QTest::keyClick(first->accountPicker(), Qt::Key_Down);
        typeInto(first->pinField(), QStringLiteral("3"));
        QTest::keyClick(first->pinField(), Qt::Key_Return);
        tungguMasuk(*first);
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:MainLayout")});
        // The controller pointer is kept past the screen's destruction. The second screen must
        // receive the same controller, with Ani still chosen, an empty PIN and no active user.
        AuthController *auth = first->controller();
        first.reset();

        auth->logout();
        LoginScreen second;
        second.show();
        QCOMPARE(second.controller(), auth);
        QCOMPARE(second.accountPicker()->currentData().toString(), ani);
        QVERIFY(second.pinField()->text().isEmpty());
        QVERIFY(second.isEnabled());
        QVERIFY(!SessionHelper::userAktif());
    }

    // The cashier's direct route leaves the till's, home and main controllers for the run.
    void cashiersDirectRouteRegistersTheTillControllers()
    {
        TestEnv env;
        const QString id = AuthFixture::tambah(
            {.nama = QStringLiteral("Kasir Tiga"), .hakAkses = QStringLiteral("{\"pos\":true}"), .pin = QStringLiteral("8")});
        // Only the gate and the profile pull are replaced. The gate answers batal, yet the cashier
        // still routes to the till, and registration keeps its reset default.
        AuthController::layanan().gerbangShift = []() -> QCoro::Task<ShiftGate> { co_return ShiftGate::batal; };
        AuthController::layanan().tarikProfil = [] {};
        // The screen is never shown: selection, typing and Return are enough to drive the login.
        LoginScreen screen;
        screen.controller()->selectedUserId = id;
        typeInto(screen.pinField(), QStringLiteral("8"));
        QTest::keyClick(screen.pinField(), Qt::Key_Return);
        tungguMasuk(screen);
        QCOMPARE(navScreens(env), QStringList{QStringLiteral("replaceAll:PosDesktopScreen")});
        QVERIFY(Registry::isRegistered<PosController>());
        QVERIFY(Registry::isRegistered<HomeController>());
        QVERIFY(Registry::isRegistered<MainController>());
    }
};

// QTEST_MAIN supplies a QApplication, which the widgets and the clipboard checks need.
QTEST_MAIN(TestAuthLoginScreen)
#include "test_auth_login_screen.moc"
