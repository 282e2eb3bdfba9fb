/*
 * Lists the system's printers with the default flagged, sends a finished PDF to a printer through
 * the `lp` command on Unix builds, and paints a PrintDocument onto a QPrinter for the system print
 * dialog. printPdf blocks until lp exits or the wait limit passes, while kirimPdf returns at once
 * and reports later through its callback. Both use mulaiLp to write the temporary file and start
 * lp, and lpSelesaiBaik to judge how lp exited. Each pending kirimPdf job is a QObject under
 * m_pekerjaan that parents its process, file and timer, so deleting the job ends all three, and
 * the destructor kills any lp still running. On other builds both sending methods throw.
 */
#include "ui/desktop_print_service.h"

#include "platform/console.h"
#include "ui/icons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The active top-level window, so dialogs open over it; null when no window of the application is
// active.
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// One chooser row: a green print icon, the printer's name, and under it a grey default line only
// for the default printer; the row has no parent until the list takes it through setItemWidget.
QWidget *printerRow(const PrinterEntry &p)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(12);
    h->addWidget(Icons::label(QStringLiteral("print"), QColor(QStringLiteral("#4CAF50")), 24, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(p.name, row);
    name->setObjectName(QStringLiteral("printerName"));
    texts->addWidget(name);
    if (p.isDefault) {
        auto *sub = new QLabel(QStringLiteral("Printer default Windows"), row);
        sub->setObjectName(QStringLiteral("printerDefault"));
        sub->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    return row;
}

} // namespace

QList<PrinterEntry> DesktopPrintService::printers()
{
    // With no default printer this name is empty, and the isEmpty check then flags no entry as
    // default.
    const QString def = QPrinterInfo::defaultPrinterName();
    QList<PrinterEntry> out;
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        out << PrinterEntry{name, !def.isEmpty() && name == def};
    return out;
}

#ifdef Q_OS_UNIX
namespace {

// "request id is Kasir-PDF-12 (1 file(s))"
QString nomorPekerjaan(const QByteArray &keluaran)
{
    // Takes the word right after the first "is"; for "request id is Kasir-PDF-12 (1 file(s))" that
    // is "Kasir-PDF-12". It returns empty when "is" is missing or is the last word.
    const QStringList words = QString::fromLocal8Bit(keluaran).split(QLatin1Char(' '));
    const qsizetype at = words.indexOf(QStringLiteral("is"));
    return at >= 0 && at + 1 < words.size() ? words.at(at + 1).trimmed() : QString();
}

// Writes the PDF to a temporary file and starts `lp` on it. Throws when either cannot be done.
void mulaiLp(QProcess &proc, QTemporaryFile &file, const QString &printer, const QByteArray &pdf,
             const QString &jobName, const QPageSize &pageSize)
{
    // lp is looked up first, so a missing command throws before any file is written.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        throw std::runtime_error("perintah lp tidak ditemukan");
    // The whole PDF must be written and flushed before lp starts, because lp reads the file by its
    // name.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw std::runtime_error("file cetak sementara tidak bisa ditulis");
    // The roll's own size, so the queue neither shrinks nor stretches it onto its default paper.
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    // An 80 x 200 mm page gives "media=Custom.80.00x200.00mm".
    const QString media = QStringLiteral("media=Custom.%1x%2mm")
                              .arg(QString::number(mm.width(), 'f', 2), QString::number(mm.height(), 'f', 2));
    // "--" ends the options, so the file name is never read as an option.
    proc.start(lp, {QStringLiteral("-d"), printer, QStringLiteral("-t"), jobName, QStringLiteral("-o"), media,
                    QStringLiteral("--"), file.fileName()});
    // Only the start is waited for: it is over as soon as lp runs, whatever the queue does.
    if (!proc.waitForStarted(10000))
        throw std::runtime_error("perintah lp tidak bisa dijalankan");
}

bool lpSelesaiBaik(QProcess &proc)
{
    // A crash or a nonzero exit counts as refused and lp's error text is logged. On success stdout
    // is left unread, so the caller can still take the job id from it.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        Console::line(QStringLiteral("lp: ") + QString::fromLocal8Bit(proc.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace
#endif

// m_pekerjaan parents every pending kirimPdf job, so the unique_ptr deletes them all when the
// service ends.
DesktopPrintService::DesktopPrintService(int batasTungguMs)
    : m_batasTungguMs(batasTungguMs), m_pekerjaan(std::make_unique<QObject>())
{
}

DesktopPrintService::~DesktopPrintService()
{
    // lp of a job still waiting is stopped, not left behind.
    for (QProcess *proc : m_pekerjaan->findChildren<QProcess *>()) {
        // Disconnecting first keeps the finished handler, which calls into this service and the
        // caller's callback, from running during destruction. The process is then killed and given
        // up to a second to end.
        proc->disconnect();
        proc->kill();
        proc->waitForFinished(1000);
    }
}

bool DesktopPrintService::printPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                                   const QPageSize &pageSize)
{
#ifdef Q_OS_UNIX
    // Both live on the stack; the temporary file is removed on return, after lp has exited or been
    // killed.
    QTemporaryFile file;
    QProcess proc;
    mulaiLp(proc, file, printer, pdf, jobName, pageSize);
    // When the wait runs out, lp is killed and given up to two seconds to end before the QProcess
    // is destroyed. The call returns false and leaves m_lastJobId as it was.
    if (!proc.waitForFinished(m_batasTungguMs)) {
        proc.kill();
        proc.waitForFinished(2000);
        Console::line(QStringLiteral("lp: antrian cetak tidak menjawab"));
        return false;
    }
    if (!lpSelesaiBaik(proc))
        return false;
    // m_lastJobId changes only on success; a reply without "is" makes it empty.
    m_lastJobId = nomorPekerjaan(proc.readAllStandardOutput());
    return true;
#else
    Q_UNUSED(printer);
    Q_UNUSED(pdf);
    Q_UNUSED(jobName);
    Q_UNUSED(pageSize);
    // Every call throws on non-Unix builds.
    throw std::runtime_error("cetak langsung belum didukung di sistem ini");
#endif
}

void DesktopPrintService::kirimPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                                   const QPageSize &pageSize, std::function<void(bool diterima)> selesai)
{
#ifdef Q_OS_UNIX
    // One job: lp, the file it reads and the wait, all ended together when lp answers or the
    // wait runs out. They belong to the service, so none outlives it.
    auto *job = new QObject(m_pekerjaan.get());
    auto *proc = new QProcess(job);
    auto *file = new QTemporaryFile(job);
    try {
        mulaiLp(*proc, *file, printer, pdf, jobName, pageSize);
    } catch (...) {
        // If lp cannot start, the job and its parts are deleted at once and the error reaches the
        // caller; selesai is never called.
        delete job;
        throw;
    }
    auto *tunggu = new QTimer(job);
    tunggu->setSingleShot(true);
    // akhiri reports at most once: the "selesai" property marks the job as done, so whichever of
    // lp's exit or the timeout comes second is ignored. Unless the timeout path has set
    // "hapusSendiri", the job is deleted later from the event loop rather than inside the handler
    // that is still running.
    auto akhiri = [job, selesai = std::move(selesai)](bool diterima) {
        if (job->property("selesai").toBool())
            return;
        job->setProperty("selesai", true);
        if (!job->property("hapusSendiri").toBool())
            job->deleteLater();
        selesai(diterima);
    };
    // On lp's exit, the job id is recorded only when lp succeeded, then the result is reported.
    QObject::connect(proc, &QProcess::finished, job, [this, proc, akhiri] {
        const bool baik = lpSelesaiBaik(*proc);
        if (baik)
            m_lastJobId = nomorPekerjaan(proc->readAllStandardOutput());
        akhiri(baik);
    });
    QObject::connect(tunggu, &QTimer::timeout, job, [job, proc, akhiri] {
        Console::line(QStringLiteral("lp: antrian cetak tidak menjawab"));
        // The job is dropped; lp is stopped and the job's parts go once it has ended.
        proc->disconnect();
        QObject::connect(proc, &QProcess::finished, job, &QObject::deleteLater);
        job->setProperty("hapusSendiri", true);
        akhiri(false);
        proc->kill();
    });
    // The wait starts only once lp is running; by default it is 10000 ms.
    tunggu->start(m_batasTungguMs);
#else
    Q_UNUSED(printer);
    Q_UNUSED(pdf);
    Q_UNUSED(jobName);
    Q_UNUSED(pageSize);
    Q_UNUSED(selesai);
    throw std::runtime_error("cetak langsung belum didukung di sistem ini");
#endif
}

std::optional<PrinterEntry> DesktopPrintService::choosePrinter(const QList<PrinterEntry> &printers)
{
    PrinterChooserDialog dlg(printers, dialogParent());
    // exec blocks until the dialog closes; chosen stays empty when the user cancels, because only
    // a picked row sets it.
    dlg.exec();
    return dlg.chosen();
}

bool DesktopPrintService::paintOnPrinter(QPrinter &printer, const PrintDocument &doc)
{
    // At 72 dots per inch one painter unit is one point. Full page with zero margins puts the
    // origin at the paper's corner.
    printer.setResolution(72);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(doc.pageSize(0), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    // The call fails here when the printer cannot be opened, and nothing is painted.
    if (!painter.begin(&printer))
        return false;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0) {
            // Each later page sets its own size before newPage, so pages of different sizes print
            // at their own sizes.
            printer.setPageLayout(QPageLayout(doc.pageSize(i), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            printer.newPage();
        }
        doc.paintPage(painter, i);
    }
    return painter.end();
}

void DesktopPrintService::printDialog(const PrintDocument &doc, const QString &jobName)
{
    // paintOnPrinter resets this resolution to 72 after the dialog closes.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setPageSize(doc.pageSize(0));
    QPrintDialog dlg(&printer, dialogParent());
    dlg.setWindowTitle(jobName);
    // Cancelling prints nothing, and the paint result is not passed on.
    if (dlg.exec() != QDialog::Accepted)
        return;
    paintOnPrinter(printer, doc);
}

void DesktopPrintService::install()
{
    // Created on the first call and kept until the program exits; repeated calls hand over the
    // same instance.
    static DesktopPrintService service;
    DesktopPrintHelper::setPort(&service);
}

PrinterChooserDialog::PrinterChooserDialog(const QList<PrinterEntry> &printers, QWidget *parent)
    : QDialog(parent), m_printers(printers)
{
    setWindowTitle(QStringLiteral("Pilih Printer Struk"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Pilih Printer Struk"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    v->addWidget(title);

    m_list = new QListWidget(this);
    m_list->setFixedWidth(380);
    for (const PrinterEntry &p : printers) {
        auto *item = new QListWidgetItem(m_list);
        QWidget *row = printerRow(p);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    // The first row is made current, so Enter can pick it at once through itemActivated.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    v->addWidget(m_list);

    auto pick = [this](QListWidgetItem *item) {
        // Rows are built in the order of the printers, so a row index is also an index into
        // m_printers; the guard ignores an item that has no row.
        const int i = m_list->row(item);
        if (i < 0 || i >= m_printers.size())
            return;
        m_chosen = m_printers.at(i);
        accept();
    };
    connect(m_list, &QListWidget::itemClicked, this, pick);
    connect(m_list, &QListWidget::itemActivated, this, pick);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *batal = buttons->addButton(QStringLiteral("Batal"), QDialogButtonBox::RejectRole);
    batal->setFlat(true);
    // Not auto-default, so it never becomes the default button that Enter would press.
    batal->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}
