// Every acknowledged sale survives the end of the process at any point, and a power cut at any
// file operation of a commit: the file the program opens afterwards is a whole database that
// holds every sale whose commit had returned, and no half of any other.
#include "core/database/database_helper.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRandomGenerator>
#include <QtTest>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLinesPerSale = 3;

// One sale as the till stores it: the header and its lines in one transaction. The note makes
// some sales span several pages, so a commit writes more than one page.
void storeSale(Database &db, qint64 nomor, int panjangCatatan)
{
    const QString id = QStringLiteral("S%1").arg(nomor);
    const QString now = QStringLiteral("2026-12-16T10:00:00.000");
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                  "total_item, total_qty, grand_total, bayar, kembalian, catatan, created_at) "
                                  "VALUES (?, 'T', 'D', ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                   {id, QStringLiteral("INV-%1").arg(nomor), now, kLinesPerSale, kLinesPerSale, 3000.0, 3000.0,
                    QString(panjangCatatan, QLatin1Char('x')), now});
        for (int i = 0; i < kLinesPerSale; ++i)
            db.execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                      "id_barang, qty, satuan, harga_jual, subtotal, created_at) "
                                      "VALUES (?, 'T', 'D', ?, 'B1', 1, 'PCS', 1000, 1000, ?)"),
                       {QStringLiteral("%1-%2").arg(id).arg(i), id, now});
    });
}

// Opens the file the way the program does and checks it: whole, every sale with all its lines,
// and every acknowledged sale there. Gives the acknowledged sales that are missing.
QStringList checkOpened(const QSet<QString> &acknowledged, QString *fault)
{
    QStringList missing;
    try {
        Database &db = DatabaseHelper::instance().database();
        const QString integrity = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (integrity != QLatin1String("ok"))
            *fault = QStringLiteral("integrity_check: ") + integrity;
        const RowSet halves = db.select(
            QStringLiteral("SELECT t.id, COUNT(d.id) FROM table_transaksi t LEFT JOIN table_detail_transaksi d "
                           "ON d.id_transaksi = t.id GROUP BY t.id HAVING COUNT(d.id) <> ?"),
            {kLinesPerSale});
        if (!halves.empty())
            *fault = QStringLiteral("a sale without all its lines: ") + halves.value(0, 0).toString();
        const qint64 orphans = db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_detail_transaksi d WHERE NOT "
                                                        "EXISTS (SELECT 1 FROM table_transaksi t WHERE t.id = "
                                                        "d.id_transaksi)"))
                                   .toLongLong();
        if (orphans)
            *fault = QStringLiteral("lines without their sale");
        QSet<QString> present;
        db.forEachRow(QStringLiteral("SELECT id FROM table_transaksi"), {},
                      [&](sqlite3_stmt *st) { present.insert(Database::columnValue(st, 0).toString()); });
        for (const QString &id : acknowledged)
            if (!present.contains(id))
                missing << id;
        DatabaseHelper::instance().close();
    } catch (const std::exception &e) {
        *fault = QStringLiteral("open: ") + QString::fromUtf8(e.what());
        if (DatabaseHelper::instance().isOpen())
            DatabaseHelper::instance().close();
    }
    missing.sort();
    return missing;
}

// ---- A recording file system: every write, truncation, sync and deletion of the database,
// its log and its journal, in order, passed through to the real one.

struct Op {
    enum Kind { Write, Truncate, Sync, Delete } kind;
    QString file;
    qint64 offset = 0; // Write: where; Truncate: the new size
    QByteArray data;
    bool dirSync = false; // Delete: the directory was synced after it
};

struct Recorder {
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs vfs{};
    std::vector<Op> ops;
    bool recording = false;
};
Recorder g_rec;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real;
    QString name;
    bool recorded;
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f)->real;
}

void record(sqlite3_file *f, Op op)
{
    auto *s = reinterpret_cast<ShimFile *>(f);
    if (!s->recorded || !g_rec.recording)
        return;
    op.file = s->name;
    g_rec.ops.push_back(std::move(op));
}

