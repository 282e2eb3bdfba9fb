// The goods import of a 100,000-row workbook, whole (file, reader, one transaction) and the
// reader alone. While the import runs, a timer on the window's thread ticks every millisecond
// and reads the file every 20 ms, as the LAN server's answers do: max_stall_ms is the longest
// the window's thread went without a turn, max_read_ms the slowest of those reads. The floor
// is the reader alone plus the same rows written as the sqlite3 shell would write them: one
// transaction of prepared inserts on the raw C API, same file, same pragmas, keys in order.
#include "../tests/data/xlsx/xlsx_writer.h"
#include "core/database/database_helper.h"
#include "features/product/controllers/excel_import_helper.h"
#include "platform/paths.h"
#include "platform/snackbar.h"
#include "core/xlsx/xlsx_reader.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kRows = 100000;

QTemporaryDir *g_dir = nullptr;
QString g_workbook;
BenchDialogs g_dialogs;

QString makeWorkbook()
{
    // The file goes in the temporary directory that main creates, which is also the Paths root, so
    // it is removed when main returns.
    const QString path = g_dir->filePath(QStringLiteral("barang_100000.xlsx"));
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    const char *units[] = {"PCS", "Dus", "Botol", "kg"};
    const char *kinds[] = {"Makanan", "Minuman", "Sabun", "Rokok", "Bumbu"};
    // Worked row i = 1: code "8991000001", unit "Dus", Stok Min 6, Modal 2501, Jual 3001, Stok 1,
    // category "Minuman".
    for (int i = 0; i < kRows; ++i) {
        // Rows 0, 3, 6 and so on carry both prices as text rather than numbers. Modal goes as a
        // plain cell and Jual through xlsxfix::inl, so the import must read both cell kinds.
        const bool textPrice = i % 3 == 0;
        rows << xlsxfix::Row{
            QStringLiteral("899%1").arg(1000000 + i),
            QStringLiteral("Barang Contoh Nomor %1").arg(i),
            units[i % 4],
            xlsxfix::num(5 + i % 20),
            textPrice ? xlsxfix::Cell(QStringLiteral("Rp %1.500").arg(2 + i % 90)) : xlsxfix::num(2500 + i % 700),
            textPrice ? xlsxfix::inl(QStringLiteral("Rp %1.000").arg(3 + i % 90)) : xlsxfix::num(3000 + i % 900),
            xlsxfix::num(i % 50),
            kinds[i % 5]};
    }
    xlsxfix::Workbook wb;
    wb.sheet(QStringLiteral("Barang"), rows);
    // A failed save is only reported here and the path is still returned; the import benchmark
    // then stores fewer than kRows rows and skips with its error.
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis workbook\n");
    return path;
}

