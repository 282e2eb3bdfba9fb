// Sales while the master is busy, at a year of a busy shop (bench_shop.h):
//  - a sale at the till (the checkout as the pay dialog runs it) and a client till's sale over
//    loopback HTTP, each posted during the year report ("Tahun Ini", 1,000,000 lines) loaded
//    as its screen loads it, during the history list's load, and during a write transaction of
//    100,000 goods rows on another connection, held as an import holds it (way: 0 report,
//    1 history, 2 import; from: 0 till, 1 client). Each sale is checked stored once; the
//    counters are its wait from posting to its answer and the window's longest turn over the
//    whole run (the largest gap of a 1 ms timer on the window's thread, less its interval);
//  - the master's client sales per second over loopback HTTP, one client posting one sale after
//    another, with the year of sales stored (way 0), with none (way 1), and the floor beside
//    them: the same rows written in one transaction per sale, straight on the same file with a
//    year stored (way 2).
#include "bench_sandbox.h"
#include "bench_shop.h"
#include "bench_tills.h"
#include "core/database/penulis_latar.h"
#include "features/history/controllers/history_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

const QByteArray kPin = QByteArrayLiteral("2468");

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

qint64 jumlah(const QString &sql)
{
    return db().scalar(sql).toLongLong();
}

// The shop once per process and shape, with the master's server running.
void buka(bool denganPenjualan)
{
    static int dibuka = -1;
    if (dibuka == int(denganPenjualan))
        return;
    Registry::reset();
    LocalServerController::hentikanUntukTes();
    BenchShop::open(tmp().path() + (denganPenjualan ? QStringLiteral("/jual") : QStringLiteral("/barang")),
                    denganPenjualan);
    Preferences::setValue(QStringLiteral("lan_pin"), QString::fromLatin1(kPin));
    Preferences::setValue(QStringLiteral("session_nama"), QStringLiteral("Bench Kasir"));
    Clock::set(BenchShop::now());
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    Registry::put<LocalServerController>()->startServer();
    dibuka = int(denganPenjualan);
}

// The window's longest turn while it runs: the largest gap between two shots of a 1 ms timer.
class Detak {
public:
    Detak()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double ms = m_jam.nsecsElapsed() / 1e6;
            m_terpanjang = std::max(m_terpanjang, ms - m_lalu - 1);
            m_lalu = ms;
        });
        m_jam.start();
        m_timer.start();
    }
    double terpanjangMs() const { return m_terpanjang; }

private:
    QTimer m_timer;
    QElapsedTimer m_jam;
    double m_lalu = 0;
    double m_terpanjang = 0;
};

// One POST of a client's sale; `selesai` once its answer is in.
class Kiriman {
public:
    explicit Kiriman(const QByteArray &body)
    {
        m_nam.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest req(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/simpan_transaksi").arg(LocalServerController::portBerjalan())));
        req.setRawHeader("X-Lan-Pin", kPin);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        m_reply = m_nam.post(req, body);
    }
    bool selesai() const { return m_reply->isFinished(); }
    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

private:
    QNetworkAccessManager m_nam;
    QNetworkReply *m_reply = nullptr;
};

// 100,000 goods rows written in one transaction on a connection of its own, as an import writes
// them; `memegang` while it holds the write lock.
class Impor {
public:
    explicit Impor(int putaran)
        : m_thread([this, putaran, path = DatabaseHelper::instance().filePath()] {
              Database lain;
              lain.open(path);
              lain.execute(QStringLiteral("BEGIN IMMEDIATE"));
              m_memegang = true;
              for (int i = 0; i < 100000; ++i)
                  lain.execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, "
                                              "nama_barang, satuan_dasar, stok) VALUES (?, 'T', 'T-UTAMA', ?, ?, "
                                              "'PCS', 1)"),
                               {QStringLiteral("IMP-%1-%2").arg(putaran).arg(i), QStringLiteral("IMP%1").arg(i),
                                QStringLiteral("Barang Impor %1").arg(i)});
              lain.execute(QStringLiteral("COMMIT"));
              m_selesai = true;
          })
    {
    }
    ~Impor() { m_thread.join(); }
    bool memegang() const { return m_memegang; }
    bool selesai() const { return m_selesai; }

private:
    std::atomic<bool> m_memegang{false};
    std::atomic<bool> m_selesai{false};
    std::thread m_thread;
};

