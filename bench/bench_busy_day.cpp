// A busy day at the master of a year-long shop (bench_shop.h: 100,000 goods, 100,000 sales),
// its LAN server running on its own thread as the program starts it. Two client tills post
// sales over loopback HTTP and the master's own till sells through the checkout (the background
// writer), each at a cashier's pace compressed to one sale every 300-1000 ms, while the owner's
// long work runs one after another and then all at once:
//   phase 1 the year's profit report ("Tahun Ini", 1,000,000 lines), as its screen loads it;
//   phase 2 a 100,000-row goods import through its real action;
//   phase 3 a backup of the shop's file through the settings' action;
//   phase 4 the cloud upload of a day's sales, to a stand-in cloud over loopback on its own thread;
//   phase 5 a pairing: GET /api/ping (100,000 goods, deflate) streamed to a device of its own;
//   phase 6 a flood: 400 connections from 20 loopback addresses, each opened again as soon as the
//           server closes it, for 8 s and at most 20,000 connections, then gone;
//   phase 7 all of them at once.
// Phase 0 is the floor of the sales: the same tills with nothing else running. Each work phase
// runs twice, with the tills (tills:1) and alone (tills:0, the floor of the work's own time).
//
// Counters per phase: sales_attempted / sales_stored (counted in the file) / sales_refused /
// sales_lost (answered as stored but not in the file); client_p50/p95/max_ms (a client till's
// POST to its answer); till_p50/max_ms (the master's own sale, posting to its answer);
// window_turn_max_ms (the longest lateness of the program's own probe, PemantauGiliran, 5 ms
// timer on the window's thread) beside turn_target_ms; peak_mb (the process's VmHWM over the
// phase, stand-in cloud and clients included); work_s (until every work of the phase ended).
#include "../tests/data/xlsx/xlsx_writer.h"
#include "../tests/features/lan/lan_tetangga.h"
#include "bench_cloud.h"
#include "bench_dialogs.h"
#include "bench_ping.h"
#include "bench_sandbox.h"
#include "bench_shop.h"
#include "bench_tills.h"
#include "core/async/pemantau_giliran.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/report/controllers/reports_controller.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

const QByteArray kPin = QByteArrayLiteral("2468");
constexpr int kImportRows = 100000;
constexpr int kFloodMs = 8000;
// A phase with the tills lasts at least this long, so each till sells a few times.
constexpr int kMinPhaseMs = 5000;
constexpr int kTurnTargetMs = 50;
constexpr int kPhaseLimitMs = 300000;

enum Fase { tenang = 0, laporan, impor, backup, upload, pairing, banjir, semua };
const char *const kNamaFase[] = {"quiet",        "year report", "import 100k", "backup",
                                 "upload a day", "pairing",     "flood",       "all at once"};

BenchDialogs g_dialogs;

struct Toko {
    QTemporaryDir dir;
    QString workbook;
    std::unique_ptr<StandInCloudThread> cloud;
    std::unique_ptr<ReportsController> laporan;
    std::unique_ptr<BenchTills::ClientTills> klien;
    std::unique_ptr<BenchTills::OwnTill> kasir;
    std::unique_ptr<PemantauGiliran> probe;
    int laporanSelesai = 0;
};

