#include "features/report/controllers/reports_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/printing/desktop_print_helper.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/snackbar.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QScopeGuard>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

const QString kHariIni = QStringLiteral("Hari Ini");
const QString kBulanIni = QStringLiteral("Bulan Ini");
const QString kTahunIni = QStringLiteral("Tahun Ini");
const QString kPilihTanggal = QStringLiteral("Pilih Tanggal");

// A missing (NULL) value counts as 0; a text that is no number too.
double angka(const QVariant &v, double missing = 0)
{
    if (!v.isValid() || v.isNull())
        return missing;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : missing;
}

QString teks(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Dates of the filters are written with ASCII digits whatever the machine's locale.
QString isoTanggal(const QDate &d)
{
    return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
}

QString pesanError(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

// The outputs carry the figures away from the screen: after a failed load there are none.
bool laporanGagal(const ReportsController &c)
{
    if (!c.gagalDimuat())
        return false;
    Snackbar::show(QStringLiteral("Laporan Gagal Dimuat"),
                   c.pesanGagal.get() + QStringLiteral(". Pilih periode lagi untuk memuat ulang."), Tone::Red);
    return true;
}

} // namespace

namespace {
// Gives a report reader's connection the aggregate its lines are read through.
void daftarkanFungsiLaporan(Database &db);
} // namespace

struct ReportsController::Simpanan {
    std::mutex kunci;
    // The load's reader, and the ones that look goods up or read part of the lines beside it.
    std::unique_ptr<Database> db[1 + kSambunganLain];

    // The kept connection when it is of this file, else a new one.
    std::unique_ptr<Database> ambil(int i, const QString &path)
    {
        // The others read parts of the lines and look their goods and units up.
        static constexpr const char *kCache[] = {"PRAGMA cache_size = -16384", "PRAGMA cache_size = -4096",
                                                 "PRAGMA cache_size = -4096"};
        static_assert(std::size(kCache) == 1 + kSambunganLain);
        {
            std::lock_guard<std::mutex> g(kunci);
            if (db[i] && db[i]->path() == path)
                return std::move(db[i]);
        }
        auto baru = std::make_unique<Database>();
        baru->open(path, Database::Mode::ReadOnly);
        // A short period's sales, lines, goods and units stay in the reader's own pages from
        // one load to the next (SQLite's default of 2 MB is less than a busy day needs).
        baru->execute(QString::fromLatin1(kCache[i]));
        daftarkanFungsiLaporan(*baru);
        return baru;
    }
    void kembalikan(int i, std::unique_ptr<Database> d)
    {
        std::lock_guard<std::mutex> g(kunci);
        if (!db[i])
            db[i] = std::move(d);
    }
};

// Loads are handed to one waiting thread rather than each to a thread of its own. A load handed
// while another waits replaces it (a newer load overtakes it before it starts); one running
// sees the newer generation and stops at its next row.
struct ReportsController::Pekerja {
    std::mutex kunci;
    std::condition_variable ada;
    std::function<void()> tugas;
    bool berhenti = false;
    std::thread thread;

    Pekerja()
    {
        thread = std::thread([this] { jalan(); });
    }
    // Lets the running load finish (or stop) and joins the thread.
    ~Pekerja()
    {
        {
            std::lock_guard<std::mutex> g(kunci);
            berhenti = true;
            tugas = nullptr;
        }
        ada.notify_one();
        thread.join();
    }
    void serahkan(std::function<void()> t)
    {
        {
            std::lock_guard<std::mutex> g(kunci);
            tugas = std::move(t);
        }
        ada.notify_one();
    }
    void jalan()
    {
        for (;;) {
            std::function<void()> t;
            {
                std::unique_lock<std::mutex> g(kunci);
                ada.wait(g, [this] { return berhenti || tugas; });
                if (berhenti)
                    return;
                t = std::move(tugas);
                tugas = nullptr;
            }
            t();
        }
    }
};

ReportsController::ReportsController(QObject *parent)
    : QObject(parent), m_pekerja(std::make_unique<Pekerja>()), m_simpanan(std::make_shared<Simpanan>())
{
    onInit();
}

ReportsController::~ReportsController()
{
    // The running load sees a newer generation and stops at its next row; the thread is
    // joined before the fields its answer would reach go.
    m_generasi->fetch_add(1);
    m_pekerja.reset();
}

void ReportsController::onInit()
{
    loadLaporan();
}

void ReportsController::changePeriode(const QString &p)
{
    periode.set(p);
    loadLaporan();
}

namespace {

// The first text after every text that begins with `awal` (binary order): the rows whose
// `tanggal` begins with `awal` are exactly those from `awal` up to, not including, this one.
// So a prefix test can use the index on `tanggal`.
QString sesudahAwalan(const QString &awal)
{
    QString s = awal;
    s[s.size() - 1] = QChar(s.at(s.size() - 1).unicode() + 1);
    return s;
}

ReportsController::Kondisi awalan(const QString &kolom, const QString &dari, const QString &sampai)
{
    return {QStringLiteral(" WHERE %1 >= ? AND %1 < ?").arg(kolom), {dari, sesudahAwalan(sampai)}};
}

} // namespace

ReportsController::Kondisi ReportsController::kondisiPeriode(const QString &kolom, const QDate &hariIni) const
{
    // `kolom` is one of the code's own qualified column names, never input.
    const QString p = periode.get();
    const QLocale c = QLocale::c();
    if (p == kHariIni)
        return awalan(kolom, isoTanggal(hariIni), isoTanggal(hariIni));
    if (p == kBulanIni) {
        const QString bulan = c.toString(hariIni, QStringLiteral("yyyy-MM"));
        return awalan(kolom, bulan, bulan);
    }
    if (p == kTahunIni) {
        const QString tahun = c.toString(hariIni, QStringLiteral("yyyy"));
        return awalan(kolom, tahun, tahun);
    }
    // The first ten characters between both days, both included.
    if (p == kPilihTanggal && tanggalMulai.get() && tanggalAkhir.get())
        return awalan(kolom, isoTanggal(tanggalMulai.get()->date()), isoTanggal(tanggalAkhir.get()->date()));
    return {};
}

void ReportsController::loadLaporan()
{
    isLoading.set(true);
    pesanGagal.set(QString());
    const quint64 generasi = m_generasi->fetch_add(1) + 1;
    QString path;
    std::function<void(const QString &)> hook;
    try {
        // Opened (created or migrated) here, so the reader finds the schema in place.
        Database &db = DatabaseHelper::instance().database();
        path = db.path();
        hook = db.readerHook;
    } catch (const std::exception &e) {
        HasilLaporan gagal;
        gagal.error = pesanError(e);
        terapkanHasil(generasi, gagal);
        return;
    }
    const Kondisi kondisi = kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date());

    const std::shared_ptr<std::atomic<quint64>> terbaru = m_generasi;
    const std::shared_ptr<Simpanan> simpanan = m_simpanan;
    m_pekerja->serahkan([this, generasi, terbaru, simpanan, path, hook, kondisi] {
        HasilLaporan hasil;
        const auto batal = [&] { return terbaru->load() != generasi; };
        try {
            std::unique_ptr<Database> db[1 + kSambunganLain];
            QList<Database *> lain;
            for (int i = 0; i <= kSambunganLain; ++i) {
                db[i] = simpanan->ambil(i, path);
                db[i]->beforeStatement = hook;
                if (i > 0)
                    lain.append(db[i].get());
            }
            hasil = hitungLaporan(*db[0], kondisi, batal, lain);
            for (int i = 0; i <= kSambunganLain; ++i) {
                db[i]->beforeStatement = {};
                simpanan->kembalikan(i, std::move(db[i]));
            }
        } catch (const std::exception &e) {
            hasil.error = pesanError(e);
        } catch (...) {
            hasil.error = QStringLiteral("kesalahan tidak dikenal");
        }
        if (batal())
            return; // overtaken: a newer load answers
        // Queued to the UI thread; the destructor joins this thread before `this` goes.
        QMetaObject::invokeMethod(
            this, [this, generasi, hasil = std::move(hasil)] { terapkanHasil(generasi, hasil); },
            Qt::QueuedConnection);
    });
}

