/*
 * Tests PembelianHistoryScreen: its static text helpers for dates, line names and quantity times
 * price, and its switch between a desktop table and a mobile list of cards. The switch happens
 * between widths 800 and 801. The tests also cover the detail dialog, the expandable cards and how
 * the screen's lifetime matches the registration of PembelianHistoryController. The screen holds a
 * QStackedWidget whose current page is the active form, and the tests find widgets inside it by
 * object name. Rows are seeded before the screen is built, so each screen shows them as soon as it
 * appears.
 */
#include "core/database/database_helper.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/controllers/pembelian_history_controller.h"
#include "features/pembelian/screens/pembelian_history_screen.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

void isiRiwayat()
{
    PembelianController::initTable(db());
    db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                 "VALUES ('B1', 'T', 'D', 'B1', 'Beras', 'KG'), ('B2', 'T', 'D', 'B2', 'Telur', 'PCS')");
    // Here the older invoice is inserted first, the reverse of the controller test, so the
    // screen's newest-first order cannot come from insertion order either.
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-1', '2026-01-05T09:07:00.000', 50000), "
                 "('PB-2', '2026-02-01T09:00:00.000', 47500)");
    db().execute("PRAGMA foreign_keys = OFF");
    // PB-1's only line totals 3 x 12500 = 37500, yet its header says 50000. The card expects "Rp
    // 50.000", which shows that the screen displays the stored header total, not a sum of the
    // lines.
    db().execute("INSERT INTO table_pembelian_detail (no_faktur, id_barang, qty, harga_beli, subtotal) VALUES "
                 "('PB-1', 'B2', 3, 12500, 37500), ('PB-2', 'B1', 2.5, 15000, 37500), "
                 "('PB-2', 'GONE', 1, 10000, 10000)");
    db().execute("PRAGMA foreign_keys = ON");
}

QStringList labelTexts(QWidget *w)
{
    // findChildren searches all descendants, so nested labels are collected too, and empty labels
    // are skipped.
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

QWidget *current(PembelianHistoryScreen &s)
{
    // findChild returns the first QStackedWidget found, and the code assumes one exists; a null
    // result would crash here.
    return s.findChild<QStackedWidget *>()->currentWidget();
}

} // namespace

class TestPembelianHistoryScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateText_data();
    void dateText();
    void lineTexts();
    void noPurchasesShowsTheEmptyText();
    void formFollowsTheWidth_data();
    void formFollowsTheWidth();
    void detailDialogListsTheLines();
    void narrowCardsExpandToTheirLines();
    void controllerLivesWithThePage();
};

void TestPembelianHistoryScreen::dateText_data()
{
    QTest::addColumn<QVariant>("tanggal");
    QTest::addColumn<QString>("text");
    // Fractional seconds are parsed whether they have three or six digits. Text that is not a date
    // comes back unchanged, and a null value becomes "-".
    QTest::newRow("iso") << QVariant("2026-01-05T09:07:00.000") << "05 Jan 2026, 09:07";
    QTest::newRow("micro") << QVariant("2026-12-31T23:59:59.123456") << "31 Dec 2026, 23:59";
    QTest::newRow("not a date") << QVariant("kemarin") << "kemarin";
    QTest::newRow("nothing") << QVariant() << "-";
}

void TestPembelianHistoryScreen::dateText()
{
    QFETCH(QVariant, tanggal);
    QFETCH(QString, text);
    QCOMPARE(PembelianHistoryScreen::parseTanggal(tanggal), text);
}

void TestPembelianHistoryScreen::lineTexts()
{
    // Quantities drop a trailing ".0" (10.0 gives "10", 2.5 stays "2.5"), and prices use dots as
    // thousands separators.
    const QVariantMap kg{{"qty", 2.5}, {"satuan_dasar", "KG"}, {"harga_beli", 12500.0}, {"nama_barang", "Beras"}};
    QCOMPARE(PembelianHistoryScreen::qtyHargaBaris(kg), QStringLiteral("2.5 KG x Rp 12.500"));
    const QVariantMap pcs{{"qty", 10.0}, {"satuan_dasar", "PCS"}, {"harga_beli", 5000.0}};
    QCOMPARE(PembelianHistoryScreen::qtyHargaBaris(pcs), QStringLiteral("10 PCS x Rp 5.000"));
    const QVariantMap gone{
        {"qty", 3.0}, {"satuan_dasar", QVariant()}, {"harga_beli", QVariant()}, {"nama_barang", QVariant()}};
    // A null name gives "Barang Terhapus". A null unit leaves nothing between the two spaces,
    // hence "3  x", and a null price shows as Rp 0.
    QCOMPARE(PembelianHistoryScreen::namaBaris(gone), QStringLiteral("Barang Terhapus"));
    QCOMPARE(PembelianHistoryScreen::qtyHargaBaris(gone), QStringLiteral("3  x Rp 0"));
    QCOMPARE(PembelianHistoryScreen::namaBaris(kg), QStringLiteral("Beras"));
}

void TestPembelianHistoryScreen::noPurchasesShowsTheEmptyText()
{
    TestEnv env;
    PembelianController::initTable(db());
    PembelianHistoryScreen s;
    s.resize(1200, 700);
    s.show();
    QVERIFY(labelTexts(current(s)).contains("Belum ada riwayat pembelian."));
}

