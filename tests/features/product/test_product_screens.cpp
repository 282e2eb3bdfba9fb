/*
 * Drives the product list, its right-hand detail panel and the add dialog with real clicks and key
 * presses against a test database, then checks both what the widgets show and which rows end up
 * stored. Each case builds a TestEnv, seeds rows with the ProductFixture helpers, and opens either
 * a ProductTab (list and panel in one shown window) or a bare screen or dialog. The list's
 * controller is the shared state: tab, search text, selection and loading flag live there, and the
 * panel and its form follow its selection. Several cases change stored rows behind the screen's
 * back (plain SQL, ProdukRefresh::jalankan, a LAN sale, segarkanTerpilih) and check how the open
 * form takes them in. Reads and saves run off the window's thread, so checks after such an action
 * wait with the QTRY_ macros.
 */
#include "lan_lewat_server.h"
#include "../lan/lan_fixture.h"
#include "core/async/pemantau_giliran.h"
#include "core/database/pemberitahu_perubahan.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/product/controllers/product_controller.h"
#include "features/product/screens/add_product_screen.h"
#include "features/product/screens/aturan_bentrok_dialog.h"
#include "features/product/screens/product_detail_form.h"
#include "features/product/screens/product_list_screen.h"
#include "features/product/screens/product_right_panel.h"
#include "features/stock/controllers/produk_refresh.h"
#include "jaga_jendela_uji.h"
#include "platform/registry.h"
#include "product_fixture.h"
#include "test_env.h"
#include "ui/currency_line_edit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <atomic>

using namespace ProductFixture;

