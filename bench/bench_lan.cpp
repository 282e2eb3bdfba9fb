// The master's LAN routes at a year of a busy shop (see bench_shop.h), and a client till
// pairing with that master:
//  - GET /api/ping at 100,000 goods: the answer's size, time and the process's peak memory,
//    plain, deflated (what a client till asks for) and gzipped, built by the handler and sent
//    over loopback HTTP, beside the floor of one raw SQLite scan of the same tables, and what
//    a client till spends opening the deflate stream and reading the JSON afterwards;
//  - POST /api/simpan_transaksi over loopback HTTP with 100,000 sales stored: client sales per
//    second, with the master's screens refreshed after each as the program wires them, without
//    that refresh, and the floor of the handler called directly;
//  - the same sales over HTTP while hostile neighbours hold, trickle, reconnect, flood and guess
//    PINs from loopback addresses of their own (hostile:1): sales per second and the peak above
//    idle.
// Every answer is checked against a reference before timing.
#include "../tests/features/lan/lan_tetangga.h"
#include "app/feature_wiring.h"
#include "bench_ping.h"
#include "bench_shop.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/history/controllers/history_controller.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_json.h"
#include "core/database/database_helper.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/lan_client/controllers/pembaca_jawaban_pairing.h"
#include "features/member/controllers/member_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/product/controllers/product_controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "bench_sandbox.h"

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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <malloc.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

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

const QString kPin = QStringLiteral("2468");

QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

// Opens the shop once per process: goods only, or goods and a year of sales.
void buka(bool denganPenjualan)
{
    static int dibuka = -1;
    if (dibuka == int(denganPenjualan))
        return;
    Registry::reset();
    LocalServerController::hentikanUntukTes();
    BenchShop::open(tmp().path() + (denganPenjualan ? QStringLiteral("/jual") : QStringLiteral("/barang")),
                    denganPenjualan);
    Preferences::setValue(QStringLiteral("lan_pin"), kPin);
    dibuka = int(denganPenjualan);
}

double mb(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

using BenchShop::resetPeak;
using BenchShop::statusMb;

// The resident size with what the heap holds free given back first: the process at rest.
double rssIdle()
{
    malloc_trim(0);
    return statusMb("VmRSS:");
}

void tigaAngka(benchmark::State &state, std::vector<double> v, const std::string &nama)
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    state.counters[nama + "_median"] = v[v.size() / 2];
    state.counters[nama + "_worst"] = v.back();
}

const char *const kTabel[][2] = {{"users", "users"},           {"barang", "table_barang"},
                                 {"kemasan", "table_kemasan"}, {"harga", "table_harga"},
                                 {"member", "table_member"},   {"pengaturan", "table_pengaturan"}};

// The answer as the former writer built it, table by table in slices of 5,000 rows (so the
// check itself stays small), compared piece by piece with `body`.
bool samaDenganRujukan(const QByteArray &body)
{
    Database &db = DatabaseHelper::instance().database();
    qsizetype pos = 0;
    const auto cocok = [&](const QByteArray &potong) {
        if (body.mid(pos, potong.size()) != potong)
            return false;
        pos += potong.size();
        return true;
    };
    if (!cocok(R"({"status":"success","message":"Berhasil terhubung ke Master!")"))
        return false;
    for (const auto &t : kTabel) {
        if (!cocok(QByteArray(",\"") + t[0] + "\":["))
            return false;
        qint64 lalu = -1;
        bool pertama = true;
        for (;;) {
            RowSet rs = db.select(QStringLiteral("SELECT rowid AS _r, * FROM ") + QLatin1String(t[1]) +
                                      QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT 5000"),
                                  {lalu});
            if (rs.empty())
                break;
            lalu = rs.value(rs.size() - 1, 0).toLongLong();
            // Without the helper rowid and the owner's PIN, as the answer leaves it out.
            for (QVariantList &r : rs.rows)
                r.removeFirst();
            rs.columns.removeFirst();
            const int pin = rs.columnIndex(QStringLiteral("pin_pairing"));
            if (pin >= 0) {
                rs.columns.removeAt(pin);
                for (QVariantList &r : rs.rows)
                    r.removeAt(pin);
            }
            QByteArray potong = LanJson::daftarBaris(rs);
            potong = potong.mid(1, potong.size() - 2);
            if (!pertama && !cocok(","))
                return false;
            pertama = false;
            if (!cocok(potong))
                return false;
        }
        if (!cocok("]"))
            return false;
    }
    return cocok("}") && pos == body.size();
}

// ---------------------------------------------------------------- ping, built by the handler

const char *const kBentuk[] = {"plain", "deflate", "gzip"};

