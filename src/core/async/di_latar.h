#pragma once
#include <QCoroTask>

#include <functional>

// Runs `work` on a thread of its own while the caller's coroutine waits for it without blocking
// the window's thread, and rethrows here what it threw. What `work` uses is shared with it: the
// thread may outlive a wait that is never resumed (the program quits). Without an application
// object (a bench, a command-line check) it simply runs in place.
QCoro::Task<> diLatar(std::function<void()> work);
