#pragma once
// The till's state: the sale in progress (cart, customer, the texts of the till's fields and
// of the payment dialog), product and customer search, pricing by customer category, unit and
// quantity, the totals with point redemption and four figures of the day.
//
// One instance serves the whole run: Registry::put<PosController>() with no owner. The cashier
// screen, its dialogs, the checkout and the receipts all work on it; nothing here writes to the
// database.
#include "core/async/background_load.h"
#include "core/database/pemberitahu_perubahan.h"
#include "features/pos/controllers/hasil_cari_barang.h"
#include "features/pos/controllers/nama_index.h"
#include "platform/rx.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

class Database;

class PosController : public QObject {
    Q_OBJECT
public:
    explicit PosController(QObject *parent = nullptr);

    // Cart lines, in the order first added. Keys: id_barang, id_kemasan (null = base unit),
    // nama_barang, satuan, faktor_konversi, harga_jual, qty, subtotal, harga_modal_dasar.
    Rx<QList<QVariantMap>> keranjang;
    // Product-search rows: id_barang, id_kemasan, nama_tampil, nama_barang, satuan, harga_jual,
    // faktor_konversi, stok (stock text in the row's unit), harga_modal_dasar, kode_item, barcode,
    // and stok_dasar (the goods' stock in base units, for the cart's stock check). The unit rows
    // are read in pages as the list shows them.
    Rx<HasilCariBarang> searchResults;
    // The chosen customer's table_member row; empty = walk-in customer.
    Rx<QVariantMap> selectedMember;
    Rx<QList<QVariantMap>> memberResults;

    // Texts of the till's fields and of the payment dialog's fields.
    Rx<QString> searchController;
    Rx<QString> qtyController{QStringLiteral("1")};
    Rx<QString> memberSearchController;
    Rx<QString> bayarController;
    Rx<QString> poinDitukarController;
    Rx<bool> pakaiPoin{false};

    // Point rule, read from the settings row at start and at every opening of the payment dialog.
    double kelipatanPoin = 10000;
    double nilaiTukarPoin = 100;

    // Figures of the day (no screen shows them).
    Rx<int> totalTrx{0};
    Rx<double> totalSales{0};
    Rx<double> totalKasbon{0};
    Rx<double> totalPengeluaran{0};

    // A sale is being stored (off the window's thread): the till shows it and holds the keys
    // typed meanwhile until the answer.
    Rx<bool> menyimpan{false};

    // Each change asks the cashier screen to put the focus into its search field.
    Rx<int> fokusTrigger{0};

    // --- goods ---
    void searchProduct(const QString &text);
    // Adds one search row with the quantity of the Qty field; false when refused (short stock).
    bool addToCart(const QVariantMap &row);
    void updateCartQty(int index, double qty);
    void removeFromCart(int index);
    void updateCartPrices();

    // --- customers ---
    bool hasMember() const { return !selectedMember.get().isEmpty(); }
    // "ECER" for a walk-in customer, else the customer's kategori_member in upper case.
    QString kategoriPelanggan() const;
    void selectMember(const QVariantMap &row);
    void searchMember(const QString &text);
    void clearSelectedMember();
    void refreshSelectedMember(const QString &noWa);

    // --- totals and points ---
    double subTotal() const;
    // The bill after point redemption, never below 0.
    double grandTotal() const;
    // Rupiah value of the points to redeem, as plain decimal text ("2500").
    QString potonganPoinRupiah() const;
    // Points typed in the points field (digits only), capped at the customer's points and at
    // the points that bring the bill to 0. This is the figure the sale deducts.
    int poinDitukar() const;
    // Points a sale of this grand total earns for the chosen customer (0 for a walk-in sale).
    int poinDiperoleh(double grandTotal) const;
    static int hitungPoin(double grandTotal, double kelipatanPoin);

    void loadPengaturanPoin();
    void loadSummaryData();
    void mintaFokusQty();

    // Clears the sale: empty cart, walk-in customer, empty amount field (Esc on the till and the
    // success popup's finish action).
    void kosongkanTransaksi();

