#include "features/report/controllers/reports_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "platform/clock.h"
#include "platform/console.h"

#include <QLocale>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace {

const QString kHariIni = QStringLiteral("Hari Ini");
const QString kBulanIni = QStringLiteral("Bulan Ini");
const QString kTahunIni = QStringLiteral("Tahun Ini");
const QString kPilihTanggal = QStringLiteral("Pilih Tanggal");

using Teks::teks;

// Dates of the filters are written with ASCII digits whatever the machine's locale.
QString isoTanggal(const QDate &d)
{
    return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd"));
}

struct Dibatalkan {};

// A column as the report counts it, in SQL: a missing (NULL) value, a text (one that is a number
// is stored as a number in these columns) or an infinity counts as `missing`. Two comparisons
// tell them apart (9e999 is infinity, and a text sorts above every number).
QString angkaSql(const QString &kolom, const char *missing = "0")
{
    return QStringLiteral("(CASE WHEN %1 > -9e999 AND %1 < 9e999 THEN %1 ELSE %2 END)").arg(kolom, QLatin1String(missing));
}

// faktor_konversi of the goods' first unit row of that name (the lowest rowid); NULL without one.
QString faktorSql(const QString &idBarang, const QString &satuan)
{
    return QStringLiteral("(SELECT %1 FROM table_kemasan k WHERE k.id_barang = %2 AND k.nama_kemasan = %3 "
                          "ORDER BY k.rowid LIMIT 1)")
        .arg(angkaSql(QStringLiteral("k.faktor_konversi"), "1"), idBarang, satuan);
}

// The cost of one unit sold of the line `d`: its stored cost, or for a line posted without one
// the goods' current base cost in the unit sold (0 when the goods are gone).
QString modalSql()
{
    const QString modalBaris = angkaSql(QStringLiteral("d.harga_modal"));
    return QStringLiteral("(CASE WHEN %1 <> 0 THEN %1 "
                          "ELSE coalesce((SELECT %2 * (CASE WHEN coalesce(d.satuan, '') = '' THEN 1 "
                          "ELSE coalesce(%3, 1) END) FROM table_barang b WHERE b.id = d.id_barang), 0) END)")
        .arg(modalBaris, angkaSql(QStringLiteral("b.harga_modal")),
             faktorSql(QStringLiteral("d.id_barang"), QStringLiteral("d.satuan")));
}

// The lines of the period's sales: the sales lead (CROSS JOIN keeps the order of the loops), each
// sale's lines one index step away. Without a period every sale is read in the order it was
// written; with one, through the index on `tanggal`.
QString barisSql(bool semua)
{
    QString sql = QStringLiteral(" FROM table_transaksi t%1 CROSS JOIN table_detail_transaksi d ON d.id_transaksi = t.id")
                      .arg(semua ? QStringLiteral(" NOT INDEXED") : QString());
    if (!semua)
        sql += QStringLiteral(" WHERE t.tanggal >= ?1 AND t.tanggal < ?2");
    return sql;
}

// Sold below cost: a price above 0 and a cost above it, whole rupiah deciding (halves away from
// zero), so a fraction of an averaged cost is no anomaly of its own.
QString diBawahModalSql()
{
    const QString harga = angkaSql(QStringLiteral("d.harga_jual"));
    return QStringLiteral("%1 > 0 AND round(%2) > round(%1)").arg(harga, modalSql());
}

// The cost sold: every line's cost times its quantity, summed in the order the lines are read;
// and the rowids of the lines sold below cost (few), so the list of them reads those lines alone.
QString modalTerjualSql(bool semua)
{
    return QStringLiteral("SELECT SUM(%1 * %2), group_concat(CASE WHEN %3 THEN d.rowid END)")
               .arg(modalSql(), angkaSql(QStringLiteral("d.qty")), diBawahModalSql()) +
           barisSql(semua);
}

// The lines sold below their cost (their rowids ?1, a JSON list), one row per goods and unit:
// quantities and impacts summed, the cost and price of its first line in the order of posting
// (min() picks the row the bare columns come from), and whether any line's price reached the
// goods' base cost; largest impact first.
QString anomaliSql()
{
    const QString modal = modalSql();
    const QString harga = angkaSql(QStringLiteral("d.harga_jual"));
    const QString qty = angkaSql(QStringLiteral("d.qty"));
    const QString modalDasar = angkaSql(QStringLiteral("b.harga_modal"));
    // A line's place in the order of posting: its sale's, then its own within the sale.
    const QString urutan = QStringLiteral("printf('%020d %020d', t.rowid, d.rowid)");
    const QString baris =
        QStringLiteral("SELECT d.id_barang AS id, d.satuan AS satuan, min(%1) AS urutan, %2 AS modal, %3 AS harga, "
                       "SUM(%4) AS qty, SUM((%2 - %3) * %4) AS dampak, "
                       "SUM(%3 >= (SELECT %5 FROM table_barang b WHERE b.id = d.id_barang)) AS cukup "
                       "FROM table_detail_transaksi d CROSS JOIN table_transaksi t ON t.id = d.id_transaksi "
                       "WHERE d.rowid IN (SELECT value FROM json_each(?1)) GROUP BY d.id_barang, d.satuan")
            .arg(urutan, modal, harga, qty, modalDasar);
    return QStringLiteral("SELECT g.id, g.satuan, g.qty, g.modal, g.harga, g.dampak, g.cukup, b.rowid IS NOT NULL, "
                          "b.nama_barang, b.satuan_dasar, %1, coalesce(%2, 1) FROM (%3) g "
                          "LEFT JOIN table_barang b ON b.id = g.id ORDER BY g.dampak DESC, g.urutan")
        .arg(modalDasar, faktorSql(QStringLiteral("g.id"), QStringLiteral("g.satuan")), baris);
}

