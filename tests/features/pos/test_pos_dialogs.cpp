/*
 * Drives the till's member-search, quantity and payment dialogs on a shown till, using real key
 * presses and mouse clicks. Each test builds a fresh TestEnv and ShownTill, adds goods with
 * tambah, opens a dialog, and checks both the widgets and the state behind them: the cart, the
 * selected member, the point fields and the checkouts the till records. Before any focus check,
 * the window concerned is activated with aktif. cleanup closes any dialog a failed check left
 * open, so the next row does not wait on it.
 */
#include "core/money/money.h"
#include "features/pos/screens/pos_member_dialog.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/pos_qty_dialog.h"
#include "test_env.h"
#include "test_pos_screen_fixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace PosFixture;

namespace {
// A window a check looks into is activated and waited for first: offscreen, a loaded machine
// grants the activation late, and a control's focus counts only in the active window.
bool aktif(QWidget *w)
{
    // Focus and activation belong to the top-level window, so a child widget is resolved to it
    // first.
    QWidget *win = w->window();
    QApplication::setActiveWindow(win);
    // False when the window is not active within QTest's default timeout; callers wrap it in
    // QVERIFY so the test stops there.
    return QTest::qWaitForWindowActive(win);
}

// After a dialog closes, the field the till chose is its window's focus child (offscreen the
// till's window is not activated again by itself).
bool searchIsWindowFocus(const ShownTill &t)
{
    // This reads the window's own focus child rather than QApplication::focusWidget, because that
    // one stays empty until the window is active again.
    return t.search()->window()->focusWidget() == t.search();
}

void stok()
{
    // KOPI01 lines cost 1000 a unit in these tests: qtyDialogSaves expects subtotal = qty * 1000,
    // and the bill shows Rp 1.000.
    kopi(100);
    barang("b-beras", "BRS", "beras", "KG", 100);
    harga("b-beras", {}, "ECER", 12000);
}

// Adds `qty` of the goods with this code through the till's own keys.
void tambah(ShownTill &t, const QString &kode, const QString &qty = "1")
{
    // QVERIFY returns from this void helper on failure, so the caller goes on with nothing added
    // and fails at its own next check.
    QVERIFY(aktif(t.screen.get()));
    QTRY_VERIFY(t.searchFocused());
    // The quantity is set before the code is typed, because the Return that adds the line reads
    // the Qty field.
    t.qty()->setText(qty);
    ShownTill::type(kode);
    ShownTill::key(Qt::Key_Return);
    // The till hands focus back to the search after adding, and the next helper call relies on
    // that.
    QTRY_VERIFY(t.searchFocused());
}

PosPaymentDialog *bukaBayar(ShownTill &t)
{
    // Returns nullptr rather than failing, so each test's QVERIFY(d) reports the missing dialog.
    if (!aktif(t.screen.get()) || !QTest::qWaitFor([&] { return t.searchFocused(); }))
        return nullptr;
    // End, sent to whatever holds focus (the search), opens the payment dialog; the dialog is then
    // found as a child of the screen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    auto *d = t.screen->findChild<PosPaymentDialog *>();
    return d;
}

bool tampil(QWidget *root, const char *name)
{
    auto *w = root->findChild<QWidget *>(QString::fromLatin1(name));
    // False both for a missing widget and for one hidden directly or through a hidden ancestor.
    return w && w->isVisible();
}

QString teksDari(QWidget *root, const char *name)
{
    // Labels are tried before push buttons, because some checked texts, such as potongButton, sit
    // on buttons.
    if (auto *l = root->findChild<QLabel *>(QString::fromLatin1(name)))
        return l->text();
    if (auto *b = root->findChild<QPushButton *>(QString::fromLatin1(name)))
        return b->text();
    // The sentinel makes a missing widget fail the comparison visibly instead of dereferencing
    // null.
    return QStringLiteral("<none>");
}

void klik(QWidget *root, const char *name)
{
    auto *b = root->findChild<QAbstractButton *>(QString::fromLatin1(name));
    // The name is the failure message. A hidden button is refused as well, since a real user could
    // not click it.
    QVERIFY2(b && b->isVisible(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}
} // namespace

class TestPosDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failed check leaves no dialog behind for the next row to wait on.
    void cleanup()
    {
        // QtTest calls cleanup after every test function and data row, passed or failed.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->done(QDialog::Rejected);
        // Lets the rejected dialogs finish closing before the next row starts.
        QTest::qWait(0);
    }
    // member search
    void memberDialogStartsEmptyAndSearches();
    void memberDialogArrowsAndEnterChoose();
    void memberDialogEscKeepsCustomer();
    void memberDialogClickOnCardChooses();
    // quantity
    void qtyDialogInitialText_data();
    void qtyDialogInitialText();
    void qtyDialogSaves_data();
    void qtyDialogSaves();
    void qtyDialogCancel();
    // payment
    void currencyFormatter_data();
    void currencyFormatter();
    void paymentOpensFresh();
    void paymentNothingTyped();
    void paymentExactAmount();
    void paymentRepayCreditFromChange_data();
    void paymentRepayCreditFromChange();
    void paymentWalkInSeesNoCustomerBoxes();
    void paymentPointsToZeroEnterPostsPaid();
    void paymentCreditSaleButton();
    void paymentCloseButtonPostsNothing();
};

// ---------------------------------------------------------------- member search

void TestPosDialogs::memberDialogStartsEmptyAndSearches()
{
    TestEnv env;
    for (int i = 0; i < 7; ++i)
        member(QString("0812%1").arg(i), QString("Pelanggan %1").arg(i), "ECER");
    member("0777", "Budi", "ECER");
    ShownTill t;
    // Stale search text and results are planted so the opening dialog can be shown to clear them
    // (checked just below).
    t.c->memberSearchController.set("lama");
    t.c->searchMember("Pel");
    QVERIFY(aktif(t.screen.get()));
    QTRY_VERIFY(t.searchFocused());
    ShownTill::key(Qt::Key_F12);
    auto *d = t.screen->findChild<PosMemberDialog *>();
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    QVERIFY(d->field()->text().isEmpty());
    QVERIFY(t.c->memberResults.get().isEmpty());
    QVERIFY(t.c->memberSearchController.get().isEmpty());
    bool hint = false;
    for (auto *l : d->findChildren<QLabel *>())
        hint = hint || (l->text() == "Ketik untuk mencari..." && l->isVisible());
    QVERIFY(hint);
    ShownTill::type("08");
    // Seven of the eight members match "08", yet five rows come back, so the result list is held
    // to five.
    QCOMPARE(t.c->memberResults.get().size(), 5);
    QTRY_COMPARE(d->findChildren<QFrame *>("memberCard").size(), 5);
    d->field()->clear();
    QVERIFY(t.c->memberResults.get().isEmpty());
    // Rejected directly; Esc and outside clicks are covered in memberDialogEscKeepsCustomer.
    d->done(QDialog::Rejected);
}

void TestPosDialogs::memberDialogArrowsAndEnterChoose()
{
    TestEnv env;
    stok();
    member("0811", "Andi", "WARUNG");
    member("0812", "Anton", "WARUNG");
    member("0813", "Anisa", "GROSIR");
    ShownTill t;
    tambah(t, "KOPI01");
    // Point use is switched on before choosing a member, to prove that choosing one resets it
    // (checked after Return).
    t.c->pakaiPoin.set(true);
    t.c->poinDitukarController.set("9");
    ShownTill::key(Qt::Key_F12);
    auto *d = t.screen->findChild<PosMemberDialog *>();
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    // Return with an empty result list must neither choose nor close.
    ShownTill::key(Qt::Key_Return); // no rows: nothing, the dialog stays
    QVERIFY(d->isVisible());
    ShownTill::type("An");
    QCOMPARE(t.c->memberResults.get().size(), 3);
    ShownTill::key(Qt::Key_Up);
    // Up on the first row stays at 0; four Downs from 0 stop at 2, the last of three rows; one Up
    // then gives 1.
    QCOMPARE(d->highlight(), 0);
    for (int i = 0; i < 4; ++i)
        ShownTill::key(Qt::Key_Down);
    QCOMPARE(d->highlight(), 2);
    ShownTill::key(Qt::Key_Up);
    QCOMPARE(d->highlight(), 1);
    const QString expected = t.c->memberResults.get()[1].value("no_wa").toString();
    // The dialog may be deleted when it closes, so the QPointer turns null instead of dangling;
    // both null and hidden count as closed.
    QPointer<PosMemberDialog> guard(d);
    ShownTill::key(Qt::Key_Return);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(t.c->selectedMember.get().value("no_wa").toString(), expected);
    QVERIFY(!t.c->pakaiPoin.get());
    QVERIFY(t.c->poinDitukarController.get().isEmpty());
    // The line added at the ECER level is re-priced to 900 once a WARUNG member is chosen.
    QCOMPARE(t.c->keranjang.get()[0].value("harga_jual").toDouble(), 900.0); // re-priced for WARUNG
    QTRY_VERIFY(searchIsWindowFocus(t));
}

void TestPosDialogs::memberDialogEscKeepsCustomer()
{
    TestEnv env;
    member("0811", "Andi", "WARUNG");
    ShownTill t;
    t.c->selectMember(memberRow("0811"));
    QVERIFY(aktif(t.screen.get()));
    QTRY_VERIFY(t.searchFocused());
    ShownTill::key(Qt::Key_F12);
    auto *d = t.screen->findChild<PosMemberDialog *>();
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    // Text typed without choosing a row must not touch the member already selected.
    ShownTill::type("xyz");
    QPointer<PosMemberDialog> guard(d);
    ShownTill::key(Qt::Key_Escape);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(t.c->selectedMember.get().value("no_wa").toString(), QString("0811"));
    QTRY_VERIFY(searchIsWindowFocus(t));

    // A click outside the dialog closes it the same way.
    QTRY_VERIFY(!guard); // the closed dialog is gone
    QVERIFY(aktif(t.screen.get()));
    QTRY_VERIFY(t.searchFocused());
    ShownTill::key(Qt::Key_F12);
    d = t.screen->findChild<PosMemberDialog *>();
    QVERIFY(d && aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    guard = d;
    // (5, 5) in the till's own window lies outside the dialog; the click must close it and keep
    // member 0811.
    QTest::mouseClick(t.screen->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(t.c->selectedMember.get().value("no_wa").toString(), QString("0811"));
    QTRY_VERIFY(searchIsWindowFocus(t));
}

void TestPosDialogs::memberDialogClickOnCardChooses()
{
    TestEnv env;
    member("0811", "Andi", "ECER");
    member("0822", "Budi", "ECER");
    ShownTill t;
    QVERIFY(aktif(t.screen.get()));
    QTRY_VERIFY(t.searchFocused());
    // The person-search button of the input row opens it too.
    auto *open = t.screen->findChild<QToolButton *>("memberButton");
    // The button is clicked while the search has focus, the same start state the F12 tests use.
    QTest::mouseClick(open, Qt::LeftButton);
    auto *d = t.screen->findChild<PosMemberDialog *>();
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    ShownTill::type("08");
    QTRY_COMPARE(d->findChildren<QFrame *>("memberCard").size(), 2);
    QFrame *second = nullptr;
    for (auto *f : d->findChildren<QFrame *>("memberCard"))
        if (f->property("row").toInt() == 1)
            second = f;
    QVERIFY(second);
    const QString expected = t.c->memberResults.get()[1].value("no_wa").toString();
    QTest::mouseClick(second, Qt::LeftButton);
    // Compared right after the click: choosing happens on the click itself, not after a later
    // event.
    QCOMPARE(t.c->selectedMember.get().value("no_wa").toString(), expected);
    QTRY_VERIFY(searchIsWindowFocus(t));
}

// ---------------------------------------------------------------- quantity

void TestPosDialogs::qtyDialogInitialText_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << "2" << "2";
    // The text is expected exactly as typed: "2" shows no decimals, and "2.5" keeps its fraction.
    QTest::newRow("decimal") << "2.5" << "2.5";
}

void TestPosDialogs::qtyDialogInitialText()
{
    QFETCH(QString, qty);
    QFETCH(QString, text);
    TestEnv env;
    stok();
    // Allowing fractions for b-kopi lets the "2.5" row be added at all.
    pecahan("b-kopi");
    ShownTill t;
    tambah(t, "KOPI01", qty);
    QTableWidget *cart = t.screen->cartTable();
    // The centre of column 1 of the first cart line, in viewport coordinates as mouse events on a
    // table need.
    const QPoint at = cart->visualItemRect(cart->item(0, 1)).center();
    QTest::mouseClick(cart->viewport(), Qt::LeftButton, {}, at); // a single click does nothing to the line
    QVERIFY(!t.screen->findChild<PosQtyDialog *>());
    QTest::mouseDClick(cart->viewport(), Qt::LeftButton, {}, at);
    auto *d = t.screen->findChild<PosQtyDialog *>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Ubah Jumlah: Kopi Kapal"));
    QCOMPARE(d->findChild<QLabel *>("qtyLabel")->text(), QString("Jumlah (PCS)"));
    QCOMPARE(d->field()->text(), text);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    // The whole quantity starts selected, so the first typed key replaces it; qtyDialogSaves
    // relies on this.
    QCOMPARE(d->field()->selectedText(), text);
    d->done(QDialog::Rejected);
}

void TestPosDialogs::qtyDialogSaves_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byWeight");
    // 0 = line removed, -1 = refused as no quantity, -2 = refused as a fraction, -3 = refused as
    // more than a line can hold
    QTest::addColumn<double>("qty");
    // The dialog reads a quantity as the Qty field does, and holds it to the same fraction rule.
    struct Row {
        const char *typed;
        // byWeight is the expected result when fractions are allowed; whole is the expected result
        // when only whole quantities are.
        double byWeight, whole;
    };
    // "1,5" is 1.5 by weight but refused as a fraction when whole only; "1.000" is 1 and "100000"
    // is the largest accepted; "100000,5" and "100001" are refused as too big in both modes.
    const Row rows[] = {{"1,5", 1.5, -2},
                        {"0.5", 0.5, -2},
                        {"1.000", 1, 1},
                        {"2,0", 2, 2},
                        {" 7 ", 7, 7},
                        {"0", 0, 0},
                        {"abc", -1, -1},
                        {"", -1, -1},
                        {"-3", -1, -1},
                        {"-0,5", -1, -1},
                        {"1,2,3", -1, -1},
                        {"1.000,5", -1, -1},
                        {"1e2", -1, -1},
                        {"100000", 100000, 100000},
                        {"100000,5", -3, -3},
                        {"100001", -3, -3},
                        {"8993333000011", -3, -3}};
    for (const Row &r : rows) {
        // Each Row gives two data rows, one per mode, named by the typed text.
        QTest::newRow(qPrintable(QString("'%1', by weight").arg(r.typed))) << r.typed << true << r.byWeight;
        QTest::newRow(qPrintable(QString("'%1', whole only").arg(r.typed))) << r.typed << false << r.whole;
    }
}

void TestPosDialogs::qtyDialogSaves()
{
    QFETCH(QString, typed);
    QFETCH(bool, byWeight);
    QFETCH(double, qty);
    TestEnv env;
    stok();
    if (byWeight)
        pecahan("b-kopi");
    ShownTill t;
    tambah(t, "KOPI01", "2");
    t.screen->_tampilkanDialogUbahQty(0);
    auto *d = t.screen->findChild<PosQtyDialog *>();
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    if (typed.isEmpty())
        ShownTill::key(Qt::Key_Backspace);
    else
        ShownTill::type(typed); // replaces the selected old quantity
    ShownTill::key(Qt::Key_Return);
    // Negative expected values are refusal codes, not quantities, so the snack text is picked from
    // them.
    if (qty < 0) {
        // Refused: the line keeps its quantity, the dialog stays open with the typed text.
        QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), 2.0);
        QVERIFY(env.hasSnack(qty == -1   ? "Jumlah Tidak Valid"
                             : qty == -2 ? "Jumlah Harus Bulat"
                                         : "Jumlah Terlalu Besar"));
        // The same dialog is still the screen's child, so a refusal neither closes nor reopens it.
        QCOMPARE(t.screen->findChild<PosQtyDialog *>(), d);
        QCOMPARE(d->field()->text(), typed);
        d->done(QDialog::Rejected);
        return;
    }
    // A quantity of 0 removes the line, so the cart is empty instead of holding a zero line.
    if (qty == 0) {
        QVERIFY(t.c->keranjang.get().isEmpty());
    } else {
        QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), qty);
        QCOMPARE(t.c->keranjang.get()[0].value("subtotal").toDouble(), qty * 1000);
    }
    // The next key is for the search, and nothing of the dialog is left in Qty.
    QTRY_VERIFY(searchIsWindowFocus(t));
    // The till's Qty field is back at "1", and the typed text did not leak into it.
    QCOMPARE(t.qty()->text(), QString("1"));
}

