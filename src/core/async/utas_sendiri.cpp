/*
 * Owns one QThread and a plain QObject moved onto it. Work is posted to that object with blocking
 * queued calls, so it runs in the thread's loop while the caller waits. The thread is created on
 * first use, and berhenti() ends it from inside.
 */
#include "core/async/utas_sendiri.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace OffThread {

UtasSendiri::UtasSendiri(const QString &nama) : m_nama(nama) {}

UtasSendiri::~UtasSendiri()
{
    berhenti();
}

void UtasSendiri::mulai()
{
    m_utas = new QThread();
    m_utas->setObjectName(m_nama);
    m_jangkar = new QObject();
    // The anchor must belong to the new thread, so that queued calls addressed to it run there.
    m_jangkar->moveToThread(m_utas);
    m_utas->start();
}

void UtasSendiri::jalankan(const std::function<void()> &kerja)
{
    if (!m_utas)
        mulai();
    // A blocking queued call to the caller's own thread would wait on itself forever, so work from
    // the thread runs directly.
    if (QThread::currentThread() == m_utas) {
        kerja();
        return;
    }
    QMetaObject::invokeMethod(m_jangkar, kerja, Qt::BlockingQueuedConnection);
}

void UtasSendiri::berhenti(const std::function<void()> &akhir)
{
    if (!m_utas)
        return;
    QThread *utas = m_utas;
    QObject *jangkar = m_jangkar;
    const auto selesai = [akhir, jangkar] {
        if (akhir)
            akhir();
        delete jangkar;
        QThread::currentThread()->quit();
    };
    if (QThread::currentThread() == utas) {
        // From the thread itself: its loop ends when this work returns; nobody is left to join it.
        selesai();
        m_utas = nullptr;
        m_jangkar = nullptr;
        QObject::connect(utas, &QThread::finished, utas, &QObject::deleteLater);
        return;
    }
    QMetaObject::invokeMethod(jangkar, selesai, Qt::BlockingQueuedConnection);
    // selesai quits the loop, so wait() returns once the thread has finished; only then is the
    // QThread deleted.
    utas->wait();
    delete utas;
    m_utas = nullptr;
    m_jangkar = nullptr;
}

void diUtasJendela(std::function<void()> kerja)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        kerja();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(kerja), Qt::QueuedConnection);
}

} // namespace OffThread