// One read of the file for the whole report: its figures belong to one state of it. It changes
// nothing, so it is ended either way.
class SatuBacaan {
public:
    explicit SatuBacaan(Database &db) : m_db(db) { db.execute(QStringLiteral("BEGIN")); }
    ~SatuBacaan()
    {
        if (sqlite3_get_autocommit(m_db.handle()))
            return; // the engine ended it with a failed statement
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SatuBacaan(const SatuBacaan &) = delete;
    SatuBacaan &operator=(const SatuBacaan &) = delete;

private:
    Database &m_db;
};

// Stops the statement running on `db` once `batal` says so (asked every few thousand steps of
// the engine), until it goes.
class BerhentiBila {
public:
    BerhentiBila(Database &db, const std::function<bool()> &batal) : m_db(db), m_batal(batal)
    {
        if (m_batal)
            sqlite3_progress_handler(db.handle(), 4096, &BerhentiBila::tanya, this);
    }
    ~BerhentiBila()
    {
        if (m_batal)
            sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
    }
    BerhentiBila(const BerhentiBila &) = delete;
    BerhentiBila &operator=(const BerhentiBila &) = delete;

    void periksa() const
    {
        if (m_batal && m_batal())
            throw Dibatalkan{};
    }

private:
    static int tanya(void *p) { return static_cast<BerhentiBila *>(p)->m_batal() ? 1 : 0; }
    Database &m_db;
    const std::function<bool()> &m_batal;
};

} // namespace

ReportsController::ReportsController(QObject *parent) : QObject(parent)
{
    onInit();
}

// The load still running is overtaken, stops at its next step and is waited for (m_muat).
ReportsController::~ReportsController() = default;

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
    Database::Reader reader;
    try {
        // Opened (created or migrated) here, so the reader finds the schema in place.
        reader = DatabaseHelper::instance().database().reader();
    } catch (const std::exception &e) {
        m_muat.drop(); // a load still running answers for an older period
        HasilLaporan gagal;
        gagal.error = PesanEngine::alasan(e);
        terapkanHasil(gagal);
        return;
    }
    const Kondisi kondisi = kondisiPeriode(QStringLiteral("tanggal"), Clock::now().date());
    m_muat.start(
        this,
        [reader, kondisi](const BackgroundLoad::Batal &batal) {
            HasilLaporan hasil;
            try {
                Database db;
                reader.open(db);
                // The goods and units that lines posted without a cost are looked up in stay in
                // the reader's pages (SQLite's default of 2 MB holds few of a big shop's).
                db.execute(QStringLiteral("PRAGMA cache_size = -32768"));
                hasil = hitungLaporan(db, kondisi, batal);
            } catch (const std::exception &e) {
                // Whichever statement met the failure, the user reads the engine's reason in
                // Indonesian; its own text and the statement go to the console.
                hasil.error = PesanEngine::alasan(e);
            } catch (...) {
                hasil.error = QStringLiteral("kesalahan tidak dikenal");
            }
            return hasil;
        },
        [this](const HasilLaporan &hasil) { terapkanHasil(hasil); });
}

void ReportsController::terapkanHasil(const HasilLaporan &hasil)
{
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
        terapkanGagal(*hasil.error);
    isLoading.set(false);
    Q_EMIT laporanSelesai();
}

void ReportsController::terapkanGagal(const QString &alasan)
{
    Console::line(QStringLiteral("Error Kalkulasi Laporan: ") + alasan);
    // Part of the figures may be this period's and part the previous one's: none of them may
    // pass as the report.
    pesanGagal.set(QStringLiteral("Laporan gagal dimuat: ") + alasan);
}

