/*
 * Builds each named screen case for the layout and picture tests and turns a shown case into one
 * picture. show() maps a case name to a builder that seeds the registry controllers, the database
 * rows and the session preferences, builds the screen or dialog, shows it at the given size
 * through LayoutCheck and drives it with QTest input. Every builder returns a Shown holding the
 * widget to check, the widget beneath it, the options that say which areas may scroll or what must
 * stay in view, and a keep pointer that owns every object the case made. withMessage wraps a case
 * so a snack bar is drawn over it, and picture() stacks the widget beneath, the case's widget and
 * that message into a single pixmap.
 */
#include "screen_cases.h"

#include "../features/pos/test_pos_fixture.h"
#include "../features/shift/test_shift_fixture.h"
#include "app/screen_catalog.h"
#include "ui/screen_factories.h"
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/session_helper.h"
#include "features/auth/screens/login_screen.h"
#include "features/lan_client/screens/lan_client_panel.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/dashboard/screens/main_sidebar.h"
#include "features/history/controllers/history_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "features/product/controllers/product_controller.h"
#include "features/product/screens/add_product_screen.h"
#include "features/product/screens/aturan_bentrok_dialog.h"
#include "features/product/screens/product_right_panel.h"
#include "features/report/controllers/reports_controller.h"
#include "features/report/screens/report_share_dialog.h"
#include "features/shift/screens/buka_shift_dialog.h"
#include "features/shift/screens/shift_hasil_dialog.h"
#include "features/shift/screens/shift_views.h"
#include "features/shift/screens/tutup_shift_dialog.h"
#include "features/user/screens/user_management_dialog.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/kasbon/screens/kasbon_screen.h"
#include "features/member/controllers/member_controller.h"
#include "features/member/screens/member_add_dialog.h"
#include "features/pos/controllers/receipt_service.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_dialogs.h"
#include "features/shift/screens/shift_terblokir_dialog.h"
#include "core/printing/pdf_roll.h"
#include "ui/snackbar_host.h"
#include "ui/widget_dialogs.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace ScreenCases {

namespace {

// Turns a UTF-8 C string into a QString; every literal goes through it so non-ASCII text, such as
// the ellipsis in the backup progress text, keeps its characters.
QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// Four rounds of posted events and processing, so events posted by the handlers of earlier events
// (a layout queued by a show, a model reset) are handled as well, then a 30 ms wait so short
// timers can fire, then one last pass for what those timers posted.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QTest::qWait(30);
    QApplication::processEvents();
}

// One cart row as a map; subtotal is harga times qty, so the defaults give 16500 x 2 = 33000. Row
// 0 gets a long product name, every other row a numbered one taken from i + 1, and the id is built
// from i.
QVariantMap cartLine(int i, double harga = 16500, double qty = 2)
{
    const QString nama = i == 0 ? k("Gula Pasir Gulaku Premium 1 Kg") : k("Barang Contoh Nomor %1").arg(i + 1);
    return {{k("id_barang"), k("g-%1").arg(i)},
            {k("id_kemasan"), QVariant()},
            {k("nama_barang"), nama},
            {k("satuan"), k("PCS")},
            {k("faktor_konversi"), 1.0},
            {k("harga_jual"), harga},
            {k("qty"), qty},
            {k("subtotal"), harga * qty},
            {k("harga_modal_dasar"), 12000.0}};
}

// A plain window standing for the main window beneath a dialog.
std::shared_ptr<QWidget> backdrop(const QSize &size)
{
    // A shared_ptr so the same object can serve as a Shown's keep as well as its widget beneath.
    auto w = std::make_shared<QWidget>();
    // Without WA_StyledBackground a plain QWidget does not paint the background rule from its
    // style sheet.
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setObjectName(QStringLiteral("backdrop"));
    // The object-name selector keeps the grey background on this widget only, not on the labels
    // and dialogs later made as its children.
    w->setStyleSheet(QStringLiteral("QWidget#backdrop { background: #F5F5F5; }"));
    LayoutCheck::showOn(w.get(), size);
    return w;
}

// Owns the till screen for a case; the destructor first empties the static transaction hook set in
// till(), so later cases do not start with it, and then destroys the screen.
struct Till {
    std::unique_ptr<PosDesktopScreen> screen;
    ~Till()
    {
        PosDesktopScreen::setEksekusiTransaksi({});
        screen.reset();
    }
};

std::shared_ptr<Till> till(const QSize &size, int lines, double harga = 16500)
{
    auto t = std::make_shared<Till>();
    auto *c = Registry::put<PosController>();
    // A hook whose lambda ignores both its arguments, so a payment confirmed on the screen leads
    // nowhere during a case.
    PosDesktopScreen::setEksekusiTransaksi([](PosDesktopScreen *, const PilihanBayar &) {});
    t->screen = std::make_unique<PosDesktopScreen>(true);
    LayoutCheck::showOn(t->screen.get(), size);
    // Lines arrive after the screen is up, as they do at the till.
    QList<QVariantMap> cart;
    for (int i = 0; i < lines; ++i)
        cart << (harga == 16500 ? cartLine(i) : cartLine(i, harga, 1));
    // With zero lines the cart is not set at all, so the screen shows whatever the controller held
    // when it was built.
    if (lines > 0)
        c->keranjang.set(cart);
    settle();
    return t;
}

// The till on its own; the cart table is allowed to scroll, since twenty rows overflow it.
Shown tillCase(const QSize &size, int lines, double harga = 16500)
{
    auto t = till(size, lines, harga);
    // The screen is both the window and the widget beneath, so picture() draws it only once.
    Shown s{t->screen.get(), t->screen.get(), {}, t};
    s.options.scrollsOnPurpose << t->screen->cartTable();
    return s;
}

enum class Bayar { Umum, MemberKasbon, Poin };

