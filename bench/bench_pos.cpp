// The till's search at 100,000 goods (two units and four price rules each):
//  - one keystroke's searchProduct, over every prefix of typed goods names (median / p90);
//  - an exact item code and a unit barcode to a cart line;
//  - a scanner burst (13 digits 3 ms apart, then Enter) to the item in the cart, on the real
//    cashier screen offscreen;
// each beside the same queries run naively, one statement per step, on the raw SQLite C API.
// The rows and their order are checked equal to the naive queries' rows before timing.
#include "core/database/database_helper.h"
#include "bench_shop.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "bench_sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <functional>
#include <vector>

namespace {

constexpr int kGoods = BenchShop::kGoods;

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

const QStringList &g_names = BenchShop::goods().nama;       // goods names, by goods number
const QStringList &g_codes = BenchShop::goods().kode;       // item codes
const QStringList &g_boxBar = BenchShop::goods().barcodeDus; // barcode of each goods' box unit

// ---------------------------------------------------------------- generated shop

void fillShop()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    BenchShop::open(tmp().path(), false);
    auto *c = Registry::put<PosController>(); // loads the names off the window's thread
    // The till answers from the names in memory once they have landed, as a cashier meets it a
    // moment after the start: time that, not the plain scan that stands in until then.
    QElapsedTimer t;
    t.start();
    while (!c->indeksNamaSiap() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!c->indeksNamaSiap())
        std::fprintf(stderr, "the names in memory did not land within 120 s\n");
}

// The timed keystrokes are taken every kStride-th from the whole list, so they spread over all
// typed names and all prefix lengths.
constexpr int kStride = 31;

// Every prefix of the names of 300 goods, as a cashier types them.
const QStringList &keystrokes()
{
    static QStringList k;
    if (k.isEmpty()) {
        k << QStringLiteral("k"); // the first letter, checked whole below
        QRandomGenerator rng(11);
        for (int i = 0; i < 300; ++i) {
            const QString &n = g_names[rng.bounded(kGoods)];
            const QString typed = n.toLower();
            for (int len = 1; len <= typed.size(); ++len)
                k << typed.left(len);
        }
    }
    return k;
}

// ---------------------------------------------------------------- the naive floor

struct Key {
    QString idBarang;
    QString idKemasan;
    double harga;
    bool operator==(const Key &o) const { return idBarang == o.idBarang && idKemasan == o.idKemasan && harga == o.harga; }
};

class Naive {
public:
    explicit Naive(sqlite3 *db) : m_db(db)
    {
        m_base = prep("SELECT * FROM table_barang WHERE nama_barang LIKE ?1 OR kode_item = ?2 LIMIT 5");
        m_hargaBase = prep("SELECT * FROM table_harga WHERE id_barang = ?1 AND id_kemasan IS NULL AND "
                           "tipe_pelanggan = ?2 LIMIT 1");
        m_unit = prep("SELECT k.id, k.id_barang, k.nama_kemasan, k.faktor_konversi, k.barcode, b.nama_barang, "
                      "b.kode_item, b.stok, b.harga_modal FROM table_kemasan k JOIN table_barang b ON b.id = "
                      "k.id_barang WHERE b.nama_barang LIKE ?1 OR k.barcode = ?2 OR b.kode_item = ?2");
        m_hargaUnit = prep("SELECT * FROM table_harga WHERE id_barang = ?1 AND id_kemasan = ?2 AND tipe_pelanggan = ?3");
        m_hargaUnitEcer = prep("SELECT * FROM table_harga WHERE id_barang = ?1 AND id_kemasan = ?2 AND "
                               "tipe_pelanggan = 'ECER' LIMIT 1");
    }
    ~Naive()
    {
        for (sqlite3_stmt *s : {m_base, m_hargaBase, m_unit, m_hargaUnit, m_hargaUnitEcer})
            sqlite3_finalize(s);
    }

