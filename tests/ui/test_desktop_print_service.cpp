// A direct print hands the job to `lp` and returns: the till goes on while the queue answers,
// and a queue that stays silent past the wait is reported as "Gagal Cetak". A stand-in `lp`
// on PATH plays the queue.
#include "core/printing/desktop_print_helper.h"
#include "core/printing/pdf_roll.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "ui/desktop_print_service.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

namespace {

RollPage struk()
{
    return RollPage(QStringLiteral("Struk"), 57, QMarginsF(1, 4, 10, 15),
                    {RollLine::tengah(QStringLiteral("WARUNG"), 12, true),
                     RollLine::baris(QStringLiteral("TOTAL"), QStringLiteral("Rp 12.000"), 10, true)});
}

// The exact failure text the red snack must carry; it names the printer that the test stores in
// preferences.
const QString kGagal = QStringLiteral("Printer \"Kasir-Uji\" tidak menerima dokumen. Cek koneksi/USB printer.");

} // namespace

class TestDesktopPrintService : public QObject {
    Q_OBJECT

    QByteArray m_path;

private Q_SLOTS:
    // PATH is saved for each test because each test changes it; cleanup restores it and unhooks
    // the fake port, which lives on the test's stack.
    void init() { m_path = qgetenv("PATH"); }
    void cleanup()
    {
        qputenv("PATH", m_path);
        DesktopPrintHelper::setPort(nullptr);
    }

    // Three queue behaviours: one prints a request id after 0.3 s, one fails with exit status 1
    // after 0.3 s, and one sleeps for 30 s without answering.
    void queueAnswersLaterTheTillGoesOn_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("gagal");
        QTest::addColumn<QString>("nomor");
        QTest::newRow("queue takes the job") << QByteArray("sleep 0.3; echo 'request id is Kasir-Uji-7 (1 file(s))'")
                                             << false << QStringLiteral("Kasir-Uji-7");
        QTest::newRow("queue refuses") << QByteArray("sleep 0.3; echo 'lp: printer mati' >&2; exit 1") << true
                                       << QString();
        QTest::newRow("queue never answers") << QByteArray("exec sleep 30") << true << QString();
    }
    void queueAnswersLaterTheTillGoesOn()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, gagal);
        QFETCH(QString, nomor);
        TestEnv env;
        QFile lp(env.path(QStringLiteral("lp")));
        QVERIFY(lp.open(QIODevice::WriteOnly));
        // The stand-in leaves a mark when it got the PDF, so the test knows the job reached it.
        lp.write("#!/bin/sh\nfor a; do f=\"$a\"; done\nhead -c 4 \"$f\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0.terima\"\n" + script + "\n");
        lp.close();
        lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The temporary folder goes first on PATH, so this lp is found before any installed one.
        qputenv("PATH", env.root().toLocal8Bit() + ':' + m_path);

        DesktopPrintService service(1500);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), QStringLiteral("Kasir-Uji"));
        // The real service behind a fixed printer list, since the stand-in queue is not installed.
        struct Fake : DesktopPrintHelper::Port {
            DesktopPrintService *real = nullptr;
            // The only printer listed is "Kasir-Uji", marked true, which is the same name set as
            // the cashier printer just above.
            QList<PrinterEntry> printers() override { return {{QStringLiteral("Kasir-Uji"), true}}; }
            bool printPdf(const QString &p, const QByteArray &d, const QString &j, const QPageSize &s) override
            {
                return real->printPdf(p, d, j, s);
            }
            void kirimPdf(const QString &p, const QByteArray &d, const QString &j, const QPageSize &s,
                          std::function<void(bool)> selesai) override
            {
                real->kirimPdf(p, d, j, s, std::move(selesai));
            }
            std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &) override { return {}; }
            // Counts fallbacks to the print dialog; the test requires zero, so every row must go
            // through lp directly.
            void printDialog(const PrintDocument &, const QString &) override { ++dialogs; }
            int dialogs = 0;
        } port;
        port.real = &service;
        DesktopPrintHelper::setPort(&port);

        // The event loop keeps turning while the queue works: the ticks count it.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        // One tick every 20 ms; at least 5 ticks are required below, which proves the loop kept
        // turning while lp was busy.
        tick.start(20);

        DesktopPrintHelper::cetak(struk());
        // Handed over, not waited for: nothing is known yet.
        QVERIFY(env.snacks.isEmpty());
        QVERIFY(service.lastJobId().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lp.fileName() + QStringLiteral(".terima")), 5000);
        QFile terima(lp.fileName() + QStringLiteral(".terima"));
        QVERIFY(terima.open(QIODevice::ReadOnly));
        QCOMPARE(terima.readAll(), QByteArray("%PDF"));

        if (gagal) {
            QTRY_COMPARE_WITH_TIMEOUT(env.snacks.size(), 1, 5000);
            QVERIFY(env.hasSnack(QStringLiteral("Gagal Cetak"), kGagal));
            QCOMPARE(env.snacks.first().tone, Tone::Red);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(service.lastJobId(), nomor, 5000);
            // The extra 100 ms gives a late failure snack time to appear, so its absence means
            // something.
            QTest::qWait(100);
            QVERIFY(env.snacks.isEmpty());
        }
        // On failure the message shows the tick count.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(port.dialogs, 0);
    }

    void missingLpFallsBackToTheDialog()
    {
        TestEnv env;
        // PATH holds only the temporary folder, which has no lp in it.
        qputenv("PATH", env.root().toLocal8Bit());
        DesktopPrintService service;
        bool dipanggil = false;
        // With no lp, kirimPdf must throw runtime_error and never call the completion callback, so
        // the callback cannot report a result for a job that never started.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 service.kirimPdf(QStringLiteral("Kasir-Uji"), QByteArray("%PDF-1.4"),
                                                  QStringLiteral("Struk"), QPageSize(QPageSize::A6),
                                                  [&](bool) { dipanggil = true; }));
        QVERIFY(!dipanggil);
    }
};

QTEST_MAIN(TestDesktopPrintService)
#include "test_desktop_print_service.moc"
