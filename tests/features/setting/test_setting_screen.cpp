/*
 * Drives the settings tab through its widgets, as a user would, and checks what shows, what gets
 * stored, and which cloud, file, printer or navigation calls follow. Each test builds a TestEnv
 * and opens the screen at a chosen body width. That width decides whether the desktop layout, with
 * its cards and buttons, or the narrow layout, with its entry list, gets built. Helpers in the
 * anonymous namespace click by object name, find visible top-level dialogs, and read stored
 * settings straight from table_pengaturan. Fakes replace the printer port, the file-dialog port
 * and the cloud upload and download hooks, so each outcome can be observed. The cleanup slot
 * closes every dialog still on screen, so the next test starts with none open.
 */
#include "core/async/pemantau_giliran.h"
#include "core/database/database_helper.h"
#include "core/printing/desktop_print_helper.h"
#include "fake_http_server.h"
#include "jaga_jendela_uji.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_dialogs.h"
#include "features/setting/screens/setting_screen.h"
#include "features/setting/screens/setting_widgets.h"
#include "features/sync/controllers/sync_controller.h"
#include "features/user/screens/user_management_dialog.h"
#include "owner_session.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Printer port that reports one ready printer and makes every print call succeed. It counts how
// often the chooser is opened and cancels the choice each time.
struct FakePrinters : DesktopPrintHelper::Port {
    // Incremented only by choosePrinter. The printer-button test expects exactly 1 after one
    // click.
    int chooserOpened = 0;
    QList<PrinterEntry> printers() override { return {PrinterEntry{QStringLiteral("Kasir-58"), true}}; }
    bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &) override { return true; }
    // Returning nullopt acts as a cancelled choice, so the test can check the screen state after
    // the chooser without anything being printed.
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &) override
    {
        ++chooserOpened;
        return std::nullopt;
    }
    void printDialog(const PrintDocument &, const QString &) override {}
};

// Records, at each file dialog, whether a settings dialog was still on screen.
struct WatchingDialogs : ScriptedDialogs {
    // Object names of the visible "dialog…" top-level widgets, appended at each file dialog. An
    // empty list means no settings dialog was still showing when a file was asked for.
    QStringList openAtFileDialog;
    void note();
    // Records the open windows before passing the request on, so the scripted answer and its log
    // entry stay the same as with plain ScriptedDialogs.
    QString openFile(const QString &caption, const QStringList &ext) override
    {
        note();
        return ScriptedDialogs::openFile(caption, ext);
    }
    QString saveFile(const QString &caption, const QString &name, const QStringList &ext) override
    {
        note();
        return ScriptedDialogs::saveFile(caption, name, ext);
    }
};

// Looks the dialog up among the visible top-level widgets by object name. It returns null when the
// dialog is hidden, closed or missing, which is why tests use !shown(...) to assert that a dialog
// closed.
QWidget *shown(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

// Captures every visible top-level widget whose name begins with "dialog". Two open settings
// dialogs would add two names for a single file request.
void WatchingDialogs::note()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName().startsWith(QLatin1String("dialog")))
            openAtFileDialog << w->objectName();
}

// Deferred deletes are delivered first, so widgets that were closed and scheduled with deleteLater
// are gone before the event loop runs. Otherwise findChild and topLevelWidgets could still return
// them.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Only visible QDialog top-levels are closed. The screen itself is owned by a unique_ptr in each
// test and is left alone. settle() then flushes the deletions that the close triggers.
void closeAllDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w) && w->isVisible())
            w->close();
    settle();
}

