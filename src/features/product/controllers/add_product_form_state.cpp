/*
 * Checks and saves the add-product form. The unit choices are the controller's base unit plus the
 * named extra-unit rows. A save checks the name and each special price's unit, copies every field
 * and row, and hands a lambda to the background writer, which runs it as one transaction. After
 * the await, a shared flag cleared by the destructor tells whether this state still exists, and a
 * QPointer does the same for the controller. While a save runs, m_saving turns away a second one.
 */
#include "features/product/controllers/add_product_form_state.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "features/product/controllers/price_rules.h"
#include "features/product/controllers/product_controller.h"
#include "platform/snackbar.h"

#include <QPointer>

namespace {
void snack(const QString &title, const QString &message, Tone tone)
{
    // Every message in this file goes through the controller's report, so a failure and a success
    // look alike wherever the form is shown.
    ProductController::lapor(title, message, tone);
}
} // namespace

AddProductFormState::AddProductFormState(ProductController *controller) : m_controller(controller) {}

QStringList AddProductFormState::getDropdownSatuan() const
{
    // The base unit comes first even when it is empty, which is why value(0) in tambahKhusus gives
    // it. Extra rows with a blank name or a name already listed are skipped: base PCS with rows
    // "dus", "pcs" and "" gives PCS, DUS.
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
    // A special price matches only while its unit, trimmed and upper case, is still offered.
    // Renaming or blanking the extra row after setting the price makes it fail.
    return getDropdownSatuan().contains(item.satuan.trimmed().toUpper());
}

void AddProductFormState::tambahKhusus()
{
    // A new special price starts on the first unit offered, the base unit, for the warung customer
    // type at a price of zero.
    khususItems << AddKhususItem{getDropdownSatuan().value(0), PriceRules::kWarung, QStringLiteral("0")};
}

QCoro::Task<bool> AddProductFormState::simpan(std::function<void()> closeDialog)
{
    // A second press during a running save returns false at once and shows no message.
    if (m_saving)
        co_return false;
    ProductController &c = *m_controller;
    if (c.namaCtrl.get().trimmed().isEmpty()) {
        snack(QStringLiteral("Peringatan"), QStringLiteral("Nama barang wajib diisi!"), Tone::Orange);
        co_return false;
    }
    // Every special price is checked before anything is written, so a mismatch leaves the database
    // untouched.
    for (const AddKhususItem &k : std::as_const(khususItems)) {
        if (!satuanCocok(k)) {
            snack(QStringLiteral("Peringatan"),
                  QStringLiteral("Harga khusus untuk satuan ") + k.satuan.trimmed().toUpper() +
                      QStringLiteral(" tidak punya satuan yang cocok."),
                  Tone::Orange);
            co_return false;
        }
    }

    // Held by copy so the flag outlives this object. After the await, *hidup being false means the
    // object is gone and no member may be touched.
    const std::shared_ptr<bool> hidup = m_hidup;
    m_saving = true; // let go below, when the state is still there
    const double hargaModal = ProductController::parseRupiah(c.hargaModalCtrl.get());
    const double hargaJual = ProductController::parseRupiah(c.hargaJualEcerCtrl.get());
    const double stok = PriceRules::bacaAngka(c.stokCtrl.get(), 0);
    const QString satuanDasar = c.satuanCtrl.get().trimmed().toUpper();
    const QString idBarang = PriceRules::newId();
    const QString kode = c.kodeCtrl.get().trimmed();
    const QString nama = c.namaCtrl.get().trimmed();
    const QString kategori = c.kategoriCtrl.get().trimmed();
    // Everything the write needs is copied by value into the lambda, because it runs after this
    // object may already be gone.
    const QList<AddQtyItem> qty = qtyItems;
    const QList<AddSatuanItem> satuan = satuanItems;
    const QList<AddKhususItem> khusus = khususItems;
    const QPointer<ProductController> controller = m_controller;
    try {
        const PriceRules::RowStamp stamp = PriceRules::RowStamp::now();
        // Through the background writer: the window never waits for another writer's lock.
        const auto tulis = [=](Database &db) {
            // The goods row and all its price rows share one transaction, so a throw from any
            // price write undoes the goods row as well.
            db.transaction([&] {
                db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                          "kategori, satuan_dasar, harga_modal, stok, created_at, is_sync) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                           {idBarang, stamp.idTenant, stamp.idDevice, kode, nama, kategori, satuanDasar, hargaModal,
                            stok, stamp.createdAt});
                PriceRules::tulisHargaDasar(db, stamp, idBarang, hargaJual);
                for (const AddQtyItem &q : qty)
                    PriceRules::tulisHargaPecahan(db, stamp, idBarang, PriceRules::bacaAngka(q.minQtyCtrl),
                                                  ProductController::parseRupiah(q.hargaCtrl));
                for (const AddSatuanItem &s : satuan) {
                    const QString n = s.namaCtrl.trimmed().toUpper();
                    // Extra units with a blank name are skipped here just as in the dropdown, so
                    // no nameless packaging is written.
                    if (n.isEmpty())
                        continue;
                    const QString idKemasan =
                        PriceRules::tulisKemasan(db, stamp, idBarang, n, PriceRules::bacaAngka(s.isiCtrl));
                    PriceRules::tulisHargaSatuan(db, stamp, idBarang, idKemasan,
                                                 ProductController::parseRupiah(s.hargaCtrl));
                }
                for (const AddKhususItem &k : khusus) {
                    const QString n = k.satuan.trimmed().toUpper();
                    QVariant idKemasan;
                    // A price in the base unit keeps a null packaging id. Any other unit is looked
                    // up among the packagings written just above in this same transaction.
                    if (n != satuanDasar)
                        idKemasan = PriceRules::cariKemasan(db, idBarang, n);
                    PriceRules::tulisHargaKhusus(db, stamp, idBarang, idKemasan, k.tipePelanggan,
                                                 ProductController::parseRupiah(k.hargaCtrl));
                }
            });
        };
        // Resumes once the writer is done. An exception from the write lands in the catch below.
        co_await PenulisLatar::instance().tulis(tulis);
    } catch (const std::exception &e) {
        // The flag is cleared only when the state still exists; the error is reported either way.
        if (*hidup)
            m_saving = false;
        snack(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan barang: ") + PesanEngine::alasan(e), Tone::Red);
        co_return false;
    }

    if (*hidup) {
        m_saving = false;
        m_lastSavedId = idBarang;
    }
    // The controller is checked on its own, since it can be destroyed apart from this state.
    if (controller) {
        controller->clearForm();
        // The dialog is closed only when the state is still alive and a callback was given.
        if (closeDialog && *hidup)
            closeDialog();
        // No read of its own: the change notice of this commit takes the new row into the
        // list, in the search text and tab it shows, as for a write from anywhere else.
    }
    snack(QStringLiteral("Sukses"), QStringLiteral("Barang berhasil disimpan!"), Tone::Green);
    co_return true;
}
