// The wrapper's cost against raw SQLite C calls doing the same work, and the time to open a
// new database file and to upgrade a version-3 file.
#include "core/database/database_helper.h"
#include "core/database/sqlite_db.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "bench_sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// One temporary directory shared by every benchmark in the process, made on the first call; it is
// a function-local static, so it lasts until the process exits.
QTemporaryDir &tmp()
{
    static QTemporaryDir d;
    return d;
}

// Deletes any earlier database and its rollback journal at this name, so each benchmark creates
// its table in an empty file instead of failing on a table left by an earlier run.
QString freshPath(const char *name)
{
    const QString p = tmp().filePath(QString::fromLatin1(name));
    QFile::remove(p);
    QFile::remove(p + QStringLiteral("-journal"));
    return p;
}

// The wrapper and raw benchmarks share these statements, so the two sides prepare and run the same
// SQL and differ only in the calling layer.
const char *kCreate = "CREATE TABLE t (id TEXT PRIMARY KEY, nama TEXT NOT NULL, stok REAL, harga REAL)";
const char *kInsert = "INSERT INTO t (id, nama, stok, harga) VALUES (?, ?, ?, ?)";
// With stok set to i % 50, the bound 5.0 matches stok values 0 to 5, which is 6 of every 50 rows:
// 1,200 of the 10,000 rows that fillRaw writes.
const char *kSelect = "SELECT id, nama, stok, harga FROM t WHERE stok <= ? ORDER BY nama";
// Rows inserted per iteration; SetItemsProcessed multiplies the iteration count by this number to
// give a per-row rate.
constexpr int kRows = 1000;

void setupWrapper(Database &db, const QString &path)
{
    db.open(path);
    db.execute(QStringLiteral("PRAGMA synchronous = FULL"));
    db.execute(QString::fromLatin1(kCreate));
}