// Sets the payment settings and the member on the controller before till() builds the screen, then
// opens the payment dialog and types an amount.
Shown paymentCase(const QSize &size, Bayar mode)
{
    auto *c = Registry::put<PosController>();
    // Point settings are written to the settings table before the dialog is opened, so the dialog
    // finds them there when it opens.
    PosFixture::db().execute(k("UPDATE table_pengaturan SET kelipatan_poin = 10000, nilai_tukar_poin = 100"));
    if (mode == Bayar::MemberKasbon)
        c->selectedMember.set({{k("id"), k("m-1")},
                               {k("no_wa"), k("081234567890")},
                               {k("nama_member"), k("Budi Santoso")},
                               {k("kategori_member"), k("UMUM")},
                               {k("poin_member"), 0},
                               {k("kasbon_member"), 25000.0}});
    if (mode == Bayar::Poin)
        c->selectedMember.set({{k("id"), k("m-2")},
                               {k("no_wa"), k("081234567891")},
                               {k("nama_member"), k("Siti Aminah")},
                               {k("kategori_member"), k("UMUM")},
                               {k("poin_member"), 500},
                               {k("kasbon_member"), 0.0}});
    auto t = till(size, 1);
    // End on the focused widget opens the payment dialog; with no widget in focus the key goes to
    // the screen itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : t->screen.get(), Qt::Key_End);
    settle();
    auto *d = t->screen->findChild<PosPaymentDialog *>();
    // If End opened no dialog the case is an empty Shown, and the till is released with the local
    // t.
    if (!d)
        return {};
    if (mode == Bayar::Poin)
        d->findChild<QCheckBox *>(k("poinSwitch"))->setChecked(true);
    settle();
    // The cart is one row of 33000, so 50000 is paid in the plain case and 100000 in the member
    // cases.
    QTest::keyClicks(d->bayarField(), mode == Bayar::Umum ? k("50000") : k("100000"));
    settle();
    return Shown{d, t->screen.get(), {}, t};
}

// Arguments for the sale popup that add up: row 0 is 16500 x 2 = 33000 and row 1 is 4500 x 2 =
// 9000, so the grand total is 42000 and 50000 paid leaves 8000 change.
SuccessPopupArgs popupArgs()
{
    SuccessPopupArgs a;
    a.noFaktur = k("TRX-1765800000000");
    a.lines = {cartLine(0), cartLine(1, 4500)};
    a.profil = {{k("nama_toko"), k("Toko Sembako Berkah Jaya")},
                {k("alamat_toko"), k("Jl. Melati No. 3, Kebayoran Baru")},
                {k("telp_toko"), k("081234567890")},
                {k("pesan_struk"), k("Terima kasih atas kunjungan Anda")},
                {k("ukuran_printer"), k("58")}};
    a.namaKasir = k("Sari");
    a.grandTotal = 42000;
    a.bayar = 50000;
    return a;
}

// Keeps a dialog and the window beneath it together; the destructor deletes the dialog first,
// because the dialog is a Qt child of under, and deleting under first would delete the dialog
// through Qt and then again through the unique_ptr.
template <typename D> struct OverBackdrop {
    std::shared_ptr<QWidget> under;
    std::unique_ptr<D> dialog;
    ~OverBackdrop() { dialog.reset(); }
};

// Builds a dialog over a fresh backdrop; make gets the backdrop as parent. With fullWindow the
// dialog is only shown, so it keeps the size and place it sets for itself.
template <typename D, typename Make> Shown dialogCase(const QSize &size, Make make, bool fullWindow = false)
{
    auto o = std::make_shared<OverBackdrop<D>>();
    o->under = backdrop(size);
    o->dialog.reset(make(o->under.get()));
    if (fullWindow) {
        o->dialog->show();
    } else {
        LayoutCheck::showOn(o->dialog.get(), size, true);
        // Centred over the window beneath, where a desktop puts it.
        QRect g = o->dialog->geometry();
        // Example: a 400 x 300 dialog over a 1280 x 800 backdrop at (0,0) gets the centre
        // (639,399) and moves to (440,250).
        g.moveCenter(o->under->geometry().center());
        o->dialog->move(g.topLeft());
    }
    settle();
    return Shown{o->dialog.get(), o->under.get(), {}, o};
}

// Owner of the main layout a case shows, so its Shown can keep it alive.
struct Layout {
    std::unique_ptr<MainLayout> layout;
    ~Layout() { layout.reset(); }
};

// The session preferences are written before MainLayout is built, so it is built for an owner
// session.
std::shared_ptr<Layout> mainLayout(const QSize &size)
{
    Preferences::setValue(SessionHelper::kUserId, k("u-owner"));
    Preferences::setValue(SessionHelper::kNama, k("Pemilik Toko"));
    Preferences::setValue(SessionHelper::kRole, k("OWNER"));
    auto l = std::make_shared<Layout>();
    l->layout = std::make_unique<MainLayout>();
    LayoutCheck::showOn(l->layout.get(), size);
    settle();
    return l;
}

// A panel animation that is still running is jumped to its end, so the picture shows the settled
// panel and not a frame part way through.
void finishPanel(MainLayout *layout)
{
    if (auto *anim = layout->panelAnimation(); anim->state() == QAbstractAnimation::Running)
        anim->setCurrentTime(anim->duration());
    settle();
}

