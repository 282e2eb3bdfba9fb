#include "core/database/tahap_tulis.h"

namespace TahapTulis {

std::function<void(const char *penulis)> &hookUntukUji()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void siap(const char *penulis)
{
    if (const auto &hook = hookUntukUji())
        hook(penulis);
}

} // namespace TahapTulis