int shimClose(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    reinterpret_cast<ShimFile *>(f)->name.~QString();
    return rc;
}
int shimRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, n, off);
}
int shimWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    const int rc = realOf(f)->pMethods->xWrite(realOf(f), buf, n, off);
    if (rc == SQLITE_OK)
        record(f, {Op::Write, {}, off, QByteArray(static_cast<const char *>(buf), n)});
    return rc;
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    const int rc = realOf(f)->pMethods->xTruncate(realOf(f), size);
    if (rc == SQLITE_OK)
        record(f, {Op::Truncate, {}, size, {}});
    return rc;
}
int shimSync(sqlite3_file *f, int flags)
{
    const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
    if (rc == SQLITE_OK)
        record(f, {Op::Sync, {}, 0, {}});
    return rc;
}
int shimFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int shimLock(sqlite3_file *f, int l)
{
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
int shimUnlock(sqlite3_file *f, int l)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
int shimCheckReserved(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int shimDevice(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int shimShmMap(sqlite3_file *f, int pg, int sz, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), pg, sz, extend, out);
}
int shimShmLock(sqlite3_file *f, int off, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), off, n, flags);
}
void shimShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int shimShmUnmap(sqlite3_file *f, int del)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), del);
}
int shimFetch(sqlite3_file *, sqlite3_int64, int, void **out)
{
    *out = nullptr; // every read goes through xRead
    return SQLITE_OK;
}
int shimUnfetch(sqlite3_file *, sqlite3_int64, void *)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kShimMethods = {
    3,           shimClose,      shimRead,         shimWrite,       shimTruncate, shimSync,
    shimFileSize, shimLock,      shimUnlock,       shimCheckReserved, shimFileControl, shimSectorSize,
    shimDevice,  shimShmMap,     shimShmLock,      shimShmBarrier,  shimShmUnmap, shimFetch,
    shimUnfetch,
};

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *s = reinterpret_cast<ShimFile *>(f);
    s->real = reinterpret_cast<sqlite3_file *>(s + 1);
    s->real->pMethods = nullptr;
    f->pMethods = nullptr;
    const int rc = g_rec.real->xOpen(g_rec.real, name, s->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    new (&s->name) QString(name ? QFileInfo(QString::fromUtf8(name)).fileName() : QString());
    s->recorded = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL);
    f->pMethods = &kShimMethods;
    return SQLITE_OK;
}
int shimDelete(sqlite3_vfs *, const char *name, int dirSync)
{
    const int rc = g_rec.real->xDelete(g_rec.real, name, dirSync);
    const QString file = QFileInfo(QString::fromUtf8(name)).fileName();
    if (rc == SQLITE_OK && g_rec.recording && !file.endsWith(QLatin1String("-shm")))
        g_rec.ops.push_back({Op::Delete, file, 0, {}, dirSync != 0});
    return rc;
}
int shimAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_rec.real->xAccess(g_rec.real, name, flags, out);
}
int shimFullPath(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_rec.real->xFullPathname(g_rec.real, name, n, out);
}
int shimRandom(sqlite3_vfs *, int n, char *out)
{
    return g_rec.real->xRandomness(g_rec.real, n, out);
}
int shimSleep(sqlite3_vfs *, int us)
{
    return g_rec.real->xSleep(g_rec.real, us);
}
int shimTime(sqlite3_vfs *, double *out)
{
    return g_rec.real->xCurrentTime(g_rec.real, out);
}
int shimLastError(sqlite3_vfs *, int n, char *out)
{
    return g_rec.real->xGetLastError(g_rec.real, n, out);
}
int shimTime64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_rec.real->xCurrentTimeInt64(g_rec.real, out);
}

// While alive, every connection opened with the default file system is recorded.
struct Recording {
    Recording()
    {
        Database::startEngine();
        g_rec.real = sqlite3_vfs_find(nullptr);
        sqlite3_vfs &v = g_rec.vfs;
        v.iVersion = 2;
        v.szOsFile = int(sizeof(ShimFile)) + g_rec.real->szOsFile;
        v.mxPathname = g_rec.real->mxPathname;
        v.zName = "rekam";
        v.xOpen = shimOpen;
        v.xDelete = shimDelete;
        v.xAccess = shimAccess;
        v.xFullPathname = shimFullPath;
        v.xRandomness = shimRandom;
        v.xSleep = shimSleep;
        v.xCurrentTime = shimTime;
        v.xGetLastError = shimLastError;
        v.xCurrentTimeInt64 = shimTime64;
        g_rec.ops.clear();
        g_rec.recording = true;
        sqlite3_vfs_register(&v, 1);
    }
    ~Recording()
    {
        g_rec.recording = false;
        sqlite3_vfs_unregister(&g_rec.vfs);
        sqlite3_vfs_register(g_rec.real, 1);
    }
};

