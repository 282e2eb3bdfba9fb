/*
 * Tests the purchase entry screen: choosing goods in the CariBarangDialog modal, typing quantity
 * and price, adding and removing cart lines, and saving, which raises stock. They also cover
 * navigation from a tab and from a pushed page, and that pages share one PembelianController cart.
 * The pick helper drives the modal dialog from a polling timer while the click that opened it is
 * blocked. The last test shows that goods with a saved purchase line cannot be deleted through
 * ProductController.
 */
#include "core/database/database_helper.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/screens/cari_barang_dialog.h"
#include "features/pembelian/screens/pembelian_screen.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/product/controllers/product_controller.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/currency_line_edit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QCoroTask>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

void barang(const QString &id, const QString &nama, double stok, double modal)
{
    // Bound parameters fill id, kode_item (the same as id), name, stock and harga_modal. The unit
    // is always PCS.
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal) VALUES (?, 'T', 'D', ?, ?, 'PCS', ?, ?)"),
                 {id, id, nama, stok, modal});
}

// Polls every 5 ms until a modal QDialog is active, then stops the timer and schedules its
// deletion before calling fn. fn therefore runs at most once, even if it spins the event loop
// itself. The timer has no parent, so deleteLater is what frees it.
void whenDialog(const std::function<void(QDialog *)> &fn)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(dlg);
        }
    });
    timer->start();
}

QStringList texts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

struct Picker {
    // Fields the pick helper fills in: the dialog title, whether the search field had focus, the
    // goods names listed after typing, and the empty-state text. done is set last, so the caller
    // knows the callback has finished.
    QString title;
    bool focused = false;
    QStringList rows;
    QString emptyText;
    bool done = false;
};

// Opens the goods picker, types `search`, notes what it lists and taps row `tap` (-1: "Tutup").
Picker pick(PembelianScreen &s, const QString &search, int tap)
{
    Picker seen;
    whenDialog([&](QDialog *dlg) {
        seen.title = dlg->windowTitle();
        auto *field = dlg->findChild<QLineEdit *>("cariBarang");
        seen.focused = dlg->focusWidget() == field; // the widget that holds the focus while the dialog is active
        // Waits until the dialog has finished loading before typing, so the search runs against
        // the loaded goods. The lambda confines QTRY_VERIFY's early return on failure to this
        // wait.
        [&] { QTRY_VERIFY(!qobject_cast<CariBarangDialog *>(dlg)->memuat()); }();
        QTest::keyClicks(field, search);
        auto *list = dlg->findChild<QListView *>("daftarCariBarang");
        // Names come from the row map behind each model row, not from the displayed text.
        for (int r = 0; r < list->model()->rowCount(); ++r)
            seen.rows
                << list->model()->index(r, 0).data(BarangListModel::RowMapRole).toMap().value("nama_barang").toString();
        // When nothing matches, the list is hidden and the stacked widget's current page is a
        // QLabel with the empty-state text.
        if (!list->isVisible())
            seen.emptyText = qobject_cast<QLabel *>(dlg->findChild<QStackedWidget *>()->currentWidget())->text();
        // A tap clicks the center of the row's visual rectangle in the viewport; a negative tap
        // closes the dialog with Tutup instead.
        if (tap >= 0)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(tap, 0)).center());
        else
            QTest::mouseClick(dlg->findChild<QPushButton *>("tombolTutup"), Qt::LeftButton);
        seen.done = true;
    });
    QTest::mouseClick(s.pemilih(), Qt::LeftButton);
    // QTRY_VERIFY expands to a bare return on failure, which cannot compile in a function
    // returning Picker, hence the immediately called lambda.
    [&] { QTRY_VERIFY(seen.done); }();
    return seen;
}

} // namespace

class TestPembelianScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickingFillsTheLabelAndPrice();
    void pickerSaysWhenNothingMatches();
    void addingAndRemovingLines();
    void warningFromTheButton();
    void savingEmptiesTheCart();
    void pagesShareOneCart();
    void historyButtonAndBackArrow();
    void goodsWithAPurchaseLineCannotBeDeleted();
};

