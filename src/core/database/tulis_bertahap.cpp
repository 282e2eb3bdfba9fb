#include "core/database/tulis_bertahap.h"

#include "core/database/database_helper.h"
#include "core/database/tahap_tulis.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <vector>

namespace {

std::atomic<int> g_barisUji{0};
std::atomic<int> g_jedaLangkahUji{0};
// The writer's cache before a run asked for a larger one (0: none asked).
std::atomic<int> g_cacheSebelum{0};

// Names of the record's own tables; the copy of a table's replaced rows is named by the
// table's place in the run, never by a name read from the file.
const QString kDaftar = QStringLiteral("tulis_bertahap");
const QString kBaru = QStringLiteral("tulis_bertahap_baru");
QString lama(int t)
{
    return QStringLiteral("tulis_bertahap_lama_%1").arg(t);
}

struct Rekaman {
    QStringList tabel;
    bool selesai = false;
};

bool adaTabel(Database &db, const QString &nama)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {nama})
               .toInt() > 0;
}

// The run in the file, its tables checked against the program's own list: a file brought in
// from elsewhere cannot name anything else into a statement.
Rekaman bacaRekaman(Database &db)
{
    Rekaman r;
    const QStringList milikProgram = DatabaseHelper::tableNames();
    const RowSet rs = db.select(QStringLiteral("SELECT tabel, selesai FROM tulis_bertahap ORDER BY no"));
    for (size_t i = 0; i < rs.size(); ++i) {
        const QString t = rs.value(i, 0).toString();
        if (!milikProgram.contains(t))
            throw DbError(QStringLiteral("Catatan penyimpanan bertahap menyebut tabel asing: ") + t);
        r.tabel << t;
        r.selesai = r.selesai || rs.value(i, 1).toInt() != 0;
    }
    return r;
}

void hapusRekaman(Database &db, int jumlahTabel)
{
    for (int t = 0; t < jumlahTabel; ++t)
        db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + lama(t));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kBaru);
    db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + kDaftar);
    const int cache = g_cacheSebelum.exchange(0);
    if (cache != 0)
        db.execute(QStringLiteral("PRAGMA cache_size = ") + QString::number(cache));
}

// The columns of one of the program's tables, as the file has them, for a statement.
QString kolomTabel(Database &db, const QString &tabel)
{
    QStringList out;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(") + tabel + QLatin1Char(')'))) {
        const QString nama = c.value(QStringLiteral("name")).toString();
        if (!isPlainIdentifier(nama))
            throw DbError(QStringLiteral("Nama kolom tidak dikenal: ") + nama);
        out << nama;
    }
    return out.join(QStringLiteral(", "));
}

std::vector<qint64> rowidDari(Database &db, const QString &sql, const QVariantList &args = {})
{
    std::vector<qint64> out;
    db.forEachRow(sql, args, [&](sqlite3_stmt *st) { out.push_back(sqlite3_column_int64(st, 0)); });
    return out;
}

} // namespace

int TulisBertahap::barisPerBatch()
{
    const int uji = g_barisUji.load();
    // About a tenth of a second of inserts on a shop PC; the time limit covers a slower one.
    return uji > 0 ? uji : 2000;
}

void TulisBertahap::setBarisPerBatchUntukUji(int baris)
{
    g_barisUji = baris;
}

void TulisBertahap::setJedaLangkahUntukUji(int ms)
{
    g_jedaLangkahUji = ms;
}

TulisBertahap::TulisBertahap(QString jenis, QStringList tabel) : m_jenis(std::move(jenis)), m_tabel(std::move(tabel))
{
    for (int t = 0; t < m_tabel.size(); ++t)
        m_simpanLama << QStringLiteral("INSERT INTO %1 SELECT rowid, * FROM %2 WHERE id = ? AND NOT EXISTS "
                                       "(SELECT 1 FROM tulis_bertahap_baru WHERE t = ? AND rid = %2.rowid)")
                            .arg(lama(t), m_tabel[t]);
}

