#pragma once
// The link to a paired Bluetooth thermal printer, and the ESC/POS bytes it is sent.
// The program talks to the printer only through BluetoothPrinter; the window installs the
// Qt Bluetooth link and tests install FakeBluetoothPrinter. With no link installed there
// are no printers and nothing connects. Listing and connecting take seconds on a real link:
// they are tasks the window's thread awaits without a nested event loop.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct BluetoothDevice {
    QString name;
    QString address;
    bool operator==(const BluetoothDevice &) const = default;
};

// The answer to one request for the three run-time permissions a print needs.
struct BluetoothPermissions {
    bool scan = false;
    bool connect = false;
    bool location = false;
};

class BluetoothPrinter {
public:
    class Port {
    public:
        virtual ~Port() = default;
        virtual BluetoothPermissions requestPermissions() = 0;
        // Paired devices; throws std::runtime_error when they cannot be listed.
        virtual QCoro::Task<QList<BluetoothDevice>> pairedDevices() = 0;
        // true when the link to the printer at address is up.
        virtual QCoro::Task<bool> connect(QString address) = 0;
        // Sends the bytes to the connected printer; throws std::runtime_error on failure.
        virtual void write(const QByteArray &bytes) = 0;
        virtual void disconnect() = 0;
    };

    static BluetoothPermissions requestPermissions();
    static QCoro::Task<QList<BluetoothDevice>> pairedDevices();
    static QCoro::Task<bool> connect(QString address);
    static void write(const QByteArray &bytes);
    static void disconnect();

    static void setPort(Port *port); // not owned; nullptr: no link
    static Port *port();
};

// A printer link for tests: scripted answers, and a record of everything asked of it.
class FakeBluetoothPrinter : public BluetoothPrinter::Port {
public:
    FakeBluetoothPrinter();           // installs itself
    ~FakeBluetoothPrinter() override; // and uninstalls itself

    BluetoothPermissions permissions{true, true, true};
    QList<BluetoothDevice> devices;
    bool failListing = false;
    bool acceptConnect = true;
    bool failWrite = false;
    int jedaMs = 0; // how long listing and connecting take; 0: they answer at once

    QStringList log; // "permissions", "list", "connect:<address>", "write", "disconnect"
    QList<QByteArray> writes;
    bool connected = false;

    BluetoothPermissions requestPermissions() override;
    QCoro::Task<QList<BluetoothDevice>> pairedDevices() override;
    QCoro::Task<bool> connect(QString address) override;
    void write(const QByteArray &bytes) override;
    void disconnect() override;
};

// ESC/POS receipt bytes. Each operation gives the bytes of one piece; a receipt is the
// pieces joined in order, sent in one write.
namespace EscPos {

enum class PaperSize { Mm58, Mm80 };

// What the builder needs to know of the printer: its columns of the normal font.
struct CapabilityProfile {
    QString name;
    int columns58 = 32;
    int columns80 = 48;
};

enum class Style { Plain, Bold };

CapabilityProfile loadDefaultProfile();

// Printable text only: a tab or line break becomes a blank and every other control character
// (ESC, GS, DEL, C1) is dropped, so a name or a shop profile can never send the printer a
// command. Text the printer's page (Latin-1) lacks becomes plain letters: "ő" → "o", "–" → "-";
// a sign with no letter in it (an emoji) is left out. Apply it before laying out fixed-width lines.
QString teksCetak(const QString &text);

class Builder {
public:
    Builder(PaperSize paper, CapabilityProfile profile);

    int columns() const;
    // One left-aligned line at normal size: ESC a 0, GS ! 0, ESC E 0|1, the Latin-1 text, LF.
    // The text goes through teksCetak, so every character prints as itself or a plain letter.
    QByteArray text(const QString &line, Style style = Style::Plain) const;
    // count line feeds.
    QByteArray emptyLines(int count) const;

private:
    PaperSize m_paper;
    CapabilityProfile m_profile;
};

} // namespace EscPos