QString ReportsController::teksPeriode() const
{
    const std::optional<QDateTime> mulai = tanggalMulai.get();
    const std::optional<QDateTime> akhir = tanggalAkhir.get();
    if (periode.get() != QLatin1String("Pilih Tanggal") || !mulai || !akhir)
        return periode.get();
    // English month names, as every date with a month name in the program.
    const QLocale c = QLocale::c();
    const QString a = c.toString(mulai->date(), QStringLiteral("dd MMM yyyy"));
    const QString b = c.toString(akhir->date(), QStringLiteral("dd MMM yyyy"));
    return a == b ? a : a + QStringLiteral(" - ") + b;
}

void ReportsController::terapkanHasil(quint64 generasi, const HasilLaporan &hasil)
{
    if (generasi != m_generasi->load())
        return; // an older load's late answer
    if (hasil.penjualan) {
        totalNota.set(hasil.penjualan->nota);
        totalOmzet.set(hasil.penjualan->omzet);
        totalKasbon.set(hasil.penjualan->kasbon);
    }
    if (hasil.baris) {
        anomaliModal.set(hasil.baris->anomali);
        labaKotor.set(totalOmzet.get() - hasil.baris->modalTerjual);
    }
    if (hasil.pengeluaran) {
        totalPengeluaran.set(*hasil.pengeluaran);
        labaBersih.set(labaKotor.get() - *hasil.pengeluaran);
    }
    if (hasil.error)
        terapkanGagal(*hasil.error, hasil.kodeError);
    isLoading.set(false);
    Q_EMIT laporanSelesai();
}

void ReportsController::terapkanGagal(const QString &error, int kode)
{
    Console::line(QStringLiteral("Error Kalkulasi Laporan: ") + error);
    // Part of the figures may be this period's and part the previous one's: none of them may
    // pass as the report.
    pesanGagal.set(QStringLiteral("Laporan gagal dimuat: ") + PesanEngine::alasan(error, kode));
}

namespace {

// A column as the report counts it: a missing (NULL) value, or a text that is no number, is
// `missing`; read straight from the statement, so a million lines build no QVariant.
double angkaKolom(sqlite3_stmt *st, int i, double missing = 0)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        return std::isfinite(d) ? d : missing;
    }
    case SQLITE_NULL:
        return missing;
    default:
        return angka(Database::columnValue(st, i), missing);
    }
}

// An argument of the lines' aggregate, as angkaKolom reads a column.
double angkaNilai(sqlite3_value *v, double missing = 0)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        return std::isfinite(d) ? d : missing;
    }
    case SQLITE_NULL:
        return missing;
    case SQLITE_TEXT:
        return angka(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)),
                     missing);
    default:
        return angka(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)), missing);
    }
}

QString teksKolom(sqlite3_stmt *st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

struct Dibatalkan {};

// Sales whose lines are read within one read of the file (about 100,000 lines).
constexpr qint64 kPenjualanSekaliBaca = 10000;
// Sales from which on a period's lines are read in parts at once.
constexpr qint64 kPenjualanBersama = 100;
// A longer period is read in slices of sales, each its own statement: a sale being posted
// meanwhile waits for one slice at most, and a reader's set-aside lines are costed between
// slices.
constexpr qint64 kPenjualanIrisan = 2500;
// A long period's part of a round: lines at most (as far as the lines per sale met so far
// tell), and sales at least and at most.
constexpr qint64 kBarisPerBagian = qint64(1) << 19;
constexpr qint64 kPenjualanPerBagian[] = {1000, 40000};
// Goods a helper may meet in a long period's lines (about 200 bytes each).
constexpr qint64 kBarangPerBagian = 24000;

// Read in place: a copy is made only for goods or units not met before.
QByteArray pinjam(sqlite3_stmt *st, int i)
{
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QByteArray::fromRawData(p, sqlite3_column_bytes(st, i)) : QByteArray();
}

QByteArray pinjamNilai(sqlite3_value *v)
{
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QByteArray::fromRawData(p, sqlite3_value_bytes(v)) : QByteArray();
}

const QString kSqlBarang = QStringLiteral("SELECT id, nama_barang, harga_modal, satuan_dasar FROM table_barang");
const QString kSqlKemasan =
    QStringLiteral("SELECT rowid, id_barang, nama_kemasan, faktor_konversi FROM table_kemasan");

// Each of the goods `ids` by its id. The engine would search the primary key and then each
// goods' row; the report's own index holds every column read. A file that lacks it (its build
// failed at open) is searched the plain way; nothing has been read then.
void cariBarangSatuSatu(Database &db, const QList<QByteArray> &ids, const std::function<void(sqlite3_stmt *)> &isi)
{
    static const QString kBerindeks = kSqlBarang + QStringLiteral(" INDEXED BY idx_laporan_barang_modal WHERE id = ?");
    static const QString kPolos = kSqlBarang + QStringLiteral(" WHERE id = ?");
    const QString *sql = &kBerindeks;
    for (const QByteArray &id : ids) {
        try {
            db.forEachRowTeks(*sql, {id}, isi);
        } catch (const DbError &e) {
            if (sql != &kBerindeks || !e.message().startsWith(QLatin1String("no such index")))
                throw;
            sql = &kPolos;
            db.forEachRowTeks(*sql, {id}, isi);
        }
    }
}

// One read transaction on a reader: the statements inside it read one state of the file and
// take its lock once, rather than once each. It changes nothing, so it is ended either way.
class SatuBacaan {
public:
    explicit SatuBacaan(Database &db) : m_db(db)
    {
        if (sqlite3_get_autocommit(db.handle())) {
            db.execute(QStringLiteral("BEGIN"));
            m_buka = true;
        }
    }
    ~SatuBacaan() { akhiri(); }
    SatuBacaan(const SatuBacaan &) = delete;
    SatuBacaan &operator=(const SatuBacaan &) = delete;

    // Lets writers in again.
    void akhiri() noexcept
    {
        if (!std::exchange(m_buka, false) || sqlite3_get_autocommit(m_db.handle()))
            return; // none begun here, or the engine ended it with a failed statement
        try {
            m_db.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                m_db.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
    }

private:
    Database &m_db;
    bool m_buka = false;
};

// A long period reads far more pages of the file than any reader keeps, and a page kept is a
// page held in memory: its reader keeps few while it reads (the pages a short period kept from
// its last load go with them) and gets its own number back after, however the read ends.
class HalamanSedikit {
public:
    static constexpr int kKiB = 2048;

    explicit HalamanSedikit(Database &db) : m_db(db), m_lama(db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong())
    {
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kKiB));
    }
    ~HalamanSedikit()
    {
        sqlite3_exec(m_db.handle(), QByteArray("PRAGMA cache_size = " + QByteArray::number(m_lama)).constData(),
                     nullptr, nullptr, nullptr);
    }
    HalamanSedikit(const HalamanSedikit &) = delete;
    HalamanSedikit &operator=(const HalamanSedikit &) = delete;

private:
    Database &m_db;
    qint64 m_lama;
};