    std::vector<Key> search(const QString &text, const QString &kategori)
    {
        std::vector<Key> out;
        const QByteArray pola = ('%' + text + '%').toUtf8();
        const QByteArray t = text.toUtf8();
        const QByteArray kat = kategori.toUtf8();
        sqlite3_reset(m_base);
        bindText(m_base, 1, pola);
        bindText(m_base, 2, t);
        std::vector<QByteArray> ids;
        while (sqlite3_step(m_base) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(m_base, 0)));
        for (const QByteArray &id : ids) {
            double h = 0;
            if (!hargaBase(id, kat, &h) && kategori != QLatin1String("ECER"))
                hargaBase(id, "ECER", &h);
            out.push_back({QString::fromUtf8(id), QString(), h});
        }
        sqlite3_reset(m_unit);
        bindText(m_unit, 1, pola);
        bindText(m_unit, 2, t);
        std::vector<std::pair<QByteArray, QByteArray>> units;
        while (sqlite3_step(m_unit) == SQLITE_ROW) {
            // Every column the row needs is read, as the real search does.
            for (int c = 2; c < 9; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(m_unit, c));
            units.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(m_unit, 0)),
                               reinterpret_cast<const char *>(sqlite3_column_text(m_unit, 1)));
        }
        for (const auto &[idKemasan, idBarang] : units) {
            sqlite3_reset(m_hargaUnit);
            bindText(m_hargaUnit, 1, idBarang);
            bindText(m_hargaUnit, 2, idKemasan);
            bindText(m_hargaUnit, 3, kat);
            bool any = false;
            while (sqlite3_step(m_hargaUnit) == SQLITE_ROW) {
                any = true;
                out.push_back({QString::fromUtf8(idBarang), QString::fromUtf8(idKemasan),
                               sqlite3_column_double(m_hargaUnit, 7)});
            }
            if (!any) {
                sqlite3_reset(m_hargaUnitEcer);
                bindText(m_hargaUnitEcer, 1, idBarang);
                bindText(m_hargaUnitEcer, 2, idKemasan);
                const double h = sqlite3_step(m_hargaUnitEcer) == SQLITE_ROW ? sqlite3_column_double(m_hargaUnitEcer, 7) : 0;
                out.push_back({QString::fromUtf8(idBarang), QString::fromUtf8(idKemasan), h});
            }
        }
        return out;
    }

private:
    sqlite3_stmt *prep(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        return s;
    }
    static void bindText(sqlite3_stmt *s, int i, const QByteArray &v)
    {
        sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    bool hargaBase(const QByteArray &id, const QByteArray &kat, double *h)
    {
        sqlite3_reset(m_hargaBase);
        bindText(m_hargaBase, 1, id);
        bindText(m_hargaBase, 2, kat);
        if (sqlite3_step(m_hargaBase) != SQLITE_ROW)
            return false;
        *h = sqlite3_column_double(m_hargaBase, 7);
        return true;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_base, *m_hargaBase, *m_unit, *m_hargaUnit, *m_hargaUnitEcer;
};

Naive &naive()
{
    static Naive n(DatabaseHelper::instance().database().handle());
    return n;
}

std::vector<Key> keysOf(const QList<QVariantMap> &rows)
{
    std::vector<Key> out;
    for (const QVariantMap &r : rows)
        out.push_back({r.value("id_barang").toString(),
                       r.value("id_kemasan").isNull() ? QString() : r.value("id_kemasan").toString(),
                       r.value("harga_jual").toDouble()});
    return out;
}

void percentiles(benchmark::State &state, std::vector<double> &ms, const char *prefix = "")
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const std::string p(prefix);
    state.counters[p + "median_ms"] = ms[ms.size() / 2];
    state.counters[p + "p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters[p + "max_ms"] = ms.back();
}

// CPU time of this thread, so a busy machine's waiting does not count as the search's.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// ---------------------------------------------------------------- keystrokes

void BM_KeystrokeSearch(benchmark::State &state)
{
    fillShop();
    auto *c = Registry::find<PosController>();
    const QStringList &ks = keystrokes();
    // The rows and their order are the naive queries' rows.
    for (int i = 0; i < ks.size(); i += 37) {
        c->searchProduct(ks[i]);
        if (!(keysOf(c->searchResults.get().semua()) == naive().search(ks[i], QStringLiteral("ECER")))) {
            state.SkipWithError(("rows differ for " + ks[i]).toUtf8().constData());
            return;
        }
    }
    std::vector<double> ms, cpu;
    int i = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        t.start();
        c->searchProduct(ks[i]);
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - c0);
        benchmark::DoNotOptimize(c->searchResults.get().terbaca());
        i = (i + kStride) % int(ks.size());
    }
    percentiles(state, ms);
    percentiles(state, cpu, "cpu_");
    state.counters["keystrokes"] = double(ks.size());
}
BENCHMARK(BM_KeystrokeSearch)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_KeystrokeSearch_NaiveCApi(benchmark::State &state)
{
    fillShop();
    const QStringList &ks = keystrokes();
    std::vector<double> ms, cpu;
    int i = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        t.start();
        benchmark::DoNotOptimize(naive().search(ks[i], QStringLiteral("ECER")).size());
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - c0);
        i = (i + kStride) % int(ks.size());
    }
    percentiles(state, ms);
    percentiles(state, cpu, "cpu_");
}
BENCHMARK(BM_KeystrokeSearch_NaiveCApi)->Unit(benchmark::kMillisecond)->Iterations(300);