BentukPing bentukDari(const benchmark::State &state)
{
    return static_cast<BentukPing>(state.range(0));
}

// The body as the client receives it, checked against the rows: plain JSON, or HTTP deflate
// or gzip opened as a client till opens it.
bool jawabanSah(BentukPing bentuk, const QByteArray &encoding, const QByteArray &diterima,
                const QByteArray *polos = nullptr)
{
    switch (bentuk) {
    case BentukPing::polos:
        return encoding.isEmpty() && samaDenganRujukan(diterima);
    case BentukPing::deflate:
    case BentukPing::gzip:
        if (encoding != (bentuk == BentukPing::deflate ? "deflate" : "gzip") || !polos)
            return false;
        return LanDeflate::buka(diterima) == *polos;
    }
    return false;
}

// The handler's answer, checked as the client would receive it.
bool jawabanSah(BentukPing bentuk, const JawabanRute &j, const QByteArray *polos = nullptr)
{
    return j.status == 200 && jawabanSah(bentuk, j.contentEncoding.toLower(), LanRoutes::isiDikirim(j), polos);
}

// The size of the body on the wire.
qint64 ukuranDikirim(const JawabanRute &j)
{
    return j.bukaDeflate ? j.panjangTeks : j.body.size();
}

void BM_PingAnswer(benchmark::State &state)
{
    const BentukPing bentuk = bentukDari(state);
    state.SetLabel(kBentuk[state.range(0)]);
    buka(false);
    {
        const JawabanRute polos = LanRoutes::handlePing(BentukPing::polos);
        if (!jawabanSah(BentukPing::polos, polos)) {
            state.SkipWithError("the answer differs from the rows");
            return;
        }
        const QByteArray teks = LanRoutes::isiDikirim(polos);
        if (bentuk != BentukPing::polos && !jawabanSah(bentuk, LanRoutes::handlePing(bentuk), &teks)) {
            state.SkipWithError("the compressed answer does not open to the rows");
            return;
        }
    }
    // What the check left on the heap is given back, so the peak below is the answer's.
    malloc_trim(0);
    std::vector<double> ms, puncak, ukuran, tambah;
    for (auto _ : state) {
        const double awal = rssIdle();
        resetPeak();
        QElapsedTimer t;
        t.start();
        const JawabanRute j = LanRoutes::handlePing(bentuk);
        ms.push_back(t.nsecsElapsed() / 1e6);
        puncak.push_back(statusMb("VmHWM:"));
        tambah.push_back(puncak.back() - awal);
        ukuran.push_back(mb(double(ukuranDikirim(j))));
        state.counters["rss_idle_MB"] = awal;
    }
    tigaAngka(state, ms, "ms");
    tigaAngka(state, puncak, "peak_MB");
    tigaAngka(state, tambah, "peak_above_idle_MB");
    state.counters["body_MB"] = ukuran.back();
}
BENCHMARK(BM_PingAnswer)
    ->ArgName("form")
    ->Arg(int(BentukPing::polos))
    ->Arg(int(BentukPing::deflate))
    ->Arg(int(BentukPing::gzip))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The floor: one raw C API scan of the same six tables, every column of every row read.
