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
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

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

// The machine's load over the last minute, as /proc/loadavg says; -1 where there is none.
inline double load1()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double v = f.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? v : -1;
}

inline std::string loadAverages()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readLine().split(' ').mid(0, 3).join(' ').toStdString();
}

// A figure only means something beside the load it was taken at: every run gets the load of
// the minute it ended in.
class LoadNotingReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> noted = runs;
        const double load = load1();
        for (Run &r : noted)
            r.counters["load1"] = benchmark::Counter(load);
        benchmark::ConsoleReporter::ReportRuns(noted);
    }
};

struct ReportOptions {
    bool console = true;
    bool tabular = false;
};

inline ReportOptions &reportOptions()
{
    static ReportOptions options;
    return options;
}

// Google Benchmark's options, read before its Initialize takes them off the command line.
inline void initialize(int &argc, char **argv)
{
    ReportOptions &o = reportOptions();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            o.console = std::strcmp(argv[i] + 19, "console") == 0;
        if (std::strcmp(argv[i], "--benchmark_counters_tabular=true") == 0 ||
            std::strcmp(argv[i], "--benchmark_counters_tabular") == 0)
            o.tabular = true;
    }
    benchmark::Initialize(&argc, argv);
}

// Runs the benchmarks asked for, noting the load beside each figure on the console (another
// --benchmark_format keeps Google Benchmark's own reporter; the context has the load anyway).
inline void runBenchmarks()
{
    const ReportOptions &o = reportOptions();
    if (!o.console) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        int options = o.tabular ? benchmark::ConsoleReporter::OO_Tabular : benchmark::ConsoleReporter::OO_None;
        if (::isatty(STDOUT_FILENO))
            options |= benchmark::ConsoleReporter::OO_Color;
        LoadNotingReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    std::printf("load at end: %s\n", loadAverages().c_str());
}

inline void runBenchmarks(int &argc, char **argv)
{
    initialize(argc, argv);
    runBenchmarks();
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