void TestPosDialogs::qtyDialogCancel()
{
    TestEnv env;
    stok();
    ShownTill t;
    tambah(t, "KOPI01", "2");
    t.screen->_tampilkanDialogUbahQty(0);
    auto *d = t.screen->findChild<PosQtyDialog *>();
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    ShownTill::type("9");
    // klik checks that the button is visible before clicking, so this also checks the cancel
    // button is shown.
    klik(d, "batalButton");
    QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), 2.0);
    QTRY_VERIFY(searchIsWindowFocus(t));
    QCOMPARE(t.qty()->text(), QString("1"));
    // Waits for the old dialog to be deleted, so the findChild below cannot return it.
    QTRY_VERIFY(!t.screen->findChild<PosQtyDialog *>()); // the closed dialog is gone

    // Saved with the button.
    t.screen->_tampilkanDialogUbahQty(0);
    d = t.screen->findChild<PosQtyDialog *>();
    QVERIFY(d && aktif(d));
    QTRY_VERIFY(d->field()->hasFocus());
    ShownTill::type("4");
    klik(d, "simpanButton");
    QCOMPARE(t.c->keranjang.get()[0].value("qty").toDouble(), 4.0);
}

// ---------------------------------------------------------------- payment

void TestPosDialogs::currencyFormatter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("grouping") << "10000" << "10.000";
    QTest::newRow("letters dropped") << "12a5b00" << "12.500";
    QTest::newRow("only letters") << "abc" << "";
    QTest::newRow("leading zeros") << "007" << "7";
    QTest::newRow("zero") << "0" << "0";
    // Only digits survive: "12.500,75" loses both separators and becomes 1250075, shown as
    // "1.250.075".
    QTest::newRow("decimal comma digits kept") << "12.500,75" << "1.250.075";
}

