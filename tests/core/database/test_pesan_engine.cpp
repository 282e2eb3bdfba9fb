/*
 * Checks that PesanEngine::alasan turns a DbError, made from an engine detail text and a SQLite
 * result code, into a short reason for the user. Rows that share a result code are told apart by
 * their detail text. The engine's detail is expected in the console only when the code is nonzero.
 * The last test raises a real foreign-key failure through the database and expects the same reason
 * the table gives for the constraint text.
 */
#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "test_env.h"

#include <QtTest>
#include <sqlite3.h>

class TestPesanEngine : public QObject {
    Q_OBJECT
private slots:
    void reasons_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // The foreign-key, unique and not-null rows all carry SQLITE_CONSTRAINT, so only the
        // detail text can choose among their reasons.
        QTest::newRow("foreign key") << "FOREIGN KEY constraint failed (DELETE FROM table_barang WHERE id = ?)"
                                     << SQLITE_CONSTRAINT << "data ini masih dipakai oleh data lain";
        QTest::newRow("unique") << "UNIQUE constraint failed: table_barang.id (INSERT INTO …)" << SQLITE_CONSTRAINT
                                << "data yang sama sudah tersimpan";
        QTest::newRow("not null") << "NOT NULL constraint failed: table_member.no_wa" << SQLITE_CONSTRAINT
                                  << "ada data wajib yang kosong";
        // The missing-table row and the syntax-error row both carry SQLITE_ERROR but expect
        // different reasons, again chosen by the detail text.
        QTest::newRow("missing table") << "no such table: table_shift" << SQLITE_ERROR
                                       << "susunan database tidak sesuai versi aplikasi";
        QTest::newRow("locked") << "database is locked" << SQLITE_BUSY << "database sedang dipakai, coba lagi sebentar";
        QTest::newRow("disk full") << "database or disk is full" << SQLITE_FULL << "penyimpanan komputer penuh";
        // An extended code keeps its primary code in the low byte: 10 | (3 << 8) = 778, and 778 &
        // 0xFF = 10, so the plain I/O reason is expected.
        QTest::newRow("extended io code")
            << "disk I/O error" << (SQLITE_IOERR | (3 << 8)) << "file database tidak dapat dibaca atau ditulis";
        QTest::newRow("other engine text")
            << "near \"SELEC\": syntax error" << SQLITE_ERROR << "perintah database gagal";
        // The program's own messages are Indonesian already.
        QTest::newRow("own message") << "Data member tidak ditemukan" << 0 << "Data member tidak ditemukan";
    }
    void reasons()
    {
        QFETCH(QString, detail);
        QFETCH(int, code);
        // A fresh TestEnv for each row, so the console check sees only this row's output.
        TestEnv env;
        QTEST(PesanEngine::alasan(DbError(detail, code)), "reason");
        // The engine's own text is kept for whoever looks into it, in the console only.
        QCOMPARE(env.console.contains(QStringLiteral("Detail kesalahan database: ") + detail), code != 0);
    }

    // A real failure from SQLite reaches the user as the short reason.
    void realForeignKeyFailure()
    {
        TestEnv env;
        Database &db = DatabaseHelper::instance().database();
        // The delete below is expected to throw, so the test needs the connection to enforce
        // REFERENCES.
        db.execute("CREATE TABLE induk (id TEXT PRIMARY KEY)");
        db.execute("CREATE TABLE anak (id TEXT, induk TEXT REFERENCES induk (id))");
        db.execute("INSERT INTO induk VALUES ('a')");
        db.execute("INSERT INTO anak VALUES ('x', 'a')");
        try {
            db.execute("DELETE FROM induk WHERE id = ?", {QStringLiteral("a")});
            QFAIL("the delete went through");
        } catch (const DbError &e) {
            QCOMPARE(PesanEngine::alasan(e), QStringLiteral("data ini masih dipakai oleh data lain"));
        }
    }
};

// No widgets are used, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestPesanEngine)
#include "test_pesan_engine.moc"
