// Receipts printed to a real CUPS queue ("Kasir-PDF", a cups-pdf printer) by name, and the
// PDF the queue wrote checked with pdfinfo: job title and roll width.
#include "core/database/database_helper.h"
#include "features/pos/controllers/receipt_service.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "ui/desktop_print_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

namespace {

// The queue must exist under this exact name: initTestCase checks it with lpstat, the test looks
// for it in the service's printer list, and it is stored as the cashier printer preference.
const QString kQueue = QStringLiteral("Kasir-PDF");

// Only the exact value "true" counts; it makes a missing queue fail the test instead of skipping
// it.
bool underCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// Waits up to 5 s for the process to start and 30 s for it to finish; returns false on either
// timeout, on a crash or on a nonzero exit. Output is read only after it has finished.
bool run(const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000) || !p.waitForFinished(30000))
        return false;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Takes the home folder from the user's passwd entry and falls back to QDir::homePath only when
// there is no entry.
QString userHome()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::homePath();
}

// Where cups-pdf writes: its configured "Out" folder for this user, the anonymous folder,
// and its usual defaults.
QStringList outputDirs()
{
    QStringList dirs;
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        const QString user = QString::fromLocal8Bit(getpwuid(getuid()) ? getpwuid(getuid())->pw_name : "");
        for (const QString &raw : QString::fromLocal8Bit(conf.readAll()).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            // Only Out and AnonDirName lines are used; the value after the first space has ${HOME}
            // and ${USER} replaced, so "Out ${HOME}/PDF" becomes the home folder plus "/PDF".
            if (line.startsWith(QLatin1String("Out ")) || line.startsWith(QLatin1String("AnonDirName "))) {
                QString d = line.section(QLatin1Char(' '), 1).trimmed();
                d.replace(QStringLiteral("${HOME}"), userHome()).replace(QStringLiteral("${USER}"), user);
                dirs << d;
            }
        }
    }
    // The fallback folders are always added, and duplicates are removed so that a configured
    // folder equal to a fallback is scanned once.
    dirs << userHome() + QStringLiteral("/PDF") << QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")
         << QStringLiteral("/var/spool/cups-pdf/") + QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    dirs.removeDuplicates();
    return dirs;
}

// The PDF cups-pdf wrote for the job, once pdfinfo can read it whole.
QString waitForOutput(const QString &jobId, const QSet<QString> &before)
{
    // The job number is the text after the last '-': for "Kasir-PDF-42" it is "42", and the
    // pattern matches "job_42" but not "job_421", because \b needs a non-word character after the
    // 2.
    const QString number = jobId.section(QLatin1Char('-'), -1);
    const QRegularExpression ownJob(QStringLiteral("job_%1\\b").arg(QRegularExpression::escape(number)));
    // 600 rounds with a 200 ms wait give about two minutes, plus the time spent scanning.
    for (int i = 0; i < 600; ++i) {
        for (const QString &dir : outputDirs()) {
            const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
            for (const QFileInfo &f : files) {
                if (before.contains(f.absoluteFilePath()))
                    continue;
                // With no job number, any PDF that did not exist before printing is accepted.
                if (!number.isEmpty() && !ownJob.match(f.fileName()).hasMatch())
                    continue;
                // A file pdfinfo cannot read yet is passed over and tried again in a later round.
                if (run(QStringLiteral("pdfinfo"), {f.absoluteFilePath()}))
                    return f.absoluteFilePath();
            }
        }
        QTest::qWait(200);
    }
    return {};
}