// ---- The disk a power cut leaves: per file, what its last sync made durable, plus (in the
// variants) some of the writes that had not been synced yet.

struct FileState {
    bool exists = false;
    QByteArray content;
};

void apply(FileState &st, const Op &op)
{
    switch (op.kind) {
    case Op::Write:
        if (!st.exists) {
            st.exists = true;
            st.content.clear();
        }
        if (st.content.size() < op.offset + op.data.size())
            st.content.resize(op.offset + op.data.size(), '\0');
        std::memcpy(st.content.data() + op.offset, op.data.constData(), size_t(op.data.size()));
        break;
    case Op::Truncate:
        st.content.resize(op.offset, '\0');
        break;
    case Op::Delete:
        st = FileState{};
        break;
    case Op::Sync:
        break;
    }
}

struct Disk {
    std::map<QString, FileState> durable;
    std::map<QString, std::vector<const Op *>> pending; // since the file's last sync
};

// The disk after the first `count` operations, with nothing unsynced kept.
Disk diskAfter(const std::map<QString, FileState> &start, const std::vector<Op> &ops, size_t count)
{
    Disk d;
    d.durable = start;
    for (size_t i = 0; i < count; ++i) {
        const Op &op = ops[i];
        std::vector<const Op *> &waiting = d.pending[op.file];
        if (op.kind == Op::Sync) {
            for (const Op *p : waiting)
                apply(d.durable[op.file], *p);
            waiting.clear();
        } else if (op.kind == Op::Delete && op.dirSync) {
            waiting.clear();
            d.durable[op.file] = FileState{};
        } else {
            waiting.push_back(&op);
        }
    }
    return d;
}

// Which unsynced operations a variant keeps, of `n` waiting for one file.
using Keep = std::function<bool(size_t index, size_t n)>;

struct Variant {
    const char *name;
    Keep keep;
};

const Variant kVariants[] = {
    {"unsynced dropped", [](size_t, size_t) { return false; }},
    {"first half of the unsynced kept", [](size_t i, size_t n) { return i < n / 2; }},
    {"all but the last unsynced kept", [](size_t i, size_t n) { return i + 1 < n; }},
    {"only the last unsynced kept", [](size_t i, size_t n) { return n > 1 && i + 1 == n; }},
    {"every unsynced kept", [](size_t, size_t) { return true; }},
};

void writeDisk(const Disk &d, const Keep &keep, const QString &dir)
{
    for (const char *side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(QDir(dir).filePath(QString::fromLatin1(DatabaseHelper::kFileName) + QLatin1String(side)));
    std::map<QString, FileState> files = d.durable;
    for (const auto &[name, waiting] : d.pending)
        for (size_t i = 0; i < waiting.size(); ++i)
            if (keep(i, waiting.size()))
                apply(files[name], *waiting[i]);
    for (const auto &[name, st] : files) {
        if (!st.exists)
            continue;
        QFile f(QDir(dir).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(st.content), st.content.size());
    }
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void acknowledgedSalesSurviveAKilledProcess();
    void acknowledgedSalesSurviveAPowerCut_data();
    void acknowledgedSalesSurviveAPowerCut();
};

// A child process stores sales one after the other and names each one on a pipe once its
// commit has returned; it is killed at some point of the stream, again and again.
void TestDurability::acknowledgedSalesSurviveAKilledProcess()
{
    TestEnv env;
    DatabaseHelper::instance().database();
    DatabaseHelper::instance().close();
    QRandomGenerator rng(36);
    QSet<QString> acknowledged;
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const int catatan = 50 + int(rng.bounded(6000));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(fds[0]);
            Database &db = DatabaseHelper::instance().database();
            for (qint64 n = qint64(round) * 100000;; ++n) {
                storeSale(db, n, catatan + int(n % 7) * 300);
                if (::write(fds[1], &n, sizeof n) != ssize_t(sizeof n))
                    ::_exit(1);
            }
        }
        ::close(fds[1]);
        // Killed after a few acknowledged sales, at some point inside the next commit.
        const int wanted = 1 + int(rng.bounded(25));
        int got = 0;
        qint64 n = 0;
        while (got < wanted && ::read(fds[0], &n, sizeof n) == ssize_t(sizeof n)) {
            acknowledged.insert(QStringLiteral("S%1").arg(n));
            ++got;
        }
        ::usleep(useconds_t(rng.bounded(3000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        while (::read(fds[0], &n, sizeof n) == ssize_t(sizeof n))
            acknowledged.insert(QStringLiteral("S%1").arg(n));
        ::close(fds[0]);

        QString fault;
        const QStringList missing = checkOpened(acknowledged, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + fault));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("round %1 lost: ").arg(round) + missing.join(',')));
    }
    QVERIFY(acknowledged.size() >= kRounds);
}

