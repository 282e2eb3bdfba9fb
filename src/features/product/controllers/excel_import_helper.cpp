#include "features/product/controllers/excel_import_helper.h"

#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "features/product/controllers/product_controller.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "core/xlsx/xlsx_reader.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QLocale>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// Columns A to H; G is not read, but H is.
constexpr int kColumnsRead = 8;

const QString kInsertBarang = QStringLiteral(
    "INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok, "
    "stok_minimal, harga_modal, kategori, status_jual, is_sync, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?)");
const QString kInsertHarga = QStringLiteral(
    "INSERT OR REPLACE INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, min_qty, "
    "harga_jual, created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool s_sedangMengimpor = false;

// Unpacking runs on a worker thread; the window's thread waits for it without blocking, behind
// the modal progress dialog.
QCoro::Task<XlsxSheet> readFirstSheet(const QString &path)
{
    struct Bacaan {
        XlsxSheet sheet;
        std::exception_ptr failure;
    };
    // Shared with the worker: it may outlive a wait that is never resumed (the program quits).
    auto bacaan = std::make_shared<Bacaan>();
    auto work = [path, bacaan] {
        try {
            XlsxReader reader;
            reader.open(path);
            bacaan->sheet = reader.readSheet(0, kColumnsRead);
        } catch (...) {
            bacaan->failure = std::current_exception();
        }
    };
    if (QCoreApplication::instance()) {
        QPromise<void> selesai;
        QFuture<void> future = selesai.future();
        std::unique_ptr<QThread> thread(QThread::create([work, selesai = std::move(selesai)]() mutable {
            selesai.start();
            work();
            selesai.finish();
        }));
        thread->start();
        co_await future;
        thread->wait();
    } else {
        work();
    }
    if (bacaan->failure)
        std::rethrow_exception(bacaan->failure);
    co_return std::move(bacaan->sheet);
}

QString textOr(const XlsxCell *cell, const QString &fallback)
{
    return cell ? cell->text.trimmed() : fallback;
}

double numberOr(const XlsxCell *cell, double fallback)
{
    if (!cell)
        return fallback;
    if (cell->type == XlsxCell::Type::Number)
        return cell->number;
    return ExcelImportHelper::parseAngkaTeks(cell->text).value_or(fallback);
}

QString errorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const XlsxError *>(&e))
        return x->message();
    return PesanEngine::alasan(e);
}

void showError(const QString &text)
{
    Snackbar::show(QStringLiteral("Error Import"), QStringLiteral("Terjadi kesalahan: ") + text, Tone::Red, 6000);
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
    try {
        const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
        const QString tenant = ids.value(QStringLiteral("id_tenant")).toString();
        const QString device = ids.value(QStringLiteral("id_device")).toString();

        progress.emplace(QStringLiteral("Sedang mengimpor ribuan data barang...\nMohon tunggu sebentar."));
        const XlsxSheet sheet = co_await readFirstSheet(path);
        if (sheet.rowCount < 2) {
            progress.reset();
            Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("File Excel kosong atau format tidak sesuai."),
                           Tone::Red);
            co_return;
        }

        Database &db = DatabaseHelper::instance().database();
        const QString now = Clock::isoNow();
        int count = 0;
        db.transaction([&] {
            for (const XlsxRow &row : sheet.rows) {
                if (row.index == 0 || row.cells.empty())
                    continue; // the header, and rows without cells
                const XlsxCell *kode = row.cell(0);
                if (!kode)
                    continue;
                // Columns A to F belong to every product row.
                if (sheet.columnCount < 6)
                    throw ImportError(QStringLiteral("Baris %1: kolom D sampai F tidak ada, sheet hanya memiliki "
                                                     "%2 kolom.")
                                          .arg(row.index + 1)
                                          .arg(sheet.columnCount));
                const QString id = newId();
                const QString kategori =
                    sheet.columnCount >= 8 ? textOr(row.cell(7), QStringLiteral("Umum")) : QStringLiteral("Umum");
                db.execute(kInsertBarang, {
                                              id,
                                              tenant,
                                              device,
                                              kode->text.trimmed(),
                                              textOr(row.cell(1), QStringLiteral("Tanpa Nama")),
                                              textOr(row.cell(2), QStringLiteral("pcs")),
                                              100.0,
                                              numberOr(row.cell(3), 10),
                                              numberOr(row.cell(4), 0),
                                              kategori,
                                              1,
                                              0,
                                              now,
                                          });
                db.execute(kInsertHarga, {
                                             newId(),
                                             tenant,
                                             device,
                                             id,
                                             QVariant(),
                                             QStringLiteral("ECER"),
                                             1.0,
                                             numberOr(row.cell(5), 0),
                                             now,
                                             0,
                                         });
                ++count;
            }
        });

        progress.reset();
        // An open product list shows the new goods at once, like after every other write of goods.
        if (auto *products = Registry::find<ProductController>())
            products->fetchProducts(products->searchCtrl.get(), products->activeTab.get());
        Dialogs::message(QStringLiteral("Import Berhasil! 🎉"),
                         QStringLiteral("Berhasil memasukkan %1 item barang.\nStok awal diset 100 & harga eceran "
                                        "tersimpan otomatis.")
                             .arg(count),
                         QStringLiteral("Mantap"));
    } catch (const std::exception &e) {
        progress.reset();
        showError(errorText(e));
    } catch (...) {
        progress.reset();
        showError(QStringLiteral("kesalahan tidak dikenal"));
    }
}
