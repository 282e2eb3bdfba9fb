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
    if (auto *products = Registry::find<ProductController>())
        products->fetchProducts();
    if (hook())
        hook()();
}

void setHook(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace ProdukRefresh
