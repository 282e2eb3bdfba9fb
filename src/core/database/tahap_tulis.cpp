/*
 * Keeps the long writers' test hooks as function-local statics, empty until a test assigns one;
 * siap() and batchTersimpan() call their hook only when it is set.
 */
#include "core/database/tahap_tulis.h"

namespace TahapTulis {

std::function<void(const char *penulis)> &hookUntukUji()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void siap(const char *penulis)
{
    // An empty hook, the program's normal case, makes this a no-op.
    if (const auto &hook = hookUntukUji())
        hook(penulis);
}

std::function<void(const char *penulis, int batch)> &hookBatchUntukUji()
{
    static std::function<void(const char *, int)> hook;
    return hook;
}

void batchTersimpan(const char *penulis, int batch)
{
    if (const auto &hook = hookBatchUntukUji())
        hook(penulis, batch);
}

} // namespace TahapTulis