void TestPosDialogs::currencyFormatter()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // format is a static call, so this data-driven test needs no till or dialog.
    QCOMPARE(PosCurrencyFormatter::format(typed, "9"), shown);
}

void TestPosDialogs::paymentOpensFresh()
{
    TestEnv env;
    stok();
    // Stored point rules of 25000 and 50 are expected to replace the 10000 set in memory below
    // once the dialog opens.
    db().execute("UPDATE table_pengaturan SET kelipatan_poin = 25000, nilai_tukar_poin = 50");
    ShownTill t;
    tambah(t, "KOPI01");
    // Leftover payment and point values must all be cleared by the opening.
    t.c->bayarController.set("5.000");
    t.c->pakaiPoin.set(true);
    t.c->poinDitukarController.set("3");
    t.c->kelipatanPoin = 10000; // the stored rule is read again at opening
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(d->isModal());
    QVERIFY(t.c->bayarController.get().isEmpty());
    QVERIFY(!t.c->pakaiPoin.get());
    QVERIFY(t.c->poinDitukarController.get().isEmpty());
    QCOMPARE(t.c->kelipatanPoin, 25000.0);
    QCOMPARE(t.c->nilaiTukarPoin, 50.0);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    // Typing digit by digit regroups them; the amount follows.
    for (const char *digit : {"1", "0", "0", "0", "0"})
        ShownTill::type(QString::fromLatin1(digit));
    QCOMPARE(d->bayarField()->text(), QString("10.000"));
    // 6 is the length of "10.000", so the cursor stays at the end after regrouping inserts the
    // dot.
    QCOMPARE(d->bayarField()->cursorPosition(), 6);
    QCOMPARE(d->uangDiterima(), 10000.0);
    QCOMPARE(t.c->bayarController.get(), QString("10.000"));
    // Esc does not close it.
    ShownTill::key(Qt::Key_Escape);
    QVERIFY(d->isVisible());
    // Only the close button shuts the dialog, as Esc was just refused.
    klik(d, "closeButton");
}