void TestPembelianScreen::pickingFillsTheLabelAndPrice()
{
    TestEnv env;
    barang("B1", "Gula Pasir", 10, 12500);
    barang("B2", "Kopi", 2.5, 3000);
    PembelianScreen s;
    s.resize(700, 800);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QCOMPARE(s.labelPemilih(), QStringLiteral("Ketuk untuk cari barang..."));

    const Picker seen = pick(s, "GULA", 0);
    QCOMPARE(seen.title, QStringLiteral("Cari Barang / Restock"));
    QVERIFY(seen.focused);
    QCOMPARE(seen.rows, QStringList{"Gula Pasir"});
    // Choosing goods shows the name with its stock and unit, and fills the price field with
    // harga_modal, grouped as "12.500".
    QVERIFY(texts(&s).contains("Gula Pasir (Stok: 10 PCS)"));
    QCOMPARE(s.hargaField()->text(), QStringLiteral("12.500"));
    // The controller keeps the last query typed after the dialog closes.
    QCOMPARE(Registry::find<PembelianController>()->searchQuery.get(), QStringLiteral("GULA"));

    // Reopening starts from an empty search.
    const Picker again = pick(s, "", 1);
    // An empty search lists both goods; tap 1 chooses Kopi, whose stock 2.5 keeps its decimal.
    QCOMPARE(again.rows, (QStringList{"Gula Pasir", "Kopi"}));
    QCOMPARE(s.labelPemilih(), QStringLiteral("Kopi (Stok: 2.5 PCS)"));
}

void TestPembelianScreen::pickerSaysWhenNothingMatches()
{
    TestEnv env;
    barang("B1", "Gula", 10, 12500);
    PembelianScreen s;
    s.show();
    // Closing with Tutup after a search with no matches leaves the picker label at its default.
    const Picker seen = pick(s, "teh", -1);
    QVERIFY(seen.rows.isEmpty());
    QCOMPARE(seen.emptyText, QStringLiteral("Barang tidak ditemukan"));
    QCOMPARE(s.labelPemilih(), QStringLiteral("Ketuk untuk cari barang..."));
}

void TestPembelianScreen::addingAndRemovingLines()
{
    TestEnv env;
    barang("B1", "Gula", 10, 12500);
    barang("B2", "Kopi", 1, 3000);
    PembelianScreen s;
    s.resize(700, 800);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(texts(s.keranjangArea()).contains("Belum ada item dalam daftar faktur"));

    pick(s, "", 0);
    QTest::keyClicks(s.qtyField(), "1000");
    // The quantity field groups digits as they are typed ("1.000"), while the cart stores the
    // plain number 1000.
    QCOMPARE(s.qtyField()->text(), QStringLiteral("1.000"));
    QTest::mouseClick(s.tombolTambah(), Qt::LeftButton);
    auto *c = Registry::find<PembelianController>();
    QCOMPARE(c->keranjang.get().size(), 1);
    QCOMPARE(c->keranjang.get().first().value("qty").toDouble(), 1000.0);
    // After a line is added, the quantity, price and picker are reset for the next line.
    QVERIFY(s.qtyField()->text().isEmpty());
    QVERIFY(s.hargaField()->text().isEmpty());
    QCOMPARE(s.labelPemilih(), QStringLiteral("Ketuk untuk cari barang..."));
    QVERIFY(texts(s.keranjangArea()).contains("1000 PCS x Rp 12.500"));
    // The subtotal is 1000 x 12500 = 12500000, shown as "Rp 12.500.000".
    QVERIFY(texts(s.keranjangArea()).contains("Rp 12.500.000"));

    pick(s, "kopi", 0);
    QTest::keyClicks(s.qtyField(), "2");
    // Selecting all first makes the typed price replace the 3000 filled in from harga_modal.
    s.hargaField()->selectAll();
    QTest::keyClicks(s.hargaField(), "3500");
    QTest::keyClick(s.hargaField(), Qt::Key_Return); // Enter adds the line too
    QCOMPARE(c->keranjang.get().size(), 2);
    // Total: 12500000 + 2 x 3500 = 12507000.
    QCOMPARE(s.totalLabel()->text(), QStringLiteral("Rp 12.507.000"));

    // There is one delete button per cart line, in cart order.
    const QList<QToolButton *> bins = s.keranjangArea()->findChildren<QToolButton *>("tombolHapus");
    QCOMPARE(bins.size(), 2);
    QTest::mouseClick(bins[0], Qt::LeftButton);
    // QTRY_COMPARE allows the removal to land after the click returns. Removing the first line
    // leaves Kopi, with 2 x 3500 = 7000.
    QTRY_COMPARE(c->keranjang.get().size(), 1);
    QCOMPARE(c->keranjang.get().first().value("nama_barang").toString(), QStringLiteral("Kopi"));
    QCOMPARE(s.totalLabel()->text(), QStringLiteral("Rp 7.000"));
}

void TestPembelianScreen::warningFromTheButton()
{
    TestEnv env;
    PembelianScreen s;
    s.show();
    QTest::mouseClick(s.tombolTambah(), Qt::LeftButton);
    // Adding with no goods chosen shows only a warning snack.
    QVERIFY(env.hasSnack("Peringatan", "Pilih barang terlebih dahulu!"));
}

