#include "features/pos/controllers/pos_controller.h"

#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/snackbar.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {

const QString kEcer = QStringLiteral("ECER");

// Map keys are literals; each is made once and shared, since a search builds thousands of rows.
constexpr auto &k = Teks::kunci;

Database &db()
{
    return DatabaseHelper::instance().database();
}

// A text key of a row (ids may come back as numbers from copied databases).
using Teks::teks;

// Stock figure of the short-stock message: a decimal number with at least one decimal.
QString angkaDesimal(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', 15);
}

// Small tolerance so 0.1 + 0.2 base units still fit a stock of 0.3.
constexpr double kEps = 1e-9;

// The units matching by goods name, unit barcode or item code, by rowid. The three matches are
// found separately so the name test scans table_barang alone and the two codes go through their
// indexes, instead of joining every unit to its goods first.
const QString kUnitSearchSql = QStringLiteral(
    "SELECT k.rowid FROM table_barang b CROSS JOIN table_kemasan k ON k.id_barang = b.id WHERE b.nama_barang LIKE ?1 "
    "UNION SELECT k.rowid FROM table_kemasan k WHERE k.barcode = ?2 "
    "UNION SELECT k.rowid FROM table_barang b CROSS JOIN table_kemasan k ON k.id_barang = b.id WHERE b.kode_item = ?3 "
    "ORDER BY 1");

// The units matching by barcode or item code alone, for a search whose names were matched in memory.
const QString kUnitCodesSql = QStringLiteral(
    "SELECT k.rowid FROM table_kemasan k WHERE k.barcode = ?1 "
    "UNION SELECT k.rowid FROM table_barang b CROSS JOIN table_kemasan k ON k.id_barang = b.id WHERE b.kode_item = ?1 "
    "ORDER BY 1");

// A code is a code: the goods whose item code equals the text come first, whatever the limit,
// then the name matches in table order.
const QString kBaseSql = QStringLiteral("SELECT id, kode_item, nama_barang, satuan_dasar, stok, harga_modal "
                                        "FROM table_barang WHERE nama_barang LIKE ?1 OR kode_item = ?2 "
                                        "ORDER BY kode_item IS ?2 DESC, rowid LIMIT 5");

// The first five name matches in table order together with every goods of that item code hold
// the five rows the plain query gives.
const QString kBaseIndexSql = QStringLiteral(
    "SELECT id, kode_item, nama_barang, satuan_dasar, stok, harga_modal FROM table_barang "
    "WHERE rowid IN (SELECT value FROM json_each(?1) UNION SELECT rowid FROM table_barang WHERE kode_item = ?2) "
    "ORDER BY kode_item IS ?2 DESC, rowid LIMIT 5");

// Whether a text is a code of the catalogue: an item code or a unit's barcode, through their indexes.
const QString kAdaKodeSql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM table_barang WHERE kode_item = ?1) OR "
                                           "EXISTS (SELECT 1 FROM table_kemasan WHERE barcode = ?1)");

QString jsonRowid(const std::vector<qint64> &rowids, size_t n)
{
    QString s;
    s.reserve(qsizetype(std::min(n, rowids.size()) * 8 + 2));
    s += QLatin1Char('[');
    for (size_t i = 0; i < rowids.size() && i < n; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QString::number(rowids[i]);
    }
    s += QLatin1Char(']');
    return s;
}

} // namespace

PosController::PosController(QObject *parent) : QObject(parent)
{
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this, &PosController::saatBerubah);
    // The till's lookups by goods, unit, category and code use indexes that the database
    // builds when it opens the file (DatabaseHelper::indexNames), never at a login.
    try {
        siapkanIndeksNama(db());
    } catch (const std::exception &e) {
        log(QStringLiteral("indeks nama barang"), e);
    }
    // The stored point rule, not the start values, must price the first sale of the run.
    loadPengaturanPoin();
    loadSummaryData();
}

void PosController::log(const QString &what, const std::exception &e) const
{
    Console::line(QStringLiteral("⚠️ Kasir: ") + what + QStringLiteral(" gagal: ") + Teks::pesanDari(e));
}