void TestPosDialogs::paymentNothingTyped()
{
    TestEnv env;
    stok();
    ShownTill t;
    tambah(t, "KOPI01");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    // With no amount typed there is no change box and no paid or repay buttons; only the credit
    // button is shown.
    QVERIFY(!tampil(d, "kembalianBox"));
    QVERIFY(!tampil(d, "lunasButton"));
    QVERIFY(!tampil(d, "potongButton"));
    QVERIFY(tampil(d, "kasbonButton"));
    QCOMPARE(teksDari(d, "tagihanLabel"), QString("Rp 1.000"));
    // Return with nothing typed posts no checkout.
    ShownTill::key(Qt::Key_Return);
    QVERIFY(d->isVisible());
    QVERIFY(t.checkouts.isEmpty());
    // Pasted letters keep only the digits.
    d->bayarField()->selectAll();
    QTest::keyClicks(d->bayarField(), "5a0b0");
    QCOMPARE(d->bayarField()->text(), QString("500"));
    // 500 paid on a 1000 bill leaves 500 short, shown as going to credit.
    QCOMPARE(teksDari(d, "kembalianLabel"), QString("Kurang (Masuk Kasbon): Rp 500"));
    klik(d, "closeButton");
}

void TestPosDialogs::paymentExactAmount()
{
    TestEnv env;
    stok();
    member("0811", "Andi", "ECER", 0, 4000);
    ShownTill t;
    t.c->selectMember(memberRow("0811"));
    tambah(t, "BRS");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    // Exactly the 12000 bill, so the change is 0.
    ShownTill::type("12000");
    QVERIFY(tampil(d, "kembalianBox"));
    QCOMPARE(teksDari(d, "kembalianLabel"), QString("Kembalian: Rp 0"));
    QVERIFY(tampil(d, "lunasButton"));
    // This member has debt (the 4000 passed as member's fifth argument), but there is no change to
    // repay it from, so the repay button is hidden.
    QVERIFY(!tampil(d, "potongButton")); // no change to repay credit from
    QVERIFY(!tampil(d, "kasbonButton"));
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.checkouts.size(), 1);
    QCOMPARE(t.checkouts[0].isKasbon, false);
    QCOMPARE(t.checkouts[0].potongKasbon, 0.0);
    QCOMPARE(t.checkouts[0].bayar, 12000.0);
    // The formatted text is kept after posting, because the checkout reads the amount from it.
    QCOMPARE(t.c->bayarController.get(), QString("12.000")); // the checkout reads it again
    // After a checkout, focus goes to the Qty field, not to the search as it does after the member
    // and quantity dialogs.
    QTRY_VERIFY(t.qtyIsWindowFocus());
}

