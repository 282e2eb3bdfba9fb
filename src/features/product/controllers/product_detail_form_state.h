#pragma once
// The data side of the product detail form: its fields from the selected goods row, its
// units and prices read and sorted into rows, and the save that replaces them as a whole.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class ProductController;

// One packaging unit with its retail price.
struct SatuanItemPopup {
    QString namaCtrl;
    QString isiCtrl = QStringLiteral("1");
    QString hargaCtrl = QStringLiteral("0");
    bool operator==(const SatuanItemPopup &) const = default;
};

// One retail price of a fractional quantity of the base unit (not shown; carried through).
struct QtyItemPopup {
    QString minQtyCtrl;
    QString hargaCtrl;
    bool operator==(const QtyItemPopup &) const = default;
};

// One special price for a customer category.
struct KhususItemPopup {
    QString satuan;
    QString tipePelanggan = QStringLiteral("WARUNG");
    QString hargaCtrl = QStringLiteral("0");
    bool operator==(const KhususItemPopup &) const = default;
};

// One price rule both the owner and someone elsewhere changed, each differently: what the
// owner must choose between before the form writes it. A value "removed" is empty.
struct BentrokAturan {
    enum class Jenis { HargaDasar, Satuan, Qty, Khusus };
    Jenis jenis = Jenis::Khusus;
    QString kunci;     // the rule's key in its list ("DUS", "0.5", "DUS|WARUNG"); empty for the base price
    QString nama;      // the rule as the owner knows it: "Harga WARUNG (DUS)"
    QString tersimpan; // the value stored now, as shown: "Rp 18.000", "Dihapus"
    QString milik;     // the owner's value, as shown
};

class ProductDetailFormState {
public:
    // `controller` is the registered one; it may be null in tests of the data alone.
    explicit ProductDetailFormState(const QVariantMap &barang, ProductController *controller = nullptr);

    QVariantMap barang;
    QString kodeCtrl, namaCtrl, kategoriCtrl, satuanCtrl, hargaModalCtrl, hargaJualEcerCtrl, stokCtrl;
    bool isLoading = true;
    bool isEditing = false;
    // A field the user changed was also changed in the stored row meanwhile (another till,
    // a purchase): the form keeps the user's text and says so until saved or cancelled.
    bool berubahDiTempatLain = false;
    // The rules both the user and someone elsewhere changed, each differently ("GROSIR",
    // "DUS|WARUNG"): the form keeps the user's and names them.
    QStringList aturanBentrok;
    QList<SatuanItemPopup> satuanItems;
    QList<QtyItemPopup> qtyItems;
    QList<KhususItemPopup> khususItems;

    QString idBarang() const { return barang.value(QStringLiteral("id")).toString(); }

    // Fills the main fields from `barang`.
    void initControllers();
    // The goods row as stored now. In view mode the whole form follows it; in edit mode only
    // the fields and the units and price rules the user has left as they were (and the
    // read-only stock) do, rule by rule, so what is saved is what the form shows and a rule
    // changed elsewhere is never written back stale; a stored change of a field or rule the
    // user changed too sets berubahDiTempatLain. True when the unit and
    // price rows changed (or failed to load), so the form must build them again; false when
    // only field texts moved.
    bool muatUlang(const QVariantMap &baru);
    // Reads the goods' units and prices into the rows; rows equal to the stored ones are left
    // as they are. False when the read failed (the form then keeps showing its progress
    // indicator).
    bool loadProductDetails();
    // Replaces the goods' units and prices with the form's rows in one transaction, written
    // by the background writer. True when saved; the form then leaves edit mode. The state
    // may go while the write runs: nothing of it is touched then.
    QCoro::Task<bool> simpanDataKeDB();

    // The rules both the owner and someone elsewhere changed, each to a different value than
    // the other, as they stand now; none once each was answered (or the two agree again).
    QList<BentrokAturan> bentrokTerbuka() const;
    // The answer to one: the value stored now replaces the owner's (pakaiTersimpan), or the
    // owner's stays (pakaiMilik). Either way the form asks no more about that rule.
    void pakaiTersimpan(const BentrokAturan &bentrok);
    void pakaiMilik(const BentrokAturan &bentrok);

    // The units a special price can be for: the base unit, then every named unit row, each
    // trimmed, upper case, once.
    QStringList getDropdownSatuan() const;
    // True when this special-price row names one of the form's units.
    bool satuanCocok(const KhususItemPopup &item) const;

    void tambahSatuan();
    void tambahKhusus();
    void hapusSatuan(int index);
    void hapusKhusus(int index);

    ProductDetailFormState(const ProductDetailFormState &) = delete;
    ProductDetailFormState &operator=(const ProductDetailFormState &) = delete;
    ~ProductDetailFormState() { *m_hidup = false; }

private:
    ProductController *m_controller;
    std::shared_ptr<bool> m_hidup = std::make_shared<bool>(true);
    // The units and prices as last read from the file: what the form's rows started from,
    // so a stored change is told from the owner's own.
    struct Tersimpan {
        QString hargaEcer;
        QList<SatuanItemPopup> satuan;
        QList<QtyItemPopup> qty;
        QList<KhususItemPopup> khusus;
    } m_tersimpan;
    // The rules changed here and elsewhere, by list and key, not answered yet.
    QList<std::pair<BentrokAturan::Jenis, QString>> m_bentrok;
    void catatBentrok(BentrokAturan::Jenis jenis, const QString &kunci);
    void lupakanBentrok(const BentrokAturan &bentrok);
};