bool PosController::siapkanIndeksNama(Database &d)
{
    if (m_indeksGagal)
        return false;
    try {
        // Temp triggers of this connection count every change of a goods name made through it;
        // a new connection has none and reloads the names.
        const bool adaPemicu = d.scalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE type = "
                                                       "'table' AND name = 'pos_nama_berubah'"))
                                   .toLongLong() > 0;
        // Names loaded for this connection keep answering while newer ones are read off the
        // window's thread; a code is always looked up through the table's own indexes.
        const bool ada = adaPemicu && m_indeksHandle != nullptr && d.handle() == m_indeksHandle;
        qint64 ubah = adaPemicu ? d.scalar(QStringLiteral("SELECT n FROM temp.pos_nama_berubah")).toLongLong() : 0;
        // Inside this connection's own write its names are read from the table itself: the
        // write may still roll back, and it holds the file anyway.
        if (d.inTransaction())
            return ada && ubah == m_indeksUbah;
        // The commits of this process's other connections (a sale on the writer, most often,
        // which changes stock, not names) are named by the change notice and checked row by
        // row. A commit that moves data_version while this process told of none came from
        // elsewhere: nobody names its rows, so the names are read again. The count is taken
        // first: a commit between the two reads makes the names stale, never current.
        const quint64 commit = PemberitahuPerubahan::jumlahCommit();
        const qint64 versi = d.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        if (d.handle() != m_versiHandle || (versi != m_versiTerlihat && commit == m_commitTerlihat))
            m_basi = true;
        m_versiHandle = d.handle();
        m_versiTerlihat = versi;
        m_commitTerlihat = commit;
        if (ada && !m_basi && !m_memuat && (!m_cekBarang.isEmpty() || !m_cekKemasan.isEmpty()))
            periksaBarisBerubah(d);
        if (ada && !m_basi && ubah == m_indeksUbah)
            return true;
        if (!adaPemicu) {
            // Only this connection's temp schema is written: a deferred transaction takes no
            // lock on the file, so a till opened during an import's transaction does not wait.
            d.transactionDeferred([&] {
                d.execute(QStringLiteral("CREATE TEMP TABLE pos_nama_berubah (n INTEGER NOT NULL)"));
                d.execute(QStringLiteral("INSERT INTO temp.pos_nama_berubah (n) VALUES (0)"));
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_nama_ai AFTER INSERT ON main.table_barang "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_nama_au AFTER UPDATE ON main.table_barang "
                                         "WHEN new.nama_barang IS NOT old.nama_barang OR new.rowid IS NOT old.rowid "
                                         "OR new.id IS NOT old.id "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_nama_ad AFTER DELETE ON main.table_barang "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
                // Which goods a unit belongs to is held in memory too.
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_kemasan_ai AFTER INSERT ON main.table_kemasan "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_kemasan_au AFTER UPDATE ON main.table_kemasan "
                                         "WHEN new.id_barang IS NOT old.id_barang OR new.rowid IS NOT old.rowid "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
                d.execute(QStringLiteral("CREATE TEMP TRIGGER pos_kemasan_ad AFTER DELETE ON main.table_kemasan "
                                         "BEGIN UPDATE pos_nama_berubah SET n = n + 1; END"));
            });
            ubah = 0;
        }
        if (m_memuat && !m_basi && d.handle() == m_memuatHandle && ubah == m_memuatUbah)
            return ada; // already being read
        // The load reads the file as it is from now on: what was named before is in it.
        m_memuatHandle = d.handle();
        m_memuatUbah = ubah;
        m_memuat = true;
        m_basi = false;
        m_cekBarang.clear();
        m_cekKemasan.clear();
        ++m_jumlahMuat;
        muatIndeksNama(d.path(), d.readerHook);
        return ada;
    } catch (const std::exception &e) {
        gagalIndeksNama(e);
        return false;
    }
}

void PosController::saatBerubah(const PerubahanTabel &p)
{
    if (p.semua) {
        m_basi = true;
        return;
    }
    // The index reads the goods' names and rowids, and which goods each unit belongs to.
    const auto catat = [this, &p](const QString &tabel, QSet<qint64> &cek) {
        if (!p.tabel.contains(tabel))
            return;
        const auto it = p.baris.constFind(tabel);
        if (it == p.baris.cend()) {
            m_basi = true; // too many rows to name
            return;
        }
        cek.unite(*it);
        if (cek.size() > PerubahanTabel::kBarisMaks)
            m_basi = true; // more to check than to read again
    };
    catat(QStringLiteral("table_barang"), m_cekBarang);
    catat(QStringLiteral("table_kemasan"), m_cekKemasan);
    if (m_basi) {
        // The next load reads them all anyway.
        m_cekBarang.clear();
        m_cekKemasan.clear();
    }
}

