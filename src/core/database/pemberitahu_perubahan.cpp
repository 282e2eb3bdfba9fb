#include "core/database/pemberitahu_perubahan.h"

#include "core/database/log_terbatas.h"

#include "core/database/sqlite_db.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <sqlite3.h>

#include <atomic>
#include <unordered_map>

bool PerubahanTabel::menyentuh(const QStringList &tables) const
{
    if (semua)
        return true;
    for (const QString &t : tables)
        if (tabel.contains(t))
            return true;
    return false;
}

void PerubahanTabel::gabung(const PerubahanTabel &lain)
{
    semua = semua || lain.semua;
    for (const QString &t : lain.tabel) {
        const bool adaDulu = tabel.contains(t);
        const bool bernamaDulu = baris.contains(t);
        tabel.insert(t);
        const auto it = lain.baris.constFind(t);
        if (it == lain.baris.cend() || (adaDulu && !bernamaDulu)) {
            baris.remove(t); // rows that are not named
            continue;
        }
        QSet<qint64> &s = baris[t];
        s.unite(*it);
        if (s.size() > kBarisMaks)
            baris.remove(t);
    }
}

namespace {

std::atomic<quint64> g_jumlahCommit{0};

// What one connection has written in its open transaction, and since its last commit.
struct Jejak {
    PerubahanTabel tertunda;
    // Committed but not yet told: in a write-ahead log the commit hook runs before the commit
    // is in the log, and a reader told at once could still read the file as it was.
    PerubahanTabel tercommit;
    bool wal = false;
    bool drop = false; // the authorizer's last question was a DROP
    QSet<QString> tanpaBaris; // tables whose rows went past kBarisMaks
};

void saatUbah(void *arg, int, const char *schema, const char *table, sqlite3_int64 rowid)
{
    auto *j = static_cast<Jejak *>(arg);
    if (qstrcmp(schema, "main") != 0)
        return; // a connection's own temp tables are nobody else's
    const QString nama = QString::fromUtf8(table);
    j->tertunda.tabel.insert(nama);
    if (j->tanpaBaris.contains(nama))
        return;
    QSet<qint64> &s = j->tertunda.baris[nama];
    s.insert(rowid);
    if (s.size() > PerubahanTabel::kBarisMaks) {
        j->tertunda.baris.remove(nama);
        j->tanpaBaris.insert(nama);
    }
}

void lupakan(Jejak *j)
{
    j->tertunda = PerubahanTabel();
    j->tanpaBaris.clear();
}

// SQLite empties a table whole ("DELETE FROM t") without telling the update hook; ignoring
// the delete's authorization makes it delete row by row, each one told.
// A DROP asks for the delete of the dropped table (or of the schema table) right after the
// drop itself; an ignored one would skip the DROP, so those are allowed as they are.
int saatIzin(void *arg, int action, const char *table, const char *, const char *, const char *)
{
    auto *j = static_cast<Jejak *>(arg);
    const bool drop = action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE || action == SQLITE_DROP_VIEW
                      || action == SQLITE_DROP_TEMP_VIEW || action == SQLITE_DROP_VTABLE
                      || action == SQLITE_DROP_INDEX || action == SQLITE_DROP_TEMP_INDEX
                      || action == SQLITE_DROP_TRIGGER || action == SQLITE_DROP_TEMP_TRIGGER;
    const bool setelahDrop = j->drop;
    j->drop = drop;
    if (action == SQLITE_DELETE && !setelahDrop && table && qstrncmp(table, "sqlite_", 7) != 0)
        return SQLITE_IGNORE;
    return SQLITE_OK;
}

int saatCommit(void *arg)
{
    auto *j = static_cast<Jejak *>(arg);
    if (!j->tertunda.kosong()) {
        g_jumlahCommit.fetch_add(1, std::memory_order_acq_rel);
        if (j->wal)
            j->tercommit.gabung(j->tertunda);
        else
            PemberitahuPerubahan::instance().beritahu(j->tertunda);
    }
    lupakan(j);
    return 0;
}

void saatRollback(void *arg)
{
    auto *j = static_cast<Jejak *>(arg);
    lupakan(j);
    j->tercommit = PerubahanTabel(); // a commit that failed after its hook
}

// After the commit is in the log and the write lock is released: every reader sees it now.
// Taking this hook replaces SQLite's automatic checkpoint, so it checkpoints the same way.
int saatLog(void *arg, sqlite3 *db, const char *schema, int halaman)
{
    auto *j = static_cast<Jejak *>(arg);
    if (!j->tercommit.kosong()) {
        PemberitahuPerubahan::instance().beritahu(j->tercommit);
        j->tercommit = PerubahanTabel();
    }
    // The log's own upkeep, whose hook this one takes the place of.
    return LogTerbatas::setelahCommit(db, schema, halaman);
}

} // namespace

PemberitahuPerubahan::PemberitahuPerubahan()
{
    qRegisterMetaType<PerubahanTabel>();
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

PemberitahuPerubahan &PemberitahuPerubahan::instance()
{
    static PemberitahuPerubahan *p = new PemberitahuPerubahan; // outlives every connection
    return *p;
}

void PemberitahuPerubahan::pasang(Database &db)
{
    if (!db.isOpen())
        return;
    // One state per connection handle: a handle opened again at a freed one's address takes
    // the place of the old state, whose connection no longer calls its hooks.
    static QMutex kunci;
    static std::unordered_map<sqlite3 *, std::unique_ptr<Jejak>> semuaJejak;
    QMutexLocker lock(&kunci);
    auto jejak = std::make_unique<Jejak>();
    sqlite3_set_authorizer(db.handle(), &saatIzin, jejak.get());
    sqlite3_update_hook(db.handle(), &saatUbah, jejak.get());
    sqlite3_commit_hook(db.handle(), &saatCommit, jejak.get());
    sqlite3_rollback_hook(db.handle(), &saatRollback, jejak.get());
    jejak->wal = db.scalar(QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"),
                                                                                     Qt::CaseInsensitive) == 0;
    if (jejak->wal)
        sqlite3_wal_hook(db.handle(), &saatLog, jejak.get());
    semuaJejak[db.handle()] = std::move(jejak);
}

quint64 PemberitahuPerubahan::jumlahCommit()
{
    return g_jumlahCommit.load(std::memory_order_acquire);
}

void PemberitahuPerubahan::beritahu(const PerubahanTabel &p)
{
    QMutexLocker lock(&m_kunci);
    m_tertunda.gabung(p);
    if (m_terjadwal)
        return;
    m_terjadwal = true;
    QMetaObject::invokeMethod(this, &PemberitahuPerubahan::kirim, Qt::QueuedConnection);
}

void PemberitahuPerubahan::kirim()
{
    PerubahanTabel p;
    {
        QMutexLocker lock(&m_kunci);
        p = std::move(m_tertunda);
        m_tertunda = PerubahanTabel();
        m_terjadwal = false;
    }
    if (!p.kosong())
        Q_EMIT berubah(p);
}