// Opens the till tab first, writes three sales while history waits behind it, refreshes the
// history controller, then switches to the history tab.
Shown historyCase(const QSize &size)
{
    auto l = mainLayout(size);
    l->layout->mainController()->changeTab(MainController::TabKasir);
    finishPanel(l->layout.get());
    // A sale posted on the till while the history tab waits behind it.
    auto &db = DatabaseHelper::instance().database();
    // QString::arg fills every %1 in the statement, so row i gets the same time in tanggal and
    // created_at: 10:00, 10:01 and 10:02 for i = 0 to 2.
    for (int i = 0; i < 3; ++i)
        db.execute(k("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, nama_kasir, "
                     "total_item, total_qty, grand_total, bayar, kembalian, created_at) VALUES (?, 't', 'd', ?, "
                     "'2026-12-15T10:0%1:00.000', 'Sari', 1, 2, 42000, 50000, 8000, '2026-12-15T10:0%1:00.000')")
                       .arg(i),
                   {k("s-%1").arg(i), k("TRX-176580000000%1").arg(i)});
    auto *history = Registry::put<HistoryController>();
    // The controller is refreshed after the inserts, so its list holds the three new sales before
    // the tab shows it.
    history->fetchTransactions();
    settle();
    l->layout->mainController()->changeTab(MainController::TabRiwayat);
    finishPanel(l->layout.get());
    // A further 100 ms lets the tab start its own load before the wait on isLoading below.
    QTest::qWait(100);
    settle();
    // The opening's load reads off the UI thread: the picture is of the list it brings.
    if (!QTest::qWaitFor([history] { return !history->isLoading.get(); }, 10000))
        qWarning("historyCase: the history's load has not landed");
    settle();
    Shown s{l->layout.get(), l->layout.get(), {}, l};
    // The history's list views are allowed to scroll, as three sales and more can fill them.
    if (QWidget *tab = l->layout->tabScreen(MainController::TabRiwayat))
        for (auto *v : tab->findChildren<QListView *>())
            s.options.scrollsOnPurpose << v;
    return s;
}

// The main layout at tab (the first tab by default) with the right-hand panel filled with eight
// sales and eight low-stock goods.
Shown homeCase(const QSize &size, int tab = 0)
{
    auto l = mainLayout(size);
    l->layout->mainController()->changeTab(tab);
    finishPanel(l->layout.get());
    // A busy day: the right-hand lists fill past their height, amounts at their widest.
    QList<QVariantMap> sales;
    QList<QVariantMap> low;
    for (int i = 0; i < 8; ++i) {
        // Each sale has the widest amount, 99999999, and its own time, 10:00 to 10:07 for i = 0 to
        // 7; low-stock rows get stock 0 to 7.
        sales << QVariantMap{{k("no_faktur"), k("TRX-17658000000%1").arg(i)},
                             {k("created_at"), k("2026-12-16T10:0%1:00.000").arg(i)},
                             {k("grand_total"), 99999999.0}};
        low << QVariantMap{{k("nama_barang"), k("Minyak Goreng Bimoli 2 Liter Pouch %1").arg(i)},
                           {k("stok"), double(i)},
                           {k("satuan_dasar"), k("PCS")}};
    }
    // The lists are set after the tab is opened and the panel has finished, so they fill a panel
    // already in place.
    l->layout->mainController()->transaksiTerbaru.set(sales);
    l->layout->mainController()->stokMenipis.set(low);
    settle();
    Shown s{l->layout.get(), l->layout.get(), {}, l};
    // The right-hand lists scroll with the day's sales.
    for (auto *a : l->layout->rightPanel()->findChildren<QAbstractScrollArea *>())
        s.options.scrollsOnPurpose << a;
    // The sidebar's scroll areas are allowed to scroll too, as well as those in the right panel.
    for (auto *a : l->layout->sidebar()->findChildren<QAbstractScrollArea *>())
        s.options.scrollsOnPurpose << a;
    // And those of the opened tab's own screen, when the layout has one for that tab.
    if (QWidget *home = l->layout->tabScreen(tab))
        for (auto *a : home->findChildren<QAbstractScrollArea *>())
            s.options.scrollsOnPurpose << a;
    return s;
}

// The settings tab while its backup copies the file: the progress card over the page.
Shown backupProgressCase(const QSize &size)
{
    // Starts from the settings tab with the busy-day panel and shows the progress card on top of
    // it.
    Shown s = homeCase(size, MainController::TabSetting);
    // Holds the home case's keep with the dialogs; members go in reverse order, so the dialogs are
    // destroyed before the layout they were built on.
    struct Keep {
        std::shared_ptr<void> home;
        std::unique_ptr<WidgetDialogs> dialogs;
    };
    auto keep = std::make_shared<Keep>();
    keep->home = s.keep;
    keep->dialogs = std::make_unique<WidgetDialogs>(s.under);
    keep->dialogs->showProgress(k("Mencadangkan database…"));
    settle();
    // The card is found by object name; if the dialogs made none, the Shown has a null window.
    QWidget *card = s.under->findChild<QWidget *>(k("dialogProgres"));
    return Shown{card, s.under, {}, keep};
}

// The till as the cashier meets it, a tab of the main layout beside the sidebar and the panel;
// the scroll bar shows and every price is at its widest.
Shown tillInLayoutCase(const QSize &size)
{
    // The controller is taken from the registry before the layout is built, and the cart is set
    // after the till tab is open.
    auto *c = Registry::put<PosController>();
    auto l = mainLayout(size);
    l->layout->mainController()->changeTab(MainController::TabKasir);
    finishPanel(l->layout.get());
    QList<QVariantMap> cart;
    // Twenty rows of 99999999 each at qty 1 overflow the cart table and give every price its
    // widest form.
    for (int i = 0; i < 20; ++i)
        cart << cartLine(i, 99999999, 1);
    c->keranjang.set(cart);
    settle();
    Shown s{l->layout.get(), l->layout.get(), {}, l};
    // Only the cart table and unnamed scroll areas are allowed to scroll; any other named area
    // that overflows still counts.
    for (auto *a : l->layout->findChildren<QAbstractScrollArea *>())
        if (a->objectName() == k("cartTable") || a->objectName().isEmpty())
            s.options.scrollsOnPurpose << a;
    return s;
}