void BM_ImportWorkbook(benchmark::State &state)
{
    // g_dialogs is the port that main installs with Dialogs::setPort. Its file must be set before
    // importExcelBarang runs.
    g_dialogs.file = g_workbook;
    Database &db = DatabaseHelper::instance().database();
    // Both maxima are declared outside the loop, so the counters report the worst value across all
    // three iterations, not the last one.
    double maxStall = 0, maxRead = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick, sinceRead;
        sinceTick.start();
        sinceRead.start();
        QTimer tick;
        tick.setInterval(1);
        // Each tick records the gap since the previous tick. A 1 ms timer that fires 35 ms late
        // yields a stall of 35. The count query runs after sinceTick restarts, so a slow read also
        // lengthens the next measured gap.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            maxStall = std::max(maxStall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            if (sinceRead.elapsed() >= 20) {
                QElapsedTimer read;
                read.start();
                benchmark::DoNotOptimize(db.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toInt());
                maxRead = std::max(maxRead, read.nsecsElapsed() / 1e6);
                sinceRead.restart();
            }
        });
        tick.start();
        // waitFor runs the coroutine to completion on this thread, so the timer fires only when
        // the import gives the event loop a turn.
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        tick.stop();
        // The count check and the cleanup are kept out of the timed region.
        state.PauseTiming();
        const int stored = db.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toInt();
        if (stored != kRows)
            state.SkipWithError("import did not store every row");
        // Price rows are deleted first because they hold goods ids. The next iteration then
        // imports into empty tables.
        db.execute(QStringLiteral("DELETE FROM table_harga"));
        db.execute(QStringLiteral("DELETE FROM table_barang"));
        state.ResumeTiming();
    }
    // Each iteration counts kRows items, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["max_stall_ms"] = maxStall;
    state.counters["max_read_ms"] = maxRead;
}
BENCHMARK(BM_ImportWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWorkbookOnly(benchmark::State &state)
{
    for (auto _ : state) {
        XlsxReader reader;
        reader.open(g_workbook);
        // Only the reader is timed here, with no database writes. DoNotOptimize keeps the parsed
        // result from being discarded.
        XlsxSheet sheet = reader.readSheet(0, 8);
        benchmark::DoNotOptimize(sheet.rowCount);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadWorkbookOnly)->Unit(benchmark::kMillisecond);

void BM_FloorRawWrites(benchmark::State &state)
{
    Database &mine = DatabaseHelper::instance().database();
    // The raw connection opens the same file as the app's database, and the tenant and device ids
    // below come from the helper, so the rows match what the import writes.
    const QByteArray path = QFile::encodeName(mine.path());
    const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
    const QByteArray tenant = ids.value(QStringLiteral("id_tenant")).toString().toUtf8();
    const QByteArray device = ids.value(QStringLiteral("id_device")).toString().toUtf8();
    const QByteArray now = QByteArrayLiteral("2026-06-01T08:00:00.000");
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    // The app's own connection stays open on this file. The busy timeout lets this connection wait
    // up to 30 s for a lock instead of failing at once.
    sqlite3_busy_timeout(db, 30000);
    for (const char *p : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON",
                          "PRAGMA cache_size = -131072", "PRAGMA temp_store = MEMORY"})
        sqlite3_exec(db, p, nullptr, nullptr, nullptr);
    sqlite3_stmt *barang = nullptr, *harga = nullptr;
    // Both statements are prepared once and reused for every row and iteration, with sqlite3_reset
    // between steps.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                       "satuan_dasar, stok, stok_minimal, harga_modal, kategori, status_jual, is_sync, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, 100, ?, ?, ?, 1, 0, ?, ?)",
                       -1, &barang, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                       "tipe_pelanggan, min_qty, harga_jual, created_at, is_sync) VALUES (?, ?, ?, ?, NULL, 'ECER', "
                       "1, ?, ?, 0)",
                       -1, &harga, nullptr);
    const char *units[] = {"PCS", "Dus", "Botol", "kg"};
    const char *kinds[] = {"Makanan", "Minuman", "Sabun", "Rokok", "Bumbu"};
    for (auto _ : state) {
        // Id generation and sorting are excluded from the timing. Sorting the UUIDs means keys are
        // inserted in ascending order.
        state.PauseTiming();
        std::vector<QByteArray> goodsIds, priceIds;
        for (int i = 0; i < kRows; ++i) {
            goodsIds.push_back(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
            priceIds.push_back(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        }
        std::sort(goodsIds.begin(), goodsIds.end());
        std::sort(priceIds.begin(), priceIds.end());
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at the start, so all 200,000 inserts run in one
        // transaction.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = true;
        for (int i = 0; i < kRows && ok; ++i) {
            // This produces the same codes as the workbook: for i = 0, 8991000000 + 0 gives
            // "8991000000". Prices here are always numeric, even for the rows the workbook writes
            // as text.
            const QByteArray kode = QByteArray::number(8991000000LL + i);
            const QByteArray nama = "Barang Contoh Nomor " + QByteArray::number(i);
            // SQLITE_STATIC requires each buffer to outlive the step. kode and nama live until the
            // end of this loop body, and goodsIds lives for the whole iteration.
            sqlite3_bind_text(barang, 1, goodsIds[i].constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 2, tenant.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 3, device.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 4, kode.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 5, nama.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 6, units[i % 4], -1, SQLITE_STATIC);
            sqlite3_bind_double(barang, 7, 5 + i % 20);
            sqlite3_bind_double(barang, 8, 2500 + i % 700);
            sqlite3_bind_text(barang, 9, kinds[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 10, now.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(barang, 11, now.constData(), -1, SQLITE_STATIC);
            // ok stops the loop at the first failed step. The COMMIT is then skipped and the
            // transaction is rolled back below.
            ok = sqlite3_step(barang) == SQLITE_DONE;
            sqlite3_reset(barang);
            sqlite3_bind_text(harga, 1, priceIds[i].constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(harga, 2, tenant.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(harga, 3, device.constData(), -1, SQLITE_STATIC);
            // id_barang is bound to the same goods id, so each price row refers to the goods row
            // inserted just before it.
            sqlite3_bind_text(harga, 4, goodsIds[i].constData(), -1, SQLITE_STATIC);
            sqlite3_bind_double(harga, 5, 3000 + i % 900);
            sqlite3_bind_text(harga, 6, now.constData(), -1, SQLITE_STATIC);
            ok = ok && sqlite3_step(harga) == SQLITE_DONE;
            sqlite3_reset(harga);
        }
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        state.PauseTiming();
        if (!ok) {
            // The message is read before ROLLBACK so it still describes the failed step or commit.
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            break;
        }
        // Children are deleted before parents here as well, outside the timed region.
        sqlite3_exec(db, "DELETE FROM table_harga; DELETE FROM table_barang", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    // The statements must be finalized before sqlite3_close, or the connection stays open.
    sqlite3_finalize(barang);
    sqlite3_finalize(harga);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorRawWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // The root is set before any database use, so the database is created inside the temporary
    // directory.
    Paths::setRoot(dir.path());
    Dialogs::setPort(&g_dialogs);
    Snackbar::setSink(
        [](const SnackMessage &m) { std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.message)); });
    // The workbook is built once, before any benchmark runs, so none of them time its
    // construction.
    g_workbook = makeWorkbook();

    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    // Prints only the first line of the last message shown through the dialog port.
    std::printf("%s\n", qPrintable(g_dialogs.lastMessage.section(QLatin1Char('\n'), 0, 0)));
    // The database is closed while the temporary directory still exists; the directory is removed
    // only when main returns.
    DatabaseHelper::instance().close();
    Dialogs::setPort(nullptr);
    return 0;
}