void TestPosDialogs::paymentRepayCreditFromChange_data()
{
    QTest::addColumn<double>("hutang");
    QTest::addColumn<QString>("tombol");
    QTest::addColumn<double>("potong");
    QTest::newRow("owes less than the change") << 5000.0 << "POTONG KASBON DARI KEMBALIAN (Rp 5.000)" << 5000.0;
    // 20000 paid on 12000 gives 8000 change. A 5000 debt is repaid whole, while a 20000 debt is
    // repaid only up to the 8000 change.
    QTest::newRow("owes more than the change") << 20000.0 << "POTONG KASBON DARI KEMBALIAN (Rp 8.000)" << 8000.0;
}

void TestPosDialogs::paymentRepayCreditFromChange()
{
    QFETCH(double, hutang);
    QFETCH(QString, tombol);
    QFETCH(double, potong);
    TestEnv env;
    stok();
    member("0811", "Andi", "ECER", 0, hutang);
    ShownTill t;
    t.c->selectMember(memberRow("0811"));
    tambah(t, "BRS");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    QVERIFY(tampil(d, "kreditBox"));
    QCOMPARE(teksDari(d, "kreditJumlah"), "Hutang/Kasbon Saat Ini: " + Money::formatRupiah(hutang));
    ShownTill::type("20000");
    QCOMPARE(teksDari(d, "kembalianLabel"), QString("Kembalian: Rp 8.000"));
    QVERIFY(tampil(d, "lunasButton"));
    QVERIFY(tampil(d, "potongButton"));
    QCOMPARE(teksDari(d, "potongButton"), tombol);
    klik(d, "potongButton");
    QCOMPARE(t.checkouts.size(), 1);
    QCOMPARE(t.checkouts[0].isKasbon, false);
    QCOMPARE(t.checkouts[0].potongKasbon, potong);
    // A repay checkout closes the dialog just as the paid button does.
    QVERIFY(!d->isVisible());
}