// Every price at its widest: the base price, a DUS unit and two special prices.
// The login with the pairing card just opened: its "Hubungkan" in view.
Shown loginPairingCase(const QSize &size)
{
    // Owns the login screen for the case's keep.
    struct Login {
        std::unique_ptr<LoginScreen> screen;
    };
    // An owner with a PIN: the login form, not the first-start prompt.
    DatabaseHelper::instance().database().execute(k("UPDATE users SET pin = ? WHERE role = 'OWNER'"),
                                                  {PinHash::hash(k("135790"), 1000)});
    auto l = std::make_shared<Login>();
    l->screen = std::make_unique<LoginScreen>();
    LayoutCheck::showOn(l->screen.get(), size);
    auto *panel = l->screen->findChild<LanClientPanel *>();
    // With no pairing panel on the login screen the case is empty.
    if (!panel)
        return {};
    // Clicking the panel's toggle opens the pairing card before the picture.
    QTest::mouseClick(panel->toggleButton(), Qt::LeftButton);
    settle();
    Shown s{l->screen.get(), l->screen.get(), {}, l};
    for (auto *a : l->screen->findChildren<QScrollArea *>())
        s.options.scrollsOnPurpose << a; // the page scrolls on a low screen
    // The connect button must be within the visible area once the card is open.
    s.options.inView << panel->hubungkanButton();
    return s;
}

// Seeds one dear item with a base price, a second price with a quantity, a DUS unit and that
// unit's prices, selects it in the product controller and shows the right-hand goods panel.
Shown goodsPanelCase(const QSize &size, bool edit)
{
    const QString id = k("b-mahal");
    PosFixture::barang(id, k("8991234567890"), k("Mesin Kopi Espresso Otomatis"), k("PCS"), 3, 85000000);
    PosFixture::harga(id, {}, k("ECER"), 99999999);
    PosFixture::harga(id, {}, k("GROSIR"), 95000000, 3);
    PosFixture::kemasan(k("k-dus"), id, k("DUS"), 40);
    PosFixture::harga(id, k("k-dus"), k("ECER"), 99999999);
    PosFixture::harga(id, k("k-dus"), k("WARUNG"), 95000000);
    auto *c = Registry::put<ProductController>();
    c->selectedProduct.set(
        DatabaseHelper::instance().database().rawQuery(k("SELECT * FROM table_barang WHERE id = ?"), {id}).value(0));
    struct Panel {
        std::unique_ptr<ProductRightPanel> panel;
    };
    auto p = std::make_shared<Panel>();
    p->panel = std::make_unique<ProductRightPanel>();
    // The panel is sized as a narrow column before showOn places it.
    p->panel->resize(350, size.height() - 56);
    LayoutCheck::showOn(p->panel.get(), size, true);
    settle();
    // In edit mode the edit button is clicked when present; if it is missing the case shows the
    // read-only panel.
    if (edit)
        if (auto *b = p->panel->findChild<QPushButton *>(k("editButton"))) {
            QTest::mouseClick(b, Qt::LeftButton);
            settle();
        }
    Shown s{p->panel.get(), p->panel.get(), {}, p};
    for (auto *a : p->panel->findChildren<QAbstractScrollArea *>()) {
        s.options.scrollsOnPurpose << a; // the form scrolls by design in a narrow column
        // Scrolled to the end so the unit and special-price rows sit in the picture.
        if (edit) // the picture shows the unit and special-price rows
            a->verticalScrollBar()->setValue(a->verticalScrollBar()->maximum());
    }
    settle();
    return s;
}

// The settings tab of the main layout: at 1280 px its page is narrower than the desktop layout.
Shown addProductCase(const QSize &size)
{
    // The add-product form as a dialog over the backdrop, its scroll areas allowed to scroll.
    Shown s = dialogCase<AddProductScreen>(size, [](QWidget *p) { return new AddProductScreen(p); });
    if (s.window)
        for (auto *a : s.window->findChildren<QAbstractScrollArea *>())
            s.options.scrollsOnPurpose << a; // a long form scrolls; its main action stays outside
    return s;
}

// The report tab after a load that failed: the reason and the hint in place of the figures.
Shown reportFailedCase(const QSize &size)
{
    // Starts from the report tab, waits for its first load, then reloads with every read of the
    // transaction table failing, so the tab shows the failure.
    Shown s = homeCase(size, MainController::TabLaporan);
    auto *c = Registry::find<ReportsController>();
    // Without a report controller in the registry the plain report tab is returned.
    if (!c)
        return s;
    // Waits up to ten seconds for isLoading to fall; its result is not checked.
    const auto loaded = [c] { return QTest::qWaitFor([c] { return !c->isLoading.get(); }, 10000); };
    loaded();
    auto &db = DatabaseHelper::instance().database();
    // The hook runs before each read and throws for any statement that names the transaction
    // table, so the reload fails as a disk error would.
    db.readerHook = [](const QString &sql) {
        if (sql.contains(QLatin1String("table_transaksi")))
            throw DbError(k("disk I/O error"), 10);
    };
    // Changing the period starts the reload that meets the hook.
    c->changePeriode(k("Bulan Ini"));
    loaded();
    // The hook is removed at once, so no later read or case fails through it.
    db.readerHook = {};
    settle();
    return s;
}

// Data Barang over goods with long names and prices at their widest.
Shown goodsListCase(const QSize &size)
{
    // The thirty goods are written before homeCase opens the goods tab, so that tab loads them.
    for (int i = 0; i < 30; ++i) {
        const QString id = k("b-%1").arg(i);
        // The barcode index is padded to two digits, so i = 5 ends in 05 and every barcode has the
        // same length.
        PosFixture::barang(id, k("89912345678%1").arg(i, 2, 10, QLatin1Char('0')),
                           k("Minyak Goreng Bimoli Spesial Kemasan Pouch Isi Ulang 2 Liter Nomor %1").arg(i + 1),
                           k("PCS"), 99999, 85000000);
        PosFixture::harga(id, {}, k("ECER"), 99999999);
    }
    Shown s = homeCase(size, MainController::TabBarang);
    // homeCase's window is the main layout, which the static_cast relies on.
    if (auto *l = static_cast<MainLayout *>(s.window.data())) {
        if (QWidget *tab = l->tabScreen(MainController::TabBarang))
            for (auto *a : tab->findChildren<QAbstractScrollArea *>())
                s.options.scrollsOnPurpose << a;
        for (auto *a : l->findChildren<QAbstractScrollArea *>())
            s.options.scrollsOnPurpose << a; // the goods panel's form scrolls in its column
    }
    return s;
}