namespace {

// The main layout's product tab: the list beside its right-hand panel.
struct ProductTab {
    // Owns the layout, the list and the panel as Qt children, so all of them are destroyed with
    // this struct at the end of each case.
    QWidget window;
    ProductListScreen *list;
    ProductRightPanel *panel;
    // asTab is passed to the list screen; the panel is fixed at 350 pixels and the list, with
    // stretch factor 1, takes the rest of the 1100-pixel window.
    explicit ProductTab(bool asTab = true)
    {
        auto *lay = new QHBoxLayout(&window);
        list = new ProductListScreen(asTab, &window);
        panel = new ProductRightPanel(&window);
        panel->setFixedWidth(350);
        lay->addWidget(list, 1);
        lay->addWidget(panel);
        window.resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The list is read off the window's thread; the tests below start once it is shown.
        QTRY_VERIFY(!c()->isLoading.get());
    }
    // Every case reads and drives the list state (tab, search, selection, loading flag) through
    // this controller rather than through the panel.
    ProductController *c() const { return list->controller(); }
    // Found by object name, so it yields null if the list screen has no child called
    // "productList".
    QListView *view() const { return list->findChild<QListView *>("productList"); }
    // Clicks the centre of the row's visual rectangle in the viewport, so the row has to be laid
    // out and on screen for the click to land on it.
    void clickRow(int row)
    {
        QListView *v = view();
        const QRect r = v->visualRect(v->model()->index(row, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Null while the panel shows its placeholder; cases use that to tell whether a product is
    // open, e.g. waiting for it to become null after the close button.
    ProductDetailForm *form() const { return panel->form(); }
    // Yields null both when there is no form and when no child of that type and name exists, so
    // callers that dereference the result rely on a product being open.
    template <class T> T *inForm(const QString &name) const { return form() ? form()->findChild<T *>(name) : nullptr; }
    // Empty when no form exists; otherwise the cases expect "Detail Barang" in view mode and "Mode
    // Edit" in edit mode.
    QString formTitle() const
    {
        auto *l = inForm<QLabel>("detailTitle");
        return l ? l->text() : QString();
    }
    // Looks the button up as a QAbstractButton, so push buttons and tool buttons both work; a
    // failed lookup reports the object name it searched for.
    void click(const QString &name)
    {
        auto *b = form()->findChild<QAbstractButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// Sends the text one character at a time, so validators and per-key handlers see every key. Keys
// go in at the cursor, which is why callers use selectAll first when they want to replace a
// field's text.
void typeInto(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        QTest::keyClicks(w, QString(ch));
}

// Reads the display text of column 0 for each row of the view's current model, so the result is
// what the list shows after tab and search filtering, in display order.
QStringList listTitles(ProductTab &t)
{
    QStringList out;
    for (int i = 0; i < t.view()->model()->rowCount(); ++i)
        out << t.view()->model()->index(i, 0).data().toString();
    return out;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the case of
// the same name.
class TestProductScreens : public QObject {
    Q_OBJECT
private slots:
    void firstBuildReadsTheGoodsOffTheWindowsThread_data();
    void firstBuildReadsTheGoodsOffTheWindowsThread();
    void emptyCatalogueTabAndSearchShowTheEmptyState();
    void tabsAndSearchDriveTheList();
    void backArrowGoesBackOnlyWhenPushed();
    void rowTapShowsTheProductInThePanel();
    void editAndSaveUnitsAndSpecialPrices();
    void removedUnitKeepsItsSpecialPriceAndRefusesTheSave();
    void batalRestoresTheStoredProduct();
    void panelFollowsGoodsChangedElsewhere();
    void panelInEditModeKeepsWhatWasTyped();
    void editModeFollowsPriceRulesChangedElsewhere_data();
    void editModeFollowsPriceRulesChangedElsewhere();
    void ruleChangedHereAndElsewhereAsksWhichToKeep_data();
    void ruleChangedHereAndElsewhereAsksWhichToKeep();
    void renamedUnitIsOfferedAtOnce();
    void storedChangeKeepsTypingFocusCursorAndScroll_data();
    void storedChangeKeepsTypingFocusCursorAndScroll();
    void deleteAsksThenShowsThePlaceholder();
    void refusedDeleteKeepsTheProductListed();
    void addButtonClearsTheFormAndSavesANewProduct();
    void addDialogRefusesAMissingNameAndScansACode();
    void addedProductReloadsTheListOnceInItsSearchAndTab();
    void addDialogSpecialPriceForAnExtraUnit();
    void saveWaitsForTheFileOffTheWindow_data();
    void saveWaitsForTheFileOffTheWindow();
};

// Two builds with 300 goods, one for each way the page is opened, plus an empty catalogue, so the
// loading state is checked both with rows to show and with none.
void TestProductScreens::firstBuildReadsTheGoodsOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("asTab");
    QTest::addColumn<int>("goods");
    QTest::newRow("tab of the main layout") << true << 300;
    QTest::newRow("pushed from the home menu") << false << 300;
    QTest::newRow("empty catalogue") << true << 0;
}

// However large the catalogue, building the page reads none of it on the window's thread: the
// page shows its loading state, and the rows arrive from a reader of their own.
void TestProductScreens::firstBuildReadsTheGoodsOffTheWindowsThread()
{
    QFETCH(bool, asTab);
    QFETCH(int, goods);
    TestEnv env;
    // Names are zero-padded to four digits, so "Barang 0000" is the first row in the check below,
    // and stock cycles through 0 to 6.
    for (int i = 0; i < goods; ++i)
        barang(QStringLiteral("Barang %1").arg(i, 4, 10, QLatin1Char('0')), i % 7);
    QCoreApplication::processEvents(); // the change notice of the goods written above
    // Statements reported through beforeStatement are collected; the check below requires that
    // none of them is the full list query.
    QStringList onWindow;
    std::atomic<int> offWindow{0};
    QThread *window = QThread::currentThread();
    // Collects every statement text the hook reports, whatever its thread.
    db().beforeStatement = [&](const QString &sql) { onWindow << sql; };
    // Counts only the full list query, and only when it runs on a thread other than the window's;
    // the check below requires exactly one.
    db().readerHook = [&](const QString &sql) {
        if (QThread::currentThread() != window && sql.startsWith(QLatin1String("SELECT * FROM table_barang WHERE 1=1")))
            ++offWindow;
    };
    // Built after both hooks are set, so every read of the first build is seen.
    ProductListScreen screen(asTab);
    auto *body = screen.findChild<QStackedWidget *>();
    // Loading is already true straight after construction and the loading indicator is on the
    // stacked body, so the constructor returned before any rows were read.
    QVERIFY(screen.controller()->isLoading.get());
    QVERIFY(body->currentWidget()->findChild<QWidget *>("loadingIndicator"));
    QTRY_VERIFY(!screen.controller()->isLoading.get());
    // Both hooks capture locals by reference; they are reset here so nothing calls them once this
    // case's locals are gone.
    db().beforeStatement = {};
    db().readerHook = {};
    QVERIFY2(onWindow.filter(QStringLiteral("FROM table_barang WHERE 1=1")).isEmpty(), qPrintable(onWindow.join('\n')));
    // Exactly one list read off the window's thread: the first build reads the catalogue once, not
    // once per goods row and not twice.
    QCOMPARE(offWindow.load(), 1);
    QCOMPARE(screen.controller()->daftarBarang.rowCount(), goods);
    // With rows, the first row is the lowest padded name and the body shows the list view; with
    // none, the body shows the page named "emptyState".
    if (goods > 0) {
        QCOMPARE(screen.controller()->daftarBarang.index(0).data().toString(), QStringLiteral("Barang 0000"));
        QCOMPARE(body->currentWidget(), screen.findChild<QListView *>("productList"));
    } else {
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("emptyState"));
    }
}

void TestProductScreens::emptyCatalogueTabAndSearchShowTheEmptyState()
{
    // An empty catalogue shows the empty page; after one product is added and fetched the list
    // appears, and a tab that holds no product brings the empty page back.
    TestEnv env;
    ProductTab t;
    auto *body = t.list->findChild<QStackedWidget *>();
    QVERIFY(body->currentWidget()->objectName() == "emptyState");
    QVERIFY(t.list->findChild<QLabel *>()->isVisible());
    barang("Kopi", 50);
    // The check right after expects the list page without waiting.
    t.c()->fetchProducts();
    QVERIFY(body->currentWidget() == t.view());
    auto *tabs = t.list->findChild<QTabBar *>("tabs");
    // Tab 2 lists only "Teh", the one product seeded with stock 0 in the next case, so the
    // 50-stock Kopi leaves it empty here.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(t.c()->activeTab.get(), 2);
    QVERIFY(body->currentWidget()->objectName() == "emptyState");
    auto *placeholder = t.panel->findChild<QWidget *>("panelPlaceholder");
    // Nothing is selected, so the panel shows its placeholder.
    QVERIFY(placeholder->isVisible());
}

void TestProductScreens::tabsAndSearchDriveTheList()
{
    TestEnv env;
    // Seeded lower case; the list shows it as "Kopi Susu" and its category "minuman" as "Minuman".
    barang("kopi susu", 3, "111", QVariant("minuman"));
    barang("Kopi Hitam", 40, "222");
    barang("Teh", 0, "333");
    ProductTab t;
    // The expected order matches a byte-wise sort of the names as stored: "Kopi Hitam" < "Teh" <
    // "kopi susu", since 'K' and 'T' sort before 'k'.
    QCOMPARE(listTitles(t), (QStringList{"Kopi Hitam", "Teh", "Kopi Susu"}));
    // Subtitle for the 3-stock row: the stock, its unit PCS and the category.
    QCOMPARE(t.view()->model()->index(2, 0).data(BarangListModel::SubtitleRole).toString(),
             QString("Stok: 3 PCS | Kategori: Minuman"));

    auto *tabs = t.list->findChild<QTabBar *>("tabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(listTitles(t), QStringList{"Teh"});
    // The left arrow on the focused tab bar moves from tab 2 to tab 1, which lists only the
    // 3-stock "Kopi Susu", not the 0-stock Teh or the 40-stock Kopi Hitam.
    QTest::keyClick(tabs, Qt::Key_Left);
    QCOMPARE(t.c()->activeTab.get(), 1);
    QCOMPARE(listTitles(t), QStringList{"Kopi Susu"});

    auto *toggle = t.list->findChild<QToolButton *>("searchToggle");
    auto *search = t.list->findChild<QLineEdit *>("searchField");
    // The search field stays hidden until the toggle is pressed; while it shows, the title label
    // is hidden and focus moves to the field through the event loop, hence the QTRY wait.
    QVERIFY(!search->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(search->isVisible());
    QVERIFY(!t.list->findChild<QLabel *>("titleLabel")->isVisible());
    QTRY_VERIFY(search->hasFocus());
    // Back on tab 0, which lists all three, so the search filters the whole catalogue.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    typeInto(search, "KOPI");
    // The controller keeps the raw typed text, and matching ignores case: "KOPI" finds both Kopi
    // rows.
    QCOMPARE(t.c()->searchCtrl.get(), QString("KOPI"));
    QCOMPARE(listTitles(t), (QStringList{"Kopi Hitam", "Kopi Susu"}));
    // The text becomes "KOPI h", which only "Kopi Hitam" contains when case is ignored.
    typeInto(search, " h");
    QCOMPARE(listTitles(t), QStringList{"Kopi Hitam"});

    // Closing the search lists the tab again without the text.
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Closing clears the search text in the controller, so tab 0 lists all 3 products again, and
    // reopening shows an empty field.
    QVERIFY(!search->isVisible());
    QCOMPARE(t.c()->searchCtrl.get(), QString());
    QCOMPARE(listTitles(t).size(), 3);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(search->text(), QString());
}

void TestProductScreens::backArrowGoesBackOnlyWhenPushed()
{
    TestEnv env;
    {
        // Scoped so this list and panel are destroyed before the pushed page is built; as a tab,
        // the back arrow makes no navigator call.
        ProductTab t(true);
        QTest::mouseClick(t.list->findChild<QToolButton *>("backButton"), Qt::LeftButton);
        QVERIFY(env.nav.calls.isEmpty());
    }
    // Seeded after the first screen is gone, so the pushed page's own load reads it.
    barang("Kopi");
    ProductListScreen pushed(false);
    pushed.resize(600, 600);
    pushed.show();
    QTRY_VERIFY(!pushed.controller()->isLoading.get());
    // The home menu's page finds the same controller; a tap highlights the row and nothing else.
    auto *view = pushed.findChild<QListView *>("productList");
    // A tap on the pushed page only sets the controller's selection; no navigation call is made.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QCOMPARE(pushed.controller()->selectedProduct.get().value("nama_barang").toString(), QString("Kopi"));
    QVERIFY(env.nav.calls.isEmpty());
    QTest::mouseClick(pushed.findChild<QToolButton *>("backButton"), Qt::LeftButton);
    // The back arrow of the pushed page makes exactly one navigator call, a pop.
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls[0].op, QString("pop"));
}

void TestProductScreens::rowTapShowsTheProductInThePanel()
{
    // A row tap opens that product in the panel in view mode, keeps edits while the same product
    // stays selected, drops them when another is chosen, and keeps the panel through tab changes
    // until it is closed.
    TestEnv env;
    // Cost 2500 and unit PCS; with the ECER price of 3000 below, the form shows "3.000" for sale
    // and "2.500" for cost, with '.' as the thousands separator.
    const QString kopi = barang("Kopi", 12, "899", QVariant(), "PCS", 2500);
    harga(kopi, QVariant(), "ECER", 1, 3000);
    // A fractional stock of 2.5 later shows as "2.5" with a decimal point, unlike the grouped
    // prices.
    barang("Teh", 2.5);
    ProductTab t;
    t.clickRow(0);
    QVERIFY(t.form());
    QCOMPARE(t.form()->idBarang(), kopi);
    QCOMPARE(t.formTitle(), QString("Detail Barang"));
    QCOMPARE(t.inForm<QLineEdit>("hargaJualField")->text(), QString("3.000"));
    QCOMPARE(t.inForm<QLineEdit>("hargaModalField")->text(), QString("2.500"));
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("12"));
    // In view mode the name cannot be edited.
    QVERIFY(t.inForm<QLineEdit>("namaField")->isReadOnly());

    // Edits stay while the same product stays selected, and go when another is chosen.
    t.click("editButton");
    QCOMPARE(t.formTitle(), QString("Mode Edit"));
    QVERIFY(!t.inForm<QLineEdit>("namaField")->isReadOnly());
    // In edit mode the name opens for typing while the code and the stock stay read-only.
    QVERIFY(t.inForm<QLineEdit>("kodeField")->isReadOnly());
    QVERIFY(t.inForm<QLineEdit>("stokField")->isReadOnly());
    QLineEdit *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Kopi Baru");
    // Kept to compare identity: tapping the same row again keeps this very form with its typed
    // name.
    ProductDetailForm *first = t.form();
    t.clickRow(0);
    QCOMPARE(t.form(), first);
    QCOMPARE(t.form()->state().namaCtrl, QString("Kopi Baru"));
    // Another row builds a new form in view mode with that product's stock.
    t.clickRow(1);
    QVERIFY(t.form() != first);
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("2.5"));
    QCOMPARE(t.formTitle(), QString("Detail Barang"));
    // Returning to Kopi shows the stored name: the typed "Kopi Baru" was dropped with the old
    // form.
    t.clickRow(0);
    QCOMPARE(t.inForm<QLineEdit>("namaField")->text(), QString("Kopi"));

    // The panel keeps the product when the list no longer shows it.
    t.c()->changeTab(2);
    QVERIFY(t.form());
    QCOMPARE(t.form()->idBarang(), kopi);

    // The close button clears the selection at once; the form goes away through the event loop,
    // hence the wait before the placeholder check.
    t.click("closeButton");
    QVERIFY(!t.c()->hasSelection());
    QTRY_VERIFY(!t.form());
    QVERIFY(t.panel->findChild<QWidget *>("panelPlaceholder")->isVisible());
}

void TestProductScreens::editAndSaveUnitsAndSpecialPrices()
{
    // Adds a unit and a special price for it in edit mode, then checks the unit, its price and the
    // special price as stored.
    TestEnv env;
    // An empty code and base unit PCS; one ECER price of 3000 on the base unit follows.
    const QString id = barang("Mie", 80, "", QVariant(), "PCS");
    harga(id, QVariant(), "ECER", 1, 3000);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    // Adds an empty unit row with name, content and price fields.
    t.click("tambahSatuan");
    auto *nama = t.inForm<QLineEdit>("satuanNama");
    // Typed with spaces and in lower case; the unit is offered and stored as "DUS", so the name is
    // trimmed and upper-cased.
    typeInto(nama, " dus ");
    auto *isi = t.inForm<QLineEdit>("satuanIsi");
    isi->selectAll();
    typeInto(isi, "40x,5"); // only digits, "." and "," go in
    QCOMPARE(isi->text(), QString("40,5"));
    isi->selectAll();
    // Replaced with "40", stored below as faktor_konversi 40.
    typeInto(isi, "40");
    auto *harga = t.inForm<CurrencyLineEdit>("satuanHarga");
    harga->selectAll();
    // "110000" shows as "110.000" and is stored as the unit's ECER price.
    typeInto(harga, "110000");
    QCOMPARE(harga->text(), QString("110.000"));

    // A new special price starts on the base unit PCS, and its unit list holds the base unit and
    // DUS, in that order.
    t.click("tambahKhusus");
    auto *unit = t.inForm<QComboBox>("khususSatuan");
    QCOMPARE(unit->currentText(), QString("PCS"));
    QCOMPARE(unit->count(), 2);
    QCOMPARE(unit->itemText(1), QString("DUS"));
    unit->setFocus();
    // The down arrow on the focused unit list picks the next entry, DUS.
    QTest::keyClick(unit, Qt::Key_Down);
    unit = t.inForm<QComboBox>("khususSatuan");
    QCOMPARE(unit->currentText(), QString("DUS"));
    auto *tipe = t.inForm<QComboBox>("khususTipe");
    // The down arrow on the type list makes the special price GROSIR.
    QTest::keyClick(tipe, Qt::Key_Down);
    QCOMPARE(t.form()->state().khususItems[0].tipePelanggan, QString("GROSIR"));
    auto *khususHarga = t.inForm<CurrencyLineEdit>("khususHarga");
    khususHarga->selectAll();
    typeInto(khususHarga, "105000");

    // After the save the form goes back to view mode.
    t.click("simpanButton");
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));
    QCOMPARE(t.formTitle(), QString("Detail Barang"));
    const QString dus =
        db().scalar("SELECT id FROM table_kemasan WHERE id_barang = ? AND nama_kemasan = 'DUS'", {id}).toString();
    QVERIFY(!dus.isEmpty());
    QCOMPARE(db().scalar("SELECT faktor_konversi FROM table_kemasan WHERE id = ?", {dus}).toDouble(), 40.0);
    QCOMPARE(db().scalar("SELECT harga_jual FROM table_harga WHERE id_kemasan = ? AND tipe_pelanggan = 'ECER'", {dus})
                 .toDouble(),
             110000.0);
    QCOMPARE(db().scalar("SELECT id_kemasan FROM table_harga WHERE tipe_pelanggan = 'GROSIR'").toString(), dus);
    QCOMPARE(db().scalar("SELECT harga_jual FROM table_harga WHERE tipe_pelanggan = 'GROSIR'").toDouble(), 105000.0);
    // Three price rows for the product: the base ECER 3000, the DUS ECER 110000 and the DUS GROSIR
    // 105000.
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE id_barang = ?", {id}), 3);
}

void TestProductScreens::removedUnitKeepsItsSpecialPriceAndRefusesTheSave()
{
    // A special price whose unit is removed in edit mode keeps that unit, and Simpan refuses until
    // the owner picks a unit.
    TestEnv env;
    const QString id = barang("Rokok", 10);
    // SLOP holds 10 of the base unit; it has an ECER price of 19000 and a WARUNG special price of
    // 18500.
    const QString slop = kemasan(id, "SLOP", 10);
    harga(id, QVariant(), "ECER", 1, 2000);
    harga(id, slop, "ECER", 1, 19000);
    harga(id, slop, "WARUNG", 1, 18500);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    // The special price list shows the WARUNG price on its own unit, SLOP.
    QCOMPARE(t.inForm<QComboBox>("khususSatuan")->currentText(), QString("SLOP"));
    // The bin button of the one unit row; the row is removed through the event loop, hence the
    // wait.
    auto *bin = t.form()->findChild<QWidget *>("satuanRow")->findChild<QToolButton *>("hapusBaris");
    QTest::mouseClick(bin, Qt::LeftButton);
    QTRY_COMPARE(t.form()->findChildren<QWidget *>("satuanRow").size(), 0);
    auto *unit = t.inForm<QComboBox>("khususSatuan");
    QCOMPARE(unit->currentText(), QString("SLOP")); // not moved to the base unit
    // The base unit is still offered, as the first entry.
    QCOMPARE(unit->itemText(0), QString("PCS"));
    t.click("simpanButton");
    // The save is refused with a warning naming the unit, the form stays in edit mode and the SLOP
    // row is still stored.
    QVERIFY(env.hasSnack("Peringatan", "Harga khusus untuk satuan SLOP tidak punya satuan yang cocok."));
    QCOMPARE(t.formTitle(), QString("Mode Edit"));
    QCOMPARE(count("SELECT COUNT(*) FROM table_kemasan WHERE id = ?", {slop}), 1);
    // Choosing the base unit on purpose saves it there.
    unit->setFocus();
    // Home picks the first entry, the base unit PCS, which the form's state takes at once.
    QTest::keyClick(unit, Qt::Key_Home);
    QCOMPARE(t.form()->state().khususItems[0].satuan, QString("PCS"));
    t.click("simpanButton");
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));
    // The WARUNG price is now stored on the base unit, the row with no unit id.
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE tipe_pelanggan = 'WARUNG' AND id_kemasan IS NULL"), 1);
}