// The process's threads kept for reading parts of a period's lines on further connections
// while the load's own thread reads the first part. One load has each at a time; a load that
// finds them taken reads their parts itself.
class Penolong {
public:
    static Penolong &ke(int i)
    {
        static Penolong p[ReportsController::kSambunganLain];
        return p[i];
    }
    ~Penolong()
    {
        {
            std::lock_guard<std::mutex> g(m_kunci);
            m_berhenti = true;
        }
        m_ada.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Takes the thread for one job, when it is free.
    bool pesan()
    {
        std::lock_guard<std::mutex> g(m_kunci);
        if (m_dipesan)
            return false;
        m_dipesan = true;
        return true;
    }
    void lepas()
    {
        std::lock_guard<std::mutex> g(m_kunci);
        m_dipesan = false;
    }
    // Wakes the thread, when free, to stay awake a moment for a job that may come: one woken
    // from sleep starts its part of a short period late, and a day's part is soon read.
    void siagakan()
    {
        {
            std::lock_guard<std::mutex> g(m_kunci);
            if (m_dipesan || !m_thread.joinable())
                return;
            m_siaga = true;
        }
        m_ada.notify_one();
    }
    // Runs the job (which throws nothing) for the one who took the thread; tunggu() then waits
    // for its end (the thread stays taken until lepas()).
    void jalankan(std::function<void()> tugas)
    {
        {
            std::lock_guard<std::mutex> g(m_kunci);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { jalan(); });
            m_selesai.store(false, std::memory_order_relaxed);
            m_tugas = std::move(tugas);
            m_adaTugas.store(true, std::memory_order_release);
        }
        m_ada.notify_one();
    }
    void tunggu()
    {
        // A part of a day takes a fraction of a millisecond: a brief spin spares the
        // waiting thread a wake-up from sleep.
        const auto batas = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (!m_selesai.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < batas)
            std::this_thread::yield();
        std::unique_lock<std::mutex> g(m_kunci);
        m_usai.wait(g, [this] { return m_selesai.load(std::memory_order_relaxed); });
    }

private:
    void jalan()
    {
        std::unique_lock<std::mutex> g(m_kunci);
        for (;;) {
            m_ada.wait(g, [this] { return m_berhenti || m_tugas || m_siaga; });
            if (std::exchange(m_siaga, false) && !m_tugas && !m_berhenti) {
                g.unlock();
                siaga();
                g.lock();
                continue;
            }
            if (!m_tugas)
                return;
            m_adaTugas.store(false, std::memory_order_relaxed);
            std::function<void()> t = std::exchange(m_tugas, nullptr);
            g.unlock();
            t();
            t = nullptr;
            g.lock();
            m_selesai.store(true, std::memory_order_release);
            m_usai.notify_all();
        }
    }

    // Stays awake until a job is handed over or kSiaga has passed; between two looks a pause,
    // not a call into the system, leaves a core shared with the load's thread its share.
    void siaga()
    {
        const auto batas = std::chrono::steady_clock::now() + kSiaga;
        while (!m_adaTugas.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < batas) {
            for (int i = 0; i < 64 && !m_adaTugas.load(std::memory_order_relaxed); ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#elif defined(__aarch64__)
                asm volatile("yield");
#endif
            }
        }
    }

    static constexpr std::chrono::microseconds kSiaga{1000};

    std::mutex m_kunci;
    std::condition_variable m_ada;  // a job, the end, or a job may come
    std::condition_variable m_usai; // the job has ended
    std::function<void()> m_tugas;
    std::atomic<bool> m_adaTugas{false}; // m_tugas is set, seen without the lock
    std::atomic<bool> m_selesai{true};
    bool m_siaga = false; // stay awake for a job that may come
    bool m_dipesan = false;
    bool m_berhenti = false;
    std::thread m_thread;
};

// The lines of a load. Most lines carry their own cost and are summed as they stream by; the
// few that need their goods and unit (no stored cost, or sold below cost) are set aside with
// their place in the sum. Their goods and units are looked up once the lines are read (or
// enough of them are waiting), by id when few and in one pass per table when many, and the
// set-aside lines are then costed in their own order, so the sum and the anomaly list come out
// exactly as a line-by-line reading gives them.
class BacaBaris {
public:
    // A reader of a `lanjutan` (a part of the lines after another reader's) never sums: its
    // lines are taken over by that reader (gabung).
    BacaBaris(Database &db, const std::function<void()> &periksa, bool lanjutan = false)
        : m_db(db), m_periksa(periksa), m_lanjutan(lanjutan)
    {
    }

    // One statement of lines, read through the aggregate laporan_baris(id_barang, satuan, qty,
    // harga_jual, harga_modal): the engine hands each line to this reader in its own pass over
    // them instead of stepping every line out as a row.
    void baca(const QString &sql, const QVariantList &args)
    {
        BacaBaris *sebelum = std::exchange(t_bacaan, this);
        const auto pulihkan = qScopeGuard([sebelum] { t_bacaan = sebelum; });
        for (bool lagi = false;; lagi = true) {
            try {
                m_db.forEachRow(sql, args, {});
                break;
            } catch (const DbError &e) {
                if (m_gagal)
                    std::rethrow_exception(std::exchange(m_gagal, nullptr));
                // A connection that was not opened for the report: nothing has been read yet,
                // and it is read again as any other.
                if (lagi || !e.message().startsWith(QLatin1String("no such function: laporan_baris")))
                    throw;
                daftarkanFungsiLaporan(m_db);
            }
        }
        if (m_lanjutan) {
            if (m_tertunda.size() >= kBarisTertunda / 2)
                tetapkan();
        } else if (m_suku.size() >= kSukuTertunda || m_tertunda.size() >= kBarisTertunda) {
            selesaikan();
        }
    }

    // One line of the statement being read, from inside the engine. Nothing may pass back
    // through the engine's frames: a failure (a stopped load among them) stops the statement
    // and is thrown again by baca().
    void langkah(sqlite3_context *ctx, sqlite3_value **nilai) noexcept
    {
        try {
            satuBaris(nilai);
        } catch (...) {
            m_gagal = std::current_exception();
            sqlite3_result_error(ctx, "pembacaan baris laporan berhenti", -1);
        }
    }

    // The reader whose statement runs on this thread.
    static thread_local BacaBaris *t_bacaan;

    // Looks up the goods and units met so far (on this reader's connection).
    void cariSekarang() { cariYangBaru(); }

    // Lines read by this reader.
    qint64 dibaca() const { return m_dibaca; }
    // Goods met in them.
    qint64 barangDitemui() const { return qint64(m_barang.size()); }

    // Costs the set-aside lines of a part whose goods it has looked up (on its own connection,
    // beside the other parts): only those sold below cost stay set aside, since the anomaly
    // list adds them up in the order of all lines.
    void tetapkan()
    {
        cariYangBaru();
        size_t tetap = 0;
        for (const Tertunda &t : std::as_const(m_tertunda)) {
            m_periksa();
            const double modal = modalTertunda(t);
            if (!diAtasHarga(modal, t.hargaJual)) {
                m_suku[size_t(t.suku)] = modal * t.qty;
                continue;
            }
            m_tertunda[tetap++] = t;
        }
        m_tertunda.resize(tetap);
    }