// The owner's settings dialogs that take Enter for their main action.
Shown settingDialogCase(const QSize &size, const QString &which)
{
    // Owns the backdrop, a settings controller and the dialog; the destructor deletes the dialog
    // through the QPointer, which is null if Qt has already deleted it, so it is never deleted
    // twice.
    struct Owned {
        std::shared_ptr<QWidget> under;
        std::unique_ptr<SettingController> c;
        QPointer<QDialog> dialog;
        ~Owned() { delete dialog.data(); }
    };
    auto o = std::make_shared<Owned>();
    o->under = backdrop(size);
    o->c = std::make_unique<SettingController>();
    // The settings are loaded before either dialog is built from the controller.
    o->c->loadPengaturan();
    const QColor theme(QStringLiteral("#6D28D9"));
    // The static_cast gives both branches of the conditional one type; any name other than poin
    // gets the PIN dialog.
    o->dialog = which == k("poin") ? static_cast<QDialog *>(SettingDialogs::_showPoinDialog(o->under.get(), o->c.get(), theme))
                                   : SettingDialogs::_showPinDashboardDialog(o->under.get(), o->c.get(), theme, true);
    // Closing the dialog during the case leaves the object in place for the picture and for Owned
    // to delete.
    o->dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    LayoutCheck::showOn(o->dialog, size, true);
    // Centred over the backdrop the same way dialogCase centres its dialogs.
    QRect g = o->dialog->geometry();
    g.moveCenter(o->under->geometry().center());
    o->dialog->move(g.topLeft());
    settle();
    Shown s{o->dialog.data(), o->under.get(), {}, o};
    for (auto *a : o->dialog->findChildren<QAbstractScrollArea *>())
        s.options.scrollsOnPurpose << a;
    return s;
}

// A sale with a long name and a DUS line on both rolls side by side, at 1.3 times the paper's
// size: the 57 mm roll keeps each line's price, quantity and unit together as the 80 mm does.
Shown rollsCase(const QSize &size)
{
    // The rows add up to the total passed below: 16500 x 2 = 33000, 4500 x 3 = 13500 and one DUS
    // at 99999999 give 100046499, and 100050000 paid leaves 3501.
    QList<QVariantMap> lines{cartLine(0), cartLine(1, 4500, 3)};
    QVariantMap dus = cartLine(2, 99999999, 1);
    dus[k("nama_barang")] = k("Minyak Goreng Bimoli Spesial Kemasan Pouch Isi Ulang 2 Liter");
    dus[k("satuan")] = k("DUS");
    lines << dus;
    // The shop profile is borrowed from the popup arguments; only its printer size changes for
    // each roll.
    QVariantMap profil = popupArgs().profil;
    const ReceiptData d = ReceiptData::untukPenjualan(k("TRX-1765800000000"), lines, std::nullopt, k("Sari Wulandari"),
                                                      100046499, 100050000, 0, 0, 0);
    const QDateTime at(QDate(2026, 12, 16), QTime(14, 7));
    auto w = backdrop(size);
    auto *row = new QHBoxLayout(w.get());
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(40);
    constexpr double kScale = 1.3;
    // One receipt for each printer size, each drawn to an image and set on a label in the row,
    // named after its size.
    for (const char *ukuran : {"58", "80"}) {
        profil[k("ukuran_printer")] = k(ukuran);
        const RollPage page = ReceiptService::halamanStruk(profil, d, at);
        // The page is measured in millimetres and turned into points, then the image is made 1.3
        // times that size.
        const QSizeF pt(RollPage::mmToPt(page.widthMm()), RollPage::mmToPt(page.heightMm()));
        QImage img((pt * kScale).toSize(), QImage::Format_RGB32);
        // 72 dpi before the scale: one point is one unit, as on the PDF.
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.scale(kScale, kScale);
            page.paintPage(p);
        }
        auto *roll = new QLabel(w.get());
        roll->setObjectName(k("roll%1").arg(QLatin1String(ukuran)));
        roll->setPixmap(QPixmap::fromImage(img));
        roll->setAlignment(Qt::AlignTop);
        row->addWidget(roll, 0, Qt::AlignTop);
    }
    // The stretch keeps both rolls at the left instead of spreading them over the width.
    row->addStretch();
    settle();
    return Shown{w.get(), w.get(), {}, w};
}

// The report's share dialog over a month of sales: its figures, or the failure of a load in
// their place.
Shown reportShareCase(const QSize &size, bool failed)
{
    // Writes the shop profile and three sales dated today, loads the report, optionally fails the
    // detail reads, and then opens the share dialog over the figures.
    auto &db = DatabaseHelper::instance().database();
    db.execute(k("UPDATE table_pengaturan SET nama_toko = 'Toko Sembako Berkah Jaya', "
                 "alamat_toko = 'Jl. Melati No. 3, Kebayoran Baru', no_wa_toko = '081234567890'"));
    // The C locale keeps the date in ASCII digits whatever the system locale is, and 09:00 today
    // falls inside any period that contains today.
    const QString today = QLocale::c().toString(QDate::currentDate(), k("yyyy-MM-dd")) + k("T09:00:00.000");
    // Three sales of 1250000 each.
    for (int i = 0; i < 3; ++i)
        db.execute(k("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, nama_kasir, "
                     "total_item, total_qty, grand_total, bayar, kembalian, created_at) VALUES (?, 't', 'd', ?, ?, "
                     "'Sari', 1, 2, 1250000, 1000000, 0, ?)"),
                   {k("s-%1").arg(i), k("TRX-%1").arg(i), today, today});
    auto *c = Registry::put<ReportsController>();
    const auto loaded = [c] { return QTest::qWaitFor([c] { return !c->isLoading.get(); }, 10000); };
    loaded();
    if (failed) {
        // Only reads of the detail table fail, so the reload gets past the transaction table and
        // fails on the details.
        db.readerHook = [](const QString &sql) {
            if (sql.contains(QLatin1String("table_detail_transaksi")))
                throw DbError(k("database disk image is malformed"), 11);
        };
        c->changePeriode(k("Bulan Ini"));
        loaded();
        // The hook is removed before the dialog is built, so the dialog's own reads work.
        db.readerHook = {};
    }
    Shown s = dialogCase<ReportShareDialog>(
        size, [c](QWidget *p) { return new ReportShareDialog(c, QColor(QStringLiteral("#6D28D9")), p); }, true);
    // The dialog reads the shop profile on its own; after ten seconds the case goes on with a
    // warning.
    if (!QTest::qWaitFor([c] { return c->profilToko.get().has_value(); }, 10000))
        qWarning("reportShareCase: the shop profile has not been read");
    settle();
    if (s.window)
        for (auto *a : s.window->findChildren<QAbstractScrollArea *>())
            s.options.scrollsOnPurpose << a; // the preview scrolls on a short screen; the buttons stay outside
    return s;
}

