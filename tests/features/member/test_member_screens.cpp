/*
 * Drives the customers' screens through real widgets, clicks and keys: the list beside its
 * right-hand panel, the add dialog, the detail form in view and edit mode, and the main layout
 * that hosts them. MemberTab builds the list and panel side by side in one shown window; each test
 * seeds rows through the fixture helpers, then checks both what the widgets show and what the
 * table holds. The add dialog and the panel's form share the controller's entries, so typing in
 * one shows in the other. The layout's tabs and the pages the screen factories build hand out the
 * same controllers. A failed save is simulated through the background writer's test hook.
 */
#include "../dashboard/dashboard_fixture.h"
#include "app/screen_catalog.h"
#include "ui/screen_factories.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/dashboard/screens/main_sidebar.h"
#include "features/kasbon/screens/kasbon_screen.h"
#include "features/member/controllers/member_controller.h"
#include "features/member/screens/member_add_dialog.h"
#include "features/member/screens/member_detail_form.h"
#include "features/member/screens/member_list_screen.h"
#include "features/member/screens/member_right_panel.h"
#include "member_fixture.h"
#include "core/database/penulis_latar.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

using namespace MemberFixture;

namespace {

// The main layout's customers tab: the list beside its right-hand panel.
struct MemberTab {
    // Owns the list and the panel through parenting, so both are destroyed with the MemberTab.
    QWidget window;
    MemberListScreen *list;
    MemberRightPanel *panel;
    // asTab is passed to the list: true builds it as the layout's tab, false as a page pushed on
    // the navigation, which changes what the back arrow does.
    explicit MemberTab(bool asTab = true)
    {
        auto *lay = new QHBoxLayout(&window);
        list = new MemberListScreen(asTab, &window);
        panel = new MemberRightPanel(&window);
        // The panel keeps a fixed 350 width, while the list takes the remaining space with stretch
        // 1.
        panel->setFixedWidth(350);
        lay->addWidget(list, 1);
        lay->addWidget(panel);
        window.resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    MemberController *c() const { return list->controller(); }
    QListView *view() const { return list->list(); }
    // Reports which page of the list's stacked widget is shown, by object name, such as
    // "emptyState" or "memberList".
    QString body() const { return list->findChild<QStackedWidget *>()->currentWidget()->objectName(); }
    // Clicks the centre of the row's rectangle in the viewport, as a user would, so the row must
    // lie inside the visible area.
    void clickRow(int row)
    {
        const QRect r = view()->visualRect(view()->model()->index(row, 0));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, r.center());
    }
    QVariant rowData(int row, int role) const { return view()->model()->index(row, 0).data(role); }
    MemberDetailForm *form() const { return panel->form(); }
    // Opens the dialog with the real add button and returns what the list holds as its dialog.
    // Tests later wait for that to turn null once the dialog closes.
    MemberAddDialog *openAdd()
    {
        QTest::mouseClick(list->findChild<QPushButton *>("addButton"), Qt::LeftButton);
        return list->addDialog();
    }
};

// Clears the field with select-all and Backspace, then types key by key, so the field's own
// formatting handles every keystroke as it would for a user.
void retype(QLineEdit *w, const QString &text)
{
    w->setFocus();
    w->selectAll();
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(w, text);
}

} // namespace

class TestMemberScreens : public QObject {
    Q_OBJECT
private slots:
    void emptyTableShowsEmptyStateAndPlaceholder();
    void rowsShowNameNumberPointsAndCredit();
    void backArrowGoesBackOnlyWhenPushed();
    void addDialogSavesWithTypedEntries();
    void addDialogKeepsTypedEntriesOnRefusal();
    void addDialogBatalClosesAndPanelGetsItsCustomerBack();
    void limitEntryFormatsAsTyped();
    void rowClickShowsFiguresAndViewFields();
    void sameCustomerKeepsFormAndAnotherGetsANewOne();
    void editSaveUpdatesCustomerAndLeavesEditMode();
    void editBatalRestoresStoredValues();
    void refusedEditLeavesEditModeShowingTheStoredValues();
    void failedWriteKeepsTheEditWithWhatWasTyped();
    void closeMarkClearsSelection();
    void mainLayoutTabsAndPanelShareTheControllers();
};

