#pragma once
// Puts a restored file in the database's place so that, whenever the process dies, the next
// start finds either the whole old shop or the whole restored one. The old file is held
// exclusively from before its log is folded in until after the new file has its name: no
// connection can write into it meanwhile, and no -wal or -shm of it is left to be read as the
// new file's. A marker beside the database names the step's files; the next open completes or
// undoes what a killed swap left, and removes every temporary file of a restore.
#include <QString>
#include <functional>

namespace RestoreSwap {

// Called at every step of swap() with the step's name; a throw before "diganti" stands for a
// failure of that step (nothing is changed), later ones are only logged. Tests stop the
// process there.
using StepHook = std::function<void(const QString &step)>;

// `staged` (a closed file beside dbPath) takes dbPath's place; the old file is kept as `kept`
// (empty: not kept). Throws std::runtime_error with an Indonesian reason, the database file
// then being the old one, its kept copy and every temporary file removed.
void swap(const QString &dbPath, const QString &staged, const QString &kept, const StepHook &hook = {});

// Before the database is first opened in a process: finishes or rolls back a swap that a
// killed process left, and removes the restore's temporary files from the data folder. Later
// calls for the same file do nothing. Never throws.
void finishInterrupted(const QString &dbPath);
// Tests: the next finishInterrupted() of every file runs again, as at a new start.
void forgetFinishedForTests();

// A new temporary name beside `path`, of the kind finishInterrupted() removes when it lies in
// the data folder.
QString tempBeside(const QString &path);

// Copies a file's bytes to a new file and writes them to the disk before it returns; calls
// `progress` with the bytes copied so far, and stops (false) when it answers false. Throws
// std::runtime_error on a failure of the disk, leaving no `to` behind.
bool copyDurably(const QString &from, const QString &to, const std::function<bool(qint64)> &progress = {});

} // namespace RestoreSwap
