#pragma once
// The print service behind DesktopPrintHelper: Qt PrintSupport lists the printers and runs
// the system print dialog; on Linux the finished PDF goes to CUPS unchanged with `lp`.
#include "core/printing/desktop_print_helper.h"

#include <QDialog>
#include <memory>

class QPrinter;
class QListWidget;

class DesktopPrintService : public DesktopPrintHelper::Port {
public:
    // A queue that has not taken the job within this time counts as refusing it.
    static constexpr int kBatasTungguMs = 10000;

    explicit DesktopPrintService(int batasTungguMs = kBatasTungguMs);
    ~DesktopPrintService() override;

    QList<PrinterEntry> printers() override;
    // Waits for `lp` (at most the wait above); the till prints through kirimPdf instead.
    bool printPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                  const QPageSize &pageSize) override;
    // Starts `lp` and returns at once; its answer (or its silence) reaches `selesai` later.
    void kirimPdf(const QString &printer, const QByteArray &pdf, const QString &jobName, const QPageSize &pageSize,
                  std::function<void(bool diterima)> selesai) override;
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &printers) override;
    void printDialog(const PrintDocument &doc, const QString &jobName) override;

    // Paints every page of the document onto the printer at 72 units per inch, the
    // document's own page size, no margins: the same drawing as its PDF.
    static bool paintOnPrinter(QPrinter &printer, const PrintDocument &doc);

    // The queue's id of the last job sent ("Kasir-PDF-12"), empty when unknown.
    QString lastJobId() const { return m_lastJobId; }

    // Installs one service for the run (the window calls it at start-up).
    static void install();

private:
    QString m_lastJobId;
    int m_batasTungguMs;
    std::unique_ptr<QObject> m_pekerjaan; // the jobs still waiting for lp; ended with the service
};

// "Pilih Printer Struk": one row per printer, the default one marked; "Batal" leaves it.
class PrinterChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrinterChooserDialog(const QList<PrinterEntry> &printers, QWidget *parent = nullptr);
    std::optional<PrinterEntry> chosen() const { return m_chosen; }
    QListWidget *list() const { return m_list; }

private:
    QList<PrinterEntry> m_printers;
    QListWidget *m_list = nullptr;
    std::optional<PrinterEntry> m_chosen;
};
