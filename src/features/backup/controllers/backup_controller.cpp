#include "features/backup/controllers/backup_controller.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/restore_swap.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/backup/controllers/backup_file_check.h"
#include "core/security/pin_hash.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/snackbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
#include <exception>
#include <filesystem>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

namespace {

std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

std::function<void(const QString &)> &faultHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void fault(const QString &step)
{
    if (faultHook())
        faultHook()(step);
}

class StepError : public std::runtime_error {
public:
    StepError(const QString &message, int rc = SQLITE_ERROR) : std::runtime_error(message.toStdString()), m_rc(rc) {}
    int rc() const { return m_rc; }

private:
    int m_rc;
};

// The chosen file is not a database of this program.
class NotABackup : public std::runtime_error {
public:
    explicit NotABackup(const QString &why) : std::runtime_error(why.toStdString()) {}
};

struct Connection {
    sqlite3 *db = nullptr;
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    void open(const QString &path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw StepError(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
    void closeChecked()
    {
        const int rc = sqlite3_close(db);
        if (rc != SQLITE_OK)
            throw StepError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
        db = nullptr;
    }
};

// Copies every page of src's main database into a new file at destPath as one consistent
// snapshot (SQLite's online backup), so a write running elsewhere can never tear the copy.
void copyPages(sqlite3 *src, const QString &destPath)
{
    Connection dest;
    dest.open(destPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *backup = sqlite3_backup_init(dest.db, "main", src, "main");
    if (!backup)
        throw StepError(QString::fromUtf8(sqlite3_errmsg(dest.db)), sqlite3_errcode(dest.db));
    int rc = SQLITE_OK;
    int waits = 0;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_DONE || (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED))
            break;
        // Another connection holds the file for its commit: wait a little, as a busy timeout would.
        if (rc != SQLITE_OK && ++waits > 40)
            break;
        if (rc != SQLITE_OK)
            sqlite3_sleep(25);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw StepError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    dest.closeChecked();
}

std::filesystem::path fsPath(const QString &p)
{
    const QByteArray u8 = p.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(u8.constData()), size_t(u8.size())));
}

// Puts `from` in place of `to` in one step: `to` is then either the old file or the whole new one.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw StepError(QString::fromLocal8Bit(ec.message().c_str()));
}

