// Keys as a cashier and a USB scanner send them in the dialogs, and the lists that must follow
// changes made elsewhere (accounts, a client's sale).
#include "../features/pos/test_pos_fixture.h"
#include "../features/pos/test_pos_screen_fixture.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/screens/login_screen.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/member/controllers/member_controller.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/screens/cari_barang_dialog.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/product/controllers/product_controller.h"
#include "features/product/screens/add_product_screen.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

namespace {

// Counts descendants of any widget type that carry this object name; used here to count unit rows.
int rows(QWidget *root, const QString &name)
{
    return int(root->findChildren<QWidget *>(name).size());
}

// Sends the press and release straight to the widget, whatever has focus, and with the autoRepeat
// flag set as given; the QTest key helpers used elsewhere here do not take that flag.
void sendKey(QWidget *to, Qt::Key key, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &release);
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterInTambahBarangMovesOn_data();
    void enterInTambahBarangMovesOn();
    void cariBarangByArrowsAndEnter();
    void heldEnterInTillSearchAddsOnce();
    void loginListsAccountsAddedSince();
    void clientSaleRefreshesCustomersAndKasbon();
};

// One row for each field of the add-product dialog: the code a scanner fills, the name and the
// selling price.
void TestDialogKeys::enterInTambahBarangMovesOn_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("kode (scanner)") << "kodeField";
    QTest::newRow("nama") << "namaField";
    QTest::newRow("harga jual") << "hargaJualField";
}

void TestDialogKeys::enterInTambahBarangMovesOn()
{
    QFETCH(QString, field);
    TestEnv env;
    AddProductScreen dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *edit = dialog.findChild<QLineEdit *>(field);
    QVERIFY2(edit, qPrintable(field));
    edit->setFocus();
    // The unit-row count is taken before typing, so the check below shows that Enter added no row.
    const int satuan = rows(&dialog, QStringLiteral("satuanRow"));
    QTest::keyClicks(edit, QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Return);
    // A second Enter, from the keypad this time, goes to whatever now has focus (or to the dialog
    // if nothing has it). Neither key may add a row, close the dialog or save a product.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Enter);
    QCOMPARE(rows(&dialog, QStringLiteral("satuanRow")), satuan);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.focusWidget() != edit);
    // The product table is still empty, so neither key saved anything.
    QCOMPARE(PosFixture::db().rawQuery(QStringLiteral("SELECT id FROM table_barang")).size(), 0);
}

void TestDialogKeys::cariBarangByArrowsAndEnter()
{
    TestEnv env;
    for (const char *nama : {"Beras Pandan", "Gula Pasir", "Minyak Goreng"})
        PosFixture::barang(PosFixture::uuid(), QString(), QString::fromUtf8(nama), QStringLiteral("PCS"), 5, 1000);
    DaftarBarangSendiri products;
    // The list loads asynchronously; the dialog is opened only after loading finishes, so the
    // model has all three rows.
    QTRY_VERIFY(!products.isLoading.get());
    auto *pembelian = Registry::put<PembelianController>();
    CariBarangDialog dialog(pembelian, &products);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *search = dialog.searchField();
    QCOMPARE(dialog.list()->model()->rowCount(), 3);
    // Down twice, up once: the second row; Enter takes it and closes.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Up);
    // Row 1's id is read from the model before Enter is pressed, because accepting the dialog
    // could change what the model holds.
    const QString expected =
        dialog.list()->model()->index(1, 0).data(BarangListModel::RowMapRole).toMap().value("id").toString();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(pembelian->selectedBarangId.get().value_or(QString()), expected);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Typing narrows the list and Enter takes its first row.
    CariBarangDialog again(pembelian, &products);
    again.show();
    QTest::keyClicks(again.searchField(), QStringLiteral("minyak"));
    QTest::keyClick(again.searchField(), Qt::Key_Enter);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    // The chosen id is resolved back to its name, which proves the narrowed row was the one taken.
    QCOMPARE(PosFixture::db()
                 .rawQuery(QStringLiteral("SELECT nama_barang FROM table_barang WHERE id = ?"),
                           {QVariant(pembelian->selectedBarangId.get().value_or(QString()))})
                 .value(0)
                 .value("nama_barang")
                 .toString(),
             QStringLiteral("Minyak Goreng"));
}

