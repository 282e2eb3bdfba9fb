/*
 * Drives the user management dialog and its user form the way a person would, checking the
 * resulting cards, snack messages and stored rows. Each test seeds accounts through AuthFixture,
 * writes a session role into Preferences and opens a UserManagementDialog, whose cards are found
 * by object name and by their userId property. The form runs its own modal loop, so whenFormOpens
 * sets a polling timer before the click that opens it, and that timer carries out the form steps
 * inside the loop. One test then logs the new account in through AuthController with its services
 * stubbed, and init and cleanup reset those services so the stubs never carry into the next test.
 */
#include "../auth/test_auth_fixture.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/session_helper.h"
#include "features/auth/screens/pin_field.h"
#include "features/user/screens/user_form_dialog.h"
#include "features/user/screens/user_management_dialog.h"
#include "features/user/user_controller.h"
#include "jaga_jendela_uji.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using AuthFixture::Akun;

namespace {

// Runs `act` on the user form once it is open (the form runs its own modal loop).
void whenFormOpens(std::function<void(UserFormDialog *)> act, bool *seen)
{
    // The timer has no parent and polls every 10 ms; it frees itself with deleteLater once it
    // finds a visible form.
    auto *timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<UserFormDialog *>(w);
            if (form && form->isVisible()) {
                // Stopping before act runs keeps the action to a single run, even when act spins
                // the event loop long enough for another tick.
                timer->stop();
                timer->deleteLater();
                *seen = true;
                act(form);
                return;
            }
        }
    });
    timer->start();
}

// The cards of the list as it stands (a rebuild replaces the scroll area's content).
QList<QFrame *> cards(QWidget *dialog)
{
    // The scroll area is looked up on every call, and an empty list comes back while it or its
    // content does not yet exist.
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("userListCards"));
    if (!scroll || !scroll->widget())
        return {};
    return scroll->widget()->findChildren<QFrame *>(QStringLiteral("userCard"));
}

// Clicks a check box on its indicator, where a user would.
void tick(QCheckBox *box)
{
    // For a check box 20 pixels high the click lands at (8, 10).
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Returns null when no card carries the id, so tests can assert that a card is gone.
QFrame *cardOf(QWidget *dialog, const QString &id)
{
    for (QFrame *f : cards(dialog))
        if (f->property("userId").toString() == id)
            return f;
    return nullptr;
}

QString textOf(QFrame *card, const char *name)
{
    auto *l = card->findChild<QLabel *>(QString::fromLatin1(name));
    // A missing label yields an empty string, which then fails the comparison instead of crashing.
    return l ? l->text() : QString();
}

// Fakes a logged-in session in Preferences; only the role changes between tests, and it decides
// what the dialog allows, such as STAFF losing edit access to the owner.
void sessionAs(const QString &role)
{
    Preferences::setValue(SessionHelper::kUserId, QStringLiteral("sesi"));
    Preferences::setValue(SessionHelper::kNama, QStringLiteral("Sesi"));
    Preferences::setValue(SessionHelper::kRole, role);
}

} // namespace

class TestUserDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Icons::loadFonts(); }
    // Clears any service stubs, like the shift gate set in the login test, so every test starts
    // from the defaults.
    void init() { AuthController::resetLayanan(); }
    void cleanup() { AuthController::resetLayanan(); }

    void listShowsEachAccountsCard()
    {
        TestEnv env;
        sessionAs(QStringLiteral("OWNER"));
        // The rights JSON turns pos and laporan on, and the card below summarises them as "Kasir,
        // Laporan".
        const QString kasir = AuthFixture::tambah(
            {.nama = QStringLiteral("Kasir A"), .hakAkses = QStringLiteral("{\"pos\":true,\"laporan\":true}")});
        // Rights that are not JSON and a null job title fall back to "Tidak ada akses" and "Staff"
        // on the card.
        const QString rusak = AuthFixture::tambah(
            {.nama = QStringLiteral("Rusak"), .hakAkses = QStringLiteral("bukan json"), .jabatan = QVariant()});
        // An inactive account (status 0) still gets a card.
        const QString nonaktif = AuthFixture::tambah({.nama = QStringLiteral("Nonaktif"), .status = 0});
        auto dialog = std::make_unique<UserManagementDialog>();
        dialog->show();
        // Opening the dialog is what registers its UserController.
        QVERIFY(Registry::isRegistered<UserController>());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("User & Hak Akses"));
        QCOMPARE(dialog->size(), QSize(600, 650));

        QFrame *owner = cardOf(dialog.get(), AuthFixture::ownerId());
        QVERIFY(owner);
        QCOMPARE(textOf(owner, "userName"), QStringLiteral("Owner Toko"));
        QCOMPARE(textOf(owner, "userJabatan"), QStringLiteral("Jabatan: Super Admin"));
        QCOMPARE(textOf(owner, "userAkses"), QStringLiteral("Hak Akses: Semua Fitur (Full Akses)"));
        // Only the owner's card gets the orange border, and it has no delete button.
        QVERIFY(owner->styleSheet().contains(QLatin1String("2px solid #EF6C00")));
        QVERIFY(!owner->findChild<QToolButton *>(QStringLiteral("hapusUser")));
        QVERIFY(owner->findChild<QToolButton *>(QStringLiteral("editUser"))->isEnabled());

        QFrame *a = cardOf(dialog.get(), kasir);
        QCOMPARE(textOf(a, "userAkses"), QStringLiteral("Hak Akses: Kasir, Laporan"));
        QVERIFY(a->findChild<QToolButton *>(QStringLiteral("hapusUser")));
        QFrame *r = cardOf(dialog.get(), rusak);
        QCOMPARE(textOf(r, "userAkses"), QStringLiteral("Hak Akses: Tidak ada akses"));
        QCOMPARE(textOf(r, "userJabatan"), QStringLiteral("Jabatan: Staff"));
        QVERIFY(cardOf(dialog.get(), nonaktif));

        // The controller goes with the dialog; the next opening loads afresh.
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // Destroying the dialog takes its controller out of the Registry.
        dialog.reset();
        QVERIFY(!Registry::isRegistered<UserController>());
        AuthFixture::tambah({.nama = QStringLiteral("Baru")});
        UserManagementDialog again;
        // The owner plus four added accounts make five, the inactive one included, and the
        // presence of "Baru" shows the new dialog read the store again.
        QCOMPARE(again.controller()->users.get().size(), 5);
    }

    void staffSessionCannotOpenTheOwnersRecord()
    {
        TestEnv env;
        sessionAs(QStringLiteral("STAFF"));
        const QString staf = AuthFixture::tambah({.nama = QStringLiteral("Staf")});
        UserManagementDialog dialog;
        dialog.show();
        // A STAFF session sees the owner's edit button disabled but can still edit a staff
        // account.
        QVERIFY(!cardOf(&dialog, AuthFixture::ownerId())->findChild<QToolButton *>(QStringLiteral("editUser"))->isEnabled());
        QVERIFY(cardOf(&dialog, staf)->findChild<QToolButton *>(QStringLiteral("editUser"))->isEnabled());
    }

    // A staff account made through the dialog logs in and is routed by its rights.
    void newAccountFromTheFormLogsInAndIsRoutedByItsRights()
    {
        TestEnv env;
        sessionAs(QStringLiteral("OWNER"));
        UserManagementDialog dialog;
        dialog.show();
        bool seen = false;
        whenFormOpens(
            [](UserFormDialog *form) {
                QCOMPARE(form->windowTitle(), QStringLiteral("Tambah User Baru"));
                // A new account's form starts with an empty PIN and every right cleared.
                QVERIFY(form->pinField()->text().isEmpty());
                for (const QString &k : HakAkses::keys())
                    QVERIFY(!form->box(k)->isChecked());
                // The padding is trimmed before saving, as the success snack names "Wati Kasir".
                QTest::keyClicks(form->namaField(), QStringLiteral(" Wati Kasir "));
                QTest::keyClicks(form->jabatanField(), QStringLiteral("Kasir"));
                // The PIN field drops non-digits, so "80a08" becomes "8008".
                QTest::keyClicks(form->pinField(), QStringLiteral("80a08"));
                QCOMPARE(form->pinField()->text(), QStringLiteral("8008"));
                tick(form->box(QStringLiteral("pos")));
                tick(form->box(QStringLiteral("riwayat")));
                QCOMPARE(form->rights().value(QStringLiteral("riwayat")), true);
                QTest::mouseClick(form->simpanButton(), Qt::LeftButton);
            },
            &seen);
        {
            TanpaTungguDiJendela jaga;
            QTest::mouseClick(dialog.tambahButton(), Qt::LeftButton);
            // The click returns only after the form's modal loop ends, so seen must already be
            // true here.
            QVERIFY(seen);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("User Wati Kasir berhasil ditambahkan!")));
        // The new account is appended, so it is the last entry in the controller's list.
        const QString id = dialog.controller()->users.get().last().value(QStringLiteral("id")).toString();
        QFrame *card = cardOf(&dialog, id);
        QVERIFY(card);
        QCOMPARE(textOf(card, "userAkses"), QStringLiteral("Hak Akses: Kasir, Riwayat"));

        int gates = 0;
        // The shift gate is stubbed to count its calls and pass, and the other two services do
        // nothing, so login needs no real shift or profile data.
        AuthController::layanan().gerbangShift = [&gates]() -> QCoro::Task<ShiftGate> {
            ++gates;
            co_return ShiftGate::ok;
        };
        AuthController::layanan().daftarkanControllerKasir = [] {};
        AuthController::layanan().tarikProfil = [] {};
        // A fresh AuthController loads the users itself and sees the trimmed name.
        AuthController auth;
        QCOMPARE(auth.users.get().last().value(QStringLiteral("nama_lengkap")).toString(), QStringLiteral("Wati Kasir"));
        auth.selectedUserId = id;
        auth.pinController = QStringLiteral("8008");
        // waitFor runs the login coroutine to completion using the PIN saved through the form.
        QCoro::waitFor(auth.login());
        QCOMPARE(gates, 1);
        // Login navigates exactly once, and with pos among the rights the target is the POS
        // screen.
        QCOMPARE(env.nav.calls.size(), 1);
        QCOMPARE(env.nav.calls.first().screen, QStringLiteral("PosDesktopScreen"));
        QCOMPARE(SessionHelper::namaKasir(), QStringLiteral("Wati Kasir"));
    }

    // Every refusal leaves the form open with what was typed and ticked, and stores nothing.
    void refusalsKeepTheFormAsTyped_data()
    {
        // Each row types these values and ticks pos and laporan, then expects the single snack,
        // written as title and message joined by a bar as env.snackTexts() reports them.
        QTest::addColumn<QString>("nama");
        QTest::addColumn<QString>("jabatan");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("snack");
        // A title of spaces only counts as blank.
        QTest::newRow("job title blank") << "Yudi" << "   " << "1234"
                                         << "Peringatan|Nama, Jabatan, dan PIN tidak boleh kosong!";
        QTest::newRow("no PIN") << "Yudi" << "Kasir" << "" << "Peringatan|Nama, Jabatan, dan PIN tidak boleh kosong!";
        // Two or three digits pass the empty check but fail the four-digit minimum.
        QTest::newRow("PIN of two digits") << "Yudi" << "Kasir" << "12" << "Peringatan|PIN minimal 4 angka.";
        QTest::newRow("PIN of three digits") << "Yudi" << "Kasir" << "123" << "Peringatan|PIN minimal 4 angka.";
        // "owner toko" differs from the seeded "Owner Toko" only in case, yet it is refused as a
        // duplicate.
        QTest::newRow("name in use")
            << "owner toko" << "Kasir" << "1234"
            << "Nama Sudah Dipakai|Sudah ada user bernama \"owner toko\". Gunakan nama lain (mis. tambah inisial) agar "
               "laporan per kasir tidak tercampur.";
    }
    void refusalsKeepTheFormAsTyped()
    {
        QFETCH(QString, nama);
        QFETCH(QString, jabatan);
        QFETCH(QString, pin);
        QFETCH(QString, snack);
        TestEnv env;
        sessionAs(QStringLiteral("OWNER"));
        UserManagementDialog dialog;
        dialog.show();
        bool seen = false;
        bool stillOpen = false;
        QStringList kept;
        QString pinCaption;
        whenFormOpens(
            [&](UserFormDialog *form) {
                // The caption is read before typing, while the form is in its starting state.
                for (QLabel *l : form->findChildren<QLabel *>())
                    if (l->text().startsWith(QStringLiteral("PIN Login")))
                        pinCaption = l->text();
                QTest::keyClicks(form->namaField(), nama);
                QTest::keyClicks(form->jabatanField(), jabatan);
                QTest::keyClicks(form->pinField(), pin);
                tick(form->box(QStringLiteral("pos")));
                tick(form->box(QStringLiteral("laporan")));
                QTest::mouseClick(form->simpanButton(), Qt::LeftButton);
                // Visibility is read right after the save, before Escape closes the form.
                stillOpen = form->isVisible();
                kept = {form->namaField()->text(), form->jabatanField()->text(), form->pinField()->text(),
                        HakAkses::ringkasan(form->rights())};
                // Escape ends the form's modal loop, so the click that opened it can return.
                QTest::keyClick(form, Qt::Key_Escape);
            },
            &seen);
        QTest::mouseClick(dialog.tambahButton(), Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(stillOpen);
        // All rows use digits only, so the PIN field keeps the typed text unchanged.
        QCOMPARE(kept, (QStringList{nama, jabatan, pin, HakAkses::ringkasan({{"pos", true}, {"laporan", true}})}));
        QCOMPARE(env.snackTexts(), QStringList{snack});
        // Only the seeded owner remains, so no refused save stored a row.
        QCOMPARE(dialog.controller()->users.get().size(), 1);
        // The caption names the rule the form holds a new PIN to.
        QCOMPARE(pinCaption, QStringLiteral("PIN Login (Minimal 4 Angka)"));
    }

    // The seed carries six keys: the form shows those six, and saving the owner stores all ten.
    void ownersFormStartsFromTheSeedAndSavesEveryRight()
    {
        TestEnv env;
        sessionAs(QStringLiteral("OWNER"));
        // A known owner PIN is set first, so leaving the field empty can be shown to keep it.
        AuthFixture::setOwnerPin(QStringLiteral("4444"));
        const QString pinBefore =
            AuthFixture::db().scalar(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER'")).toString();
        UserManagementDialog dialog;
        dialog.show();
        QStringList ticked;
        bool seen = false;
        whenFormOpens(
            [&](UserFormDialog *form) {
                QCOMPARE(form->windowTitle(), QStringLiteral("Edit Data User"));
                QCOMPARE(form->namaField()->text(), QStringLiteral("Owner Toko"));
                QCOMPARE(form->jabatanField()->text(), QStringLiteral("Super Admin"));
                QVERIFY(form->pinField()->text().isEmpty());
                // The boxes ticked at start are recorded, then each one is clicked off, leaving no
                // rights selected.
                for (const QString &k : HakAkses::keys())
                    if (form->box(k)->isChecked())
                        ticked << k;
                for (const QString &k : ticked)
                    tick(form->box(k));
                QCOMPARE(HakAkses::ringkasan(form->rights()), QStringLiteral("Tidak ada akses"));
                QTest::mouseClick(form->simpanButton(), Qt::LeftButton);
            },
            &seen);
        {
            TanpaTungguDiJendela jaga;
            QTest::mouseClick(
                cardOf(&dialog, AuthFixture::ownerId())->findChild<QToolButton *>(QStringLiteral("editUser")),
                Qt::LeftButton);
            QVERIFY(seen);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        // The six keys ticked at start are exactly those in the owner's seed.
        QCOMPARE(ticked, (QStringList{"pos", "barang", "stok", "member", "laporan", "setting"}));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("Data Owner Toko diperbarui!")));
        const QVariantMap owner =
            AuthFixture::db().query(QStringLiteral("users"), QStringLiteral("role = 'OWNER'")).first();
        // Although every box was cleared, the owner's row is stored with every right.
        QCOMPARE(owner.value(QStringLiteral("hak_akses")).toString(), HakAkses::encode(HakAkses::semua()));
        // The PIN field was left empty, so the stored PIN stays as it was.
        QCOMPARE(owner.value(QStringLiteral("pin")).toString(), pinBefore);
    }

    void unreadableRightsOpenWithAllBoxesClear()
    {
        TestEnv env;
        const QVariantMap row{{QStringLiteral("id"), QStringLiteral("x")},
                              {QStringLiteral("nama_lengkap"), QStringLiteral("Rusak")},
                              {QStringLiteral("role"), QStringLiteral("STAFF")},
                              {QStringLiteral("hak_akses"), QStringLiteral("{\"pos\":tru")}};
        // The rights JSON is cut off mid-word, and the form opens with every box clear instead of
        // failing.
        UserFormDialog form(row);
        for (const QString &k : HakAkses::keys())
            QVERIFY(!form.box(k)->isChecked());
        QCOMPARE(form.box(QStringLiteral("pengeluaran"))->text(), QStringLiteral("Pengeluaran Biaya"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(bool, confirmed);
        TestEnv env;
        sessionAs(QStringLiteral("OWNER"));
        const QString id = AuthFixture::tambah({.nama = QStringLiteral("Hapus Saya")});
        UserManagementDialog dialog;
        dialog.show();
        // The queued answer is what the delete confirmation returns.
        env.dialogs.confirmAnswers.enqueue(confirmed);
        {
            // The delete and the list's reload leave the window's thread.
            TanpaTungguDiJendela jaga;
            QTest::mouseClick(cardOf(&dialog, id)->findChild<QToolButton *>(QStringLiteral("hapusUser")),
                              Qt::LeftButton);
            QCOMPARE(env.dialogs.log, QStringList{QStringLiteral("confirm:Hapus User?")});
            if (confirmed)
                QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(QStringLiteral("Terhapus")), 20000);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        // Running deferred deletes first lets the replaced cards actually go before the lookups
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QVariant deletedAt =
            AuthFixture::db().scalar(QStringLiteral("SELECT deleted_at FROM users WHERE id = ?"), {id});
        // A confirmed delete sets deleted_at and keeps the row; a cancelled one leaves it null.
        QCOMPARE(!deletedAt.isNull(), confirmed);
        QCOMPARE(cardOf(&dialog, id) == nullptr, confirmed);
        QCOMPARE(env.hasSnack(QStringLiteral("Terhapus"), QStringLiteral("User Hapus Saya berhasil dihapus.")), confirmed);
    }
};

QTEST_MAIN(TestUserDialog)
#include "test_user_dialog.moc"