// Adding a customer doesn't refresh the list by itself, so fetchMembers is called before the body
// switches to the list.
void TestMemberScreens::emptyTableShowsEmptyStateAndPlaceholder()
{
    TestEnv env;
    MemberTab t;
    QCOMPARE(t.body(), QString("emptyState"));
    auto labels = t.list->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Belum Ada Member"; }));
    QVERIFY(t.panel->findChild<QWidget *>("panelPlaceholder")->isVisible());
    QVERIFY(!t.form());
    tambahMember("Ani", "0812");
    t.c()->fetchMembers();
    QCOMPARE(t.body(), QString("memberList"));
}

// Row x has an empty name, points stored as text and no credit. Its badge falls back to "M", its
// points to 0 and its credit to "Rp 0". Figures are grouped with dots, so 12500 shows as "Rp
// 12.500".
void TestMemberScreens::rowsShowNameNumberPointsAndCredit()
{
    TestEnv env;
    tambahMember("budi", "0811", 12500, 7);
    db().insert("table_member", {{"id", "x"},
                                 {"id_tenant", "T"},
                                 {"id_device", "D"},
                                 {"no_wa", "0899"},
                                 {"nama_member", ""},
                                 {"kategori_member", "ECER"},
                                 {"poin_member", "banyak"},
                                 {"kasbon_member", QVariant()}});
    MemberTab t;
    QCOMPARE(t.view()->model()->rowCount(), 2);
    QCOMPARE(t.rowData(0, MemberListModel::BadgeRole).toString(), QString("M"));
    QCOMPARE(t.rowData(0, MemberListModel::SubtitleRole).toString(), QString("WA: 0899  •  ⭐ 0 Poin"));
    QCOMPARE(t.rowData(0, MemberListModel::KasbonRole).toString(), QString("Rp 0"));
    QCOMPARE(t.rowData(1, MemberListModel::BadgeRole).toString(), QString("B"));
    QCOMPARE(t.rowData(1, MemberListModel::TitleRole).toString(), QString("budi"));
    QCOMPARE(t.rowData(1, MemberListModel::SubtitleRole).toString(), QString("WA: 0811  •  ⭐ 7 Poin"));
    QCOMPARE(t.rowData(1, MemberListModel::KasbonRole).toString(), QString("Rp 12.500"));
}

// As a tab, the back arrow must not call navigation at all. As a pushed page, it must call exactly
// one pop.
void TestMemberScreens::backArrowGoesBackOnlyWhenPushed()
{
    TestEnv env;
    {
        MemberTab t(true);
        QTest::mouseClick(t.list->findChild<QToolButton *>("backButton"), Qt::LeftButton);
        QVERIFY(env.nav.calls.isEmpty());
    }
    // The registry is reset between the two screens before the pushed list is built.
    Registry::reset();
    MemberTab pushed(false);
    QTest::mouseClick(pushed.list->findChild<QToolButton *>("backButton"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QString("pop"));
}

void TestMemberScreens::addDialogSavesWithTypedEntries()
{
    TestEnv env;
    MemberTab t;
    // A leftover name in the controller must not reach the dialog, which resets the entries when
    // it opens.
    t.c()->nama.set("sisa ketikan");
    MemberAddDialog *d = t.openAdd();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QString("Tambah Member Baru"));
    // Opened with the form reset.
    QCOMPARE(d->namaField()->text(), QString());
    // A new customer starts with the limit -1 and the category ECER.
    QCOMPARE(d->limitField()->text(), QString("-1"));
    QCOMPARE(d->kategoriField()->currentText(), QString("ECER"));
    QTest::keyClicks(d->namaField(), "Siti");
    QTest::keyClicks(d->noWaField(), "0812 555");
    d->alamatField()->setFocus();
    QTest::keyClicks(d->alamatField(), "Jl. Mawar");
    d->kategoriField()->setFocus();
    // Key_Down moves the category from ECER to the next entry, WARUNG.
    QTest::keyClick(d->kategoriField(), Qt::Key_Down); // WARUNG
    // The field shows 250000 grouped as "250.000", but the stored limit is the plain number
    // 250000.
    retype(d->limitField(), "250000");
    QCOMPARE(d->limitField()->text(), QString("250.000"));
    QTest::mouseClick(d->simpanButton(), Qt::LeftButton);
    // Saving closes the dialog, and the list reports no dialog once it is gone.
    QTRY_VERIFY(!t.list->addDialog());
    const QVariantMap r = baris("0812 555");
    QCOMPARE(r.value("nama_member").toString(), QString("Siti"));
    QCOMPARE(r.value("alamat_member").toString(), QString("Jl. Mawar"));
    QCOMPARE(r.value("kategori_member").toString(), QString("WARUNG"));
    QCOMPARE(r.value("limit_kasbon").toDouble(), 250000.0);
    QVERIFY(env.hasSnack("Sukses", "Member berhasil ditambahkan"));
    QTRY_COMPARE(t.view()->model()->rowCount(), 1);
    QCOMPARE(t.body(), QString("memberList"));
}

