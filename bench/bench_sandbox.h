#pragma once
// Every bench works in a temporary folder of its own, removed at exit. enter() comes first in
// main, before the application object or anything else can open a file: the program's folders
// (Paths), Qt's standard locations (in test mode, which also keeps the LAN server off unless a
// bench starts it on purpose) and the home and XDG folders all point into it, so not one file of
// a bench lands in the user's own folders. Only the generated shop files are shared, under /tmp.
#include "platform/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace BenchSandbox {

inline QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tendrel-bench-XXXXXX"));
    return dir;
}

// The Paths root of the sandbox, for a bench that points Paths elsewhere for a while.
inline QString appRoot()
{
    return folder().filePath(QStringLiteral("app"));
}

inline void enter()
{
    QTemporaryDir &dir = folder();
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder for the bench: %s\n", qPrintable(dir.errorString()));
        std::exit(1);
    }
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QByteArray h = QFile::encodeName(home);
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    QStandardPaths::setTestModeEnabled(true);
    Paths::setRoot(appRoot());
}

} // namespace BenchSandbox