void TestPosDialogs::paymentWalkInSeesNoCustomerBoxes()
{
    TestEnv env;
    stok();
    ShownTill t;
    tambah(t, "BRS");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    ShownTill::type("20000");
    // With no member selected, neither the credit box nor the point box is shown, even with change
    // to spare.
    QVERIFY(!tampil(d, "kreditBox"));
    QVERIFY(!tampil(d, "poinBox"));
    QVERIFY(!tampil(d, "potongButton"));
    QVERIFY(tampil(d, "lunasButton"));
    klik(d, "lunasButton");
    QCOMPARE(t.checkouts.size(), 1);
    QCOMPARE(t.checkouts[0].isKasbon, false);
}

void TestPosDialogs::paymentPointsToZeroEnterPostsPaid()
{
    TestEnv env;
    stok();
    // Here the member's fourth argument is the point balance, which the placeholder below shows as
    // the 500 maximum.
    member("0811", "Andi", "ECER", 500, 0);
    ShownTill t;
    t.c->selectMember(memberRow("0811"));
    tambah(t, "BRS"); // 12.000 at 100 a point: 120 points bring it to 0
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    QVERIFY(tampil(d, "poinBox"));
    auto *sw = d->findChild<QCheckBox *>("poinSwitch");
    // Clicks 8 pixels in from the left at mid-height, inside the checkbox's hit area, so the click
    // toggles it.
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(8, sw->height() / 2));
    QVERIFY(t.c->pakaiPoin.get());
    auto *poin = d->findChild<QLineEdit *>("poinField");
    QVERIFY(poin->isVisible());
    QCOMPARE(poin->placeholderText(), QString("Maks: 500"));
    QTest::keyClicks(poin, "300");
    // 300 typed but 120 used: at 100 a point, 120 points cover the whole 12000, and no more are
    // taken.
    QCOMPARE(t.c->poinDitukar(), 120);
    QCOMPARE(teksDari(d, "tukarLabel"), QString("- Rp 12.000"));
    QCOMPARE(teksDari(d, "tagihanLabel"), QString("Rp 0"));
    // Typing into the point field moved focus away, so it is moved back before Return is sent to
    // the amount field.
    d->bayarField()->setFocus();
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    // Return posts a paid sale here even though nothing was typed, because the bill is already 0.
    ShownTill::key(Qt::Key_Return);
    QCOMPARE(t.checkouts.size(), 1);
    QCOMPARE(t.checkouts[0].isKasbon, false);
    QCOMPARE(t.checkouts[0].pakaiPoin, true);
    QCOMPARE(t.checkouts[0].poinDitukar, 120);
    QCOMPARE(t.checkouts[0].grandTotal, 0.0);
}