void TestPembelianScreen::savingEmptiesTheCart()
{
    TestEnv env;
    barang("B1", "Gula", 10, 12500);
    // The navigation stack holds only MainLayout, and the asTab option makes this page a tab
    // rather than a pushed page.
    env.nav.stack = QStringList{"MainLayout"};
    PembelianScreen s(QVariantMap{{"asTab", true}});
    s.show();
    pick(s, "", 0);
    QTest::keyClicks(s.qtyField(), "5");
    QTest::mouseClick(s.tombolTambah(), Qt::LeftButton);
    QVERIFY(s.tombolSimpan()->isEnabled());
    QTest::mouseClick(s.tombolSimpan(), Qt::LeftButton);
    // Written off the window's thread: the button waits meanwhile, so a second click saves nothing.
    QVERIFY(!s.tombolSimpan()->isEnabled());
    QTest::mouseClick(s.tombolSimpan(), Qt::LeftButton);
    QTRY_VERIFY(!Registry::find<PembelianController>()->isLoading.get());

    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_pembelian_header").toInt(), 1);
    // The stock rises from 10 by the 5 bought to 15.
    QCOMPARE(db().scalar("SELECT stok FROM table_barang").toDouble(), 15.0);
    QVERIFY(env.hasSnack("Sukses", "Pembelian berhasil disimpan & log stok tercatat!"));
    QVERIFY(texts(s.keranjangArea()).contains("Belum ada item dalam daftar faktur"));
    QCOMPARE(s.totalLabel()->text(), QStringLiteral("Rp 0"));
    QVERIFY(s.tombolSimpan()->isEnabled());
    QCOMPARE(s.tombolSimpan()->text(), QStringLiteral("SIMPAN FAKTUR PEMBELIAN"));
    QVERIFY(env.nav.calls.isEmpty()); // the tab stays
    // The goods list shows the raised stock.
    QTRY_COMPARE(s.daftarBarang()->daftarBarang.value(0, "stok").toDouble(), 15.0);
    QCOMPARE(s.labelPemilih(), QStringLiteral("Ketuk untuk cari barang..."));
}

void TestPembelianScreen::pagesShareOneCart()
{
    TestEnv env;
    barang("B1", "Gula", 10, 12500);
    // The tab is created first and kept alive while a second, pushed page is built and destroyed.
    // It is deleted before env goes out of scope.
    auto *tab = new PembelianScreen(QVariantMap{{"asTab", true}});
    tab->show();
    pick(*tab, "", 0);
    QTest::keyClicks(tab->qtyField(), "3");
    QTest::mouseClick(tab->tombolTambah(), Qt::LeftButton);
    {
        PembelianScreen pushed;
        pushed.show();
        QVERIFY(texts(pushed.keranjangArea()).contains("Gula"));
        // The pushed page shows the tab's line, with 3 x 12500 = 37500, so both pages use the one
        // registered controller.
        QCOMPARE(pushed.totalLabel()->text(), QStringLiteral("Rp 37.500"));
    }
    // Closing the pushed page keeps the cart of the tab.
    QCOMPARE(Registry::find<PembelianController>()->keranjang.get().size(), 1);
    delete tab;
}

void TestPembelianScreen::historyButtonAndBackArrow()
{
    TestEnv env;
    PembelianScreen tab(QVariantMap{{"asTab", true}});
    QTest::mouseClick(tab.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    // On a tab the back arrow does nothing. The history button pushes the history screen by name.
    QVERIFY(env.nav.calls.isEmpty());
    auto *history = tab.findChild<QToolButton *>("tombolRiwayat");
    QCOMPARE(history->toolTip(), QStringLiteral("Riwayat Pembelian"));
    QTest::mouseClick(history, Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls[0].op, QStringLiteral("push"));
    QCOMPARE(env.nav.calls[0].screen, QStringLiteral("PembelianHistoryScreen"));

    PembelianScreen pushed;
    // On a pushed page the same back arrow pops.
    QTest::mouseClick(pushed.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 2);
    QCOMPARE(env.nav.calls[1].op, QStringLiteral("pop"));
}

void TestPembelianScreen::goodsWithAPurchaseLineCannotBeDeleted()
{
    TestEnv env;
    barang("B1", "Gula", 10, 12500);
    PembelianScreen s;
    s.show();
    pick(s, "", 0);
    QTest::keyClicks(s.qtyField(), "1");
    QTest::mouseClick(s.tombolTambah(), Qt::LeftButton);
    QTest::mouseClick(s.tombolSimpan(), Qt::LeftButton);
    // Waits for the save to finish, so the purchase line exists before the deletion is tried.
    QTRY_VERIFY(!Registry::find<PembelianController>()->isLoading.get());
    // Registry::put supplies the ProductController, and QCoro::waitFor runs deleteBarang to
    // completion. It returns false, and afterwards both the goods row and its purchase line are
    // still there.
    QVERIFY(!QCoro::waitFor(Registry::put<ProductController>()->deleteBarang("B1")));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_barang").toInt(), 1);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_pembelian_detail").toInt(), 1);
}

QTEST_MAIN(TestPembelianScreen)
#include "test_pembelian_screen.moc"