void PosController::periksaBarisBerubah(Database &d)
{
    // Only the named rows, through the rowid and the units' goods index: a handful of lookups.
    const std::vector<qint64> barang(m_cekBarang.cbegin(), m_cekBarang.cend());
    const std::vector<qint64> kemasan(m_cekKemasan.cbegin(), m_cekKemasan.cend());
    m_cekBarang.clear();
    m_cekKemasan.clear();
    bool beda = false;
    if (!barang.empty()) {
        const QString ids = jsonRowid(barang, barang.size());
        std::vector<qint64> ada;
        d.forEachRow(
            QStringLiteral("SELECT rowid, nama_barang FROM main.table_barang WHERE rowid IN (SELECT value FROM "
                           "json_each(?1)) AND nama_barang IS NOT NULL"),
            {ids}, [&](sqlite3_stmt *st) {
                const qint64 r = sqlite3_column_int64(st, 0);
                ada.push_back(r);
                beda = beda || !m_nama.samaNama(r, reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                                sqlite3_column_bytes(st, 1));
            });
        for (const qint64 r : barang)
            if (std::find(ada.begin(), ada.end(), r) == ada.end())
                beda = beda || !m_nama.samaNama(r, nullptr, 0); // gone, or without a name
        // Goods given another id leave their units behind: the units of these goods, as the
        // file has them, against those in memory.
        std::vector<std::pair<qint64, qint64>> sekarang; // (goods rowid, unit rowid)
        d.forEachRow(
            QStringLiteral("SELECT b.rowid, k.rowid FROM main.table_barang b CROSS JOIN main.table_kemasan k ON "
                           "k.id_barang = b.id WHERE b.rowid IN (SELECT value FROM json_each(?1))"),
            {ids},
            [&](sqlite3_stmt *st) { sekarang.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)); });
        std::vector<qint64> urut = barang;
        std::sort(urut.begin(), urut.end());
        std::vector<std::pair<qint64, qint64>> diIndeks;
        for (const auto &[unit, b] : m_unitBarang)
            if (std::binary_search(urut.begin(), urut.end(), b))
                diIndeks.emplace_back(b, unit);
        std::sort(sekarang.begin(), sekarang.end());
        std::sort(diIndeks.begin(), diIndeks.end());
        beda = beda || sekarang != diIndeks;
    }
    if (!kemasan.empty() && !beda) {
        std::vector<std::pair<qint64, qint64>> sekarang; // (unit rowid, goods rowid)
        d.forEachRow(QStringLiteral("SELECT k.rowid, b.rowid FROM main.table_kemasan k JOIN main.table_barang b ON "
                                    "b.id = k.id_barang WHERE k.rowid IN (SELECT value FROM json_each(?1))"),
                     {jsonRowid(kemasan, kemasan.size())}, [&](sqlite3_stmt *st) {
                         sekarang.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
                     });
        std::vector<std::pair<qint64, qint64>> diIndeks;
        for (const qint64 unit : kemasan) {
            const auto it = std::lower_bound(m_unitBarang.begin(), m_unitBarang.end(),
                                             std::pair<qint64, qint64>(unit, std::numeric_limits<qint64>::min()));
            if (it != m_unitBarang.end() && it->first == unit)
                diIndeks.push_back(*it);
        }
        std::sort(sekarang.begin(), sekarang.end());
        std::sort(diIndeks.begin(), diIndeks.end());
        beda = sekarang != diIndeks;
    }
    if (beda)
        m_basi = true;
}

bool PosController::indeksNamaSiap()
{
    try {
        return siapkanIndeksNama(db()) && !m_memuat;
    } catch (const std::exception &) {
        return false;
    }
}

bool PosController::adaKode(const QString &text)
{
    if (text.isEmpty())
        return false;
    try {
        return db().scalar(kAdaKodeSql, {text}).toLongLong() != 0;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Kasir: cek kode gagal: ") + Teks::pesanDari(e));
        return false;
    }
}

void PosController::gagalIndeksNama(const std::exception &e)
{
    // Without the names in memory every search takes the plain scan: slower, the same rows.
    m_muatIndeks.drop();
    m_indeksGagal = true;
    m_memuat = false;
    m_indeksHandle = nullptr;
    m_nama.clear();
    m_unitBarang.clear();
    log(QStringLiteral("indeks nama barang"), e);
}