void TestMemberScreens::addDialogKeepsTypedEntriesOnRefusal()
{
    TestEnv env;
    tambahMember("Budi", "0812");
    MemberTab t;
    MemberAddDialog *d = t.openAdd();
    // With only a number typed, saving is refused with a warning, and the dialog stays open for
    // the missing name.
    QTest::keyClicks(d->noWaField(), "0812");
    QTest::mouseClick(d->simpanButton(), Qt::LeftButton);
    QVERIFY(env.hasSnack("Peringatan", "Nama dan Nomor WhatsApp wajib diisi!"));
    QVERIFY(d->isVisible());
    QTest::keyClicks(d->namaField(), "Budi Dua");
    // Return in the name field saves. The number 0812 is already taken, so the error leaves the
    // dialog open with the typed name, and the table still holds one customer.
    QTest::keyClick(d->namaField(), Qt::Key_Return);
    QTRY_VERIFY(env.hasSnack("Error", "Nomor WhatsApp sudah terdaftar!"));
    QVERIFY(d->isVisible());
    QCOMPARE(d->namaField()->text(), QString("Budi Dua"));
    QCOMPARE(jumlahMember(), 1);
    // The address takes Enter as its line break.
    d->alamatField()->setFocus();
    QTest::keyClicks(d->alamatField(), "Jl. A");
    QTest::keyClick(d->alamatField(), Qt::Key_Return);
    QTest::keyClicks(d->alamatField(), "RT 2");
    // The dialog writes into the controller's entries, so the line break typed with Enter is
    // visible in alamat.
    QCOMPARE(t.c()->alamat.get(), QString("Jl. A\nRT 2"));
    QVERIFY(d->isVisible());
    retype(d->noWaField(), "0813");
    // With a free number, Return saves, the dialog closes, and the multi-line address is stored as
    // typed.
    QTest::keyClick(d->noWaField(), Qt::Key_Return);
    QTRY_VERIFY(!t.list->addDialog());
    QCOMPARE(baris("0813").value("alamat_member").toString(), QString("Jl. A\nRT 2"));
}

void TestMemberScreens::addDialogBatalClosesAndPanelGetsItsCustomerBack()
{
    TestEnv env;
    tambahMember("Budi", "0812", 0, 0, 500000);
    MemberTab t;
    t.clickRow(0);
    QVERIFY(t.form());
    MemberAddDialog *d = t.openAdd();
    // The form is shared: the panel shows the reset entries while the dialog is open.
    QCOMPARE(t.form()->namaField()->text(), QString());
    QTest::keyClicks(d->namaField(), "Coba");
    // Batal closes the dialog without a new row, and the panel shows the selected customer again,
    // its limit of 500000 as "Rp 500.000".
    QTest::mouseClick(d->batalButton(), Qt::LeftButton);
    QTRY_VERIFY(!t.list->addDialog());
    QCOMPARE(jumlahMember(), 1);
    QCOMPARE(t.form()->namaField()->text(), QString("Budi"));
    QCOMPARE(t.form()->limitView()->text(), QString("Rp 500.000"));
}

