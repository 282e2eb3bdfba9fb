#pragma once
// A long-lived thread with an event loop of its own, for a service that must keep answering
// whatever the window's thread is doing (the LAN server). Objects made by `jalankan` live on it
// and are destroyed there by the work given to `berhenti`; nothing of the window's thread is
// touched from it except through a queued call.
#include <QObject>
#include <QString>

#include <functional>

class QThread;

namespace OffThread {

class UtasSendiri {
public:
    explicit UtasSendiri(const QString &nama);
    // berhenti() when it still runs.
    ~UtasSendiri();
    UtasSendiri(const UtasSendiri &) = delete;
    UtasSendiri &operator=(const UtasSendiri &) = delete;

    // Runs `kerja` on the thread and waits until it has run there (at once when called from
    // the thread itself). Its loop must be free to take it: never call it from inside work
    // that waits for the caller.
    void jalankan(const std::function<void()> &kerja);
    // Runs `akhir` on the thread, ends its event loop and waits until the thread has ended.
    // The next jalankan() starts a new thread.
    void berhenti(const std::function<void()> &akhir = {});
    bool berjalan() const { return m_utas != nullptr; }
    QThread *utas() const { return m_utas; }

private:
    void mulai();

    QString m_nama;
    QThread *m_utas = nullptr;
    QObject *m_jangkar = nullptr; // lives on the thread: the target of queued calls
};

// Runs `kerja` on the thread of `QCoreApplication`, from a later turn of its event loop; at
// once when called there already.
void diUtasJendela(std::function<void()> kerja);

} // namespace OffThread
