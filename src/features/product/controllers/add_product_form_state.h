#pragma once
// The data side of the add-product dialog: its extra units, fractional-quantity prices and
// special prices, the unit choices, and the save that writes the new goods in one go.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ProductController;

struct AddSatuanItem {
    QString namaCtrl;
    QString isiCtrl = QStringLiteral("1");
    QString hargaCtrl = QStringLiteral("0");
};

struct AddQtyItem {
    QString minQtyCtrl = QStringLiteral("0.5");
    QString hargaCtrl = QStringLiteral("0");
};

struct AddKhususItem {
    QString satuan;
    QString tipePelanggan = QStringLiteral("WARUNG");
    QString hargaCtrl = QStringLiteral("0");
};

class AddProductFormState {
public:
    // The main fields live in the controller (kodeCtrl, namaCtrl, ...).
    explicit AddProductFormState(ProductController *controller);

    ProductController *controller() const { return m_controller; }

    QList<AddSatuanItem> satuanItems;
    QList<AddQtyItem> qtyItems;
    QList<AddKhususItem> khususItems;

    // The base unit, then each named extra unit, trimmed, upper case, once.
    QStringList getDropdownSatuan() const;
    bool satuanCocok(const AddKhususItem &item) const;

    void tambahSatuan() { satuanItems << AddSatuanItem{}; }
    void tambahQty() { qtyItems << AddQtyItem{}; }
    void tambahKhusus();

    // Writes the goods, its units and all its prices in one transaction, through the
    // background writer. On success clears the form, calls `closeDialog`, refreshes the list
    // off the window's thread and reports; true then. A press while a save is running writes
    // nothing. The state may go while the write runs: nothing of it is touched then.
    QCoro::Task<bool> simpan(std::function<void()> closeDialog = {});
    bool isSaving() const { return m_saving; }
    // The id of the goods written by the last successful save.
    QString lastSavedId() const { return m_lastSavedId; }

    AddProductFormState(const AddProductFormState &) = delete;
    AddProductFormState &operator=(const AddProductFormState &) = delete;
    ~AddProductFormState() { *m_hidup = false; }

private:
    ProductController *m_controller;
    std::shared_ptr<bool> m_hidup = std::make_shared<bool>(true);
    bool m_saving = false;
    QString m_lastSavedId;
};