// ---------------------------------------------------------------- exact code to a cart line

// A goods number drawn from `rng` whose stock covers one unit of `faktor` pieces, as the goods a
// cashier scans are on the shelf: the shop holds goods out of stock (about one in three hundred)
// and fewer than a box of others (one in twenty-five), which the till rightly refuses to sell.
int goodsInStock(QRandomGenerator &rng, double faktor)
{
    for (;;) {
        const int g = int(rng.bounded(kGoods));
        if (BenchShop::goods().stok[size_t(g)] >= faktor)
            return g;
    }
}

void codeToCart(benchmark::State &state, bool unitBarcode)
{
    fillShop();
    auto *c = Registry::find<PosController>();
    QRandomGenerator rng(5);
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        const int g = goodsInStock(rng, unitBarcode ? 12 : 1);
        const QString code = unitBarcode ? g_boxBar[g] : g_codes[g];
        c->keranjang.set({});
        t.start();
        c->searchProduct(code);
        // As the till's Enter does: the first row of that code.
        if (const auto r = c->searchResults.get().barisDenganKode(code))
            c->addToCart(*r);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (c->keranjang.get().size() != 1) {
            state.SkipWithError("no cart line");
            return;
        }
    }
    percentiles(state, ms);
}

void BM_ItemCodeToCart(benchmark::State &state)
{
    codeToCart(state, false);
}
BENCHMARK(BM_ItemCodeToCart)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_UnitBarcodeToCart(benchmark::State &state)
{
    codeToCart(state, true);
}
BENCHMARK(BM_UnitBarcodeToCart)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ItemCode_NaiveCApi(benchmark::State &state)
{
    fillShop();
    QRandomGenerator rng(5);
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        const QString code = g_codes[goodsInStock(rng, 1)];
        t.start();
        benchmark::DoNotOptimize(naive().search(code, QStringLiteral("ECER")).size());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
}
BENCHMARK(BM_ItemCode_NaiveCApi)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---------------------------------------------------------------- scanner burst on the screen

