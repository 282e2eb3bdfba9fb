#include "core/database/restore_swap.h"

#include "platform/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace RestoreSwap {
namespace {

const char *const kSides[] = {"-wal", "-shm", "-journal"};

[[noreturn]] void gagal(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

std::filesystem::path fsPath(const QString &p)
{
    const QByteArray u8 = p.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(u8.constData()), size_t(u8.size())));
}

// A rename is only lasting once the folder that holds it is on the disk.
void syncFolder(const QString &dir)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)dir;
#endif
}

void syncFile(QFile &f)
{
    f.flush();
#ifndef Q_OS_WIN
    ::fsync(f.handle());
#endif
}

void rename(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        gagal(QString::fromLocal8Bit(ec.message().c_str()));
}

QString markerOf(const QString &dbPath)
{
    return dbPath + QStringLiteral(".pulih");
}

// The kept copy's name: "<name of the database without .db>_sebelum_restore_…".
QString keptPrefix(const QString &dbPath)
{
    return QFileInfo(dbPath).completeBaseName() + QStringLiteral("_sebelum_restore_");
}

bool isOwnName(const QString &name, const QString &prefix)
{
    return !name.isEmpty() && name.startsWith(prefix) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

// The old file, held by a connection of its own in rollback-journal mode inside an exclusive
// transaction that writes nothing: nobody else reads or writes it, no log of it exists, and
// closing it creates no file.
struct Hold {
    sqlite3 *db = nullptr;
    ~Hold() { release(); }
    void release()
    {
        if (!db)
            return;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }
};

QString pragmaText(sqlite3 *db, const char *sql, int *rc)
{
    sqlite3_stmt *st = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString out;
    if (*rc == SQLITE_OK) {
        *rc = sqlite3_step(st);
        if (*rc == SQLITE_ROW) {
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            *rc = SQLITE_OK;
        } else if (*rc == SQLITE_DONE) {
            *rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return out;
}

bool isDamaged(int rc)
{
    const int p = rc & 0xff;
    return p == SQLITE_CORRUPT || p == SQLITE_NOTADB;
}

bool isBusy(int rc)
{
    const int p = rc & 0xff;
    return p == SQLITE_BUSY || p == SQLITE_LOCKED;
}

// True when the file is held; false for a file that is no database (nothing can be using it
// as one). Throws when another connection keeps it past the wait.
bool hold(Hold &h, const QString &dbPath)
{
    int rc = sqlite3_open_v2(dbPath.toUtf8().constData(), &h.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        gagal(QStringLiteral("Database tidak dapat dibuka: ") + QString::fromUtf8(sqlite3_errstr(rc)));
    // Another connection of this process (a report still being read) lets go within moments.
    for (int tries = 0;; ++tries) {
        QString mode = pragmaText(h.db, "PRAGMA journal_mode = DELETE", &rc);
        if (rc == SQLITE_OK && mode == QLatin1String("delete"))
            rc = sqlite3_exec(h.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        else if (rc == SQLITE_OK)
            rc = SQLITE_BUSY;
        if (rc == SQLITE_OK) {
            mode = pragmaText(h.db, "PRAGMA journal_mode", &rc);
            if (rc == SQLITE_OK && mode == QLatin1String("delete"))
                return true;
            sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
            rc = SQLITE_BUSY;
        }
        if (isDamaged(rc)) {
            h.release();
            return false;
        }
        if (!isBusy(rc) || tries >= 200)
            break;
        QThread::msleep(25);
    }
    const QString why = QString::fromUtf8(sqlite3_errstr(rc));
    h.release();
    if (isBusy(rc))
        gagal(QStringLiteral("Database masih dipakai. Tutup jendela lain yang membukanya, lalu coba lagi."));
    gagal(QStringLiteral("Database tidak dapat dikunci: ") + why);
}

void writeMarker(const QString &dbPath, const QString &staged, const QString &kept)
{
    const QString temp = tempBeside(dbPath);
    {
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly))
            gagal(QStringLiteral("Penanda restore tidak dapat ditulis."));
        f.write("salinan=" + QFileInfo(staged).fileName().toUtf8() + "\n");
        f.write("lama=" + (kept.isEmpty() ? QByteArray() : QFileInfo(kept).fileName().toUtf8()) + "\n");
        syncFile(f);
        if (f.error() != QFileDevice::NoError) {
            f.close();
            QFile::remove(temp);
            gagal(QStringLiteral("Penanda restore tidak dapat ditulis."));
        }
    }
    try {
        rename(temp, markerOf(dbPath));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    syncFolder(QFileInfo(dbPath).path());
}

void step(const StepHook &hook, const QString &name)
{
    if (hook)
        hook(name);
}

} // namespace

QString tempBeside(const QString &path)
{
    return path + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool copyDurably(const QString &from, const QString &to, const std::function<bool(qint64)> &progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        gagal(QStringLiteral("File tidak dapat dibaca: ") + QFileInfo(from).fileName());
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        gagal(QStringLiteral("File tidak dapat ditulis di folder data."));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0 || (n > 0 && out.write(buf.constData(), n) != n)) {
            out.close();
            QFile::remove(to);
            gagal(n < 0 ? QStringLiteral("File tidak dapat dibaca: ") + QFileInfo(from).fileName()
                        : QStringLiteral("File tidak dapat ditulis di folder data (disk penuh?)."));
        }
        if (n == 0)
            break;
        done += n;
        if (progress && !progress(done)) {
            out.close();
            QFile::remove(to);
            return false;
        }
    }
    syncFile(out);
    return true;
}

void swap(const QString &dbPath, const QString &staged, const QString &kept, const StepHook &hook)
{
    const QString dir = QFileInfo(dbPath).path();
    const bool oldExists = QFileInfo::exists(dbPath);
    Hold held;
    const bool isHeld = oldExists && hold(held, dbPath);
    // Whatever lies beside the old file now is of no connection: the file is held, or is no
    // database at all.
    if (isHeld) {
        QFile::remove(dbPath + QStringLiteral("-wal"));
        QFile::remove(dbPath + QStringLiteral("-shm"));
    } else {
        for (const char *s : kSides)
            QFile::remove(dbPath + QLatin1String(s));
    }
    QString keptTemp;
    const QString keptName = oldExists ? kept : QString();
    try {
        step(hook, QStringLiteral("tahan"));
        writeMarker(dbPath, staged, keptName);
        step(hook, QStringLiteral("penanda"));
        if (!keptName.isEmpty()) {
            // The held file is whole on its own: a copy of its bytes is a copy of the shop.
            keptTemp = tempBeside(keptName);
            copyDurably(dbPath, keptTemp);
            step(hook, QStringLiteral("salin-lama"));
            rename(keptTemp, keptName);
            keptTemp.clear();
            syncFolder(dir);
            step(hook, QStringLiteral("lama-disimpan"));
        }
        step(hook, QStringLiteral("ganti"));
        rename(staged, dbPath);
    } catch (...) {
        // The old file stays as the program keeps it: in WAL mode again.
        if (held.db) {
            sqlite3_exec(held.db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(held.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            held.release();
        }
        if (!keptTemp.isEmpty())
            QFile::remove(keptTemp);
        if (!keptName.isEmpty())
            QFile::remove(keptName);
        QFile::remove(markerOf(dbPath));
        syncFolder(dir);
        throw;
    }
    syncFolder(dir);
    const auto after = [&](const QString &name) {
        try {
            step(hook, name);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Restore: ") + QString::fromLocal8Bit(e.what()));
        }
    };
    after(QStringLiteral("diganti"));
    // The old file is unnamed now; letting go of it writes nothing.
    held.release();
    for (const char *s : kSides)
        QFile::remove(dbPath + QLatin1String(s));
    QFile::remove(markerOf(dbPath));
    syncFolder(dir);
    after(QStringLiteral("selesai"));
}

QSet<QString> &finished()
{
    static QSet<QString> paths;
    return paths;
}

QMutex &finishedLock()
{
    static QMutex m;
    return m;
}

void finishInterrupted(const QString &dbPath)
{
    {
        // Only a former process can have left anything: later opens of this one (a retry over
        // a damaged file while its restore is being checked) must not touch the restore's files.
        QMutexLocker lock(&finishedLock());
        if (finished().contains(dbPath))
            return;
        finished().insert(dbPath);
    }
    const QDir dir = QFileInfo(dbPath).dir();
    const QString marker = markerOf(dbPath);
    if (QFileInfo::exists(marker)) {
        QString staged;
        QString kept;
        QFile f(marker);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                if (line.startsWith("salinan="))
                    staged = QString::fromUtf8(line.mid(8));
                else if (line.startsWith("lama="))
                    kept = QString::fromUtf8(line.mid(5));
            }
            f.close();
        }
        const QString dbName = QFileInfo(dbPath).fileName();
        if (isOwnName(staged, dbName + QStringLiteral(".tmp-"))) {
            if (dir.exists(staged)) {
                // The new file never took the name: the shop is the old one, wholly.
                Console::line(QStringLiteral("Restore yang terputus dibatalkan; database lama tetap dipakai."));
                if (isOwnName(kept, keptPrefix(dbPath)))
                    QFile::remove(dir.filePath(kept));
            } else {
                // It did: nothing beside the name belongs to it yet.
                Console::line(QStringLiteral("Restore yang terputus diselesaikan."));
                for (const char *s : kSides)
                    QFile::remove(dbPath + QLatin1String(s));
            }
        }
        syncFolder(dir.path());
        QFile::remove(marker);
        syncFolder(dir.path());
    }
    const QStringList strays = dir.entryList({QFileInfo(dbPath).fileName() + QStringLiteral(".tmp-*"),
                                              keptPrefix(dbPath) + QStringLiteral("*.tmp-*")},
                                             QDir::Files | QDir::Hidden);
    for (const QString &s : strays) {
        Console::line(QStringLiteral("File sementara restore dihapus: ") + s);
        QFile::remove(dir.filePath(s));
    }
}

void forgetFinishedForTests()
{
    QMutexLocker lock(&finishedLock());
    finished().clear();
}

} // namespace RestoreSwap
