#include "platform/navigation.h"

#include "platform/console.h"

namespace {
Navigation::Port *&current()
{
    static Navigation::Port *p = nullptr;
    return p;
}
} // namespace

void Navigation::push(const QString &screen, const QVariantMap &args)
{
    if (current())
        current()->push(screen, args);
    else
        Console::line(QStringLiteral("[navigasi] push ") + screen);
}

void Navigation::pop()
{
    if (current())
        current()->pop();
}

void Navigation::replaceAll(const QString &screen, const QVariantMap &args)
{
    if (current())
        current()->replaceAll(screen, args);
    else
        Console::line(QStringLiteral("[navigasi] replace ") + screen);
}

int Navigation::depth()
{
    return current() ? current()->depth() : 0;
}

void Navigation::setPort(Port *port)
{
    current() = port;
}

Navigation::Port *Navigation::port()
{
    return current();
}
