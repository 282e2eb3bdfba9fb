/*
 * Keeps one process-wide record of watched statements. A relaxed atomic flag says whether watching
 * is on, and a function-local static holds the recorded lines and the report callback under one
 * mutex. aktifkan(true) clears the lines before raising the flag. catat appends under the lock but
 * calls the callback after releasing it, so a callback may call tercatat or setLaporan without
 * deadlocking on the non-recursive mutex.
 */
#include "core/database/jaga_jendela.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> g_aktif{false};

struct Catatan {
    QMutex kunci;
    QStringList baris;
    std::function<void(const QString &)> laporan;
};

Catatan &catatan()
{
    static Catatan c;
    return c;
}

} // namespace

void JagaJendela::aktifkan(bool aktif)
{
    Catatan &c = catatan();
    QMutexLocker kunci(&c.kunci);
    if (aktif)
        c.baris.clear();
    g_aktif.store(aktif, std::memory_order_relaxed);
}

bool JagaJendela::aktif()
{
    return g_aktif.load(std::memory_order_relaxed);
}

bool JagaJendela::diJendela()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // False when no application object exists yet.
    return app && QThread::currentThread() == app->thread();
}

void JagaJendela::catat(const QString &sql, const QString &alasan)
{
    // A line reads like "tulis: UPDATE …": whitespace runs are collapsed and the statement is cut
    // to 200 characters.
    const QString baris = alasan + QStringLiteral(": ") + sql.simplified().left(200);
    std::function<void(const QString &)> laporan;
    {
        Catatan &c = catatan();
        QMutexLocker kunci(&c.kunci);
        c.baris << baris;
        laporan = c.laporan;
    }
    if (laporan)
        laporan(baris);
}

QStringList JagaJendela::tercatat()
{
    Catatan &c = catatan();
    QMutexLocker kunci(&c.kunci);
    return c.baris;
}

void JagaJendela::setLaporan(std::function<void(const QString &)> laporan)
{
    Catatan &c = catatan();
    QMutexLocker kunci(&c.kunci);
    c.laporan = std::move(laporan);
}