void TestMemberScreens::limitEntryFormatsAsTyped()
{
    TestEnv env;
    MemberTab t;
    MemberAddDialog *d = t.openAdd();
    QLineEdit *limit = d->limitField();
    // "-5000" is grouped as "-5.000" with the cursor at the end, position 6.
    retype(limit, "-5000");
    QCOMPARE(limit->text(), QString("-5.000"));
    QCOMPARE(limit->cursorPosition(), 6);
    // A letter is dropped as it is typed, leaving "123".
    retype(limit, "12a3");
    QCOMPARE(limit->text(), QString("123"));
    limit->setFocus();
    limit->setCursorPosition(3);
    // A minus typed after the digits turns the field into "0".
    QTest::keyClicks(limit, "-");
    QCOMPARE(limit->text(), QString("0"));
    // A lone minus is kept. Deleting it empties both the field and the controller's limit.
    retype(limit, "-");
    QCOMPARE(limit->text(), QString("-"));
    QTest::keyClick(limit, Qt::Key_Backspace);
    QCOMPARE(limit->text(), QString());
    QCOMPARE(t.c()->limitKasbon.get(), QString());
}

void TestMemberScreens::rowClickShowsFiguresAndViewFields()
{
    TestEnv env;
    tambahMember("Ani", "0811", 0, 0, 0, "warung");
    tambahMember("Budi", "0812", 25000, 12, -1, "GROSIR", "Jl. C");
    // Two sales for Budi's number sum to 10.000 + 5.000, shown as "Rp 15.000". Ani has no sales
    // and shows "Rp 0".
    tambahPenjualan("0812", 10000);
    tambahPenjualan("0812", 5000);
    MemberTab t;
    // Row 1 is Budi here, row 0 Ani.
    t.clickRow(1);
    MemberDetailForm *f = t.form();
    QVERIFY(f);
    QCOMPARE(f->titleLabel()->text(), QString("Detail & Finansial"));
    QCOMPARE(f->totalLabel()->text(), QString("Rp 15.000"));
    QCOMPARE(f->poinLabel()->text(), QString("12 Poin"));
    QCOMPARE(f->kasbonLabel()->text(), QString("Rp 25.000"));
    QCOMPARE(f->namaField()->text(), QString("Budi"));
    QCOMPARE(f->alamatField()->toPlainText(), QString("Jl. C"));
    QVERIFY(f->namaField()->isReadOnly());
    QVERIFY(f->alamatField()->isReadOnly());
    QVERIFY(f->kategoriView()->isVisible());
    QVERIFY(!f->kategoriField()->isVisible());
    // A category stored as "warung" shows as "WARUNG". A limit of -1 shows "Bebas Kasbon", and a
    // limit of 0 shows "Tidak Boleh Hutang".
    QCOMPARE(f->kategoriView()->text(), QString("GROSIR"));
    QCOMPARE(f->limitView()->text(), QString("Bebas Kasbon"));
    QVERIFY(f->editButton()->isVisible());
    QVERIFY(!f->simpanButton()->isVisible());

    t.clickRow(0);
    f = t.form();
    QCOMPARE(f->kategoriView()->text(), QString("WARUNG"));
    QCOMPARE(f->limitView()->text(), QString("Tidak Boleh Hutang"));
    QCOMPARE(f->totalLabel()->text(), QString("Rp 0"));
}

void TestMemberScreens::sameCustomerKeepsFormAndAnotherGetsANewOne()
{
    TestEnv env;
    tambahMember("Ani", "0811", 1000, 1);
    tambahMember("Budi", "0812");
    MemberTab t;
    t.clickRow(0);
    // QPointer turns null if the form is destroyed, so comparing it later shows whether the same
    // form object was kept.
    QPointer<MemberDetailForm> first = t.form();
    QTest::mouseClick(first->editButton(), Qt::LeftButton);
    QVERIFY(first->isEditing());
    // Credit changed by a sale shows at the next selection of the same customer.
    db().execute("UPDATE table_member SET kasbon_member = 4000, poin_member = 3 WHERE no_wa = '0811'");
    t.c()->fetchMembers();
    QCOMPARE(first->kasbonLabel()->text(), QString("Rp 1.000"));
    // Clicking the same customer keeps the same form, still in edit mode, and only refreshes the
    // figures to 4.000 and 3 points.
    t.clickRow(0);
    QCOMPARE(t.form(), first.data());
    QVERIFY(first->isEditing());
    QCOMPARE(first->kasbonLabel()->text(), QString("Rp 4.000"));
    QCOMPARE(first->poinLabel()->text(), QString("3 Poin"));
    // Another customer gets a new form that opens in view mode with its own name.
    t.clickRow(1);
    QVERIFY(t.form() != first.data());
    QVERIFY(!t.form()->isEditing());
    QCOMPARE(t.form()->namaField()->text(), QString("Budi"));
}