void TestPosDialogs::paymentCreditSaleButton()
{
    TestEnv env;
    stok();
    ShownTill t;
    tambah(t, "BRS");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    ShownTill::type("5000");
    // 5000 paid on 12000 leaves 7000 short.
    QCOMPARE(teksDari(d, "kembalianLabel"), QString("Kurang (Masuk Kasbon): Rp 7.000"));
    ShownTill::key(Qt::Key_Return); // Enter never posts a credit sale
    QVERIFY(t.checkouts.isEmpty());
    // Offered to a walk-in customer too: the checkout refuses it.
    klik(d, "kasbonButton");
    QCOMPARE(t.checkouts.size(), 1);
    QCOMPARE(t.checkouts[0].isKasbon, true);
    QCOMPARE(t.checkouts[0].potongKasbon, 0.0);
    // The amount paid is recorded along with the credit flag, so the 7000 shortfall is the part
    // left to credit.
    QCOMPARE(t.checkouts[0].bayar, 5000.0);
}

void TestPosDialogs::paymentCloseButtonPostsNothing()
{
    TestEnv env;
    stok();
    ShownTill t;
    tambah(t, "BRS");
    auto *d = bukaBayar(t);
    QVERIFY(d);
    QVERIFY(aktif(d));
    QTRY_VERIFY(d->bayarField()->hasFocus());
    ShownTill::type("3000");
    // Closing with an amount typed posts nothing and leaves the cart as it was.
    klik(d, "closeButton");
    QVERIFY(t.checkouts.isEmpty());
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->bayarController.get(), QString("3.000")); // left as typed until the next opening
    // Focus lands on Qty after closing, just as after a posted checkout.
    QTRY_VERIFY(t.qtyIsWindowFocus());
}

// Creates the application object that the widget tests need and runs every private slot, with
// cleanup after each one.
QTEST_MAIN(TestPosDialogs)
#include "test_pos_dialogs.moc"