void putarSampai(const std::function<bool()> &selesai)
{
    while (!selesai())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SaleDuringLongWork(benchmark::State &state)
{
    const int cara = int(state.range(0)); // 0 report, 1 history, 2 import
    const bool dariClient = state.range(1) != 0;
    buka(true);
    static int nomor = 0;
    std::vector<double> tunggu;
    double terpanjang = 0;
    int tersimpan = 0;
    int putaran = 0;
    for (auto _ : state) {
        const qint64 sebelum = jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi"));
        // The screens are open before the run: their own opening is not part of it.
        std::unique_ptr<ReportsController> laporan;
        int laporanSelesai = 2;
        if (cara == 0) {
            laporanSelesai = 0;
            laporan = std::make_unique<ReportsController>();
            QObject::connect(laporan.get(), &ReportsController::laporanSelesai, [&] { ++laporanSelesai; });
            putarSampai([&] { return laporanSelesai == 1; }); // its first load, "Hari Ini"
        } else if (cara == 1) {
            HistoryController *riwayat = Registry::put<HistoryController>();
            riwayat->fetchTransactionsNanti();
            putarSampai([&] { return !riwayat->isLoading.get(); });
        }
        Detak detak;
        std::unique_ptr<Impor> impor;
        if (cara == 0) {
            laporan->changePeriode(QStringLiteral("Tahun Ini"));
        } else if (cara == 1) {
            // As the history screen loads it: off the window's thread, in slices.
            Registry::put<HistoryController>()->fetchTransactionsNanti();
        } else {
            static int nomorImpor = 0;
            impor = std::make_unique<Impor>(nomorImpor++);
            while (!impor->memegang())
                std::this_thread::yield();
        }
        QElapsedTimer jam;
        jam.start();
        double ms = 0;
        if (dariClient) {
            Kiriman k(BenchShop::clientSale(nomor++));
            putarSampai([&] { return k.selesai(); });
            ms = jam.nsecsElapsed() / 1e6;
            if (k.status() != 200) {
                state.SkipWithError("the client's sale was refused");
                break;
            }
        } else {
            BenchTills::TillSale p(nomor++);
            putarSampai([&] { return p.selesai; });
            ms = jam.nsecsElapsed() / 1e6;
            if (!p.tersimpan) {
                state.SkipWithError("the till's sale was not stored");
                break;
            }
        }
        tunggu.push_back(ms);
        // The whole run: the long work ends too.
        putarSampai([&] {
            return laporanSelesai >= 2 && (!impor || impor->selesai()) &&
                   (cara != 1 || !Registry::put<HistoryController>()->isLoading.get());
        });
        terpanjang = std::max(terpanjang, detak.terpanjangMs());
        tersimpan += int(jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi")) - sebelum);
        ++putaran;
    }
    std::sort(tunggu.begin(), tunggu.end());
    if (!tunggu.empty()) {
        state.counters["sale_wait_ms_median"] = tunggu[tunggu.size() / 2];
        state.counters["sale_wait_ms_worst"] = tunggu.back();
    }
    state.counters["window_longest_turn_ms"] = terpanjang;
    state.counters["sales_posted"] = putaran;
    state.counters["sales_stored"] = tersimpan;
}
BENCHMARK(BM_SaleDuringLongWork)
    ->ArgNames({"way", "from"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The rows of a client's sale as the route writes them, for the floor.
struct BarisJual {
    QVariantMap transaksi;
    QList<QVariantMap> detail;
    QList<QPair<QString, double>> stok;
};

BarisJual barisDari(const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    BarisJual b;
    b.transaksi = o.value("transaksi").toObject().toVariantMap();
    b.transaksi.remove("updated_at");
    for (const QJsonValue &d : o.value("detail_transaksi").toArray()) {
        QVariantMap m = d.toObject().toVariantMap();
        m.remove("created_at");
        m.remove("updated_at");
        b.detail << m;
    }
    const QJsonObject stok = o.value("stok_potong").toObject();
    for (auto it = stok.begin(); it != stok.end(); ++it)
        b.stok.append({it.key(), it.value().toDouble()});
    return b;
}

void BM_ClientSalesPerSecond(benchmark::State &state)
{
    const int cara = int(state.range(0)); // 0 HTTP with a year stored, 1 HTTP with none, 2 the floor
    buka(cara != 1);
    static int nomor = 100000;
    constexpr int kPerPutaran = 20;
    std::vector<double> perDetik;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QByteArray> bodies;
        for (int i = 0; i < kPerPutaran; ++i)
            bodies.push_back(BenchShop::clientSale(nomor++));
        std::vector<BarisJual> baris;
        if (cara == 2)
            for (const QByteArray &b : bodies)
                baris.push_back(barisDari(b));
        const qint64 sebelum = jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi"));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        bool gagal = false;
        for (int i = 0; i < kPerPutaran && !gagal; ++i) {
            if (cara == 2) {
                const QString sekarang = Clock::isoNow();
                db().transaction([&] {
                    db().insert(QStringLiteral("table_transaksi"), baris[i].transaksi);
                    for (const QVariantMap &d : baris[i].detail)
                        db().insert(QStringLiteral("table_detail_transaksi"), d);
                    for (const auto &[id, n] : baris[i].stok)
                        db().execute(QStringLiteral("UPDATE table_barang SET stok = COALESCE(stok, 0) - ?, "
                                                    "updated_at = ?, is_sync = 0 WHERE id = ?"),
                                     {n, sekarang, id});
                });
                continue;
            }
            Kiriman k(bodies[i]);
            putarSampai([&] { return k.selesai(); });
            gagal = k.status() != 200;
        }
        perDetik.push_back(kPerPutaran / (t.nsecsElapsed() / 1e9));
        state.PauseTiming();
        // Every sale stored once, through whichever way it went.
        if (gagal || jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi")) != sebelum + kPerPutaran) {
            state.SkipWithError("a sale was not stored");
            break;
        }
        LanRoutes::segarkanLayarMasterSekarang();
        state.ResumeTiming();
    }
    std::sort(perDetik.begin(), perDetik.end());
    if (!perDetik.empty()) {
        state.counters["sales_per_s_median"] = perDetik[perDetik.size() / 2];
        state.counters["sales_per_s_worst"] = perDetik.front();
    }
    state.counters["sales_stored"] = double(jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi")));
}
BENCHMARK(BM_ClientSalesPerSecond)
    ->ArgNames({"way"})
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    return 0;
}