void TestMemberScreens::editSaveUpdatesCustomerAndLeavesEditMode()
{
    TestEnv env;
    tambahMember("Budi", "0812", 25000, 3, 500000, "ECER");
    MemberTab t;
    t.clickRow(0);
    MemberDetailForm *f = t.form();
    // In view mode, the limit field holds the plain stored 500000 without grouping.
    QCOMPARE(f->limitField()->text(), QString("500000"));
    QTest::mouseClick(f->editButton(), Qt::LeftButton);
    QCOMPARE(f->titleLabel()->text(), QString("Edit Profil Member"));
    QVERIFY(!f->namaField()->isReadOnly());
    QVERIFY(f->kategoriField()->isVisible());
    QVERIFY(f->limitField()->isVisible());
    retype(f->namaField(), "Budi Santoso");
    retype(f->noWaField(), "0899");
    f->kategoriField()->setFocus();
    // Key_End picks the last category, GROSIR.
    QTest::keyClick(f->kategoriField(), Qt::Key_End); // GROSIR
    retype(f->limitField(), "-1");
    QTest::mouseClick(f->simpanButton(), Qt::LeftButton);
    QTRY_VERIFY(env.hasSnack("Sukses", "Profil member berhasil diperbarui"));
    QVERIFY(!f->isEditing());
    QCOMPARE(t.form(), f);
    const QVariantMap r = baris("0899");
    QCOMPARE(r.value("nama_member").toString(), QString("Budi Santoso"));
    QCOMPARE(r.value("kategori_member").toString(), QString("GROSIR"));
    QCOMPARE(r.value("limit_kasbon").toDouble(), -1.0);
    QCOMPARE(f->limitView()->text(), QString("Bebas Kasbon"));
    QCOMPARE(f->kategoriView()->text(), QString("GROSIR"));
    // The list's title follows the saved name once the list reloads, which QTRY_COMPARE waits for.
    QTRY_COMPARE(t.rowData(0, MemberListModel::TitleRole).toString(), QString("Budi Santoso"));
}

