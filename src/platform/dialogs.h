#pragma once
// Modal dialogs that controllers need answered: confirmations, file choosers and the
// non-dismissable progress dialog. The window implements the port with real dialogs;
// tests install a scripted one.
#include <QString>
#include <QStringList>
#include <functional>

class Dialogs {
public:
    class Port {
    public:
        virtual ~Port() = default;
        // true when the user chose the confirming action.
        virtual bool confirm(const QString &title, const QString &message, const QString &okText,
                             const QString &cancelText, bool destructive) = 0;
        // A message with one button; returns when it is closed.
        virtual void message(const QString &title, const QString &message, const QString &buttonText) = 0;
        // Empty when the user left the dialog without choosing.
        virtual QString openFile(const QString &caption, const QStringList &extensions) = 0;
        virtual QString saveFile(const QString &caption, const QString &suggestedName,
                                 const QStringList &extensions) = 0;
        virtual void showProgress(const QString &text) = 0;
        // The progress dialog with a "Batal" button that calls `batal`; a port without such a
        // button shows the plain one.
        virtual void showProgressBatal(const QString &text, std::function<void()> batal)
        {
            (void)batal;
            showProgress(text);
        }
        virtual void hideProgress() = 0;
        // How far the work under the progress dialog has come, 0..100; a port without a
        // figure ignores it.
        virtual void progressPercent(int percent) { (void)percent; }
    };

    static bool confirm(const QString &title, const QString &message, const QString &okText,
                        const QString &cancelText = QStringLiteral("Batal"), bool destructive = false);
    static void message(const QString &title, const QString &message,
                        const QString &buttonText = QStringLiteral("OK"));
    static QString openFile(const QString &caption, const QStringList &extensions);
    static QString saveFile(const QString &caption, const QString &suggestedName,
                            const QStringList &extensions);
    static void showProgress(const QString &text);
    static void showProgressBatal(const QString &text, std::function<void()> batal);
    static void hideProgress();
    static void progressPercent(int percent);

    static void setPort(Port *port); // not owned
    static Port *port();
};

// Closes the progress dialog when the scope ends, also on failure.
class ProgressScope {
public:
    explicit ProgressScope(const QString &text) { Dialogs::showProgress(text); }
    ProgressScope(const QString &text, std::function<void()> batal) { Dialogs::showProgressBatal(text, std::move(batal)); }
    ~ProgressScope() { Dialogs::hideProgress(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;
};