void BM_ScannerBurstOnScreen(benchmark::State &state)
{
    fillShop();
    Snackbar::setSink([](const SnackMessage &) {});
    auto *c = Registry::find<PosController>();
    PosDesktopScreen screen(true);
    screen.resize(1280, 800);
    screen.show();
    QApplication::setActiveWindow(&screen);
    QLineEdit *field = screen.searchField();
    QRandomGenerator rng(9);
    std::vector<double> ms;
    for (auto _ : state) {
        c->keranjang.set({});
        field->setFocus();
        QCoreApplication::processEvents();
        const QString code = g_codes[goodsInStock(rng, 1)];
        QEventLoop loop;
        auto conn = QObject::connect(&c->keranjang, &RxSignal::changed, &loop, &QEventLoop::quit);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(5000);
        QElapsedTimer t;
        t.start();
        // 13 characters 3 ms apart, then Enter, as a scanner types them.
        for (int i = 0; i <= code.size(); ++i) {
            QTimer::singleShot(3 * i, &screen, [field, code, i] {
                QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : field;
                const bool enter = i == code.size();
                const int key = enter ? Qt::Key_Return : Qt::Key_0 + (code[i].unicode() - '0');
                const QString text = enter ? QStringLiteral("\r") : QString(code[i]);
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QApplication::sendEvent(target, &release);
            });
        }
        loop.exec();
        ms.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(conn);
        if (c->keranjang.get().size() != 1 || c->keranjang.get()[0].value("id_barang").toString().isEmpty()) {
            state.SkipWithError("scanned item not in the cart");
            return;
        }
        QCoreApplication::processEvents();
    }
    percentiles(state, ms);
}
BENCHMARK(BM_ScannerBurstOnScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---------------------------------------------------------------- first letter on the screen

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void ketik(QWidget *target, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// One letter typed into the till's search field of the real screen, until the list is shown
// and its visible rows are painted (the one-letter text waits its 15 ms for a next key first);
// then the field is emptied again. Memory is the whole process's, before, with the list and
// after clearing.
void BM_FirstLetterOnScreen(benchmark::State &state)
{
    fillShop();
    Snackbar::setSink([](const SnackMessage &) {});
    auto *c = Registry::find<PosController>();
    PosDesktopScreen screen(true);
    screen.resize(1280, 800);
    screen.show();
    QApplication::setActiveWindow(&screen);
    QLineEdit *field = screen.searchField();
    QListView *list = screen.resultList();
    field->setFocus();
    QCoreApplication::processEvents();

    const auto tunggu = [&](const std::function<bool()> &siap) {
        QElapsedTimer t;
        t.start();
        while (!siap() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        return siap();
    };
    const auto tampil = [&] { return list->isVisible() && list->model()->rowCount() > 0; };

    // The rows on the screen are the first rows of the naive queries, and the whole list
    // (read to its end) is all of them.
    {
        ketik(field, Qt::Key_K, QStringLiteral("k"));
        if (!tunggu(tampil)) {
            state.SkipWithError("no list on the screen");
            return;
        }
        const std::vector<Key> naif = naive().search(QStringLiteral("k"), QStringLiteral("ECER"));
        std::vector<Key> dilayar;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QVariantMap r = c->searchResults.get().baris(i);
            dilayar.push_back({r.value("id_barang").toString(),
                               r.value("id_kemasan").isNull() ? QString() : r.value("id_kemasan").toString(),
                               r.value("harga_jual").toDouble()});
        }
        if (dilayar.empty() || dilayar.size() > naif.size() ||
            !std::equal(dilayar.begin(), dilayar.end(), naif.begin())) {
            state.SkipWithError("rows on the screen differ from the naive queries");
            return;
        }
        state.counters["rows_all"] = double(naif.size());
        ketik(field, Qt::Key_Backspace, QString());
        tunggu([&] { return !list->isVisible(); });
    }

    std::vector<double> ms;
    double sebelum = 0, denganDaftar = 0, sesudah = 0, terbaca = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const double awal = rssMb();
        QElapsedTimer t;
        t.start();
        ketik(field, Qt::Key_K, QStringLiteral("k"));
        if (!tunggu(tampil)) {
            state.SkipWithError("no list on the screen");
            return;
        }
        list->viewport()->repaint();
        ms.push_back(t.nsecsElapsed() / 1e6);
        terbaca = double(c->searchResults.get().terbaca());
        const double daftar = rssMb();
        ketik(field, Qt::Key_Backspace, QString());
        tunggu([&] { return !list->isVisible(); });
        QCoreApplication::processEvents();
        const double akhir = rssMb();
        if (sebelum == 0)
            sebelum = awal;
        denganDaftar = std::max(denganDaftar, daftar);
        sesudah = std::max(sesudah, akhir);
    }
    percentiles(state, ms);
    state.counters["rows_read"] = terbaca;
    state.counters["rss_before_MB"] = sebelum;
    state.counters["rss_list_MB"] = denganDaftar;
    state.counters["rss_cleared_MB"] = sesudah;
}
BENCHMARK(BM_FirstLetterOnScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: the same letter's rows through the naive queries on the raw C API, all of them.
void BM_FirstLetter_NaiveCApi(benchmark::State &state)
{
    fillShop();
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        benchmark::DoNotOptimize(naive().search(QStringLiteral("k"), QStringLiteral("ECER")).size());
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
}
BENCHMARK(BM_FirstLetter_NaiveCApi)->Unit(benchmark::kMillisecond)->Iterations(3);

// The till's start at login: the goods names and the units' goods loaded into memory (its
// indexes are the database's, built when the file is opened).
void BM_TillStart(benchmark::State &state)
{
    fillShop();
    std::vector<double> ms;
    for (auto _ : state) {
        Registry::remove<PosController>();
        QElapsedTimer t;
        t.start();
        Registry::put<PosController>();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
}
BENCHMARK(BM_TillStart)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
