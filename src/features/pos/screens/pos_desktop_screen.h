#pragma once
// The keyboard-driven till: search/scan into the cart, customer, quantities, payment.
// A view over PosController, which holds the whole sale; the screen keeps only its focus
// handling and the highlighted search row.
//
// Checkout seam: the payment dialog's three actions end in _eksekusiTransaksi(isKasbon,
// potongKasbon), which forwards to the hook set with setEksekusiTransaksi(). The checkout
// fills the hook in; until then the actions post nothing. The hook runs after the payment
// dialog has closed, on the UI thread, with the screen that opened the dialog and what the
// cashier chose. The checkout reads the amount and the points again from the controller
// (bayarController, pakaiPoin, poinDitukarController / poinDitukar()); PilihanBayar carries the
// same figures as read when the action was taken.
#include "ui/key_router.h"
#include "ui/screen_factories.h"
#include "platform/rx.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class PosController;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class QFrame;
class PosResultModel;
class SaleSuccessPopup;

struct PilihanBayar {
    bool isKasbon = false;      // post as a credit sale: the shortfall goes onto the customer's credit
    double potongKasbon = 0;    // store credit repaid from the change; 0 for the other ways
    double bayar = 0;           // amount received: the digits of bayarController
    bool pakaiPoin = false;     // the use-points switch
    int poinDitukar = 0;        // points to redeem (0 while the switch is off), capped
    double grandTotal = 0;      // the bill at the moment of the action
};

class PosDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosDesktopScreen(bool asTab = false, QWidget *parent = nullptr);
    ~PosDesktopScreen() override;

    using EksekusiTransaksi = std::function<void(PosDesktopScreen *screen, const PilihanBayar &pilihan)>;
    static void setEksekusiTransaksi(EksekusiTransaksi hook);

    // The builder for the screen factories; also joins the till to the main layout's tab
    // switch (MainController's till hooks) and registers PosController for the run.
    static ScreenFactories::Builder factory();

    PosController *controller() const { return m_c; }

    // Puts the focus into the search field after the next drawn frame, retrying every 120 ms
    // while the field has no focus.
    void fokusKeSearch(int sisaPercobaan = 4);
    // A code scanned elsewhere (over the success popup): into the search field and submitted,
    // as if scanned here.
    void terimaScan(const QString &kode);
    // The success popup of the sale just stored: keys held while it was being stored go to it.
    void setPopupSukses(SaleSuccessPopup *popup);
    // Focus changes that follow an action wait 10 ms, and only happen while the screen is shown.
    void fokusKeSearchNanti();
    void fokusKeQtyNanti();
    bool masihTampil() const;

    // The payment dialog, the member search dialog and the quantity dialog of one cart line.
    void _tampilkanDialogPembayaran();
    void _showMemberSearchDialog();
    void _tampilkanDialogUbahQty(int index);
    void _eksekusiTransaksi(bool isKasbon, double potongKasbon);
    // The checkout refused a stale repayment or redemption: the payment dialog opens again on
    // the customer's current figures, its amount field holding the focus.
    void bayarDitolak();

    // For tests and the checkout.
    QLineEdit *searchField() const { return m_search; }
    QLineEdit *qtyField() const { return m_qty; }
    QTableWidget *cartTable() const { return m_cart; }
    QListView *resultList() const { return m_results; }
    int highlightIndex() const { return m_highlight; }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void mousePressEvent(QMouseEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    // A text of one or two characters lists most of a large catalogue; its search waits this
    // long for the next keystroke (a scanner types a code's digits a few ms apart) and is
    // dropped when one comes. No cashier types two keys within it.
    static constexpr int kTundaPendekMs = 15;
    QTimer *m_cariPendek = nullptr;

    QWidget *buildShortcutBar();
    QWidget *buildWorkArea();
    QWidget *buildRightPanel();
    QWidget *buildCustomerCard();

    void bindText(QLineEdit *field, Rx<QString> &rx);
    void onSearchTextChanged(const QString &text);
    void cariPendekTertunda();
    void submitSearch();
    void addRow(const QVariantMap &row);
    bool takeKey(QWidget *target, QKeyEvent *ev);
    bool handleScreenKey(QKeyEvent *ev);
    bool handleSearchKey(QKeyEvent *ev);
    void bayarClicked();

    void refreshCart();
    void refreshTotal();
    void refreshResults();
    void refreshCustomer();
    void refreshRecent();
    void refreshShopName();
    // The pay button while a sale is being stored.
    void refreshMenyimpan();
    // Keys typed while a sale is being stored, held in order and given to the till's search
    // (or to the popup of the stored sale) once the answer is in.
    struct KunciTertahan {
        int key = 0;
        Qt::KeyboardModifiers mod;
        QString text;
    };
    void tahanKunci(const QKeyEvent *ev);
    void putarKunciTertahan();
    QList<KunciTertahan> m_tertahan;
    QPointer<SaleSuccessPopup> m_popupSukses;
    // The cart as last drawn, to find the line just added or changed.
    QList<QVariantMap> m_cartTampil;
    void placeResults();
    void aturKolomKeranjang();
    QColor primary() const;

    PosController *m_c = nullptr;
    QPointer<QDialog> m_dialogBayar; // the open payment dialog
    bool m_asTab = false;
    int m_highlight = 0;
    bool m_firstShow = true;

    QLineEdit *m_qty = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_catatan = nullptr;
    QFrame *m_card = nullptr;
    QWidget *m_cartEmpty = nullptr;
    QTableWidget *m_cart = nullptr;
    QListView *m_results = nullptr;
    PosResultModel *m_resultModel = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_bayar = nullptr;
    QLabel *m_shopName = nullptr;
    QWidget *m_customerHost = nullptr;
    QVBoxLayout *m_customerLayout = nullptr;
    QWidget *m_recentHost = nullptr;
    QVBoxLayout *m_recentLayout = nullptr;
    QLabel *m_jenis = nullptr;
    QLabel *m_totalQty = nullptr;
    // The screen-wide key map, from the end of the build on.
    std::optional<KeyRouter::Route> m_keys;
};
