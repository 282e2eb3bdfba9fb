#include "features/product/controllers/excel_import_helper.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "core/xlsx/xlsx_reader.h"
#include "features/product/controllers/product_controller.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Columns A to H; G is not read, but H is.
constexpr int kColumnsRead = 8;

const QString kInsertBarang = QStringLiteral(
    "INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok, "
    "stok_minimal, harga_modal, kategori, status_jual, is_sync, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?)");
const QString kInsertHarga = QStringLiteral(
    "INSERT OR REPLACE INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, min_qty, "
    "harga_jual, created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

bool s_sedangMengimpor = false;

// Every text a row writes is bounded by what a shop types into it, so what an import writes
// grows with its rows, never with the length a workbook's cells allow. A name is a shelf label
// and a search key: longer is a pasted paragraph, not a name.
constexpr int kPanjangNamaMaks = 200;
constexpr int kPanjangKodeMaks = 64;
constexpr int kPanjangSatuanMaks = 32;
constexpr int kPanjangKategoriMaks = 64;
// Beyond any figure a shop has: a bigger price or minimum stock is a broken cell.
constexpr double kAngkaMaks = 1e12;

QString textOr(const XlsxCell *cell, const QString &fallback)
{
    return cell ? cell->text.trimmed() : fallback;
}

// Characters as a person counts them: one outside the basic plane (an emoji) is one, not two.
qsizetype karakter(const QString &t)
{
    return t.size() - std::count_if(t.cbegin(), t.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

// A text column of the row, trimmed; longer than `maks` characters refuses the row.
QString teks(const XlsxRow &row, int column, const QString &fallback, int maks, const QString &kolom)
{
    QString t = textOr(row.cell(column), fallback);
    if (karakter(t) > maks)
        throw ImportError(
            QStringLiteral("Baris %1: %2 lebih dari %3 karakter.").arg(row.index + 1).arg(kolom).arg(maks));
    return t;
}

// An item code as the shop typed it: a spreadsheet stores a typed barcode as a number, and a
// scanner sends its digits, never "8991234567890.0" or "1e+07".
QString kodeItem(const XlsxRow &row)
{
    const XlsxCell *cell = row.cell(0);
    // A whole number as the sheet writes it keeps every digit; the double holds only 15 to 17.
    if (cell->type == XlsxCell::Type::Number && !cell->text.isEmpty() &&
        std::all_of(cell->text.cbegin(), cell->text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }) &&
        cell->text.size() <= kPanjangKodeMaks)
        return cell->text;
    if (cell->type == XlsxCell::Type::Number && std::isfinite(cell->number) &&
        std::floor(cell->number) == cell->number && std::abs(cell->number) < 1e21)
        return QString::number(cell->number, 'f', 0);
    return teks(row, 0, QString(), kPanjangKodeMaks, QStringLiteral("kode item"));
}

// A figure of the row: a numeric cell's value, a text read by parseAngkaTeks. A price drops
// its minus as a price text does ("-7.500" reads 7500), so a numeric cell does the same.
double angka(const XlsxRow &row, int column, double fallback, bool tanpaMinus, const QString &kolom)
{
    const XlsxCell *cell = row.cell(column);
    double v = fallback;
    if (cell && cell->type == XlsxCell::Type::Number)
        v = tanpaMinus ? std::abs(cell->number) : cell->number;
    else if (cell)
        v = ExcelImportHelper::parseAngkaTeks(cell->text).value_or(fallback);
    if (!std::isfinite(v) || std::abs(v) > kAngkaMaks)
        throw ImportError(
            QStringLiteral("Baris %1: %2 di luar batas (lebih dari 1.000.000.000.000).").arg(row.index + 1).arg(kolom));
    return v;
}

QString errorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const XlsxError *>(&e))
        return x->message();
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("memori tidak cukup untuk membaca workbook ini.");
    return PesanEngine::alasan(e);
}

void showError(const QString &text)
{
    Snackbar::show(QStringLiteral("Error Import"), QStringLiteral("Terjadi kesalahan: ") + text, Tone::Red, 6000);
}

// One product row of the sheet, checked and converted, with its ids (kept as numbers until
// written: 100,000 rows of them as texts would weigh 20 MB).
struct BarisBarang {
    QUuid id, idHarga;
    QString kode, nama, satuan, kategori;
    double stokMinimal = 0, modal = 0, jual = 0;
};