    // Takes over what `lain` read since it was last taken over, of sales after this reader's
    // own: as if this reader had read them after its own. The lines sold below cost that wait
    // there are costed here again, their goods and units looked up on this reader's connection.
    void gabung(BacaBaris &lain)
    {
        const int awal = int(m_suku.size());
        m_suku.insert(m_suku.end(), lain.m_suku.begin(), lain.m_suku.end());
        for (const Tertunda &t : std::as_const(lain.m_tertunda))
            m_tertunda.push_back({awal + t.suku, kunciDari(lain, t.kunci), t.qty, t.hargaJual, t.modalBaris});
        lain.m_suku.clear();
        lain.m_tertunda.clear();
    }

    // The figures of every statement read, the anomalies largest impact first.
    ReportsController::HasilLaporan::Baris hasil()
    {
        selesaikan();
        std::stable_sort(m_anomali.begin(), m_anomali.end(),
                         [](const Anomali &x, const Anomali &y) { return x.dampak > y.dampak; });
        ReportsController::HasilLaporan::Baris b;
        b.modalTerjual = m_modalTerjual;
        b.anomali.reserve(m_anomali.size());
        for (const Anomali &a : std::as_const(m_anomali))
            b.anomali.append(peta(a));
        return b;
    }

private:
    // Lines kept waiting at most (8 bytes each), and set-aside lines at most (32 bytes each;
    // a part's half of it, since three readers hold theirs at once). A statement's lines are
    // all kept until it ends.
    static constexpr size_t kSukuTertunda = size_t(1) << 20;
    static constexpr size_t kBarisTertunda = size_t(1) << 17;

    // Goods met in the lines, once per id as the engine compares it. A shop that keeps no
    // costs sets every line aside, and each reader then meets nearly every goods: kept small.
    struct Barang {
        QByteArray id;
        int putaran = 0; // the look-up that read it; 0: not read yet
        int kunci = -1;  // the first of its unit names, the others chained by Kunci::berikut
        double modalDasar = 0;
        bool ada = false;
    };
    // Names of the goods, kept by a reader that lists anomalies (not by a part).
    struct Nama {
        QString nama, satuanDasar;
    };
    // Goods and the unit name of a line; `faktor` is faktor_konversi of the goods' first
    // unit row of that name (the lowest rowid), 1 without one.
    struct Kunci {
        int barang = 0;
        int satuan = 0; // in m_satuan
        int berikut = -1;
        int putaran = 0;
        int anomali = -1;
        qint64 rowidKemasan = -1;
        double faktor = 1.0;
    };
    struct Tertunda {
        int suku;
        int kunci;
        double qty, hargaJual, modalBaris;
    };
    struct Anomali {
        int kunci;
        double qty = 0, modalFinal = 0, hargaJual = 0, modalDasar = 0, faktor = 1, dampak = 0;
        bool adaSaran = false;
        double saran = 0;
    };

    // This reader's goods of the goods `j` of `lain`.
    int barangDari(BacaBaris &lain, int j)
    {
        if (lain.m_keBarang.size() <= size_t(j))
            lain.m_keBarang.resize(lain.m_barang.size(), -1);
        int &ke = lain.m_keBarang[size_t(j)];
        if (ke < 0)
            ke = barangUntuk(lain.m_barang[size_t(j)].id);
        return ke;
    }

    // This reader's goods and unit of the goods and unit `j` of `lain`.
    int kunciDari(BacaBaris &lain, int j)
    {
        if (lain.m_keKunci.size() <= size_t(j))
            lain.m_keKunci.resize(lain.m_kunci.size(), -1);
        if (lain.m_keKunci[size_t(j)] >= 0)
            return lain.m_keKunci[size_t(j)];
        const Kunci &x = lain.m_kunci[size_t(j)];
        const int barang = barangDari(lain, x.barang);
        const QByteArray &satuan = lain.m_satuan[size_t(x.satuan)];
        int i = cariKunci(barang, satuan);
        if (i < 0)
            i = kunciBaru(barang, satuan);
        return lain.m_keKunci[size_t(j)] = i;
    }

    // The cost of one unit sold of a set-aside line: a line posted without a cost is costed at
    // the goods' current base cost in the unit sold.
    double modalTertunda(const Tertunda &t) const
    {
        const Kunci &k = m_kunci[size_t(t.kunci)];
        const Barang &barang = m_barang[size_t(k.barang)];
        if (t.modalBaris == 0 && barang.ada)
            return barang.modalDasar * (m_satuan[size_t(k.satuan)].isEmpty() ? 1.0 : k.faktor);
        return t.modalBaris;
    }
    // Whole rupiah decide, so a fraction of an averaged cost is no anomaly of its own.
    static bool diAtasHarga(double modal, double hargaJual)
    {
        return hargaJual > 0 && Money::banding(modal, hargaJual) > 0;
    }

    void satuBaris(sqlite3_value **nilai)
    {
        m_periksa();
        ++m_dibaca;
        const double qty = angkaNilai(nilai[2]);
        const double hargaJual = angkaNilai(nilai[3]);
        const double modalBaris = angkaNilai(nilai[4]);
        if (modalBaris != 0 && !diAtasHarga(modalBaris, hargaJual)) {
            m_suku.push_back(modalBaris * qty);
            return;
        }
        m_tertunda.push_back({int(m_suku.size()), kunci(nilai), qty, hargaJual, modalBaris});
        m_suku.push_back(0);
    }

    // The waiting lines costed and summed in their order.
    void selesaikan()
    {
        cariYangBaru();
        for (const Tertunda &t : std::as_const(m_tertunda)) {
            m_periksa();
            m_suku[size_t(t.suku)] = hitungTertunda(t);
        }
        for (double s : m_suku)
            m_modalTerjual += s;
        m_suku.clear();
        m_tertunda.clear();
    }

    // A text as the engine compares it with a bound parameter: the UTF-8 of the QString
    // bound, the same bytes unless they are no valid UTF-8.
    static QByteArray sepertiTerikat(const QByteArray &b)
    {
        return QByteArrayView(b).isValidUtf8() ? QByteArray(b.constData(), b.size()) : QString::fromUtf8(b).toUtf8();
    }

    // The goods and unit of the line at `st`: its id and unit name as they are read, each
    // first met one copied and brought to the text the engine compares. Valid UTF-8 (nearly
    // every id and name) is that text already and is found by its own bytes; only other bytes
    // are mapped from what was read.
    int kunci(sqlite3_value **nilai)
    {
        const QByteArray id = pinjamNilai(nilai[0]);
        int ib;
        if (auto b = m_barangTerikat.constFind(id); b != m_barangTerikat.constEnd()) {
            ib = *b;
        } else if (auto m = m_indeksBarang.constFind(id); m != m_indeksBarang.constEnd()) {
            ib = *m;
        } else {
            const QByteArray terikat = sepertiTerikat(id);
            ib = barangUntuk(terikat);
            if (terikat != id)
                m_indeksBarang.insert(QByteArray(id.constData(), id.size()), ib);
        }
        // A goods is sold in a unit name or two: they are compared in place.
        const QByteArray dibaca = pinjamNilai(nilai[1]);
        if (const int j = cariKunci(ib, dibaca); j >= 0)
            return j;
        const QByteArray satuan = sepertiTerikat(dibaca);
        if (satuan != dibaca) {
            if (const int j = cariKunci(ib, satuan); j >= 0)
                return j;
        }
        return kunciBaru(ib, satuan);
    }

    // The goods of the id `terikat` (as the engine compares it), met now if not before.
    int barangUntuk(const QByteArray &terikat)
    {
        auto it = m_barangTerikat.constFind(terikat);
        if (it == m_barangTerikat.constEnd()) {
            Barang baru;
            baru.id = terikat;
            it = m_barangTerikat.insert(terikat, int(m_barang.size()));
            m_barang.push_back(std::move(baru));
        }
        return *it;
    }