void TestProductScreens::batalRestoresTheStoredProduct()
{
    // Batal drops every edit: the typed name, the typed sale price and an added unit row, and the
    // form shows the stored product in view mode.
    TestEnv env;
    const QString id = barang("Gula", 5, "", QVariant("sembako"));
    harga(id, QVariant(), "ECER", 1, 15000);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    auto *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Gula Pasir");
    auto *jual = t.inForm<QLineEdit>("hargaJualField");
    jual->selectAll();
    typeInto(jual, "99");
    t.click("tambahSatuan");
    t.click("batalButton");
    QCOMPARE(t.formTitle(), QString("Detail Barang"));
    QCOMPARE(t.inForm<QLineEdit>("namaField")->text(), QString("Gula"));
    QCOMPARE(t.inForm<QLineEdit>("hargaJualField")->text(), QString("15.000"));
    QCOMPARE(t.form()->findChildren<QWidget *>("satuanRow").size(), 0);
}

void TestProductScreens::panelFollowsGoodsChangedElsewhere()
{
    TestEnv env;
    const QString id = barang("Gula", 24, "", QVariant("sembako"), "KG", 12500);
    harga(id, QVariant(), "ECER", 1, 15000);
    ProductTab t;
    t.clickRow(0);
    QCOMPARE(t.inForm<QLineEdit>("hargaModalField")->text(), QString("12.500"));
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("24"));

    // A purchase at 1.200 and the sales since, recorded on other tabs.
    db().execute("UPDATE table_barang SET harga_modal = 1200, stok = -3 WHERE id = ?", {id});
    // Asks for the stored goods to be read again; the panel takes the new cost and stock once the
    // read is done.
    ProdukRefresh::jalankan();
    QTRY_VERIFY(!t.c()->isLoading.get()); // read off the window's thread
    QCOMPARE(t.inForm<QLineEdit>("hargaModalField")->text(), QString("1.200"));
    // A negative stock is shown as stored.
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("-3"));

    // Editing the name afterwards never writes the old cost back.
    t.click("editButton");
    auto *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Gula Pasir");
    t.click("simpanButton");
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));
    QCOMPARE(db().scalar("SELECT harga_modal FROM table_barang WHERE id = ?", {id}).toDouble(), 1200.0);
    QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = ?", {id}).toString(), QString("Gula Pasir"));

    // Away from the tab and back: the panel reads the goods again.
    t.panel->hide();
    db().execute("UPDATE table_barang SET stok = 40, harga_modal = 1300 WHERE id = ?", {id});
    t.panel->show();
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("40"));
    QCOMPARE(t.inForm<QLineEdit>("hargaModalField")->text(), QString("1.300"));
}

