// The profit report over a year of a busy shop (bench_shop.h: 100,000 sales, 1,000,000 lines):
// each period loaded as the report screen loads it (off the UI thread, waited for until its
// figures are applied), beside its floor, the same SQL statements that give the same figures
// run alone on an open connection of their own. Before timing, every figure and the whole
// anomaly list of each period are checked equal to a reference: a line-by-line computation of
// the report in C++ over one plain query. The load's memory is reported as the peak above the
// idle process.
#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "bench_shop.h"
#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

struct Periode {
    const char *name;
    const char *label;
    QDate mulai, akhir;
};
const Periode kPeriode[] = {
    {"hari_ini", "Hari Ini", {}, {}},
    {"bulan_ini", "Bulan Ini", {}, {}},
    {"tahun_ini", "Tahun Ini", {}, {}},
    {"pilih_tanggal_kuartal_2", "Pilih Tanggal", QDate(2026, 4, 1), QDate(2026, 6, 30)},
    {"semua", "Semua", {}, {}},
};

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
    // TENDREL_BENCH_TANPA_MODAL=1: the same year in a shop that keeps no costs, so every line
    // is costed from its goods and unit.
    if (qEnvironmentVariableIntValue("TENDREL_BENCH_TANPA_MODAL") == 1) {
        std::fprintf(stderr, "every line's cost set to 0 ...\n");
        DatabaseHelper::instance().database().execute(QStringLiteral("UPDATE table_detail_transaksi SET harga_modal = 0"));
    }
    DatabaseHelper::instance().database();
}

void pilih(ReportsController &c, const Periode &p)
{
    if (p.mulai.isValid()) {
        c.tanggalMulai.set(QDateTime(p.mulai, QTime(0, 0)));
        c.tanggalAkhir.set(QDateTime(p.akhir, QTime(0, 0)));
    }
    QEventLoop loop;
    QObject::connect(&c, &ReportsController::laporanSelesai, &loop, &QEventLoop::quit);
    c.changePeriode(QString::fromLatin1(p.label));
    loop.exec();
}

double angka(const QVariant &v, double missing = 0)
{
    if (!v.isValid() || v.isNull())
        return missing;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : missing;
}

// The report computed line by line: one query joining the goods and the unit's factor to every
// line, each line read as values.
ReportsController::HasilLaporan acuan(Database &db, const ReportsController::Kondisi &k)
{
    ReportsController::HasilLaporan h;
    ReportsController::HasilLaporan::Penjualan p;
    db.forEachRow(QStringLiteral("SELECT grand_total, bayar FROM table_transaksi") + k.sql, k.args,
                  [&](sqlite3_stmt *st) {
                      const double total = angka(Database::columnValue(st, 0));
                      const double bayar = angka(Database::columnValue(st, 1));
                      ++p.nota;
                      p.omzet += total;
                      if (bayar < total)
                          p.kasbon += total - bayar;
                  });
    h.penjualan = p;
    ReportsController::HasilLaporan::Baris b;
    QHash<QString, qsizetype> indexOf;
    const QString kt = k.args.isEmpty() ? QString() : QStringLiteral(" WHERE t.tanggal >= ? AND t.tanggal < ?");
    db.forEachRow(
        QStringLiteral("SELECT d.id_barang, d.satuan, d.qty, d.harga_jual, d.harga_modal, b.id, b.nama_barang, "
                       "b.harga_modal, b.satuan_dasar, (SELECT k.faktor_konversi FROM table_kemasan k "
                       "WHERE k.id_barang = d.id_barang AND k.nama_kemasan = d.satuan LIMIT 1) "
                       "FROM table_detail_transaksi d JOIN table_transaksi t ON d.id_transaksi = t.id "
                       "LEFT JOIN table_barang b ON b.id = d.id_barang") +
            kt,
        k.args, [&](sqlite3_stmt *st) {
            QVariantList r;
            for (int i = 0; i < 10; ++i)
                r << Database::columnValue(st, i);
            const QString idBarang = r[0].toString(), satuan = r[1].toString();
            const double qty = angka(r[2]);
            const bool ada = !r[5].isNull();
            double modal = angka(r[4]);
            if (modal == 0 && ada)
                modal = angka(r[7]) * (satuan.isEmpty() ? 1.0 : angka(r[9], 1.0));
            b.modalTerjual += modal * qty;
            const double hargaJual = angka(r[3]);
            if (!(hargaJual > 0 && Money::banding(modal, hargaJual) > 0))
                return;
            const double faktor = angka(r[9], 1.0), modalDasar = angka(r[7]);
            const QString key = idBarang + QLatin1Char('|') + satuan;
            auto it = indexOf.constFind(key);
            if (it == indexOf.constEnd()) {
                QVariantMap e{{"nama", ada ? r[6].toString() : QStringLiteral("Barang Dihapus")},
                              {"satuan", satuan},
                              {"satuan_dasar", r[8].isNull() ? QString() : r[8].toString()},
                              {"qty", 0.0},
                              {"modal_final", modal},
                              {"harga_jual", hargaJual},
                              {"modal_dasar", modalDasar},
                              {"faktor", faktor},
                              {"dampak", 0.0},
                              {"saran", QVariant()}};
                it = indexOf.insert(key, b.anomali.size());
                b.anomali.append(e);
            }
            QVariantMap &e = b.anomali[*it];
            e["qty"] = e.value("qty").toDouble() + qty;
            e["dampak"] = e.value("dampak").toDouble() + (modal - hargaJual) * qty;
            if (faktor > 1 && modalDasar > 0 && modalDasar <= hargaJual)
                e["saran"] = modalDasar / faktor;
        });
    std::stable_sort(b.anomali.begin(), b.anomali.end(), [](const QVariantMap &x, const QVariantMap &y) {
        return x.value("dampak").toDouble() > y.value("dampak").toDouble();
    });
    h.baris = b;
    double biaya = 0;
    db.forEachRow(QStringLiteral("SELECT nominal FROM table_pengeluaran") + k.sql, k.args,
                  [&](sqlite3_stmt *st) { biaya += angka(Database::columnValue(st, 0)); });
    h.pengeluaran = biaya;
    return h;
}

