/*
 * A file-level pointer holds the one installed Port, and each static BluetoothPrinter call
 * forwards to it. With none installed, permissions come back all refused, listing and writing
 * throw std::runtime_error, connecting gives false and disconnect does nothing.
 * FakeBluetoothPrinter installs itself when built, logs each call and answers from its public
 * fields. In the EscPos part, teksCetak brings text down to printable Latin-1, Builder::text wraps
 * it in one line of printer bytes, and the paper size picks the column count.
 */
#include "platform/bluetooth_printer.h"

#include <QCoroTimer>
#include <chrono>
#include <stdexcept>

namespace {
// Read afresh on every call, so a port installed or cleared between two calls takes effect at the
// next one.
BluetoothPrinter::Port *g_port = nullptr;
} // namespace

BluetoothPermissions BluetoothPrinter::requestPermissions()
{
    // A default BluetoothPermissions has all three flags false, so with no link every permission
    // reads as refused.
    return g_port ? g_port->requestPermissions() : BluetoothPermissions{};
}

QCoro::Task<QList<BluetoothDevice>> BluetoothPrinter::pairedDevices()
{
    // With no link, listing fails the same way a failing port does, with std::runtime_error, not
    // with an empty list.
    if (!g_port)
        throw std::runtime_error("Bluetooth tidak tersedia");
    co_return co_await g_port->pairedDevices();
}

QCoro::Task<bool> BluetoothPrinter::connect(QString address)
{
    // Connecting without a link reports false instead of throwing.
    if (!g_port)
        co_return false;
    // The address is taken by value, so it lives in the coroutine frame across the await before
    // being moved on to the port.
    co_return co_await g_port->connect(std::move(address));
}

void BluetoothPrinter::write(const QByteArray &bytes)
{
    if (!g_port)
        throw std::runtime_error("Bluetooth tidak tersedia");
    g_port->write(bytes);
}

void BluetoothPrinter::disconnect()
{
    // Disconnecting with no link is a no-op.
    if (g_port)
        g_port->disconnect();
}

void BluetoothPrinter::setPort(Port *port)
{
    g_port = port;
}

BluetoothPrinter::Port *BluetoothPrinter::port()
{
    return g_port;
}

FakeBluetoothPrinter::FakeBluetoothPrinter()
{
    // The most recently built fake is the installed one.
    BluetoothPrinter::setPort(this);
}

FakeBluetoothPrinter::~FakeBluetoothPrinter()
{
    // Uninstalls only if still installed, so destroying an older fake leaves a newer one in place.
    if (BluetoothPrinter::port() == this)
        BluetoothPrinter::setPort(nullptr);
}

BluetoothPermissions FakeBluetoothPrinter::requestPermissions()
{
    log << QStringLiteral("permissions");
    return permissions;
}

QCoro::Task<QList<BluetoothDevice>> FakeBluetoothPrinter::pairedDevices()
{
    log << QStringLiteral("list");
    // A positive delay suspends on a timer while the caller's event loop keeps running; zero or a
    // negative value skips it.
    if (jedaMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(jedaMs));
    // The failure comes after the "list" entry and the delay, so a test sees the listing logged
    // even when it fails.
    if (failListing)
        throw std::runtime_error("adapter mati");
    co_return QList<BluetoothDevice>(devices); // a copy: the task takes what it returns
}

QCoro::Task<bool> FakeBluetoothPrinter::connect(QString address)
{
    log << QStringLiteral("connect:") + address;
    if (jedaMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(jedaMs));
    // Set after the delay, so a refused connect also clears an earlier connected state.
    connected = acceptConnect;
    co_return acceptConnect;
}

void FakeBluetoothPrinter::write(const QByteArray &bytes)
{
    log << QStringLiteral("write");
    // A failing write is logged but never added to writes.
    if (failWrite)
        throw std::runtime_error("printer tidak menjawab");
    writes << bytes;
}

void FakeBluetoothPrinter::disconnect()
{
    log << QStringLiteral("disconnect");
    connected = false;
}

