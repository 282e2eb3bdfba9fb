#pragma once
// The long writers (the goods import, a pairing's copy, the cloud download of the master data)
// check and prepare every row before their one transaction begins, so the file's write lock
// is held only while they write, and a sale committed meanwhile does not wait for them.
#include <functional>

namespace TahapTulis {

// Tests: runs on the writer's thread once its last row is prepared, with the writer's name.
std::function<void(const char *penulis)> &hookUntukUji();
// Called by each long writer at that point.
void siap(const char *penulis);

} // namespace TahapTulis
