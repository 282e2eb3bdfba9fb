// The goods import of a 100,000-row workbook, whole (file, reader, one transaction) and the
// reader alone. While the import runs, a timer on the window's thread ticks every millisecond
// and reads the file every 20 ms, as the LAN server's answers do: max_stall_ms is the longest
// the window's thread went without a turn, max_read_ms the slowest of those reads.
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
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

QTemporaryDir *g_dir = nullptr;
QString g_workbook;
BenchDialogs g_dialogs;

QString makeWorkbook()
{
    const QString path = g_dir->filePath(QStringLiteral("barang_100000.xlsx"));
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    const char *units[] = {"PCS", "Dus", "Botol", "kg"};
    const char *kinds[] = {"Makanan", "Minuman", "Sabun", "Rokok", "Bumbu"};
    for (int i = 0; i < kRows; ++i) {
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
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis workbook\n");
    return path;
}

void BM_ImportWorkbook(benchmark::State &state)
{
    g_dialogs.file = g_workbook;
    Database &db = DatabaseHelper::instance().database();
    double maxStall = 0, maxRead = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick, sinceRead;
        sinceTick.start();
        sinceRead.start();
        QTimer tick;
        tick.setInterval(1);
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
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        tick.stop();
        state.PauseTiming();
        const int stored = db.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toInt();
        if (stored != kRows)
            state.SkipWithError("import did not store every row");
        db.execute(QStringLiteral("DELETE FROM table_harga"));
        db.execute(QStringLiteral("DELETE FROM table_barang"));
        state.ResumeTiming();
    }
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
        XlsxSheet sheet = reader.readSheet(0, 8);
        benchmark::DoNotOptimize(sheet.rowCount);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadWorkbookOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Paths::setRoot(dir.path());
    Dialogs::setPort(&g_dialogs);
    Snackbar::setSink(
        [](const SnackMessage &m) { std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.message)); });
    g_workbook = makeWorkbook();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%s\n", qPrintable(g_dialogs.lastMessage.section(QLatin1Char('\n'), 0, 0)));
    DatabaseHelper::instance().close();
    Dialogs::setPort(nullptr);
    return 0;
}