void TestProductScreens::panelInEditModeKeepsWhatWasTyped()
{
    // In edit mode a stored change keeps the typed name while the untouched cost and the stock
    // follow, and a stored deletion ends the selection.
    TestEnv env;
    const QString id = barang("Gula", 24, "", QVariant("sembako"), "KG", 12500);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    auto *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Gula Pasir");
    // Cost and stock change behind the form while the name field holds typed text.
    db().execute("UPDATE table_barang SET harga_modal = 1200, stok = 30 WHERE id = ?", {id});
    ProdukRefresh::jalankan();
    QTRY_VERIFY(!t.c()->isLoading.get()); // read off the window's thread
    // The typed name stays; the untouched cost and the stock follow what is stored.
    QCOMPARE(t.formTitle(), QString("Mode Edit"));
    QCOMPARE(t.inForm<QLineEdit>("namaField")->text(), QString("Gula Pasir"));
    QCOMPARE(t.inForm<QLineEdit>("hargaModalField")->text(), QString("1.200"));
    QCOMPARE(t.inForm<QLineEdit>("stokField")->text(), QString("30"));
    // Goods removed elsewhere end the selection.
    db().execute("DELETE FROM table_barang WHERE id = ?", {id});
    ProdukRefresh::jalankan();
    QTRY_VERIFY(!t.c()->isLoading.get()); // read off the window's thread
    QVERIFY(!t.c()->hasSelection());
    QVERIFY(t.panel->findChild<QWidget *>("panelPlaceholder")->isVisible());
}

// Units and prices changed on another till while the panel is in edit mode: a list the owner
// left alone shows the stored one and Simpan writes it; a list he changed too is his, the
// panel says it was changed elsewhere, and Simpan asks before it writes the rule changed on both sides.
void TestProductScreens::editModeFollowsPriceRulesChangedElsewhere_data()
{
    // Each row names which price rule another till changes; the flag says whether the owner also
    // typed a new special price.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("ownerEditsPrices"); // the owner also changed the special price
    QTest::newRow("special price, owner types a name") << "khusus" << false;
    QTest::newRow("unit's price, owner types a name") << "satuan" << false;
    QTest::newRow("retail price, owner types a name") << "ecer" << false;
    QTest::newRow("special price, owner changed it too") << "khusus" << true;
}
void TestProductScreens::editModeFollowsPriceRulesChangedElsewhere()
{
    QFETCH(QString, change);
    QFETCH(bool, ownerEditsPrices);
    TestEnv env;
    // One product with base ECER 2000, a DUS unit of 10 with ECER 19000 and a WARUNG special price
    // of 18500 on DUS.
    const QString id = barang("Kopi", 10, "", QVariant(), "PCS");
    const QString dus = kemasan(id, "DUS", 10);
    harga(id, QVariant(), "ECER", 1, 2000);
    harga(id, dus, "ECER", 1, 19000);
    harga(id, dus, "WARUNG", 1, 18500);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    auto *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Kopi Bubuk");
    // The owner replaces the WARUNG price of 18500 with 17000 before the stored change arrives.
    if (ownerEditsPrices) {
        auto *k = t.inForm<CurrencyLineEdit>("khususHarga");
        k->selectAll();
        typeInto(k, "17000");
    }

    // Another till stores its change; the goods row says it changed.
    if (change == "khusus")
        db().execute("UPDATE table_harga SET harga_jual = 18000 WHERE id_kemasan = ? AND tipe_pelanggan = 'WARUNG'",
                     {dus});
    else if (change == "satuan")
        db().execute("UPDATE table_harga SET harga_jual = 19500 WHERE id_kemasan = ? AND tipe_pelanggan = 'ECER'",
                     {dus});
    else
        db().execute("UPDATE table_harga SET harga_jual = 2100 WHERE id_kemasan IS NULL", {});
    // Without this change of the goods row the stored price change would not be taken as a change
    // of this product.
    db().execute("UPDATE table_barang SET updated_at = '2099-01-01T00:00:00.000' WHERE id = ?", {id});
    // Rereads the selected product straight away; the checks after it need no waiting.
    t.c()->segarkanTerpilih();

    // In every row the form stays in edit mode and the typed name stays.
    QCOMPARE(t.formTitle(), QString("Mode Edit"));
    QCOMPARE(t.inForm<QLineEdit>("namaField")->text(), QString("Kopi Bubuk"));
    if (ownerEditsPrices) {
        // Only when the owner also touched the price lists does the form mark a change elsewhere
        // and keep his 17.000; otherwise the changed field shows the stored value.
        QVERIFY(t.form()->state().berubahDiTempatLain);
        QCOMPARE(t.inForm<CurrencyLineEdit>("khususHarga")->text(), QString("17.000"));
    } else {
        QVERIFY(!t.form()->state().berubahDiTempatLain);
        if (change == "khusus")
            QCOMPARE(t.inForm<CurrencyLineEdit>("khususHarga")->text(), QString("18.000"));
        if (change == "satuan")
            QCOMPARE(t.inForm<CurrencyLineEdit>("satuanHarga")->text(), QString("19.500"));
        if (change == "ecer")
            QCOMPARE(t.inForm<QLineEdit>("hargaJualField")->text(), QString("2.100"));
    }
    t.click("simpanButton");
    if (ownerEditsPrices) {
        // The very rule changed on both sides: Simpan asks first; the owner keeps his.
        AturanBentrokDialog *d = nullptr;
        QTRY_VERIFY((d = t.window.findChild<AturanBentrokDialog *>()) && d->isVisible());
        QTest::mouseClick(d->findChild<QPushButton *>("pakaiMilik"), Qt::LeftButton);
    }
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));
    // Joins the unit table so a condition can name the unit; returns the price of the first
    // matching row.
    const auto price = [](const char *where) {
        return db().scalar(QStringLiteral("SELECT h.harga_jual FROM table_harga h LEFT JOIN table_kemasan k ON "
                                          "k.id = h.id_kemasan WHERE ") +
                           QLatin1String(where))
            .toDouble();
    };
    // WARUNG ends as the owner's 17000 when he chose his own, 18000 when only the other till
    // changed it, and the seeded 18500 otherwise.
    QCOMPARE(price("h.tipe_pelanggan = 'WARUNG'"),
             ownerEditsPrices ? 17000.0 : change == "khusus" ? 18000.0 : 18500.0);
    // The DUS ECER price is 19500 only in the row where the other till changed it, and the base
    // price is 2100 only where the other till changed that; the typed name is saved in every row.
    QCOMPARE(price("h.tipe_pelanggan = 'ECER' AND k.nama_kemasan = 'DUS'"), change == "satuan" ? 19500.0 : 19000.0);
    QCOMPARE(price("h.tipe_pelanggan = 'ECER' AND h.id_kemasan IS NULL"), change == "ecer" ? 2100.0 : 2000.0);
    QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = ?", {id}).toString(), QString("Kopi Bubuk"));
}