// Checks and converts every product row of the sheet before anything is written: one row that
// does not fit refuses the whole import. Each row leaves the sheet as it is converted, so the
// sheet's memory goes to the converted rows.
std::vector<BarisBarang> siapkanBarang(XlsxSheet &sheet, const std::function<bool()> &dibatalkan)
{
    std::vector<BarisBarang> out;
    out.reserve(sheet.rows.size());
    for (; !sheet.rows.empty(); sheet.rows.pop_front()) {
        if (dibatalkan())
            throw ImportError(QStringLiteral("impor dibatalkan."));
        const XlsxRow &row = sheet.rows.front();
        if (row.index == 0 || row.cells.empty())
            continue; // the header, and rows without cells
        if (!row.cell(0))
            continue;
        // Columns A to F belong to every product row.
        if (sheet.columnCount < 6)
            throw ImportError(QStringLiteral("Baris %1: kolom D sampai F tidak ada, sheet hanya memiliki %2 kolom.")
                                  .arg(row.index + 1)
                                  .arg(sheet.columnCount));
        BarisBarang b;
        b.nama = teks(row, 1, QStringLiteral("Tanpa Nama"), kPanjangNamaMaks, QStringLiteral("nama barang"));
        b.id = QUuid::createUuid();
        b.kategori = sheet.columnCount >= 8
                         ? teks(row, 7, QStringLiteral("Umum"), kPanjangKategoriMaks, QStringLiteral("kategori"))
                         : QStringLiteral("Umum");
        b.kode = kodeItem(row);
        b.satuan = teks(row, 2, QStringLiteral("pcs"), kPanjangSatuanMaks, QStringLiteral("satuan"));
        b.stokMinimal = angka(row, 3, 10, false, QStringLiteral("stok minimal"));
        b.modal = angka(row, 4, 0, true, QStringLiteral("harga modal"));
        b.jual = angka(row, 5, 0, true, QStringLiteral("harga jual"));
        b.idHarga = QUuid::createUuid();
        out.push_back(std::move(b));
    }
    // Written in the order of their new keys: each insert lands beside the last one in the
    // indexes keyed by goods id (both tables' keys and the price look-up) instead of on a page
    // anywhere in them. The rows' order in the sheet means nothing once stored.
    std::vector<QUuid> harga;
    harga.reserve(out.size());
    for (const BarisBarang &b : out)
        harga.push_back(b.idHarga);
    std::sort(harga.begin(), harga.end());
    std::sort(out.begin(), out.end(), [](const BarisBarang &a, const BarisBarang &b) { return a.id < b.id; });
    for (size_t i = 0; i < out.size(); ++i)
        out[i].idHarga = harga[i];
    return out;
}

// Where the batches of an import have got to; shared between the window's thread and the
// writer's, one of them at a time.
struct Kemajuan {
    size_t baris = 0;
    int batch = 0;
};

// Writes the converted rows in short batches through the background writer, a sale between
// any two of them; the run's record takes them all back out on "Batal", a failure or a kill.
// Gives how many were written.
QCoro::Task<int> tulisBarang(std::shared_ptr<std::vector<BarisBarang>> rows, QString tenant, QString device,
                             QString now, std::function<bool()> dibatalkan)
{
    const TulisBertahap run(QStringLiteral("impor"), {QStringLiteral("table_barang"), QStringLiteral("table_harga")});
    PenulisLatar &penulis = PenulisLatar::instance();
    auto buka = [run](Database &db) { run.buka(db); };
    co_await penulis.tulis(buka);
    std::exception_ptr gagal;
    try {
        auto maju = std::make_shared<Kemajuan>();
        auto batch = [run, rows, maju, tenant, device, now, dibatalkan](Database &db) {
            const size_t awal = maju->baris;
            TulisBertahap::batch(db, "impor", maju->batch + 1, [&] {
                QElapsedTimer jam;
                jam.start();
                const size_t akhir = std::min(rows->size(), awal + size_t(TulisBertahap::barisPerBatch()));
                size_t i = awal;
                for (; i < akhir && jam.elapsed() < TulisBertahap::kBatasBatchMs; ++i) {
                    if (dibatalkan())
                        throw ImportError(QStringLiteral("impor dibatalkan.")); // the batch rolls back
                    const BarisBarang &b = (*rows)[i];
                    const QString id = b.id.toString(QUuid::WithoutBraces);
                    run.tulis(db, 0, id, kInsertBarang,
                              {id, tenant, device, b.kode, b.nama, b.satuan, 100.0, b.stokMinimal, b.modal, b.kategori,
                               1, 0, now, now});
                    const QString idHarga = b.idHarga.toString(QUuid::WithoutBraces);
                    run.tulis(db, 1, idHarga, kInsertHarga,
                              {idHarga, tenant, device, id, QVariant(), QStringLiteral("ECER"), 1.0, b.jual, now, 0});
                }
                maju->baris = i;
            });
            ++maju->batch;
            // Each row's texts go once it is stored.
            for (size_t i = awal; i < maju->baris; ++i)
                (*rows)[i] = BarisBarang();
        };
        while (maju->baris < rows->size()) {
            if (dibatalkan())
                throw ImportError(QStringLiteral("impor dibatalkan."));
            co_await penulis.tulis(batch);
        }
        if (dibatalkan())
            throw ImportError(QStringLiteral("impor dibatalkan."));
        auto akhir = [](Database &db) { db.transaction([&] { TulisBertahap::tandaiSelesai(db); }); };
        co_await penulis.tulis(akhir);
    } catch (...) {
        gagal = std::current_exception();
    }
    // Done or not, the record is emptied (or the rows taken back out) a batch at a time; a
    // failure here is finished by the next start.
    auto lanjut = [](Database &db) { return TulisBertahap::lanjutkan(db); };
    try {
        while (co_await penulis.tulis(lanjut)) {
        }
    } catch (const std::exception &) {
    }
    if (gagal)
        std::rethrow_exception(gagal);
    co_return int(rows->size());
}

} // namespace

