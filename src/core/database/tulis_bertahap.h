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
#include <functional>

class TulisBertahap {
public:
    // A batch ends at this many rows or once it has run this long, whichever comes first.
    static int barisPerBatch();
    static constexpr int kBatasBatchMs = 120;
    // Tests: rows per batch from now on (0: the program's own figure).
    static void setBarisPerBatchUntukUji(int baris);

    // `tabel`: the program's own table names, parents before their children.
    TulisBertahap(QString jenis, QStringList tabel);

    // Starts the record in one short transaction. Throws DbError (a run still open included).
    void buka(Database &db) const;
    // One batch: foreign keys off (a replaced row must not take its children along; the writers
    // check references themselves), `isi` in one transaction, then the test hook with the
    // writer's name and the batch's number.
    static void batch(Database &db, const char *penulis, int nomor, const std::function<void()> &isi);
    // Inside a batch: writes one row of tabel[t] through `sql`; a row of the same id that the run
    // did not write itself is copied into the record first.
    void tulis(Database &db, int t, const QVariant &id, const QString &sql, const QVariantList &nilai) const;
    // Inside a batch: moves the rows of tabel[t] that match `where` (the caller's fixed text,
    // best answered from indexes: it is asked for every row) and that the run did not write,
    // from rowid `dari` on, into the record; stops after about barisPerBatch() rows moved or
    // kBatasBatchMs, reading a bounded stretch of the table either way. Gives the rowid to go on
    // from, or -1 once the table's end is reached.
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
    QString m_jenis;
    QStringList m_tabel;
};
