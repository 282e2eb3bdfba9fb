// The sales history over a year of a busy shop (bench_shop.h: 100,000 sales), offscreen:
//  - opening the history: the screen built and shown until every sale is listed, beside its
//    floor, the same query stepped through on the raw SQLite C API; with how long the UI
//    thread was held meanwhile: its longest stall (the longest gap between the beats of a 1 ms
//    timer, the screen's own building included) and its CPU time;
//  - a client's sale (with a customer's credit and points) applied on the master while its
//    history (100,000 sales, shown), its till summary, its home figures, its customer list,
//    credit book and goods list (100,000 goods) are registered: the sale route's write and
//    the refresh it starts, until the new card is listed, beside its floor, the route's write
//    alone; the write and the refresh are each one turn of the UI thread, timed apart;
//  - the till's own sale of 10 lines to a customer, posted by the checkout, until the queued
//    refresh of the summary, the history and the right panel has run: the checkout call and
//    the refresh, each one turn of the UI thread.
// Before timing, the listed invoice numbers and their order are checked equal to the raw
// query's, the loaded rows and counts equal to those of a load read on the UI thread, and
// after an applied sale the lists, counts and figures equal a full reload's.
#include "app/feature_wiring.h"
#include "core/database/database_helper.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/history/controllers/history_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/history/screens/history_screen.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/member/controllers/member_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/product/controllers/product_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "bench_shop.h"
#include "bench_sandbox.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
// A client's sale written as the background writer writes it, here on the program's own
// connection, and what follows it on the window's thread.
[[maybe_unused]] int simpanLangsung(const QByteArray &body)
{
    TulisanRute t = LanRoutes::tulisSimpanTransaksi(DatabaseHelper::instance().database(), body);
    if (t.setelah)
        t.setelah();
    return t.jawaban.status;
}
} // namespace

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Console::setCapture([](const QString &) {});
    Console::setEcho(false);
    Paths::setRoot(tmp().path());
    BenchShop::install();
    Clock::set(BenchShop::now());
    DatabaseHelper::instance().database();
    FeatureWiring::install();
}

const char *kQuery = "SELECT t.*, q.status AS lan_status, q.last_error AS lan_error, q.attempts AS lan_attempts, "
                     "q.last_try AS lan_last_try FROM table_transaksi t LEFT JOIN lan_sync_queue q "
                     "ON q.id_transaksi = t.id ORDER BY t.tanggal DESC";

QStringList fakturMentah()
{
    QStringList out;
    Database &db = DatabaseHelper::instance().database();
    db.forEachRow(QString::fromLatin1(kQuery), {}, [&](sqlite3_stmt *st) {
        out << Database::columnValue(st, 3).toString(); // no_faktur
    });
    return out;
}

QStringList fakturTampil(HistoryScreen &s)
{
    QStringList out;
    QAbstractItemModel *m = s.listView()->model();
    out.reserve(m->rowCount());
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data().toString();
    return out;
}

double cpuDetikThread()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// How long the UI thread is held: a 1 ms timer beats on it, and the longest gap between two
// beats is the longest time the event loop could not turn.
struct PantauUi {
    QElapsedTimer jam;
    QTimer detak;
    qint64 terakhirNs = 0;
    qint64 terlamaNs = 0;
    double cpuAwal = cpuDetikThread();

    PantauUi()
    {
        detak.setTimerType(Qt::PreciseTimer);
        detak.setInterval(1);
        QObject::connect(&detak, &QTimer::timeout, [this] { catat(); });
        jam.start();
        detak.start();
    }
    void catat()
    {
        const qint64 kini = jam.nsecsElapsed();
        terlamaNs = std::max(terlamaNs, kini - terakhirNs);
        terakhirNs = kini;
    }
    double terlamaMs() const { return double(terlamaNs) / 1e6; }
    double cpuMs() const { return (cpuDetikThread() - cpuAwal) * 1e3; }
};