void TestProductScreens::ruleChangedHereAndElsewhereAsksWhichToKeep_data()
{
    // In the rows below, "storedNow" and "mine" are the values the dialog shows, "rule" is the
    // rule it names, and a "warung" of -1 means no WARUNG row is left.
    QTest::addColumn<QString>("elsewhere"); // what another till stores: khusus, hapus, ecer or nothing
    QTest::addColumn<QString>("owner");     // what the owner changes: khusus, ecer or nothing
    QTest::addColumn<QString>("answer");    // milik, tersimpan, esc
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("storedNow");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<double>("warung"); // the special price stored at the end (-1: none)
    QTest::addColumn<double>("ecer");   // the base retail price stored at the end
    // Both sides changed the WARUNG price: keeping his own stores 17000, keeping the stored or
    // pressing Escape and then keeping the stored stores 18000.
    QTest::newRow("both, the owner's kept")
        << "khusus" << "khusus" << "milik" << true << "Harga WARUNG (DUS)" << "Rp 18.000" << "Rp 17.000" << 17000.0
        << 2000.0;
    QTest::newRow("both, the stored kept")
        << "khusus" << "khusus" << "tersimpan" << true << "Harga WARUNG (DUS)" << "Rp 18.000" << "Rp 17.000"
        << 18000.0 << 2000.0;
    QTest::newRow("both, left unanswered")
        << "khusus" << "khusus" << "esc" << true << "Harga WARUNG (DUS)" << "Rp 18.000" << "Rp 17.000" << 18000.0
        << 2000.0;
    // The other till deleted the WARUNG price that the owner changed; the dialog shows "Dihapus",
    // and keeping the stored leaves no WARUNG row.
    QTest::newRow("removed elsewhere, changed here, the stored kept")
        << "hapus" << "khusus" << "tersimpan" << true << "Harga WARUNG (DUS)" << "Dihapus" << "Rp 17.000" << -1.0
        << 2000.0;
    // Both sides changed the base ECER price, 2100 stored against 2200 typed; WARUNG stays at the
    // seeded 18500.
    QTest::newRow("base price both, the stored kept")
        << "ecer" << "ecer" << "tersimpan" << true << "Harga Jual Dasar" << "Rp 2.100" << "Rp 2.200" << 18500.0
        << 2100.0;
    QTest::newRow("base price both, the owner's kept")
        << "ecer" << "ecer" << "milik" << true << "Harga Jual Dasar" << "Rp 2.100" << "Rp 2.200" << 18500.0 << 2200.0;
    // One side only, or different rules on each side: no question, and each changed rule is stored
    // as the side that changed it left it, e.g. 17000 and 2100 together.
    QTest::newRow("only elsewhere") << "khusus" << "" << "" << false << "" << "" << "" << 18000.0 << 2000.0;
    QTest::newRow("only the owner") << "" << "khusus" << "" << false << "" << "" << "" << 17000.0 << 2000.0;
    QTest::newRow("different rules") << "ecer" << "khusus" << "" << false << "" << "" << "" << 17000.0 << 2100.0;
}

