// The product list's fetch at 1,000 / 10,000 / 100,000 goods: time of fetchProducts (all
// goods, a search and the low-stock tab) and the resident memory of the whole program with
// the list held. Run one size per process for clean memory figures, for example
//   bench_products --benchmark_filter='/100000'
// BM_FirstOpen measures the first open of the tab on screen.
#include "core/database/database_helper.h"
#include "features/product/controllers/product_controller.h"
#include "features/product/screens/product_list_screen.h"
#include "features/product/screens/product_right_panel.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "bench_sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

double statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// A shop's catalogue: varied names, 13-digit codes, a few categories and units.
void fillCatalogue(int n)
{
    static int filled = -1;
    if (filled == n)
        return;
    Console::setCapture([](const QString &) {});
    Paths::setRoot(tmp().path() + QStringLiteral("/n") + QString::number(n));
    if (DatabaseHelper::instance().isOpen())
        DatabaseHelper::instance().close();
    Database &db = DatabaseHelper::instance().database();
    const QStringList kategori{"Minuman", "Makanan", "Sembako", "Rokok", "Sabun", "Bumbu", "Snack", "Obat", "ATK", "Lain"};
    const QStringList satuan{"PCS", "PCS", "PCS", "KG", "BTL", "BKS"};
    const QStringList kata{"Kopi", "Teh", "Gula", "Beras", "Minyak", "Mie", "Susu", "Sabun", "Rokok", "Kecap",
                           "Saus", "Roti", "Air", "Garam", "Tepung", "Telur"};
    QRandomGenerator rng(42);
    db.transaction([&] {
        for (int i = 0; i < n; ++i) {
            const QString nama = kata[rng.bounded(int(kata.size()))] + QLatin1Char(' ') +
                                 kata[rng.bounded(int(kata.size()))] + QStringLiteral(" %1").arg(i, 6, 10, QLatin1Char('0'));
            db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                      "kategori, satuan_dasar, stok, harga_modal, created_at) "
                                      "VALUES (?, '08123456789', '08123456789-UTAMA', ?, ?, ?, ?, ?, ?, ?)"),
                       {QUuid::createUuid().toString(QUuid::WithoutBraces),
                        QStringLiteral("899%1").arg(i, 10, 10, QLatin1Char('0')), nama,
                        kategori[rng.bounded(int(kategori.size()))], satuan[rng.bounded(int(satuan.size()))],
                        double(rng.bounded(-5, 200)), double(500 * rng.bounded(1, 200)),
                        QStringLiteral("2026-01-01T08:00:00.000")});
        }
    });
    filled = n;
    // The peak figure should be the program's, not that of writing the test catalogue.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_FetchProducts(benchmark::State &state, const QString &query, int tab)
{
    const int n = int(state.range(0));
    fillCatalogue(n);
    ProductController c;
    for (auto _ : state) {
        c.fetchProducts(query, tab);
        benchmark::DoNotOptimize(c.daftarBarang.size());
    }
    state.counters["goods"] = n;
    state.counters["rows"] = c.daftarBarang.size();
    state.counters["list_MB"] = double(c.daftarBarang.rows().bytesUsed()) / (1024.0 * 1024.0);
    state.counters["rss_MB"] = statusKb("VmRSS:") / 1024.0;
    state.counters["peak_rss_MB"] = statusKb("VmHWM:") / 1024.0;
}

void BM_FetchAll(benchmark::State &state)
{
    BM_FetchProducts(state, QString(), ProductController::TabSemua);
}

void BM_FetchSearch(benchmark::State &state)
{
    BM_FetchProducts(state, QStringLiteral("kopi"), ProductController::TabSemua);
}

void BM_FetchLowStock(benchmark::State &state)
{
    BM_FetchProducts(state, QString(), ProductController::TabStokMenipis);
}

// The product tab as the owner sees it: the page and its panel on screen, the list filled
// again and drawn. Its memory figure is that of the whole program with the catalogue shown.
void BM_ProductPage(benchmark::State &state)
{
    const int n = int(state.range(0));
    fillCatalogue(n);
    QWidget window;
    auto *lay = new QHBoxLayout(&window);
    auto *page = new ProductListScreen(true, &window);
    auto *panel = new ProductRightPanel(&window);
    panel->setFixedWidth(350);
    lay->addWidget(page, 1);
    lay->addWidget(panel);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    ProductController *c = page->controller();
    while (c->isLoading.get()) // the first fill is read off the window's thread
        QApplication::processEvents();
    c->selectedProduct.set(c->daftarBarang.barang(n / 2));
    for (auto _ : state) {
        c->fetchProducts();
        window.repaint();
        QApplication::processEvents();
    }
    state.counters["goods"] = n;
    state.counters["rss_MB"] = statusKb("VmRSS:") / 1024.0;
    state.counters["peak_rss_MB"] = statusKb("VmHWM:") / 1024.0;
}

// The first open of the product tab: the page and its panel built and shown on a fresh
// controller, until its rows are drawn. build_ms is what building and showing the page holds
// the window's thread; max_held_ms the longest single turn of the window's thread from then
// until the rows are drawn (the rows arriving, the list laid out and painted).
void BM_FirstOpen(benchmark::State &state)
{
    const int n = int(state.range(0));
    fillCatalogue(n);
    double build = 0, held = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<QWidget>();
        auto *lay = new QHBoxLayout(window.get());
        auto *page = new ProductListScreen(true, window.get());
        auto *panel = new ProductRightPanel(window.get());
        panel->setFixedWidth(350);
        lay->addWidget(page, 1);
        lay->addWidget(panel);
        window->resize(1280, 800);
        window->show();
        build = std::max(build, t.nsecsElapsed() / 1e6);
        ProductController *c = page->controller();
        bool drawn = false;
        while (!drawn) {
            drawn = !c->isLoading.get();
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            if (drawn)
                window->repaint();
            held = std::max(held, turn.nsecsElapsed() / 1e6);
        }
        if (c->daftarBarang.size() != n)
            state.SkipWithError("the page did not list every goods row");
        state.PauseTiming();
        window.reset(); // the controller goes with its page
        state.ResumeTiming();
    }
    state.counters["goods"] = n;
    state.counters["build_ms"] = build;
    state.counters["max_held_ms"] = held;
}

BENCHMARK(BM_FetchAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchLowStock)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchSandbox::initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchSandbox::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