    // The goods' unit name `satuan`, -1 when not met.
    int cariKunci(int barang, const QByteArray &satuan) const
    {
        for (int j = m_barang[size_t(barang)].kunci; j >= 0; j = m_kunci[size_t(j)].berikut) {
            if (m_satuan[size_t(m_kunci[size_t(j)].satuan)] == satuan)
                return j;
        }
        return -1;
    }

    // The unit name `satuan` (as the engine compares it) of the goods, met now; each name is
    // kept once.
    int kunciBaru(int barang, const QByteArray &satuan)
    {
        auto s = m_indeksSatuan.constFind(satuan);
        if (s == m_indeksSatuan.constEnd()) {
            const QByteArray salinan(satuan.constData(), satuan.size());
            s = m_indeksSatuan.insert(salinan, int(m_satuan.size()));
            m_satuan.push_back(salinan);
        }
        const int i = int(m_kunci.size());
        Kunci baru;
        baru.barang = barang;
        baru.satuan = *s;
        Barang &b = m_barang[size_t(barang)];
        baru.berikut = b.kunci;
        b.kunci = i;
        m_kunci.push_back(baru);
        return i;
    }

    // Few ids beside the table's rows are searched by id; many are matched in one pass over
    // the table, which beats as many index searches (a year of lines may need half the goods).
    bool sedikit(qsizetype n, const QString &sqlMaxRowid) { return n * 16 < m_db.scalar(sqlMaxRowid).toLongLong(); }

    // The goods and units met since the last look-up, each table read in one query.
    void cariYangBaru()
    {
        const int putaran = ++m_putaran;
        // Few are searched by id, one search each, all within one read of the file; many are
        // matched in one pass over the table.
        std::optional<SatuBacaan> satu;
        QList<QByteArray> barangBaru;
        for (Barang &b : m_barang) {
            if (b.putaran == 0) {
                b.putaran = putaran;
                barangBaru.append(b.id);
            }
        }
        if (!barangBaru.isEmpty()) {
            const auto isi = [&](sqlite3_stmt *st) {
                m_periksa();
                if (sqlite3_column_type(st, 0) != SQLITE_TEXT)
                    return;
                const auto it = m_barangTerikat.constFind(pinjam(st, 0));
                if (it == m_barangTerikat.constEnd())
                    return;
                Barang &b = m_barang[size_t(*it)];
                if (b.putaran != putaran || b.ada)
                    return;
                b.ada = true;
                b.modalDasar = angkaKolom(st, 2);
                if (!m_lanjutan) {
                    if (m_nama.size() <= size_t(*it))
                        m_nama.resize(m_barang.size());
                    m_nama[size_t(*it)] = {teksKolom(st, 1), teksKolom(st, 3)};
                }
            };
            if (sedikit(barangBaru.size(), QStringLiteral("SELECT MAX(rowid) FROM table_barang"))) {
                satu.emplace(m_db);
                cariBarangSatuSatu(m_db, barangBaru, isi);
            } else {
                m_db.forEachRow(kSqlBarang, {}, isi);
            }
        }

        // Units of the goods that have new unit names, matched on the name.
        QList<QByteArray> idKunci;
        for (Kunci &k : m_kunci) {
            if (k.putaran == 0) {
                k.putaran = putaran;
                Barang &b = m_barang[size_t(k.barang)];
                if (b.putaran != -putaran) {
                    b.putaran = -putaran; // listed once
                    idKunci.append(b.id);
                }
            }
        }
        if (idKunci.isEmpty())
            return;
        const auto isi = [&](sqlite3_stmt *st) {
            m_periksa();
            if (sqlite3_column_type(st, 1) != SQLITE_TEXT || sqlite3_column_type(st, 2) != SQLITE_TEXT)
                return;
            const auto it = m_barangTerikat.constFind(pinjam(st, 1));
            if (it == m_barangTerikat.constEnd())
                return;
            const QByteArray nama = pinjam(st, 2);
            const qint64 rowid = sqlite3_column_int64(st, 0);
            for (int i = m_barang[size_t(*it)].kunci; i >= 0; i = m_kunci[size_t(i)].berikut) {
                Kunci &k = m_kunci[size_t(i)];
                if (k.putaran != putaran || m_satuan[size_t(k.satuan)] != nama ||
                    (k.rowidKemasan >= 0 && k.rowidKemasan < rowid))
                    continue;
                k.rowidKemasan = rowid;
                k.faktor = angkaKolom(st, 3, 1.0);
            }
        };
        if (sedikit(idKunci.size(), QStringLiteral("SELECT MAX(rowid) FROM table_kemasan"))) {
            if (!satu)
                satu.emplace(m_db);
            static const QString kSatu = kSqlKemasan + QStringLiteral(" WHERE id_barang = ?");
            const std::function<void(sqlite3_stmt *)> isiFn = isi;
            for (const QByteArray &id : std::as_const(idKunci))
                m_db.forEachRowTeks(kSatu, {id}, isiFn);
        } else {
            // A pass over the whole table is one statement: writers wait for it alone.
            satu.reset();
            m_db.forEachRow(kSqlKemasan, {}, isi);
        }
    }

    // The line's part of the cost sold; an anomaly when that cost is above its price.
    double hitungTertunda(const Tertunda &t)
    {
        Kunci &k = m_kunci[size_t(t.kunci)];
        const Barang &barang = m_barang[size_t(k.barang)];
        const double modal = modalTertunda(t);
        if (!diAtasHarga(modal, t.hargaJual))
            return modal * t.qty;

        const double modalDasar = barang.ada ? barang.modalDasar : 0.0;
        if (k.anomali < 0) {
            Anomali a;
            a.kunci = t.kunci;
            a.modalFinal = modal;
            a.hargaJual = t.hargaJual;
            a.modalDasar = modalDasar;
            a.faktor = k.faktor;
            k.anomali = int(m_anomali.size());
            m_anomali.append(a);
        }
        Anomali &a = m_anomali[k.anomali];
        a.qty += t.qty;
        a.dampak += (modal - t.hargaJual) * t.qty;
        // The base cost was probably entered for the whole package: the package cost over its
        // content is then the cost of one base unit.
        if (k.faktor > 1 && modalDasar > 0 && modalDasar <= t.hargaJual) {
            a.adaSaran = true;
            a.saran = modalDasar / k.faktor;
        }
        return modal * t.qty;
    }

    QVariantMap peta(const Anomali &a) const
    {
        const Kunci &k = m_kunci[size_t(a.kunci)];
        const bool ada = m_barang[size_t(k.barang)].ada;
        const Nama nama = ada && size_t(k.barang) < m_nama.size() ? m_nama[size_t(k.barang)] : Nama{};
        return {{QStringLiteral("nama"), ada ? nama.nama : QStringLiteral("Barang Dihapus")},
                {QStringLiteral("satuan"), QString::fromUtf8(m_satuan[size_t(k.satuan)])},
                {QStringLiteral("satuan_dasar"), ada ? nama.satuanDasar : QString()},
                {QStringLiteral("qty"), a.qty},
                {QStringLiteral("modal_final"), a.modalFinal},
                {QStringLiteral("harga_jual"), a.hargaJual},
                {QStringLiteral("modal_dasar"), a.modalDasar},
                {QStringLiteral("faktor"), a.faktor},
                {QStringLiteral("dampak"), a.dampak},
                {QStringLiteral("saran"), a.adaSaran ? QVariant(a.saran) : QVariant()}};
    }

