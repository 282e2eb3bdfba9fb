// The change notice: what each commit of any writing connection changed, told once per turn of
// the window's event loop, on the window's thread.
#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/penulis_latar.h"
#include "test_env.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

Database &db()
{
    // Every helper and test here writes through this one helper connection, so its commits are the
    // ones the notice reports.
    return DatabaseHelper::instance().database();
}

void barang(const QString &id, double stok)
{
    // The id doubles as kode_item and nama_barang; tenant, device and unit are fixed, which fills
    // every NOT NULL column of table_barang.
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok) VALUES (?, 'T', 'D', ?, ?, 'PCS', ?)"),
                 {id, id, id, stok});
}

qint64 rowid(const QString &id)
{
    // The notice names changed rows by SQLite rowid, not by the text id, so expected row sets are
    // built by looking the rowid up.
    return db().scalar(QStringLiteral("SELECT rowid FROM table_barang WHERE id = ?"), {id}).toLongLong();
}

// The notices told from now until the next turns of the event loop have run.
struct Penerima {
    QList<PerubahanTabel> diterima;
    // Kept at the same index as diterima: the thread each notice's lambda ran on.
    QList<QThread *> diThread;
    QMetaObject::Connection c;
    Penerima()
    {
        // With no context object Qt calls the lambda directly on the emitting thread, so diThread
        // records where the signal was emitted.
        c = QObject::connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah,
                             [this](const PerubahanTabel &p) {
                                 diterima << p;
                                 diThread << QThread::currentThread();
                             });
    }
    // Disconnected before the lists go away, since the lambda captures this.
    ~Penerima() { QObject::disconnect(c); }
};

} // namespace

class TestChangeNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commitsOfOneTurnMakeOneNotice();
    void rolledBackWritesTellNothing();
    void aTableEmptiedWholeIsTold();
    void theBackgroundWriterIsHeardOnTheWindowsThread();
};

void TestChangeNotice::commitsOfOneTurnMakeOneNotice()
{
    TestEnv env;
    barang("A", 1);
    // Lets the seed insert's own notice go out before the receiver exists, so it is not counted.
    QCoreApplication::processEvents();
    Penerima p;
    db().execute(QStringLiteral("UPDATE table_barang SET stok = 2 WHERE id = 'A'"));
    // Two commits in one turn, the autocommit UPDATE above and this transaction; the test expects
    // them merged into one notice.
    db().transaction([] {
        barang("B", 5);
        // table_member has no rows here, so this UPDATE changes none.
        db().execute(QStringLiteral("UPDATE table_member SET poin_member = 1"));
    });
    QVERIFY(p.diterima.isEmpty()); // told after the commits, from a later turn
    // QTRY_COMPARE keeps running the event loop until the count is 1 or it times out.
    QTRY_COMPARE(p.diterima.size(), 1);
    const PerubahanTabel &n = p.diterima.first();
    QVERIFY(!n.semua);
    QCOMPARE(n.tabel, QSet<QString>{QStringLiteral("table_barang")}); // no customer row moved
    // A was updated and B inserted: both rowids land in one set under the one table.
    QCOMPARE(n.baris.value(QStringLiteral("table_barang")), (QSet<qint64>{rowid("A"), rowid("B")}));
    QVERIFY(n.menyentuh({QStringLiteral("table_member"), QStringLiteral("table_barang")}));
    QVERIFY(!n.menyentuh({QStringLiteral("table_member")}));
}

void TestChangeNotice::rolledBackWritesTellNothing()
{
    TestEnv env;
    barang("A", 1);
    QCoreApplication::processEvents();
    Penerima p;
    // The throw makes transaction roll the UPDATE back, and the exception still comes out to the
    // check.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db().transaction([] {
        db().execute(QStringLiteral("UPDATE table_barang SET stok = 9"));
        throw std::runtime_error("batal");
    }));
    // A later commit gives the test something to wait for; had the rolled-back UPDATE been told,
    // the first notice would name table_barang.
    db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = 'Toko'"));
    QTRY_COMPARE(p.diterima.size(), 1);
    QCOMPARE(p.diterima.first().tabel, QSet<QString>{QStringLiteral("table_pengaturan")});
}

void TestChangeNotice::aTableEmptiedWholeIsTold()
{
    TestEnv env;
    barang("A", 1);
    barang("B", 1);
    QCoreApplication::processEvents();
    Penerima p;
    db().execute(QStringLiteral("DELETE FROM table_barang"));
    QTRY_COMPARE(p.diterima.size(), 1);
    // Only menyentuh is checked, so this holds whether the notice lists the deleted rows or marks
    // the table as a whole.
    QVERIFY(p.diterima.first().menyentuh({QStringLiteral("table_barang")}));
}

void TestChangeNotice::theBackgroundWriterIsHeardOnTheWindowsThread()
{
    TestEnv env;
    barang("A", 1);
    QCoreApplication::processEvents();
    Penerima p;
    auto kerja = [](Database &d) {
        return d.execute(QStringLiteral("UPDATE table_barang SET stok = 7 WHERE id = 'A'"));
    };
    // waitFor blocks until the background write finishes; the result is the changed-row count
    // kerja returns.
    QCOMPARE(QCoro::waitFor(PenulisLatar::instance().tulis(kerja)), 1);
    QTRY_COMPARE(p.diterima.size(), 1);
    // The commit ran on the background writer's connection, yet the signal was emitted on the
    // application's main thread.
    QCOMPARE(p.diThread.first(), QCoreApplication::instance()->thread());
    QCOMPARE(p.diterima.first().baris.value(QStringLiteral("table_barang")), QSet<qint64>{rowid("A")});
}

QTEST_GUILESS_MAIN(TestChangeNotice)
#include "test_change_notice.moc"
