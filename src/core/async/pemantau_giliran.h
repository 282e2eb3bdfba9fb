#pragma once
// A timer on the thread it was made on whose lateness is kept: how long that thread's event
// loop held it past its due time. The longest lateness is the longest turn the loop took
// (within one interval), what a user feels as a frozen window. Tests compare it with the
// lateness the same probe shows while the thread is idle; benches report it.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class PemantauGiliran : public QObject {
    Q_OBJECT
public:
    explicit PemantauGiliran(int intervalMs = 5, QObject *parent = nullptr);

    void mulai();
    void berhenti();
    // Forgets what was measured so far; the next tick counts from now.
    void ulang();

    // The longest lateness since mulai() or ulang(), in ms.
    qint64 terlamaMs() const { return m_terlamaNs / 1000000; }
    qint64 terlamaNs() const { return m_terlamaNs; }
    // The ticks that fired since mulai() or ulang().
    int detak() const { return m_detak; }
    int intervalMs() const { return m_timer.interval(); }

private:
    void tik();

    QTimer m_timer;
    QElapsedTimer m_sejak;
    qint64 m_terakhirNs = 0;
    qint64 m_terlamaNs = 0;
    int m_detak = 0;
};