// The program's snack bars drawn over the case, the case's window beneath as the main window.
struct WithMessage {
    std::shared_ptr<void> inner;
    std::unique_ptr<SnackbarHost> host;
    ~WithMessage()
    {
        Snackbar::clearSink();
        host.reset();
        inner.reset();
    }
};

// Shows m over the case through the program's own snack bar path and returns the case with the
// bar's frame as its message.
Shown withMessage(Shown s, const SnackMessage &m)
{
    // An empty or partial case is returned as it is, with no message.
    if (!s.window || !s.under)
        return s;
    auto w = std::make_shared<WithMessage>();
    w->inner = s.keep;
    w->host = std::make_unique<SnackbarHost>(s.under.data());
    SnackbarHost *host = w->host.get();
    // Points the snack bar at this host, so Snackbar::show enqueues here and a close-all closes
    // this host's bars.
    Snackbar::setSink([host](const SnackMessage &msg) { host->enqueue(msg); }, [host] { host->closeAll(); });
    SnackMessage shown = m;
    shown.durationMs = 60000; // long enough to be pictured and checked
    Snackbar::show(shown);
    settle();
    // The frame now showing is what picture() draws on top.
    s.message = host->currentFrame();
    // The wrapper takes over the case's keep, so the case lives as long as the message does.
    s.keep = w;
    return s;
}

// A message with a white accent and a 4000 ms duration, which withMessage replaces anyway.
SnackMessage snack(const char *title, const QString &text, Tone tone)
{
    return SnackMessage{k(title), text, tone, 4000, QColor(Qt::white), {}};
}

struct Book {
    std::unique_ptr<KasbonController> controller;
};

// Each message name pairs one dialog, or a bare backdrop, with the snack bar shown over it; an
// unknown name gives an empty Shown.
Shown messageCase(const QString &name, const QSize &size)
{
    if (name == k("pesan-nota-pembayaran"))
        return withMessage(dialogCase<QDialog>(size,
                                               [](QWidget *p) {
                                                   auto *d = new QDialog(p);
                                                   KasbonScreen::isiDialogNota(*d);
                                                   return d;
                                               }),
                           snack("Sukses", k("Pembayaran kasbon berhasil dicatat & masuk riwayat!"), Tone::Green));
    if (name == k("pesan-tambah-member")) {
        auto *c = Registry::put<MemberController>();
        return withMessage(
            dialogCase<MemberAddDialog>(size, [c](QWidget *p) { return new MemberAddDialog(c, p); }),
            snack("Peringatan", k("Nama dan Nomor WhatsApp wajib diisi!"), Tone::Orange));
    }
    if (name == k("pesan-bayar-kasbon")) {
        auto *c = Registry::put<KasbonController>();
        const QVariantMap member{{k("id"), k("m-1")},
                                 {k("nama_member"), k("Budi Santoso")},
                                 {k("no_wa"), k("081234567890")},
                                 {k("kasbon_member"), 250000.0}};
        return withMessage(
            dialogCase<KasbonPayDialog>(size, [c, member](QWidget *p) { return new KasbonPayDialog(c, member, p); }),
            snack("Peringatan", k("Nominal pembayaran melebihi total kasbon member!"), Tone::Orange));
    }
    if (name == k("pesan-unduh-master"))
        return withMessage(
            dialogCase<QMessageBox>(size,
                                    [](QWidget *p) {
                                        auto *box = new QMessageBox(p);
                                        WidgetDialogs::prepareConfirm(
                                            *box, k("Ganti Data Master?"),
                                            k("Barang, kemasan, harga dan member di PC ini akan diganti dengan data "
                                              "Cloud: 1250 barang, 310 kemasan, 2400 harga, 85 member.\n\n3 baris "
                                              "di PC ini belum di-upload dan tetap disimpan.\n12 baris di PC ini "
                                              "tidak ada di Cloud dan akan dihapus."),
                                            k("Ya, Ganti Data"), k("Batal"), true);
                                        return box;
                                    }),
            SnackMessage{k("Menyambungkan..."), k("Memverifikasi PIN & Menarik data..."), Tone::Orange, 3000, {}, {}});
    if (name == k("pesan-restore"))
        return withMessage(
            dialogCase<QMessageBox>(size,
                                    [](QWidget *p) {
                                        auto *box = new QMessageBox(p);
                                        WidgetDialogs::prepareMessage(
                                            *box, k("Restore Berhasil"),
                                            k("Database berhasil dipulihkan. Aplikasi akan ditutup, silakan buka "
                                              "ulang.") +
                                                BackupController::keptCopyText(
                                                    k("/home/kasir/.local/share/Tendrel/"
                                                      "tendrel-sebelum-restore-20261216-214530.db")),
                                            k("Tutup Aplikasi"));
                                        return box;
                                    }),
            snack("Data Lama Disimpan",
                  k("Salinan database sebelum restore: /home/kasir/.local/share/Tendrel/"
                    "tendrel-sebelum-restore-20261216-214530.db"),
                  Tone::Green));
    if (name == k("pesan-laporan-gagal")) {
        // No dialog: the report failure message is pictured over the backdrop alone.
        auto under = backdrop(size);
        Shown s{under.get(), under.get(), {}, under};
        return withMessage(s, snack("Laporan Gagal Dimuat",
                                    k("Laporan tidak dapat dibaca dari database: disk I/O error. Pilih periode lagi "
                                      "untuk memuat ulang."),
                                    Tone::Red));
    }
    if (name == k("pesan-sukses"))
        return withMessage(
            dialogCase<SaleSuccessPopup>(
                size,
                [](QWidget *p) { return new SaleSuccessPopup(popupArgs(), QColor(QStringLiteral("#6D28D9")), p); }),
            snack("Gagal", k("Gagal membuka WhatsApp!"), Tone::Red));
    if (name == k("pesan-dialog-besar"))
        return withMessage(
            dialogCase<UserManagementDialog>(size, [](QWidget *p) { return new UserManagementDialog(p); }),
            snack("Nama Sudah Dipakai",
                  k("Sudah ada user bernama \"Sari\". Gunakan nama lain (mis. tambah inisial) agar laporan per "
                    "kasir tidak tercampur."),
                  Tone::Orange));
    return {};
}

} // namespace

