#pragma once
// Watches the window's thread for statements that may wait for the file: a write, a
// BEGIN IMMEDIATE or a busy wait for another connection's lock freezes the window for as long
// as that connection holds the file. Reads in WAL mode never wait for a writer and are not
// watched. Off by default: a test switches it on around a user action and fails on what it
// recorded; the program can switch it on to name such statements on the console.
#include <QString>
#include <QStringList>
#include <functional>

namespace JagaJendela {

// Starts (or stops) watching, from now on, the connections that ask for it
// (Database::awasiJendela). Turning it on forgets what was recorded before.
void aktifkan(bool aktif);
bool aktif();
// The calling thread is the window's (the application's main thread).
bool diJendela();
// Records `sql` as run on the window's thread, with why it may wait ("tulis", "kunci", ...).
void catat(const QString &sql, const QString &alasan);
// What was recorded since aktifkan(true), as "alasan: sql".
QStringList tercatat();
// Run at each record, on the thread that recorded it (a console line, a test's failure).
void setLaporan(std::function<void(const QString &)> laporan);

} // namespace JagaJendela
