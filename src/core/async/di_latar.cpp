/*
 * Runs work on a new QThread and resumes the awaiting coroutine once a promise finished on that
 * thread completes. An exception is caught on the thread and rethrown to the awaiter. Without an
 * application object the work runs inline.
 */
#include "core/async/di_latar.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>

QCoro::Task<> diLatar(std::function<void()> work)
{
    auto failure = std::make_shared<std::exception_ptr>();
    auto run = [work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    if (QCoreApplication::instance()) {
        QPromise<void> selesai;
        QFuture<void> future = selesai.future();
        std::unique_ptr<QThread> thread(QThread::create([run, selesai = std::move(selesai)]() mutable {
            selesai.start();
            run();
            selesai.finish();
        }));
        thread->start();
        co_await future;
        // The thread is joined after the wait, so the unique_ptr deletes a thread that has already
        // finished.
        thread->wait();
    } else {
        run();
    }
    if (*failure)
        std::rethrow_exception(*failure);
}
