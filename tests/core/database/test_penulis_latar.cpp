// The background writer: writes run on its own connection off the window's thread, one after
// another in the order given; the window's connection sees each commit (its stamp moves); a
// failure comes back to the awaiting side; a lock that outlasts the busy wait is a busy error;
// a new opening of the file (another folder, a restore) is followed.
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "test_env.h"

#include <QCoroTask>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <optional>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Awaits `kerja` on the writer from a coroutine of its own and spins this thread's loop until
// it is answered; the failure, when it threw (or it was not answered), as its text.
template <class Kerja>
std::optional<QString> tulisDanTunggu(Kerja &kerja)
{
    bool selesai = false;
    std::optional<QString> gagal;
    [](Kerja &kerja, bool &selesai, std::optional<QString> &gagal) -> QCoro::Task<> {
        try {
            co_await PenulisLatar::instance().tulis(kerja);
        } catch (const std::exception &e) {
            gagal = QString::fromUtf8(e.what());
        }
        selesai = true;
    }(kerja, selesai, gagal);
    if (!QTest::qWaitFor([&] { return selesai; }, 20000))
        return QStringLiteral("tidak dijawab");
    return gagal;
}

} // namespace

class TestPenulisLatar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { PenulisLatar::instance().setBusyTimeoutMs(0); }

    void writesRunOffThisThreadInOrderAndAreSeen()
    {
        TestEnv env;
        db().execute(QStringLiteral("CREATE TABLE urutan (n INTEGER, benang INTEGER)"));
        const std::optional<DatabaseHelper::DataStamp> stamp = DatabaseHelper::instance().dataStamp();
        QVERIFY(stamp);
        const auto utama = quintptr(QThread::currentThreadId());
        int selesai = 0;
        QList<int> jawaban;
        for (int i = 0; i < 20; ++i) {
            auto kerja = [i, utama](Database &d) {
                d.execute(QStringLiteral("INSERT INTO urutan (n, benang) VALUES (?, ?)"),
                          {i, quintptr(QThread::currentThreadId()) == utama ? 1 : 0});
                return i;
            };
            [](decltype(kerja) kerja, int &selesai, QList<int> &jawaban) -> QCoro::Task<> {
                jawaban << co_await PenulisLatar::instance().tulis(kerja);
                ++selesai;
            }(kerja, selesai, jawaban);
        }
        QTRY_COMPARE_WITH_TIMEOUT(selesai, 20, 20000);
        QCOMPARE(jawaban.size(), 20);
        const RowSet rows = db().select(QStringLiteral("SELECT n, benang FROM urutan ORDER BY rowid"));
        QCOMPARE(int(rows.size()), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(rows.value(size_t(i), 0).toInt(), i); // in the order given
            QCOMPARE(rows.value(size_t(i), 1).toInt(), 0); // never on the window's thread
        }
        QVERIFY(!DatabaseHelper::instance().unchangedSince(stamp));
    }

    void aFailureRollsBackAndComesBack()
    {
        TestEnv env;
        db().execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        auto kerja = [](Database &d) {
            d.transaction([&] {
                d.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
                throw DbError(QStringLiteral("gagal di tengah"));
            });
        };
        const std::optional<QString> gagal = tulisDanTunggu(kerja);
        QCOMPARE(gagal, std::optional<QString>(QStringLiteral("gagal di tengah")));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }

    void aLockPastTheBusyWaitIsABusyError()
    {
        TestEnv env;
        db().execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        PenulisLatar::instance().setBusyTimeoutMs(200);
        db().execute(QStringLiteral("BEGIN IMMEDIATE")); // the window's own connection holds the lock
        std::atomic<bool> sibuk{false};
        auto kerja = [&sibuk](Database &d) {
            try {
                d.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
            } catch (const DbError &e) {
                sibuk = e.isBusy();
                throw;
            }
        };
        QVERIFY(tulisDanTunggu(kerja).has_value());
        db().execute(QStringLiteral("COMMIT"));
        QVERIFY(sibuk);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }

    void aNewOpeningIsFollowed()
    {
        QString pertama;
        {
            TestEnv env;
            auto kerja = [](Database &d) { d.execute(QStringLiteral("CREATE TABLE satu (n INTEGER)")); };
            QVERIFY(!tulisDanTunggu(kerja));
            pertama = db().path();
        }
        TestEnv env;
        QVERIFY(db().path() != pertama);
        auto kerja = [](Database &d) {
            d.execute(QStringLiteral("CREATE TABLE dua (n INTEGER)"));
            return d.path();
        };
        QString path;
        bool selesai = false;
        [](decltype(kerja) &kerja, QString &path, bool &selesai) -> QCoro::Task<> {
            path = co_await PenulisLatar::instance().tulis(kerja);
            selesai = true;
        }(kerja, path, selesai);
        QTRY_VERIFY_WITH_TIMEOUT(selesai, 20000);
        QCOMPARE(path, db().path());
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'satu'")).toInt(), 0);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'dua'")).toInt(), 1);
    }

    void aFileLockedForARestoreWritesNothing()
    {
        TestEnv env;
        db().execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        DatabaseHelper::instance().lockForRestore();
        auto kerja = [](Database &d) { d.execute(QStringLiteral("INSERT INTO t (n) VALUES (1)")); };
        const std::optional<QString> gagal = tulisDanTunggu(kerja);
        DatabaseHelper::instance().unlockAfterRestoreForTests();
        QVERIFY(gagal.has_value());
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPenulisLatar)
#include "test_penulis_latar.moc"
