#include "features/stock/controllers/produk_refresh.h"

namespace {
std::function<void()> &hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

namespace ProdukRefresh {

void jalankan()
{
    if (hook())
        hook()();
}

void setHook(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace ProdukRefresh