void TulisBertahap::buka(Database &db) const
{
    const QStringList milikProgram = DatabaseHelper::tableNames();
    for (const QString &t : m_tabel)
        if (!milikProgram.contains(t))
            throw DbError(QStringLiteral("Tabel tidak dikenal: ") + t);
    db.transaction([&] {
        if (adaTabel(db, kDaftar))
            throw DbError(QStringLiteral("Penyimpanan besar lain belum selesai. Coba lagi setelah selesai."));
        db.execute(QStringLiteral("CREATE TABLE tulis_bertahap (no INTEGER PRIMARY KEY, tabel TEXT NOT NULL, "
                                  "jenis TEXT NOT NULL, selesai INTEGER NOT NULL DEFAULT 0)"));
        db.execute(QStringLiteral("CREATE TABLE tulis_bertahap_baru (t INTEGER NOT NULL, rid INTEGER NOT NULL, "
                                  "PRIMARY KEY (t, rid)) WITHOUT ROWID"));
        for (int t = 0; t < m_tabel.size(); ++t) {
            db.execute(QStringLiteral("INSERT INTO tulis_bertahap (no, tabel, jenis) VALUES (?, ?, ?)"),
                       {t, m_tabel[t], m_jenis});
            // The copy has the row's own rowid and then the table's columns in its order, so a
            // row goes back as it was, in its place.
            db.execute(QStringLiteral("CREATE TABLE %1 AS SELECT rowid AS asal_rowid, * FROM %2 WHERE 0")
                           .arg(lama(t), m_tabel[t]));
        }
    });
    if (m_cacheKb > 0) {
        // One run at a time: what was there before the first one asked is what comes back.
        if (g_cacheSebelum.load() == 0) {
            const int biasa = db.scalar(QStringLiteral("PRAGMA cache_size")).toInt();
            g_cacheSebelum = biasa != 0 ? biasa : -2000;
        }
        db.execute(QStringLiteral("PRAGMA cache_size = ") + QString::number(-m_cacheKb));
    }
}

void TulisBertahap::batch(Database &db, const char *penulis, int nomor, const std::function<void()> &isi)
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db.transaction(isi);
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    TahapTulis::batchTersimpan(penulis, nomor);
}

void TulisBertahap::batchTerukur(Database &db, const char *penulis, int nomor, const std::function<void()> &isi) const
{
    m_ditulis = 0;
    QElapsedTimer jam;
    double isiMs = 0, semuaMs = 0;
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        jam.start();
        db.transaction([&] {
            isi();
            isiMs = jam.nsecsElapsed() / 1e6;
        });
        semuaMs = jam.nsecsElapsed() / 1e6;
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    const int baris = m_ditulis;
    if (baris > 0 && semuaMs > 0) {
        // The rows in proportion to what the whole batch took, its commit included.
        m_commitMs = semuaMs - isiMs;
        const int sekarang = barisBatch();
        const double muat = double(baris) * kTujuanBatchMs / semuaMs;
        // At most double or half at a time: one slow commit (the disk busy with something
        // else) does not shrink the batches to nothing.
        m_baris = int(std::clamp(muat, sekarang / 2.0, sekarang * 2.0));
        m_baris = std::clamp(m_baris, 1, barisBatchMaks());
    }
    TahapTulis::batchTersimpan(penulis, nomor);
}

void TulisBertahap::ukurDariAwal() const
{
    m_baris = 0;
    m_commitMs = 0;
}

int TulisBertahap::batasIsiMs() const
{
    // Never none: a batch always writes a row, whatever the last commit took.
    return std::max(kTujuanBatchMs / 4, kTujuanBatchMs - int(m_commitMs));
}

void TulisBertahap::tulis(Database &db, int t, const QVariant &id, const QString &sql, const QVariantList &nilai) const
{
    if (!id.isNull())
        db.execute(m_simpanLama[t], {id, t});
    db.execute(sql, nilai);
    ++m_ditulis;
    db.execute(QStringLiteral("INSERT OR IGNORE INTO tulis_bertahap_baru (t, rid) VALUES (?, ?)"),
               {t, db.lastInsertRowId()});
}

