#pragma once
// Keeps the write-ahead log small through a working day. SQLite's own checkpoints copy the log
// into the file but start the log afresh only when no reader still reads from it, which never
// happens while reads follow one another all day: the log then grows without end. Each
// connection here checkpoints passively as SQLite would, and once the log holds more than a
// limit, the writer's thread, when it gets to it, waits briefly for the readers of old
// snapshots to finish and empties the log (new readers read the file meanwhile).
#include "core/database/sqlite_db.h"

namespace LogTerbatas {

// Pages in the log past which it is emptied (16 MB of 4 KB pages).
constexpr int kHalamanMaks = 4096;
// How long the emptying waits for readers and writers, so a sale behind it waits little.
constexpr int kTungguMs = 250;

// Called by DatabaseHelper::configure for every connection that writes.
void pasang(Database &db);
// What the log hook does after a commit; a connection's own log hook that takes its place
// (the change notice's) calls it.
int setelahCommit(sqlite3 *db, const char *nama, int halaman);
// Tests: the page limit from now on (0: kHalamanMaks).
void setHalamanMaksUntukUji(int halaman);
// How many times the log has been emptied this run.
int jumlahDikosongkan();
// Tests: whether an emptying has been asked for and not yet run.
bool adaYangMenunggu();

} // namespace LogTerbatas