    // --- text rules shared with the screens ---
    static QString formatRupiah(double amount);
    static QString toTitleCase(const QString &text);
    // "12" for a whole figure, otherwise two decimals with a point ("12.50", "1.04").
    static QString stokTeks(double stok);
    // A quantity as a cashier types it, in the Qty field and the quantity dialog alike: digits
    // with at most one decimal point, "," or "." ("0,5" and "0.5" are a half; "1.000" is one,
    // as quantities carry no thousands separator). Nothing for a sign, an exponent, a second
    // point or any other character.
    static std::optional<double> bacaJumlah(const QString &text);
    // The largest quantity of one line, in the line's unit: more is a scanned code or a slip of
    // the hand, never a sale.
    static constexpr double kJumlahMaks = 100000;
    // Whether the text is a code of the catalogue: a goods' item code or a unit's barcode.
    // Through the tables' own indexes; false when it cannot be read.
    static bool adaKode(const QString &text);
    // The goods names in memory are loaded and current for the connection as it is now (tests
    // and benches wait for it; the till never does).
    bool indeksNamaSiap();
    // How many times the names were read into memory (tests and benches count the reloads).
    int jumlahMuatIndeksNama() const { return m_jumlahMuat; }
    // The quantity dialog's Simpan: the text read as the Qty field reads it and held to the
    // goods' fraction rule; 0 removes the line. False, with the reason shown, when refused.
    bool ubahJumlah(int index, const QString &text);

private:
    // Whether the goods may be sold in fractions (by weight, by length).
    static bool bolehPecahan(const QString &idBarang);
    // A typed quantity for these goods, or nothing after telling the cashier why not.
    std::optional<double> jumlahSah(const QString &text, const QString &idBarang, const QString &nama, bool bolehNol);
    // Whether the goods names, and which goods each unit belongs to, are in memory and
    // current. When they changed they are read again off the window's thread (a catalogue of
    // 100,000 goods takes a few hundred ms); until they arrive the answer is false and a
    // search takes the plain scan, which finds the same rows.
    bool siapkanIndeksNama(Database &db);
    void muatIndeksNama(const QString &path, const std::function<void(const QString &)> &hook);
    void gagalIndeksNama(const std::exception &e);
    // A commit that the change notice names: the goods and units it changed are checked
    // against the names in memory at the next search; one it cannot name makes them stale.
    void saatBerubah(const PerubahanTabel &p);
    // Reads the goods and units named since the names were loaded and compares them with the
    // names in memory; any difference makes them stale.
    void periksaBarisBerubah(Database &d);
    // Rowids, ascending, of the units of the goods with these rowids (ascending).
    std::vector<qint64> unitDariBarang(const std::vector<qint64> &barang) const;
    // harga_jual of the first rule for goods/unit/category; *found tells whether there was one.
    double cariHarga(Database &db, const QString &idBarang, const QVariant &idKemasan, const QString &kategori,
                     bool *found) const;
    double hargaDenganCadangan(Database &db, const QString &idBarang, const QVariant &idKemasan,
                               const QString &kategori) const;
    double stokDasarDiKeranjang(const QString &idBarang) const;
    void log(const QString &what, const std::exception &e) const;

    // The names in memory, and the connection and its count of name changes when they were
    // loaded.
    NamaIndex m_nama;
    std::vector<std::pair<qint64, qint64>> m_unitBarang; // (unit rowid, goods rowid), by unit rowid
    void *m_indeksHandle = nullptr;
    qint64 m_indeksUbah = -1;
    bool m_indeksGagal = false;
    bool m_memuat = false; // a load is running
    // The state of the connection the load running now was started for.
    void *m_memuatHandle = nullptr;
    qint64 m_memuatUbah = -1;
    // Something the names are read from changed since the last load started.
    bool m_basi = false;
    // Goods and units rowids that notices named since the last load started.
    QSet<qint64> m_cekBarang;
    QSet<qint64> m_cekKemasan;
    // The connection's data_version, and the process's commit count, when last looked at.
    void *m_versiHandle = nullptr;
    qint64 m_versiTerlihat = -1;
    quint64 m_commitTerlihat = 0;
    int m_jumlahMuat = 0;
    // Last: its destructor waits for a load still running before the index goes.
    BackgroundLoad m_muatIndeks;
};