namespace EscPos {

CapabilityProfile loadDefaultProfile()
{
    return CapabilityProfile{QStringLiteral("default"), 32, 48};
}

Builder::Builder(PaperSize paper, CapabilityProfile profile) : m_paper(paper), m_profile(std::move(profile))
{
}

int Builder::columns() const
{
    // Any paper other than Mm58 uses columns80; with the default profile that is 32 or 48 columns.
    return m_paper == PaperSize::Mm58 ? m_profile.columns58 : m_profile.columns80;
}

namespace {

// Signs outside Latin-1 that shop texts often carry, as the plain letters a receipt can print.
char16_t tandaPolos(char32_t u)
{
    switch (u) {
    case U'\u2018': case U'\u2019': case U'\u201a': case U'\u2032': return u'\'';
    case U'\u201c': case U'\u201d': case U'\u201e': case U'\u2033': return u'"';
    case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014': case U'\u2212': return u'-';
    case U'\u2022': case U'\u00b7': return u'*';
    case U'\u2026': return u'.';
    // Letters with a stroke or bar have no decomposition to strip them to their base letter.
    case U'\u0110': case U'\u0189': return u'D'; // Đ (Vietnamese), Ɖ
    case U'\u0111': return u'd';
    case U'\u0126': return u'H';
    case U'\u0127': return u'h';
    case U'\u0166': return u'T';
    case U'\u0167': return u't';
    case U'\u014a': return u'N';
    case U'\u014b': return u'n';
    case U'\u0138': return u'k';
    case U'\u0180': return u'b';
    case U'\u0197': return u'I';
    case U'\u0268': return u'i';
    case U'\u01b5': return u'Z';
    case U'\u01b6': return u'z';
    case U'\u0131': return u'i';
    case U'\u0141': return u'L';
    case U'\u0142': return u'l';
    case U'\u0152': return u'O';
    case U'\u0153': return u'o';
    case U'\u20ac': return u'E';
    // 0 means there is no plain sign, and teksCetak then falls back to decomposing the character.
    default: return 0;
    }
}

} // namespace

QString teksCetak(const QString &text)
{
    // Composed first: "u" followed by a combining diaeresis is the printer's own "ü".
    const QString utuh = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(utuh.size());
    // toUcs4 yields whole code points, so a surrogate pair such as an emoji arrives as one value
    // that a later branch can drop whole.
    for (const char32_t u : utuh.toUcs4()) {
        // For example, "A\tB" becomes "A B", so a line break inside a name cannot split a receipt
        // line.
        if (u == U'\t' || u == U'\n' || u == U'\r' || u == 0x0b || u == 0x0c) {
            out.append(QLatin1Char(' '));
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f)) {
            // The remaining C0 controls, DEL and C1 are dropped, so an ESC (0x1b) inside a name
            // disappears.
            continue;
        } else if (u < 0x100) {
            // After NFC, "u" followed by a combining diaeresis is the single code point 0xfc,
            // which lands here and is kept as is.
            out.append(QChar(char16_t(u)));
        } else if (const char16_t polos = tandaPolos(u)) {
            out.append(QChar(polos));
        } else {
            // Beyond the printer's page: the letter without its accents ("ő" → "o"), or nothing
            // for a sign that has no letter in it (an emoji).
            const QString urai = QString::fromUcs4(&u, 1).normalized(QString::NormalizationForm_KD);
            // Only the printable ASCII part of the NFKD form is kept, so combining marks and
            // anything still above 0x7e vanish. For example, the ligature U+FB01 decomposes to
            // "fi", and an emoji, which has no decomposition, leaves nothing.
            for (QChar c : urai)
                if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                    out.append(c);
        }
    }
    // The result can be shorter than the input, so fixed-width layout must measure it, not the
    // original text.
    return out;
}

QByteArray Builder::text(const QString &line, Style style) const
{
    QByteArray out;
    // Each line sets its own alignment, size and bold, so it never takes over the state a previous
    // line left in the printer.
    out.append("\x1b\x61\x00", 3); // left
    out.append("\x1d\x21\x00", 3); // normal size
    out.append("\x1b\x45", 2);     // bold on/off
    // Bold gives 1 and any other style gives 0.
    out.append(char(style == Style::Bold ? 1 : 0));
    for (QChar c : teksCetak(line)) // Latin-1 only, by teksCetak
        out.append(char(c.unicode()));
    out.append('\n');
    return out;
}

QByteArray Builder::emptyLines(int count) const
{
    // A zero or negative count gives empty bytes.
    return QByteArray(qMax(0, count), '\n');
}

} // namespace EscPos