    Database &m_db;
    const std::function<void()> &m_periksa;
    std::exception_ptr m_gagal; // what stopped the statement being read
    const bool m_lanjutan;
    std::vector<Barang> m_barang;
    std::vector<Nama> m_nama;
    QHash<QByteArray, int> m_indeksBarang;  // by id as read, of ids that are no valid UTF-8
    QHash<QByteArray, int> m_barangTerikat; // by id as the engine compares it
    int m_putaran = 0;
    std::vector<Kunci> m_kunci;
    std::vector<QByteArray> m_satuan; // the unit names met, as the engine compares them
    QHash<QByteArray, int> m_indeksSatuan;
    // The cost of each line of the statement being read, in its order, and the lines whose
    // part waits for their goods.
    std::vector<double> m_suku;
    std::vector<Tertunda> m_tertunda;
    double m_modalTerjual = 0;
    QList<Anomali> m_anomali;
    qint64 m_dibaca = 0;
    // Of a part's goods and units, those of the reader that takes its lines over (-1: not met
    // there yet).
    std::vector<int> m_keBarang, m_keKunci;
};

thread_local BacaBaris *BacaBaris::t_bacaan = nullptr;

// A range of the sales' rowids: those above `dari`, up to `sampai`.
struct Rentang {
    qint64 dari, sampai;
};

// Reads the lines of the sales in `r` into `bacaan` through `sql` (a rowid range and the period's
// own bounds `args`), in statements of at most `irisan` rowids (0: one statement).
void bacaRentang(BacaBaris &bacaan, const QString &sql, Rentang r, const QVariantList &args, qint64 irisan)
{
    while (r.dari < r.sampai) {
        const qint64 sampai = irisan > 0 ? std::min(r.dari + irisan, r.sampai) : r.sampai;
        QVariantList a{r.dari, sampai};
        a += args;
        bacaan.baca(sql, a);
        r.dari = sampai;
    }
}

// Kept helper threads that read parts of a load's lines beside the load's own thread, each on
// one of `lain` (further connections to the file), each part's goods and units looked up by the
// thread that read it; the parts are taken over in their order, as if one reader had read them
// all. A load that finds no helper free (another load has them) has none.
class BacaBersama {
public:
    // With `sekarang`, each helper's read of the file begins here, beside this thread's open one:
    // every part then reads the file as this thread's read sees it. Without, each statement is
    // a read of its own (a long period, whose helpers keep few pages while they read).
    BacaBersama(const QList<Database *> &lain, bool sekarang, const std::function<bool()> &batal)
    {
        for (qsizetype i = 0; i < lain.size() && i < ReportsController::kSambunganLain; ++i) {
            Penolong &p = Penolong::ke(int(i));
            if (!p.pesan())
                continue;
            auto b = std::make_unique<Bagian>();
            b->penolong = &p;
            if (sekarang) {
                // A helper's read must begin now, beside this thread's: once a writer waits for
                // this thread's read to end, a new read would wait for that writer, and both for
                // each other.
                b->bacaan = std::make_unique<SatuBacaan>(*lain[i]);
                bool siap = false;
                sqlite3_busy_timeout(lain[i]->handle(), 0);
                try {
                    lain[i]->scalar(QStringLiteral("PRAGMA schema_version"));
                    siap = true;
                } catch (const DbError &) {
                }
                sqlite3_busy_timeout(lain[i]->handle(), Database::kBusyTimeoutMs);
                if (!siap)
                    continue; // b frees the helper
            } else {
                b->halaman.emplace(*lain[i]);
            }
            Bagian *bp = b.get();
            b->periksa = [bp, &batal] {
                if (batal && (++bp->langkah & 0xFFF) == 0 && batal())
                    throw Dibatalkan{};
            };
            b->baris.emplace(*lain[i], b->periksa, true);
            m_bagian.push_back(std::move(b));
        }
    }
    BacaBersama(const BacaBersama &) = delete;
    BacaBersama &operator=(const BacaBersama &) = delete;

    size_t jumlah() const { return m_bagian.size(); }
    // Lines the helpers have read.
    qint64 dibaca() const
    {
        qint64 n = 0;
        for (const std::unique_ptr<Bagian> &b : m_bagian)
            n += b->baris->dibaca();
        return n;
    }
    // Goods met by the helper that met most.
    qint64 barangTerbanyak() const
    {
        qint64 n = 0;
        for (const std::unique_ptr<Bagian> &b : m_bagian)
            n = std::max(n, b->baris->barangDitemui());
        return n;
    }

    // Reads rentang[0] on this thread into `bacaan` and rentang[j] on helper j through `sql`
    // (a rowid range and the period's own bounds `args`), each in statements of at most
    // `irisan` rowids (0: one statement), then takes the parts over in their order.
    void baca(BacaBaris &bacaan, const QString &sql, const std::vector<Rentang> &rentang, const QVariantList &args,
              qint64 irisan)
    {
        // Whatever happens on this thread, every helper's part ends before what it uses goes.
        const auto tungguSemua = [this] {
            for (const std::unique_ptr<Bagian> &b : m_bagian)
                b->tunggu();
        };
        const auto tunggu = qScopeGuard(tungguSemua);
        for (size_t j = 0; j < m_bagian.size(); ++j) {
            Bagian &b = *m_bagian[j];
            const Rentang r = rentang[j + 1];
            b.penolong->jalankan([&b, r, &sql, &args, irisan] {
                try {
                    bacaRentang(*b.baris, sql, r, args, irisan);
                    b.baris->tetapkan();
                } catch (...) {
                    b.gagal = std::current_exception();
                }
                if (b.bacaan)
                    b.bacaan->akhiri();
            });
            b.berjalan = true;
        }
        bacaRentang(bacaan, sql, rentang[0], args, irisan);
        bacaan.cariSekarang();
        tungguSemua();
        for (const std::unique_ptr<Bagian> &b : m_bagian) {
            if (b->gagal)
                std::rethrow_exception(std::exchange(b->gagal, nullptr));
        }
        for (const std::unique_ptr<Bagian> &b : m_bagian)
            bacaan.gabung(*b->baris);
    }

private:
    struct Bagian {
        Penolong *penolong = nullptr;
        bool berjalan = false; // handed to its helper and not waited for yet
        std::unique_ptr<SatuBacaan> bacaan;
        std::optional<HalamanSedikit> halaman;
        int langkah = 0;
        std::function<void()> periksa;
        std::optional<BacaBaris> baris;
        std::exception_ptr gagal;

        void tunggu()
        {
            if (std::exchange(berjalan, false))
                penolong->tunggu();
        }
        // The helper's part has ended before what it uses goes, and the helper is free again.
        ~Bagian()
        {
            tunggu();
            baris.reset();
            halaman.reset();
            bacaan.reset();
            penolong->lepas();
        }
    };
    std::vector<std::unique_ptr<Bagian>> m_bagian;
};

void langkahBaris(sqlite3_context *ctx, int, sqlite3_value **nilai)
{
    if (BacaBaris *b = BacaBaris::t_bacaan)
        b->langkah(ctx, nilai);
    else
        sqlite3_result_error(ctx, "laporan_baris hanya untuk laporan", -1);
}

void akhirBaris(sqlite3_context *ctx)
{
    sqlite3_result_null(ctx);
}

void daftarkanFungsiLaporan(Database &db)
{
    // Statements only: no view or trigger of the file may call it.
    const int rc = sqlite3_create_function_v2(db.handle(), "laporan_baris", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                              nullptr, nullptr, langkahBaris, akhirBaris, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
}

} // namespace