std::optional<double> ExcelImportHelper::parseAngkaTeks(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c == QLatin1Char(','))
            digits += QLatin1Char('.');
    }
    if (digits.isEmpty() || digits == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(digits, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

bool ExcelImportHelper::sedangMengimpor()
{
    return s_sedangMengimpor;
}

QCoro::Task<> ExcelImportHelper::importExcelBarang()
{
    if (s_sedangMengimpor)
        co_return;
    s_sedangMengimpor = true;
    const auto selesai = qScopeGuard([] { s_sedangMengimpor = false; });
    QString path;
    try {
        path = Dialogs::openFile(QStringLiteral("Pilih File Database Barang Klien"),
                                 {QStringLiteral("xlsx"), QStringLiteral("xls")});
    } catch (const std::exception &e) {
        showError(errorText(e));
        co_return;
    }
    if (path.isEmpty())
        co_return;

    std::optional<ProgressScope> progress;
    // The card's Batal: the read stops at its next chunk, the write at its next batch and is
    // taken back out, so nothing of the workbook is kept.
    auto batal = std::make_shared<std::atomic<bool>>(false);
    const std::function<bool()> dibatalkan = [batal] { return batal->load(); };
    try {
        const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
        const QString tenant = ids.value(QStringLiteral("id_tenant")).toString();
        const QString device = ids.value(QStringLiteral("id_device")).toString();

        progress.emplace(QStringLiteral("Sedang mengimpor ribuan data barang...\nMohon tunggu sebentar."),
                         [batal] { batal->store(true); });
        auto sheet = std::make_shared<XlsxSheet>();
        const auto baca = [path, sheet, dibatalkan] {
            XlsxReader reader;
            reader.stopped = dibatalkan;
            reader.open(path);
            *sheet = reader.readSheet(0, kColumnsRead);
        };
        co_await offThread(baca);
        if (dibatalkan())
            throw ImportError(QStringLiteral("impor dibatalkan."));
        if (sheet->rowCount < 2) {
            progress.reset();
            Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("File Excel kosong atau format tidak sesuai."),
                           Tone::Red);
            co_return;
        }

        // Everything is checked and converted first, off the window's thread; the rows then go
        // in short batches through the background writer, so the tills' sales go on meanwhile.
        auto rows = std::make_shared<std::vector<BarisBarang>>();
        const auto siapkan = [sheet, rows, dibatalkan] {
            *rows = siapkanBarang(*sheet, dibatalkan);
            TahapTulis::siap("impor");
        };
        co_await offThread(siapkan);
        sheet.reset();
        const int count = co_await tulisBarang(rows, tenant, device, Clock::isoNow(), dibatalkan);

        progress.reset();
        // An open product list shows the new goods at once, like after every other write of goods.
        // A large catalogue is read again off the window's thread.
        if (auto *products = Registry::find<ProductController>())
            products->fetchProductsDiLatar();
        Dialogs::message(QStringLiteral("Import Berhasil! 🎉"),
                         QStringLiteral("Berhasil memasukkan %1 item barang.\nStok awal diset 100 & harga eceran "
                                        "tersimpan otomatis.")
                             .arg(count),
                         QStringLiteral("Mantap"));
    } catch (const std::exception &e) {
        progress.reset();
        if (dibatalkan())
            Snackbar::show(QStringLiteral("Impor Dibatalkan"), QStringLiteral("Tidak ada barang yang disimpan."),
                           Tone::Orange);
        else
            showError(errorText(e));
    } catch (...) {
        progress.reset();
        showError(QStringLiteral("kesalahan tidak dikenal"));
    }
}