void TestMemberScreens::editBatalRestoresStoredValues()
{
    TestEnv env;
    tambahMember("Budi", "0812", 0, 0, 5000, "ECER", "Jl. C");
    MemberTab t;
    t.clickRow(0);
    MemberDetailForm *f = t.form();
    QTest::mouseClick(f->editButton(), Qt::LeftButton);
    retype(f->namaField(), "Salah Ketik");
    retype(f->limitField(), "0");
    // Batal drops the typed name and the limit 0 and shows the stored values again. Nothing is
    // written and no snack message appears.
    QTest::mouseClick(f->batalButton(), Qt::LeftButton);
    QVERIFY(!f->isEditing());
    QCOMPARE(f->namaField()->text(), QString("Budi"));
    QCOMPARE(f->limitView()->text(), QString("Rp 5.000"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
    QVERIFY(env.snacks.isEmpty());
}

void TestMemberScreens::refusedEditLeavesEditModeShowingTheStoredValues()
{
    TestEnv env;
    tambahMember("Budi", "0812");
    MemberTab t;
    t.clickRow(0);
    MemberDetailForm *f = t.form();
    QTest::mouseClick(f->editButton(), Qt::LeftButton);
    retype(f->namaField(), "");
    // An empty name is refused with a warning. The form leaves edit mode and shows the stored
    // name, and the table is unchanged.
    QTest::mouseClick(f->simpanButton(), Qt::LeftButton);
    QVERIFY(env.hasSnack("Peringatan", "Nama dan Nomor WhatsApp wajib diisi!"));
    QVERIFY(!f->isEditing());
    QCOMPARE(f->namaField()->text(), QString("Budi"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
}

void TestMemberScreens::failedWriteKeepsTheEditWithWhatWasTyped()
{
    TestEnv env;
    tambahMember("Budi", "0812");
    MemberTab t;
    t.clickRow(0);
    MemberDetailForm *f = t.form();
    QTest::mouseClick(f->editButton(), Qt::LeftButton);
    retype(f->namaField(), "Budi Santoso");
    // The file stays locked past the background writer's wait.
    PenulisLatar::instance().hookUji = [](const QString &sql) {
        if (sql.startsWith(QLatin1String("UPDATE")))
            throw DbError(QStringLiteral("database is locked"), SQLITE_BUSY);
    };
    QTest::mouseClick(f->simpanButton(), Qt::LeftButton);
    // The save button stays disabled while the write is pending, so a second click can't start a
    // second save.
    QVERIFY(!f->simpanButton()->isEnabled()); // no second save while this one waits
    QTRY_VERIFY(env.hasSnack("Error", "Gagal memperbarui profil: database sedang dipakai, coba lagi sebentar"));
    // The hook is cleared before the second try, so the repeated save reaches the table and
    // succeeds.
    PenulisLatar::instance().hookUji = nullptr;
    // Still editing what was typed, to be saved again.
    QVERIFY(f->isEditing());
    QVERIFY(f->simpanButton()->isEnabled());
    QCOMPARE(f->namaField()->text(), QString("Budi Santoso"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
    QTest::mouseClick(f->simpanButton(), Qt::LeftButton);
    QTRY_VERIFY(env.hasSnack("Sukses", "Profil member berhasil diperbarui"));
    QVERIFY(!f->isEditing());
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi Santoso"));
}

void TestMemberScreens::closeMarkClearsSelection()
{
    TestEnv env;
    tambahMember("Budi", "0812");
    MemberTab t;
    t.clickRow(0);
    QVERIFY(t.form());
    QTest::mouseClick(t.form()->closeButton(), Qt::LeftButton);
    // The close mark clears the selected customer at once. The form goes away later, which
    // QTRY_VERIFY waits for, and the placeholder returns.
    QVERIFY(!t.c()->selectedMember.get());
    QTRY_VERIFY(!t.form());
    QVERIFY(t.panel->findChild<QWidget *>("panelPlaceholder")->isVisible());
}

void TestMemberScreens::mainLayoutTabsAndPanelShareTheControllers()
{
    TestEnv env;
    // The screens are defined and an owner session opened before the layout is built, so its tabs
    // and sidebar have something to show.
    ScreenCatalog::defineAll();
    Fixture::session("OWNER", "{}");
    tambahMember("Budi", "0812", 5000);
    MainLayout layout;
    layout.resize(1400, 900);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    auto *members = qobject_cast<MemberListScreen *>(layout.tabScreen(MainController::TabMember));
    auto *book = qobject_cast<KasbonScreen *>(layout.tabScreen(MainController::TabKasbon));
    QVERIFY(members && book);
    // Clicking the sidebar's customers tab puts the member panel into the layout's right-hand
    // area.
    QTest::mouseClick(layout.sidebar()->item(MainController::TabMember), Qt::LeftButton);
    auto *panel = qobject_cast<MemberRightPanel *>(layout.rightPanelContent());
    QVERIFY(panel);
    QListView *v = members->list();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(0, 0)).center());
    QVERIFY(panel->form());
    QCOMPARE(panel->form()->namaField()->text(), QString("Budi"));
    // The credit book lists the one customer who owes, Budi, with 5000.
    QCOMPARE(book->model()->rowCount(), 1);

    // The home menu's own pages use the controllers the layout registered.
    std::unique_ptr<QWidget> pushedMembers(ScreenFactories::build("MemberListScreen", {}));
    std::unique_ptr<QWidget> pushedBook(ScreenFactories::build("KasbonScreen", {}));
    QCOMPARE(static_cast<MemberListScreen *>(pushedMembers.get())->controller(), members->controller());
    QCOMPARE(static_cast<KasbonScreen *>(pushedBook.get())->controller(), book->controller());
}

QTEST_MAIN(TestMemberScreens)
#include "test_member_screens.moc"