Toko &toko()
{
    static Toko t;
    return t;
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

qint64 jumlah(const QString &sql)
{
    return db().scalar(sql).toLongLong();
}

void putarSampai(const std::function<bool()> &selesai)
{
    while (!selesai())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString buatWorkbook(const QString &path)
{
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < kImportRows; ++i)
        rows << xlsxfix::Row{QStringLiteral("SIBUK%1").arg(i, 6, 10, QLatin1Char('0')),
                             QStringLiteral("Barang Kiriman Pemasok %1").arg(i),
                             "PCS",
                             xlsxfix::num(5 + i % 20),
                             xlsxfix::num(2500 + i % 700),
                             xlsxfix::num(3000 + i % 900),
                             xlsxfix::num(i % 50),
                             "Kiriman"};
    xlsxfix::Workbook wb;
    wb.sheet(QStringLiteral("Barang"), rows);
    if (!wb.save(path))
        std::fprintf(stderr, "tidak dapat menulis workbook\n");
    return path;
}

// The master as the program runs it, once per process.
void siapkan()
{
    Toko &t = toko();
    if (t.probe)
        return;
    BenchShop::open(t.dir.path(), true);
    Preferences::setValue(QStringLiteral("lan_pin"), QString::fromLatin1(kPin));
    Preferences::setValue(QStringLiteral("session_nama"), QStringLiteral("Bench Kasir"));
    Clock::set(BenchShop::now());
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    Registry::put<LocalServerController>()->startServer();
    t.workbook = buatWorkbook(t.dir.filePath(QStringLiteral("kiriman_100000.xlsx")));
    t.cloud = std::make_unique<StandInCloudThread>();
    Preferences::setValue(QStringLiteral("cloud_base_url"), t.cloud->base());
    Registry::put<SyncController>();
    Registry::put<PosController>();
    t.laporan = std::make_unique<ReportsController>();
    QObject::connect(t.laporan.get(), &ReportsController::laporanSelesai, [&t] { ++t.laporanSelesai; });
    putarSampai([&t] { return t.laporanSelesai >= 1; }); // its first load, "Hari Ini"
    t.klien = std::make_unique<BenchTills::ClientTills>(kPin, 2, 300, 1000);
    t.kasir = std::make_unique<BenchTills::OwnTill>(300, 1000);
    t.probe = std::make_unique<PemantauGiliran>(5);
    t.probe->mulai();
}

// One of the owner's works: made ready before the phase, started, polled until it ended, then
// checked (empty: sound).
struct Kerja {
    std::function<void()> siap;
    std::function<void()> mulai;
    std::function<bool()> selesai;
    std::function<QString()> periksa;
};

QCoro::Task<> tandaiSelesai(QCoro::Task<> kerja, std::shared_ptr<bool> selesai)
{
    co_await std::move(kerja);
    *selesai = true;
}

Kerja kerjaLaporan()
{
    Toko &t = toko();
    auto target = std::make_shared<int>(0);
    return {[&t, target] {
                // From another period, so "Tahun Ini" loads afresh.
                t.laporan->changePeriode(QStringLiteral("Hari Ini"));
                putarSampai([&t] { return !t.laporan->isLoading.get(); });
            },
            [&t, target] {
                *target = t.laporanSelesai + 1;
                t.laporan->changePeriode(QStringLiteral("Tahun Ini"));
            },
            [&t, target] { return t.laporanSelesai >= *target && !t.laporan->isLoading.get(); },
            [&t] {
                return t.laporan->totalNota.get() >= BenchShop::kSales ? QString()
                                                                       : QStringLiteral("the year report is short");
            }};
}

Kerja kerjaImpor()
{
    auto selesai = std::make_shared<bool>(false);
    return {[] { g_dialogs.file = toko().workbook; },
            [selesai] { tandaiSelesai(ExcelImportHelper::importExcelBarang(), selesai); },
            [selesai] { return *selesai; },
            [] {
                return jumlah(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE kode_item LIKE 'SIBUK%'")) ==
                               kImportRows
                           ? QString()
                           : QStringLiteral("the import did not store every row");
            }};
}

// Whether `path` is a whole copy of the shop: its own check, and the year's rows in it.
QString periksaSalinan(const QString &path)
{
    sqlite3 *c = nullptr;
    QString salah;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        salah = QStringLiteral("the backup does not open");
    const auto satu = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        qint64 v = -1;
        if (sqlite3_prepare_v2(c, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    if (salah.isEmpty() && (satu("SELECT COUNT(*) FROM table_transaksi") < BenchShop::kSales ||
                            satu("SELECT COUNT(*) FROM table_barang") < BenchShop::kGoods))
        salah = QStringLiteral("the backup lacks the year's rows");
    sqlite3_close(c);
    return salah;
}

Kerja kerjaBackup()
{
    auto selesai = std::make_shared<bool>(false);
    const QString ke = toko().dir.filePath(QStringLiteral("Backup_Tendrel_bench.db"));
    auto backup = std::make_shared<BackupController>();
    return {[ke] {
                QFile::remove(ke);
                g_dialogs.saveTo = ke;
            },
            [selesai, backup] { tandaiSelesai(backup->backupDatabase(), selesai); }, [selesai] { return *selesai; },
            [ke] {
                const QString salah = periksaSalinan(ke);
                QFile::remove(ke);
                return salah;
            }};
}

// The last day's sales, as a shop whose cloud was out of reach since the morning has them.
constexpr const char *kHariTerakhir = "2026-12-31";

// The day's sales (as generated) not yet marked sent.
qint64 sisaHari()
{
    return db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND tanggal >= ? AND "
                               "id_tenant = (SELECT id_tenant FROM table_pengaturan LIMIT 1) AND nama_kasir <> "
                               "'Bench Kasir'"),
                {QString::fromLatin1(kHariTerakhir)})
        .toLongLong();
}

Kerja kerjaUpload()
{
    auto selesai = std::make_shared<bool>(false);
    auto harap = std::make_shared<qint64>(0);
    return {[harap] {
                // An upload a till's sale started is let finish first.
                putarSampai([] { return !Registry::put<SyncController>()->isSyncing.get(); });
                db().execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 0 WHERE tanggal >= ?"),
                             {QString::fromLatin1(kHariTerakhir)});
                *harap = jumlah(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND id_tenant = "
                                               "(SELECT id_tenant FROM table_pengaturan LIMIT 1)"));
                toko().cloud->cloud.sales = 0;
            },
            [selesai] {
                SyncController *sync = Registry::put<SyncController>();
                auto sambung = std::make_shared<QMetaObject::Connection>();
                *sambung = QObject::connect(sync, &SyncController::selesai, [selesai, sambung] {
                    *selesai = true;
                    QObject::disconnect(*sambung);
                });
                sync->uploadTransaksiTertunda();
            },
            [selesai] {
                if (!*selesai)
                    return false;
                // An upload a till's sale had started may have ended first: the day goes with the next.
                if (sisaHari() == 0)
                    return true;
                SyncController *sync = Registry::put<SyncController>();
                if (!sync->isSyncing.get())
                    sync->uploadTransaksiTertunda();
                return false;
            },
            [harap] {
                // Every one of the day's sales reached the cloud and is marked; the tills' sales
                // of the phase may go with it or with the next upload.
                const qint64 left = sisaHari();
                return *harap > 0 && toko().cloud->cloud.sales >= *harap && left == 0
                           ? QString()
                           : QStringLiteral("the day's sales did not all reach the cloud");
            }};
}