// Every name that messageCase handles; each begins with the prefix show() uses to send it there.
QStringList messageNames()
{
    return {k("pesan-nota-pembayaran"), k("pesan-tambah-member"), k("pesan-bayar-kasbon"), k("pesan-unduh-master"),
            k("pesan-restore"),         k("pesan-laporan-gagal"), k("pesan-sukses"),       k("pesan-dialog-besar")};
}

// All case names, with the message cases appended after the others.
QStringList names()
{
    return QStringList{k("kasir-kosong"),
            k("kasir-satu-baris"),
            k("kasir-dua-puluh-baris"),
            k("kasir-harga-besar"),
            k("bayar-umum"),
            k("bayar-member-kasbon"),
            k("bayar-poin"),
            k("sukses"),
            k("shift-buka"),
            k("shift-buka-kosong"),
            k("shift-buka-terlalu-besar"),
            k("shift-tutup"),
            k("shift-hasil"),
            k("shift-hasil-rincian"),
            k("tambah-barang"),
            k("login-sambung-master"),
            k("panel-barang"),
            k("panel-barang-edit"),
            k("aturan-bentrok"),
            k("riwayat-setelah-jual"),
            k("beranda"),
            k("laporan"),
            k("riwayat"),
            k("pengaturan"),
            k("pengaturan-cadangan"),
            k("user-hak-akses"),
            k("laporan-bagikan"),
            k("laporan-bagikan-gagal"),
            k("laporan-gagal"),
            k("barang"),
            k("poin"),
            k("pin-dashboard"),
            k("shift-terblokir"),
            k("struk-57-80")} +
           messageNames();
}

