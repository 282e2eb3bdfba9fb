#include "features/stock/controllers/produk_refresh.h"

#include "features/product/controllers/product_controller.h"
#include "platform/registry.h"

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
    // The page's own search and tab, read off the window's thread: a catalogue of 300,000
    // goods never holds the window, and the list never shows more than its title says.
    if (auto *products = Registry::find<ProductController>())
        products->fetchProductsDiLatar();
    if (hook())
        hook()();
}

void setHook(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace ProdukRefresh
