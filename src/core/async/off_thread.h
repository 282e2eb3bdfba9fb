#pragma once
// The one way work leaves the window's thread. `co_await offThread(work)` runs a copy of
// `work()` on a worker of a thread pool and resumes the awaiting coroutine on its own thread,
// always from a later turn of that thread's event loop (never from a loop of its own), with
// what `work` returned, or rethrows there what it threw. BackgroundLoad, the loads that a
// newer one overtakes, runs on it.
//
// `work` is passed by name. GCC 12 destroys a lambda or an aggregate made inside a co_await
// expression twice, so all it captured is freed twice: a heap corruption that shows far from
// its cause. A temporary `work` does not compile.
//
// The worker lets go of its copy of `work` before the awaiting coroutine resumes, and touches
// nothing of the caller's but what `work` captured. A coroutine whose object may go while the
// work runs checks for it (a QPointer) after the co_await.
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace OffThread {

// The pool of the program's awaited work.
QThreadPool &pool();

namespace detail {

// Resumes the awaiting coroutine once `selesai` has finished, through the event loop of the
// awaiting thread even when it had finished already: the watcher's signal is always posted.
// (QCoro's own awaiter of a QFuture resumes at once then, which would apply a load's answer
// inside the very call that started it.) A class with a constructor, not an aggregate: see above.
class Akhir {
public:
    explicit Akhir(QFuture<void> selesai) : m_selesai(std::move(selesai)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto *watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, h] {
            watcher->deleteLater();
            h.resume();
        });
        watcher->setFuture(m_selesai);
    }
    void await_resume() { m_selesai.waitForFinished(); } // rethrows what the work threw

private:
    QFuture<void> m_selesai;
};

} // namespace detail

// One work started on a pool. Its answer is awaited with hasil(); an owner that the work
// reports to waits for its end in its destructor with tungguSelesai().
template <class T>
class Kerja {
public:
    using Disimpan = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Jawaban = std::shared_ptr<std::optional<Disimpan>>;

    Kerja() = default;
    Kerja(QFuture<void> selesai, Jawaban jawaban) : m_selesai(std::move(selesai)), m_jawaban(std::move(jawaban)) {}

    // What the work returned, or its failure rethrown.
    QCoro::Task<T> hasil() const { return tunggu(*this); }
    // Blocks until the work has ended; its failure is for the one who awaits it.
    void tungguSelesai() const
    {
        try {
            QFuture<void>(m_selesai).waitForFinished();
        } catch (...) {
        }
    }

private:
    static QCoro::Task<T> tunggu(Kerja kerja)
    {
        co_await detail::Akhir(kerja.m_selesai);
        if (!kerja.m_jawaban || !*kerja.m_jawaban)
            throw std::runtime_error("pekerjaan berhenti sebelum berjalan");
        if constexpr (!std::is_void_v<T>)
            co_return std::move(**kerja.m_jawaban);
    }

    QFuture<void> m_selesai;
    Jawaban m_jawaban;
};

namespace detail {

template <class Work, class T>
class Job final : public QRunnable {
public:
    explicit Job(const Work &work) : m_work(std::in_place, work) { m_promise.start(); }

    Kerja<T> kerja() { return {m_promise.future(), m_jawaban}; }

    void run() override
    {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                (*m_work)();
                m_jawaban->emplace();
            } else {
                m_jawaban->emplace((*m_work)());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // What the work captured goes before the awaiting side hears of the end.
        m_work.reset();
        if (failure)
            m_promise.setException(failure);
        m_promise.finish();
    }

private:
    std::optional<Work> m_work;
    typename Kerja<T>::Jawaban m_jawaban = std::make_shared<std::optional<typename Kerja<T>::Disimpan>>();
    QPromise<void> m_promise;
};

} // namespace detail

// Starts a copy of `work` on `pool`.
template <class Work>
Kerja<std::invoke_result_t<Work &>> mulai(Work &work, QThreadPool &pool = OffThread::pool())
{
    auto *job = new detail::Job<std::remove_const_t<Work>, std::invoke_result_t<Work &>>(work);
    Kerja<std::invoke_result_t<Work &>> kerja = job->kerja();
    pool.start(job);
    return kerja;
}
// A temporary: name it first (see above).
template <class Work>
    requires(!std::is_lvalue_reference_v<Work>)
void mulai(Work &&work, QThreadPool &pool = OffThread::pool()) = delete;

// Runs a copy of `work` on `pool` and awaits what it gives.
template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> offThread(Work &work, QThreadPool &pool = OffThread::pool())
{
    return mulai(work, pool).hasil();
}
// A temporary: name it first (see above).
template <class Work>
    requires(!std::is_lvalue_reference_v<Work>)
void offThread(Work &&work, QThreadPool &pool = OffThread::pool()) = delete;

} // namespace OffThread

using OffThread::offThread;
