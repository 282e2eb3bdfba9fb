/*
 * Implements the recorders declared in the header and the TestEnv lifetime that installs them.
 * RecordingNavigation logs every call and keeps a screen stack that push, pop and replaceAll edit
 * the way a navigator would. ScriptedDialogs logs each request and answers confirmations and file
 * pickers from queues the test fills beforehand. TestEnv's constructor closes any open database,
 * resets the registry and clock, moves the paths root to its temporary folder and installs every
 * recorder before wiring the features; the destructor undoes those steps so the next test starts
 * from nothing.
 */
#include "test_env.h"

#include "app/feature_wiring.h"
#include "core/database/database_helper.h"
#include "features/lan/controllers/lan_routes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/url_launcher.h"

#include <QStandardPaths>

void RecordingNavigation::push(const QString &screen, const QVariantMap &args)
{
    calls << NavCall{QStringLiteral("push"), screen, args};
    stack << screen;
}

void RecordingNavigation::pop()
{
    calls << NavCall{QStringLiteral("pop"), {}, {}};
    // A pop on an empty stack is still logged as a call, but the stack stays empty, so depth()
    // never goes below zero.
    if (!stack.isEmpty())
        stack.removeLast();
}

void RecordingNavigation::replaceAll(const QString &screen, const QVariantMap &args)
{
    calls << NavCall{QStringLiteral("replaceAll"), screen, args};
    // The whole history is dropped: push A, push B, then replaceAll C leaves the stack as just
    // [C].
    stack = QStringList{screen};
}

bool ScriptedDialogs::confirm(const QString &title, const QString &message, const QString &, const QString &, bool)
{
    log << QStringLiteral("confirm:") + title;
    messages << message;
    // Queued answers are used one per call, in order; once the queue is empty every confirmation
    // answers false, as if it were cancelled.
    return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
}

void ScriptedDialogs::message(const QString &title, const QString &message, const QString &)
{
    log << QStringLiteral("message:") + title;
    messages << message;
}

QString ScriptedDialogs::openFile(const QString &caption, const QStringList &)
{
    log << QStringLiteral("open:") + caption;
    // openFile and saveFile take from one shared queue, so a test that scripts both must enqueue
    // the answers in call order; an empty queue gives an empty path.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedDialogs::saveFile(const QString &caption, const QString &suggestedName, const QStringList &)
{
    log << QStringLiteral("save:") + caption + QLatin1Char('|') + suggestedName;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

void ScriptedDialogs::showProgress(const QString &text)
{
    log << QStringLiteral("progress:") + text;
    // progressOpen counts shows that are not yet hidden. The hook runs after the log entry, so a
    // test can act while the progress is up.
    ++progressOpen;
    if (onProgressShown)
        onProgressShown();
}

void ScriptedDialogs::showProgressBatal(const QString &text, std::function<void()> batal)
{
    // Stored before showProgress runs, so onProgressShown can already call the Batal handler.
    batalProgress = std::move(batal);
    showProgress(text);
}

void ScriptedDialogs::hideProgress()
{
    log << QStringLiteral("hide");
    batalProgress = nullptr;
    // Extra hides leave the count at zero instead of driving it negative.
    if (progressOpen > 0)
        --progressOpen;
}

TestEnv::TestEnv()
{
    // Keeps QStandardPaths away from the user's real folders for the whole test.
    QStandardPaths::setTestModeEnabled(true);
    // Closed before the root moves, so no connection from an earlier test stays open.
    if (DatabaseHelper::instance().isOpen())
        DatabaseHelper::instance().close();
    Registry::reset();
    Clock::reset();
    Paths::setRoot(m_dir.path());
    Preferences::reload();
    Snackbar::setSink([this](const SnackMessage &m) { snacks << m; }, [] {});
    Console::setCapture([this](const QString &line) { console << line; });
    UrlLauncher::setOpener([this](const QUrl &u) {
        openedUrls << u;
        return urlOpenResult;
    });
    // Both ports point at members of this object, so the destructor must clear them before the
    // object goes away.
    Navigation::setPort(&nav);
    Dialogs::setPort(&dialogs);
    // The features wired to each other as at start-up.
    FeatureWiring::install();
}

TestEnv::~TestEnv()
{
    // A client sale's refresh still waiting belongs to this test's screens, not the next one's.
    LanRoutes::buangSegarTertunda();
    // The registry is reset before the database closes, and both the database and the registry are
    // emptied again so nothing leaks into the next test.
    Registry::reset();
    if (DatabaseHelper::instance().isOpen())
        DatabaseHelper::instance().close();
    Navigation::setPort(nullptr);
    Dialogs::setPort(nullptr);
    Snackbar::clearSink();
    Console::setCapture({});
    UrlLauncher::setOpener({});
    Clock::reset();
    Preferences::reload();
    Paths::setRoot(QString());
}

QStringList TestEnv::snackTexts() const
{
    // For example, a snack titled "Gagal Cetak" with message "X" appears as "Gagal Cetak|X".
    QStringList out;
    for (const SnackMessage &m : snacks)
        out << m.title + QLatin1Char('|') + m.message;
    return out;
}

bool TestEnv::hasSnack(const QString &title, const QString &message) const
{
    // An empty message matches any snack that has the given title.
    for (const SnackMessage &m : snacks)
        if (m.title == title && (message.isEmpty() || m.message == message))
            return true;
    return false;
}
