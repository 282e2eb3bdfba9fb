#pragma once
// A large write (an import, a pairing's copy, a cloud download) in short transactions, so a
// sale gets the file between them. Its rows are visible as they land; the file keeps a record
// of the run: which rows it wrote and a copy of every row it replaced or took away. Until the
// run's short last step marks it done, "Batal", a failure, or the next start after a kill takes
// every row of the run back out and puts back what it replaced; after that step the record is
// emptied, again in short steps. Either way the shop ends all before or all after.
//
// One run at a time. Every call runs on the writer's connection; buka() and lanjutkan() open
// their own transactions, tulis() and singkirkan() run inside batch()'s.
#include "core/database/sqlite_db.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <functional>

class TulisBertahap {
public:
    // A batch ends at this many rows or once it has run this long, whichever comes first.
    static int barisPerBatch();
    static constexpr int kBatasBatchMs = 120;
    // What a batch sized by batchTerukur() aims at, commit included: below kBatasBatchMs, so a
    // stall of the disk or the processor inside one batch still leaves it short.
    static constexpr int kTujuanBatchMs = 80;
    // How long one step of lanjutkan() works before its commit. Taking a run back deletes rows
    // from every index and puts rows back into them; the commit then takes about three times as
    // long again (every page the step dirtied into the log, and the log into the file), so
    // the whole step stays near kTujuanBatchMs.
    static constexpr int kLanjutMs = kTujuanBatchMs / 4;
    static int barisLihatPerBatch() { return 10 * barisPerBatch(); }
    // Tests: rows per batch from now on (0: the program's own figure).
    static void setBarisPerBatchUntukUji(int baris);
    // Tests: every step of lanjutkan() stalls this long at its start, as on a loaded machine.
    static void setJedaLangkahUntukUji(int ms);

    // `tabel`: the program's own table names, parents before their children.
    TulisBertahap(QString jenis, QStringList tabel);

    // The writer's page cache, in KiB, from buka() until the record is gone (0: as it is). A
    // batch that rewrites wide rows under random keys dirties pages all over the file; with the
    // connection's small default cache they spill and are read back within the batch.
    void setCacheKb(int kb) { m_cacheKb = kb; }

    // Starts the record in one short transaction. Throws DbError (a run still open included).
    void buka(Database &db) const;
    // One batch: foreign keys off (a replaced row must not take its children along; the writers
    // check references themselves), `isi` in one transaction, then the test hook with the
    // writer's name and the batch's number.
    static void batch(Database &db, const char *penulis, int nomor, const std::function<void()> &isi);
    // batch(), timed from BEGIN to the end of its COMMIT, for barisBatch() and batasIsiMs():
    // the commit writes every page the batch dirtied (and copies the log into the file), and
    // with wide rows under random keys that is much of a batch's time.
    void batchTerukur(Database &db, const char *penulis, int nomor, const std::function<void()> &isi) const;
    // For batchTerukur()'s next `isi`: the rows that fit in kTujuanBatchMs, commit included, from
    // what the batches before it took (never more than barisBatchMaks()), and how long its rows
    // may take before the commit.
    int barisBatch() const { return m_baris > 0 ? std::min(m_baris, barisBatchMaks()) : barisAwal(); }
    // What barisBatch() may grow to: a batch whose rows are cheap (the same as those stored)
    // commits little, and fewer commits are less time in all.
    static int barisBatchMaks() { return 4 * barisPerBatch(); }
    int batasIsiMs() const;
    // The batches from here on cost otherwise per row (the removal after the copy: a delete
    // from every index, where the copy mostly rewrote rows in place): sized afresh, from
    // barisAwal(), as the run's first batch is.
    void ukurDariAwal() const;
    // Inside a batch: writes one row of tabel[t] through `sql`; a row of the same id that the run
    // did not write itself is copied into the record first.
    void tulis(Database &db, int t, const QVariant &id, const QString &sql, const QVariantList &nilai) const;
    // tulis() for a row that gives every column of the table, `kolom` naming them in `nilai`'s
    // order (empty when it does not give every column: then it is tulis()). A row of that id
    // already stored is not deleted and inserted again under a new rowid, with an entry in
    // every index: it stays where it is, and only the values that differ are written into it
    // (the indexes of unchanged columns untouched; none at all when every value is the same).
    // It counts as the run's, its copy in the record like a replaced row's. `banding`:
    // perintahBanding(tabel[t], kolom), made once. Gives whether a value was written.
    bool tulisKecualiSama(Database &db, int t, const QVariant &id, const QString &sql, const QString &banding,
                          const QStringList &kolom, const QVariantList &nilai) const;
    // For tulisKecualiSama(): "SELECT rowid, <each column> IS ?, ... FROM tabel WHERE id = ?",
    // bound with the row's values and then its id. A column's affinity applies to the value it
    // is compared with, as it would when stored. `tabel` and `kolom` are the program's own names.
    static QString perintahBanding(const QString &tabel, const QStringList &kolom);
    // Inside a batch (batchTerukur()'s, so that it is sized by what a removal costs): moves up to
    // barisBatch() rows of tabel[t] that match `where` (the caller's fixed text, an expression)
    // and that the run did not write, from rowid `dari` on, into the record, for as long as
    // batasIsiMs() allows. Looks at no more than barisLihatPerBatch() rows: a table the run
    // rewrote whole has none to move, and a scan to its end would be one long transaction.
    // Gives the rowid to go on from, or -1 once none are left.
    qint64 singkirkan(Database &db, int t, const QString &where, qint64 dari) const;
    // The run's last step, inside the caller's last transaction: from here on it stays.
    static void tandaiSelesai(Database &db);

    // Whether a run is recorded in the file.
    static bool adaYangTerbuka(Database &db);
    // One short transaction towards the end of a recorded run: its record emptied when it was
    // done, else its rows taken back out and what they replaced put back. False once nothing
    // of the run is left. Throws DbError.
    static bool lanjutkan(Database &db);
    // lanjutkan() until nothing is left (the start of the program, with nobody else at work).
    static void selesaikanSisa(Database &db);

private:
    int barisAwal() const { return std::max(1, barisPerBatch() / 2); }

    QString m_jenis;
    QStringList m_tabel;
    // tulis()'s statements for each table, made once.
    QStringList m_simpanLama;
    int m_cacheKb = 0;
    // batchTerukur()'s measure: the rows the next batch may write, what the last commit took,
    // and the rows written in the batch that runs now.
    mutable int m_baris = 0;
    mutable double m_commitMs = 0;
    mutable int m_ditulis = 0;
};
