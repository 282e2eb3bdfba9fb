// The till's search at 100,000 goods (two units and four price rules each):
//  - one keystroke's searchProduct, over every prefix of typed goods names (median / p90);
//  - an exact item code and a unit barcode to a cart line;
//  - a scanner burst (13 digits 3 ms apart, then Enter) to the item in the cart, on the real
//    cashier screen offscreen;
// each beside the same queries run naively, one statement per step, on the raw SQLite C API.
// The rows and their order are checked equal to the naive queries' rows before timing.
#include "core/database/database_helper.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kGoods = 100000;

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

QStringList g_names;  // goods names, by goods number
QStringList g_codes;  // item codes
QStringList g_boxBar; // barcode of each goods' box unit

const QStringList kBrand{"Indomie", "Sedaap", "Sariwangi", "Kapal Api", "ABC", "Aqua", "Le Minerale", "Ultra",
                         "Frisian Flag", "Indomilk", "Bimoli", "Sania", "Rinso", "Soklin", "Lifebuoy", "Pepsodent",
                         "Ciptadent", "Sunsilk", "Dove", "Gulaku", "Rosebrand", "Tropical", "Filma", "Sosro",
                         "Pucuk Harum", "Chitato", "Qtela", "Roma", "Khong Guan", "Nabati", "Good Day", "Torabika",
                         "Nescafe", "Dancow", "Bango", "Sasa", "Royco", "Masako", "Djarum", "Gudang Garam"};
const QStringList kProduct{"Mie Goreng", "Mie Kuah", "Kopi Susu", "Teh Celup", "Susu UHT", "Air Mineral",
                           "Minyak Goreng", "Sabun Cuci", "Sabun Mandi", "Pasta Gigi", "Sampo", "Gula Pasir",
                           "Tepung Terigu", "Biskuit", "Keripik Kentang", "Kecap Manis", "Saus Sambal", "Sarden",
                           "Beras", "Wafer", "Permen", "Coklat Batang", "Susu Bubuk", "Kopi Bubuk", "Teh Botol",
                           "Penyedap Rasa", "Kaldu Bubuk", "Deterjen Bubuk", "Pelembut Pakaian", "Sabun Cuci Piring"};
const QStringList kVariant{"Original", "Rendang", "Ayam Bawang", "Soto", "Pedas", "Coklat", "Stroberi", "Vanila",
                           "Mocca", "Jeruk", "Melon", "Lemon", "Mint", "Keju", "Balado", "Rumput Laut", "Barbeque",
                           "Sapi Panggang", "Kari Ayam", "Spesial", "Gold", "Premium", "Hemat", "Extra", "Lite"};
const QStringList kSize{"85g", "100g", "250g", "500g", "1kg", "200ml", "600ml", "1L", "1.5L", "2L", "5kg", "10 pcs",
                        "20 sachet", "isi 12", "isi 24", "kecil", "sedang", "besar", "jumbo", "refill"};

// ---------------------------------------------------------------- generated shop

void fillShop()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Console::setCapture([](const QString &) {});
    Paths::setRoot(tmp().path());
    Database &db = DatabaseHelper::instance().database();
    QRandomGenerator rng(7);
    QSet<QString> used;
    db.transaction([&] {
        for (int i = 0; i < kGoods; ++i) {
            QString nama;
            do {
                nama = kBrand[rng.bounded(int(kBrand.size()))] + QLatin1Char(' ') +
                       kProduct[rng.bounded(int(kProduct.size()))] + QLatin1Char(' ') +
                       kVariant[rng.bounded(int(kVariant.size()))] + QLatin1Char(' ') +
                       kSize[rng.bounded(int(kSize.size()))];
            } while (used.contains(nama));
            used.insert(nama);
            const QString id = QStringLiteral("g%1").arg(i, 6, 10, QLatin1Char('0'));
            const QString kode = QStringLiteral("899%1").arg(qulonglong(rng.bounded(1000000000)) * 10 + i % 10, 10, 10,
                                                             QLatin1Char('0'));
            g_names << nama.toUpper();
            g_codes << kode;
            db.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                      "satuan_dasar, stok, harga_modal) VALUES (?, 't', 'd', ?, ?, 'PCS', ?, ?)"),
                       {id, kode, nama.toUpper(), double(rng.bounded(50, 500)), double(100 * rng.bounded(5, 300))});
            const double harga = 500.0 * rng.bounded(2, 100);
            db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                      "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, NULL, 'ECER', 1, ?)"),
                       {id + QStringLiteral("-h1"), id, harga});
            db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                      "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, NULL, 'WARUNG', 1, ?)"),
                       {id + QStringLiteral("-h2"), id, harga - 200});
            const QString box = id + QStringLiteral("-box");
            const QString pak = id + QStringLiteral("-pak");
            g_boxBar << QStringLiteral("BX") + kode;
            db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                      "faktor_konversi, barcode) VALUES (?, 't', 'd', ?, 'DUS', 24, ?)"),
                       {box, id, g_boxBar.last()});
            db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                      "faktor_konversi, barcode) VALUES (?, 't', 'd', ?, 'PAK', 6, NULL)"),
                       {pak, id});
            db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                      "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, ?, 'ECER', 1, ?)"),
                       {id + QStringLiteral("-h3"), id, box, harga * 23});
            db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                      "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, ?, 'ECER', 1, ?)"),
                       {id + QStringLiteral("-h4"), id, pak, harga * 6 - 100});
        }
    });
    Registry::put<PosController>(); // creates the till's indexes
}

// The timed keystrokes are taken every kStride-th from the whole list, so they spread over all
// typed names and all prefix lengths.
constexpr int kStride = 31;

// Every prefix of the names of 300 goods, as a cashier types them.
const QStringList &keystrokes()
{
    static QStringList k;
    if (k.isEmpty()) {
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
        if (!(keysOf(c->searchResults.get()) == naive().search(ks[i], QStringLiteral("ECER")))) {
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
        benchmark::DoNotOptimize(c->searchResults.get().size());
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

void codeToCart(benchmark::State &state, bool unitBarcode)
{
    fillShop();
    auto *c = Registry::find<PosController>();
    QRandomGenerator rng(5);
    std::vector<double> ms;
    QElapsedTimer t;
    for (auto _ : state) {
        const int g = rng.bounded(kGoods);
        const QString code = unitBarcode ? g_boxBar[g] : g_codes[g];
        c->keranjang.set({});
        t.start();
        c->searchProduct(code);
        for (const QVariantMap &r : c->searchResults.get())
            if (r.value("kode_item").toString() == code || r.value("barcode").toString() == code) {
                c->addToCart(r);
                break;
            }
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
        const QString code = g_codes[rng.bounded(kGoods)];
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
        const QString code = g_codes[rng.bounded(kGoods)];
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