void BM_PingFloor_RawScan(benchmark::State &state)
{
    buka(false);
    sqlite3 *db = DatabaseHelper::instance().database().handle();
    std::vector<double> ms, puncak, tambah;
    for (auto _ : state) {
        const double awal = rssIdle();
        resetPeak();
        QElapsedTimer t;
        t.start();
        qint64 bytes = 0;
        for (const auto &tb : kTabel) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, (QByteArray("SELECT * FROM ") + tb[1]).constData(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    sqlite3_column_text(st, c);
                    bytes += sqlite3_column_bytes(st, c);
                }
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(bytes);
        ms.push_back(t.nsecsElapsed() / 1e6);
        puncak.push_back(statusMb("VmHWM:"));
        tambah.push_back(puncak.back() - awal);
        state.counters["rss_idle_MB"] = awal;
    }
    tigaAngka(state, ms, "ms");
    tigaAngka(state, puncak, "peak_MB");
    tigaAngka(state, tambah, "peak_above_idle_MB");
}
BENCHMARK(BM_PingFloor_RawScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- ping over loopback HTTP

void mulaiServer()
{
    if (LocalServerController::portBerjalan() != 0)
        return;
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    Registry::put<LocalServerController>()->startServer();
}

void BM_PingOverHttp(benchmark::State &state)
{
    const BentukPing bentuk = bentukDari(state);
    state.SetLabel(kBentuk[state.range(0)]);
    buka(false);
    mulaiServer();
    qint64 harap = 0;
    {
        const JawabanRute j = LanRoutes::handlePing(bentuk);
        harap = ukuranDikirim(j);
        const QByteArray polos = bentuk != BentukPing::polos
                                     ? LanRoutes::isiDikirim(LanRoutes::handlePing(BentukPing::polos))
                                     : QByteArray();
        QByteArray diterima;
        const Unduhan u = unduhPing(bentuk, kPin.toUtf8(), &diterima);
        if (u.selesaiMs == 0 || u.body != harap || u.encoding != j.contentEncoding.toLower() ||
            !jawabanSah(bentuk, u.encoding, diterima, &polos)) {
            state.SkipWithError("the answer over HTTP does not open to the rows");
            return;
        }
    }
    malloc_trim(0);
    std::vector<double> ms, pertama, puncak, lan, tambah;
    for (auto _ : state) {
        const double awal = rssIdle();
        resetPeak();
        const Unduhan u = unduhPing(bentuk, kPin.toUtf8());
        ms.push_back(u.selesaiMs);
        pertama.push_back(u.pertamaMs);
        puncak.push_back(statusMb("VmHWM:"));
        tambah.push_back(puncak.back() - awal);
        state.counters["rss_idle_MB"] = awal;
        // At 100 Mbit/s (12.5 MB/s) the body takes its size over that rate after the first byte.
        lan.push_back(u.pertamaMs / 1000.0 + double(u.body) / 12.5e6);
    }
    tigaAngka(state, ms, "ms");
    tigaAngka(state, pertama, "first_byte_ms");
    tigaAngka(state, puncak, "peak_MB");
    tigaAngka(state, tambah, "peak_above_idle_MB");
    tigaAngka(state, lan, "at_100Mbit_s");
    state.counters["body_MB"] = mb(double(harap));
}
BENCHMARK(BM_PingOverHttp)
    ->ArgName("form")
    ->Arg(int(BentukPing::polos))
    ->Arg(int(BentukPing::deflate))
    ->Arg(int(BentukPing::gzip))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ---------------------------------------------------------------- ping, opened by the client

// What a client till does with the deflate stream: open it as it arrives (in pieces of the
// size a socket hands over) and read the JSON.
void BM_PingOpenDeflate(benchmark::State &state)
{
    buka(false);
    const QByteArray body = LanRoutes::handlePing(BentukPing::deflate).body;
    const auto bukaBertahap = [&body] {
        LanDeflate::Pembuka p;
        for (qsizetype i = 0; i < body.size(); i += 64 * 1024)
            if (!p.tambah(QByteArrayView(body).sliced(i, std::min<qsizetype>(64 * 1024, body.size() - i))))
                return QByteArray();
        return p.utuh() ? p.ambilTeks() : QByteArray();
    };
    if (!samaDenganRujukan(bukaBertahap())) {
        state.SkipWithError("the deflate stream does not open to the rows");
        return;
    }
    malloc_trim(0);
    std::vector<double> buka, baca;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray teks = bukaBertahap();
        buka.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const QJsonDocument doc = QJsonDocument::fromJson(teks);
        baca.push_back(t.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(doc.isObject());
    }
    tigaAngka(state, buka, "open_ms");
    tigaAngka(state, baca, "json_parse_ms");
}
BENCHMARK(BM_PingOpenDeflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- pairing, as a client till

// A client till pairing with a master of 100,000 goods: the whole connect (download, check,
// copy into the same file, as the till's own copy would), the longest the UI thread was held
// meanwhile, and the process's peak and what it keeps, beside checking the same answer alone
// (opened and read row by row, nothing written). The master here is a bare loopback server
// that sends the real master's deflate answer, so its own building is not in the figures.
void BM_PairingClient(benchmark::State &state)
{
    buka(false);
    const QByteArray body = LanRoutes::handlePing(BentukPing::deflate).body;
    QTcpServer master;
    master.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&master, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = master.nextPendingConnection()) {
            auto diminta = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, diminta, &body] {
                diminta->append(s->readAll());
                if (!diminta->contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: deflate\r\n"
                         "Content-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                s->write(body);
                s->disconnectFromHost();
            });
        }
    });
    LanSyncService::setPortMasterUntukUji(master.serverPort());

    const auto periksaSaja = [&body] {
        qint64 baris = 0;
        PembacaJawabanPairing p(QStringList{"users", "barang", "kemasan", "harga", "member"}, {},
                                [&baris](int, const QJsonObject &) { ++baris; });
        LanDeflate::Pembuka buka;
        for (qsizetype i = 0; i < body.size(); i += 64 * 1024) {
            if (!buka.tambah(QByteArrayView(body).sliced(i, std::min<qsizetype>(64 * 1024, body.size() - i))) ||
                !p.tambah(buka.ambilTeks()))
                return qint64(-1);
        }
        return p.selesai() && buka.utuh() ? baris : qint64(-1);
    };
    const qint64 baris = periksaSaja();
    if (baris <= BenchShop::kGoods) {
        state.SkipWithError("the answer does not read back row by row");
        return;
    }
    malloc_trim(0);
    std::vector<double> ms, periksa, jeda, puncak, tambah, sisa;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(periksaSaja());
        periksa.push_back(t.nsecsElapsed() / 1e6);

        LanClientController c;
        c.mintaPinPemilik = [] { return std::optional<QString>(QString::fromLatin1(BenchShop::kPin)); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = kPin;
        const double awal = rssIdle();
        resetPeak();
        QElapsedTimer jam;
        qint64 lalu = 0, terlama = 0;
        QTimer detak;
        detak.setInterval(5);
        QObject::connect(&detak, &QTimer::timeout, [&] {
            const qint64 kini = jam.elapsed();
            terlama = std::max(terlama, kini - lalu);
            lalu = kini;
        });
        jam.start();
        detak.start();
        t.restart();
        const LanClientController::Hasil h = QCoro::waitFor(c.hubungkan());
        ms.push_back(t.nsecsElapsed() / 1e6);
        detak.stop();
        jeda.push_back(double(std::max(terlama, jam.elapsed() - lalu)));
        puncak.push_back(statusMb("VmHWM:"));
        tambah.push_back(puncak.back() - awal);
        sisa.push_back(rssIdle() - awal);
        state.counters["rss_idle_MB"] = awal;
        if (h != LanClientController::Hasil::sukses) {
            state.SkipWithError("the pairing did not succeed");
            return;
        }
    }
    tigaAngka(state, ms, "pairing_ms");
    tigaAngka(state, periksa, "check_alone_ms");
    tigaAngka(state, jeda, "ui_longest_gap_ms");
    tigaAngka(state, puncak, "peak_MB");
    tigaAngka(state, tambah, "peak_above_idle_MB");
    tigaAngka(state, sisa, "kept_after_MB");
    state.counters["body_MB"] = mb(double(body.size()));
    state.counters["rows"] = double(baris);
    LanSyncService::resetUntukUji();
}
BENCHMARK(BM_PairingClient)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- a client's sale over HTTP

