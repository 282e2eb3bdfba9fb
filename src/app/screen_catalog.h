#pragma once
// Every screen of the program by the name navigation knows it by.
namespace ScreenCatalog {
// Defines them all (once by the window; tests that build screens by name call it too).
void defineAll();
} // namespace ScreenCatalog