QString TulisBertahap::perintahBanding(const QString &tabel, const QStringList &kolom)
{
    QStringList sama;
    for (const QString &c : kolom)
        sama << c + QStringLiteral(" IS ?");
    return QStringLiteral("SELECT rowid, ") + sama.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + tabel +
           QStringLiteral(" WHERE id = ?");
}

bool TulisBertahap::tulisKecualiSama(Database &db, int t, const QVariant &id, const QString &sql,
                                     const QString &banding, const QStringList &kolom, const QVariantList &nilai) const
{
    if (id.isNull() || banding.isEmpty() || kolom.size() != nilai.size()) {
        tulis(db, t, id, sql, nilai);
        return true;
    }
    QVariantList kunci;
    kunci.reserve(nilai.size() + 1);
    kunci << nilai << id;
    qint64 rid = -1;
    QStringList beda;
    QVariantList baru;
    db.forEachRow(banding, kunci, [&](sqlite3_stmt *st) {
        rid = sqlite3_column_int64(st, 0);
        for (int i = 0; i < kolom.size(); ++i)
            if (sqlite3_column_int(st, i + 1) == 0) {
                beda << kolom[i] + QStringLiteral(" = ?");
                baru << nilai[i];
            }
    });
    if (rid < 0) {
        tulis(db, t, id, sql, nilai);
        return true;
    }
    db.execute(m_simpanLama[t], {id, t});
    if (!beda.isEmpty()) {
        baru << rid;
        // The same conflict rule as the insert it stands for.
        db.execute(QStringLiteral("UPDATE OR REPLACE ") + m_tabel[t] + QStringLiteral(" SET ") +
                       beda.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"),
                   baru);
    }
    db.execute(QStringLiteral("INSERT OR IGNORE INTO tulis_bertahap_baru (t, rid) VALUES (?, ?)"), {t, rid});
    ++m_ditulis;
    return !beda.isEmpty();
}

qint64 TulisBertahap::singkirkan(Database &db, int t, const QString &where, qint64 dari) const
{
    QElapsedTimer jam;
    jam.start();
    const QString &tabel = m_tabel[t];
    // The stretch this batch looks at, by rowid alone (no row read).
    const QVariant ujung =
        db.scalar(QStringLiteral("SELECT max(rowid) FROM (SELECT rowid FROM %1 WHERE rowid > ? ORDER BY rowid LIMIT ?)")
                      .arg(tabel),
                  {dari, barisLihatPerBatch()});
    if (ujung.isNull())
        return -1;
    const int maks = barisBatch();
    const std::vector<qint64> pindah =
        rowidDari(db,
                  QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? AND rowid <= ? AND (%2) AND NOT EXISTS (SELECT 1 "
                                 "FROM tulis_bertahap_baru WHERE t = ? AND rid = %1.rowid) ORDER BY rowid LIMIT ?")
                      .arg(tabel, where),
                  {dari, ujung, t, maks});
    const QString simpan = QStringLiteral("INSERT INTO %1 SELECT rowid, * FROM %2 WHERE rowid = ?").arg(lama(t), tabel);
    const QString hapus = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(tabel);
    const int batasMs = batasIsiMs();
    for (size_t i = 0; i < pindah.size(); ++i) {
        // What is left of the stretch is looked at again by the next batch.
        if (i > 0 && jam.elapsed() >= batasMs)
            return pindah[i - 1];
        db.execute(simpan, {pindah[i]});
        db.execute(hapus, {pindah[i]});
        ++m_ditulis;
    }
    return int(pindah.size()) == maks ? pindah.back() : ujung.toLongLong();
}

void TulisBertahap::tandaiSelesai(Database &db)
{
    db.execute(QStringLiteral("UPDATE tulis_bertahap SET selesai = 1"));
}

