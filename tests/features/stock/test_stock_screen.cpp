/*
 * Drives StockScreen as a user would: goods rows are inserted with SQL, the screen is shown, and
 * the tests wait for its list, which is loaded off the window's thread, before acting. The adjust
 * dialog is modal and its exec blocks the click that opens it, so hitung arms whenDialog first; a
 * polling timer then reads the dialog's texts, types the count and presses its buttons. The tests
 * check the card texts, search filtering with its empty page and clear action, the dialog's texts,
 * the stock and ledger written, rejected input that keeps the dialog open, clicks that miss the
 * button, and the back arrow's navigation call.
 */
#include "core/database/database_helper.h"
#include "features/product/controllers/product_controller.h"
#include "features/stock/controllers/stock_controller.h"
#include "features/stock/screens/stock_screen.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

// A null name is stored as an empty string rather than NULL; the category defaults to a null
// QVariant, which stores NULL.
void barang(const QString &id, const QVariant &nama, const QVariant &stok, const QVariant &kategori = {})
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "kategori, satuan_dasar, stok) VALUES (?, 'T', 'D', ?, ?, ?, 'PCS', ?)"),
                 {id, id, nama.isNull() ? QVariant(QString()) : nama, kategori, stok});
}

// Runs `fn` on the next modal dialog once it is open.
void whenDialog(const std::function<void(QDialog *)> &fn)
{
    // The timer has no parent and polls every 5 ms for the active modal widget. It is stopped and
    // scheduled for deletion before fn runs, so fn can spin nested event loops without the timer
    // firing again.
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

QStringList shownNames(StockScreen &s)
{
    QStringList out;
    auto *m = s.list()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data(BarangListModel::RowMapRole).toMap().value("nama_barang").toString();
    return out;
}

QWidget *body(StockScreen &s)
{
    // The screen's stacked widget switches between the list and an empty-state label.
    return s.findChild<QStackedWidget *>()->currentWidget();
}

// What hitung saw in the dialog, read before it acted: the window title, the goods label, the
// field's prefilled text and the "Stok Fisik" caption. stillOpen tells whether Simpan left the
// dialog up, and done tells when the callback has finished.
struct Opened {
    QString title, barang, field, caption;
    bool stillOpen = false;
    bool done = false;
};

// Clicks the adjust button of `row`, types `count` into the dialog and presses "Simpan".
Opened hitung(StockScreen &s, int row, const QString &count, bool cancelAfter = false)
{
    Opened seen;
    whenDialog([&](QDialog *dlg) {
        seen.title = dlg->windowTitle();
        seen.barang = dlg->findChild<QLabel *>("labelBarang")->text();
        auto *field = dlg->findChild<QLineEdit *>("stokFisik");
        seen.field = field->text();
        for (QLabel *l : dlg->findChildren<QLabel *>())
            if (l->text().startsWith("Stok Fisik"))
                seen.caption = l->text();
        // Selecting all and pressing Backspace clears the prefilled stock, so the typed text
        // replaces it instead of being appended.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, count);
        QTest::mouseClick(dlg->findChild<QPushButton *>("tombolSimpan"), Qt::LeftButton);
        // Read right after Simpan: the dialog closes only on an accepted count.
        seen.stillOpen = dlg->isVisible();
        // A dialog that stayed open is cancelled when asked, otherwise it would stay modal and
        // block the rest of the test.
        if (dlg->isVisible() && cancelAfter)
            QTest::mouseClick(dlg->findChild<QPushButton *>("tombolBatal"), Qt::LeftButton);
        seen.done = true;
    });
    // tombolPos gives the adjust button's position for the row in viewport coordinates.
    QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, s.tombolPos(row));
    // Wrapped in a lambda because QTRY_VERIFY returns from the enclosing function on failure, and
    // hitung returns a value.
    [&] { QTRY_VERIFY(seen.done); }();
    // Lets the events queued by closing the dialog run before the caller checks anything.
    QTest::qWait(0);
    return seen;
}

} // namespace

class TestStockScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardTexts();
    void searchFiltersByName();
    void countingThroughTheDialog_data();
    void countingThroughTheDialog();
    void badCountKeepsTheDialog();
    void clickOutsideTheButtonOpensNothing();
    void backArrowClosesOnlyAPushedPage();
};

void TestStockScreen::cardTexts()
{
    // Whole numbers show without decimals, 2.5 keeps its fraction, a null stock shows as 0, and a
    // null category shows as Umum.
    QCOMPARE(StockScreen::labelStok({{"stok", 12.0}, {"satuan_dasar", "PCS"}}), QStringLiteral("12 PCS"));
    QCOMPARE(StockScreen::labelStok({{"stok", 2.5}, {"satuan_dasar", "KG"}}), QStringLiteral("2.5 KG"));
    QCOMPARE(StockScreen::labelStok({{"stok", QVariant()}, {"satuan_dasar", "PCS"}}), QStringLiteral("0 PCS"));
    QCOMPARE(StockScreen::subjudul({{"kategori", "Minuman"}}), QStringLiteral("Kategori: Minuman"));
    QCOMPARE(StockScreen::subjudul({{"kategori", QVariant()}}), QStringLiteral("Kategori: Umum"));
}

