// The shell over a year of a busy shop (bench_shop.h: 100,000 goods, 100,000 sales), in the
// program's real window offscreen:
//  - login -> home: the owner's PIN accepted until the home screen is on screen and its first
//    figures are loaded, beside its floor, the PIN check alone;
//  - a tab change between shown tabs (home and reports), beside its floor, the home figures'
//    and the right-hand panel's queries run raw.
// Before timing, the home figures and the right-hand panel's rows are checked equal to the
// same queries written plainly on the raw SQLite C API.
#include "app/tillora_app.h"
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/main_layout.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "bench_shop.h"
#include "ui/theme_controller.h"
#include "bench_sandbox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

TilloraApp *g_app = nullptr;
QString g_owner;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void setup()
{
    if (g_app)
        return;
    Console::setCapture([](const QString &) {});
    Console::setEcho(false);
    Paths::setRoot(tmp().path());
    BenchShop::install();
    Clock::set(BenchShop::now());
    Database &db = DatabaseHelper::instance().database();
    g_owner = db.scalar(QStringLiteral("SELECT id FROM users WHERE role = 'OWNER'")).toString();
    Registry::put<ThemeController>();
    g_app = new TilloraApp;
    g_app->resize(1280, 800);
    g_app->show();
    settle();
}

void keLogin()
{
    Navigation::replaceAll(QStringLiteral("LoginScreen"));
    settle();
    // Every login measured is the first of the run: the till's controller is made anew.
    if (Registry::isRegistered<PosController>())
        Registry::remove<PosController>();
}

bool masuk()
{
    auto *auth = Registry::find<AuthController>();
    auth->selectedUserId = g_owner;
    auth->pinController = QString::fromLatin1(BenchShop::kPin);
    auth->login();
    settle();
    return qobject_cast<MainLayout *>(g_app->currentScreen()) != nullptr;
}

// Home figures and right-hand panel rows, written plainly.
struct Angka {
    double omzet = 0, kasbon = 0, keluar = 0;
    int nota = 0;
    QStringList terbaru, menipis;
    bool operator==(const Angka &) const = default;
};

Angka mentah(sqlite3 *db)
{
    Angka a;
    auto satu = [&](const char *sql, const std::function<void(sqlite3_stmt *)> &fn) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            fn(st);
        sqlite3_finalize(st);
    };
    satu("SELECT SUM(grand_total), COUNT(*) FROM table_transaksi WHERE tanggal LIKE '2026-12-31%'",
         [&](sqlite3_stmt *st) {
             a.omzet = sqlite3_column_double(st, 0);
             a.nota = sqlite3_column_int(st, 1);
         });
    satu("SELECT SUM(kasbon_member) FROM table_member",
         [&](sqlite3_stmt *st) { a.kasbon = sqlite3_column_double(st, 0); });
    satu("SELECT SUM(nominal) FROM table_pengeluaran WHERE tanggal LIKE '2026-12-31%'",
         [&](sqlite3_stmt *st) { a.keluar = sqlite3_column_double(st, 0); });
    satu("SELECT no_faktur FROM table_transaksi ORDER BY created_at DESC LIMIT 5", [&](sqlite3_stmt *st) {
        a.terbaru << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    });
    satu("SELECT stok FROM table_barang WHERE stok <= 10 ORDER BY stok ASC LIMIT 5",
         [&](sqlite3_stmt *st) { a.menipis << QString::number(sqlite3_column_double(st, 0)); });
    return a;
}

Angka dariProgram()
{
    Angka a;
    auto *home = Registry::find<HomeController>();
    auto *main = Registry::find<MainController>();
    a.omzet = home->omzetHariIni.get();
    a.nota = home->jumlahTransaksiHariIni.get();
    a.kasbon = home->totalKasbon.get();
    a.keluar = home->pengeluaranHariIni.get();
    for (const QVariantMap &r : main->transaksiTerbaru.get())
        a.terbaru << r.value(QStringLiteral("no_faktur")).toString();
    // The stock level decides the rows; goods of equal stock may come in either order.
    for (const QVariantMap &r : main->stokMenipis.get())
        a.menipis << QString::number(r.value(QStringLiteral("stok")).toDouble());
    return a;
}

sqlite3 *bukaMentah()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(DatabaseHelper::instance().filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

bool periksa()
{
    static int hasil = -1;
    if (hasil >= 0)
        return hasil == 1;
    keLogin();
    const bool layout = masuk();
    sqlite3 *db = bukaMentah();
    const Angka ref = mentah(db);
    sqlite3_close(db);
    const Angka got = layout ? dariProgram() : Angka{};
    hasil = layout && got == ref ? 1 : 0;
    std::fprintf(stderr, "reference home figures and panel rows %s: %d nota today, %lld low-stock rows\n",
                 hasil ? "OK" : "DIFFER", got.nota, qlonglong(got.menipis.size()));
    return hasil == 1;
}

void BM_LoginKeBeranda(benchmark::State &state)
{
    setup();
    if (!periksa()) {
        state.SkipWithError("home figures differ from the reference");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        keLogin();
        state.ResumeTiming();
        if (!masuk())
            state.SkipWithError("login did not reach the main layout");
    }
}

void BM_LoginLantai_CekPin(benchmark::State &state)
{
    setup();
    const QString stored = DatabaseHelper::instance()
                               .database()
                               .scalar(QStringLiteral("SELECT pin FROM users WHERE id = ?"), {g_owner})
                               .toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(PinHash::verify(QString::fromLatin1(BenchShop::kPin), stored));
}

void BM_GantiTab(benchmark::State &state)
{
    setup();
    if (!periksa()) {
        state.SkipWithError("home figures differ from the reference");
        return;
    }
    auto *layout = qobject_cast<MainLayout *>(g_app->currentScreen());
    if (!layout) {
        keLogin();
        masuk();
        layout = qobject_cast<MainLayout *>(g_app->currentScreen());
    }
    MainController *main = layout->mainController();
    // Both tabs shown once before timing: this measures a change, not a first build.
    main->changeTab(MainController::TabLaporan);
    settle();
    main->changeTab(MainController::TabHome);
    settle();
    int i = 0;
    for (auto _ : state) {
        main->changeTab(++i % 2 ? MainController::TabLaporan : MainController::TabHome);
        settle();
    }
}

void BM_GantiTabLantai_QueryMentah(benchmark::State &state)
{
    setup();
    sqlite3 *db = bukaMentah();
    for (auto _ : state)
        benchmark::DoNotOptimize(mentah(db));
    sqlite3_close(db);
}

double maxOf(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_LoginKeBeranda)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_LoginLantai_CekPin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_GantiTab)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ComputeStatistics("max", maxOf);
BENCHMARK(BM_GantiTabLantai_QueryMentah)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QApplication app(argc, argv);
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    delete g_app;
    return 0;
}
