// A sale's wait while a 100,000-row goods import writes, beside the same sale with nothing
// else writing (the floor, from the same run); the longest write transaction of the writer
// meanwhile; the write-ahead log's largest size over a compressed working day, with a reader
// that never pauses and a sale after another; and a till's and a client's sales at the
// 100,000-goods shop during each long writer (BM_SaleDuringLongWrite, described there).
//
// sale_wait_max_ms / sale_wait_p50_ms: from a sale given to the background writer until it
// has committed and its caller resumes. longest_tx_ms: from BEGIN to the end of COMMIT of the
// writer's longest transaction. wal_max_mb: the -wal file's largest size seen; notes_mb:
// the sales' notes alone, a floor of what they wrote in all. The machine's load is printed first: the figures mean
// little without it.
#include "../tests/data/xlsx/xlsx_writer.h"
#include "../tests/features/lan_client/lan_fake_master.h"
#include "../tests/support/owner_session.h"
#include "bench_cloud.h"
#include "bench_dialogs.h"
#include "bench_sandbox.h"
#include "bench_shop.h"
#include "bench_tills.h"
#include "core/async/pemantau_giliran.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan_client/controllers/salin_pairing.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;

QTemporaryDir *g_dir = nullptr;
QString g_workbook;
BenchDialogs g_dialogs;
int g_saleNo = 0;

QString makeWorkbook()
{
    const QString path = g_dir->filePath(QStringLiteral("barang_100000.xlsx"));
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < kRows; ++i)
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
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis workbook\n");
    return path;
}

void storeSale(Database &db, int n, int note)
{
    db.transaction([&] {
        const QString id = QStringLiteral("S%1").arg(n);
        db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                  "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, catatan, "
                                  "created_at, is_sync) VALUES (?, 't', 'd', ?, '2026-12-15T10:00:00.000', 'Sari', 1, "
                                  "1, 5000, 5000, 0, ?, '2026-12-15T10:00:00.000', 0)"),
                   {id, QStringLiteral("TRX-") + id, QString(note, QLatin1Char('x'))});
        db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                  "id_barang, qty, satuan, harga_jual, harga_modal, subtotal, is_sync) VALUES "
                                  "(?, 't', 'd', ?, 'b1', 1, 'PCS', 5000, 4000, 5000, 0)"),
                   {id + QStringLiteral("-1"), id});
    });
}

// One sale through the background writer; its wait in ms.
double timedSale()
{
    QElapsedTimer t;
    t.start();
    const int n = ++g_saleNo;
    auto sale = [n](Database &db) { storeSale(db, n, 200); };
    QCoro::waitFor(PenulisLatar::instance().tulis(sale));
    return t.nsecsElapsed() / 1e6;
}

// The writer's transactions, timed from its BEGIN to the end of its COMMIT.
struct TxClock {
    std::mutex lock;
    QElapsedTimer since;
    double longest = 0;
    void install()
    {
        PenulisLatar::instance().hookUji = [this](const QString &sql) {
            std::lock_guard g(lock);
            if (sql.startsWith(QLatin1String("BEGIN")))
                since.start();
        };
        TahapTulis::hookBatchUntukUji() = [this](const char *, int) {
            std::lock_guard g(lock);
            if (since.isValid())
                longest = std::max(longest, since.nsecsElapsed() / 1e6);
        };
    }
    void remove()
    {
        PenulisLatar::instance().hookUji = nullptr;
        TahapTulis::hookBatchUntukUji() = nullptr;
    }
};

void report(benchmark::State &state, std::vector<double> waits)
{
    std::sort(waits.begin(), waits.end());
    state.counters["sales"] = double(waits.size());
    state.counters["sale_wait_max_ms"] = waits.empty() ? 0 : waits.back();
    state.counters["sale_wait_p50_ms"] = waits.empty() ? 0 : waits[waits.size() / 2];
}

