/*
 * Each static call forwards to the installed Port. Without one, push and replaceAll only print the
 * screen name to the console, pop does nothing, depth is 0 and current is nullptr.
 */
#include "platform/navigation.h"

#include "platform/console.h"

namespace {
Navigation::Port *&installed()
{
    static Navigation::Port *p = nullptr;
    return p;
}
} // namespace

void Navigation::push(const QString &screen, const QVariantMap &args)
{
    // Without a port, only the screen name reaches the console; args are not printed.
    if (installed())
        installed()->push(screen, args);
    else
        Console::line(QStringLiteral("[navigasi] push ") + screen);
}

void Navigation::pop()
{
    // Popping without a port is silently ignored.
    if (installed())
        installed()->pop();
}

void Navigation::replaceAll(const QString &screen, const QVariantMap &args)
{
    if (installed())
        installed()->replaceAll(screen, args);
    else
        Console::line(QStringLiteral("[navigasi] replace ") + screen);
}

int Navigation::depth()
{
    return installed() ? installed()->depth() : 0;
}

QWidget *Navigation::current()
{
    return installed() ? installed()->current() : nullptr;
}

void Navigation::setPort(Port *port)
{
    installed() = port;
}

Navigation::Port *Navigation::port()
{
    return installed();
}
