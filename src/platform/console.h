#pragma once
// Plain console lines (no levels, no log file). Tests may capture them.
#include <QString>
#include <QStringList>
#include <functional>

class Console {
public:
    static void line(const QString &text);
    // Tests: every line is also handed to the capture while one is set.
    static void setCapture(std::function<void(const QString &)> capture);
    // Benchmarks: stop echoing to stdout (captures still see every line).
    static void setEcho(bool echo);
};