ReportsController::HasilLaporan ReportsController::hitungLaporan(Database &db, const Kondisi &k,
                                                                 const std::function<bool()> &batal,
                                                                 const QList<Database *> &lain)
{
    HasilLaporan hasil;
    int langkah = 0;
    const auto periksa = [&] {
        if (batal && (++langkah & 0xFFF) == 0 && batal())
            throw Dibatalkan{};
    };
    try {
        // Sales of the period, and the range of rowids they hold.
        qint64 rowidAwal = std::numeric_limits<qint64>::max();
        qint64 rowidAkhir = 0;
        std::vector<qint64> rowidPendek; // a short period's, to split its lines in parts
        // A short period is read in one read of the file: its figures belong to one state of
        // it. A long one lets writers in between its slices and looks its goods up meanwhile.
        SatuBacaan satu(db);
        // The helpers that may read parts of the lines wake while the sales are read.
        for (qsizetype i = 0; i < lain.size() && i < ReportsController::kSambunganLain; ++i)
            Penolong::ke(int(i)).siagakan();
        {
            HasilLaporan::Penjualan p;
            db.forEachRow(QStringLiteral("SELECT grand_total, bayar, rowid FROM table_transaksi") + k.sql, k.args,
                          [&](sqlite3_stmt *st) {
                              periksa();
                              const double total = angkaKolom(st, 0);
                              const double bayar = angkaKolom(st, 1);
                              const qint64 rowid = sqlite3_column_int64(st, 2);
                              rowidAwal = std::min(rowidAwal, rowid);
                              rowidAkhir = std::max(rowidAkhir, rowid);
                              if (rowidPendek.size() <= size_t(kPenjualanSekaliBaca))
                                  rowidPendek.push_back(rowid);
                              ++p.nota;
                              p.omzet += total;
                              if (bayar < total)
                                  p.kasbon += total - bayar;
                          });
            hasil.penjualan = p;
        }
        const qint64 nota = hasil.penjualan->nota;
        const bool pendek = nota <= kPenjualanSekaliBaca;
        // A period read in slices, its look-ups and expenses after it, with few pages kept.
        std::optional<HalamanSedikit> sedikitHalaman;
        if (!pendek)
            sedikitHalaman.emplace(db);

        // Lines of those sales.
        {
            // From a hundred sales on, the lines are read in parts at once, on this thread and on
            // helpers: a short period's parts within the file's state this thread's read holds,
            // a long one's in rounds of slices.
            if (!pendek)
                satu.akhiri();
            std::optional<BacaBersama> bersama;
            if (!lain.isEmpty() && nota >= kPenjualanBersama) {
                bersama.emplace(lain, pendek, batal);
                if (bersama->jumlah() == 0)
                    bersama.reset();
            }
            const std::function<void()> periksaFn = periksa;
            BacaBaris bacaan(db, periksaFn);
            // The sales lead (CROSS JOIN keeps their order of loops): a period or a slice is a
            // range of sales, and each sale's lines are one index step away.
            const QString dasar =
                QStringLiteral("SELECT laporan_baris(d.id_barang, d.satuan, d.qty, d.harga_jual, d.harga_modal) "
                               "FROM table_transaksi t "
                               "CROSS JOIN table_detail_transaksi d ON d.id_transaksi = t.id");
            // A range of the sales' rowids. The date test is kept off the index (+) so the
            // range leads; the ranges span only the rowids that the period's sales hold (found
            // on the date index by the sales' own read above).
            const QString irisan =
                QStringLiteral(" WHERE t.rowid > ? AND t.rowid <= ?") +
                (k.args.isEmpty() ? QString() : QStringLiteral(" AND +t.tanggal >= ? AND +t.tanggal < ?"));
            if (bersama && pendek) {
                // This thread's part is a little larger: a helper, though woken ahead, reads its
                // part more slowly (measured against equal parts and a smaller own part).
                std::sort(rowidPendek.begin(), rowidPendek.end());
                const size_t n = rowidPendek.size();
                const size_t bagian = bersama->jumlah();
                const size_t bobot = 5 * bagian + 6;
                const auto batas = [&](size_t j) {
                    if (j == 0)
                        return rowidPendek.front() - 1;
                    return j > bagian ? rowidPendek.back() : rowidPendek[(6 + 5 * (j - 1)) * n / bobot];
                };
                std::vector<Rentang> rentang;
                for (size_t j = 0; j <= bagian; ++j)
                    rentang.push_back({batas(j), batas(j + 1)});
                bersama->baca(bacaan, dasar + irisan, rentang, k.args, 0);
            } else if (pendek) {
                // The same range on the sale of each line.
                const QString kt = k.args.isEmpty() ? QString() : QStringLiteral(" WHERE t.tanggal >= ? AND t.tanggal < ?");
                bacaan.baca(dasar + kt, k.args);
            } else {
                qint64 dari = rowidAwal - 1;
                if (bersama) {
                    // Each round a span of the sales' rowids in equal parts, each read in slices
                    // as one reader reads them. The helpers' lines wait in memory to be taken
                    // over in their order: each round's span follows the lines per sale met so
                    // far (a short first round learns it), so a part holds about kBarisPerBagian
                    // lines at most.
                    const qint64 bagian = qint64(bersama->jumlah()) + 1;
                    qint64 perBagian = 2 * kPenjualanIrisan;
                    while (dari < rowidAkhir) {
                        const qint64 panjang = std::min(perBagian * bagian, rowidAkhir - dari);
                        std::vector<Rentang> rentang;
                        for (qint64 j = 0; j < bagian; ++j)
                            rentang.push_back({dari + panjang * j / bagian, dari + panjang * (j + 1) / bagian});
                        bersama->baca(bacaan, dasar + irisan, rentang, k.args, kPenjualanIrisan);
                        dari += panjang;
                        // Each reader keeps the goods it met: parts that meet many of them (a
                        // shop that keeps no costs, whose every line needs its goods) would hold
                        // the shop's goods three times over, and the rest is read here alone.
                        if (bersama->barangTerbanyak() > kBarangPerBagian)
                            break;
                        const qint64 baris = std::max<qint64>(1, bacaan.dibaca() + bersama->dibaca());
                        perBagian = std::clamp(kBarisPerBagian * (dari - rowidAwal + 1) / baris,
                                               kPenjualanPerBagian[0], kPenjualanPerBagian[1]);
                    }
                    bersama.reset();
                }
                // A long period is read in slices of sales, each its own short read: a sale
                // being posted meanwhile waits for one slice at most, never for the whole report.
                bacaRentang(bacaan, dasar + irisan, {dari, rowidAkhir}, k.args, kPenjualanIrisan);
            }
            hasil.baris = bacaan.hasil();
        }

        // Expenses. A failure fails the report: a net profit without its expenses is not one.
        double pengeluaran = 0;
        db.forEachRow(QStringLiteral("SELECT nominal FROM table_pengeluaran") + k.sql, k.args,
                      [&](sqlite3_stmt *st) {
                          periksa();
                          pengeluaran += angkaKolom(st, 0);
                      });
        hasil.pengeluaran = pengeluaran;
    } catch (const Dibatalkan &) {
        hasil.error = QStringLiteral("dibatalkan");
    } catch (const std::exception &e) {
        hasil.error = pesanError(e);
        if (auto *db = dynamic_cast<const DbError *>(&e))
            hasil.kodeError = db->code();
    }
    return hasil;
}

