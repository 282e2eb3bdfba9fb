#pragma once
// The dialogs a bench answers without a window: every confirmation is yes, the open dialog
// picks `file`, the save dialog `saveTo`, and the last message is kept for the bench to print.
// With `clock` set, the progress dialog's steps are printed with their time, beside the bench's
// own lines.
#include "platform/dialogs.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdio>

class BenchDialogs : public Dialogs::Port {
public:
    QString file;
    QString saveTo; // the save dialog's answer (empty: left without choosing)
    QString lastMessage;
    QElapsedTimer *clock = nullptr;

    bool confirm(const QString &, const QString &, const QString &, const QString &, bool) override { return true; }
    void message(const QString &, const QString &text, const QString &) override { lastMessage = text; }
    QString openFile(const QString &, const QStringList &) override { return file; }
    QString saveFile(const QString &, const QString &, const QStringList &) override { return saveTo; }
    void showProgress(const QString &text) override
    {
        if (clock)
            std::fprintf(stderr, "  %6lld ms progress %s\n", clock->elapsed(), qPrintable(text));
    }
    void hideProgress() override
    {
        if (clock)
            std::fprintf(stderr, "  %6lld ms hide\n", clock->elapsed());
    }
};
