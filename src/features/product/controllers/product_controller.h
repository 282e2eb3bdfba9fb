#pragma once
// The catalogue controller shared by the product, stock and purchase pages: the goods list
// with its search and tabs, the selected product, the add-product form's fields, deletion,
// and two text rules used across the program.
#include "core/async/background_load.h"
#include "features/product/controllers/barang_list_model.h"
#include "platform/rx.h"
#include "platform/snackbar.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

struct PerubahanTabel;

class ProductController : public QObject {
    Q_OBJECT
public:
    enum Tab { TabSemua = 0, TabStokMenipis = 1, TabHabis = 2 };
    // Low stock is "above 0 and at most this many base units" for every product.
    static constexpr double kBatasStokMenipis = 5;

    // Registering the controller fills the list once: at once, or, with muatDiLatar, off the
    // window's thread (the list shows its loading state until the rows arrive).
    enum class Muat { Langsung, DiLatar };
    explicit ProductController(QObject *parent = nullptr);
    explicit ProductController(Muat muat, QObject *parent = nullptr);

    BarangListModel daftarBarang;
    Rx<bool> isLoading{true};
    Rx<bool> isSearching{false};
    Rx<QString> searchCtrl;
    Rx<int> activeTab{0};
    // The product shown in the right-hand panel; empty when none.
    Rx<QVariantMap> selectedProduct;

    // The add-product dialog's main fields, kept here so the list can clear them first.
    Rx<QString> kodeCtrl;
    Rx<QString> namaCtrl;
    Rx<QString> kategoriCtrl;
    Rx<QString> satuanCtrl{QStringLiteral("PCS")};
    Rx<QString> hargaModalCtrl;
    Rx<QString> hargaJualEcerCtrl;
    Rx<QString> stokCtrl{QStringLiteral("0")};

    // Fills daftarBarang: every goods row matching the search text in name or code, limited
    // to the tab, by name. Leaves activeTab and searchCtrl as they are.
    void fetchProducts(const QString &query = {}, int tabIndex = TabSemua);
    // fetchProducts for the current search and tab, read on a worker thread over a connection
    // of its own, so a large catalogue never holds the window. A fetch started later wins.
    // `tampakMemuat` false: the list keeps showing its rows until the new ones arrive.
    void fetchProductsDiLatar(bool tampakMemuat = true);
    // A change notice: goods rows named by it are taken in one by one, any other change of
    // the goods reads the list again off the window's thread.
    void terimaPerubahan(const PerubahanTabel &p);
    // Takes the current rows of these goods into the list (a sale changed their stock): each
    // stays, leaves or enters the tab as a fetch would decide, in a fetch's order, without
    // reading the whole catalogue. Falls back to that fetch where only it gives the order.
    void terimaBarangBerubah(const QStringList &ids);
    // Reads the selected goods row again, so the panel never shows (nor saves back) figures
    // that a purchase, a stock count, an import or a sale changed since it was selected.
    // A row that no longer exists ends the selection. Every fetch of the list runs it.
    void segarkanTerpilih();
    void changeTab(int index);
Q_SIGNALS:
    // The units or prices of some goods changed (by anyone): a form showing them reads them.
    void aturanBerubah();

public:
    void searchProduct(const QString &text);
    void toggleSearch();
    void clearForm();
    // Deletes the goods with its units and prices; refused while purchase lines name it.
    // `lapor` is static, so the outcome is told even when the controller went meanwhile.
    QCoro::Task<bool> deleteBarang(QString id);

    bool hasSelection() const { return !selectedProduct.get().isEmpty(); }
    QString selectedId() const { return selectedProduct.get().value(QStringLiteral("id")).toString(); }
    void clearSelection() { selectedProduct.set({}); }

    // Every blank-separated word: first character upper case, the rest lower case.
    static QString toTitleCase(const QString &text);
    // "12.500" -> 12500, "2,5" -> 2.5, 0 when not a number.
    static double parseRupiah(const QString &text);
    // A stock figure: "0" when missing, whole numbers without decimals (12), others as
    // their decimal text (2.5).
    static QString formatAngka(const QVariant &value);
    // The catalogue's snack bars: red and green ones carry white text.
    static void lapor(const QString &title, const QString &message, Tone tone);
    // A money text: "12.500" (no symbol, no decimals).
    static QString teksUang(double value);

    // The whole list for a search text and a tab, in name order, on either thread's
    // connection; `like` as BarangRows::load takes it.
    static BarangRows bacaDaftar(Database &db, const QString &query, int tabIndex, const BarangRows *like = nullptr);

private:
    // The list's query for a search text and a tab; values go to `args`.
    static QString sqlDaftar(const QString &query, int tabIndex, QVariantList &args);
    // What the list in daftarBarang was fetched with.
    QString m_dimuatCari;
    int m_dimuatTab = -1;
    // Last: its destructor waits for a load still running before the list goes.
    BackgroundLoad m_muat;
};
