/*
 * Sends finished documents to the cashier's printer through a port installed from outside, and
 * remembers the chosen printer by name in preferences. cetak looks for the stored name among the
 * port's printers and asks through pilihPrinter when nothing matches. It stores that choice and
 * hands the PDF to the port. An exception anywhere on that path is logged and leads to the system
 * print dialog instead. gantiPrinter lets the user pick and store a printer anew. Every function
 * reads the one port pointer set by setPort.
 */
#include "core/printing/desktop_print_helper.h"

#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <exception>
#include <stdexcept>

namespace {

// This pointer is not owned, so whoever calls setPort keeps the port alive for as long as printing
// can happen.
DesktopPrintHelper::Port *g_port = nullptr;

DesktopPrintHelper::Port &need()
{
    if (!g_port)
        throw std::runtime_error("layanan cetak belum tersedia");
    return *g_port;
}

QList<PrinterEntry> listPrinters()
{
    // Without a print service there is nothing to print on.
    return g_port ? g_port->printers() : QList<PrinterEntry>{};
}

void showNoPrinter()
{
    Snackbar::show(QStringLiteral("Printer Tidak Ditemukan"), QStringLiteral("Pastikan printer sudah terpasang & menyala."),
                   Tone::Red);
}

void storeName(const QString &name)
{
    // A failed save throws: cetak then falls back to the dialog, and gantiPrinter shows an error.
    if (!Preferences::setValue(DesktopPrintHelper::kPrefKey, name))
        throw std::runtime_error("preferensi printer tidak bisa disimpan");
}

void fallbackDialog(const PrintDocument &doc, const QString &error)
{
    Console::line(QStringLiteral("⚠️ Cetak langsung gagal (") + error + QStringLiteral("), pakai dialog cetak bawaan."));
    // An error of the dialog itself reaches the caller.
    need().printDialog(doc, QStringLiteral("Document"));
}

} // namespace

void DesktopPrintHelper::setPort(Port *port)
{
    g_port = port;
}

DesktopPrintHelper::Port *DesktopPrintHelper::port()
{
    return g_port;
}

void DesktopPrintHelper::cetak(const PrintDocument &doc)
{
    QString error;
    try {
        const QList<PrinterEntry> printers = listPrinters();
        const QString stored = Preferences::getString(kPrefKey);
        std::optional<PrinterEntry> target;
        // An empty stored name skips the search, so the first print always asks for a printer.
        if (!stored.isEmpty()) {
            for (const PrinterEntry &p : printers) {
                if (p.name == stored) { // exact: case and spaces count
                    target = p;
                    break;
                }
            }
        }
        // The chooser runs when no name is stored or the stored printer is no longer listed.
        // Cancelling it, or having no printers at all, ends the print without the dialog fallback.
        if (!target) {
            target = pilihPrinter(printers);
            if (!target)
                return;
            // The choice is stored before the job is sent, so a job that fails later still keeps
            // it.
            storeName(target->name);
        }
        const QByteArray pdf = doc.bytes();
        // The till goes on while the printer takes the job; its answer comes back here.
        need().kirimPdf(target->name, pdf, kJobName, doc.pageSize(0), [nama = target->name](bool diterima) {
            if (diterima)
                return;
            Snackbar::show(QStringLiteral("Gagal Cetak"),
                           QStringLiteral("Printer \"") + nama +
                               QStringLiteral("\" tidak menerima dokumen. Cek koneksi/USB printer."),
                           Tone::Red);
        });
        // Returning here skips the fallback. A job the printer refuses is reported only by the
        // callback.
        return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("kesalahan tidak dikenal");
    }
    fallbackDialog(doc, error);
}

std::optional<PrinterEntry> DesktopPrintHelper::pilihPrinter(std::optional<QList<PrinterEntry>> printers)
{
    // cetak passes the list it already has, so the service is not asked twice. An empty list shows
    // the no-printer notice.
    const QList<PrinterEntry> list = printers ? *printers : listPrinters();
    if (list.isEmpty()) {
        showNoPrinter();
        return std::nullopt;
    }
    return need().choosePrinter(list);
}

void DesktopPrintHelper::gantiPrinter()
{
    try {
        const std::optional<PrinterEntry> chosen = pilihPrinter();
        if (!chosen)
            return;
        storeName(chosen->name);
        Snackbar::show(QStringLiteral("Printer Disimpan"), chosen->name, Tone::Green);
    } catch (const std::exception &e) {
        // A settings action must not fall over on a broken print service.
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan printer: ") + QString::fromUtf8(e.what()),
                       Tone::Red);
    }
}