void PosController::muatIndeksNama(const QString &path, const std::function<void(const QString &)> &hook)
{
    struct Muatan {
        NamaIndex nama;
        std::vector<std::pair<qint64, qint64>> unitBarang;
        std::optional<DbError> gagal;
    };
    m_muatIndeks.start(
        this,
        [path, hook](const BackgroundLoad::Batal &) {
            auto m = std::make_shared<Muatan>();
            try {
                Database r;
                r.open(path, Database::Mode::ReadOnly);
                r.beforeStatement = hook;
                r.forEachRow(QStringLiteral("SELECT rowid, nama_barang FROM main.table_barang WHERE nama_barang IS "
                                            "NOT NULL ORDER BY rowid"),
                             {}, [&](sqlite3_stmt *st) {
                                 m->nama.add(sqlite3_column_int64(st, 0),
                                             reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                             sqlite3_column_bytes(st, 1));
                             });
                r.forEachRow(QStringLiteral("SELECT k.rowid, b.rowid FROM main.table_kemasan k JOIN "
                                            "main.table_barang b ON b.id = k.id_barang"),
                             {}, [&](sqlite3_stmt *st) {
                                 m->unitBarang.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
                             });
                std::sort(m->unitBarang.begin(), m->unitBarang.end());
            } catch (const std::exception &e) {
                m->gagal = DbError(Teks::pesanDari(e));
            }
            return m;
        },
        [this](std::shared_ptr<Muatan> &m) {
            if (m->gagal) {
                gagalIndeksNama(*m->gagal);
                return;
            }
            // Read after the connection was in this state, so at least as new as it.
            m_nama = std::move(m->nama);
            m_unitBarang = std::move(m->unitBarang);
            m_indeksHandle = m_memuatHandle;
            m_indeksUbah = m_memuatUbah;
            m_memuat = false;
        });
}

// ---------------------------------------------------------------- text rules

QString PosController::formatRupiah(double amount)
{
    return Money::formatRupiah(amount);
}

