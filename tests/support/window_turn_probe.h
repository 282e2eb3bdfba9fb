#pragma once
// How long the calling thread's event loop went without a turn, less the time the machine kept
// the thread waiting for a CPU (its run queue, as the kernel counts it): a loaded machine delays
// every turn, and only what the program itself does there (work, a lock, a file) is its stall.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class WindowTurnProbe : public QObject {
public:
    explicit WindowTurnProbe(int intervalMs = 5, QObject *parent = nullptr);

    void start();
    void stop();
    // The longest gap between two turns, the run-queue wait within it taken out.
    qint64 longestOwnMs() const { return m_longestOwnNs / 1000000; }
    // The same gap as a clock on the wall saw it.
    qint64 longestWallMs() const { return m_longestWallNs / 1000000; }

private:
    void tick();
    static qint64 runQueueNs();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastWallNs = 0;
    qint64 m_lastQueuedNs = 0;
    qint64 m_longestOwnNs = 0;
    qint64 m_longestWallNs = 0;
};
