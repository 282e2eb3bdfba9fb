// The long writers (the goods import, a pairing's copy, the cloud download) write in short
// batches whose rows are visible as they land. A process killed after any of its batches
// leaves a shop that the next start makes whole: all of it as before the write, or all of it
// as after, with no record table and no file of the run left behind.
//
// The write runs in a child: this same program, started with the writer, its data folder and
// the batch to stop at. The child names each batch on its output as it commits and, at the
// chosen one, waits to be killed.
#include "../../data/xlsx/xlsx_writer.h"
#include "../../features/lan_client/lan_fake_master.h"
#include "../../features/sync/cloud_fixture.h"
#include "core/database/database_helper.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "core/security/pin_hash.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan_client/controllers/salin_pairing.h"
#include "features/product/controllers/excel_import_helper.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace CloudFixture;

namespace {

constexpr int kGoods = 160;
constexpr int kBarisPerBatch = 80;
const char *kEnvAnak = "TENDREL_TULIS_BERTAHAP_ANAK";

int count(const QString &table)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Goods, each with a unit and a price, a stock line, and a customer with credit.
void fillShop(const QString &prefix, int n, int isSync)
{
    db().transaction([&] {
        for (int i = 0; i < n; ++i) {
            const QString b = prefix + QString::number(i);
            db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, "
                         "stok, harga_modal, is_sync) VALUES (?, 't', 'd', ?, ?, 'PCS', 10, 700, ?)",
                         {b, QStringLiteral("899") + b, QStringLiteral("Barang ") + b, isSync});
            db().execute("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                         "faktor_konversi, barcode, is_sync) VALUES (?, 't', 'd', ?, 'DUS', 12, ?, ?)",
                         {b + "k", b, QStringLiteral("77") + b, isSync});
            db().execute("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, "
                         "min_qty, harga_jual, is_sync) VALUES (?, 't', 'd', ?, ?, 'ECER', 1, 1000, ?)",
                         {b + "h", b, b + "k", isSync});
        }
        db().execute("INSERT INTO table_riwayat_stok (id, id_tenant, id_device, id_barang, jenis_transaksi, qty, "
                     "satuan) VALUES (?, 't', 'd', ?, 'MASUK', 5, 'PCS')",
                     {prefix + "rs", prefix + "0"});
        db().execute("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member, "
                     "kasbon_member, is_sync) VALUES (?, 't', 'd', '0812', ?, 'UMUM', 0, 1)",
                     {prefix + "m", QStringLiteral("Pelanggan ") + prefix});
    });
}

// What the shop holds, without the ids an import draws at random: goods by their codes, units
// and prices by their goods' codes.
QString snapshot()
{
    // Each a value per row, named s.
    const QStringList parts{
        "SELECT kode_item || '/' || nama_barang || '/' || stok || '/' || is_sync AS s FROM table_barang",
        "SELECT nama_kemasan || '/' || faktor_konversi || '/' || ifnull(barcode, '') || '/' || "
        "ifnull((SELECT kode_item FROM table_barang b WHERE b.id = k.id_barang), '-') AS s FROM table_kemasan k",
        "SELECT harga_jual || '/' || tipe_pelanggan || '/' || "
        "ifnull((SELECT kode_item FROM table_barang b WHERE b.id = h.id_barang), '-') AS s FROM table_harga h",
        "SELECT id || '/' || nama_member || '/' || kasbon_member AS s FROM table_member",
        "SELECT username || '/' || role || '/' || ifnull(pin, '') AS s FROM users",
        "SELECT id || '/' || id_barang AS s FROM table_riwayat_stok",
        "SELECT id_tenant || '/' || id_device AS s FROM table_pengaturan",
    };
    QString out;
    for (const QString &sql : parts)
        out += db().scalar(QStringLiteral("SELECT group_concat(s, ';') FROM (%1 ORDER BY 1)").arg(sql)).toString() +
               QLatin1Char('\n');
    return out;
}

QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QDir(root).relativeFilePath(it.next());
        // The log and its index come and go with the connections; the preferences are the
        // child's (the cloud's address).
        if (!f.endsWith(QLatin1String("-wal")) && !f.endsWith(QLatin1String("-shm")) &&
            !f.endsWith(QLatin1String("preferences.ini")))
            out << f;
    }
    out.sort();
    return out;
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(f));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(f, target))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- the shop before each write

