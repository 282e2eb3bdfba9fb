// The write-ahead log stays small while reads follow one another without a pause, and the
// file alone holds every commit once the program has started on it.
#include "core/database/database_helper.h"
#include "core/database/log_terbatas.h"
#include "core/database/penulis_latar.h"
#include "test_env.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

void storeSale(Database &d, int n, int noteLength)
{
    d.transaction([&] {
        const QString id = QStringLiteral("S%1").arg(n);
        d.execute(
            QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, nama_kasir, "
                           "total_item, total_qty, grand_total, bayar, kembalian, catatan, created_at, is_sync) "
                           "VALUES (?, 't', 'd', ?, '2026-12-15T10:00:00.000', 'Sari', 1, 1, 5000, 5000, 0, ?, "
                           "'2026-12-15T10:00:00.000', 0)"),
            {id, QStringLiteral("TRX-") + id, QString(noteLength, QLatin1Char('x'))});
    });
}

qint64 logSize(const QString &dbPath)
{
    return QFileInfo(dbPath + QStringLiteral("-wal")).size();
}

} // namespace

class TestLogBounded : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { LogTerbatas::setHalamanMaksUntukUji(0); }

    // A reader that starts its next read the moment its last one ends, as the screens and the
    // tills' requests do all day; sales go in meanwhile, through the background writer and
    // through the window's own connection (whose next sale, as at a till, comes after the
    // writer has had its turn). The log stays within a few times its limit, however much is
    // written.
    void logStaysBoundedUnderAReaderThatNeverPauses_data()
    {
        QTest::addColumn<bool>("throughWriter");
        QTest::newRow("background writer") << true;
        QTest::newRow("window's connection") << false;
    }
    void logStaysBoundedUnderAReaderThatNeverPauses()
    {
        QFETCH(bool, throughWriter);
        TestEnv env;
        constexpr int kLimitPages = 256;
        LogTerbatas::setHalamanMaksUntukUji(kLimitPages);
        const QString path = db().path();
        const qint64 pageSize = db().scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 limitBytes = kLimitPages * pageSize;

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            Database r;
            r.open(path, Database::Mode::ReadOnly);
            while (!stop.load()) {
                r.execute(QStringLiteral("BEGIN"));
                r.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi"));
                r.execute(QStringLiteral("COMMIT"));
                ++reads;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(reads.load() > 0, 30000);

        // Each sale is about a page and a half of the log; together many times the limit.
        constexpr int kNote = 5000;
        const int sales = int(8 * limitBytes / kNote);
        qint64 largest = 0;
        const int emptiedBefore = LogTerbatas::jumlahDikosongkan();
        for (int n = 0; n < sales; ++n) {
            if (throughWriter) {
                auto sale = [n](Database &w) { storeSale(w, n, kNote); };
                QCoro::waitFor(PenulisLatar::instance().tulis(sale));
            } else {
                storeSale(db(), n, kNote);
                QTRY_VERIFY_WITH_TIMEOUT(!LogTerbatas::adaYangMenunggu(), 30000);
            }
            largest = std::max(largest, logSize(path));
        }
        const int readsDuring = reads.load();
        stop = true;
        reader.join();

        QVERIFY(readsDuring > 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi")).toInt(), sales);
        // Written in all: 8 limits. The log holds the limit, what comes in while the writer gets
        // to its emptying and waits for the reader, and SQLite's own headroom.
        QVERIFY2(largest < 4 * limitBytes,
                 qPrintable(QStringLiteral("log grew to %1 bytes (limit %2)").arg(largest).arg(limitBytes)));
        QVERIFY(LogTerbatas::jumlahDikosongkan() > emptiedBefore);
    }

    // A run killed with its last commits only in the log: once the program has started on
    // the file again, a copy of the file alone holds them all.
    void fileAloneIsWholeOnceStarted()
    {
        TestEnv env;
        const QString path = db().path();
        DatabaseHelper::instance().close();
        const QString killed = env.path(QStringLiteral("mati"));
        QVERIFY(QDir().mkpath(killed));
        {
            Database run;
            run.open(path);
            DatabaseHelper::configure(run);
            sqlite3_wal_hook(run.handle(), nullptr, nullptr);
            for (int n = 0; n < 20; ++n)
                storeSale(run, n, 100);
            // What a kill leaves on disk: the file and its log as they are now.
            QVERIFY(QFile::copy(path, killed + QStringLiteral("/db")));
            QVERIFY(QFile::copy(path + QStringLiteral("-wal"), killed + QStringLiteral("/db-wal")));
        }
        QVERIFY(QFile::remove(path));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QVERIFY(QFile::copy(killed + QStringLiteral("/db"), path));
        QVERIFY(QFile::copy(killed + QStringLiteral("/db-wal"), path + QStringLiteral("-wal")));

        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi")).toInt(), 20);
        // The owner copies "the database file" while the program runs.
        const QString copy = env.path(QStringLiteral("salinan.db"));
        QVERIFY(QFile::copy(path, copy));
        Database alone;
        alone.open(copy);
        QCOMPARE(alone.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi")).toInt(), 20);
    }
};

QTEST_GUILESS_MAIN(TestLogBounded)
#include "test_log_bounded.moc"
