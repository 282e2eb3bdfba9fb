// Printing to the stored printer: choosing, remembering, refusals and the dialog fallback.
#include "core/printing/desktop_print_helper.h"
#include "core/printing/pdf_roll.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "ui/desktop_print_service.h"

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

namespace {

struct PrintCall {
    QString printer;
    QByteArray pdf;
    QString job;
    QSizeF pageMm;
};

// Stands in for the port that DesktopPrintHelper reaches through setPort. It returns the installed
// list as given, records every chooser, print and dialog call in order, and answers from the
// switches below. That lets a test drive each branch of cetak and gantiPrinter with no spooler and
// no window.
class FakePrintService : public DesktopPrintHelper::Port {
public:
    QList<PrinterEntry> installed;
    // What printPdf reports back after recording the call; false makes the job look refused even
    // though it appears in prints.
    bool accept = true;
    // When set, printPdf throws before recording anything, so prints stays empty and the helper's
    // exception path is taken instead of the refusal path.
    bool throwOnPrint = false;
    // The chooser's answer; left empty, it acts as if the user closed the chooser without picking
    // a printer.
    std::optional<PrinterEntry> choice;
    // Each chooser call stores the list it was offered, so a test can check how often the user was
    // asked and which printers were shown.
    QList<QList<PrinterEntry>> chooserCalls;
    QList<PrintCall> prints;
    QStringList dialogJobs;
    QList<QByteArray> dialogBytes;

    QList<PrinterEntry> printers() override { return installed; }
    bool printPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                  const QPageSize &pageSize) override
    {
        if (throwOnPrint)
            throw std::runtime_error("spooler mati");
        // The page size is stored in millimetres so a test can compare it with the roll width, for
        // example 57 from samplePage's default.
        prints << PrintCall{printer, pdf, jobName, pageSize.size(QPageSize::Millimeter)};
        return accept;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &printers) override
    {
        chooserCalls << printers;
        return choice;
    }
    void printDialog(const PrintDocument &doc, const QString &jobName) override
    {
        dialogJobs << jobName;
        dialogBytes << doc.bytes();
    }
};

// Builds the same small receipt for every test: job name "Struk", the given roll width (57 mm
// unless a test passes 80), fixed margins, a centred title, a rule and a label/value line.
RollPage samplePage(double widthMm = 57)
{
    return RollPage(QStringLiteral("Struk"), widthMm, QMarginsF(1, 4, 10, 15),
                    {RollLine::tengah(QStringLiteral("WARUNG"), 12, true), RollLine::garis(),
                     RollLine::baris(QStringLiteral("TOTAL"), QStringLiteral("Rp 12.000"), 10, true)});
}

// The second field marks the default printer: the chooser dialog test expects the default caption
// only under kPdf's row.
const PrinterEntry kEpson{QStringLiteral("EPSON TM-T82"), false};
const PrinterEntry kPdf{QStringLiteral("Kasir-PDF"), true};

} // namespace

