#include "platform/bluetooth_printer.h"

#include <QCoroTimer>
#include <chrono>
#include <stdexcept>

namespace {
BluetoothPrinter::Port *g_port = nullptr;
} // namespace

BluetoothPermissions BluetoothPrinter::requestPermissions()
{
    return g_port ? g_port->requestPermissions() : BluetoothPermissions{};
}

QCoro::Task<QList<BluetoothDevice>> BluetoothPrinter::pairedDevices()
{
    if (!g_port)
        throw std::runtime_error("Bluetooth tidak tersedia");
    co_return co_await g_port->pairedDevices();
}

QCoro::Task<bool> BluetoothPrinter::connect(QString address)
{
    if (!g_port)
        co_return false;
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
    BluetoothPrinter::setPort(this);
}

FakeBluetoothPrinter::~FakeBluetoothPrinter()
{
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
    if (jedaMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(jedaMs));
    if (failListing)
        throw std::runtime_error("adapter mati");
    co_return QList<BluetoothDevice>(devices); // a copy: the task takes what it returns
}

QCoro::Task<bool> FakeBluetoothPrinter::connect(QString address)
{
    log << QStringLiteral("connect:") + address;
    if (jedaMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(jedaMs));
    connected = acceptConnect;
    co_return acceptConnect;
}

void FakeBluetoothPrinter::write(const QByteArray &bytes)
{
    log << QStringLiteral("write");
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
    return m_paper == PaperSize::Mm58 ? m_profile.columns58 : m_profile.columns80;
}

QString teksCetak(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r' || u == 0x0b || u == 0x0c)
            out.append(QLatin1Char(' '));
        else if (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f))
            out.append(c);
    }
    return out;
}

QByteArray Builder::text(const QString &line, Style style) const
{
    QByteArray out;
    out.append("\x1b\x61\x00", 3); // left
    out.append("\x1d\x21\x00", 3); // normal size
    out.append("\x1b\x45", 2);     // bold on/off
    out.append(char(style == Style::Bold ? 1 : 0));
    for (QChar c : teksCetak(line))
        out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    out.append('\n');
    return out;
}

QByteArray Builder::emptyLines(int count) const
{
    return QByteArray(qMax(0, count), '\n');
}

} // namespace EscPos