void BM_InsertWrapper(benchmark::State &state)
{
    Database db;
    setupWrapper(db, freshPath("w.db"));
    // n keeps counting across iterations, so every id stays unique under the PRIMARY KEY; if it
    // restarted at zero, the second iteration's inserts would hit constraint errors.
    int n = 0;
    for (auto _ : state) {
        // Each iteration is one transaction of kRows inserts with one commit, matching the BEGIN
        // IMMEDIATE ... COMMIT pair on the raw side.
        db.transaction([&] {
            for (int i = 0; i < kRows; ++i, ++n)
                db.execute(QString::fromLatin1(kInsert),
                           {QString::number(n), QStringLiteral("Barang %1").arg(n), double(n % 50), 1000.0 + n});
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertRaw(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(freshPath("r.db").toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    int n = 0;
    for (auto _ : state) {
        // Without an explicit transaction, each step would commit on its own and sync the file
        // once per row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i, ++n) {
            // Same conversions the wrapper must do: QString -> UTF-8.
            const QByteArray id = QString::number(n).toUtf8();
            const QByteArray nama = QStringLiteral("Barang %1").arg(n).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the QByteArrays can be destroyed at
            // the end of each pass; the copy is a cost the wrapper's binding also has to be
            // measured against.
            sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, nama.constData(), int(nama.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, double(n % 50));
            sqlite3_bind_double(st, 4, 1000.0 + n);
            sqlite3_step(st);
            // Reset lets the prepared statement run again; all four parameters are bound again on
            // the next pass.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Fills the select benchmarks' table with 10,000 rows in one transaction, outside any timed
// region, so both sides read identical data.
void fillRaw(sqlite3 *db)
{
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    for (int i = 0; i < 10000; ++i) {
        const QByteArray id = QByteArray::number(i);
        const QByteArray nama = "Barang " + QByteArray::number(i);
        // A length of -1 tells SQLite to read up to the terminating NUL.
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, nama.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, double(i % 50));
        sqlite3_bind_double(st, 4, 1000.0 + i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_SelectWrapper(benchmark::State &state)
{
    const QString path = freshPath("sw.db");
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        fillRaw(raw);
        sqlite3_close(raw);
    }
    Database db;
    db.open(path);
    size_t rows = 0;
    for (auto _ : state) {
        const RowSet rs = db.select(QString::fromLatin1(kSelect), {5.0});
        rows = rs.size();
        benchmark::DoNotOptimize(rs.rows.data());
    }
    // Reports the row count of the last query, which should be 1,200, as a check that both sides
    // return the same rows.
    state.counters["rows"] = double(rows);
}

void BM_SelectRaw(benchmark::State &state)
{
    const QString path = freshPath("sr.db");
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    fillRaw(db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    size_t rows = 0;
    for (auto _ : state) {
        // Same result shape as the wrapper: a vector of QVariant rows.
        std::vector<QVariantList> out;
        sqlite3_bind_double(st, 1, 5.0);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QVariantList r;
            r.reserve(4);
            r << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
              << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)))
              << sqlite3_column_double(st, 2) << sqlite3_column_double(st, 3);
            out.push_back(std::move(r));
        }
        // Resetting before the next iteration lets the statement run again from its first row with
        // the bound value.
        sqlite3_reset(st);
        rows = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}

void BM_OpenNewFile(benchmark::State &state)
{
    Console::setCapture({});
    for (auto _ : state) {
        state.PauseTiming();
        // The directory lives until the end of the iteration body, so close() runs before it is
        // removed.
        QTemporaryDir dir;
        Paths::setRoot(dir.path());
        state.ResumeTiming();
        // The helper is pointed at an empty root, so this call opens and sets up a new file;
        // close() makes the next iteration open again instead of reusing the open handle.
        DatabaseHelper::instance().database();
        DatabaseHelper::instance().close();
    }
    // The root is set back to the sandbox, so later benchmarks do not use a directory that has
    // already been removed.
    Paths::setRoot(BenchSandbox::appRoot());
}

// Writes a file that the helper will open as version 3: the shared CREATE statements for eight
// tables, narrower settings and users tables, one settings row and 5,000 goods rows, then
// user_version set to 3.
void writeVersion3(const QString &path)
{
    Database db;
    db.open(path);
    for (const char *t : {"table_barang", "table_kemasan", "table_harga", "table_varian_topping", "table_transaksi",
                          "table_detail_transaksi", "table_member", "table_riwayat_stok"})
        db.execute(DatabaseHelper::createTableSql(QLatin1String(t)));
    db.execute(QStringLiteral("CREATE TABLE table_pengaturan (id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, "
                              "id_device TEXT NOT NULL, nama_toko TEXT, created_at TEXT, is_sync INTEGER DEFAULT 0)"));
    db.execute(QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, id_tenant TEXT NOT NULL, id_device TEXT NOT "
                              "NULL, username TEXT NOT NULL, password TEXT NOT NULL, nama_lengkap TEXT NOT NULL, role "
                              "TEXT NOT NULL, pin TEXT, status_user INTEGER DEFAULT 1, hak_akses TEXT DEFAULT '{}')"));
    db.execute(QStringLiteral("INSERT INTO table_pengaturan (id, id_tenant, id_device) VALUES ('p','081','KASIR-UTAMA')"));
    db.transaction([&] {
        for (int i = 0; i < 5000; ++i)
            db.execute(QStringLiteral("INSERT INTO table_barang (id,id_tenant,id_device,kode_item,nama_barang,"
                                      "satuan_dasar) VALUES (?,?,?,?,?,?)"),
                       {QString::number(i), "081", "d", QString::number(i), QStringLiteral("Barang %1").arg(i), "PCS"});
    });
    db.setUserVersion(3);
}

void BM_MigrateVersion3(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Paths::setRoot(dir.path());
        // The file is written at the helper's own path under the new root, untimed, so the timed
        // open finds an existing version-3 file.
        writeVersion3(DatabaseHelper::instance().filePath());
        state.ResumeTiming();
        DatabaseHelper::instance().database();
        DatabaseHelper::instance().close();
    }
    Paths::setRoot(BenchSandbox::appRoot());
}

} // namespace

BENCHMARK(BM_InsertWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectWrapper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrateVersion3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    BenchSandbox::enter();
    QCoreApplication app(argc, argv);
    Console::setEcho(false); // the open's console lines would drown the figures
    BenchSandbox::runBenchmarks(argc, argv);
    return 0;
}