class TestPrintHelper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function; clearing the port stops the next test from reaching a
    // FakePrintService that lived on the previous test's stack and is already destroyed.
    void cleanup() { DesktopPrintHelper::setPort(nullptr); }

    // With no stored name, the first cetak offers the whole installed list, stores the pick under
    // printer_kasir_name and prints to it. The second cetak finds the stored name among the
    // installed printers and skips the chooser, so chooserCalls stays at 1.
    void firstPrintAsksThenRemembers()
    {
        TestEnv env;
        FakePrintService svc;
        svc.installed = {kEpson, kPdf};
        svc.choice = kEpson;
        DesktopPrintHelper::setPort(&svc);

        const RollPage page = samplePage();
        DesktopPrintHelper::cetak(page);
        QCOMPARE(svc.chooserCalls.size(), 1);
        QCOMPARE(svc.chooserCalls.first(), svc.installed);
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), kEpson.name);
        QCOMPARE(svc.prints.size(), 1);
        QCOMPARE(svc.prints.first().printer, kEpson.name);
        QCOMPARE(svc.prints.first().job, QStringLiteral("Struk"));
        // "%PDF" is the header every PDF file starts with, so the job carries PDF bytes and not
        // some other rendering.
        QVERIFY(svc.prints.first().pdf.startsWith("%PDF"));
        // qRound absorbs small errors from the unit conversion; the page width must come out as
        // the 57 mm roll.
        QCOMPARE(qRound(svc.prints.first().pageMm.width()), 57);
        QVERIFY(env.snacks.isEmpty());

        // The next print goes straight to the remembered printer.
        DesktopPrintHelper::cetak(page);
        QCOMPARE(svc.chooserCalls.size(), 1);
        QCOMPARE(svc.prints.size(), 2);
        QCOMPARE(svc.prints.last().printer, kEpson.name);
        QVERIFY(svc.dialogJobs.isEmpty());
    }

    // Only a stored name equal character for character counts: a different case, a trailing space
    // or a printer no longer installed each make cetak ask again.
    void storedNameMustMatchExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asks");
        QTest::newRow("same") << QStringLiteral("EPSON TM-T82") << false;
        QTest::newRow("case differs") << QStringLiteral("epson tm-t82") << true;
        QTest::newRow("trailing space") << QStringLiteral("EPSON TM-T82 ") << true;
        QTest::newRow("removed printer") << QStringLiteral("POS-58 Lama") << true;
    }
    void storedNameMustMatchExactly()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asks);
        TestEnv env;
        FakePrintService svc;
        // kPdf is listed first and is the chooser's answer. If the chooser runs, the job and the
        // stored name move to kPdf; if it doesn't, they stay on kEpson, which is how the
        // assertions tell the two paths apart.
        svc.installed = {kPdf, kEpson};
        svc.choice = kPdf;
        DesktopPrintHelper::setPort(&svc);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), stored);

        DesktopPrintHelper::cetak(samplePage());
        QCOMPARE(svc.chooserCalls.size(), asks ? 1 : 0);
        QCOMPARE(svc.prints.size(), 1);
        QCOMPARE(svc.prints.first().printer, asks ? kPdf.name : kEpson.name);
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), asks ? kPdf.name : stored);
    }

    // With choice empty, leaving the chooser prints nothing, opens no dialog, shows no message and
    // keeps the old stored name "Lama", even though no installed printer has that name.
    void chooserLeftPrintsNothing()
    {
        TestEnv env;
        FakePrintService svc;
        svc.installed = {kEpson};
        DesktopPrintHelper::setPort(&svc);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), QStringLiteral("Lama"));

        DesktopPrintHelper::cetak(samplePage());
        QCOMPARE(svc.chooserCalls.size(), 1);
        QVERIFY(svc.prints.isEmpty());
        QVERIFY(svc.dialogJobs.isEmpty());
        QVERIFY(env.snacks.isEmpty());
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), QStringLiteral("Lama"));
    }

    // An empty installed list stops cetak before the chooser: it shows one red snack, prints
    // nothing and creates no preference key at all.
    void noPrinterInstalled()
    {
        TestEnv env;
        FakePrintService svc;
        DesktopPrintHelper::setPort(&svc);

        DesktopPrintHelper::cetak(samplePage());
        QVERIFY(svc.chooserCalls.isEmpty());
        QVERIFY(svc.prints.isEmpty());
        QCOMPARE(env.snacks.size(), 1);
        QVERIFY(env.hasSnack(QStringLiteral("Printer Tidak Ditemukan"),
                             QStringLiteral("Pastikan printer sudah terpasang & menyala.")));
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QVERIFY(!Preferences::contains(QStringLiteral("printer_kasir_name")));
    }

    // printPdf returning false gives exactly one red snack naming the printer. It opens no system
    // dialog and keeps the stored name, so the next print goes to the same printer again.
    void refusedJobShowsOneSnackAndNoDialog()
    {
        TestEnv env;
        FakePrintService svc;
        svc.installed = {kEpson};
        svc.accept = false;
        DesktopPrintHelper::setPort(&svc);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), kEpson.name);

        DesktopPrintHelper::cetak(samplePage());
        QCOMPARE(env.snacks.size(), 1);
        QVERIFY(env.hasSnack(QStringLiteral("Gagal Cetak"),
                             QStringLiteral("Printer \"EPSON TM-T82\" tidak menerima dokumen. Cek koneksi/USB printer.")));
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QVERIFY(svc.dialogJobs.isEmpty());
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), kEpson.name);
    }

    // An exception from printPdf is logged to the console with its message, and the job goes to
    // the system print dialog without a snack. There the job name is "Document" rather than the
    // page's "Struk", while the bytes handed over are still a PDF.
    void printErrorFallsBackToSystemDialog()
    {
        TestEnv env;
        FakePrintService svc;
        svc.installed = {kEpson};
        svc.throwOnPrint = true;
        DesktopPrintHelper::setPort(&svc);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), kEpson.name);

        DesktopPrintHelper::cetak(samplePage(80));
        QCOMPARE(svc.dialogJobs, QStringList{QStringLiteral("Document")});
        QVERIFY(svc.dialogBytes.first().startsWith("%PDF"));
        QVERIFY(env.console.contains(
            QStringLiteral("⚠️ Cetak langsung gagal (spooler mati), pakai dialog cetak bawaan.")));
        QVERIFY(env.snacks.isEmpty());
    }

    void gantiPrinter_data()
    {
        QTest::addColumn<bool>("withPrinters");
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true << true;
        QTest::newRow("left") << true << false;
        QTest::newRow("none installed") << false << false;
    }
    // gantiPrinter offers the chooser whenever printers are installed, and it stores only an
    // actual pick, announced by a green snack. A cancelled chooser leaves the old name. With no
    // printers it shows the not-found snack without asking. It never prints.
    void gantiPrinter()
    {
        QFETCH(bool, withPrinters);
        QFETCH(bool, choose);
        TestEnv env;
        FakePrintService svc;
        if (withPrinters)
            svc.installed = {kEpson, kPdf};
        if (choose)
            svc.choice = kPdf;
        DesktopPrintHelper::setPort(&svc);
        Preferences::setValue(QStringLiteral("printer_kasir_name"), kEpson.name);

        DesktopPrintHelper::gantiPrinter();
        QCOMPARE(svc.chooserCalls.size(), withPrinters ? 1 : 0);
        QCOMPARE(Preferences::getString(QStringLiteral("printer_kasir_name")), choose ? kPdf.name : kEpson.name);
        if (choose) {
            // The expected text pairs the snack title with the chosen printer's name, joined by
            // '|'.
            QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Printer Disimpan|Kasir-PDF")});
            QCOMPARE(env.snacks.first().tone, Tone::Green);
        } else if (!withPrinters) {
            QVERIFY(env.hasSnack(QStringLiteral("Printer Tidak Ditemukan")));
        } else {
            QVERIFY(env.snacks.isEmpty());
        }
        QVERIFY(svc.prints.isEmpty());
    }

    // paintOnPrinter draws the page onto a QPrinter that writes a PDF file. That file's MediaBox
    // must equal the one in page.bytes(), so the dialog path prints on the same paper size as
    // direct printing.
    void dialogPrinterGetsTheSamePage()
    {
        TestEnv env;
        const RollPage page = samplePage(80);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(env.path(QStringLiteral("dialog.pdf")));
        QVERIFY(DesktopPrintService::paintOnPrinter(printer, page));

        QFile f(env.path(QStringLiteral("dialog.pdf")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The pattern captures what stands between the brackets after /MediaBox. Latin-1 decoding
        // maps each byte to one character, so the search works on binary PDF content.
        const QRegularExpression box(QStringLiteral("/MediaBox \\[([^\\]]*)\\]"));
        const QString printed = box.match(QString::fromLatin1(f.readAll())).captured(1);
        const QString own = box.match(QString::fromLatin1(page.bytes())).captured(1);
        // Checked first so that two failed matches, both empty, cannot pass the comparison below.
        QVERIFY(!own.isEmpty());
        QCOMPARE(printed, own);
    }

    // Each row widget holds a printerName label, plus a printerDefault label only when the entry
    // is flagged as default. A single click on the second row accepts the dialog at once, with
    // kPdf as the choice.
    void chooserDialogListsPrintersAndMarksDefault()
    {
        TestEnv env;
        PrinterChooserDialog dlg({kEpson, kPdf});
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Pilih Printer Struk"));
        QListWidget *list = dlg.list();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->width(), 380);
        for (int i = 0; i < 2; ++i) {
            QWidget *row = list->itemWidget(list->item(i));
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("printerName"))->text(), i == 0 ? kEpson.name : kPdf.name);
            QLabel *sub = row->findChild<QLabel *>(QStringLiteral("printerDefault"));
            QCOMPARE(sub != nullptr, i == 1);
            if (sub)
                QCOMPARE(sub->text(), QStringLiteral("Printer default Windows"));
        }

        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The click needs real row geometry, which exists only once the window is shown and
        // exposed; it goes to the viewport at the centre of row 1.
        const QRect r = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.chosen().has_value());
        QCOMPARE(*dlg.chosen(), kPdf);
    }

    // Both the Batal button and Escape close the dialog without a choice. The button is found by
    // its text among all the dialog's push buttons.
    void chooserDialogBatalChoosesNothing()
    {
        TestEnv env;
        PrinterChooserDialog dlg({kEpson});
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QPushButton *batal = nullptr;
        for (QPushButton *b : dlg.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Batal"))
                batal = b;
        QVERIFY(batal);
        QTest::mouseClick(batal, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.chosen().has_value());

        PrinterChooserDialog esc({kEpson});
        esc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&esc));
        QTest::keyClick(&esc, Qt::Key_Escape);
        // For Escape only the empty choice is checked, not the dialog's result code.
        QVERIFY(!esc.chosen().has_value());
    }
};

QTEST_MAIN(TestPrintHelper)
#include "test_print_helper.moc"
