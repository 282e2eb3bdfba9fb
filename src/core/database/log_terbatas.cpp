#include "core/database/log_terbatas.h"

#include "core/database/penulis_latar.h"

#include <QString>
#include <atomic>
#include <sqlite3.h>

namespace LogTerbatas {

namespace {

std::atomic<int> g_halamanUji{0};
std::atomic<bool> g_dijadwalkan{false};
std::atomic<int> g_dikosongkan{0};
// The log's length at the last emptying that readers held up: the next try waits for more.
std::atomic<int> g_gagalPada{0};

// SQLite's own automatic checkpoint, which a hook of our own replaces.
constexpr int kHalamanPasif = 1000;

int halamanMaks()
{
    const int uji = g_halamanUji.load();
    return uji > 0 ? uji : kHalamanMaks;
}

void kosongkan(const QString &path)
{
    try {
        Database db;
        db.open(path);
        sqlite3_busy_timeout(db.handle(), kTungguMs);
        // A new connection finds the log at its first read.
        db.scalar(QStringLiteral("PRAGMA schema_version"));
        int log = 0, disalin = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &disalin);
        if (rc == SQLITE_OK && log >= 0) {
            g_gagalPada = 0;
            ++g_dikosongkan;
        } else {
            g_gagalPada = std::max(log, 1);
        }
    } catch (const std::exception &) {
        // The commits stay in the log, which every open reads; the next commit tries again.
    }
    g_dijadwalkan = false;
}

int periksaLog(sqlite3 *db, const char *nama, int halaman)
{
    if (halaman >= kHalamanPasif)
        sqlite3_wal_checkpoint_v2(db, nama, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    const int gagal = g_gagalPada.load();
    if (halaman >= halamanMaks() && (gagal == 0 || halaman >= gagal + halamanMaks() / 4) &&
        !g_dijadwalkan.exchange(true)) {
        const char *file = sqlite3_db_filename(db, nama);
        const QString path = QString::fromUtf8(file ? file : "");
        if (path.isEmpty()) {
            g_dijadwalkan = false;
            return SQLITE_OK;
        }
        PenulisLatar::instance().jalankanSaatLuang([path] { kosongkan(path); });
    }
    return SQLITE_OK;
}

int setelahCommit(void *, sqlite3 *db, const char *nama, int halaman)
{
    return periksaLog(db, nama, halaman);
}

} // namespace

int setelahCommit(sqlite3 *db, const char *nama, int halaman)
{
    return periksaLog(db, nama, halaman);
}

void pasang(Database &db)
{
    sqlite3_wal_hook(db.handle(), setelahCommit, nullptr);
}

void setHalamanMaksUntukUji(int halaman)
{
    g_halamanUji = halaman;
    g_gagalPada = 0;
}

int jumlahDikosongkan()
{
    return g_dikosongkan.load();
}

bool adaYangMenunggu()
{
    return g_dijadwalkan.load();
}

} // namespace LogTerbatas