// A device pairing: its own thread (a QThread, so its socket has an event loop) reads the whole
// streamed answer and drops it.
Kerja kerjaPairing()
{
    struct Unduh {
        std::unique_ptr<QThread> benang;
        std::atomic<bool> selesai{false};
        Unduhan hasil;
        ~Unduh()
        {
            if (benang)
                benang->wait();
        }
    };
    auto u = std::make_shared<Unduh>();
    return {[] {},
            [u] {
                u->benang.reset(QThread::create([u = u.get()] {
                    u->hasil = unduhPing(BentukPing::deflate, kPin);
                    u->selesai = true;
                }));
                u->benang->start();
            },
            [u] { return u->selesai.load(); },
            [u] {
                u->benang->wait();
                return u->hasil.selesaiMs > 0 && u->hasil.body > 1000000 && u->hasil.encoding == "deflate"
                           ? QString()
                           : QStringLiteral("the pairing answer did not arrive whole");
            }};
}

// The flood's connections, on a thread of their own as other devices would be. They are made
// and dropped on that thread without the window's waiting for it.
class Banjir {
public:
    Banjir()
    {
        m_di.moveToThread(&m_benang);
        m_benang.start();
        QMetaObject::invokeMethod(
            &m_di, [this] { m_tetangga = std::make_unique<Tetangga>(Cara::sambungUlang, 400, 20, QByteArray(), 110); });
        m_jam.start();
    }
    ~Banjir()
    {
        mintaBerhenti();
        m_benang.quit();
        m_benang.wait();
    }
    // True once its time is up and its connections are gone.
    bool selesai()
    {
        if (m_jam.elapsed() >= kFloodMs)
            mintaBerhenti();
        return m_habis.load();
    }
    int dibuka() const { return m_dibuka.load(); }

private:
    void mintaBerhenti()
    {
        if (m_diminta)
            return;
        m_diminta = true;
        QMetaObject::invokeMethod(&m_di, [this] {
            m_dibuka = m_tetangga ? m_tetangga->dibuka() : 0;
            m_tetangga.reset();
            m_habis = true;
        });
    }