void TestPembelianHistoryScreen::formFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    // 800 still counts as mobile; the desktop form starts at 801.
    QTest::newRow("600") << 600 << false;
    QTest::newRow("800") << 800 << false;
    QTest::newRow("801") << 801 << true;
}

void TestPembelianHistoryScreen::formFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, desktop);
    TestEnv env;
    isiRiwayat();
    PembelianHistoryScreen s;
    s.resize(width, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QCOMPARE(s.isDesktopLayout(), desktop);
    QCOMPARE(s.findChild<QStackedWidget *>()->width(), width); // neither form holds the page wider
    QWidget *page = current(s);
    if (desktop) {
        // The desktop table's columns are invoice number, date and total, and column 3 holds a
        // Detail button.
        auto *t = page->findChild<QTableWidget *>("tabelRiwayat");
        QVERIFY(t);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("PB-2")); // newest first
        QCOMPARE(t->item(1, 1)->text(), QStringLiteral("05 Jan 2026, 09:07"));
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("Rp 47.500"));
    } else {
        QCOMPARE(page->objectName(), QStringLiteral("riwayatMobile"));
        // In the mobile form each invoice is a QPushButton named kepalaFaktur, and its labels show
        // the number, the date and the total.
        const QList<QPushButton *> tiles = page->findChildren<QPushButton *>("kepalaFaktur");
        QCOMPARE(tiles.size(), 2);
        QVERIFY(labelTexts(tiles[0]).contains("PB-2"));
        QVERIFY(labelTexts(tiles[1]).contains("05 Jan 2026, 09:07"));
        QVERIFY(labelTexts(tiles[1]).contains("Rp 50.000"));
    }
}

void TestPembelianHistoryScreen::detailDialogListsTheLines()
{
    TestEnv env;
    isiRiwayat();
    PembelianHistoryScreen s;
    s.resize(1200, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    auto *t = current(s)->findChild<QTableWidget *>("tabelRiwayat");
    auto *detail = qobject_cast<QPushButton *>(t->cellWidget(0, 3));
    QVERIFY(detail);
    QCOMPARE(detail->text(), QStringLiteral("Detail"));

    QStringList seen;
    // The click on Detail blocks inside the modal dialog's event loop, so this zero-delay timer
    // runs while the dialog is open. It records the title, each row as name|qty x price|subtotal,
    // and the total, then closes the dialog so the click returns. If no modal dialog is active it
    // does nothing, and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen << dlg->windowTitle();
        auto *rows = dlg->findChild<QTableWidget *>("tabelRincian");
        for (int r = 0; r < rows->rowCount(); ++r)
            seen << rows->item(r, 0)->text() + "|" + rows->item(r, 1)->text() + "|" + rows->item(r, 2)->text();
        seen << dlg->findChild<QLabel *>("totalRincian")->text();
        QTest::mouseClick(dlg->findChild<QToolButton *>("tombolTutup"), Qt::LeftButton);
    });
    QTest::mouseClick(detail, Qt::LeftButton);
    // The line for the deleted goods shows "Barang Terhapus" but keeps its own price and subtotal.
    QCOMPARE(seen, (QStringList{"Rincian Faktur: PB-2", "Beras|2.5 KG x Rp 15.000|Rp 37.500",
                                "Barang Terhapus|1  x Rp 10.000|Rp 10.000", "Total: Rp 47.500"}));
}

void TestPembelianHistoryScreen::narrowCardsExpandToTheirLines()
{
    TestEnv env;
    isiRiwayat();
    PembelianHistoryScreen s;
    s.resize(500, 800);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const QList<QPushButton *> tiles = current(s)->findChildren<QPushButton *>("kepalaFaktur");
    // Each card's parent also holds a hidden rincianFaktur widget with that invoice's lines.
    // tiles[1] is the older invoice, PB-1, with its single Telur line.
    QWidget *lines = tiles[1]->parentWidget()->findChild<QWidget *>("rincianFaktur");
    QVERIFY(!lines->isVisible());
    // Each click on the card toggles its lines: the first shows them, the second hides them again.
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    QVERIFY(lines->isVisible());
    QVERIFY(labelTexts(lines).contains("Telur"));
    QVERIFY(labelTexts(lines).contains("3 PCS x Rp 12.500"));
    QVERIFY(labelTexts(lines).contains("Rp 37.500"));
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    QVERIFY(!lines->isVisible());
}

void TestPembelianHistoryScreen::controllerLivesWithThePage()
{
    TestEnv env;
    isiRiwayat();
    {
        PembelianHistoryScreen s;
        // The screen registers the controller when it is constructed, even before it is shown.
        QVERIFY(Registry::isRegistered<PembelianHistoryController>());
        QTest::mouseClick(s.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
        QCOMPARE(env.nav.calls.size(), 1);
        QCOMPARE(env.nav.calls.first().op, QStringLiteral("pop"));
    }
    // Destroying the screen unregisters the controller. The row inserted next then shows up only
    // because a new screen builds a new controller, which loads all three invoices.
    QVERIFY(!Registry::isRegistered<PembelianHistoryController>());
    db().execute("INSERT INTO table_pembelian_header VALUES ('PB-3', '2026-03-01T09:00:00.000', 1)");
    PembelianHistoryScreen again;
    QCOMPARE(Registry::find<PembelianHistoryController>()->daftarFaktur.get().size(), 3);
}

// This test needs a full QApplication for widgets, unlike the GUI-less main of the controller
// test.
QTEST_MAIN(TestPembelianHistoryScreen)
#include "test_pembelian_history_screen.moc"