QString tempBeside(const QString &path)
{
    return path + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void removeQuietly(const QString &path)
{
    if (path.isEmpty())
        return;
    for (const QString &p :
         {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFile::exists(p))
            QFile::remove(p);
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool hasSqliteHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("SQLite format 3\0", 16);
    return f.read(16) == magic;
}

std::function<std::optional<QString>()> &pinPrompt()
{
    static std::function<std::optional<QString>()> prompt;
    return prompt;
}

bool isWalFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && (head[18] == 2 || head[19] == 2);
}

// Reads the chosen file into `rebuilt`, a new file made from the program's own statements,
// which is then the very file that replaces the database. The chosen file is only ever read:
// a file with nothing beside it is read where it lies (one in WAL mode without taking a lock,
// which would make its -shm beside it); one with a -wal (which holds part of its data) or a
// -journal is first copied beside the database with it, and that copy is gone when this
// returns. `progress` (0..1) answering false stops it: the result is then cancelled.
BackupFileCheck::Result stageRestoreCopy(const QString &chosen, const QString &rebuilt,
                                         const std::function<bool(double)> &progress = {})
{
    if (!QFileInfo(chosen).isFile())
        throw StepError(QStringLiteral("File tidak ditemukan: ") + chosen);
    if (!hasSqliteHeader(chosen))
        throw NotABackup(QStringLiteral("File cadangan bukan database aplikasi ini."));
    const auto go = [&](double f) { return !progress || progress(f); };
    struct Staged {
        QString path;
        ~Staged() { removeQuietly(path); }
    } staged;
    BackupFileCheck::Source source{chosen, true, isWalFile(chosen)};
    const QString wal = chosen + QStringLiteral("-wal");
    const bool hasWal = QFileInfo(wal).isFile();
    double copyShare = 0;
    if (hasWal || QFileInfo::exists(chosen + QStringLiteral("-journal"))) {
        staged.path = tempBeside(rebuilt);
        copyShare = 0.3;
        const double size = double(QFileInfo(chosen).size() + (hasWal ? QFileInfo(wal).size() : 0)) + 1;
        bool started = false;
        const auto copied = [&](qint64 before) {
            return [&, before](qint64 n) {
                if (!started) {
                    started = true;
                    fault(QStringLiteral("menyalin"));
                }
                return go(copyShare * double(before + n) / size);
            };
        };
        try {
            if (!RestoreSwap::copyDurably(chosen, staged.path, copied(0)))
                return {{}, true, {}};
            if (hasWal && !RestoreSwap::copyDurably(wal, staged.path + QStringLiteral("-wal"),
                                                    copied(QFileInfo(chosen).size())))
                return {{}, true, {}};
        } catch (const std::runtime_error &) {
            throw StepError(QStringLiteral("File cadangan tidak dapat disalin."));
        }
        source = {staged.path, false, false};
    }
    fault(QStringLiteral("salin"));
    bool halfway = false;
    const auto checking = [&](double f) {
        if (!halfway && f >= 0.5) {
            halfway = true;
            fault(QStringLiteral("separuh"));
        }
        return go(copyShare + (1 - copyShare) * f);
    };
    BackupFileCheck::Result checked = BackupFileCheck::rebuild(
        source, rebuilt, checking, [](const QString &step) { fault(QStringLiteral("salin-") + step); });
    if (checked.cancelled)
        return checked;
    if (!checked.rejected.isEmpty())
        throw NotABackup(checked.rejected);
    for (const char *side : {"-wal", "-shm", "-journal"})
        if (QFile::exists(rebuilt + QLatin1String(side)))
            throw StepError(QStringLiteral("Salinan file cadangan tidak lengkap."));
    return checked;
}

void exitAfterRestore()
{
    if (exitHandler())
        exitHandler()(0);
    else
        QCoreApplication::exit(0);
}


} // namespace

BackupController::BackupController(QObject *parent) : QObject(parent)
{
}

QString BackupController::getDbPath()
{
    return DatabaseHelper::instance().filePath();
}

QString BackupController::suggestedBackupName(const QDateTime &at)
{
    return QStringLiteral("Backup_Tendrel_") + at.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
}

QString BackupController::checkBackupFile(const QString &path)
{
    BackupFileCheck::prepare();
    const QString temp = tempBeside(getDbPath());
    QString why;
    try {
        stageRestoreCopy(path, temp);
    } catch (const std::exception &e) {
        why = Teks::pesanDari(e);
    }
    removeQuietly(temp);
    return why;
}

void BackupController::setPinPrompt(std::function<std::optional<QString>()> prompt)
{
    pinPrompt() = std::move(prompt);
}

void BackupController::setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

void BackupController::setFaultHook(std::function<void(const QString &)> hook)
{
    faultHook() = std::move(hook);
}

QCoro::Task<> BackupController::backupDatabase()
{
    QString temp;
    try {
        const QString dbPath = getDbPath();
        if (!QFileInfo::exists(dbPath)) {
            Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("File database tidak ditemukan di: ") + dbPath,
                           Tone::Red, 4000);
            co_return;
        }
        const QString target = Dialogs::saveFile(QStringLiteral("Simpan File Backup Database"),
                                                 suggestedBackupName(Clock::now()), {QStringLiteral("db")});
        if (target.isEmpty())
            co_return;
        // Replacing the open file would leave the program writing into a deleted one.
        if (sameFile(target, dbPath))
            throw StepError(QStringLiteral("File tujuan adalah database yang sedang dipakai."));

        temp = tempBeside(target);
        // The log's commits go into the file and the pages are copied on a worker, through a
        // connection of its own: the window keeps turning and the tills' sales go on meanwhile.
        const auto salin = [dbPath, temp] {
            Database source;
            source.open(dbPath);
            DatabaseHelper::checkpointQuietly(source);
            copyPages(source.handle(), temp);
        };
        {
            ProgressScope progress(QStringLiteral("Mencadangkan database…"));
            co_await offThread(salin);
        }
        fault(QStringLiteral("salin"));
        replaceFile(temp, target);
        temp.clear();
        Snackbar::show(QStringLiteral("Berhasil!"),
                       QStringLiteral("Database aman. Berhasil dicadangkan ke:\n") + target, Tone::Green, 5000);
    } catch (const std::exception &e) {
        removeQuietly(temp);
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal melakukan backup: ") + Teks::pesanDari(e),
                       Tone::Red);
    } catch (...) {
        removeQuietly(temp);
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal melakukan backup: kesalahan tidak dikenal"),
                       Tone::Red);
    }
}