// The owner and another till changed the very same price rule: Simpan asks which to keep,
// names both values, and stores only what was chosen; a rule changed on one side only is
// stored as that side left it, without a question.
void TestProductScreens::ruleChangedHereAndElsewhereAsksWhichToKeep()
{
    QFETCH(QString, elsewhere);
    QFETCH(QString, owner);
    QFETCH(QString, answer);
    QFETCH(bool, asks);
    TestEnv env;
    // The same setup as the previous case: base ECER 2000, DUS ECER 19000 and WARUNG 18500 on DUS.
    const QString id = barang("Kopi", 10, "", QVariant(), "PCS");
    const QString dus = kemasan(id, "DUS", 10);
    harga(id, QVariant(), "ECER", 1, 2000);
    harga(id, dus, "ECER", 1, 19000);
    harga(id, dus, "WARUNG", 1, 18500);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    auto *nama = t.inForm<QLineEdit>("namaField");
    nama->selectAll();
    typeInto(nama, "Kopi Bubuk");
    if (owner == "khusus")
        typeInto(t.inForm<CurrencyLineEdit>("khususHarga"), "17000");
    if (owner == "ecer")
        typeInto(t.inForm<CurrencyLineEdit>("hargaJualField"), "2200");

    if (elsewhere == "khusus")
        db().execute("UPDATE table_harga SET harga_jual = 18000 WHERE id_kemasan = ? AND tipe_pelanggan = 'WARUNG'",
                     {dus});
    if (elsewhere == "hapus")
        db().execute("DELETE FROM table_harga WHERE tipe_pelanggan = 'WARUNG'");
    if (elsewhere == "ecer")
        db().execute("UPDATE table_harga SET harga_jual = 2100 WHERE id_kemasan IS NULL");
    // The goods row is marked changed so the reread below takes in the other till's change.
    db().execute("UPDATE table_barang SET updated_at = '2099-01-01T00:00:00.000' WHERE id = ?", {id});
    t.c()->segarkanTerpilih();

    // Returns the first visible conflict dialog; one that was answered and hidden but still exists
    // as a child of the window does not count.
    const auto dialog = [&t]() -> AturanBentrokDialog * {
        for (AturanBentrokDialog *d : t.window.findChildren<AturanBentrokDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    };
    t.click("simpanButton");
    // Waits for either outcome, since the save either finishes or stops to ask.
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan") || dialog());
    QCOMPARE(dialog() != nullptr, asks);
    if (AturanBentrokDialog *d = dialog()) {
        QCOMPARE(d->windowTitle(), QString("Aturan Harga Diubah di Tempat Lain"));
        QCOMPARE(d->findChild<QLabel *>("judulBentrok")->text(), QString("Aturan Harga Diubah di Tempat Lain"));
        // The message's text before " diubah di tempat lain" is the rule's name, e.g. "Harga
        // WARUNG (DUS)".
        QTEST(d->findChild<QLabel *>("pesanBentrok")->text().section(" diubah di tempat lain", 0, 0), "rule");
        QTEST(d->findChild<QLabel *>("nilaiTersimpan")->text(), "storedNow");
        QTEST(d->findChild<QLabel *>("nilaiMilik")->text(), "mine");
        QCOMPARE(d->findChild<QPushButton *>("pakaiMilik")->text(), QString("Pakai Punya Saya"));
        QCOMPARE(d->findChild<QPushButton *>("pakaiTersimpan")->text(), QString("Pakai yang Tersimpan"));
        QVERIFY(!env.hasSnack("Sukses", "Perubahan berhasil disimpan")); // nothing written while it asks
        if (answer == "esc")
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QTest::mouseClick(d->findChild<QPushButton *>(answer == "milik" ? "pakaiMilik" : "pakaiTersimpan"),
                              Qt::LeftButton);
        // The dialog hides once answered.
        QTRY_VERIFY(!dialog());
    }
    const auto price = [](const char *where) {
        const QVariant v = db().scalar(QStringLiteral("SELECT h.harga_jual FROM table_harga h LEFT JOIN table_kemasan "
                                                      "k ON k.id = h.id_kemasan WHERE ") +
                                       QLatin1String(where));
        // Returns -1 when no row matches, as after the other till deleted the WARUNG price.
        return v.isValid() && !v.isNull() ? v.toDouble() : -1.0;
    };
    if (answer == "esc") {
        // Nothing written: the form stays in edit mode with the owner's figures, Simpan again asks.
        QTRY_VERIFY(t.inForm<QPushButton>("simpanButton") && t.inForm<QPushButton>("simpanButton")->isEnabled());
        QCOMPARE(t.formTitle(), QString("Mode Edit"));
        QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = ?", {id}).toString(), QString("Kopi"));
        QCOMPARE(t.inForm<CurrencyLineEdit>("khususHarga")->text(), QString("17.000"));
        // Simpan asks again; keeping the stored value this time gives the 18000 this row expects.
        t.click("simpanButton");
        QTRY_VERIFY(dialog());
        QTest::mouseClick(dialog()->findChild<QPushButton *>("pakaiTersimpan"), Qt::LeftButton);
    }
    QTRY_VERIFY(env.hasSnack("Sukses", "Perubahan berhasil disimpan"));
    QTRY_COMPARE(t.formTitle(), QString("Detail Barang"));
    QTEST(price("h.tipe_pelanggan = 'WARUNG'"), "warung");
    QTEST(price("h.tipe_pelanggan = 'ECER' AND h.id_kemasan IS NULL"), "ecer");
    // No row touches the DUS ECER price, so it stays at 19000 in each of them.
    QCOMPARE(price("h.tipe_pelanggan = 'ECER' AND k.nama_kemasan = 'DUS'"), 19000.0);
    QCOMPARE(db().scalar("SELECT nama_barang FROM table_barang WHERE id = ?", {id}).toString(), QString("Kopi Bubuk"));
}

// A unit named or renamed in the panel is a choice of the special prices while it is typed.
void TestProductScreens::renamedUnitIsOfferedAtOnce()
{
    TestEnv env;
    const QString id = barang("Kopi", 10, "", QVariant(), "PCS");
    const QString dus = kemasan(id, "DUS", 10);
    harga(id, QVariant(), "ECER", 1, 2000);
    harga(id, dus, "ECER", 1, 19000);
    // A WARUNG price on the base unit, so the special price starts on PCS.
    harga(id, QVariant(), "WARUNG", 1, 1900);
    ProductTab t;
    t.clickRow(0);
    t.click("editButton");
    auto *unit = t.inForm<QComboBox>("khususSatuan");
    QCOMPARE(unit->currentText(), QString("PCS"));
    auto *satuanNama = t.inForm<QLineEdit>("satuanNama");
    satuanNama->selectAll();
    // Renaming the DUS unit to "karton" updates the same unit list in place: KARTON at index 1,
    // DUS gone, the current entry still PCS.
    typeInto(satuanNama, "karton");
    QCOMPARE(t.inForm<QComboBox>("khususSatuan"), unit);
    QCOMPARE(unit->findText("KARTON"), 1);
    QCOMPARE(unit->findText("DUS"), -1);
    QCOMPARE(unit->currentText(), QString("PCS"));
    // The base unit field; typing "sachet" renames the base unit, which becomes the list's first
    // entry, "SACHET".
    auto *dasar = t.inForm<QLineEdit>("satuanField");
    dasar->selectAll();
    typeInto(dasar, "sachet");
    // The price's own unit is gone: kept, in red, never moved.
    QCOMPARE(unit->currentText(), QString("PCS"));
    QCOMPARE(unit->itemText(0), QString("SACHET"));
    // The fields were not rebuilt while typing.
    QCOMPARE(t.inForm<QLineEdit>("satuanNama"), satuanNama);
}

void TestProductScreens::storedChangeKeepsTypingFocusCursorAndScroll_data()
{
    // Each row gives the field typed in, the change stored elsewhere, and the stock, name, cost
    // and conflict label expected afterwards.
    QTest::addColumn<QString>("typedField"); // empty: the form stays in view mode
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("stok");
    QTest::addColumn<QString>("nama");  // the name field's text afterwards
    QTest::addColumn<QString>("modal"); // the cost field's text afterwards
    QTest::addColumn<bool>("konflik");
    // A sale of 2 takes the stock from 24 to 22; it touches neither name nor cost, so the typed
    // name stays and no conflict shows.
    QTest::newRow("client sale while typing the name") << "namaField"
                                                       << "Gula Pasir"
                                                       << "sale"
                                                       << "22"
                                                       << "Gula Pasir"
                                                       << "12.500" << false;
    // The cost typed as "9750" shows as "9.750" and is kept; the sale leaves the stored cost
    // alone, so there is no conflict.
    QTest::newRow("client sale while typing the cost") << "hargaModalField"
                                                       << "9750"
                                                       << "sale"
                                                       << "22"
                                                       << "Gula"
                                                       << "9.750" << false;
    // The purchase adds 10, giving 34, and the untouched cost follows to 1.200 while the category
    // is being typed.
    QTest::newRow("purchase while typing the category") << "kategoriField"
                                                        << "Sembako Murah"
                                                        << "purchase"
                                                        << "34"
                                                        << "Gula"
                                                        << "1.200" << false;
    // The rename with one unit fewer gives stock 23; the untouched name follows to "Gula Merah".
    QTest::newRow("renamed elsewhere while typing the category") << "kategoriField"
                                                                 << "Sembako Murah"
                                                                 << "rename"
                                                                 << "23"
                                                                 << "Gula Merah"
                                                                 << "12.500" << false;
    // The name changed on both sides: the typed "Gula Pasir" stays and the conflict label shows.
    QTest::newRow("renamed elsewhere while typing the name") << "namaField"
                                                             << "Gula Pasir"
                                                             << "rename"
                                                             << "23"
                                                             << "Gula Pasir"
                                                             << "12.500" << true;
    // The cost changed on both sides: the typed 9.750 stays and the conflict label shows.
    QTest::newRow("purchase while typing the cost") << "hargaModalField"
                                                    << "9750"
                                                    << "purchase"
                                                    << "34"
                                                    << "Gula"
                                                    << "9.750" << true;
    // No edit mode: the form follows the sale's stock and shows no conflict.
    QTest::newRow("client sale in view mode") << ""
                                              << ""
                                              << "sale"
                                              << "22"
                                              << "Gula"
                                              << "12.500" << false;
}

// A stored change of the goods being edited (a client till's sale, a purchase, a change made
// elsewhere) reaches the open form without taking anything from the owner: the field being
// typed in keeps its text, its focus and its cursor, the body keeps its scroll, the stock
// follows, untouched fields follow, and a field changed on both sides says so.
void TestProductScreens::storedChangeKeepsTypingFocusCursorAndScroll()
{
    QFETCH(QString, typedField);
    QFETCH(QString, typed);
    QFETCH(QString, change);
    TestEnv env;
    const QString id = barang("Gula", 24, "GL1", QVariant("sembako"), "KG", 12500);
    harga(id, QVariant(), "ECER", 1, 15000);
    // Six extra units, DUS1 to DUS6, holding 10 to 60 of the base unit, each with its own ECER
    // price.
    for (int i = 1; i <= 6; ++i) // a body taller than the panel
        harga(id, kemasan(id, QStringLiteral("DUS%1").arg(i), 10 * i), "ECER", 1, 100000 + i);
    ProductTab t;
    // A shorter window makes the form's body scroll; the window is activated so focus and key
    // presses reach the field.
    t.window.resize(1100, 420);
    t.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.window));
    t.clickRow(0);
    QPointer<QLineEdit> field;
    if (!typedField.isEmpty()) {
        t.click("editButton");
        field = t.inForm<QLineEdit>(typedField);
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible()); // the edit-mode body is shown by the event loop
        field->setFocus();
        field->selectAll();
        typeInto(field, typed);
        // Two left arrows put the cursor two places before the end, a position that a rebuilt or
        // reset field would not keep.
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Left);
    }
    auto *scroll = t.form()->findChild<QScrollArea *>();
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Scrolls to half the range so a reset to the top would show in the check below.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int y = scroll->verticalScrollBar()->value();
    // Text and cursor before the stored change; with no edit field they are left empty and zero.
    const QString before = field ? field->text() : QString();
    const int cursor = field ? field->cursorPosition() : 0;

    if (change == "sale") {
        // A LAN sale of 2 of this product, with its stock deduction, is saved through the server
        // path, which must answer 200; the master screens are then refreshed at once.
        QJsonObject body = LanFixture::jual();
        body["detail_transaksi"] = QJsonArray{LanFixture::detail("TRX-ID-1", "TRX-ID-1-D1", id, 2)};
        body["stok_potong"] = QJsonObject{{id, 2}};
        LanFixture::selaraskan(body);
        QCOMPARE(LanLewatServer::simpanTransaksi(LanFixture::bytes(body)).status, 200);
        LanRoutes::segarkanLayarMasterSekarang();
    } else if (change == "purchase") {
        // The purchase adds 10 to the stock and sets the cost to 1200.
        db().execute("UPDATE table_barang SET stok = stok + 10, harga_modal = 1200 WHERE id = ?", {id});
        ProdukRefresh::jalankan();
        QTRY_VERIFY(!t.c()->isLoading.get()); // read off the window's thread
    } else {
        // Renames the product and takes one from the stock.
        db().execute("UPDATE table_barang SET nama_barang = 'Gula Merah', stok = stok - 1 WHERE id = ?", {id});
        // The renamed row moves in the list's order: the list is read again off the window's thread.
        t.c()->terimaBarangBerubah({id});
    }

    QFETCH(QString, stok);
    // Waits for the stock, which follows in every row.
    QTRY_COMPARE(t.inForm<QLineEdit>("stokField")->text(), stok);
    QTEST(t.inForm<QLineEdit>("namaField")->text(), "nama");
    QTEST(t.inForm<QLineEdit>("hargaModalField")->text(), "modal");
    auto *now = t.form()->findChild<QScrollArea *>();
    // The same scroll area at the same position: the form body was not rebuilt.
    QCOMPARE(now->verticalScrollBar()->value(), y);
    QVERIFY(now == scroll);
    // The conflict label always exists; only its visibility depends on the row.
    auto *konflik = t.inForm<QLabel>("konflikBarang");
    QVERIFY(konflik);
    QTEST(konflik->isVisible(), "konflik");
    QCOMPARE(konflik->text(), QString("Data barang ini berubah di tempat lain"));
    if (!field)
        return;
    // The very field the owner types in, with its text, focus and cursor; the next key lands.
    QVERIFY(field);
    QCOMPARE(field->text(), before);
    QCOMPARE(field->cursorPosition(), cursor);
    QCOMPARE(QApplication::focusWidget(), field.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    // Backspace removes one character; in the cost field "9.750" loses a digit and, with three
    // digits left, no thousands separator is needed, so the text shrinks by two.
    QCOMPARE(field->text().size(), before.size() - (typedField == "hargaModalField" ? 2 : 1));
    QCOMPARE(t.formTitle(), QString("Mode Edit"));
}