    QThread m_benang;
    QObject m_di;
    std::unique_ptr<Tetangga> m_tetangga;
    QElapsedTimer m_jam;
    bool m_diminta = false;
    std::atomic<bool> m_habis{false};
    std::atomic<int> m_dibuka{0};
};

Kerja kerjaBanjir(std::shared_ptr<int> sambungan)
{
    auto b = std::make_shared<std::unique_ptr<Banjir>>();
    return {[] {}, [b] { *b = std::make_unique<Banjir>(); },
            [b, sambungan] {
                if (!*b || !(*b)->selesai())
                    return false;
                *sambungan = (*b)->dibuka();
                b->reset();
                return true;
            },
            [sambungan] { return *sambungan > 400 ? QString() : QStringLiteral("the flood did not reconnect"); }};
}

// Takes back what a phase left that the next must not find: the imported goods, the day marked sent.
void bersihkan()
{
    // Their children go first, by hand: the checks of references would scan for each row.
    db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db().execute(QStringLiteral("DELETE FROM table_harga WHERE id_barang IN (SELECT id FROM table_barang WHERE "
                                "kode_item LIKE 'SIBUK%')"));
    db().execute(QStringLiteral("DELETE FROM table_kemasan WHERE id_barang IN (SELECT id FROM table_barang WHERE "
                                "kode_item LIKE 'SIBUK%')"));
    db().execute(QStringLiteral("DELETE FROM table_barang WHERE kode_item LIKE 'SIBUK%'"));
    db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    db().execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 1 WHERE is_sync = 0"));
}