// A history screen opened as the history tab, with a fresh controller, until it lists. The
// event loop sleeps while nothing is due, so the UI thread's CPU time is its own work.
std::unique_ptr<HistoryScreen> buka(PantauUi *pantau = nullptr)
{
    auto s = std::make_unique<HistoryScreen>(true);
    s->resize(900, 700);
    s->show();
    while (s->controller()->isLoading.get() || s->listView()->model()->rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (pantau)
        pantau->catat();
    settle();
    return s;
}

void tutup(std::unique_ptr<HistoryScreen> &s)
{
    s.reset();
    if (Registry::isRegistered<HistoryController>())
        Registry::remove<HistoryController>();
}

// The rows and counts of a load read on the UI thread in one statement.
bool samaDenganMuatLangsung(const HistoryController &c)
{
    HistoryController langsung;
    langsung.fetchTransactions();
    return c.transactions.get().columns == langsung.transactions.get().columns &&
           c.transactions.get().rows == langsung.transactions.get().rows &&
           c.jumlahPending.get() == langsung.jumlahPending.get() &&
           c.jumlahTerkirim.get() == langsung.jumlahTerkirim.get() && c.jumlahGagal.get() == langsung.jumlahGagal.get();
}

void BM_BukaRiwayat(benchmark::State &state)
{
    setup();
    static int ok = -1;
    if (ok < 0) {
        auto s = buka();
        const bool faktur = fakturTampil(*s) == fakturMentah();
        const bool baris = samaDenganMuatLangsung(*s->controller());
        ok = faktur && baris ? 1 : 0;
        std::fprintf(stderr, "reference history list %s: %d sales; rows and counts %s the UI thread's own load\n",
                     faktur ? "OK" : "DIFFERS", s->listView()->model()->rowCount(), baris ? "equal" : "DIFFER from");
        tutup(s);
    }
    if (!ok) {
        state.SkipWithError("listed sales differ from the reference");
        return;
    }
    double terlama = 0, cpu = 0;
    for (auto _ : state) {
        PantauUi pantau;
        auto s = buka(&pantau);
        state.PauseTiming();
        terlama += pantau.terlamaMs();
        cpu += pantau.cpuMs();
        tutup(s);
        state.ResumeTiming();
    }
    state.counters["ui_tertahan_terlama_ms"] = benchmark::Counter(terlama, benchmark::Counter::kAvgIterations);
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_BukaRiwayatLantai_QueryMentah(benchmark::State &state)
{
    setup();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(DatabaseHelper::instance().filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
    for (auto _ : state) {
        qlonglong bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                bytes += sqlite3_column_bytes(st, i);
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The shop's customers, in table order.
const QList<QVariantMap> &pelanggan()
{
    static const QList<QVariantMap> rows =
        DatabaseHelper::instance().database().rawQuery(QStringLiteral("SELECT * FROM table_member ORDER BY rowid"));
    return rows;
}

// A client's sale of 10 lines to a customer, on credit in part and earning points, with the
// program's ids and times, each later than the last.
QByteArray saleBody(int n)
{
    static const QStringList goods = [] {
        QStringList ids;
        DatabaseHelper::instance().database().forEachRow(
            QStringLiteral("SELECT id FROM table_barang LIMIT 10"), {},
            [&](sqlite3_stmt *st) { ids << Database::columnValue(st, 0).toString(); });
        return ids;
    }();
    const QDateTime t = BenchShop::now().addSecs(60 + n);
    const QString waktu = QString::fromUtf8(BenchShop::stamp(t));
    const QString id = QString::fromLatin1(BenchShop::uuid());
    QJsonArray lines;
    QJsonObject stok;
    for (int l = 0; l < 10; ++l) {
        lines.append(QJsonObject{{"id", QString::fromLatin1(BenchShop::uuid())},
                                 {"id_tenant", "CLIENT"},
                                 {"id_device", "CLIENT-2"},
                                 {"id_transaksi", id},
                                 {"id_barang", goods[l]},
                                 {"qty", 1},
                                 {"satuan", "PCS"},
                                 {"harga_jual", 5000},
                                 {"harga_modal", 4000},
                                 {"subtotal", 5000},
                                 {"created_at", waktu},
                                 {"is_sync", 0}});
        stok.insert(goods[l], 1);
    }
    const QJsonObject trx{{"id", id},
                          {"id_tenant", "CLIENT"},
                          {"id_device", "CLIENT-2"},
                          {"no_faktur", QStringLiteral("TRX-C2-%1").arg(n)},
                          {"tanggal", waktu},
                          {"nama_kasir", "Dewi"},
                          {"total_item", 10},
                          {"total_qty", 10},
                          {"grand_total", 50000},
                          {"bayar", 50000},
                          {"kembalian", 0},
                          {"created_at", waktu},
                          {"is_sync", 0}};
    return QJsonDocument(QJsonObject{{"transaksi", trx},
                                     {"detail_transaksi", lines},
                                     {"id_member", pelanggan()[n % pelanggan().size()].value("no_wa").toString()},
                                     {"tambah_kasbon", 5000},
                                     {"potong_kasbon", 0},
                                     {"net_poin", 5},
                                     {"stok_potong", stok}})
        .toJson(QJsonDocument::Compact);
}

// The master as the program leaves it after a sign-in, with every list that follows a
// client's sale open.
struct Master {
    std::unique_ptr<HistoryScreen> history;
    Master()
    {
        Registry::put<PosController>();
        Registry::put<HomeController>();
        Registry::put<MainController>();
        Registry::put<MemberController>();
        Registry::put<KasbonController>();
        Registry::put<ProductController>();
        history = buka();
    }
    ~Master()
    {
        tutup(history);
        Registry::remove<ProductController>();
        Registry::remove<KasbonController>();
        Registry::remove<MemberController>();
    }
};

int g_sale = 0;

// Milliseconds of the UI thread: the route's write, the refresh queued after it (the hook,
// then the history's paint), and the hook alone.
struct Giliran {
    std::vector<double> tulis, segar, kait;
};

bool terapkan(Master &m, Giliran *g = nullptr)
{
    const int before = m.history->listView()->model()->rowCount();
    const QByteArray body = saleBody(++g_sale);
    QElapsedTimer t;
    t.start();
    if (simpanLangsung(body) != 200)
        return false;
    const double tulis = t.nsecsElapsed() / 1e6;
    t.restart();
    // The refresh of a batch of one sale, without its wait; then the list paints.
    LanRoutes::segarkanLayarMasterSekarang();
    settle();
    if (g) {
        g->tulis.push_back(tulis);
        g->segar.push_back(t.nsecsElapsed() / 1e6);
    }
    return m.history->listView()->model()->rowCount() == before + 1;
}

void median(benchmark::State &state, std::vector<double> v, const std::string &nama)
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    state.counters[nama + "_median_ms"] = v[v.size() / 2];
    state.counters[nama + "_worst_ms"] = v.back();
}

bool periksaTerapkan(Master &m)
{
    if (!terapkan(m))
        return false;
    HistoryController *c = m.history->controller();
    HistoryController fresh;
    while (fresh.isLoading.get())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    bool ok = fakturTampil(*m.history).first() == QStringLiteral("TRX-C2-%1").arg(g_sale) &&
              c->transactions.get().size() == fresh.transactions.get().size() &&
              c->transaksi(0) == fresh.transaksi(0) && c->jumlahPending.get() == fresh.jumlahPending.get();
    auto *home = Registry::find<HomeController>();
    auto *pos = Registry::find<PosController>();
    const int homeNota = home->jumlahTransaksiHariIni.get();
    const double homeOmzet = home->omzetHariIni.get();
    home->loadDashboardData();
    pos->loadSummaryData();
    ok = ok && homeNota == home->jumlahTransaksiHariIni.get() && homeOmzet == home->omzetHariIni.get();
    // The open lists took the sale's customer and goods as a full fetch gives them.
    auto *products = Registry::find<ProductController>();
    ProductController semua;
    ok = ok && products->daftarBarang.toMaps() == semua.daftarBarang.toMaps();
    ok = ok && Registry::find<MemberController>()->members.get() == MemberController().members.get();
    ok = ok && Registry::find<KasbonController>()->debtors.get() == KasbonController().debtors.get();
    std::fprintf(stderr, "reference after an applied sale %s: %d sales today on home\n", ok ? "OK" : "DIFFERS",
                 homeNota);
    return ok;
}

void BM_TerapkanPenjualanClient(benchmark::State &state)
{
    setup();
    Master m;
    if (!periksaTerapkan(m)) {
        state.SkipWithError("the refreshed list or figures differ from a full reload");
        return;
    }
    Giliran g;
    // The program's hook, timed as the one turn of the UI thread it is.
    const LanRoutes::SaatMasuk asli = LanRoutes::saatTransaksiClientMasuk();
    LanRoutes::setSaatTransaksiClientMasuk([asli, &g](const QList<TransaksiClientMasuk> &masuk) {
        QElapsedTimer t;
        t.start();
        asli(masuk);
        g.kait.push_back(t.nsecsElapsed() / 1e6);
    });
    for (auto _ : state) {
        if (!terapkan(m, &g))
            state.SkipWithError("the sale was not applied or not listed");
    }
    LanRoutes::setSaatTransaksiClientMasuk(asli);
    median(state, g.kait, "hook");
    state.counters["penjualan_per_detik"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    median(state, g.tulis, "write");
    median(state, g.segar, "refresh");
}

// ---------------------------------------------------------------- the till's own sale

// Ten goods' codes, spread over the catalogue.
QStringList kodeKasir()
{
    QStringList out;
    DatabaseHelper::instance().database().forEachRow(
        QStringLiteral("SELECT kode_item FROM table_barang WHERE rowid % 9973 = 1 LIMIT 10"), {},
        [&](sqlite3_stmt *st) { out << Database::columnValue(st, 0).toString(); });
    return out;
}

void BM_PostingPenjualanKasir(benchmark::State &state)
{
    setup();
    Master m;
    auto *pos = Registry::find<PosController>();
    CheckoutService *checkout = CheckoutService::instance();
    checkout->setPopupOpener([](const SuccessPopupArgs &) {});
    const QStringList kode = kodeKasir();
    int n = 0;
    std::vector<double> panggil, segar;
    for (auto _ : state) {
        state.PauseTiming();
        // The cart as the cashier fills it: each code searched and its row taken.
        checkout->selesaiTransaksi();
        for (const QString &c : kode) {
            pos->searchProduct(c);
            if (const auto r = pos->searchResults.get().barisDenganKode(c))
                pos->addToCart(*r);
        }
        pos->selectMember(pelanggan()[++n % pelanggan().size()]);
        pos->bayarController.set(QStringLiteral("Rp 5.000.000"));
        const int before = m.history->listView()->model()->rowCount();
        if (pos->keranjang.get().isEmpty()) {
            state.SkipWithError("the cart was not filled");
            return;
        }
        state.counters["cart_lines"] = double(pos->keranjang.get().size());
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (!QCoro::waitFor(checkout->eksekusiTransaksiLatar(false, 0))) {
            state.SkipWithError("the sale was not posted");
            return;
        }
        panggil.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        settle(); // the summary, the history and the right panel, queued after the call
        segar.push_back(t.nsecsElapsed() / 1e6);
        if (m.history->listView()->model()->rowCount() != before + 1) {
            state.SkipWithError("the sale was not listed");
            return;
        }
    }
    median(state, panggil, "checkout");
    median(state, segar, "refresh");
}

// wal:1 asks for WAL mode once more before the writes; the program's own file already keeps a
// write-ahead log with synchronous=FULL, so both rows measure the same mode (journal_wal says so).
void BM_TerapkanPenjualanClientLantai_TulisSaja(benchmark::State &state)
{
    setup();
    Database &db = DatabaseHelper::instance().database();
    const bool wal = state.range(0) != 0;
    if (wal)
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    const auto hook = LanRoutes::saatTransaksiClientMasuk();
    LanRoutes::setSaatTransaksiClientMasuk({});
    std::vector<double> ms;
    for (auto _ : state) {
        const QByteArray body = saleBody(++g_sale);
        QElapsedTimer t;
        t.start();
        if (simpanLangsung(body) != 200)
            state.SkipWithError("the sale was not applied");
        ms.push_back(t.nsecsElapsed() / 1e6);
        settle();
    }
    LanRoutes::setSaatTransaksiClientMasuk(hook);
    state.counters["journal_wal"] = db.scalar(QStringLiteral("PRAGMA journal_mode")).toString() == "wal" ? 1 : 0;
    if (wal)
        DatabaseHelper::configure(db);
    median(state, ms, "write");
}

double maxOf(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_BukaRiwayat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_BukaRiwayatLantai_QueryMentah)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_TerapkanPenjualanClient)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_PostingPenjualanKasir)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_TerapkanPenjualanClientLantai_TulisSaja)
    ->ArgName("wal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(3)
    ->ComputeStatistics("max", maxOf);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QApplication app(argc, argv);
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return 0;
}