// Anomaly entries of equal impact may come in either order: compared as sorted by key.
QList<QVariantMap> urut(QList<QVariantMap> a)
{
    std::stable_sort(a.begin(), a.end(), [](const QVariantMap &x, const QVariantMap &y) {
        const double dx = x.value("dampak").toDouble(), dy = y.value("dampak").toDouble();
        if (dx != dy)
            return dx > dy;
        return x.value("nama").toString() + x.value("satuan").toString() <
               y.value("nama").toString() + y.value("satuan").toString();
    });
    return a;
}

bool periksa(const Periode &p)
{
    ReportsController c;
    QEventLoop first;
    QObject::connect(&c, &ReportsController::laporanSelesai, &first, &QEventLoop::quit);
    first.exec();
    pilih(c, p);
    const ReportsController::HasilLaporan ref =
        acuan(DatabaseHelper::instance().database(), c.kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date()));
    const bool sama = c.totalNota.get() == ref.penjualan->nota && c.totalOmzet.get() == ref.penjualan->omzet &&
                      c.totalKasbon.get() == ref.penjualan->kasbon &&
                      c.labaKotor.get() == ref.penjualan->omzet - ref.baris->modalTerjual &&
                      c.totalPengeluaran.get() == *ref.pengeluaran &&
                      c.labaBersih.get() == ref.penjualan->omzet - ref.baris->modalTerjual - *ref.pengeluaran &&
                      urut(c.anomaliModal.get()) == urut(ref.baris->anomali);
    // The order of the anomaly list is the report's: largest impact first.
    bool turun = true;
    const QList<QVariantMap> &a = c.anomaliModal.get();
    for (qsizetype i = 1; i < a.size(); ++i)
        turun = turun && a[i - 1].value("dampak").toDouble() >= a[i].value("dampak").toDouble();
    std::fprintf(stderr, "reference %-24s %s: %d nota, %lld anomali, laba kotor %.0f\n", p.name,
                 sama && turun ? "OK" : "DIFFERS", c.totalNota.get(), qlonglong(a.size()), c.labaKotor.get());
    return sama && turun;
}

void BM_Laporan(benchmark::State &state, const Periode &p)
{
    setup();
    static QHash<QString, bool> checked;
    if (!checked.contains(QLatin1String(p.name)))
        checked.insert(QLatin1String(p.name), periksa(p));
    if (!checked.value(QLatin1String(p.name))) {
        state.SkipWithError("result rows differ from the reference");
        return;
    }
    ReportsController c;
    {
        QEventLoop first;
        QObject::connect(&c, &ReportsController::laporanSelesai, &first, &QEventLoop::quit);
        first.exec();
    }
    // The memory of a load, measured on a load of its own: reading and resetting the process's
    // figures costs about as much as a short period's whole load, so the timed loads below
    // do not carry it.
    const double diam = BenchShop::rssMb();
    BenchShop::resetPeak();
    pilih(c, p);
    const double diAtas = BenchShop::peakMb() - diam;
    for (auto _ : state)
        pilih(c, p);
    state.counters["nota"] = c.totalNota.get();
    state.counters["anomali"] = double(c.anomaliModal.get().size());
    state.counters["MB_above_idle"] = diAtas;
}

// The same statements as the load, run alone on a connection of its own kept open.
void BM_Lantai(benchmark::State &state, const Periode &p)
{
    setup();
    ReportsController c;
    if (p.mulai.isValid()) {
        c.tanggalMulai.set(QDateTime(p.mulai, QTime(0, 0)));
        c.tanggalAkhir.set(QDateTime(p.akhir, QTime(0, 0)));
    }
    c.periode.set(QString::fromLatin1(p.label));
    const ReportsController::Kondisi k = c.kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date());
    Database raw;
    raw.open(DatabaseHelper::instance().filePath(), Database::Mode::ReadOnly);
    raw.execute(QStringLiteral("PRAGMA cache_size = -32768")); // as the load's reader
    int n = 0;
    for (auto _ : state) {
        const ReportsController::HasilLaporan h = ReportsController::hitungLaporan(raw, k);
        n = h.penjualan ? h.penjualan->nota : -1;
        benchmark::DoNotOptimize(n);
    }
    state.counters["nota"] = n;
}

double maxOf(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

void daftarkan()
{
    for (const Periode &p : kPeriode) {
        benchmark::RegisterBenchmark((std::string("BM_Laporan/") + p.name).c_str(),
                                     [&p](benchmark::State &s) { BM_Laporan(s, p); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ComputeStatistics("max", maxOf);
        benchmark::RegisterBenchmark((std::string("BM_Lantai/") + p.name).c_str(),
                                     [&p](benchmark::State &s) { BM_Lantai(s, p); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ComputeStatistics("max", maxOf);
    }
}

} // namespace

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    // A load and its floor are compared within one run, and this machine's speed wanders from
    // one minute to the next: the repetitions of all periods and floors run in a random order
    // among each other, so each load and its floor see the same spread of speeds (unless the
    // command line says otherwise).
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char *a) {
            return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
        }))
        args.insert(args.begin() + 1, interleave);
    int n = int(args.size());
    args.push_back(nullptr);
    BenchSandbox::initialize(n, args.data());
    daftarkan();
    BenchSandbox::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