void BM_SaleAlone(benchmark::State &state)
{
    DatabaseHelper::instance().database();
    std::vector<double> waits;
    for (auto _ : state)
        waits.push_back(timedSale());
    report(state, waits);
}
BENCHMARK(BM_SaleAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SaleDuringImport(benchmark::State &state)
{
    g_dialogs.file = g_workbook;
    Database &db = DatabaseHelper::instance().database();
    std::vector<double> waits;
    TxClock tx;
    tx.install();
    for (auto _ : state) {
        // A till's sale every 50 ms while the import runs, each awaited as the till awaits it.
        bool busy = false;
        QTimer till;
        till.setInterval(50);
        QObject::connect(&till, &QTimer::timeout, [&] {
            if (busy)
                return;
            busy = true;
            waits.push_back(timedSale());
            busy = false;
        });
        till.start();
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        till.stop();
        state.PauseTiming();
        if (db.scalar(QStringLiteral("SELECT count(*) FROM table_barang")).toInt() != kRows)
            state.SkipWithError("import did not store every row");
        db.execute(QStringLiteral("DELETE FROM table_harga"));
        db.execute(QStringLiteral("DELETE FROM table_barang"));
        state.ResumeTiming();
    }
    tx.remove();
    report(state, waits);
    state.counters["longest_tx_ms"] = tx.longest;
}
BENCHMARK(BM_SaleDuringImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// A day squeezed: a reader that starts its next read the moment the last one ends, and sales
// one after another (a till sells one a second; here they follow at once).
void BM_WalOverADay(benchmark::State &state)
{
    const int sales = int(state.range(0));
    Database &db = DatabaseHelper::instance().database();
    const QString wal = db.path() + QStringLiteral("-wal");
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread reader([&, path = db.path()] {
            Database r;
            r.open(path, Database::Mode::ReadOnly);
            while (!stop.load()) {
                r.execute(QStringLiteral("BEGIN"));
                r.scalar(QStringLiteral("SELECT COUNT(*), SUM(grand_total) FROM table_transaksi"));
                r.execute(QStringLiteral("COMMIT"));
            }
        });
        qint64 largest = 0;
        for (int i = 0; i < sales; ++i) {
            const int n = ++g_saleNo;
            auto sale = [n](Database &w) { storeSale(w, n, 2000); };
            QCoro::waitFor(PenulisLatar::instance().tulis(sale));
            largest = std::max(largest, QFileInfo(wal).size());
        }
        stop = true;
        reader.join();
        state.counters["wal_max_mb"] = largest / 1048576.0;
        state.counters["notes_mb"] = sales * 2000.0 / 1048576.0;
    }
}
BENCHMARK(BM_WalOverADay)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- sales during the long writers

// The same sales at the 100,000-goods shop (bench_shop.h, goods only) while each long writer
// runs as the program runs it (way 1 the goods import, 2 a pairing's copy on this till of the
// master's 100,000 goods, 3 the cloud download of 100,000 goods with a unit and a price each,
// 4 the pairing's copy onto a till that holds the same goods, units, prices and customers with
// other values, so every row is replaced, 5 onto a till that holds 100,000 other goods with their
// units, prices and customers under other ids, so every row is new and every old one goes),
// beside the floor of the same sales with none running (way 0), and each long writer alone
// (sales:0, the floor of its own time): the till's own sale through the
// checkout (the background writer) one after another 50-100 ms apart, and a client till's sale
// over loopback HTTP to this master's running server 100-200 ms apart, from a thread of its own.
// Each sale is looked for in the file. sale_wait_*: the till's, posting to its answer;
// client_wait_*: the client's POST to its answer; longest_tx_ms: the writer's longest batch
// (BEGIN to its commit); window_turn_max_ms: the window's probe (PemantauGiliran).
constexpr int kLongGoods = BenchShop::kGoods;
const QByteArray kLanPin = QByteArrayLiteral("2468");

struct LongWriteShop {
    QTemporaryDir dir;
    QString workbook;
    QByteArray pingAnswer;  // the master's pairing answer for these goods (deflate)
    QByteArray cloudAnswer; // the cloud's download answer: 100,000 goods of its own
    std::unique_ptr<BenchTills::ClientTills> client;
    std::unique_ptr<BenchTills::OwnTill> till;
};

LongWriteShop &longShop()
{
    static LongWriteShop s;
    return s;
}

QByteArray cloudDownloadAnswer()
{
    QJsonArray barang, kemasan, harga;
    for (int i = 0; i < kLongGoods; ++i) {
        const QString b = QStringLiteral("cloud-%1").arg(i);
        barang << QJsonObject{{"id", b},
                              {"kode_item", QStringLiteral("CL%1").arg(i, 6, 10, QLatin1Char('0'))},
                              {"nama_barang", QStringLiteral("Cloud Barang %1").arg(i)},
                              {"satuan_dasar", "PCS"},
                              {"stok", 5},
                              {"harga_modal", 900}};
        kemasan << QJsonObject{{"id", b + "k"}, {"id_barang", b}, {"nama_kemasan", "DUS"}, {"faktor_konversi", 12}};
        harga << QJsonObject{{"id", b + "h"}, {"id_barang", b},    {"id_kemasan", b + "k"}, {"tipe_pelanggan", "ECER"},
                             {"min_qty", 1},  {"harga_jual", 1500}};
    }
    return QJsonDocument(
               QJsonObject{
                   {"status", "success"},
                   {"data",
                    QJsonObject{{"barang", barang}, {"kemasan", kemasan}, {"harga", harga}, {"member", QJsonArray{}}}}})
        .toJson(QJsonDocument::Compact);
}

void openLongShop()
{
    LongWriteShop &s = longShop();
    if (s.till)
        return;
    BenchShop::open(s.dir.path(), false);
    Preferences::setValue(QStringLiteral("lan_pin"), QString::fromLatin1(kLanPin));
    Preferences::setValue(QStringLiteral("session_nama"), QStringLiteral("Bench Kasir"));
    Clock::set(BenchShop::now());
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    Registry::put<LocalServerController>()->startServer();
    Registry::put<PosController>();
    s.workbook = g_workbook;
    s.pingAnswer = LanRoutes::handlePing(BentukPing::deflate).body;
    s.cloudAnswer = cloudDownloadAnswer();
    s.client = std::make_unique<BenchTills::ClientTills>(kLanPin, 1, 100, 200);
    s.till = std::make_unique<BenchTills::OwnTill>(50, 100);
    // The first sale of each kind opens what stays open after it (the server's route, the
    // writer's connection): warmed up here, not timed.
    s.client->mulai();
    s.till->mulai();
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    s.client->berhenti();
    s.till->berhenti();
    while (!s.till->tenang())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    s.till->dicoba = s.till->ditolak = 0;
    s.till->ms.clear();
}

qint64 countIn(const QString &sql)
{
    return DatabaseHelper::instance().database().scalar(sql).toLongLong();
}

// The till's goods before a pairing's copy of way 4 or 5 (the master's answer is this shop as
// it was opened): 4 keeps every row's id and changes its values, 5 moves every row to another
// id (a rotation of its UUID, so the old ids stay spread over the indexes as new ones would).
// Not timed; the log is emptied after it, so the copy starts from a checkpointed file.
void tillHoldsOtherData(Database &db, int way)
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db.transaction([&] {
        if (way == 4) {
            db.execute(QStringLiteral("UPDATE table_barang SET nama_barang = nama_barang || ' Lama', "
                                      "harga_modal = harga_modal + 100"));
            db.execute(QStringLiteral("UPDATE table_kemasan SET barcode = 'L' || ifnull(barcode, '')"));
            db.execute(QStringLiteral("UPDATE table_harga SET harga_jual = harga_jual + 250"));
            db.execute(QStringLiteral("UPDATE table_member SET nama_member = nama_member || ' Lama'"));
        } else {
            const QString lain = QStringLiteral("(substr(%1, 10) || substr(%1, 1, 9))");
            db.execute(QStringLiteral("UPDATE table_barang SET id = %1, nama_barang = nama_barang || ' Lain'")
                           .arg(lain.arg("id")));
            db.execute(QStringLiteral("UPDATE table_kemasan SET id = %1, id_barang = %2")
                           .arg(lain.arg("id"), lain.arg("id_barang")));
            db.execute(QStringLiteral("UPDATE table_harga SET id = %1, id_barang = %2, id_kemasan = %3")
                           .arg(lain.arg("id"), lain.arg("id_barang"), lain.arg("id_kemasan")));
            db.execute(QStringLiteral("UPDATE table_member SET id = %1").arg(lain.arg("id")));
        }
    });
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.checkpoint();
}