QString PosController::toTitleCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &w : words) {
        if (w.isEmpty())
            continue;
        w = w.left(1).toUpper() + w.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString PosController::stokTeks(double stok)
{
    if (std::isfinite(stok) && stok == std::floor(stok) && std::fabs(stok) < 1e15)
        return QString::number(qlonglong(stok));
    return QString::number(stok, 'f', 2);
}

std::optional<double> PosController::bacaJumlah(const QString &text)
{
    const QString t = text.trimmed();
    int titik = 0;
    int angka = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            ++titik;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++angka;
        else
            return std::nullopt;
    }
    if (angka == 0 || titik > 1)
        return std::nullopt;
    bool ok = false;
    const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> PosController::jumlahSah(const QString &text, const QString &idBarang, const QString &nama,
                                               bool bolehNol)
{
    const std::optional<double> qty = bacaJumlah(text);
    if (!qty || (*qty <= 0 && !bolehNol)) {
        Snackbar::show(SnackMessage{QStringLiteral("Jumlah Tidak Valid"),
                                    QStringLiteral("Isi jumlah dengan angka di atas 0, misalnya 2 atau 0,5."),
                                    Tone::Orange, 3000, QColor(Qt::white), QString()});
        return std::nullopt;
    }
    if (*qty > kJumlahMaks) {
        Snackbar::show(SnackMessage{QStringLiteral("Jumlah Terlalu Besar"),
                                    QStringLiteral("Jumlah paling banyak 100.000 per baris. Periksa Qty, mungkin "
                                                   "terisi kode barang."),
                                    Tone::Orange, 3000, QColor(Qt::white), QString()});
        return std::nullopt;
    }
    // Goods sold only whole take no fraction; rounding it would sell the wrong amount.
    if (*qty != std::floor(*qty) && !bolehPecahan(idBarang)) {
        Snackbar::show(SnackMessage{QStringLiteral("Jumlah Harus Bulat"),
                                    nama + QStringLiteral(" tidak dijual pecahan. Isi Qty dengan bilangan bulat."),
                                    Tone::Orange, 3000, QColor(Qt::white), QString()});
        return std::nullopt;
    }
    return qty;
}

bool PosController::bolehPecahan(const QString &idBarang)
{
    // Marked for fractions, or given a retail price for a fractional quantity (0.5 Kg): the
    // product form offers the latter, not the mark.
    const RowSet rs = db().select(
        QStringLiteral("SELECT allow_desimal, EXISTS (SELECT 1 FROM table_harga WHERE id_barang = b.id AND "
                       "id_kemasan IS NULL AND min_qty <> CAST(min_qty AS INTEGER)) FROM table_barang b WHERE b.id = ?"),
        {idBarang});
    return !rs.empty() && (Teks::angka(rs.value(0, 0), 0) != 0 || Teks::angka(rs.value(0, 1), 0) != 0);
}

// ---------------------------------------------------------------- pricing

QString PosController::kategoriPelanggan() const
{
    const QVariantMap &m = selectedMember.get();
    if (m.isEmpty())
        return kEcer;
    const QVariant kat = m.value(k("kategori_member"));
    const QString s = kat.isNull() ? QString() : kat.toString().toUpper();
    return s.isEmpty() ? kEcer : s;
}

double PosController::cariHarga(Database &d, const QString &idBarang, const QVariant &idKemasan,
                                const QString &kategori, bool *found) const
{
    RowSet rs;
    if (idKemasan.isNull())
        rs = d.select(QStringLiteral("SELECT harga_jual FROM table_harga WHERE id_barang = ? AND id_kemasan IS NULL "
                                     "AND tipe_pelanggan = ? LIMIT 1"),
                      {idBarang, kategori});
    else
        rs = d.select(QStringLiteral("SELECT harga_jual FROM table_harga WHERE id_barang = ? AND id_kemasan = ? "
                                     "AND tipe_pelanggan = ? LIMIT 1"),
                      {idBarang, idKemasan.toString(), kategori});
    *found = !rs.empty();
    return rs.empty() ? 0 : Teks::angka(rs.value(0, 0), 0);
}

double PosController::hargaDenganCadangan(Database &d, const QString &idBarang, const QVariant &idKemasan,
                                          const QString &kategori) const
{
    bool found = false;
    const double h = cariHarga(d, idBarang, idKemasan, kategori, &found);
    if (found)
        return h;
    if (kategori != kEcer) {
        const double e = cariHarga(d, idBarang, idKemasan, kEcer, &found);
        if (found)
            return e;
    }
    return 0;
}

// ---------------------------------------------------------------- search

std::vector<qint64> PosController::unitDariBarang(const std::vector<qint64> &barang) const
{
    std::vector<qint64> out;
    if (barang.empty())
        return out;
    // A mark per goods rowid when the rowids are dense, as they are in a real shop's file.
    const qint64 maks = barang.back();
    if (maks >= 0 && maks < qint64(m_unitBarang.size() + barang.size()) * 8 + 1024) {
        std::vector<bool> cocok(size_t(maks) + 1, false);
        for (const qint64 r : barang)
            if (r >= 0)
                cocok[size_t(r)] = true;
        for (const auto &[unit, b] : m_unitBarang)
            if (b >= 0 && b <= maks && cocok[size_t(b)])
                out.push_back(unit);
    } else {
        for (const auto &[unit, b] : m_unitBarang)
            if (std::binary_search(barang.begin(), barang.end(), b))
                out.push_back(unit);
    }
    return out;
}

void PosController::searchProduct(const QString &text)
{
    if (text.isEmpty()) {
        searchResults.set({});
        return;
    }
    try {
        Database &d = db();
        HasilCariBarang hasil;
        hasil.d = std::make_shared<HasilCariBarang::Data>();
        HasilCariBarang::Data &h = *hasil.d;
        h.kategori = kategoriPelanggan();
        const QString pola = QLatin1Char('%') + text + QLatin1Char('%');

        // The goods whose names match are found once in memory, for both lists.
        const bool indeks = NamaIndex::bisaMenjawab(text) && siapkanIndeksNama(d);
        const std::vector<qint64> cocok = indeks ? m_nama.cari(text) : std::vector<qint64>();
        const RowSet base =
            indeks ? d.select(kBaseIndexSql, {jsonRowid(cocok, 5), text}) : d.select(kBaseSql, {pola, text});
        for (size_t i = 0; i < base.size(); ++i) {
            const QString id = teks(base.value(i, 0));
            const QString nama = toTitleCase(teks(base.value(i, 2)));
            const QString satuan = teks(base.value(i, 3));
            const double stok = Teks::angka(base.value(i, 4), 0);
            QVariantMap r;
            r.insert(k("id_barang"), id);
            r.insert(k("id_kemasan"), QVariant());
            r.insert(k("nama_tampil"), nama + QStringLiteral(" (") + satuan + QLatin1Char(')'));
            r.insert(k("nama_barang"), nama);
            r.insert(k("satuan"), satuan);
            r.insert(k("harga_jual"), hargaDenganCadangan(d, id, QVariant(), h.kategori));
            r.insert(k("faktor_konversi"), 1.0);
            r.insert(k("stok"), stokTeks(stok));
            r.insert(k("stok_dasar"), stok);
            r.insert(k("harga_modal_dasar"), Teks::angka(base.value(i, 5), 0));
            r.insert(k("kode_item"), base.value(i, 1));
            r.insert(k("barcode"), QVariant());
            h.baris << r;
        }
        h.jumlahDasar = int(h.baris.size());

        // The matching units: only their rowids, in table order; their rows are read as shown.
        if (indeks) {
            h.unit = unitDariBarang(cocok);
            std::vector<qint64> kode;
            d.forEachRow(kUnitCodesSql, {text}, [&](sqlite3_stmt *st) { kode.push_back(sqlite3_column_int64(st, 0)); });
            if (!kode.empty()) {
                std::vector<qint64> gabung;
                gabung.reserve(h.unit.size() + kode.size());
                std::set_union(h.unit.begin(), h.unit.end(), kode.begin(), kode.end(), std::back_inserter(gabung));
                h.unit = std::move(gabung);
            }
        } else {
            d.forEachRow(kUnitSearchSql, {pola, text, text},
                         [&](sqlite3_stmt *st) { h.unit.push_back(sqlite3_column_int64(st, 0)); });
        }
        hasil.bacaLagi(HasilCariBarang::kHalamanPertama);
        // Replaced without comparing: the list changes only when every query above succeeded.
        searchResults.set(std::move(hasil));
    } catch (const std::exception &e) {
        // The list keeps what it held; the cashier sees no message for a failed search.
        log(QStringLiteral("pencarian barang"), e);
    }
}

// ---------------------------------------------------------------- cart

double PosController::stokDasarDiKeranjang(const QString &idBarang) const
{
    double total = 0;
    for (const QVariantMap &line : keranjang.get()) {
        if (teks(line.value(k("id_barang"))) != idBarang)
            continue;
        total += Teks::angka(line.value(k("qty")), 0) * Teks::angka(line.value(k("faktor_konversi")), 1);
    }
    return total;
}

bool PosController::addToCart(const QVariantMap &row)
{
    // Read before anything else: the screen resets the Qty text right after this call. An
    // empty field is the usual one piece.
    const QString qtyTeks = qtyController.get().trimmed().isEmpty() ? QStringLiteral("1") : qtyController.get();
    double harga = Teks::angka(row.value(k("harga_jual")), 0);
    const double stokBaris = Teks::angka(row.value(k("stok")), 0);
    const QString idBarang = teks(row.value(k("id_barang")));
    const QVariant idKemasan = row.value(k("id_kemasan"));
    const bool kemasan = !(idKemasan.isNull() || teks(idKemasan).isEmpty());
    const double faktor = kemasan ? Teks::angka(row.value(k("faktor_konversi")), 1) : 1.0;
    const double stokDasar =
        row.contains(k("stok_dasar")) ? Teks::angka(row.value(k("stok_dasar")), 0) : stokBaris * faktor;
    const QString satuan = teks(row.value(k("satuan")));

    double qty = 1;
    try {
        const std::optional<double> sah = jumlahSah(qtyTeks, idBarang, teks(row.value(k("nama_tampil"))), false);
        if (!sah)
            return false;
        qty = *sah;
        if (!kemasan) {
            // A rule whose min_qty equals the typed quantity prices exactly that quantity.
            const RowSet rs = db().select(QStringLiteral("SELECT harga_jual FROM table_harga WHERE id_barang = ? AND "
                                                         "id_kemasan IS NULL AND tipe_pelanggan = ? AND min_qty = ? "
                                                         "LIMIT 1"),
                                          {idBarang, kategoriPelanggan(), qty});
            if (!rs.empty()) {
                bool ok = false;
                const double h = rs.value(0, 0).toString().toDouble(&ok);
                if (ok && std::isfinite(h))
                    harga = h;
            }
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("harga jumlah tepat"), e);
        return false;
    }

    int existing = -1;
    const QList<QVariantMap> &lines = keranjang.get();
    for (int i = 0; i < lines.size(); ++i) {
        const QVariantMap &l = lines[i];
        if (teks(l.value(k("id_barang"))) == idBarang && teks(l.value(k("satuan"))) == satuan &&
            Teks::angka(l.value(k("harga_jual")), 0) == harga) {
            existing = i;
            break;
        }
    }
    const double qtyBaru = qty + (existing >= 0 ? Teks::angka(lines[existing].value(k("qty")), 0) : 0);
    if (qtyBaru > kJumlahMaks) {
        Snackbar::show(SnackMessage{QStringLiteral("Jumlah Terlalu Besar"),
                                    QStringLiteral("Jumlah paling banyak 100.000 per baris."), Tone::Orange, 3000,
                                    QColor(Qt::white), QString()});
        return false;
    }

    // The whole cart's demand for these goods in base units, every unit counted, against the stock.
    const double permintaan = stokDasarDiKeranjang(idBarang) + qty * faktor;
    if (stokDasar + kEps < permintaan) {
        Snackbar::show(SnackMessage{QStringLiteral("Stok Tidak Mencukupi!"),
                                    QStringLiteral("Sisa stok ") + teks(row.value(k("nama_tampil"))) +
                                        QStringLiteral(" hanya ") + angkaDesimal(stokBaris) + QLatin1Char('.'),
                                    Tone::Orange, 3000, QColor(Qt::white), QString()});
        return false;
    }

    if (existing < 0) {
        QVariantMap line;
        line.insert(k("id_barang"), idBarang);
        line.insert(k("id_kemasan"), kemasan ? QVariant(teks(idKemasan)) : QVariant());
        line.insert(k("nama_barang"), row.value(k("nama_barang")));
        line.insert(k("satuan"), satuan);
        line.insert(k("faktor_konversi"), faktor);
        line.insert(k("harga_jual"), harga);
        line.insert(k("qty"), qty);
        line.insert(k("subtotal"), Money::bulat(harga * qty));
        line.insert(k("harga_modal_dasar"), Teks::angka(row.value(k("harga_modal_dasar")), 0));
        keranjang.edit().append(line);
    } else {
        QVariantMap &line = keranjang.edit()[existing];
        line.insert(k("qty"), qtyBaru);
        line.insert(k("subtotal"), Money::bulat(qtyBaru * harga));
    }
    keranjang.refresh();

    searchController.set(QString());
    qtyController.set(QStringLiteral("1"));
    searchResults.set({});
    return true;
}

void PosController::updateCartQty(int index, double qty)
{
    if (index < 0 || index >= keranjang.get().size())
        return;
    if (!(qty > 0) || !std::isfinite(qty)) {
        removeFromCart(index);
        return;
    }
    QVariantMap &line = keranjang.edit()[index];
    line.insert(k("qty"), qty);
    line.insert(k("subtotal"), Money::bulat(qty * Teks::angka(line.value(k("harga_jual")), 0)));
    keranjang.refresh();
    loadSummaryData();
}

bool PosController::ubahJumlah(int index, const QString &text)
{
    if (index < 0 || index >= keranjang.get().size())
        return false;
    const QVariantMap &line = keranjang.get()[index];
    std::optional<double> qty;
    try {
        qty = jumlahSah(text, teks(line.value(k("id_barang"))), teks(line.value(k("nama_barang"))), true);
    } catch (const std::exception &e) {
        log(QStringLiteral("ubah jumlah"), e);
        return false;
    }
    if (!qty)
        return false;
    updateCartQty(index, *qty);
    return true;
}

void PosController::removeFromCart(int index)
{
    if (index < 0 || index >= keranjang.get().size())
        return;
    keranjang.edit().removeAt(index);
    keranjang.refresh();
}

void PosController::updateCartPrices()
{
    if (keranjang.get().isEmpty())
        return;
    const QString kategori = kategoriPelanggan();
    // Work on a snapshot and write each new price back only to the same line, still in the cart.
    const QList<QVariantMap> snapshot = keranjang.get();
    try {
        Database &d = db();
        for (int i = 0; i < snapshot.size(); ++i) {
            const QVariantMap &line = snapshot[i];
            const QString idBarang = teks(line.value(k("id_barang")));
            const QVariant idKemasan = line.value(k("id_kemasan"));
            const double qty = Teks::angka(line.value(k("qty")), 1);
            const double harga =
                hargaDenganCadangan(d, idBarang, teks(idKemasan).isEmpty() ? QVariant() : idKemasan, kategori);
            if (!(harga > 0))
                continue;
            QList<QVariantMap> &now = keranjang.edit();
            if (i >= now.size() || now[i] != line)
                continue;
            now[i].insert(k("harga_jual"), harga);
            now[i].insert(k("subtotal"), Money::bulat(harga * qty));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("harga ulang keranjang"), e);
        return;
    }
    keranjang.refresh();
    loadSummaryData();
}

// ---------------------------------------------------------------- customers

void PosController::selectMember(const QVariantMap &row)
{
    selectedMember.set(row);
    memberResults.set({});
    memberSearchController.set(QString());
    pakaiPoin.set(false);
    poinDitukarController.set(QString());
    updateCartPrices();
}

void PosController::clearSelectedMember()
{
    selectedMember.set({});
    pakaiPoin.set(false);
    poinDitukarController.set(QString());
    updateCartPrices();
}

void PosController::searchMember(const QString &text)
{
    if (text.isEmpty()) {
        memberResults.set({});
        return;
    }
    try {
        const QString pola = QLatin1Char('%') + text + QLatin1Char('%');
        memberResults.set(db().rawQuery(
            QStringLiteral("SELECT * FROM table_member WHERE nama_member LIKE ? OR no_wa LIKE ? LIMIT 5"),
            {pola, pola}));
    } catch (const std::exception &e) {
        log(QStringLiteral("pencarian member"), e);
    }
}

void PosController::refreshSelectedMember(const QString &noWa)
{
    try {
        // By id when the selected row has one: two customers may share a number.
        const QString id = selectedMember.get().value(QStringLiteral("id")).toString();
        const QList<QVariantMap> rows =
            id.isEmpty() ? db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE no_wa = ? LIMIT 1"), {noWa})
                         : db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE id = ?"), {id});
        if (!rows.isEmpty())
            selectedMember.set(rows.first());
    } catch (const std::exception &e) {
        log(QStringLiteral("baca ulang member"), e);
    }
}

// ---------------------------------------------------------------- totals and points

double PosController::subTotal() const
{
    double total = 0;
    for (const QVariantMap &line : keranjang.get())
        total += Teks::angka(line.value(k("subtotal")), 0);
    return total;
}

int PosController::poinDitukar() const
{
    QString digits;
    for (QChar c : poinDitukarController.get())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    qlonglong poin = digits.toLongLong(&ok);
    if (!ok)
        poin = std::numeric_limits<int>::max();
    // Never more than the customer holds, nor more than the bill needs.
    const qlonglong milik = qMax<qlonglong>(0, qlonglong(Teks::angka(selectedMember.get().value(k("poin_member")), 0)));
    poin = qMin(poin, milik);
    if (nilaiTukarPoin > 0) {
        const double sub = Money::bulat(subTotal());
        const qlonglong perlu = sub > 0 ? qlonglong(std::ceil(sub / nilaiTukarPoin)) : 0;
        poin = qMin(poin, perlu);
    }
    return int(qBound<qlonglong>(0, poin, qlonglong(std::numeric_limits<int>::max())));
}

QString PosController::potonganPoinRupiah() const
{
    const double v = double(poinDitukar()) * nilaiTukarPoin;
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v));
    return QString::number(v, 'g', 15);
}