// Each writer's shop before it runs; its input is left in the folder.
void prepareImport(const QDir &folder)
{
    fillShop(QStringLiteral("o"), 20, 1);
    xlsxfix::Workbook wb;
    xlsxfix::Rows rows{{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"}};
    for (int i = 0; i < kGoods; ++i)
        rows << xlsxfix::Row{QStringLiteral("K%1").arg(i),
                             QStringLiteral("Impor %1").arg(i),
                             "pcs",
                             xlsxfix::num(1),
                             xlsxfix::num(2),
                             xlsxfix::num(3)};
    wb.sheet("Barang", rows);
    QVERIFY(wb.save(folder.filePath(QStringLiteral("barang.xlsx"))));
}

void preparePairing(const QDir &folder)
{
    db().execute("UPDATE users SET pin = ? WHERE role = 'OWNER'", {PinHash::hash(QStringLiteral("2468"), 1000)});
    fillShop(QStringLiteral("m"), kGoods, 1);
    QFile answer(folder.filePath(QStringLiteral("jawaban.bin")));
    QVERIFY(answer.open(QIODevice::WriteOnly));
    answer.write(LanRoutes::handlePing(BentukPing::deflate).body);
    answer.close();
    for (const char *t : {"table_riwayat_stok", "table_harga", "table_kemasan", "table_barang", "table_member"})
        db().execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    db().execute("UPDATE users SET pin = ? WHERE role = 'OWNER'", {PinHash::hash(QStringLiteral("1357"), 1000)});
    fillShop(QStringLiteral("o"), 20, 1);
    // Some of the master's goods are here already, as the master has them: the copy leaves
    // those rows where they are, and a kill must still take the run back whole.
    fillShop(QStringLiteral("m"), 30, 1);
}

// A till paired before with the same master, whose goods, units, prices and customers have
// since changed here: every row the master sends is stored already with other values, and the
// copy writes the new values into those rows where they are. A kill must still take each one
// back to what it held.
void preparePairingOverOtherValues(const QDir &folder)
{
    preparePairing(folder);
    if (QTest::currentTestFailed())
        return;
    for (const char *t : {"table_riwayat_stok", "table_harga", "table_kemasan", "table_barang", "table_member"})
        db().execute(QStringLiteral("DELETE FROM ") + QLatin1String(t) + QStringLiteral(" WHERE id LIKE 'm%'"));
    fillShop(QStringLiteral("m"), kGoods, 1);
    for (const char *sql : {"UPDATE table_barang SET nama_barang = 'Lama ' || nama_barang, stok = 3 WHERE id LIKE 'm%'",
                            "UPDATE table_kemasan SET barcode = 'L' || barcode WHERE id LIKE 'm%'",
                            "UPDATE table_harga SET harga_jual = 900 WHERE id LIKE 'm%'",
                            "UPDATE table_member SET nama_member = 'Lama', kasbon_member = 5000 WHERE id LIKE 'm%'"})
        db().execute(QLatin1String(sql));
}

void prepareDownload(const QDir &)
{
    setPair();
    fillShop(QStringLiteral("o"), 20, 1);
    // Edited here and not yet uploaded: it stays whatever the cloud says.
    fillShop(QStringLiteral("u"), 2, 0);
    // An uploaded good and unit that the cloud lacks, kept for a price edited here.
    db().execute("UPDATE table_harga SET is_sync = 0 WHERE id = 'o5h'");
}

// ---------------------------------------------------------------- the writes, in the child

bool runImport(TestEnv &env, const QDir &folder)
{
    env.dialogs.fileAnswers << folder.filePath(QStringLiteral("barang.xlsx"));
    QCoro::waitFor(ExcelImportHelper::importExcelBarang());
    return count("table_barang") == 20 + kGoods;
}

bool runPairing(TestEnv &, const QDir &folder)
{
    QFile file(folder.filePath(QStringLiteral("jawaban.bin")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray answer = file.readAll();
    FakeMaster master;
    master.jawab = [&](const FakePermintaan &) { return FakeBalasan{200, answer, false, "deflate"}; };
    SalinPairing copy(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(master.port())), QStringLiteral("4321"),
                      30000);
    QSignalSpy done(&copy, &SalinPairing::selesai);
    return done.wait(120000) && copy.hasil().jenis == HasilSalinPairing::Jenis::sukses;
}

bool runDownload(TestEnv &env, const QDir &)
{
    QJsonArray barang, kemasan, harga, member;
    for (int i = 0; i < kGoods; ++i) {
        const QString b = QStringLiteral("c%1").arg(i);
        barang << QJsonObject{
            {"id", b},   {"kode_item", "K-" + b}, {"nama_barang", "Cloud " + b}, {"satuan_dasar", "PCS"},
            {"stok", 5}, {"harga_modal", 900}};
        kemasan << QJsonObject{{"id", b + "k"}, {"id_barang", b}, {"nama_kemasan", "DUS"}, {"faktor_konversi", 12}};
        harga << QJsonObject{{"id", b + "h"}, {"id_barang", b},    {"id_kemasan", b + "k"}, {"tipe_pelanggan", "ECER"},
                             {"min_qty", 1},  {"harga_jual", 1500}};
    }
    // One of this PC's goods comes again from the cloud, renamed: the replaced row is kept by
    // the run and comes back if it is taken back.
    barang << QJsonObject{{"id", "o1"}, {"kode_item", "899o1"}, {"nama_barang", "Cloud o1"}, {"satuan_dasar", "PCS"},
                          {"stok", 7},  {"harga_modal", 900}};
    member << QJsonObject{{"id", "cm"}, {"no_wa", "0813"}, {"nama_member", "Cloud"}, {"kategori_member", "UMUM"}};
    FakeCloud cloud;
    cloud.answer.body = FakeCloud::json(QJsonObject{
        {"status", "success"},
        {"data", QJsonObject{{"barang", barang}, {"kemasan", kemasan}, {"harga", harga}, {"member", member}}}});
    env.dialogs.confirmAnswers << true;
    SyncController *c = controller(cloud.base(), 30000);
    QSignalSpy done(c, &SyncController::selesai);
    c->downloadMasterData(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("1"));
    return (done.count() > 0 || done.wait(120000)) && count("table_barang") == kGoods + 1 + 2 + 1 &&
           count("table_kemasan") == kGoods + 2 + 1;
}

using Step = void (*)(const QDir &folder);
using Run = bool (*)(TestEnv &, const QDir &folder);

struct Writer {
    const char *name;
    Step prepare;
    Run run;
    const char *batch; // the name its batches carry
};

const Writer kWriters[] = {
    {"impor", prepareImport, runImport, "impor"},
    {"pairing", preparePairing, runPairing, "pairing"},
    {"pairing-lain", preparePairingOverOtherValues, runPairing, "pairing"},
    {"download", prepareDownload, runDownload, "download"},
};

const Writer *writerNamed(const QString &name)
{
    for (const Writer &w : kWriters)
        if (name == QLatin1String(w.name))
            return &w;
    return nullptr;
}

// The child: runs the writer on the folder `root`; names every batch step ("BATCH <n>") as it
// commits, and at step `stopAt` says "MATI" and waits to be killed. 0 never stops.
int childMain(const QStringList &args)
{
    const Writer *w = writerNamed(args.value(0));
    if (!w)
        return 2;
    const QString root = args.value(1);
    const int stopAt = args.value(2).toInt();
    TestEnv env;
    Paths::setRoot(root);
    Preferences::reload();
    TulisBertahap::setBarisPerBatchUntukUji(kBarisPerBatch);
    int steps = 0;
    TahapTulis::hookBatchUntukUji() = [&](const char *penulis, int) {
        ++steps;
        std::printf("BATCH %d %s\n", steps, penulis);
        std::fflush(stdout);
        if (steps == stopAt) {
            std::printf("MATI\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    };
    // The writer's input lies in the folder the parent prepared.
    const bool ok = w->run(env, QDir(root));
    std::printf(ok ? "SELESAI\n" : "GAGAL\n");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

class TestBatchedWriteKill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtAnyBatchLeavesAllBeforeOrAllAfter_data();
    void killedAtAnyBatchLeavesAllBeforeOrAllAfter();
};

void TestBatchedWriteKill::killedAtAnyBatchLeavesAllBeforeOrAllAfter_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("goods import") << "impor";
    QTest::newRow("pairing copy") << "pairing";
    QTest::newRow("pairing copy over other values") << "pairing-lain";
    QTest::newRow("cloud download") << "download";
}

void TestBatchedWriteKill::killedAtAnyBatchLeavesAllBeforeOrAllAfter()
{
    QFETCH(QString, writer);
    const Writer *w = writerNamed(writer);
    QVERIFY(w);
    TestEnv env;
    QTemporaryDir work;
    QVERIFY(work.isValid());

    // The shop before the write, closed, as a folder each round starts from.
    const QString before = work.filePath(QStringLiteral("sebelum"));
    Paths::setRoot(before);
    Preferences::reload();
    db();
    w->prepare(QDir(before));
    if (QTest::currentTestFailed())
        return;
    const QString shopBefore = snapshot();
    DatabaseHelper::instance().close();
    const QStringList filesBefore = filesUnder(before);

    int round = 0;
    // Runs the child on a fresh copy of the shop; gives its folder and the steps it named.
    const auto runChild = [&](int stopAt, QStringList *steps, bool *killed) {
        const QString root = work.filePath(QStringLiteral("ronde%1").arg(++round));
        if (!copyTree(before, root))
            return QString();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QString::fromLatin1(kEnvAnak), QStringLiteral("1"));
        child.setProcessEnvironment(e);
        child.start(QCoreApplication::applicationFilePath(), {writer, root, QString::number(stopAt)});
        if (!child.waitForStarted(60000))
            return QString();
        QByteArray out;
        *killed = false;
        while (true) {
            if (!child.waitForReadyRead(120000) && child.state() != QProcess::Running)
                break;
            out += child.readAllStandardOutput();
            if (out.contains("MATI\n")) {
                ::kill(pid_t(child.processId()), SIGKILL);
                *killed = true;
                break;
            }
            if (child.state() != QProcess::Running)
                break;
        }
        child.waitForFinished(60000);
        out += child.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("BATCH "))
                *steps << QString::fromLatin1(line.split(' ').value(2));
        if (!*killed && !out.contains("SELESAI\n"))
            return QString();
        return root;
    };
    // The next start, on that folder: what the shop holds then.
    const auto nextStart = [&](const QString &root, QString *fault) {
        Paths::setRoot(root);
        Preferences::reload();
        const QString shop = snapshot();
        const int records = db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tulis_bertahap%'").toInt();
        if (records != 0)
            *fault = QStringLiteral("%1 record tables left").arg(records);
        const QString integrity = db().scalar("PRAGMA integrity_check").toString();
        if (integrity != QLatin1String("ok"))
            *fault = integrity;
        DatabaseHelper::instance().close();
        if (filesUnder(root) != filesBefore)
            *fault = QStringLiteral("files: ") + filesUnder(root).join(',');
        return shop;
    };

    QStringList steps;
    bool killed = false;
    const QString full = runChild(0, &steps, &killed);
    QVERIFY2(!full.isEmpty(), "the write did not end in the child");
    QVERIFY(!killed);
    QString fault;
    const QString shopAfter = nextStart(full, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(shopAfter != shopBefore);
    // The write's own batches, then the emptying of its record once it is kept.
    const qsizetype writes = steps.count(QLatin1String(w->batch));
    QVERIFY2(writes >= 2, qPrintable(steps.join(',')));
    QVERIFY2(steps.size() > writes, qPrintable(steps.join(',')));

    // The batches are sized by time as well as rows, so a run on a loaded machine may take a
    // step more or less than the one above: what each run was killed at is its own last step.
    for (int k = 1; k <= steps.size(); ++k) {
        QStringList seen;
        const QString root = runChild(k, &seen, &killed);
        QVERIFY2(!root.isEmpty(), qPrintable(QStringLiteral("step %1: the child did not end").arg(k)));
        const QString where = QStringLiteral("killed at step %1 of %2 (%3)")
                                  .arg(k)
                                  .arg(steps.size())
                                  .arg(seen.isEmpty() ? QStringLiteral("-") : seen.last());
        fault.clear();
        const QString shop = nextStart(root, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(where + QStringLiteral(": ") + fault));
        // Killed in a batch of the write, every batch is taken back; killed after its last step
        // (emptying its record), or not at all, the write stays.
        const bool inTheWrite = killed && !seen.isEmpty() && seen.last() == QLatin1String(w->batch);
        const QString &expected = inTheWrite ? shopBefore : shopAfter;
        QVERIFY2(shop == expected, qPrintable(where + QStringLiteral(": the shop is ") +
                                              (shop == shopBefore  ? QStringLiteral("as before")
                                               : shop == shopAfter ? QStringLiteral("as after")
                                                                   : QStringLiteral("a mix:\n") + shop)));
        QDir(root).removeRecursively();
        if (!killed)
            break;
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kEnvAnak))
        return childMain(app.arguments().mid(1));
    TestBatchedWriteKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_batched_write_kill.moc"
