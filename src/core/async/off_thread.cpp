/*
 * Holds the default pool, made on first use and kept for the rest of the run.
 */
#include "core/async/off_thread.h"

QThreadPool &OffThread::pool()
{
    static QThreadPool pool;
    return pool;
}
