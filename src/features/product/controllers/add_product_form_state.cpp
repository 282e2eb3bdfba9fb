#include "features/product/controllers/add_product_form_state.h"

#include "core/database/database_helper.h"
#include "features/product/controllers/price_rules.h"
#include "features/product/controllers/product_controller.h"
#include "platform/snackbar.h"

namespace {
void snack(const QString &title, const QString &message, Tone tone)
{
    ProductController::lapor(title, message, tone);
}

// Resets the flag however the save ends.
struct SavingGuard {
    bool &flag;
    explicit SavingGuard(bool &f) : flag(f) { flag = true; }
    ~SavingGuard() { flag = false; }
};
} // namespace

AddProductFormState::AddProductFormState(ProductController *controller) : m_controller(controller) {}

QStringList AddProductFormState::getDropdownSatuan() const
{
    QStringList out{m_controller->satuanCtrl.get().trimmed().toUpper()};
    for (const AddSatuanItem &s : satuanItems) {
        const QString nama = s.namaCtrl.trimmed().toUpper();
        if (!nama.isEmpty() && !out.contains(nama))
            out << nama;
    }
    return out;
}

bool AddProductFormState::satuanCocok(const AddKhususItem &item) const
{
    return getDropdownSatuan().contains(item.satuan.trimmed().toUpper());
}

void AddProductFormState::tambahKhusus()
{
    khususItems << AddKhususItem{getDropdownSatuan().value(0), PriceRules::kWarung, QStringLiteral("0")};
}

bool AddProductFormState::simpan(const std::function<void()> &closeDialog)
{
    if (m_saving)
        return false;
    ProductController &c = *m_controller;
    if (c.namaCtrl.get().trimmed().isEmpty()) {
        snack(QStringLiteral("Peringatan"), QStringLiteral("Nama barang wajib diisi!"), Tone::Orange);
        return false;
    }
    for (const AddKhususItem &k : std::as_const(khususItems)) {
        if (!satuanCocok(k)) {
            snack(QStringLiteral("Peringatan"),
                  QStringLiteral("Harga khusus untuk satuan ") + k.satuan.trimmed().toUpper() +
                      QStringLiteral(" tidak punya satuan yang cocok."),
                  Tone::Orange);
            return false;
        }
    }

    SavingGuard guard(m_saving);
    const double hargaModal = ProductController::parseRupiah(c.hargaModalCtrl.get());
    const double hargaJual = ProductController::parseRupiah(c.hargaJualEcerCtrl.get());
    const double stok = PriceRules::bacaAngka(c.stokCtrl.get(), 0);
    const QString satuanDasar = c.satuanCtrl.get().trimmed().toUpper();
    const QString idBarang = PriceRules::newId();
    try {
        const PriceRules::RowStamp stamp = PriceRules::RowStamp::now();
        Database &db = DatabaseHelper::instance().database();
        db.transaction([&] {
            db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                      "kategori, satuan_dasar, harga_modal, stok, created_at, is_sync) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                       {idBarang, stamp.idTenant, stamp.idDevice, c.kodeCtrl.get().trimmed(),
                        c.namaCtrl.get().trimmed(), c.kategoriCtrl.get().trimmed(), satuanDasar, hargaModal, stok,
                        stamp.createdAt});
            PriceRules::tulisHargaDasar(db, stamp, idBarang, hargaJual);
            for (const AddQtyItem &q : std::as_const(qtyItems))
                PriceRules::tulisHargaPecahan(db, stamp, idBarang, PriceRules::bacaAngka(q.minQtyCtrl),
                                              ProductController::parseRupiah(q.hargaCtrl));
            for (const AddSatuanItem &s : std::as_const(satuanItems)) {
                const QString nama = s.namaCtrl.trimmed().toUpper();
                if (nama.isEmpty())
                    continue;
                const QString idKemasan =
                    PriceRules::tulisKemasan(db, stamp, idBarang, nama, PriceRules::bacaAngka(s.isiCtrl));
                PriceRules::tulisHargaSatuan(db, stamp, idBarang, idKemasan,
                                             ProductController::parseRupiah(s.hargaCtrl));
            }
            for (const AddKhususItem &k : std::as_const(khususItems)) {
                const QString nama = k.satuan.trimmed().toUpper();
                QVariant idKemasan;
                if (nama != satuanDasar)
                    idKemasan = PriceRules::cariKemasan(db, idBarang, nama);
                PriceRules::tulisHargaKhusus(db, stamp, idBarang, idKemasan, k.tipePelanggan,
                                             ProductController::parseRupiah(k.hargaCtrl));
            }
        });
    } catch (const std::exception &e) {
        snack(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan barang: ") + QString::fromUtf8(e.what()),
              Tone::Red);
        return false;
    }

    m_lastSavedId = idBarang;
    c.clearForm();
    if (closeDialog)
        closeDialog();
    // The list keeps the search and tab it shows, read off the window's thread.
    c.fetchProductsDiLatar();
    snack(QStringLiteral("Sukses"), QStringLiteral("Barang berhasil disimpan!"), Tone::Green);
    return true;
}