void TestProductScreens::deleteAsksThenShowsThePlaceholder()
{
    // The first confirm is answered no and keeps the selection; the second is answered yes,
    // deletes the product, shows the placeholder and leaves only Shampo in the list.
    TestEnv env;
    const QString id = barang("Sabun");
    barang("Shampo");
    ProductTab t;
    t.clickRow(0);
    // Confirm answers are queued and taken in order, one for each question asked.
    env.dialogs.confirmAnswers << false;
    t.click("hapusButton");
    // The log records the confirm question's title.
    QCOMPARE(env.dialogs.log, QStringList{"confirm:Hapus Barang?"});
    QVERIFY(t.c()->hasSelection());

    env.dialogs.confirmAnswers << true;
    t.click("hapusButton");
    QVERIFY(!t.c()->hasSelection());
    QTRY_VERIFY(env.hasSnack("Sukses", "Barang berhasil dihapus!"));
    QVERIFY(t.panel->findChild<QWidget *>("panelPlaceholder")->isVisible());
    QCOMPARE(count("SELECT COUNT(*) FROM table_barang WHERE id = ?", {id}), 0);
    QCOMPARE(listTitles(t), QStringList{"Shampo"});
}

void TestProductScreens::refusedDeleteKeepsTheProductListed()
{
    // A purchase detail row refers to the product, so its deletion fails.
    TestEnv env;
    const QString id = barang("Sabun");
    // Creates the purchase tables that the two inserts below fill.
    purchaseTables();
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-1', 'x', 1)");
    db().execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) "
                 "VALUES ('PB-1', ?, 1, 1, 1)",
                 {id});
    ProductTab t;
    t.clickRow(0);
    env.dialogs.confirmAnswers << true;
    t.click("hapusButton");
    // The selection is cleared even though the deletion fails; an error snack follows and the
    // product stays listed.
    QVERIFY(!t.c()->hasSelection());
    QTRY_VERIFY(env.hasSnack("Error"));
    QVERIFY(env.snacks.last().message.startsWith("Gagal menghapus barang: "));
    QCOMPARE(listTitles(t), QStringList{"Sabun"});
}