QVariantMap ReportsController::getProfilTokoLokal()
{
    const QVariantMap bawaan{{QStringLiteral("nama_toko"), QStringLiteral("Toko Saya")},
                             {QStringLiteral("alamat_toko"), QString()},
                             {QStringLiteral("telp_toko"), QString()},
                             {QStringLiteral("ukuran_printer"), QStringLiteral("58")}};
    try {
        const QList<QVariantMap> rows =
            DatabaseHelper::instance().database().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        if (rows.isEmpty())
            return bawaan;
        const QVariantMap &row = rows.first();
        // Only a missing value takes the default; an empty text stays empty.
        auto ambil = [&row, &bawaan](const char *kolom, const char *kunci) {
            const QVariant v = row.value(QLatin1String(kolom));
            return v.isNull() ? bawaan.value(QLatin1String(kunci)).toString() : v.toString();
        };
        return {{QStringLiteral("nama_toko"), ambil("nama_toko", "nama_toko")},
                {QStringLiteral("alamat_toko"), ambil("alamat_toko", "alamat_toko")},
                {QStringLiteral("telp_toko"), ambil("no_wa_toko", "telp_toko")},
                {QStringLiteral("ukuran_printer"), ambil("ukuran_printer", "ukuran_printer")}};
    } catch (...) {
        return bawaan;
    }
}

QString ReportsController::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

QString ReportsController::generateTeksLaporan() const
{
    const QStringList lines{
        QStringLiteral("*LAPORAN PENJUALAN TOKO* 📊"),
        QStringLiteral("Periode: ") + teksPeriode(),
        QString(),
        QStringLiteral("*RINGKASAN TRANSAKSI*"),
        QStringLiteral("🧾 Total Nota: ") + QString::number(totalNota.get()),
        QStringLiteral("💰 Total Omzet: ") + formatRupiah(totalOmzet.get()),
        QStringLiteral("💳 Total Kasbon: ") + formatRupiah(totalKasbon.get()),
        QString(),
        QStringLiteral("*RINGKASAN KEUNTUNGAN*"),
        QStringLiteral("📈 Laba Kotor: ") + formatRupiah(labaKotor.get()),
        QStringLiteral("📉 Total Pengeluaran: ") + formatRupiah(totalPengeluaran.get()),
        QStringLiteral("✅ *LABA BERSIH: ") + formatRupiah(labaBersih.get()) + QLatin1Char('*'),
        QString(),
        // English month names, as every date with a month name in the program.
        QStringLiteral("_Dicetak pada: ") + QLocale::c().toString(Clock::now(), QStringLiteral("dd MMM yyyy HH:mm")) +
            QLatin1Char('_'),
        QStringLiteral("_Digenerate oleh aplikasi Tendrel_"),
    };
    return lines.join(QLatin1Char('\n'));
}

void ReportsController::kirimTeksWAHybrid(const QString &text, const PromptNomor &prompt)
{
    if (laporanGagal(*this))
        return;
    try {
        const std::optional<QString> nomor = prompt ? prompt() : std::nullopt;
        if (!nomor || nomor->isEmpty())
            return;
        ReceiptService::kirimStrukWA(*nomor, text);
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("Gagal membuka WhatsApp!"), Tone::Red);
        Console::line(QStringLiteral("Kirim WA laporan gagal: ") + QString::fromUtf8(e.what()));
    }
}

QString ReportsController::namaFileLaporan(const QString &p)
{
    QString bersih;
    for (QChar c : p) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        bersih.append(ok ? c : QLatin1Char('_'));
    }
    return QStringLiteral("Laporan_") + bersih + QStringLiteral(".png");
}

QString ReportsController::prosesKirimJPG(const QImage &preview, const QString &p)
{
    if (laporanGagal(*this))
        return {};
    try {
        if (preview.isNull())
            throw std::runtime_error("pratinjau laporan belum tergambar");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!preview.save(&buffer, "PNG"))
            throw std::runtime_error("gambar tidak bisa dibuat PNG");

        const QString dir = Paths::documentsDir();
        if (dir.isEmpty() || !QDir().mkpath(dir))
            throw std::runtime_error("folder Documents tidak tersedia");
        const QString nama = namaFileLaporan(p);
        const QString path = QDir(dir).filePath(nama);
        // Written whole or not at all; an older image of the same period is replaced.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());

        Snackbar::show(QStringLiteral("Sukses!"), QStringLiteral("Laporan JPG disimpan di folder Documents: ") + nama,
                       Tone::Green, 4000);
        return path;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses file gambar: ") + QString::fromUtf8(e.what()),
                       Tone::Red);
    }
    return {};
}

double ReportsController::lebarKertasMm(const QVariant &ukuranPrinter)
{
    return teks(ukuranPrinter) == QLatin1String("80") ? 80.0 : 57.0;
}

QMarginsF ReportsController::marginCetak(double lebarMm)
{
    // left, top, right, bottom (mm)
    return lebarMm == 80.0 ? QMarginsF(2, 4, 10, 15) : QMarginsF(1, 4, 12, 15);
}

QList<RollLine> ReportsController::barisCetak(const QVariantMap &profil, const QDateTime &waktu) const
{
    using L = RollLine;
    const QString alamat = profil.value(QStringLiteral("alamat_toko")).toString();
    const QString telp = profil.value(QStringLiteral("telp_toko")).toString();
    QList<L> out;
    out << L::tengah(profil.value(QStringLiteral("nama_toko")).toString().toUpper(), 10, true);
    if (!alamat.isEmpty())
        out << L::tengah(alamat, 8);
    if (!telp.isEmpty())
        out << L::tengah(QStringLiteral("WA: ") + telp, 8);
    out << L::spasi(5) << L::garisPutus(1);
    L judul = L::baris(QStringLiteral("LAPORAN PENJUALAN"), 9, true,
                       QLocale::c().toString(waktu, QStringLiteral("dd-MM-yy HH:mm")), 7, false);
    out << judul;
    out << L::teks(QStringLiteral("Periode: ") + teksPeriode(), 8);
    out << L::garisPutus(1);
    out << L::baris(QStringLiteral("Omzet"), formatRupiah(totalOmzet.get()), 8)
        << L::baris(QStringLiteral("Transaksi"), QString::number(totalNota.get()) + QStringLiteral(" Nota"), 8)
        << L::baris(QStringLiteral("Kasbon"), formatRupiah(totalKasbon.get()), 8);
    out << L::garisPutus(0.5);
    out << L::baris(QStringLiteral("Laba Kotor"), formatRupiah(labaKotor.get()), 8)
        << L::baris(QStringLiteral("Pengeluaran"), formatRupiah(totalPengeluaran.get()), 8);
    out << L::garisPutus(1);
    out << L::baris(QStringLiteral("LABA BERSIH"), formatRupiah(labaBersih.get()), 9, true);
    out << L::garisPutus(1);
    out << L::spasi(10) << L::tengah(QStringLiteral("Dicetak dengan Sistem Tendrel"), 6);
    out << L::teks(QStringLiteral("\n."), 10);
    return out;
}

RollPage ReportsController::halamanCetak(const QVariantMap &profil, const QDateTime &waktu) const
{
    const double lebar = lebarKertasMm(profil.value(QStringLiteral("ukuran_printer")));
    return RollPage(QStringLiteral("Laporan"), lebar, marginCetak(lebar), barisCetak(profil, waktu));
}

void ReportsController::cetakLaporanDesktop()
{
    if (laporanGagal(*this))
        return;
    try {
        const RollPage page = halamanCetak(getProfilTokoLokal(), Clock::now());
        DesktopPrintHelper::cetak(page);
    } catch (const std::exception &e) {
        // Only the system print dialog's own failure gets here; it must not pass as printed.
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Tone::Red);
    } catch (...) {
        Snackbar::show(QStringLiteral("Gagal Cetak"), QStringLiteral("Error: kesalahan tidak dikenal"), Tone::Red);
    }
}