void TestDurability::acknowledgedSalesSurviveAPowerCut_data()
{
    QTest::addColumn<QString>("synchronous");
    QTest::addColumn<bool>("durable");
    // The program's own settings: nothing acknowledged is ever lost.
    QTest::newRow("program's settings") << QString() << true;
    // The log's NORMAL sync acknowledges a commit before it is on disk: the replay must catch
    // the loss, or it proves nothing.
    QTest::newRow("log with NORMAL sync") << QStringLiteral("NORMAL") << false;
}

// Records every file operation of the program opening its file, storing sales and closing,
// then builds each disk a power cut after any one of those operations can leave, and opens it.
void TestDurability::acknowledgedSalesSurviveAPowerCut()
{
    QFETCH(QString, synchronous);
    QFETCH(bool, durable);
    TestEnv env;
    const QString path = DatabaseHelper::instance().filePath();
    const QString dir = QFileInfo(path).path();
    {
        Database &db = DatabaseHelper::instance().database();
        for (int i = 0; i < 3; ++i)
            storeSale(db, 900 + i, 100);
        DatabaseHelper::instance().close();
    }
    QSet<QString> before;
    for (int i = 0; i < 3; ++i)
        before.insert(QStringLiteral("S%1").arg(900 + i));

    // The disk as it lies now, everything on it durable.
    std::map<QString, FileState> start;
    for (const char *side : {"", "-wal", "-journal"}) {
        const QString name = QString::fromLatin1(DatabaseHelper::kFileName) + QLatin1String(side);
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            start[name] = FileState{true, f.readAll()};
    }

    std::vector<std::pair<QString, size_t>> acks; // a sale and the operations done when it returned
    std::vector<Op> ops;
    {
        Recording rec;
        Database &db = DatabaseHelper::instance().database();
        if (!synchronous.isEmpty())
            db.execute(QStringLiteral("PRAGMA synchronous = ") + synchronous);
        for (int i = 0; i < 6; ++i) {
            storeSale(db, i, i % 2 ? 5000 : 200);
            acks.emplace_back(QStringLiteral("S%1").arg(i), g_rec.ops.size());
        }
        DatabaseHelper::instance().close();
        ops = std::move(g_rec.ops);
    }
    QVERIFY(ops.size() > 10);

    int lost = 0;
    int checked = 0;
    for (size_t cut = 0; cut <= ops.size(); ++cut) {
        const Disk disk = diskAfter(start, ops, cut);
        QSet<QString> acknowledged = before;
        for (const auto &[id, at] : acks)
            if (at <= cut)
                acknowledged.insert(id);
        for (const Variant &v : kVariants) {
            writeDisk(disk, v.keep, dir);
            QString fault;
            const QStringList missing = checkOpened(acknowledged, &fault);
            const QString where = QStringLiteral("cut after %1 of %2 operations, %3: ")
                                      .arg(cut)
                                      .arg(ops.size())
                                      .arg(QLatin1String(v.name));
            // Whatever the settings, a file is never left half written.
            QVERIFY2(fault.isEmpty(), qPrintable(where + fault));
            if (durable)
                QVERIFY2(missing.isEmpty(), qPrintable(where + QStringLiteral("lost ") + missing.join(',')));
            lost += missing.isEmpty() ? 0 : 1;
            ++checked;
        }
    }
    QVERIFY(checked > 50);
    if (!durable)
        QVERIFY2(lost > 0, "the replay found no lost commit where the settings lose them");
}

QTEST_GUILESS_MAIN(TestDurability)
#include "test_durability.moc"