void TestProductScreens::addButtonClearsTheFormAndSavesANewProduct()
{
    // The add button opens a cleared 650-pixel dialog even when the controller holds text from
    // before, and saving it adds the product and clears the controller's form.
    TestEnv env;
    ProductTab t;
    // Leftover text in the controller before the dialog opens; the dialog starts with an empty
    // name, unit PCS and stock 0.
    t.c()->namaCtrl.set("sisa ketikan lama");
    t.c()->satuanCtrl.set("BOX");
    QTest::mouseClick(t.list->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    auto *dialog = qobject_cast<AddProductScreen *>(t.list->addDialog());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->width(), 650);
    auto *nama = dialog->findChild<QLineEdit *>("namaField");
    QCOMPARE(nama->text(), QString());
    QCOMPARE(dialog->findChild<QLineEdit *>("satuanField")->text(), QString("PCS"));
    QCOMPARE(dialog->findChild<QLineEdit *>("stokField")->text(), QString("0"));
    typeInto(nama, "Kopi Kapal Api");
    auto *jual = dialog->findChild<QLineEdit *>("hargaJualField");
    typeInto(jual, "12500");
    QCOMPARE(jual->text(), QString("12.500"));
    auto *stok = dialog->findChild<QLineEdit *>("stokField");
    stok->selectAll();
    // Only digits go in: "2a4" gives "24".
    typeInto(stok, "2a4");
    QCOMPARE(stok->text(), QString("24"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
    QTRY_VERIFY(env.hasSnack("Sukses", "Barang berhasil disimpan!"));
    QTRY_VERIFY(!t.list->addDialog());
    QCOMPARE(listTitles(t), QStringList{"Kopi Kapal Api"});
    QCOMPARE(db().scalar("SELECT harga_jual FROM table_harga").toDouble(), 12500.0);
    QCOMPARE(db().scalar("SELECT stok FROM table_barang").toDouble(), 24.0);
    // The controller's name text is cleared after the save.
    QCOMPARE(t.c()->namaCtrl.get(), QString());
}

// A product added from a searched tab: the list takes it once (the change notice of the save's
// commit), in the search and tab it was added from, and never shows its loading page.
void TestProductScreens::addedProductReloadsTheListOnceInItsSearchAndTab()
{
    TestEnv env;
    barang("Kopi Hitam", 40);
    barang("Kopi Susu", 3);
    barang("Teh Celup", 2);
    ProductTab t;
    // Tab 1 with the search "kopi" lists only the 3-stock Kopi Susu.
    auto *tabs = t.list->findChild<QTabBar *>("tabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::mouseClick(t.list->findChild<QToolButton *>("searchToggle"), Qt::LeftButton);
    auto *search = t.list->findChild<QLineEdit *>("searchField");
    typeInto(search, "kopi");
    QTRY_VERIFY(!t.c()->isLoading.get());
    QCOMPARE(listTitles(t), QStringList{"Kopi Susu"});

    // Records each change of the list model; the check below allows exactly one.
    QSignalSpy daftar(&t.c()->daftarBarang, &BarangListModel::changed);
    // Records every change notice so the wait below can find the one for table_barang.
    QSignalSpy notice(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah);
    int memuat = 0;
    // Counts each switch of the loading flag to true; the list must never show its loading page
    // here.
    connect(&t.c()->isLoading, &RxSignal::changed, this, [&] { memuat += t.c()->isLoading.get() ? 1 : 0; });

    QTest::mouseClick(t.list->findChild<QPushButton *>("addButton"), Qt::LeftButton);
    auto *dialog = qobject_cast<AddProductScreen *>(t.list->addDialog());
    QVERIFY(dialog);
    typeInto(dialog->findChild<QLineEdit *>("namaField"), "Kopi Kapal Api");
    typeInto(dialog->findChild<QLineEdit *>("hargaJualField"), "12500");
    auto *stok = dialog->findChild<QLineEdit *>("stokField");
    stok->selectAll();
    typeInto(stok, "4");
    QTest::mouseClick(dialog->findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
    QTRY_VERIFY(env.hasSnack("Sukses", "Barang berhasil disimpan!"));
    QTRY_VERIFY(!t.list->addDialog());
    // The notice of the save's commit has come, and any read it or the save started is done.
    QTRY_VERIFY(std::any_of(notice.cbegin(), notice.cend(), [](const QList<QVariant> &args) {
        return args.at(0).value<PerubahanTabel>().menyentuh({QStringLiteral("table_barang")});
    }));
    QTRY_VERIFY(!t.c()->isLoading.get());
    // The new product, stock 4, passes tab 1 and the "kopi" search, so it is listed with Kopi
    // Susu, and the search and tab stay as they were.
    QCOMPARE(listTitles(t), (QStringList{"Kopi Kapal Api", "Kopi Susu"}));
    QCOMPARE(daftar.count(), 1);
    QCOMPARE(memuat, 0);
    QCOMPARE(search->text(), QString("kopi"));
    QCOMPARE(t.c()->searchCtrl.get(), QString("kopi"));
    QCOMPARE(t.c()->activeTab.get(), 1);
    QCOMPARE(tabs->currentIndex(), 1);
}

void TestProductScreens::addDialogRefusesAMissingNameAndScansACode()
{
    TestEnv env;
    // Puts a controller in the registry for the dialog to use and clears its form first.
    auto *c = Registry::put<ProductController>();
    c->clearForm();
    // Three scanner answers taken in order: a code, no code, and an empty code.
    QList<std::optional<QString>> answers{QString("8991002101"), std::nullopt, QString("")};
    // The fake scanner answers at once, so the checks after each trigger need no waiting.
    AddProductScreen::setScanner(
        [&](QWidget *, std::function<void(std::optional<QString>)> done) { done(answers.takeFirst()); });
    {
        AddProductScreen dialog;
        dialog.show();
        auto *kode = dialog.findChild<QLineEdit *>("kodeField");
        QAction *scan = nullptr;
        // The scan action is found by object name among the code field's actions.
        for (QAction *a : kode->actions())
            if (a->objectName() == "scanAction")
                scan = a;
        QVERIFY(scan);
        scan->trigger();
        QCOMPARE(kode->text(), QString("8991002101"));
        QCOMPARE(c->kodeCtrl.get(), QString("8991002101"));
        scan->trigger(); // left without a code
        QCOMPARE(kode->text(), QString("8991002101"));
        scan->trigger(); // an empty code changes nothing
        QCOMPARE(kode->text(), QString("8991002101"));

        QTest::mouseClick(dialog.findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
        // A missing name gives a warning and writes nothing; the dialog stays open with Simpan
        // enabled.
        QVERIFY(env.hasSnack("Peringatan", "Nama barang wajib diisi!"));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.findChild<QPushButton *>("simpanButton")->isEnabled());
        QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 0);

        // The close button saves nothing and the typed text stays for the list to clear.
        typeInto(dialog.findChild<QLineEdit *>("namaField"), "Teh");
        QTest::mouseClick(dialog.findChild<QToolButton *>("closeButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(count("SELECT COUNT(*) FROM table_barang"), 0);
        QCOMPARE(c->namaCtrl.get(), QString("Teh"));
    }
    // Cleared after the dialog's scope ends, so the fake that captures the local answers list by
    // reference is no longer kept.
    AddProductScreen::setScanner({});
}

void TestProductScreens::addDialogSpecialPriceForAnExtraUnit()
{
    TestEnv env;
    auto *c = Registry::put<ProductController>();
    c->clearForm();
    AddProductScreen dialog;
    dialog.show();
    typeInto(dialog.findChild<QLineEdit *>("namaField"), "Indomie");
    QVERIFY(dialog.findChild<QLabel *>()->isVisible());
    // One extra unit and two special prices; the special prices' unit lists fill through the event
    // loop, hence the waits below.
    QTest::mouseClick(dialog.findChild<QPushButton *>("tambahSatuan"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton *>("tambahKhusus"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton *>("tambahKhusus"), Qt::LeftButton);
    auto *unitName = dialog.findChild<QLineEdit *>("satuanNama");
    typeInto(unitName, " dus ");
    QTRY_COMPARE(dialog.findChildren<QComboBox *>("khususSatuan").size(), 2);
    QComboBox *second = dialog.findChildren<QComboBox *>("khususSatuan").last();
    // Once the unit is named, the second unit list offers PCS and DUS.
    QTRY_COMPARE(second->count(), 2);
    QCOMPARE(second->itemText(1), QString("DUS"));
    second->setFocus();
    // The down arrow moves only the second special price to DUS; the first stays on the base unit
    // PCS.
    QTest::keyClick(second, Qt::Key_Down);
    QCOMPARE(dialog.state().khususItems[1].satuan, QString("DUS"));
    QCOMPARE(dialog.state().khususItems[0].satuan, QString("PCS"));
    // Adds a minimum quantity row, which starts at 0.5.
    QTest::mouseClick(dialog.findChild<QPushButton *>("tambahQty"), Qt::LeftButton);
    QCOMPARE(dialog.findChild<QLineEdit *>("qtyMin")->text(), QString("0.5"));
    QTest::mouseClick(dialog.findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
    QTRY_VERIFY(env.hasSnack("Sukses", "Barang berhasil disimpan!"));
    const QString dus = db().scalar("SELECT id FROM table_kemasan WHERE nama_kemasan = 'DUS'").toString();
    QVERIFY(!dus.isEmpty());
    // The stored special prices are WARUNG, one on DUS and one on the base unit, and only one
    // price row has a minimum quantity of 0.5.
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE tipe_pelanggan = 'WARUNG' AND id_kemasan = ?", {dus}), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE tipe_pelanggan = 'WARUNG' AND id_kemasan IS NULL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM table_harga WHERE min_qty = 0.5"), 1);
}

void TestProductScreens::saveWaitsForTheFileOffTheWindow_data()
{
    // Covers the Simpan of the goods panel and the Simpan of the add dialog.
    QTest::addColumn<bool>("tambah");
    QTest::newRow("Simpan of the goods panel") << false;
    QTest::newRow("Simpan of the add dialog") << true;
}

// Another connection holds the file's write lock while goods are saved: the save and the
// list's reload run off the window's thread, which keeps turning and runs nothing that could
// wait; the list keeps its search text and tab.
void TestProductScreens::saveWaitsForTheFileOffTheWindow()
{
    QFETCH(bool, tambah);
    TestEnv env;
    barang("Kopi Bubuk", 10);
    barang("Kopi Susu", 3);
    barang("Teh Celup", 2);
    ProductTab t;
    // The search "kopi" and the low-stock tab together list only Kopi Susu.
    t.c()->searchCtrl.set("kopi");
    t.c()->changeTab(ProductController::TabStokMenipis);
    QTRY_COMPARE(listTitles(t), QStringList{"Kopi Susu"});

    QPointer<AddProductScreen> dialog;
    QPushButton *simpan = nullptr;
    if (tambah) {
        QTest::mouseClick(t.list->findChild<QPushButton *>("addButton"), Qt::LeftButton);
        dialog = qobject_cast<AddProductScreen *>(t.list->addDialog());
        QVERIFY(dialog);
        typeInto(dialog->findChild<QLineEdit *>("namaField"), "Kopi Tubruk");
        auto *stok = dialog->findChild<QLineEdit *>("stokField");
        stok->selectAll();
        typeInto(stok, "4");
        simpan = dialog->findChild<QPushButton *>("simpanButton");
    } else {
        t.clickRow(0);
        QTRY_VERIFY(t.form());
        t.click("editButton");
        auto *nama = t.inForm<QLineEdit>("namaField");
        nama->selectAll();
        typeInto(nama, "Kopi Susu Sachet");
        simpan = t.form()->findChild<QPushButton *>("simpanButton");
    }
    QVERIFY(simpan);

    // A second connection to the same file; BEGIN IMMEDIATE takes its write lock, so the save has
    // to wait.
    Database lain;
    lain.open(DatabaseHelper::instance().filePath());
    lain.execute("BEGIN IMMEDIATE");
    PemantauGiliran giliran;
    giliran.mulai();
    TanpaTungguDiJendela jaga;
    const qsizetype sebelum = env.snacks.size();
    QTest::mouseClick(simpan, Qt::LeftButton);
    // The wait ends when detak() reaches 10 or a snack appears; the check after requires that no
    // snack appeared, so the save is still waiting rather than reporting a failure.
    QTRY_VERIFY(giliran.detak() >= 10 || env.snacks.size() > sebelum);
    QVERIFY2(env.snacks.size() == sebelum, qPrintable(env.snackTexts().join(QLatin1Char('\n'))));
    // Rolling back releases the lock and lets the waiting save go on.
    lain.execute("ROLLBACK");

    const QString sukses = tambah ? "Barang berhasil disimpan!" : "Perubahan berhasil disimpan";
    // Up to 20 seconds for the save to finish once the lock is gone.
    QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack("Sukses", sukses), 20000);
    // The added Kopi Tubruk, stock 4, passes the search and tab and sorts after Kopi Susu; the
    // edited product shows its new name.
    const QStringList sesudah = tambah ? QStringList{"Kopi Susu", "Kopi Tubruk"} : QStringList{"Kopi Susu Sachet"};
    QTRY_COMPARE(listTitles(t), sesudah);
    QTRY_VERIFY(!t.c()->isLoading.get());
    // The guard built before the click checks what ran on the window's thread in the meantime.
    VERIFY_JENDELA_BERSIH(jaga);
    QCOMPARE(t.c()->searchCtrl.get(), QString("kopi"));
    QCOMPARE(t.c()->activeTab.get(), int(ProductController::TabStokMenipis));
    if (tambah)
        QTRY_VERIFY(!t.list->addDialog());
}

// Creates the application object and runs the case slots in declaration order.
QTEST_MAIN(TestProductScreens)
#include "test_product_screens.moc"