void BM_SaleDuringLongWrite(benchmark::State &state)
{
    // 0 none, 1 import, 2 pairing copy, 3 cloud download, 4 and 5 pairing copy onto other data
    const int way = int(state.range(0));
    const bool sales = state.range(1) != 0; // 0: the long write alone, the floor of its own time
    const bool pairing = way == 2 || way == 4 || way == 5;
    static const char *const kWay[] = {"alone (floor)",
                                       "import 100k",
                                       "pairing copy 100k",
                                       "cloud download 100k",
                                       "pairing copy 100k, every row replaced",
                                       "pairing copy 100k, 100k other goods on the till"};
    state.SetLabel(kWay[way]);
    openLongShop();
    LongWriteShop &s = longShop();
    Database &db = DatabaseHelper::instance().database();
    TxClock tx;
    PemantauGiliran probe(5);
    for (auto _ : state) {
        // What the long writer needs, before the sales start.
        std::unique_ptr<FakeMaster> master;
        std::unique_ptr<StandInCloudThread> cloud;
        if (way == 1)
            g_dialogs.file = s.workbook;
        if (way == 4 || way == 5)
            tillHoldsOtherData(db, way);
        if (pairing) {
            master = std::make_unique<FakeMaster>();
            master->jawab = [&s](const FakePermintaan &) { return FakeBalasan{200, s.pingAnswer, false, "deflate"}; };
        }
        if (way == 3) {
            cloud = std::make_unique<StandInCloudThread>(s.cloudAnswer);
            Preferences::setValue(QStringLiteral("cloud_base_url"), cloud->base());
        }
        const qint64 before = countIn(QStringLiteral("SELECT COUNT(*) FROM table_transaksi"));
        tx.longest = 0;
        tx.install();
        probe.mulai();
        if (sales) {
            s.client->mulai();
            s.till->mulai();
        }
        QElapsedTimer clock;
        clock.start();
        bool ended = false, sound = true;
        std::unique_ptr<SalinPairing> copy;
        std::shared_ptr<QMetaObject::Connection> done;
        if (way == 0) {
            QTimer::singleShot(5000, [&] { ended = true; });
        } else if (way == 1) {
            [](bool &e) -> QCoro::Task<> {
                co_await ExcelImportHelper::importExcelBarang();
                e = true;
            }(ended);
        } else if (pairing) {
            copy =
                std::make_unique<SalinPairing>(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(master->port())),
                                               QString::fromLatin1(kLanPin), 60000);
            QObject::connect(copy.get(), &SalinPairing::selesai, [&] { ended = true; });
        } else {
            SyncController *sync = Registry::put<SyncController>();
            sync->setTimeouts(60000, 60000);
            // An upload a till's sale started goes first (one cloud operation at a time).
            while (sync->isSyncing.get())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            done = std::make_shared<QMetaObject::Connection>(
                QObject::connect(sync, &SyncController::selesai, [&] { ended = true; }));
            // The owner asks for it; the till sells without a signed-in cashier, as before, so
            // its shift gate lets it through.
            OwnerSession::masukOwner();
            sync->downloadMasterData(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("1"));
            Preferences::remove(SessionHelper::kUserId);
        }
        while (!ended && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double workMs = clock.nsecsElapsed() / 1e6;
        // A long write's record is emptied in short steps after it ended; the next starts after.
        while (TulisBertahap::adaYangTerbuka(db) && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const BenchTills::ClientRecord client = sales ? s.client->berhenti() : BenchTills::ClientRecord{};
        s.till->berhenti();
        while (!s.till->tenang())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.berhenti();
        tx.remove();
        if (done)
            QObject::disconnect(*done);

        state.PauseTiming();
        if (way == 1)
            sound = countIn(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE kode_item LIKE '899%' AND "
                                           "nama_barang LIKE 'Barang Contoh Nomor %'")) == kRows;
        if (pairing)
            sound = copy->hasil().jenis == HasilSalinPairing::Jenis::sukses && copy->hasil().barang == kLongGoods &&
                    countIn(QStringLiteral("SELECT COUNT(*) FROM table_barang")) == kLongGoods &&
                    countIn(QStringLiteral("SELECT COUNT(*) FROM table_harga")) == 4 * kLongGoods &&
                    countIn(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE nama_barang LIKE '% Lama' OR "
                                           "nama_barang LIKE '% Lain'")) == 0;
        if (way == 3)
            sound = countIn(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE id LIKE 'cloud-%'")) == kLongGoods;
        const qint64 stored = countIn(QStringLiteral("SELECT COUNT(*) FROM table_transaksi")) - before;
        const int accepted = s.till->dicoba - s.till->ditolak + int(client.diterima.size());
        const int clientFound = BenchTills::tersimpan(db, client.diterima);
        state.counters["work_ms"] = workMs;
        state.counters["sales"] = s.till->dicoba;
        state.counters["sale_wait_p50_ms"] = BenchTills::kuantil(s.till->ms, 0.5);
        state.counters["sale_wait_max_ms"] = BenchTills::kuantil(s.till->ms, 1.0);
        state.counters["client_sales"] = client.dicoba;
        state.counters["client_wait_p50_ms"] = BenchTills::kuantil(client.ms, 0.5);
        state.counters["client_wait_max_ms"] = BenchTills::kuantil(client.ms, 1.0);
        state.counters["refused"] = s.till->ditolak + client.ditolak;
        state.counters["lost"] =
            double(std::max<qint64>(0, accepted - stored) + (client.diterima.size() - clientFound));
        state.counters["longest_tx_ms"] = tx.longest;
        state.counters["window_turn_max_ms"] = double(probe.terlamaNs()) / 1e6;
        state.counters["target_wait_ms"] = 300;
        const bool lost = stored < accepted || clientFound < client.diterima.size();
        s.till->dicoba = s.till->ditolak = 0;
        s.till->ms.clear();
        // The next way finds the goods as they were: the import's rows and the cloud's go.
        // Their children go first, by hand: the checks of references would scan for each row.
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(QStringLiteral("DELETE FROM table_harga WHERE id_barang IN (SELECT id FROM table_barang WHERE "
                                  "nama_barang LIKE 'Barang Contoh Nomor %' OR id LIKE 'cloud-%')"));
        db.execute(QStringLiteral("DELETE FROM table_kemasan WHERE id_barang IN (SELECT id FROM table_barang WHERE "
                                  "nama_barang LIKE 'Barang Contoh Nomor %' OR id LIKE 'cloud-%')"));
        db.execute(QStringLiteral(
            "DELETE FROM table_barang WHERE nama_barang LIKE 'Barang Contoh Nomor %' OR id LIKE 'cloud-%'"));
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        state.ResumeTiming();
        if (!sound) {
            state.SkipWithError("the long write did not end whole");
            break;
        }
        if (lost) {
            state.SkipWithError("a sale answered as stored is not in the file");
            break;
        }
    }
}

void printLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (f.open(QIODevice::ReadOnly))
        std::printf("loadavg: %s", f.readAll().constData());
}

BENCHMARK(BM_SaleDuringLongWrite)
    ->ArgNames({"way", "sales"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    Paths::setRoot(dir.path());
    Console::setEcho(false);
    Dialogs::setPort(&g_dialogs);
    Snackbar::setSink(
        [](const SnackMessage &m) { std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.message)); });
    g_workbook = makeWorkbook();
    printLoad();

    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    longShop().client.reset();
    longShop().till.reset();
    Registry::reset();
    LocalServerController::hentikanUntukTes();
    DatabaseHelper::instance().close();
    Dialogs::setPort(nullptr);
    return 0;
}