// Clicks the centre of the widget and then settles. Anything the click posted, such as a dialog
// show or a deferred close, has run before the test's next assertion.
void click(QWidget *w)
{
    QVERIFY2(w, "widget missing");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

// A null root yields null rather than crashing. This lets a lookup on a dialog that failed to open
// fall through to the test's own QVERIFY.
template <class T = QWidget> T *child(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

// Keeps only the screen names of "push" navigation calls, in call order. Pops and other operations
// are dropped, so an expected result of {"AboutScreen"} means exactly one push happened.
QStringList pushes(const TestEnv &env)
{
    QStringList out;
    for (const NavCall &c : env.nav.calls)
        if (c.op == QLatin1String("push"))
            out << c.screen;
    return out;
}

// Gets the application's shared database connection through the helper's singleton. The same file
// is later opened by a second connection in the backup test.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// The column name is formatted directly into the query text. The tests read table_pengaturan as a
// single settings row and take the scalar that comes back.
QVariant stored(const char *column)
{
    return db().scalar(QStringLiteral("SELECT %1 FROM table_pengaturan").arg(QString::fromLatin1(column)));
}

// Replaces SettingCloud's upload and download hooks for the object's lifetime. Each call is
// recorded as text, so a test can assert on the upload or pull that was asked for without reaching
// a server.
struct Cloud {
    QStringList calls;
    Cloud()
    {
        // A download is logged as "download:" followed by the three arguments joined with "|". The
        // data-pull rows compare against strings such as "download:CAB-1|0813|77".
        SettingCloud::setUpload([this](SyncController *) { calls << QStringLiteral("upload"); });
        SettingCloud::setDownload([this](SyncController *, const QString &d, const QString &t, const QString &p) {
            calls << QStringLiteral("download:%1|%2|%3").arg(d, t, p);
        });
    }
    ~Cloud()
    {
        // Setting empty functions here unhooks the recorder. Later tests can't append to a
        // destroyed Cloud through a lambda that captured its this pointer.
        SettingCloud::setUpload({});
        SettingCloud::setDownload({});
    }
};

// The settings tab as the main layout builds it, at a given body width; the owner is signed in
// unless the test signed someone in already.
std::unique_ptr<SettingScreen> openScreen(int width)
{
    // An empty stored user id means nobody is signed in, so the owner is signed in. Tests that
    // call masukStaff first keep the staff session because the id is already set.
    if (Preferences::getString(SessionHelper::kUserId).isEmpty())
        OwnerSession::masukOwner();
    // Puts a ThemeController in the registry before the screen is built. The theme test then reads
    // the same instance back with Registry::find.
    Registry::put<ThemeController>();
    auto s = std::make_unique<SettingScreen>(true);
    // The width passed here selects the layout. The height of 760 stays fixed unless a test
    // shrinks the window itself.
    s->resize(width, 760);
    s->show();
    settle();
    return s;
}

// Desktop cards are named "card_" plus their title. The lookup only searches the layout currently
// built, so it returns null on the narrow layout.
QWidget *desktopCard(SettingScreen *s, const QString &title)
{
    return child(s->currentLayout(), QStringLiteral("card_") + title);
}

QWidget *entry(SettingScreen *s, const QString &title)
{
    return child(s->currentLayout(), QStringLiteral("entry_") + title);
}

// Opens a dialog from an entry of the current layout.
QWidget *open(SettingScreen *s, const QString &widgetName, const QString &dialogName)
{
    // Returns null when the widget isn't in the current layout, without clicking. The caller's
    // QVERIFY then fails on the missing dialog rather than on a crash.
    QWidget *w = child(s->currentLayout(), widgetName);
    if (!w)
        return nullptr;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
    // The result is only the dialog found by name among the visible top-levels, so a click that
    // opens nothing returns null.
    return shown(dialogName);
}

// Lists the titles of the narrow layout's entries in child order, skipping hidden ones. It only
// counts entries whose direct parent is "mobileList", so entries placed elsewhere, such as under
// the pairing panel, don't count.
QStringList visibleEntries(SettingScreen *s)
{
    QStringList out;
    for (QWidget *w : s->currentLayout()->findChildren<QWidget *>()) {
        if (!w->objectName().startsWith(QLatin1String("entry_")) || w->isHidden())
            continue;
        // mid(6) drops the six-character "entry_" prefix, so "entry_Tentang" is reported as
        // "Tentang".
        if (w->parentWidget()->objectName() == QLatin1String("mobileList"))
            out << w->objectName().mid(6);
    }
    return out;
}

} // namespace

// Each private slot is a test. The _data slots feed rows to the test of the same name, and every
// row gets its own TestEnv and screen.
class TestSettingScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Icon fonts are loaded once for the whole run, before any screen builds its icons.
    void initTestCase() { Icons::loadFonts(); }
    // Runs after every test function and every data row, so a dialog left open by a failed
    // assertion can't be picked up by shown() in the next row.
    void cleanup() { closeAllDialogs(); }

    // ---- frame and layouts

    void layoutFollowsBodyWidth_data()
    {
        // The rows put the switch between 800, which stays narrow, and 801, which is desktop. Two
        // rows sit far from that point on each side.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("800 is narrow") << 800 << false;
        QTest::newRow("801 is desktop") << 801 << true;
        QTest::newRow("phone") << 420 << false;
        QTest::newRow("wide") << 1400 << true;
    }

    // Checks the layout's object name and the app-bar title for each width. The LAN pairing panel
    // is expected inside the current layout exactly when it is the desktop one.
    void layoutFollowsBodyWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        TestEnv env;
        auto s = openScreen(width);
        QCOMPARE(s->isDesktopLayout(), desktop);
        QCOMPARE(s->currentLayout()->objectName(),
                 desktop ? QStringLiteral("SettingDesktopScreen") : QStringLiteral("SettingMobileLayout"));
        QVERIFY(!s->isShowingSpinner());
        auto *title = child<QLabel>(s.get(), QStringLiteral("appBarTitle"));
        QCOMPARE(title->text(), QStringLiteral("Pengaturan Sistem"));
        QVERIFY(title->font().bold());
        // The pairing panel is always on the desktop, behind its entry on the narrow layout.
        QCOMPARE(child(s->currentLayout(), QStringLiteral("lanPanel")) != nullptr, desktop);
    }

    // Text typed into a dialog lives in the controller and survives a rebuild of the layout in
    // both directions. The stored shop name stays at its seeded value, because nothing was saved.
    void resizeSwitchesLayoutKeepingTypedValues()
    {
        TestEnv env;
        auto s = openScreen(700);
        QWidget *dlg = open(s.get(), QStringLiteral("entry_Profil Toko"), QStringLiteral("dialogIdentitas"));
        QVERIFY(dlg);
        auto *nama = child<QLineEdit>(dlg, QStringLiteral("fieldNamaToko"));
        nama->clear();
        QTest::keyClicks(nama, QStringLiteral("Toko Ketik"));
        // Going from 700 to 1100 crosses the 800/801 switch, so the narrow layout is replaced
        // while the identity dialog stays open.
        s->resize(1100, 760);
        settle();
        QVERIFY(s->isDesktopLayout());
        QVERIFY(shown(QStringLiteral("dialogIdentitas")));
        QCOMPARE(s->controller()->namaTokoController.get(), QStringLiteral("Toko Ketik"));
        closeAllDialogs();
        s->resize(640, 760);
        settle();
        QVERIFY(!s->isDesktopLayout());
        dlg = open(s.get(), QStringLiteral("entry_Profil Toko"), QStringLiteral("dialogIdentitas"));
        QCOMPARE(child<QLineEdit>(dlg, QStringLiteral("fieldNamaToko"))->text(), QStringLiteral("Toko Ketik"));
        QCOMPARE(stored("nama_toko").toString(), QStringLiteral("Warung Saya"));
    }

    // Toggling the controller's isLoading flag alone shows and hides the spinner, without closing
    // the open dialog. Both controllers are registered once the screen is built.
    void spinnerShowsWhileLoadingOrSaving()
    {
        TestEnv env;
        auto s = openScreen(1000);
        QVERIFY(Registry::isRegistered<SettingController>());
        QVERIFY(Registry::isRegistered<SyncController>());
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        QVERIFY(dlg);
        s->controller()->isLoading = true;
        QVERIFY(s->isShowingSpinner());
        QVERIFY(shown(QStringLiteral("dialogIdentitas")));
        s->controller()->isLoading = false;
        QVERIFY(!s->isShowingSpinner());
        // A second page shares the registered controllers.
        SettingScreen again(true);
        // Comparing pointers shows that the second page looked up the registered controllers
        // instead of building its own.
        QCOMPARE(again.controller(), s->controller());
        QCOMPARE(again.sync(), s->sync());
    }

    // Shrinks the window to 360 high before the dialog opens. The shell must fit within that
    // height and put its content in a scroll area whose scroll bar has room to move.
    void dialogShellScrollsInALowWindow()
    {
        TestEnv env;
        auto s = openScreen(1200);
        s->resize(1200, 360);
        settle();
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        auto *shell = qobject_cast<SettingDialogShell *>(dlg);
        QVERIFY(shell);
        // The shell's content keeps a fixed width of 450 even in the low window; only the height
        // gives way.
        QCOMPARE(shell->content()->width(), 450);
        QVERIFY(dlg->height() <= 360);
        auto *scroll = child<QScrollArea>(dlg, QStringLiteral("dialogScroll"));
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The save button is still reachable by scrolling.
        QVERIFY(child(dlg, QStringLiteral("saveButton")));
    }

    // ---- entries

    void entriesOpenTheirDialogs_data()
    {
        // Pairs each control with the dialog it should open. Desktop rows name cards and sync
        // buttons, and narrow rows name the entries. Some titles differ between the layouts, such
        // as "card_Tema" and "entry_Tema Warna".
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("desktop profile") << 1200 << "card_Profil Toko"
                                         << "dialogIdentitas";
        QTest::newRow("desktop theme") << 1200 << "card_Tema"
                                       << "dialogTema";
        QTest::newRow("desktop points") << 1200 << "card_Poin"
                                        << "dialogPoin";
        QTest::newRow("desktop support") << 1200 << "card_Support"
                                         << "dialogSupport";
        QTest::newRow("desktop branches") << 1200 << "card_Pemantauan Cabang"
                                          << "dialogPinDashboard";
        QTest::newRow("desktop backup") << 1200 << "card_Backup Data"
                                        << "dialogBackup";
        QTest::newRow("desktop pull") << 1200 << "tombolDownload"
                                      << "dialogTarikData";
        QTest::newRow("desktop device") << 1200 << "tombolPerangkat"
                                        << "dialogPerangkat";
        QTest::newRow("narrow profile") << 600 << "entry_Profil Toko"
                                        << "dialogIdentitas";
        QTest::newRow("narrow theme") << 600 << "entry_Tema Warna"
                                      << "dialogTema";
        QTest::newRow("narrow points") << 600 << "entry_Sistem Poin"
                                       << "dialogPoin";
        QTest::newRow("narrow support") << 600 << "entry_Bantuan & Support"
                                        << "dialogSupport";
        QTest::newRow("narrow branches") << 600 << "entry_Pemantauan Cabang (Live)"
                                         << "dialogPinDashboard";
        QTest::newRow("narrow restore") << 600 << "entry_Restore Data (Pulihkan)"
                                        << "dialogRestore";
        QTest::newRow("narrow pull") << 600 << "entry_Tarik Data Server"
                                     << "dialogTarikData";
        QTest::newRow("narrow device") << 600 << "entry_Pengaturan Perangkat"
                                       << "dialogPerangkat";
    }

    // Each row opens one dialog and closes it with its own close button where there is one.
    // Neither step may post a snack or any navigation call.
    void entriesOpenTheirDialogs()
    {
        QFETCH(int, width);
        QFETCH(QString, widget);
        QFETCH(QString, dialog);
        TestEnv env;
        // These ids make this PC the main device, so the narrow list carries the branch-dashboard
        // entry that the "narrow branches" row clicks.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = '0812', id_device = '0812-UTAMA'"));
        auto s = openScreen(width);
        QWidget *dlg = open(s.get(), widget, dialog);
        QVERIFY2(dlg, qPrintable(widget));
        // The close button closes it and does nothing else.
        if (auto *x = child<QToolButton>(dlg, QStringLiteral("dialogClose"))) {
            click(x);
            QVERIFY(!shown(dialog));
        }
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(env.nav.calls.isEmpty());
    }

    // The About control pushes a screen. The user-management control opens a modal dialog instead,
    // so the two need different checks.
    void aboutAndUserManagementOpen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("users");
        QTest::addColumn<QString>("about");
        QTest::newRow("desktop") << 1200 << "card_Manajemen User"
                                 << "card_Tentang";
        QTest::newRow("narrow") << 600 << "entry_Manajemen User"
                                << "entry_Tentang";
    }

    // The user-management dialog blocks inside the click while it is modal. A 10 ms timer keeps
    // firing inside that nested loop, records whether the dialog is modal and rejects it, and that
    // rejection lets click() return.
    void aboutAndUserManagementOpen()
    {
        QFETCH(int, width);
        QFETCH(QString, users);
        QFETCH(QString, about);
        TestEnv env;
        auto s = openScreen(width);
        click(child(s->currentLayout(), about));
        QCOMPARE(pushes(env), QStringList{QStringLiteral("AboutScreen")});

        bool seen = false;
        // The timer lives on the stack and is stopped right after the click, so its lambda can't
        // run after seen and the test have gone out of scope.
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<UserManagementDialog *>(w);
                if (d && d->isVisible()) {
                    seen = d->isModal();
                    d->reject();
                }
            }
        });
        timer.start();
        click(child(s->currentLayout(), users));
        timer.stop();
        QVERIFY(seen);
    }

    // Signed in as staff with the settings right, every owner-only control is there but
    // disabled, with the reason; a click opens nothing.
    void ownerOnlyControlsAreDisabledForStaff_data()
    {
        // Each row names a control and the label inside it that must carry the "Khusus Owner"
        // reason. Desktop cards use cardSubtitle, the desktop sync buttons use syncLabel, and
        // narrow entries use entrySubtitle.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("caption"); // the label that carries the reason, "" for none
        QTest::newRow("desktop users") << 1200 << "card_Manajemen User"
                                       << "cardSubtitle";
        QTest::newRow("desktop branches") << 1200 << "card_Pemantauan Cabang"
                                          << "cardSubtitle";
        QTest::newRow("desktop upload") << 1200 << "tombolUpload"
                                        << "syncLabel";
        QTest::newRow("desktop pull") << 1200 << "tombolDownload"
                                      << "syncLabel";
        QTest::newRow("desktop device") << 1200 << "tombolPerangkat"
                                        << "syncLabel";
        QTest::newRow("narrow users") << 600 << "entry_Manajemen User"
                                      << "entrySubtitle";
        QTest::newRow("narrow branches") << 600 << "entry_Pemantauan Cabang (Live)"
                                         << "entrySubtitle";
        QTest::newRow("narrow upload") << 600 << "entry_Upload Master Data"
                                       << "entrySubtitle";
        QTest::newRow("narrow pull") << 600 << "entry_Tarik Data Server"
                                     << "entrySubtitle";
        QTest::newRow("narrow restore") << 600 << "entry_Restore Data (Pulihkan)"
                                        << "entrySubtitle";
        QTest::newRow("narrow device") << 600 << "entry_Pengaturan Perangkat"
                                       << "entrySubtitle";
        QTest::newRow("narrow backup") << 600 << "entry_Backup Data ke HP (Offline)"
                                       << "entrySubtitle";
        QTest::newRow("narrow profile") << 600 << "entry_Profil Toko"
                                        << "entrySubtitle";
        QTest::newRow("desktop profile") << 1200 << "card_Profil Toko"
                                         << "cardSubtitle";
    }
    // Sets the device up as the main device so the narrow branch entry exists, then signs a staff
    // user in. Each control must be disabled, carry the reason in its tooltip and label, and open
    // no dialog or cloud call when clicked.
    void ownerOnlyControlsAreDisabledForStaff()
    {
        QFETCH(int, width);
        QFETCH(QString, widget);
        QFETCH(QString, caption);
        TestEnv env;
        Cloud cloud;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = '0812', id_device = '0812-UTAMA'"));
        // Signing staff in before openScreen stops openScreen from signing the owner in, because
        // the stored user id is no longer empty.
        OwnerSession::masukStaff();
        auto s = openScreen(width);
        QWidget *w = child(s->currentLayout(), widget);
        QVERIFY2(w, qPrintable(widget));
        QVERIFY(!w->isEnabled());
        QVERIFY(w->toolTip().startsWith(QStringLiteral("Khusus Owner")));
        auto *label = child<QLabel>(w, caption);
        QVERIFY(label);
        QVERIFY2(label->text().contains(QStringLiteral("Khusus Owner")), qPrintable(label->text()));
        // A click on a disabled widget isn't delivered, so the loop below checks that no "dialog…"
        // top-level became visible as a result.
        click(w);
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!(top->isVisible() && top->objectName().startsWith(QLatin1String("dialog"))),
                     qPrintable(top->objectName()));
        QVERIFY(cloud.calls.isEmpty());
    }

    // For staff, the backup dialog still opens and its backup button stays enabled. Only the
    // restore button inside it is disabled, with the reason in its caption.
    void restoreInTheBackupDialogIsTheOwners()
    {
        TestEnv env;
        OwnerSession::masukStaff();
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Backup Data"), QStringLiteral("dialogBackup"));
        QVERIFY(dlg);
        auto *restore = child<QPushButton>(dlg, QStringLiteral("tombolRestore"));
        QVERIFY(restore);
        QVERIFY(!restore->isEnabled());
        QCOMPARE(restore->text(), QStringLiteral("Pulihkan Database (Khusus Owner)"));
        QVERIFY(child<QPushButton>(dlg, QStringLiteral("tombolBackup"))->isEnabled());
    }

    // The rows cover the seeded ids, a main device id in upper and lower case, a device id equal
    // to the tenant, and a branch id. Each row says whether the narrow list shows the
    // branch-dashboard entry.
    void dashboardEntryOnTheMainDeviceOnly_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<bool>("listed");
        QTest::newRow("seeded ids") << "KASIR-01"
                                    << "-" << false;
        QTest::newRow("main device") << "0812-UTAMA"
                                     << "0812" << true;
        QTest::newRow("lower case") << "toko-utama"
                                    << "0812" << true;
        QTest::newRow("device equals tenant") << "CABANG-2"
                                              << "CABANG-2" << true;
        QTest::newRow("branch") << "CABANG-2"
                                << "0812" << false;
    }

    // Seeds the two ids, then checks the entry count (13 with the dashboard entry, 12 without),
    // the first and last entries, and the device header. It then saves, and checks which header
    // and entry list the save leaves behind.
    void dashboardEntryOnTheMainDeviceOnly()
    {
        QFETCH(QString, device);
        QFETCH(QString, tenant);
        QFETCH(bool, listed);
        TestEnv env;
        // The ids are bound as parameters, so the lower-case and equal-id rows reach the table
        // exactly as written.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = ?, id_device = ?"), {tenant, device});
        auto s = openScreen(600);
        const QStringList entries = visibleEntries(s.get());
        QCOMPARE(entries.size(), listed ? 13 : 12);
        QCOMPARE(entries.contains(QStringLiteral("Pemantauan Cabang (Live)")), listed);
        QCOMPARE(entries.first(), QStringLiteral("Pairing Lokal (LAN)"));
        QCOMPARE(entries.last(), QStringLiteral("Tentang"));
        QCOMPARE(child<QLabel>(s->currentLayout(), QStringLiteral("deviceTitle"))->text(),
                 QStringLiteral("Device: ") + device);
        QCOMPARE(child<QLabel>(s->currentLayout(), QStringLiteral("deviceSubtitle"))->text(),
                 QStringLiteral("ID: ") + tenant);
        // A save makes a PC the main device of its number only while its shop id is a stand-in;
        // a chosen shop id and device id stay.
        const bool standIn = tenant == QLatin1String("-");
        s->controller()->noWaTokoController = QStringLiteral("0899");
        // Saving runs as a coroutine, and waitFor blocks until it finishes, so the layout reflects
        // the stored ids by the next line.
        QCoro::waitFor(s->controller()->simpanPengaturan());
        QCOMPARE(visibleEntries(s.get()).contains(QStringLiteral("Pemantauan Cabang (Live)")), standIn || listed);
        QCOMPARE(child<QLabel>(s->currentLayout(), QStringLiteral("deviceTitle"))->text(),
                 QStringLiteral("Device: ") + (standIn ? QStringLiteral("0899-UTAMA") : device));
    }

    // The desktop card shows the tenant stored in the database and the owner's role, and it
    // updates after a save. The branch-dashboard card is expected here even with the seeded ids,
    // unlike on the narrow list.
    void desktopDeviceCardFollowsTheIds()
    {
        TestEnv env;
        auto s = openScreen(1200);
        auto *tenant = child<ElideLabel>(s->currentLayout(), QStringLiteral("infoTenant"));
        QCOMPARE(tenant->fullText(), DatabaseHelper::getTenantAndDevice().value("id_tenant").toString());
        QCOMPARE(child<ElideLabel>(s->currentLayout(), QStringLiteral("infoRole"))->fullText(),
                 QStringLiteral("OWNER (Admin Desktop)"));
        // A 32-character number is used, so fullText can be compared with the whole value even
        // where the shown text gets elided.
        s->controller()->noWaTokoController = QStringLiteral("08123456789012345678901234567890");
        QCoro::waitFor(s->controller()->simpanPengaturan());
        QCOMPARE(tenant->fullText(), QStringLiteral("08123456789012345678901234567890"));
        // The desktop offers the branch dashboard on every PC.
        QVERIFY(desktopCard(s.get(), QStringLiteral("Pemantauan Cabang")));
    }

    // The pairing body starts hidden on the narrow layout, and each click on its entry toggles it.
    // Switching to desktop and back builds a new narrow layout, whose body is hidden again.
    void pairingEntryOpensThePanel()
    {
        TestEnv env;
        auto s = openScreen(600);
        auto *body = child(s->currentLayout(), QStringLiteral("pairingBody"));
        QVERIFY(body->isHidden());
        click(entry(s.get(), QStringLiteral("Pairing Lokal (LAN)")));
        QVERIFY(!body->isHidden());
        QVERIFY(body->findChildren<QWidget *>().size() > 0);
        click(entry(s.get(), QStringLiteral("Pairing Lokal (LAN)")));
        QVERIFY(body->isHidden());
        // A new narrow build starts collapsed again.
        s->resize(1000, 760);
        settle();
        s->resize(600, 760);
        settle();
        QVERIFY(child(s->currentLayout(), QStringLiteral("pairingBody"))->isHidden());
    }

    // The idle and busy captions differ between layouts. The desktop buttons show "Mengunggah..."
    // and "Mengunduh...", while both narrow entries show "Loading...".
    void busyCloudFlagBlocksBothControls_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("labelName");
        QTest::addColumn<QStringList>("idle");
        QTest::addColumn<QStringList>("busy");
        QTest::newRow("desktop") << 1200 << "tombolUpload"
                                 << "tombolDownload"
                                 << "syncLabel" << QStringList{"Upload Master Data", "Tarik Master Data Cloud"}
                                 << QStringList{"Mengunggah...", "Mengunduh..."};
        QTest::newRow("narrow") << 600 << "entry_Upload Master Data"
                                << "entry_Tarik Data Server"
                                << "entrySubtitle" << QStringList{"Kirim data Barang & Member", "Unduh Master terbaru"}
                                << QStringList{"Loading...", "Loading..."};
    }

    // Sets the sync controller's isSyncing flag directly and checks that the captions change and
    // that clicks on both controls do nothing. Clearing the flag restores the captions; upload
    // then calls the hook at once, while download opens the pull dialog first.
    void busyCloudFlagBlocksBothControls()
    {
        QFETCH(int, width);
        QFETCH(QString, upload);
        QFETCH(QString, download);
        QFETCH(QString, labelName);
        QFETCH(QStringList, idle);
        QFETCH(QStringList, busy);
        TestEnv env;
        Cloud cloud;
        auto s = openScreen(width);
        QWidget *up = child(s->currentLayout(), upload);
        QWidget *down = child(s->currentLayout(), download);
        const auto labels = [&] {
            return QStringList{child<QLabel>(up, labelName)->text(), child<QLabel>(down, labelName)->text()};
        };
        QCOMPARE(labels(), idle);

        // The till's upload after a sale holds the flag.
        s->sync()->isSyncing = true;
        QCOMPARE(labels(), busy);
        click(up);
        click(down);
        QVERIFY(cloud.calls.isEmpty());
        QVERIFY(!shown(QStringLiteral("dialogTarikData")));

        s->sync()->isSyncing = false;
        QCOMPARE(labels(), idle);
        click(up);
        QCOMPARE(cloud.calls, QStringList{QStringLiteral("upload")});
        click(down);
        QVERIFY(shown(QStringLiteral("dialogTarikData")));
    }

    // ---- identity and points dialogs

    void paperSizeIsStoredOnlyBySave()
    {
        // Picking the 80 mm radio changes the controller at once but not the table. Closing the
        // dialog leaves "58" stored, and only the save button writes "80" and shows the success
        // snack.
        TestEnv env;
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        QVERIFY(child<QRadioButton>(dlg, QStringLiteral("radio58"))->isChecked());
        click(child(dlg, QStringLiteral("radio80")));
        QCOMPARE(s->controller()->ukuranPrinter.get(), QStringLiteral("80"));
        click(child(dlg, QStringLiteral("dialogClose")));
        QCOMPARE(stored("ukuran_printer").toString(), QStringLiteral("58"));

        dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        QVERIFY(child<QRadioButton>(dlg, QStringLiteral("radio80"))->isChecked());
        {
            // The save leaves the window's thread; the dialog closes once it is stored.
            TanpaTungguDiJendela jaga;
            // The dialog closes only after the stored value is written, so the test polls for the
            // close for up to 20 seconds instead of checking right after the click.
            click(child(dlg, QStringLiteral("saveButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dialogIdentitas")), 20000);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QCOMPARE(stored("ukuran_printer").toString(), QStringLiteral("80"));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses"), QStringLiteral("Pengaturan berhasil disimpan!")));
    }

    // Each row types raw keys into one identity field. The number field keeps only digits (for
    // example "08a1 2-3" becomes "08123"), the pairing PIN keeps only digits and hides its echo,
    // and the shop name keeps everything.
    void identityFieldsFilterTheirInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("number") << "fieldNoWaToko"
                                << "08a1 2-3"
                                << "08123" << false;
        QTest::newRow("cloud pin") << "fieldPinPairing"
                                   << "12x34"
                                   << "1234" << true;
        QTest::newRow("shop name") << "fieldNamaToko"
                                   << "Toko 99!"
                                   << "Toko 99!" << false;
    }

    void identityFieldsFilterTheirInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, hidden);
        TestEnv env;
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        auto *edit = child<QLineEdit>(dlg, field);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
        QCOMPARE(edit->echoMode() != QLineEdit::Normal, hidden);
    }

    // The printer button has to close the identity dialog before the chooser opens. Unsaved typing
    // must stay in the controller, and the table must keep the seeded name.
    void printerButtonClosesTheDialogFirst()
    {
        TestEnv env;
        FakePrinters printers;
        DesktopPrintHelper::setPort(&printers);
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        auto *nama = child<QLineEdit>(dlg, QStringLiteral("fieldNamaToko"));
        nama->clear();
        QTest::keyClicks(nama, QStringLiteral("Belum Disimpan"));
        click(child(dlg, QStringLiteral("tombolPrinter")));
        // The port is cleared before any assertion, so a failing check below can't leave the fake
        // installed for later tests.
        DesktopPrintHelper::setPort(nullptr);
        QCOMPARE(printers.chooserOpened, 1);
        QVERIFY(!shown(QStringLiteral("dialogIdentitas")));
        QCOMPARE(s->controller()->namaTokoController.get(), QStringLiteral("Belum Disimpan"));
        QCOMPARE(stored("nama_toko").toString(), QStringLiteral("Warung Saya"));
    }

    // Types a number into the identity dialog and closes it unsaved, then saves from the points
    // dialog. The stored row shows that the points save writes the whole form, including the
    // number and the device id derived from it.
    void pointsSaveStoresTheWholeForm()
    {
        TestEnv env;
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Profil Toko"), QStringLiteral("dialogIdentitas"));
        auto *wa = child<QLineEdit>(dlg, QStringLiteral("fieldNoWaToko"));
        QTest::keyClicks(wa, QStringLiteral("0812"));
        click(child(dlg, QStringLiteral("dialogClose")));

        dlg = open(s.get(), QStringLiteral("card_Poin"), QStringLiteral("dialogPoin"));
        auto *kelipatan = child<QLineEdit>(dlg, QStringLiteral("fieldKelipatanPoin"));
        // The multiple is shown with dot thousands separators. Typing 25000 over a full selection
        // shows "25.000" and is stored as 25000.
        QCOMPARE(kelipatan->text(), QStringLiteral("100.000"));
        kelipatan->selectAll();
        QTest::keyClicks(kelipatan, QStringLiteral("25000"));
        QCOMPARE(kelipatan->text(), QStringLiteral("25.000"));
        auto *nilai = child<QLineEdit>(dlg, QStringLiteral("fieldNilaiTukarPoin"));
        nilai->selectAll();
        // The exchange value is cleared to nothing before saving. The stored value then comes out
        // as 100.
        QTest::keyClick(nilai, Qt::Key_Backspace);
        {
            TanpaTungguDiJendela jaga;
            click(child(dlg, QStringLiteral("saveButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("dialogPoin")), 20000);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QCOMPARE(stored("kelipatan_poin").toDouble(), 25000.0);
        QCOMPARE(stored("nilai_tukar_poin").toDouble(), 100.0);
        QCOMPARE(stored("no_wa_toko").toString(), QStringLiteral("0812"));
        QCOMPARE(stored("id_device").toString(), QStringLiteral("0812-UTAMA"));
    }

    // ---- theme

    void themeTapRecoloursAndStaysOpen()
    {
        // The theme options must appear in a fixed order, with the current one marked. A tap
        // applies the colour, writes the "app_theme_color" preference and moves the mark, all
        // without closing the dialog.
        TestEnv env;
        auto s = openScreen(1200);
        auto *theme = Registry::find<ThemeController>();
        QWidget *dlg = open(s.get(), QStringLiteral("card_Tema"), QStringLiteral("dialogTema"));
        QStringList order;
        for (auto *o : dlg->findChildren<ThemeOption *>())
            order << o->key();
        QCOMPARE(order, (QStringList{"purple", "red", "blue", "green", "orange"}));
        QVERIFY(child<ThemeOption>(dlg, QStringLiteral("theme_purple"))->isSelectedTheme());

        click(child(dlg, QStringLiteral("theme_blue")));
        QCOMPARE(theme->themeName.get(), QStringLiteral("blue"));
        QCOMPARE(theme->themeColor.get(), ThemeController::colorFor(QStringLiteral("blue")));
        QCOMPARE(Preferences::getString(QStringLiteral("app_theme_color")), QStringLiteral("blue"));
        QVERIFY(shown(QStringLiteral("dialogTema")));
        QVERIFY(child<ThemeOption>(dlg, QStringLiteral("theme_blue"))->isSelectedTheme());
        QVERIFY(!child<ThemeOption>(dlg, QStringLiteral("theme_purple"))->isSelectedTheme());
    }

    // ---- support

    void supportDialogSendsAndCloses_data()
    {
        // A 200 answer closes the dialog and clears the form. A 500 answer keeps the dialog and
        // what was typed in it.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("delivered") << 200 << true;
        QTest::newRow("server error") << 500 << false;
    }

    // The support base URL preference points at the local fake server, so the dialog's send
    // reaches it. The test counts one request and reads the message field back from its JSON body.
    void supportDialogSendsAndCloses()
    {
        QFETCH(int, status);
        QFETCH(bool, closes);
        TestEnv env;
        FakeHttpServer server;
        server.status = status;
        Preferences::setValue(SettingController::kSupportBaseUrl, server.baseUrl());
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Support"), QStringLiteral("dialogSupport"));
        QTest::keyClicks(child(dlg, QStringLiteral("fieldNamaKeluhan")), QStringLiteral("Budi"));
        QTest::keyClicks(child(dlg, QStringLiteral("fieldEmailKeluhan")), QStringLiteral("budi@contoh.id"));
        // Key clicks go to the plain text edit's viewport, which is the widget that takes its
        // typing.
        QTest::keyClicks(child<QPlainTextEdit>(dlg, QStringLiteral("fieldPesanKeluhan"))->viewport(),
                         QStringLiteral("Struk tidak keluar"));
        click(child(dlg, QStringLiteral("saveButton")));
        // The send finishes asynchronously, and the controller's isLoading flag dropping back to
        // false marks the end. Only then are the request count and the dialog state checked.
        QVERIFY(QTest::qWaitFor([&] { return !s->controller()->isLoading.get(); }, 10000));
        settle();
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(server.requests[0].body).object().value("pesan").toString(),
                 QStringLiteral("Struk tidak keluar"));
        QCOMPARE(!shown(QStringLiteral("dialogSupport")), closes);
        QCOMPARE(s->controller()->namaKeluhanController.get(), closes ? QString() : QStringLiteral("Budi"));
        if (!closes)
            QCOMPARE(child<QLineEdit>(dlg, QStringLiteral("fieldNamaKeluhan"))->text(), QStringLiteral("Budi"));
    }

    // The chat button opens one URL built from the support number preference, and the support
    // dialog stays on screen.
    void supportChatKeepsTheDialogOpen()
    {
        TestEnv env;
        Preferences::setValue(SettingController::kSupportWa, QStringLiteral("62811"));
        auto s = openScreen(600);
        QWidget *dlg = open(s.get(), QStringLiteral("entry_Bantuan & Support"), QStringLiteral("dialogSupport"));
        click(child(dlg, QStringLiteral("tombolChatWA")));
        QCOMPARE(env.openedUrls.size(), 1);
        QVERIFY(env.openedUrls[0].toString().startsWith(QStringLiteral("whatsapp://send?phone=62811")));
        QVERIFY(shown(QStringLiteral("dialogSupport")));
    }

    // ---- owner's PIN

    void ownerPinOnTheDesktopTakesEnter_data()
    {
        // Rows for the right PIN, a wrong one and an empty one. Each non-empty snack is written as
        // "title|message", the form that snackTexts returns.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("snack");
        QTest::newRow("right") << "1234" << true << "";
        QTest::newRow("wrong") << "9999" << false << "Akses Ditolak|PIN salah! Hanya Owner yang diizinkan masuk.";
        QTest::newRow("empty") << "" << false << "Peringatan|PIN tidak boleh kosong!";
    }

    // On the desktop, the PIN field gets focus and hides its echo, and Return submits it. A right
    // PIN pushes the owner dashboard and closes the dialog. A wrong or empty one posts one snack
    // and keeps the dialog and the typed text.
    void ownerPinOnTheDesktopTakesEnter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QFETCH(QString, snack);
        TestEnv env;
        // The stored PIN has spaces around it, and typing "1234" is still accepted. The comparison
        // therefore ignores that surrounding whitespace.
        db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = ' 1234 '"));
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Pemantauan Cabang"), QStringLiteral("dialogPinDashboard"));
        auto *pin = child<QLineEdit>(dlg, QStringLiteral("fieldPinOwner"));
        QVERIFY(pin->hasFocus() || QApplication::focusWidget() == pin || dlg->focusWidget() == pin);
        QCOMPARE(pin->echoMode() == QLineEdit::Normal, false);
        QTest::keyClicks(pin, typed);
        {
            TanpaTungguDiJendela jaga;
            QTest::keyClick(pin, Qt::Key_Return);
            // The stored PIN is read off the window's thread: the answer comes a turn later.
            QTRY_VERIFY_WITH_TIMEOUT(!env.snacks.isEmpty() || !pushes(env).isEmpty(), 20000);
            settle();
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QCOMPARE(pushes(env), opens ? QStringList{QStringLiteral("OwnerDashboardScreen")} : QStringList());
        QCOMPARE(!shown(QStringLiteral("dialogPinDashboard")), opens);
        QCOMPARE(env.snackTexts(), snack.isEmpty() ? QStringList() : QStringList{snack});
        if (!opens)
            QCOMPARE(pin->text(), typed);
    }

    // On the narrow layout the PIN field doesn't take focus, and Return does nothing. Only the
    // open button submits, and the push arrives asynchronously, hence the polling compare.
    void ownerPinOnTheNarrowLayoutTakesOnlyTheButton()
    {
        TestEnv env;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = '1234', id_tenant = '0812',"
                                    " id_device = '0812-UTAMA'"));
        auto s = openScreen(600);
        QWidget *dlg =
            open(s.get(), QStringLiteral("entry_Pemantauan Cabang (Live)"), QStringLiteral("dialogPinDashboard"));
        auto *pin = child<QLineEdit>(dlg, QStringLiteral("fieldPinOwner"));
        QVERIFY(dlg->focusWidget() != pin);
        QTest::keyClicks(pin, QStringLiteral("1234"));
        QTest::keyClick(pin, Qt::Key_Return);
        settle();
        QVERIFY(shown(QStringLiteral("dialogPinDashboard")));
        QVERIFY(pushes(env).isEmpty());
        click(child(dlg, QStringLiteral("tombolBukaDashboard")));
        QTRY_COMPARE_WITH_TIMEOUT(pushes(env), QStringList{QStringLiteral("OwnerDashboardScreen")}, 20000);
        settle();
        QVERIFY(!shown(QStringLiteral("dialogPinDashboard")));
    }

    // With the seeded row, which has no pairing PIN set up here, even "0000" is refused with the
    // wrong-PIN snack. The cancel button then closes the dialog without any push.
    void ownerPinWithoutCloudPinRefusesEverything()
    {
        TestEnv env;
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Pemantauan Cabang"), QStringLiteral("dialogPinDashboard"));
        QTest::keyClicks(child(dlg, QStringLiteral("fieldPinOwner")), QStringLiteral("0000"));
        click(child(dlg, QStringLiteral("tombolBukaDashboard")));
        QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(QStringLiteral("Akses Ditolak"),
                                              QStringLiteral("PIN salah! Hanya Owner yang diizinkan masuk.")),
                                 20000);
        QVERIFY(shown(QStringLiteral("dialogPinDashboard")));
        click(child(dlg, QStringLiteral("tombolBatal")));
        QVERIFY(!shown(QStringLiteral("dialogPinDashboard")));
        QVERIFY(pushes(env).isEmpty());
    }

    // ---- data pull

    void dataPullHandsTheFieldsToTheCloud_data()
    {
        // "=" keeps the prefilled owner or branch id. An empty call column means no download is
        // expected and the "ID Induk dan PIN wajib diisi!" error snack is expected instead.
        QTest::addColumn<QString>("owner"); // "=" keeps the prefilled text
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("call");
        QTest::newRow("prefilled") << "="
                                   << "="
                                   << "4455"
                                   << "download:0812-UTAMA|0812|4455";
        QTest::newRow("trimmed") << " 0813 "
                                 << " CAB-1 "
                                 << "77"
                                 << "download:CAB-1|0813|77";
        QTest::newRow("empty branch") << "="
                                      << ""
                                      << "1"
                                      << "download:|0812|1";
        QTest::newRow("blank owner arrives empty") << "   "
                                                   << "="
                                                   << "1"
                                                   << "download:0812-UTAMA||1";
        QTest::newRow("empty pin") << "="
                                   << "="
                                   << ""
                                   << "";
        QTest::newRow("empty owner") << ""
                                     << "="
                                     << "1"
                                     << "";
    }

    // The pull dialog opens prefilled with the stored tenant and device ids and an empty PIN.
    // After the fields are edited per row, the pull button closes the dialog in every row, and
    // either one download call or the error snack follows.
    void dataPullHandsTheFieldsToTheCloud()
    {
        QFETCH(QString, owner);
        QFETCH(QString, branch);
        QFETCH(QString, pin);
        QFETCH(QString, call);
        TestEnv env;
        Cloud cloud;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = '0812', id_device = '0812-UTAMA'"));
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("tombolDownload"), QStringLiteral("dialogTarikData"));
        auto *o = child<QLineEdit>(dlg, QStringLiteral("fieldIdInduk"));
        auto *b = child<QLineEdit>(dlg, QStringLiteral("fieldIdCabang"));
        QCOMPARE(o->text(), QStringLiteral("0812"));
        QCOMPARE(b->text(), QStringLiteral("0812-UTAMA"));
        QVERIFY(child<QLineEdit>(dlg, QStringLiteral("fieldPinCloud"))->text().isEmpty());
        // Some rows expect trimmed values (" 0813 " arrives as "0813"). In the blank-owner row,
        // three spaces pass the required check but reach the hook as an empty owner.
        if (owner != QLatin1String("=")) {
            o->clear();
            QTest::keyClicks(o, owner);
        }
        if (branch != QLatin1String("=")) {
            b->clear();
            QTest::keyClicks(b, branch);
        }
        QTest::keyClicks(child(dlg, QStringLiteral("fieldPinCloud")), pin);
        click(child(dlg, QStringLiteral("tombolTarikData")));

        QVERIFY(!shown(QStringLiteral("dialogTarikData")));
        QCOMPARE(cloud.calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCOMPARE(env.snackTexts(),
                 call.isEmpty() ? QStringList{QStringLiteral("Error|ID Induk dan PIN wajib diisi!")} : QStringList());
    }

    // ---- backup and restore

    void backupDialogButtonsCloseItFirst_data()
    {
        // Each button should ask for exactly one file, and the log entry's prefix names the kind
        // and caption. The backup row also checks the start of the suggested file name.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("asked");
        QTest::newRow("backup") << "tombolBackup"
                                << "save:Simpan File Backup Database|Backup_Tendrel_";
        QTest::newRow("restore") << "tombolRestore"
                                 << "open:Pilih File Backup Database";
        QTest::newRow("goods import") << "tombolImportExcel"
                                      << "open:Pilih File Database Barang Klien";
    }

    // No settings dialog may still be visible when the file dialog is asked for. That shows each
    // button closes the backup dialog before asking.
    void backupDialogButtonsCloseItFirst()
    {
        QFETCH(QString, button);
        QFETCH(QString, asked);
        TestEnv env;
        WatchingDialogs dialogs;
        Dialogs::setPort(&dialogs);
        // Calling db() first opens the shared database before the screen and the backup controller
        // use it.
        db();
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("card_Backup Data"), QStringLiteral("dialogBackup"));
        QVERIFY(Registry::isRegistered<BackupController>());
        click(child(dlg, button));
        // The env's own dialog port is put back before the asserts, so a failing check doesn't
        // leave the watcher installed for later tests.
        Dialogs::setPort(&env.dialogs);
        QCOMPARE(dialogs.log.size(), 1);
        QVERIFY2(dialogs.log[0].startsWith(asked), qPrintable(dialogs.log[0]));
        QCOMPARE(dialogs.openAtFileDialog, QStringList());
        QVERIFY(!shown(QStringLiteral("dialogBackup")));
    }

    // The goods import is reachable whichever layout the page's width gives: the narrow one
    // is what a 1280-px window shows.
    void goodsImportInEveryLayout_data()
    {
        // A width of 790 sits below the 801 desktop switch, so it also gets the narrow layout and
        // its "Import Excel Barang" entry.
        QTest::addColumn<int>("width");
        QTest::newRow("phone width") << 600;
        QTest::newRow("settings page of a 1280-px window") << 790;
    }
    void goodsImportInEveryLayout()
    {
        QFETCH(int, width);
        TestEnv env;
        WatchingDialogs dialogs;
        Dialogs::setPort(&dialogs);
        db();
        auto s = openScreen(width);
        QWidget *e = entry(s.get(), QStringLiteral("Import Excel Barang"));
        QVERIFY(e);
        QVERIFY(e->isVisible());
        click(e);
        Dialogs::setPort(&env.dialogs);
        QCOMPARE(dialogs.log, QStringList{QStringLiteral("open:Pilih File Database Barang Klien")});
    }

    // The narrow backup entry asks for no file. It writes one "Backup_Tendrel_*.db" file into the
    // downloads folder and posts one "Backup Sukses" snack.
    void narrowBackupWritesIntoDownloads()
    {
        TestEnv env;
        db();
        auto s = openScreen(600);
        click(entry(s.get(), QStringLiteral("Backup Data ke HP (Offline)")));
        QTRY_COMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Backup Sukses"));
        QCOMPARE(QDir(Paths::downloadsDir()).entryList({QStringLiteral("Backup_Tendrel_*.db")}, QDir::Files).size(), 1);
    }

    // A backup while another connection holds the file's write lock, which a checkpoint on the
    // window's own connection would wait for. Started from either layout, the copy is a
    // worker's: the window keeps turning, no statement that may wait runs on its thread, and
    // the progress card shows.
    void backupLetsTheWindowTurn_data()
    {
        // The desktop row saves through the backup dialog to a queued path, and the two narrow
        // rows write into downloads. The success snack titles differ between the two paths.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("judulSukses");
        QTest::newRow("desktop layout, backup dialog") << 1200 << "Berhasil!";
        QTest::newRow("narrow layout of a 1366-px window") << 790 << "Backup Sukses";
        QTest::newRow("narrow layout, phone width") << 600 << "Backup Sukses";
    }
    void backupLetsTheWindowTurn()
    {
        QFETCH(int, width);
        QFETCH(QString, judulSukses);
        TestEnv env;
        db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko Cadangan'"));
        // The queued answer is only taken by the desktop path's save dialog. The narrow rows
        // ignore it and read the file name from the downloads folder instead.
        const QString tujuan = env.path(QStringLiteral("cadangan.db"));
        env.dialogs.fileAnswers.enqueue(tujuan);
        auto s = openScreen(width);

        // PemantauGiliran is started and left until detak() reaches 20. terlamaNs() at that point
        // is the idle baseline, kept in diam.
        PemantauGiliran giliran;
        giliran.mulai();
        QTRY_VERIFY(giliran.detak() >= 20);
        const qint64 diam = giliran.terlamaNs();

        // A second connection to the same file. BEGIN IMMEDIATE takes the write lock, and the
        // uncommitted update stays inside that open transaction.
        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        lain.execute(QStringLiteral("BEGIN IMMEDIATE"));
        lain.execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Belum Tersimpan'"));

        TanpaTungguDiJendela jaga;
        // ulang() is called before the click, so terlamaNs() afterwards covers only the backup.
        giliran.ulang();
        if (width > 800) {
            QWidget *dlg = open(s.get(), QStringLiteral("card_Backup Data"), QStringLiteral("dialogBackup"));
            click(child(dlg, QStringLiteral("tombolBackup")));
        } else {
            click(entry(s.get(), QStringLiteral("Backup Data ke HP (Offline)")));
        }
        // The snack marks the end of the backup. The other connection is rolled back only after
        // this, so the lock is held during the whole copy.
        QTRY_COMPARE_WITH_TIMEOUT(env.snacks.size(), 1, 20000);
        const qint64 selama = giliran.terlamaNs();
        lain.execute(QStringLiteral("ROLLBACK"));

        VERIFY_JENDELA_BERSIH(jaga);
        // Far below the lock's wait, however loaded the machine: the window never waited on it.
        QVERIFY2(selama < std::max<qint64>(diam * 20, qint64(Database::kBusyTimeoutMs) * 1000000 / 4),
                 qPrintable(QStringLiteral("terlama %1 ms, diam %2 ms").arg(selama / 1000000).arg(diam / 1000000)));
        QVERIFY(env.dialogs.log.contains(QStringLiteral("progress:Mencadangkan database…")));
        QCOMPARE(env.snacks[0].title, judulSukses);
        QString salinan = tujuan;
        // The narrow rows saved into downloads, so the single backup file found there is the copy
        // to open.
        if (width <= 800) {
            const QStringList ada = QDir(Paths::downloadsDir()).entryList({QStringLiteral("Backup_Tendrel_*.db")}, QDir::Files);
            QCOMPARE(ada.size(), 1);
            salinan = QDir(Paths::downloadsDir()).filePath(ada.first());
        }
        Database copy;
        copy.open(salinan);
        // The copy must hold the committed name, not the other connection's uncommitted "Belum
        // Tersimpan".
        QCOMPARE(copy.scalar(QStringLiteral("SELECT nama_toko FROM table_pengaturan")).toString(),
                 QStringLiteral("Toko Cadangan"));
    }

    // "yes" leads to one file request whose log entry is just "open:". Cancel leads to none.
    void narrowRestoreAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("yes") << "tombolYaPilihFile" << QStringList{QStringLiteral("open:")};
        QTest::newRow("cancel") << "tombolBatal" << QStringList();
    }

    // The restore warning opens from the narrow entry with its title. Either button closes it
    // before any file dialog, and the "Batal memilih file backup." console line appears only when
    // a file was asked for.
    void narrowRestoreAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, asked);
        TestEnv env;
        WatchingDialogs dialogs;
        Dialogs::setPort(&dialogs);
        auto s = openScreen(600);
        QWidget *dlg = open(s.get(), QStringLiteral("entry_Restore Data (Pulihkan)"), QStringLiteral("dialogRestore"));
        QCOMPARE(child<QLabel>(dlg, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Peringatan Restore!"));
        click(child(dlg, button));
        Dialogs::setPort(&env.dialogs);
        QCOMPARE(dialogs.log, asked);
        QCOMPARE(dialogs.openAtFileDialog, QStringList());
        QVERIFY(!shown(QStringLiteral("dialogRestore")));
        QCOMPARE(env.console.contains(QStringLiteral("Batal memilih file backup.")), !asked.isEmpty());
    }

    // ---- device settings

    void deviceSettingsDialogStoresOrRefuses()
    {
        // A LocalServerController is registered so the save has a LAN server to hand the PIN to.
        // The test reads the PIN back from it with pinLan().
        TestEnv env;
        auto *lan = Registry::put<LocalServerController>();
        auto s = openScreen(1200);
        QWidget *dlg = open(s.get(), QStringLiteral("tombolPerangkat"), QStringLiteral("dialogPerangkat"));
        // The LAN PIN field keeps only digits, so "24|6813" becomes "246813".
        QTest::keyClicks(child(dlg, QStringLiteral("fieldLanPin")), QStringLiteral("24|6813"));
        QCOMPARE(child<QLineEdit>(dlg, QStringLiteral("fieldLanPin"))->text(), QStringLiteral("246813"));
        QTest::keyClicks(child(dlg, QStringLiteral("fieldCloudBaseUrl")), QStringLiteral("cloud tanpa skema"));
        // A cloud URL without a scheme is refused. The dialog stays open, one "Peringatan" snack
        // appears, and no "lan_pin" preference is written.
        click(child(dlg, QStringLiteral("saveButton")));
        QVERIFY(shown(QStringLiteral("dialogPerangkat")));
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Peringatan"));
        QVERIFY(!Preferences::contains(QStringLiteral("lan_pin")));

        auto *cloud = child<QLineEdit>(dlg, QStringLiteral("fieldCloudBaseUrl"));
        cloud->clear();
        QTest::keyClicks(cloud, QStringLiteral("https://cloud.contoh.id"));
        QTest::keyClicks(child(dlg, QStringLiteral("fieldSupportWa")), QStringLiteral("0811"));
        // With a valid URL, the save stores all three values and closes the dialog. The support
        // number "0811" is stored as "62811": the leading 0 becomes 62.
        click(child(dlg, QStringLiteral("saveButton")));
        QVERIFY(!shown(QStringLiteral("dialogPerangkat")));
        QCOMPARE(lan->pinLan(), QStringLiteral("246813"));
        QCOMPARE(Preferences::getString(QStringLiteral("cloud_base_url")), QStringLiteral("https://cloud.contoh.id"));
        QCOMPARE(Preferences::getString(QStringLiteral("support_wa")), QStringLiteral("62811"));
        QVERIFY(env.hasSnack(QStringLiteral("Sukses")));

        // It opens again with what is stored.
        dlg = open(s.get(), QStringLiteral("tombolPerangkat"), QStringLiteral("dialogPerangkat"));
        QCOMPARE(child<QLineEdit>(dlg, QStringLiteral("fieldLanPin"))->text(), QStringLiteral("246813"));
        QCOMPARE(child<QLineEdit>(dlg, QStringLiteral("fieldCloudBaseUrl"))->text(),
                 QStringLiteral("https://cloud.contoh.id"));
    }
};

// Creates the QApplication the widget tests need and runs every private slot of TestSettingScreen.
QTEST_MAIN(TestSettingScreen)
#include "test_setting_screen.moc"