bool TulisBertahap::adaYangTerbuka(Database &db)
{
    return adaTabel(db, kDaftar);
}

bool TulisBertahap::lanjutkan(Database &db)
{
    if (!adaYangTerbuka(db))
        return false;
    bool sisa = false;
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db.transaction([&] {
            const Rekaman r = bacaRekaman(db);
            const int n = barisPerBatch();
            QElapsedTimer jam;
            jam.start();
            if (const int jeda = g_jedaLangkahUji.load(); jeda > 0)
                QThread::msleep(jeda);
            if (r.selesai) {
                // Done: only the record goes, a batch at a time (a dropped large table would free
                // all its pages in one step).
                // The record has no index but its keys, so a piece of it goes fast: as many
                // pieces as fit in the step's time (its commit frees their pages).
                // At least one piece whatever the step's time: a stalled step still moves on,
                // and "nothing left" is only what the record's tables say.
                bool ada = true;
                do {
                    ada = false;
                    for (int t = 0; t < r.tabel.size() && !ada; ++t)
                        ada = db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 LIMIT ?)")
                                             .arg(lama(t)),
                                         {n}) > 0;
                    if (!ada)
                        ada = db.execute(QStringLiteral("DELETE FROM tulis_bertahap_baru WHERE (t, rid) IN "
                                                        "(SELECT t, rid FROM tulis_bertahap_baru LIMIT ?)"),
                                         {n}) > 0;
                    sisa = sisa || ada;
                } while (ada && jam.elapsed() < kLanjutMs);
                if (!ada)
                    hapusRekaman(db, int(r.tabel.size()));
                return;
            }
            // Taken back: the run's own rows out first, then what they replaced back in, parents
            // before their children.
            const RowSet baru = db.select(QStringLiteral("SELECT t, rid FROM tulis_bertahap_baru LIMIT ?"), {n});
            // Each step takes at least one row back, whatever its time: a step stalled before
            // its first row must not pass for one that found nothing left.
            for (size_t i = 0; i < baru.size() && (i == 0 || jam.elapsed() < kLanjutMs); ++i) {
                const int t = baru.value(i, 0).toInt();
                if (t < 0 || t >= r.tabel.size())
                    throw DbError(QStringLiteral("Catatan penyimpanan bertahap rusak"));
                db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(r.tabel[t]), {baru.value(i, 1)});
                db.execute(QStringLiteral("DELETE FROM tulis_bertahap_baru WHERE t = ? AND rid = ?"),
                           {baru.value(i, 0), baru.value(i, 1)});
                sisa = true;
            }
            if (sisa)
                return;
            for (int t = 0; t < r.tabel.size() && !sisa; ++t) {
                const std::vector<qint64> ids =
                    rowidDari(db, QStringLiteral("SELECT rowid FROM %1 LIMIT ?").arg(lama(t)), {n});
                if (ids.empty())
                    continue;
                const QString kolom = kolomTabel(db, r.tabel[t]);
                // Back in its own place, unless a row that came since holds it.
                const QString kembali =
                    QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, %3) SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 "
                                   "WHERE %1.rowid = l.asal_rowid) THEN NULL ELSE l.asal_rowid END, %3 FROM %2 l "
                                   "WHERE l.rowid = ?")
                        .arg(r.tabel[t], lama(t), kolom);
                for (const qint64 rid : ids) {
                    if (sisa && jam.elapsed() >= kLanjutMs)
                        break;
                    db.execute(kembali, {rid});
                    db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(lama(t)), {rid});
                    sisa = true;
                }
            }
            if (!sisa)
                hapusRekaman(db, int(r.tabel.size()));
        });
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    static std::atomic<int> langkah{0};
    TahapTulis::batchTersimpan("lanjut", ++langkah);
    return sisa;
}

void TulisBertahap::selesaikanSisa(Database &db)
{
    while (lanjutkan(db)) {
    }
}