// Taken before printing, so that earlier PDFs in the same folders are never mistaken for this
// job's output.
QSet<QString> existingOutputs()
{
    QSet<QString> out;
    for (const QString &dir : outputDirs())
        for (const QFileInfo &f : QDir(dir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
            out.insert(f.absoluteFilePath());
    return out;
}

ReceiptData sampleReceipt()
{
    const QVariantMap line{{QStringLiteral("nama_barang"), QStringLiteral("Kopi Bubuk")},
                           {QStringLiteral("satuan"), QStringLiteral("Pcs")},
                           {QStringLiteral("harga_jual"), 2500.0},
                           {QStringLiteral("qty"), 2.0},
                           {QStringLiteral("subtotal"), 5000.0}};
    // Two identical lines of 2 × 2500 = 5000 each.
    return ReceiptData::untukPenjualan(QStringLiteral("TRX-1765800000000"), {line, line}, std::nullopt,
                                       QStringLiteral("Sari"), 10000, 20000, 0, 0, 0);
}

} // namespace

class TestPrintCups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const bool tools = !QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty() &&
                           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
        // Both tools must be on the PATH, and lpstat -p must exit with 0 for the queue.
        const bool queue = tools && run(QStringLiteral("lpstat"), {QStringLiteral("-p"), kQueue});
        if (!queue) {
            if (underCi())
                QFAIL("Antrian cetak Kasir-PDF tidak tersedia (jalankan scripts/setup-print-queue.sh)");
            QSKIP("CUPS atau printer Kasir-PDF tidak tersedia di mesin ini; tes cetak nyata dilewati");
        }
    }

    void receiptReachesQueueAtRollWidth_data()
    {
        QTest::addColumn<QString>("ukuran");
        QTest::addColumn<int>("widthMm");
        // A printer size setting of "58" is expected to give a 57 mm page.
        QTest::newRow("58 -> 57 mm") << QStringLiteral("58") << 57;
        QTest::newRow("80 mm") << QStringLiteral("80") << 80;
    }
    void receiptReachesQueueAtRollWidth()
    {
        QFETCH(QString, ukuran);
        QFETCH(int, widthMm);
        TestEnv env;
        DesktopPrintService service;
        DesktopPrintHelper::setPort(&service);
        // The guard resets the port even when a check below returns early.
        auto restore = qScopeGuard([] { DesktopPrintHelper::setPort(nullptr); });

        DatabaseHelper::instance().database().execute(
            QStringLiteral("UPDATE table_pengaturan SET ukuran_printer = ?"), {ukuran});
        Preferences::setValue(QStringLiteral("printer_kasir_name"), kQueue);
        const QList<PrinterEntry> installed = service.printers();
        QVERIFY2(std::any_of(installed.cbegin(), installed.cend(), [](const PrinterEntry &p) { return p.name == kQueue; }),
                 "Qt tidak melihat printer Kasir-PDF");

        const QSet<QString> before = existingOutputs();
        ReceiptService::cetakThermalHybrid(sampleReceipt());
        // The job is handed to lp without waiting; its number comes with lp's answer.
        QTRY_VERIFY2_WITH_TIMEOUT(!service.lastJobId().isEmpty(), "lp tidak memberi nomor pekerjaan", 15000);
        // Any snack message raised while printing fails the test and shows its text.
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(QLatin1Char('\n'))));

        const QString pdf = waitForOutput(service.lastJobId(), before);
        QVERIFY2(!pdf.isEmpty(), qPrintable(QStringLiteral("Tidak ada PDF dari cups-pdf untuk ") + service.lastJobId() +
                                            QStringLiteral(" di ") + outputDirs().join(QStringLiteral(", "))));
        QString info;
        QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}, &info));

        // The title may be wrapped in parentheses; only the text inside them is captured.
        const QRegularExpressionMatch title =
            QRegularExpression(QStringLiteral("^Title:\\s*\\(?([^)\\n]*)\\)?\\s*$"), QRegularExpression::MultilineOption)
                .match(info);
        QVERIFY2(title.hasMatch(), qPrintable(info));
        QCOMPARE(title.captured(1).trimmed(), QStringLiteral("Struk"));

        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("^Page size:\\s*([0-9.]+) x ([0-9.]+) pts"), QRegularExpression::MultilineOption)
                .match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        const double widthPt = size.captured(1).toDouble();
        const double heightPt = size.captured(2).toDouble();
        // One point is 1/72 inch, or 25.4/72 mm, so an 80 mm page is about 226.8 pt, and 226.8 ×
        // 25.4 / 72 ≈ 80.
        QCOMPARE(qRound(widthPt * 25.4 / 72.0), widthMm);
        // One roll page as tall as the receipt, not a sheet of office paper.
        QVERIFY2(heightPt < 842 && heightPt > widthPt, qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("^Pages:\\s*1$"), QRegularExpression::MultilineOption)));
        // The output is removed once its checks have passed.
        QFile::remove(pdf);
    }
};

QTEST_MAIN(TestPrintCups)
#include "test_print_cups.moc"
