/*
 * Each static call forwards to the one installed Port. With none installed, confirm answers false,
 * the file choosers give an empty string and the rest do nothing. A controller run without a
 * window therefore gets the same answers as a user who cancels.
 */
#include "platform/dialogs.h"

namespace {
Dialogs::Port *&current()
{
    static Dialogs::Port *p = nullptr;
    return p;
}
} // namespace

bool Dialogs::confirm(const QString &title, const QString &message, const QString &okText,
                      const QString &cancelText, bool destructive)
{
    // With no port this short-circuits to false, the answer a cancelling user gives.
    return current() && current()->confirm(title, message, okText, cancelText, destructive);
}

void Dialogs::message(const QString &title, const QString &message, const QString &buttonText)
{
    if (current())
        current()->message(title, message, buttonText);
}

QString Dialogs::openFile(const QString &caption, const QStringList &extensions)
{
    // With no port this gives an empty string, the same as leaving the dialog without choosing.
    return current() ? current()->openFile(caption, extensions) : QString();
}

QString Dialogs::saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions)
{
    return current() ? current()->saveFile(caption, suggestedName, extensions) : QString();
}

void Dialogs::showProgress(const QString &text)
{
    if (current())
        current()->showProgress(text);
}

void Dialogs::showProgressBatal(const QString &text, std::function<void()> batal)
{
    // With no port, batal is dropped without ever being called.
    if (current())
        current()->showProgressBatal(text, std::move(batal));
}

void Dialogs::hideProgress()
{
    if (current())
        current()->hideProgress();
}

void Dialogs::progressPercent(int percent)
{
    if (current())
        current()->progressPercent(percent);
}

void Dialogs::setPort(Port *port)
{
    // Setting nullptr brings back the no-dialog answers.
    current() = port;
}

Dialogs::Port *Dialogs::port()
{
    return current();
}