// Maps a case name to its builder; an unknown name gives an empty Shown.
Shown show(const QString &name, const QSize &size)
{
    if (name == k("kasir-kosong"))
        return tillCase(size, 0);
    if (name == k("kasir-satu-baris"))
        return tillCase(size, 1);
    if (name == k("kasir-dua-puluh-baris"))
        return tillCase(size, 20);
    if (name == k("kasir-harga-besar"))
        return tillInLayoutCase(size);
    if (name == k("bayar-umum"))
        return paymentCase(size, Bayar::Umum);
    if (name == k("bayar-member-kasbon"))
        return paymentCase(size, Bayar::MemberKasbon);
    if (name == k("bayar-poin"))
        return paymentCase(size, Bayar::Poin);
    if (name == k("sukses"))
        return dialogCase<SaleSuccessPopup>(
            size, [](QWidget *p) { return new SaleSuccessPopup(popupArgs(), QColor(QStringLiteral("#6D28D9")), p); });
    if (name == k("shift-buka")) {
        Shown s = dialogCase<BukaShiftDialog>(
            size,
            [](QWidget *p) {
                const QVariantMap terakhir{{k("nama_kasir"), k("Ani")},
                                           {k("waktu_tutup"), k("2026-12-15T17:30:00.000")},
                                           {k("sisa_laci"), 250000.0}};
                return new BukaShiftDialog(k("Budi"), 250000, terakhir, p);
            },
            true);
        // The note on a different amount, then the error of an empty one.
        if (auto *d = qobject_cast<BukaShiftDialog *>(s.window.data())) {
            // The empty-amount chip is clicked; its lookup is not checked for null.
            QTest::mouseClick(d->findChild<QPushButton *>(k("chipKosong")), Qt::LeftButton);
            settle();
        }
        return s;
    }
    if (name == k("shift-buka-kosong") || name == k("shift-buka-terlalu-besar")) {
        // The opening dialog's two refusals, each with the note on a different amount above it.
        Shown s = dialogCase<BukaShiftDialog>(
            size,
            [](QWidget *p) {
                const QVariantMap terakhir{{k("nama_kasir"), k("Ani")},
                                           {k("waktu_tutup"), k("2026-12-15T17:30:00.000")},
                                           {k("sisa_laci"), 250000.0}};
                return new BukaShiftDialog(k("Budi"), 250000, terakhir, p);
            },
            true);
        if (auto *d = qobject_cast<BukaShiftDialog *>(s.window.data())) {
            QLineEdit *f = d->field();
            f->setFocus();
            // With the text selected, Backspace leaves the field empty, while typed digits replace
            // the selection, so the too-large case holds only 2500001000000.
            f->selectAll();
            if (name == k("shift-buka-kosong"))
                QTest::keyClick(f, Qt::Key_Backspace);
            else
                QTest::keyClicks(f, k("2500001000000"));
            // Return submits the amount, so the dialog shows its refusal.
            QTest::keyClick(f, Qt::Key_Return);
            settle();
        }
        return s;
    }
    if (name == k("aturan-bentrok")) {
        const BentrokAturan b{BentrokAturan::Jenis::Khusus, k("KARTON|GROSIR"), k("Harga GROSIR (KARTON)"),
                              k("Rp 95.000.000"), k("Rp 94.500.000")};
        return dialogCase<AturanBentrokDialog>(size, [b](QWidget *p) { return new AturanBentrokDialog(b, p); });
    }
    if (name == k("shift-tutup")) {
        const QVariantMap row = fx::shift();
        Shown s = dialogCase<TutupShiftDialog>(
            size, [row](QWidget *p) { return new TutupShiftDialog(row, std::nullopt, p); }, true);
        if (auto *d = s.window.data()) {
            // The physical-cash field is filled only when it is found; the case is shown either
            // way.
            if (auto *fisik = d->findChild<QLineEdit *>(k("uangFisik"))) {
                fisik->setFocus();
                QTest::keyClicks(fisik, k("95000"));
            }
            settle();
        }
        return s;
    }
    if (name == k("shift-hasil") || name == k("shift-hasil-rincian")) {
        // The figures agree: 350000 expected against 345000 counted is a difference of -5000, and
        // 300000 paid in plus 45000 left in the drawer make the 345000 counted.
        const QVariantMap row{{k("id"), k("s-1")},
                              {k("nama_kasir"), k("Budi")},
                              {k("waktu_buka"), fx::t("08:00")},
                              {k("waktu_tutup"), fx::t("16:00")},
                              {k("status"), k("TUTUP")},
                              {k("kas_awal"), 100000.0},
                              {k("kas_seharusnya"), 350000.0},
                              {k("uang_fisik"), 345000.0},
                              {k("selisih"), -5000.0},
                              {k("disetor"), 300000.0},
                              {k("sisa_laci"), 45000.0},
                              {k("catatan"), k("Uang receh kurang")},
                              {k("sumber"), k("LOKAL")}};
        Shown s = dialogCase<ShiftHasilDialog>(
            size, [row](QWidget *p) { return new ShiftHasilDialog(row, false, p); }, true);
        // The breakdown just opened shows without scrolling.
        if (name == k("shift-hasil-rincian") && s.window)
            if (auto *tile = s.window->findChild<ShiftRincianTile *>()) {
                QTest::mouseClick(tile->tombol(), Qt::LeftButton);
                settle();
                // The opened breakdown must be in view, while the dialog's scroll areas may
                // scroll.
                if (auto *view = tile->findChild<QWidget *>(k("shiftRincian")))
                    s.options.inView << view;
                for (auto *a : s.window->findChildren<QScrollArea *>())
                    s.options.scrollsOnPurpose << a;
            }
        return s;
    }
    if (name == k("tambah-barang"))
        return addProductCase(size);
    if (name == k("login-sambung-master"))
        return loginPairingCase(size);
    if (name == k("panel-barang"))
        return goodsPanelCase(size, false);
    if (name == k("panel-barang-edit"))
        return goodsPanelCase(size, true);
    if (name == k("riwayat-setelah-jual"))
        return historyCase(size);
    if (name == k("beranda"))
        return homeCase(size);
    if (name == k("laporan"))
        return homeCase(size, MainController::TabLaporan);
    if (name == k("riwayat"))
        return homeCase(size, MainController::TabRiwayat);
    if (name == k("pengaturan"))
        return homeCase(size, MainController::TabSetting);
    if (name == k("pengaturan-cadangan"))
        return backupProgressCase(size);
    if (name == k("user-hak-akses"))
        return dialogCase<UserManagementDialog>(size, [](QWidget *p) { return new UserManagementDialog(p); });
    if (name == k("laporan-bagikan"))
        return reportShareCase(size, false);
    if (name == k("laporan-bagikan-gagal"))
        return reportShareCase(size, true);
    if (name == k("laporan-gagal"))
        return reportFailedCase(size);
    if (name == k("barang"))
        return goodsListCase(size);
    if (name == k("poin") || name == k("pin-dashboard"))
        return settingDialogCase(size, name);
    if (name == k("shift-terblokir"))
        return dialogCase<ShiftTerblokirDialog>(
            size,
            [](QWidget *p) {
                const QVariantMap shift{{k("id"), k("s-1")},
                                        {k("nama_kasir"), k("Ani Lestari")},
                                        {k("waktu_buka"), k("2026-12-16T08:00:00.000")}};
                return new ShiftTerblokirDialog(shift, true, p);
            },
            true);
    if (name == k("struk-57-80"))
        return rollsCase(size);
    // Every message name goes to messageCase, including one it does not know, which gives an empty
    // Shown.
    if (name.startsWith(k("pesan-")))
        return messageCase(name, size);
    return {};
}

// Draws the case as the screen would show it: a dark grey fill, then the widget beneath, the
// case's widget and the message.
QPixmap picture(const Shown &shown, const QSize &size)
{
    QPixmap out(size);
    out.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&out);
    // Widgets sit at positions on their screen; subtracting that screen's top-left puts the
    // screen's corner at (0,0) in the pixmap.
    const QPoint origin = LayoutCheck::screenOfSize(size)->geometry().topLeft();
    auto draw = [&](QWidget *w) {
        if (!w)
            return;
        p.drawPixmap(w->geometry().topLeft() - origin, w->grab());
    };
    // Skipped when it is the window itself, so that widget is drawn once.
    if (shown.under && shown.under != shown.window)
        draw(shown.under);
    draw(shown.window);
    draw(shown.message);
    return out;
}

// Registers the case sizes as LayoutCheck's screens.
void prepareScreens()
{
    LayoutCheck::useScreens(sizes());
}

// The program's name, icon fonts, a 14-pixel Roboto UI font, its theme's style sheet and its
// screen catalogue, all set for the application.
void prepareApp()
{
    QApplication::setApplicationName(QStringLiteral("Tendrel"));
    Icons::loadFonts();
    QFont ui(QStringLiteral("Roboto"));
    ui.setPixelSize(14);
    QApplication::setFont(ui);
    // The program's own palette and style sheet, as at start-up.
    ThemeController theme;
    ThemeStyle::apply(theme.themeData());
    ScreenCatalog::defineAll();
}

} // namespace ScreenCases
