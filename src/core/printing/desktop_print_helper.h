#pragma once
// The one way the program prints: a finished roll document goes straight to the cashier's
// printer, remembered by name in the preference `printer_kasir_name`. The print service
// (listing printers, sending a PDF to a named printer, the chooser and the system print
// dialog) sits behind a port: the window installs the Qt/CUPS one, tests a fake.
#include "core/printing/pdf_roll.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct PrinterEntry {
    QString name;
    bool isDefault = false;
    bool operator==(const PrinterEntry &) const = default;
};

class DesktopPrintHelper {
public:
    static inline const QString kPrefKey = QStringLiteral("printer_kasir_name");
    static inline const QString kJobName = QStringLiteral("Struk");

    class Port {
    public:
        virtual ~Port() = default;
        // Installed printers in the service's order. May throw.
        virtual QList<PrinterEntry> printers() = 0;
        // Sends the PDF bytes unchanged to the named printer as a job; true when the printer
        // accepted it. Throws when the service itself fails.
        virtual bool printPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                              const QPageSize &pageSize) = 0;
        // Hands the PDF over without waiting for the printer: `selesai` runs later on the UI
        // thread with whether the printer accepted the job (false also when it did not answer
        // in time). Throws, before anything is handed over, when the service itself fails.
        // By default the job goes through printPdf and `selesai` runs before this returns.
        virtual void kirimPdf(const QString &printer, const QByteArray &pdf, const QString &jobName,
                              const QPageSize &pageSize, std::function<void(bool diterima)> selesai)
        {
            selesai(printPdf(printer, pdf, jobName, pageSize));
        }
        // "Pilih Printer Struk"; none when left without a choice.
        virtual std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &printers) = 0;
        // The system print dialog for the document; returns when it closes.
        virtual void printDialog(const PrintDocument &doc, const QString &jobName) = 0;
    };

    // Prints straight to the stored printer, asking for one when none is stored or none
    // matches. Every outcome the user must see is shown here; the caller learns nothing.
    static void cetak(const PrintDocument &doc);
    static std::optional<PrinterEntry> pilihPrinter(std::optional<QList<PrinterEntry>> printers = std::nullopt);
    static void gantiPrinter();

    static void setPort(Port *port); // not owned
    static Port *port();
};
