#pragma once
// After a purchase or a stock count the shared goods list reloads, with its search and tab.
#include <functional>

namespace ProdukRefresh {
// Reloads the registered goods list off the window's thread, when there is one.
void jalankan();
// Also called after each reload request (tests record the calls through it).
void setHook(std::function<void()> hook);
} // namespace ProdukRefresh