double PosController::grandTotal() const
{
    const double sub = subTotal();
    if (!pakaiPoin.get())
        return sub;
    const double g = Money::bulat(sub - double(poinDitukar()) * nilaiTukarPoin);
    return g < 0 ? 0 : g;
}

int PosController::hitungPoin(double grandTotal, double kelipatan)
{
    if (!(kelipatan > 0) || !std::isfinite(kelipatan))
        kelipatan = 10000;
    const double p = std::trunc(Money::bulat(grandTotal) / kelipatan);
    return p > 0 ? int(qMin(p, double(std::numeric_limits<int>::max()))) : 0;
}

int PosController::poinDiperoleh(double grandTotal) const
{
    return hasMember() ? hitungPoin(grandTotal, kelipatanPoin) : 0;
}

void PosController::loadPengaturanPoin()
{
    try {
        const QList<QVariantMap> rows = db().rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        if (rows.isEmpty())
            return;
        const QVariantMap &r = rows.first();
        const QVariant nilai = r.value(k("nilai_tukar_poin"));
        const QVariant kelipatan = r.value(k("kelipatan_poin"));
        if (!nilai.isNull())
            nilaiTukarPoin = Teks::angka(nilai, 100);
        if (!kelipatan.isNull())
            kelipatanPoin = Teks::angka(kelipatan, 10000);
    } catch (const std::exception &) {
        // The rule keeps its previous values.
    }
}