void TestStockScreen::searchFiltersByName()
{
    TestEnv env;
    barang("B1", "Kopi KAPAL API", 3);
    barang("B2", "Gula", 1);
    // The row with a null name still counts among the three shown.
    barang("B3", QVariant(), 1);
    StockScreen s;
    s.resize(600, 700);
    s.show();
    QTRY_COMPARE(shownNames(s).size(), 3); // its own list, read off the window's thread

    // Matching ignores case ("kapal" finds "KAPAL") and is applied at once, so no QTRY is needed.
    QTest::keyClicks(s.searchField(), "kapal");
    QCOMPARE(shownNames(s), QStringList{"Kopi KAPAL API"});
    auto *clear = s.searchField()->findChild<QAction *>("hapusCari");
    QVERIFY(clear->isVisible());

    // The text is now "kapalzz", which matches nothing, so the body switches to the label named
    // "kosong".
    QTest::keyClicks(s.searchField(), "zz");
    QCOMPARE(body(s)->objectName(), QStringLiteral("kosong"));
    QCOMPARE(qobject_cast<QLabel *>(body(s))->text(), QStringLiteral("Barang tidak ditemukan."));

    // Clearing empties the text, hides the action again and brings back the full list as the body.
    clear->trigger();
    QVERIFY(s.searchField()->text().isEmpty());
    QVERIFY(!clear->isVisible());
    QCOMPARE(shownNames(s).size(), 3);
    QCOMPARE(body(s), s.list());
}

void TestStockScreen::countingThroughTheDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stok");
    QTest::addColumn<QString>("keterangan");
    // Each row starts from a stored stock of 10; a comma-decimal entry is read as 2.5, which is
    // below 10 and so is a minus adjustment.
    QTest::newRow("minus") << "7" << 7.0 << "Penyesuaian Minus (Hilang/Rusak)";
    QTest::newRow("plus") << "12" << 12.0 << "Penyesuaian Plus (Ditemukan)";
    QTest::newRow("comma") << "2,5" << 2.5 << "Penyesuaian Minus (Hilang/Rusak)";
}

void TestStockScreen::countingThroughTheDialog()
{
    QFETCH(QString, typed);
    QFETCH(double, stok);
    QFETCH(QString, keterangan);
    TestEnv env;
    barang("B1", "Beras", 10.0);
    StockScreen s;
    s.resize(600, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_COMPARE(s.list()->model()->rowCount(), 1);

    const Opened seen = hitung(s, 0, typed);
    QCOMPARE(seen.title, QStringLiteral("Penyesuaian Stok"));
    QCOMPARE(seen.barang, QStringLiteral("Barang: Beras"));
    QCOMPARE(seen.caption, QStringLiteral("Stok Fisik Terbaru (PCS)"));
    // The field opens prefilled with the current stock, shown without decimals.
    QCOMPARE(seen.field, QStringLiteral("10"));
    QVERIFY(!seen.stillOpen);

    // Written off the window's thread.
    QTRY_VERIFY(env.hasSnack("Sukses", "Stok disesuaikan dan diaudit!"));
    QCOMPARE(db().scalar("SELECT stok FROM table_barang").toDouble(), stok);
    QCOMPARE(db().scalar("SELECT keterangan FROM table_riwayat_stok").toString(), keterangan);
    // The list reloads with the new stock (read off the window's thread).
    QTRY_COMPARE(s.list()->model()->index(0, 0).data(BarangListModel::RowMapRole).toMap().value("stok").toDouble(), stok);
}

void TestStockScreen::badCountKeepsTheDialog()
{
    TestEnv env;
    barang("B1", "Beras", 10.0);
    StockScreen s;
    s.resize(600, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_COMPARE(s.list()->model()->rowCount(), 1);
    // Both letters and empty text are rejected with the dialog kept open; snacks are cleared each
    // round so hasSnack checks only the current round.
    for (const QString &bad : {QStringLiteral("abc"), QString()}) {
        env.snacks.clear();
        const Opened seen = hitung(s, 0, bad, true);
        QVERIFY(seen.stillOpen);
        QVERIFY(env.hasSnack("Peringatan", "Format stok tidak valid!"));
        QCOMPARE(env.snacks.last().tone, Tone::Orange);
    }
    QCOMPARE(db().scalar("SELECT stok FROM table_barang").toDouble(), 10.0);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_stok").toInt(), 0);

    // The same count as stored: nothing written.
    env.snacks.clear();
    // 10 equals the stored stock, so the dialog closes but nothing is written.
    hitung(s, 0, "10");
    QTRY_VERIFY(env.hasSnack("Info", "Tidak ada perubahan stok."));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_stok").toInt(), 0);
}

void TestStockScreen::clickOutsideTheButtonOpensNothing()
{
    TestEnv env;
    barang("B1", "Beras", 10.0);
    StockScreen s;
    s.resize(600, 700);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_COMPARE(s.list()->model()->rowCount(), 1);
    const QRect card = s.list()->visualRect(s.list()->model()->index(0, 0));
    // Clicks 30 px in from the card's left edge, away from the adjust button; the short wait gives
    // a dialog time to open if the click had opened one.
    QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, QPoint(card.left() + 30, card.center().y()));
    QTest::qWait(20);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestStockScreen::backArrowClosesOnlyAPushedPage()
{
    TestEnv env;
    // With asTab set, the back arrow makes no navigation call; a screen built without it pops
    // itself through the navigator.
    StockScreen tab(QVariantMap{{"asTab", true}});
    QTest::mouseClick(tab.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QVERIFY(env.nav.calls.isEmpty());
    StockScreen pushed;
    QTest::mouseClick(pushed.findChild<QToolButton *>("tombolKembali"), Qt::LeftButton);
    QCOMPARE(env.nav.calls.size(), 1);
    QCOMPARE(env.nav.calls.first().op, QStringLiteral("pop"));
}

// A full QApplication is needed because widgets are shown.
QTEST_MAIN(TestStockScreen)
#include "test_stock_screen.moc"
