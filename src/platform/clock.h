#pragma once
// The program's clock. Tests set it; everything that stamps or compares times reads it here.
#include <QDateTime>
#include <QString>

class Clock {
public:
    static QDateTime now();
    static qint64 nowMs();
    // Local ISO-8601 without zone: yyyy-MM-ddTHH:mm:ss.zzz
    static QString isoNow();
    static QString iso(const QDateTime &t);

    static void set(const QDateTime &t); // frozen at t
    static void advance(qint64 ms);      // moves a frozen clock
    static void reset();                 // back to the real clock
};
