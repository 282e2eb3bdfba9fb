// Peak memory of the goods import for hostile workbooks: files of a hundred-odd kilobytes
// whose parts inflate to over a hundred megabytes of shared strings, cells or rows. Each
// case reports the file size and the process's peak resident memory during the import
// (counters file_KB, base_MB before it and peak_MB); the bound to hold is 200 MB, for files accepted or refused.
// Linux only: the peak is VmHWM, reset through /proc/self/clear_refs before each import.
#include "../tests/data/xlsx/xlsx_writer.h"
#include "core/database/database_helper.h"
#include "features/product/controllers/excel_import_helper.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/snackbar.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

QTemporaryDir *g_dir = nullptr;
BenchDialogs g_dialogs;
QString g_lastSnack;

const char *kNs = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const char *kNsEnd = "</sheetData></worksheet>";

// VmHWM (the peak since the last reset) or VmRSS (now), in MB.
double statusMb(const char *key = "VmHWM:")
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A workbook whose part `name` is `xml` (built by `make`, freed before the import).
QString hostile(const QString &file, const QString &name, const std::function<QByteArray()> &make)
{
    const QString path = g_dir->filePath(file);
    xlsxfix::Workbook wb;
    wb.sheet(QStringLiteral("Barang"), {{"Kode", "Nama"}, {"K1", "Teh"}});
    {
        const QByteArray xml = make();
        wb.dropParts << name;
        wb.rawEntries << xlsxfix::RawEntry{name, xlsxfix::deflateRaw(xml), xlsxfix::crcOf(xml), quint64(xml.size())};
    }
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis %s\n", qPrintable(path));
    return path;
}

void runImport(benchmark::State &state, const QString &path)
{
    g_dialogs.file = path;
    Database &db = DatabaseHelper::instance().database();
    double peak = 0, base = 0;
    for (auto _ : state) {
        g_lastSnack.clear();
        // What building the file left in the heap goes back first: the peak is the import's.
        malloc_trim(0);
        resetPeak();
        base = statusMb("VmRSS:");
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        peak = statusMb();
        state.PauseTiming();
        db.execute(QStringLiteral("DELETE FROM table_harga"));
        db.execute(QStringLiteral("DELETE FROM table_barang"));
        state.ResumeTiming();
    }
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peak;
    state.SetLabel(g_lastSnack.isEmpty() ? std::string("accepted") : g_lastSnack.toStdString());
}

// 25 million empty shared strings: 125 MB of XML, a hundred-odd KB of file.
void BM_PeakEmptySharedStrings(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("shared.xlsx"), QStringLiteral("xl/sharedStrings.xml"),
                                        [] { return "<sst>" + QByteArray("<si/>").repeated(25'000'000) + "</sst>"; });
    runImport(state, path);
}
BENCHMARK(BM_PeakEmptySharedStrings)->Unit(benchmark::kMillisecond)->Iterations(1);

// 8 million one-digit number cells, eight to a row.
void BM_PeakNumberCells(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("cells.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"), [] {
        return kNs + ("<row>" + QByteArray("<c><v>1</v></c>").repeated(8) + "</row>").repeated(1'000'000) + kNsEnd;
    });
    runImport(state, path);
}
BENCHMARK(BM_PeakNumberCells)->Unit(benchmark::kMillisecond)->Iterations(1);

// 4.5 million rows of one cell each.
void BM_PeakOneCellRows(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("rows.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"), [] {
        return kNs + QByteArray("<row><c><v>1</v></c></row>").repeated(4'500'000) + kNsEnd;
    });
    runImport(state, path);
}
BENCHMARK(BM_PeakOneCellRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// 120,000 inline texts of 1,000 characters each.
void BM_PeakLongInlineTexts(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("texts.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"), [] {
        const QByteArray cell = "<c t=\"inlineStr\"><is><t>" + QByteArray(1000, 'a') + "</t></is></c>";
        return kNs + ("<row>" + cell.repeated(8) + "</row>").repeated(15'000) + kNsEnd;
    });
    runImport(state, path);
}
BENCHMARK(BM_PeakLongInlineTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ten million nested elements in a 73-KB file, in the sheet, the workbook part and the shared
// strings: the parser would keep every open element.
QByteArray nested(const QByteArray &inner = {})
{
    return QByteArray("<x>").repeated(10'000'000) + inner + QByteArray("</x>").repeated(10'000'000);
}

void BM_PeakNestedSheet(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("nested-sheet.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                                        [] { return kNs + nested() + kNsEnd; });
    runImport(state, path);
}
BENCHMARK(BM_PeakNestedSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeakNestedWorkbook(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("nested-workbook.xlsx"), QStringLiteral("xl/workbook.xml"), [] {
        return "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + nested() +
               "</workbook>";
    });
    runImport(state, path);
}
BENCHMARK(BM_PeakNestedWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeakNestedSharedString(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("nested-shared.xlsx"), QStringLiteral("xl/sharedStrings.xml"),
                                        [] { return "<sst><si>" + nested("<t>a</t>") + "</si></sst>"; });
    runImport(state, path);
}
BENCHMARK(BM_PeakNestedSharedString)->Unit(benchmark::kMillisecond)->Iterations(1);

// One shared string of 12 million characters in runs of a thousand.
void BM_PeakHugeSharedName(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("huge-name.xlsx"), QStringLiteral("xl/sharedStrings.xml"), [] {
        return "<sst><si>" + ("<r><t>" + QByteArray(1000, 'n') + "</t></r>").repeated(12'000) + "</si></sst>";
    });
    runImport(state, path);
}
BENCHMARK(BM_PeakHugeSharedName)->Unit(benchmark::kMillisecond)->Iterations(1);

// Seven million empty elements in the sheet, one flat level.
void BM_PeakManyElements(benchmark::State &state)
{
    static const QString path = hostile(QStringLiteral("elements.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                                        [] { return kNs + QByteArray("<x/>").repeated(7'000'000) + kNsEnd; });
    runImport(state, path);
}
BENCHMARK(BM_PeakManyElements)->Unit(benchmark::kMillisecond)->Iterations(1);

// For comparison: honest goods lists of 100,000 rows and of 240,000 (near the reader's cell bound).
QString honest(int n)
{
    const QString p = g_dir->filePath(QStringLiteral("honest-%1.xlsx").arg(n));
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < n; ++i)
        rows << xlsxfix::Row{QStringLiteral("899%1").arg(1000000 + i),
                             QStringLiteral("Barang Contoh Nomor %1").arg(i),
                             "PCS",
                             xlsxfix::num(5 + i % 20),
                             xlsxfix::num(2500 + i % 700),
                             xlsxfix::num(3000 + i % 900),
                             xlsxfix::num(i % 50),
                             "Makanan"};
    xlsxfix::Workbook wb;
    wb.sheet(QStringLiteral("Barang"), rows);
    wb.save(p);
    return p;
}

void BM_PeakHonest100kRows(benchmark::State &state)
{
    static const QString path = honest(100000);
    runImport(state, path);
}
BENCHMARK(BM_PeakHonest100kRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PeakHonest240kRows(benchmark::State &state)
{
    static const QString path = honest(240000);
    runImport(state, path);
}
BENCHMARK(BM_PeakHonest240kRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Paths::setRoot(dir.path());
    Dialogs::setPort(&g_dialogs);
    Console::setEcho(false);
    Snackbar::setSink([](const SnackMessage &m) { g_lastSnack = m.title + QStringLiteral(": ") + m.message; });

    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    DatabaseHelper::instance().close();
    Dialogs::setPort(nullptr);
    return 0;
}