QString BackupController::keptCopyName(const QDateTime &at)
{
    return QStringLiteral("lumbra_universal_v2_sebelum_restore_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".db");
}

QCoro::Task<BackupController::Staged> BackupController::stageRestore(QString chosen)
{
    BackupFileCheck::prepare();
    Staged staged;
    staged.temp = tempBeside(getDbPath());
    // The worker reads Batal and hands its figure to the window's thread, which shows it only
    // while this staging's dialog is up.
    struct Jalan {
        std::atomic<bool> batal{false};
        std::atomic<int> persen{-1};
        bool selesai = false;
    };
    const auto jalan = std::make_shared<Jalan>();
    try {
        const QString temp = staged.temp;
        const auto periksa = [chosen, temp, jalan] {
            const auto progress = [jalan](double f) {
                const int p = std::clamp(int(f * 100), 0, 100);
                if (jalan->persen.exchange(p) != p)
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [jalan, p] {
                            if (!jalan->selesai)
                                Dialogs::progressPercent(p);
                        },
                        Qt::QueuedConnection);
                return !jalan->batal.load();
            };
            return stageRestoreCopy(chosen, temp, progress);
        };
        ProgressScope progress(QStringLiteral("Memeriksa file cadangan…"), [jalan] { jalan->batal = true; });
        const BackupFileCheck::Result checked = co_await offThread(periksa);
        jalan->selesai = true;
        staged.owners = checked.owners;
        if (checked.cancelled) {
            Console::line(QStringLiteral("Restore dibatalkan saat memeriksa file cadangan."));
            removeQuietly(staged.temp);
            staged.temp.clear();
            staged.cancelled = true;
        }
    } catch (const NotABackup &e) {
        jalan->selesai = true;
        Console::line(QStringLiteral("Restore ditolak (") + chosen + QStringLiteral("): ") + Teks::pesanDari(e));
        removeQuietly(staged.temp);
        staged.temp.clear();
        staged.rejected = Teks::pesanDari(e);
    } catch (...) {
        jalan->selesai = true;
        removeQuietly(staged.temp);
        throw;
    }
    co_return staged;
}

void BackupController::discardStaged(const QString &temp)
{
    removeQuietly(temp);
}

QCoro::Task<QString> BackupController::replaceWithStaged(QString temp)
{
    DatabaseHelper &helper = DatabaseHelper::instance();
    const QString dbPath = getDbPath();
    const QString kept =
        QFileInfo::exists(dbPath) ? QFileInfo(dbPath).dir().filePath(keptCopyName(Clock::now())) : QString();

    // From here on the file is about to be replaced: nothing may write to it (a sale written
    // now would vanish with the old file), and nothing reopens it until the process ends.
    helper.lockForRestore();
    try {
        // Copying the old file takes seconds for a year-long shop: a worker does it, holding the
        // old file through a connection of its own until the new one has its name.
        const auto ganti = [dbPath, kept, temp] {
            RestoreSwap::swap(dbPath, temp, kept, [](const QString &step) { fault(step); });
        };
        ProgressScope progress(QStringLiteral("Memulihkan…"));
        co_await offThread(ganti);
    } catch (...) {
        // The old file is still in place: the next use opens it again.
        helper.cancelRestoreLock();
        throw;
    }
    co_return kept;
}

void BackupController::showKeptCopy(const QString &kept)
{
    if (kept.isEmpty())
        return;
    SnackMessage m;
    m.title = QStringLiteral("Data Lama Disimpan");
    m.message = QStringLiteral("Salinan database sebelum restore: ") + QDir::toNativeSeparators(kept);
    m.tone = Tone::Green;
    m.textColor = Qt::white;
    m.durationMs = 8000;
    Snackbar::show(m);
}