ReportsController::HasilLaporan ReportsController::hitungLaporan(Database &db, const Kondisi &k,
                                                                 const std::function<bool()> &batal)
{
    HasilLaporan hasil;
    BerhentiBila berhenti(db, batal);
    try {
        SatuBacaan satu(db);
        const bool semua = k.args.isEmpty();
        {
            HasilLaporan::Penjualan p;
            const QString total = angkaSql(QStringLiteral("grand_total"));
            const QString bayar = angkaSql(QStringLiteral("bayar"));
            db.forEachRow(QStringLiteral("SELECT COUNT(*), SUM(%1), SUM(CASE WHEN %2 < %1 THEN %1 - %2 END) "
                                         "FROM table_transaksi")
                                  .arg(total, bayar) +
                              k.sql,
                          k.args, [&](sqlite3_stmt *st) {
                              p.nota = sqlite3_column_int(st, 0);
                              p.omzet = sqlite3_column_double(st, 1);
                              p.kasbon = sqlite3_column_double(st, 2);
                          });
            hasil.penjualan = p;
        }
        berhenti.periksa();

        HasilLaporan::Baris b;
        QString diBawahModal;
        db.forEachRow(modalTerjualSql(semua), k.args, [&](sqlite3_stmt *st) {
            b.modalTerjual = sqlite3_column_double(st, 0);
            diBawahModal = teks(Database::columnValue(st, 1));
        });
        berhenti.periksa();
        db.forEachRow(anomaliSql(), {QStringLiteral("[%1]").arg(diBawahModal)}, [&](sqlite3_stmt *st) {
            const auto nilai = [st](int i) { return Database::columnValue(st, i); };
            const bool ada = sqlite3_column_int(st, 7) != 0;
            const double faktor = sqlite3_column_double(st, 11);
            const double modalDasar = sqlite3_column_double(st, 10);
            // The base cost was probably entered for the whole package: the package cost over
            // its content is then the cost of one base unit.
            const bool saran = faktor > 1 && modalDasar > 0 && sqlite3_column_int64(st, 6) > 0;
            b.anomali.append({{QStringLiteral("nama"), ada ? teks(nilai(8)) : QStringLiteral("Barang Dihapus")},
                              {QStringLiteral("satuan"), teks(nilai(1))},
                              {QStringLiteral("satuan_dasar"), ada ? teks(nilai(9)) : QString()},
                              {QStringLiteral("qty"), sqlite3_column_double(st, 2)},
                              {QStringLiteral("modal_final"), sqlite3_column_double(st, 3)},
                              {QStringLiteral("harga_jual"), sqlite3_column_double(st, 4)},
                              {QStringLiteral("modal_dasar"), modalDasar},
                              {QStringLiteral("faktor"), faktor},
                              {QStringLiteral("dampak"), sqlite3_column_double(st, 5)},
                              {QStringLiteral("saran"), saran ? QVariant(modalDasar / faktor) : QVariant()}});
        });
        hasil.baris = std::move(b);
        berhenti.periksa();

        // Expenses. A failure fails the report: a net profit without its expenses is not one.
        db.forEachRow(QStringLiteral("SELECT SUM(%1) FROM table_pengeluaran").arg(angkaSql(QStringLiteral("nominal"))) +
                          k.sql,
                      k.args, [&](sqlite3_stmt *st) { hasil.pengeluaran = sqlite3_column_double(st, 0); });
        if (!hasil.pengeluaran)
            hasil.pengeluaran = 0.0;
    } catch (const Dibatalkan &) {
        hasil.error = QStringLiteral("dibatalkan");
    } catch (const std::exception &e) {
        if (batal && batal()) {
            hasil.error = QStringLiteral("dibatalkan"); // stopped inside a statement
        } else {
            hasil.error = PesanEngine::alasan(e);
        }
    }
    return hasil;
}

namespace {

const QVariantMap &profilBawaan()
{
    static const QVariantMap bawaan{{QStringLiteral("nama_toko"), QStringLiteral("Toko Saya")},
                                    {QStringLiteral("alamat_toko"), QString()},
                                    {QStringLiteral("telp_toko"), QString()},
                                    {QStringLiteral("ukuran_printer"), QStringLiteral("58")}};
    return bawaan;
}

// Throws what the read throws.
QVariantMap bacaProfil(Database &db)
{
    const QVariantMap &bawaan = profilBawaan();
    const QList<QVariantMap> rows = db.rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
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
}

// The engine's busy handler for the profile's reader: a file held by another writer is waited
// for as long as the profile is still wanted.
int tungguSelamaDiminta(void *batal, int)
{
    if ((*static_cast<const BackgroundLoad::Batal *>(batal))())
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 1;
}

} // namespace

QVariantMap ReportsController::getProfilTokoLokal()
{
    try {
        return bacaProfil(DatabaseHelper::instance().database());
    } catch (...) {
        return profilBawaan();
    }
}

void ReportsController::muatProfilToko()
{
    profilToko.set(std::nullopt);
    Database::Reader reader;
    try {
        reader = DatabaseHelper::instance().database().reader();
    } catch (...) {
        profilToko.set(profilBawaan());
        return;
    }
    m_muatProfil.start(
        this,
        [reader](const BackgroundLoad::Batal &batal) {
            try {
                Database db;
                reader.open(db);
                sqlite3_busy_handler(db.handle(), &tungguSelamaDiminta,
                                     const_cast<BackgroundLoad::Batal *>(&batal));
                return bacaProfil(db);
            } catch (...) {
                return profilBawaan();
            }
        },
        [this](const QVariantMap &profil) { profilToko.set(profil); });
}

void ReportsController::lepasProfilToko()
{
    m_muatProfil.drop();
}

QString ReportsController::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