qint64 jumlah(const QString &sql)
{
    return DatabaseHelper::instance().database().scalar(sql).toLongLong();
}

// The neighbours of hostile:1, on a thread of their own as other devices would be, each group on
// addresses of its own from 127.0.0.2 up (the till is 127.0.0.1).
class TetanggaJahat {
public:
    TetanggaJahat()
    {
        m_benang.start();
        m_di.moveToThread(&m_benang);
        const QByteArray pin = kPin.toUtf8();
        diBenang([&] {
            // Devices that hold the PIN and misuse it, on a few addresses.
            m_semua.push_back(std::make_unique<Tetangga>(Cara::banjirExtension, 16, 4, pin, 2));
            m_semua.push_back(std::make_unique<Tetangga>(Cara::isiHampirPenuh, 16, 4, pin, 6));
            // Without it, from some 240 addresses with up to 8 connections each: idle, trickling
            // headers or bodies, reconnecting as fast as they are closed, guessing.
            m_semua.push_back(std::make_unique<Tetangga>(Cara::diam, 400, 50, QByteArray(), 10));
            m_semua.push_back(std::make_unique<Tetangga>(Cara::tetesHeader, 400, 50, QByteArray(), 60));
            m_semua.push_back(std::make_unique<Tetangga>(Cara::sambungUlang, 200, 50, QByteArray(), 110));
            m_semua.push_back(std::make_unique<Tetangga>(Cara::tetesIsi, 200, 50, QByteArray("000000"), 160));
            m_semua.push_back(std::make_unique<Tetangga>(Cara::tebakPin, 160, 40, QByteArray(), 210));
        });
    }
    // The connections they made; they stop.
    int berhenti()
    {
        int n = 0;
        diBenang([&] {
            for (const auto &t : m_semua)
                n += t->dibuka();
            m_semua.clear();
        });
        m_benang.quit();
        m_benang.wait();
        return n;
    }

private:
    template <class Fn> void diBenang(Fn &&fn)
    {
        QMetaObject::invokeMethod(&m_di, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
    QThread m_benang;
    QObject m_di;
    std::vector<std::unique_ptr<Tetangga>> m_semua;
};

// One client posting its sales one after another, each waiting for the master's answer.
// wal:1 asks for WAL mode once more; the program's own file already keeps a write-ahead log with
// synchronous=FULL, so both rows measure the same mode (journal_wal says so).
void BM_LanSaleRoute(benchmark::State &state)
{
    const int cara = int(state.range(0)); // 0 direct handler, 1 HTTP without refresh, 2 HTTP as wired
    const bool wal = state.range(1) != 0;
    const bool jahat = state.range(2) != 0;
    buka(true);
    mulaiServer();
    Database &db = DatabaseHelper::instance().database();
    if (wal)
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    else
        DatabaseHelper::configure(db);
    LanRoutes::setSaatTransaksiClientMasuk(nullptr);
    if (cara == 2) {
        // The master's screens as the program has them after a sign-in, with every list that
        // follows a client's sale open: till, home, right panel, history, customers, credit
        // book and the goods list (100,000 goods).
        FeatureWiring::install();
        Registry::put<PosController>();
        Registry::put<HomeController>();
        Registry::put<MainController>();
        Registry::put<MemberController>();
        Registry::put<KasbonController>();
        Registry::put<ProductController>();
        Registry::put<HistoryController>()->fetchTransactions();
    }
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    const QUrl url(
        QStringLiteral("http://127.0.0.1:%1/api/simpan_transaksi").arg(LocalServerController::portBerjalan()));
    static int nomor = 0;
    const auto kirim = [&](const QByteArray &body) {
        if (cara == 0)
            return simpanLangsung(body);
        QNetworkRequest req(url);
        req.setRawHeader("X-Lan-Pin", kPin.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The till's own time-out.
        req.setTransferTimeout(8000);
        QNetworkReply *r = nam.post(req, body);
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r->deleteLater();
        return status;
    };
    const auto tungguSegar = [&] {
        // The refresh runs on the master's event loop after the answer, once for the sales of
        // its short wait; the next sale waits its turn.
        QCoreApplication::processEvents();
    };
    // The sale is stored whole before timing.
    {
        const qint64 sebelum = jumlah(QStringLiteral("SELECT count(*) FROM table_detail_transaksi"));
        if (kirim(BenchShop::clientSale(nomor++)) != 200 ||
            jumlah(QStringLiteral("SELECT count(*) FROM table_detail_transaksi")) !=
                sebelum + BenchShop::kLinesPerSale) {
            state.SkipWithError("the client's sale was not stored");
            return;
        }
        tungguSegar();
        LanRoutes::segarkanLayarMasterSekarang();
    }
    state.counters["sales_stored"] = double(jumlah(QStringLiteral("SELECT count(*) FROM table_transaksi")));
    const double diam = rssIdle();
    resetPeak();
    std::optional<TetanggaJahat> tetangga;
    if (jahat) {
        tetangga.emplace();
        QElapsedTimer siap;
        siap.start();
        while (siap.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    constexpr int kPerPutaran = 20;
    std::vector<double> perDetik;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QByteArray> bodies;
        for (int i = 0; i < kPerPutaran; ++i)
            bodies.push_back(BenchShop::clientSale(nomor++));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        bool ditolak = false;
        for (const QByteArray &b : bodies) {
            if (kirim(b) != 200) {
                ditolak = true;
                break;
            }
            tungguSegar();
        }
        if (ditolak) {
            state.SkipWithError("a sale was refused");
            break;
        }
        // The screens show every sale of the round before it counts.
        LanRoutes::segarkanLayarMasterSekarang();
        perDetik.push_back(kPerPutaran / (t.nsecsElapsed() / 1e9));
    }
    if (tetangga) {
        state.counters["hostile_connections"] = tetangga->berhenti();
        state.counters["peak_above_idle_MB"] = statusMb("VmHWM:") - diam;
    }
    // For a rate the worst is the lowest.
    std::sort(perDetik.begin(), perDetik.end());
    if (!perDetik.empty()) {
        state.counters["sales_per_s_median"] = perDetik[perDetik.size() / 2];
        state.counters["sales_per_s_worst"] = perDetik.front();
    }
    state.counters["journal_wal"] = db.scalar(QStringLiteral("PRAGMA journal_mode")).toString() == "wal" ? 1 : 0;
    LanRoutes::setSaatTransaksiClientMasuk(nullptr);
    if (cara == 2) {
        Registry::remove<ProductController>();
        Registry::remove<KasbonController>();
        Registry::remove<MemberController>();
    }
    DatabaseHelper::configure(db);
}
BENCHMARK(BM_LanSaleRoute)
    ->ArgNames({"way", "wal", "hostile"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0}})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