void PosController::loadSummaryData()
{
    // Today's rows as a range of `tanggal`, so the index reads only today's sales.
    const QString tgl = Clock::now().toString(QStringLiteral("yyyy-MM-dd"));
    const QVariantList hariIni{tgl, tgl.left(tgl.size() - 1) + QChar(tgl.back().unicode() + 1)};
    try {
        Database &d = db();
        const RowSet trx = d.select(
            QStringLiteral("SELECT COUNT(*), SUM(grand_total) FROM table_transaksi WHERE tanggal >= ? AND tanggal < ?"),
            hariIni);
        totalTrx.set(int(trx.value(0, 0).toLongLong()));
        totalSales.set(Teks::angka(trx.value(0, 1), 0));
        totalKasbon.set(Teks::angka(d.scalar(QStringLiteral("SELECT SUM(kasbon_member) FROM table_member")), 0));
        try {
            totalPengeluaran.set(Teks::angka(
                d.scalar(
                    QStringLiteral("SELECT SUM(nominal) FROM table_pengeluaran WHERE tanggal >= ? AND tanggal < ?"),
                    hariIni),
                0));
        } catch (const std::exception &) {
            totalPengeluaran.set(0);
        }
    } catch (const DbError &e) {
        Console::line(QStringLiteral("Error load summary: ") + e.message());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error load summary: ") + QString::fromUtf8(e.what()));
    }
}

void PosController::mintaFokusQty()
{
    if (qtyController.get().trimmed().isEmpty())
        qtyController.set(QStringLiteral("1"));
    fokusTrigger.set(fokusTrigger.get() + 1);
}

void PosController::kosongkanTransaksi()
{
    keranjang.edit().clear();
    keranjang.refresh();
    clearSelectedMember();
    bayarController.set(QString());
}