void TestDialogKeys::heldEnterInTillSearchAddsOnce()
{
    TestEnv env;
    PosFixture::kopi(100);
    ShownTill t;
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type(QStringLiteral("KOPI01"));
    // One plain Return, with no repeat flag, adds the product once; its quantity is remembered for
    // the check after the repeats.
    sendKey(t.search(), Qt::Key_Return, false);
    QTRY_COMPARE(t.c->keranjang.get().size(), 1);
    const double qty = t.c->keranjang.get().first().value("qty").toDouble();
    // The held key's repeats change nothing (printable keys flagged as repeats are typed: the
    // till's scanner-key table covers them).
    QTRY_VERIFY(t.searchFocused());
    ShownTill::type(QStringLiteral("KOPI01"));
    // Five Returns flagged as auto-repeat, as from a held key.
    for (int i = 0; i < 5; ++i)
        sendKey(t.search(), Qt::Key_Return, true);
    QTest::qWait(30);
    // The cart still holds one line with the same quantity, and the search text is untouched, so
    // the repeats were ignored rather than handled.
    QCOMPARE(t.c->keranjang.get().size(), 1);
    QCOMPARE(t.c->keranjang.get().first().value("qty").toDouble(), qty);
    QCOMPARE(t.search()->text(), QStringLiteral("KOPI01"));
}

void TestDialogKeys::loginListsAccountsAddedSince()
{
    TestEnv env;
    auto first = std::make_unique<LoginScreen>();
    // The AuthController is taken from the registry after the first screen is built, and its user
    // list is counted before the new account is inserted.
    auto *auth = Registry::find<AuthController>();
    QVERIFY(auth);
    const int before = int(auth->users.get().size());
    PosFixture::db().execute(
        QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, jabatan, "
                       "pin, status_user, hak_akses) VALUES ('u-baru', 't', 'd', 'rina', 'x', 'Rina', "
                       "'KASIR', 'Kasir', 'x', 1, '{}')"));
    // The first screen is destroyed before the second is built, as after a logout or a lock.
    first.reset();
    // The next login screen (after a logout or a lock) lists the new account.
    LoginScreen second;
    // Building the second screen makes the registered controller list exactly one more account,
    // the one inserted directly into the database.
    QCOMPARE(int(Registry::find<AuthController>()->users.get().size()), before + 1);
}

void TestDialogKeys::clientSaleRefreshesCustomersAndKasbon()
{
    TestEnv env;
    // Budi starts with no kasbon and no points, so he is not yet a debtor.
    PosFixture::member(QStringLiteral("0811"), QStringLiteral("Budi"), QStringLiteral("ECER"), 0, 0);
    auto *members = Registry::put<MemberController>();
    auto *kasbon = Registry::put<KasbonController>();
    members->fetchMembers();
    kasbon->fetchDebtors();
    QCOMPARE(kasbon->debtors.get().size(), 0);
    // The master applies a client's credit sale…
    PosFixture::db().execute(QStringLiteral("UPDATE table_member SET kasbon_member = 15000, poin_member = 3"));
    // The callback is installed by FeatureWiring::install inside TestEnv; the test checks it is
    // set before calling it.
    QVERIFY(LanRoutes::saatTransaksiClientMasuk());
    // Called with one entry whose second field is Budi's number "0811"; the other fields are left
    // empty.
    LanRoutes::saatTransaksiClientMasuk()({{QString(), QStringLiteral("0811"), {}}});
    // …and both open lists show the new figures.
    QTRY_COMPARE(kasbon->debtors.get().size(), 1);
    QTRY_COMPARE(members->members.get().value(0).value("poin_member").toInt(), 3);
}

QTEST_MAIN(TestDialogKeys)
#include "test_dialog_keys.moc"
