#pragma once
// After a purchase or a stock count the shared goods list reloads all goods.
#include <functional>

namespace ProdukRefresh {
// Reloads the registered goods list, when there is one.
void jalankan();
// Stand-in for the goods list's reload until it is wired in (tests record calls through it).
void setHook(std::function<void()> hook);
} // namespace ProdukRefresh
