/*
 * Keeps the purchase cart and turns it into a saved invoice. pilihBarang stores the picked goods'
 * id and fills the price field with its cost price. tambahKeKeranjang finds that id in a goods
 * list and hands the row to tambah, which checks the fields and merges the row into keranjang by
 * id_barang. simpanPembelian copies the cart and sends one write to the background writer: a
 * header row, then for each line a detail row, a stock and cost update and a ledger row. After a
 * successful write it removes the saved lines from the cart. isLoading stops a second save from
 * starting while one is running.
 */
#include "features/pembelian/controllers/pembelian_controller.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/currency_input_formatter.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/product/controllers/barang_list_model.h"
#include "features/stock/controllers/nama_barang_filter.h"
#include "features/stock/controllers/produk_refresh.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/navigation.h"
#include "platform/snackbar.h"

#include <QPointer>
#include <QSet>

#include <cmath>

namespace {

const QString kPeringatan = QStringLiteral("Peringatan");

using Teks::teks;

// Reads the value as trimmed text. Text that is not a number, and infinite or NaN readings, all
// give 0, so a bad stock or cost value counts as zero rather than failing.
double angkaDariTeks(const QVariant &v)
{
    bool ok = false;
    const double d = teks(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

} // namespace

PembelianController::PembelianController(QObject *parent) : QObject(parent)
{
    initTable();
}

void PembelianController::initTable(Database &db)
{
    DatabaseHelper::createTableIfMissing(db, QStringLiteral("table_pembelian_header"));
    DatabaseHelper::createTableIfMissing(db, QStringLiteral("table_pembelian_detail"));
}

void PembelianController::initTable()
{
    // A failure here shows up again, with its message, when the purchase is saved.
    try {
        // The tables are created again on the writer's connection during each save, so a failure
        // here does not block later saves.
        initTable(DatabaseHelper::instance().database());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal membuat tabel pembelian: ") + QString::fromUtf8(e.what()));
    }
}

double PembelianController::bacaAngka(const QString &text)
{
    return CurrencyInputFormatter::readValue(text);
}

void PembelianController::pilihBarang(const QVariantMap &barang)
{
    selectedBarangId.set(teks(barang.value(QStringLiteral("id"))));
    const QVariant modal = barang.value(QStringLiteral("harga_modal"));
    // A null harga_modal shows as 0. Any other value goes through angkaDariTeks, so unreadable
    // cost text also becomes 0 before Money::angka formats it for the field.
    hargaBeliCtrl.set(Money::angka(modal.isNull() ? 0.0 : angkaDariTeks(modal)));
}

std::optional<QVariantMap> PembelianController::getSelectedBarangData(const QList<QVariantMap> &daftarBarang) const
{
    // Compares the id as text with each row in list order and returns the first match. A picked id
    // that is not in this list gives nothing, the same result as no pick.
    const std::optional<QString> &id = selectedBarangId.get();
    if (!id)
        return std::nullopt;
    for (const QVariantMap &row : daftarBarang) {
        if (teks(row.value(QStringLiteral("id"))) == *id)
            return row;
    }
    return std::nullopt;
}

std::optional<QVariantMap> PembelianController::getSelectedBarangData(const BarangListModel &daftarBarang) const
{
    const std::optional<QString> &id = selectedBarangId.get();
    if (!id)
        return std::nullopt;
    // indexOfId gives a negative row when the id is not in the model.
    const int row = daftarBarang.indexOfId(*id);
    if (row < 0)
        return std::nullopt;
    return daftarBarang.barang(row);
}

void PembelianController::tambahKeKeranjang(const BarangListModel &daftarBarang)
{
    // With nothing picked the lookup is skipped, and tambah shows the "pick goods first" warning.
    tambah(selectedBarangId.get() ? getSelectedBarangData(daftarBarang) : std::nullopt);
}

void PembelianController::tambahKeKeranjang(const QList<QVariantMap> &daftarBarang)
{
    tambah(selectedBarangId.get() ? getSelectedBarangData(daftarBarang) : std::nullopt);
}

// The checks run in this order: goods picked, both fields filled, goods found in the list, then
// both numbers above 0. When the picked goods are missing from the list, it returns without any
// message. Only a successful add clears the pick and the two fields.
void PembelianController::tambah(const std::optional<QVariantMap> &barang)
{
    if (!selectedBarangId.get()) {
        Snackbar::show(kPeringatan, QStringLiteral("Pilih barang terlebih dahulu!"), Tone::Orange);
        return;
    }
    if (qtyCtrl.get().isEmpty() || hargaBeliCtrl.get().isEmpty()) {
        Snackbar::show(kPeringatan, QStringLiteral("Jumlah (Qty) dan Harga Beli wajib diisi!"), Tone::Orange);
        return;
    }
    if (!barang)
        return;

    const double qty = bacaAngka(qtyCtrl.get());
    const double harga = bacaAngka(hargaBeliCtrl.get());
    // The negated comparisons also reject NaN. Text that bacaAngka cannot read gives 0, so "abc"
    // in Qty is refused here.
    if (!(qty > 0) || !(harga > 0)) {
        Snackbar::show(kPeringatan, QStringLiteral("Qty dan Harga Beli harus lebih besar dari 0!"), Tone::Orange);
        return;
    }

    const QString id = teks(barang->value(QStringLiteral("id")));
    // stok_lama is the stock in the list row at the time of this add. Adding to an existing line
    // replaces it with the newer reading.
    const double stokLama = angkaDariTeks(barang->value(QStringLiteral("stok")));
    QList<QVariantMap> &lines = keranjang.edit();
    qsizetype pos = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Ids are stored as QString in cart lines, so toString gives back the same text that teks
        // produced when the line was made.
        if (lines[i].value(QStringLiteral("id_barang")).toString() == id) {
            pos = i;
            break;
        }
    }
    // The price entered last applies to the whole line.
    const double total = pos < 0 ? qty : lines[pos].value(QStringLiteral("qty")).toDouble() + qty;
    const QVariantMap line{
        {QStringLiteral("id_barang"), id},
        {QStringLiteral("nama_barang"), barang->value(QStringLiteral("nama_barang"))},
        {QStringLiteral("satuan"), barang->value(QStringLiteral("satuan_dasar"))},
        {QStringLiteral("qty"), total},
        {QStringLiteral("harga_beli"), harga},
        {QStringLiteral("subtotal"), total * harga},
        {QStringLiteral("stok_lama"), stokLama},
    };
    if (pos < 0)
        lines.append(line);
    else
        lines[pos] = line;
    keranjang.refresh();

    // Clearing the pick and both fields means the next line needs a new pick and new entries.
    selectedBarangId.set(std::nullopt);
    qtyCtrl.set(QString());
    hargaBeliCtrl.set(QString());
}

void PembelianController::hapusItemKeranjang(int index)
{
    // An index outside the cart, including any index on an empty cart, does nothing.
    if (index < 0 || index >= keranjang.get().size())
        return;
    keranjang.edit().removeAt(index);
    keranjang.refresh();
}

double PembelianController::totalBelanja() const
{
    // Adds up the stored subtotals, so an empty cart totals 0.
    double total = 0;
    for (const QVariantMap &line : keranjang.get())
        total += line.value(QStringLiteral("subtotal")).toDouble();
    return total;
}

QList<QVariantMap> PembelianController::saringBarang(const QList<QVariantMap> &daftarBarang, const QString &cari)
{
    // The search text is lowercased once here, and NamaBarangFilter::cocok decides each match.
    // Rows keep their order.
    const QString needle = cari.toLower();
    QList<QVariantMap> out;
    for (const QVariantMap &row : daftarBarang) {
        if (NamaBarangFilter::cocok(teks(row.value(QStringLiteral("nama_barang"))), needle))
            out.append(row);
    }
    return out;
}

QCoro::Task<bool> PembelianController::simpanPembelian()
{
    // An empty cart or a save already running returns false at once, and isLoading is left as it
    // is.
    if (keranjang.get().isEmpty() || isLoading.get())
        co_return false;
    isLoading.set(true);
    // The controller can be destroyed while the write is awaited. After the co_await, members are
    // reached only through self, and only when it still exists.
    const QPointer<PembelianController> self(this);
    // The lines as they stand now are the ones written, whatever the cart does meanwhile.
    const QList<QVariantMap> lines = keranjang.get();
    bool ok = false;
    try {
        // One timestamp serves as the header's tanggal, each goods row's updated_at and each
        // ledger row's created_at.
        const QString tanggal = Clock::isoNow();
        double totalFaktur = 0;
        for (const QVariantMap &line : lines)
            totalFaktur += line.value(QStringLiteral("subtotal")).toDouble();
        // The tenant and device are read on the calling side and passed into the write by value,
        // together with the copied lines.
        const QVariantMap identitas = DatabaseHelper::getTenantAndDevice();
        const QVariant tenant = identitas.value(QStringLiteral("id_tenant"));
        const QVariant device = identitas.value(QStringLiteral("id_device"));

        // On the background writer: another connection holding the file never holds the window.
        const auto tulis = [lines, tanggal, totalFaktur, tenant, device](Database &db) {
            // The lambda captures only values and no this pointer, because it runs on the
            // background writer.
            initTable(db);
            // The header, the detail rows, the stock updates and the ledger rows are all written
            // inside this one transaction call.
            db.transaction([&] {
                QString noFaktur;
                // The invoice is numbered by the millisecond; two saved within one take the next free one.
                for (qint64 ms = Clock::nowMs();; ++ms) {
                    noFaktur = QStringLiteral("PB-") + QString::number(ms);
                    if (!db.scalar(QStringLiteral("SELECT 1 FROM table_pembelian_header WHERE no_faktur = ?"),
                                   {noFaktur})
                             .isValid())
                        break;
                }
                db.execute(QStringLiteral("INSERT INTO table_pembelian_header (no_faktur, tanggal, total_faktur) "
                                          "VALUES (?, ?, ?)"),
                           {noFaktur, tanggal, totalFaktur});
                // Ledger ids handed out in this save are also kept here, and any id already in the
                // set is skipped.
                QSet<QString> idDipakai;
                for (const QVariantMap &line : lines) {
                    const QString idBarang = line.value(QStringLiteral("id_barang")).toString();
                    const double qty = line.value(QStringLiteral("qty")).toDouble();
                    const double harga = line.value(QStringLiteral("harga_beli")).toDouble();
                    db.execute(QStringLiteral("INSERT INTO table_pembelian_detail "
                                              "(no_faktur, id_barang, qty, harga_beli, subtotal) VALUES (?, ?, ?, ?, ?)"),
                               {noFaktur, idBarang, qty, harga, line.value(QStringLiteral("subtotal")).toDouble()});
                    // Changed here: the next upload carries it and a cloud download keeps it.
                    db.execute(QStringLiteral("UPDATE table_barang SET stok = COALESCE(stok, 0) + ?, harga_modal = ?, "
                                              "updated_at = ?, is_sync = 0 WHERE id = ?"),
                               {qty, harga, tanggal, idBarang});
                    // The balance is the stock as stored now, so sales since the line was added count.
                    const double saldo =
                        db.scalar(QStringLiteral("SELECT COALESCE(stok, 0) FROM table_barang WHERE id = ?"), {idBarang})
                            .toDouble();

                    // Ledger ids are milliseconds plus the goods' prefix: step to the next
                    // millisecond while one is already taken.
                    const QString prefix = idBarang.left(5);
                    qint64 ms = Clock::nowMs();
                    QString idLog = QString::number(ms) + prefix;
                    while (idDipakai.contains(idLog) ||
                           db.scalar(QStringLiteral("SELECT 1 FROM table_riwayat_stok WHERE id = ?"), {idLog}).isValid())
                        idLog = QString::number(++ms) + prefix;
                    idDipakai.insert(idLog);

                    // Each line is booked as incoming only: masuk is qty, keluar is 0, saldo is
                    // the stock after the update, and no_transaksi links the row to the invoice.
                    db.execute(QStringLiteral("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, "
                                              "jenis_transaksi, qty, satuan, no_transaksi, keterangan, masuk, keluar, "
                                              "saldo, created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {idLog, tenant, device, idBarang, QStringLiteral("PEMBELIAN"), qty,
                                line.value(QStringLiteral("satuan")), noFaktur, QStringLiteral("Kulakan/Restock"), qty,
                                0.0, saldo, tanggal, 0});
                }
            });
        };
        // An exception thrown out of the awaited write is caught below. ok then stays false and
        // the cart is not touched.
        co_await PenulisLatar::instance().tulis(tulis);
        ok = true;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses pembelian: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }

    if (ok) {
        // The goods refresh runs even when the controller is already gone.
        ProdukRefresh::jalankan();
        if (self) {
            QList<QVariantMap> &cart = self->keranjang.edit();
            for (const QVariantMap &line : lines)
                cart.removeOne(line);
            self->keranjang.refresh();
        }
        Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Pembelian berhasil disimpan & log stok tercatat!"),
                       Tone::Green);
        // Pushed from the home menu the page closes; as the main layout's tab there is nothing below it.
        if (self && Navigation::depth() > 1)
            Navigation::pop();
    }
    // isLoading is reset after both success and failure, but only while the controller still
    // exists.
    if (self)
        self->isLoading.set(false);
    co_return ok;
}
