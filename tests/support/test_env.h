#pragma once
// A fresh world for one test: temporary folders for the database, preferences and documents,
// an empty registry, the real clock, and recorders in place of snack bars, navigation,
// dialogs and the URL opener.
#include "platform/dialogs.h"
#include "platform/navigation.h"
#include "platform/snackbar.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

struct NavCall {
    QString op; // "push", "pop", "replaceAll"
    QString screen;
    QVariantMap args;
};

class RecordingNavigation : public Navigation::Port {
public:
    QList<NavCall> calls;
    QStringList stack;
    void push(const QString &screen, const QVariantMap &args) override;
    void pop() override;
    void replaceAll(const QString &screen, const QVariantMap &args) override;
    int depth() const override { return int(stack.size()); }
};

class ScriptedDialogs : public Dialogs::Port {
public:
    QQueue<bool> confirmAnswers;   // default false when empty
    QQueue<QString> fileAnswers;   // default "" when empty
    QStringList log;               // "confirm:<title>", "open:<caption>", "progress:<text>", "hide"
    QStringList messages;          // the text of every confirmation and message, in order
    int progressOpen = 0;
    std::function<void()> onProgressShown;
    // The Batal of the progress dialog shown now; empty when it has none.
    std::function<void()> batalProgress;

    bool confirm(const QString &title, const QString &message, const QString &okText, const QString &cancelText,
                 bool destructive) override;
    void message(const QString &title, const QString &message, const QString &buttonText) override;
    QString openFile(const QString &caption, const QStringList &extensions) override;
    QString saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions) override;
    void showProgress(const QString &text) override;
    void showProgressBatal(const QString &text, std::function<void()> batal) override;
    void hideProgress() override;
};

class TestEnv {
public:
    TestEnv();
    ~TestEnv();

    QString root() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QList<SnackMessage> snacks;
    QStringList console;
    QList<QUrl> openedUrls;
    bool urlOpenResult = true;
    RecordingNavigation nav;
    ScriptedDialogs dialogs;

    // "title|message" of every snack bar raised so far.
    QStringList snackTexts() const;
    bool hasSnack(const QString &title, const QString &message = {}) const;

private:
    QTemporaryDir m_dir;
};
