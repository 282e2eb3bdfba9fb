#pragma once
// The long writers (the goods import, a pairing's copy, the cloud download of the master data)
// check and prepare every row before they write, and then write in short batches
// (TulisBertahap), so a sale committed meanwhile waits for one batch at most.
#include <functional>

namespace TahapTulis {

// Tests: runs on the writer's thread once its last row is prepared, with the writer's name.
std::function<void(const char *penulis)> &hookUntukUji();
// Called by each long writer at that point.
void siap(const char *penulis);

// Tests: runs on the writer's thread after each batch of a long write has committed, with the
// writer's name and the batch's number (from 1).
std::function<void(const char *penulis, int batch)> &hookBatchUntukUji();
void batchTersimpan(const char *penulis, int batch);

} // namespace TahapTulis