QCoro::Task<> BackupController::restoreDatabase()
{
    if (!OwnerAccess::pastikan(QStringLiteral("Restore database")))
        co_return;
    co_await restoreChecked({});
}

QString BackupController::keptCopyText(const QString &kept)
{
    if (kept.isEmpty())
        return {};
    return QStringLiteral("\n\nData lama disimpan sebagai:\n") + QDir::toNativeSeparators(kept);
}

QCoro::Task<> BackupController::restoreDatabaseRusak()
{
    // The database cannot be read, so the owner proves themselves with a PIN the chosen file
    // holds, counted against that owner's account like every other PIN typed on this PC.
    const std::function<QCoro::Task<bool>(const Staged &)> vouch = [](const Staged &staged) -> QCoro::Task<bool> {
        QStringList akun;
        for (const BackupFileCheck::OwnerPin &o : staged.owners)
            akun << o.id;
        if (const int tunggu = PinThrottle::sisaDetik(akun); tunggu > 0) {
            Snackbar::show(QStringLiteral("Akses Ditolak 🔒"), PinThrottle::pesanTunggu(tunggu), Tone::Red);
            co_return false;
        }
        const std::optional<QString> pin = pinPrompt() ? pinPrompt()() : std::nullopt;
        if (!pin)
            co_return false;
        // Each stored PIN takes its hashing rounds: checked off the window's thread.
        const auto periksa = [p = pin->trimmed(), owners = staged.owners]() -> QString {
            for (const BackupFileCheck::OwnerPin &o : owners)
                if (PinHash::verify(p, o.pin))
                    return o.id;
            return {};
        };
        const QString benar = co_await offThread(periksa);
        if (benar.isEmpty()) {
            const int tunggu = PinThrottle::catatSalah(akun);
            Snackbar::show(QStringLiteral("PIN Owner Salah"),
                           tunggu > 0 ? PinThrottle::pesanTunggu(tunggu)
                                      : QStringLiteral("PIN bukan PIN Owner di file cadangan ini. Tidak ada data "
                                                       "yang diubah."),
                           Tone::Red);
            co_return false;
        }
        PinThrottle::catatBenar(benar);
        co_return true;
    };
    co_await restoreChecked(vouch);
}

QCoro::Task<> BackupController::restoreChecked(std::function<QCoro::Task<bool>(const Staged &)> vouch)
{
    QString temp;
    QString kept;
    const auto gagal = [&temp](const QString &why) {
        removeQuietly(temp);
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memulihkan database: ") + why, Tone::Red);
    };
    try {
        const QString chosen = Dialogs::openFile(QStringLiteral("Pilih File Backup Database"), {QStringLiteral("db")});
        if (chosen.isEmpty())
            co_return;
        const Staged staged = co_await stageRestore(chosen);
        if (staged.cancelled)
            co_return;
        if (!staged.rejected.isEmpty()) {
            gagal(staged.rejected);
            co_return;
        }
        temp = staged.temp;
        if (vouch && !co_await vouch(staged)) {
            removeQuietly(temp);
            co_return;
        }
        const bool yes = Dialogs::confirm(
            QStringLiteral("Peringatan Restore!"),
            QStringLiteral("Seluruh data saat ini akan ditimpa dengan data dari file backup. Anda yakin ingin "
                           "melanjutkan?"),
            QStringLiteral("Ya, Restore"), QStringLiteral("Batal"), true);
        if (!yes) {
            removeQuietly(temp);
            co_return;
        }
        kept = co_await replaceWithStaged(temp);
        temp.clear();
    } catch (const std::exception &e) {
        gagal(Teks::pesanDari(e));
        co_return;
    } catch (...) {
        gagal(QStringLiteral("kesalahan tidak dikenal"));
        co_return;
    }
    showKeptCopy(kept);
    Dialogs::message(QStringLiteral("Restore Berhasil"),
                     QStringLiteral("Database berhasil dipulihkan. Aplikasi akan ditutup, silakan buka ulang.") +
                         keptCopyText(kept),
                     QStringLiteral("Tutup Aplikasi"));
    exitAfterRestore();
}