void BM_BusyDay(benchmark::State &state)
{
    const Fase fase = Fase(state.range(0));
    const bool denganTill = state.range(1) != 0;
    state.SetLabel(kNamaFase[fase]);
    siapkan();
    Toko &t = toko();
    for (auto _ : state) {
        auto sambungan = std::make_shared<int>(0);
        std::vector<Kerja> kerja;
        if (fase == laporan || fase == semua)
            kerja.push_back(kerjaLaporan());
        if (fase == impor || fase == semua)
            kerja.push_back(kerjaImpor());
        if (fase == backup || fase == semua)
            kerja.push_back(kerjaBackup());
        if (fase == upload || fase == semua)
            kerja.push_back(kerjaUpload());
        if (fase == pairing || fase == semua)
            kerja.push_back(kerjaPairing());
        if (fase == banjir || fase == semua)
            kerja.push_back(kerjaBanjir(sambungan));

        for (Kerja &k : kerja)
            k.siap();
        const qint64 sebelum = jumlah(QStringLiteral("SELECT COUNT(*) FROM table_transaksi"));
        QCoreApplication::processEvents();
        BenchShop::resetPeak();
        t.probe->ulang();
        if (denganTill) {
            t.klien->mulai();
            t.kasir->mulai();
        }
        QElapsedTimer jam;
        jam.start();
        for (Kerja &k : kerja)
            k.mulai();
        std::vector<bool> selesai(kerja.size(), false);
        std::vector<double> detikKerja(kerja.size(), 0);
        double kerjaDetik = 0;
        bool habisWaktu = false;
        putarSampai([&] {
            bool semuaSelesai = true;
            for (size_t i = 0; i < kerja.size(); ++i)
                if (!selesai[i] && (selesai[i] = kerja[i].selesai()))
                    detikKerja[i] = jam.nsecsElapsed() / 1e9;
            for (bool s : selesai)
                semuaSelesai = semuaSelesai && s;
            if (semuaSelesai && kerjaDetik == 0)
                kerjaDetik = jam.nsecsElapsed() / 1e9;
            habisWaktu = jam.elapsed() > kPhaseLimitMs;
            return habisWaktu || (semuaSelesai && (!denganTill || jam.elapsed() >= kMinPhaseMs));
        });
        BenchTills::ClientRecord klien;
        if (denganTill) {
            klien = t.klien->berhenti();
            t.kasir->berhenti();
            putarSampai([&] { return t.kasir->tenang(); });
        }
        const double giliran = double(t.probe->terlamaNs()) / 1e6;
        const double puncak = BenchShop::peakMb();
        if (habisWaktu) {
            state.SkipWithError("the phase did not end within its limit");
            break;
        }
        QString salah;
        for (Kerja &k : kerja)
            if (const QString s = k.periksa(); !s.isEmpty())
                salah = s;

        const qint64 tersimpan = jumlah(QStringLiteral("SELECT COUNT(*) FROM table_transaksi")) - sebelum;
        const int dicoba = klien.dicoba + t.kasir->dicoba;
        const int ditolak = klien.ditolak + t.kasir->ditolak;
        const int klienAda = BenchTills::tersimpan(db(), klien.diterima);
        const qint64 hilang =
            std::max<qint64>(0, qint64(dicoba - ditolak) - tersimpan) + (qint64(klien.diterima.size()) - klienAda);
        if (denganTill) {
            state.counters["sales_attempted"] = dicoba;
            state.counters["sales_stored"] = double(tersimpan);
            state.counters["sales_refused"] = ditolak;
            state.counters["sales_lost"] = double(hilang);
            state.counters["client_p50_ms"] = BenchTills::kuantil(klien.ms, 0.5);
            state.counters["client_p95_ms"] = BenchTills::kuantil(klien.ms, 0.95);
            state.counters["client_max_ms"] = BenchTills::kuantil(klien.ms, 1.0);
            state.counters["till_p50_ms"] = BenchTills::kuantil(t.kasir->ms, 0.5);
            state.counters["till_max_ms"] = BenchTills::kuantil(t.kasir->ms, 1.0);
        }
        state.counters["window_turn_max_ms"] = giliran;
        state.counters["turn_target_ms"] = kTurnTargetMs;
        state.counters["peak_mb"] = puncak;
        state.counters["work_s"] = kerjaDetik;
        if (fase == banjir || fase == semua)
            state.counters["flood_connections"] = *sambungan;
        if (fase == semua) {
            static const char *const kDetik[] = {"report_s", "import_s",  "backup_s",
                                                 "upload_s", "pairing_s", "flood_s"};
            for (size_t i = 0; i < kerja.size(); ++i)
                state.counters[kDetik[i]] = detikKerja[i];
        }
        t.kasir->dicoba = t.kasir->ditolak = 0;
        t.kasir->ms.clear();

        state.PauseTiming();
        bersihkan();
        state.ResumeTiming();
        if (!salah.isEmpty()) {
            static std::string pesan;
            pesan = salah.toStdString();
            state.SkipWithError(pesan.c_str());
            break;
        }
        if (hilang > 0) {
            state.SkipWithError("a sale answered as stored is not in the file");
            break;
        }
    }
}
BENCHMARK(BM_BusyDay)
    ->ArgNames({"phase", "tills"})
    ->Args({tenang, 1})
    ->Args({laporan, 1})
    ->Args({laporan, 0})
    ->Args({impor, 1})
    ->Args({impor, 0})
    ->Args({backup, 1})
    ->Args({backup, 0})
    ->Args({upload, 1})
    ->Args({upload, 0})
    ->Args({pairing, 1})
    ->Args({pairing, 0})
    ->Args({banjir, 1})
    ->Args({banjir, 0})
    ->Args({semua, 1})
    ->Args({semua, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    Console::setEcho(false);
    Dialogs::setPort(&g_dialogs);
    Snackbar::setSink([](const SnackMessage &m) {
        if (m.tone == Tone::Red)
            std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(m.message));
    });
    BenchSandbox::runBenchmarks(argc, argv);
    benchmark::Shutdown();
    Toko &t = toko();
    t.klien.reset();
    t.kasir.reset();
    t.laporan.reset();
    Registry::reset();
    LocalServerController::hentikanUntukTes();
    t.cloud.reset();
    BenchShop::closeDatabase();
    Dialogs::setPort(nullptr);
    return 0;
}
