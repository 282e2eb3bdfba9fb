#pragma once
// Loads that read off the UI thread and hand their answer back to it, through offThread. The
// newest load wins: starting one (or dropping) makes every older one's answer be thrown away,
// and tells the older ones to stop through the predicate they are given. The destructor drops
// and waits for the loads still running, so nothing they use goes before they end.
#include "core/async/off_thread.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class BackgroundLoad {
public:
    // True once a newer load was started or the loads were dropped.
    using Batal = std::function<bool()>;

    BackgroundLoad() = default;
    ~BackgroundLoad()
    {
        drop();
        wait();
    }
    BackgroundLoad(const BackgroundLoad &) = delete;
    BackgroundLoad &operator=(const BackgroundLoad &) = delete;

    // Runs `work(batal)` on a worker thread and then `apply(answer)` on `receiver`'s thread,
    // unless a newer load came first (or `receiver` is gone). `receiver` owns this helper, so
    // it outlives every load. A work catches its own failures into its answer. Returns the
    // load's number (never 0).
    template <class Work, class Apply>
    quint64 start(QObject *receiver, Work work, Apply apply)
    {
        using Answer = std::invoke_result_t<Work &, const Batal &>;
        const quint64 nomor = m_terbaru->fetch_add(1) + 1;
        const std::shared_ptr<std::atomic<quint64>> terbaru = m_terbaru;
        const Batal batal = [terbaru, nomor] { return terbaru->load(std::memory_order_relaxed) != nomor; };
        auto muat = [batal, work = std::move(work)]() mutable -> std::optional<Answer> {
            if (batal())
                return std::nullopt; // overtaken before it began
            return work(batal);
        };
        terapkan<Answer>(offThread(muat, m_pool), batal, receiver, std::move(apply));
        return nomor;
    }

    // The answers of the loads running now are thrown away.
    void drop() { m_terbaru->fetch_add(1); }
    // Until every load started has ended.
    void wait() { m_pool.waitForDone(); }
    // The load `nomor` is still the newest.
    bool newest(quint64 nomor) const { return m_terbaru->load() == nomor; }

private:
    template <class Answer, class Apply>
    static QCoro::Task<> terapkan(QCoro::Task<std::optional<Answer>> muat, Batal batal, QPointer<QObject> penerima,
                                  Apply apply)
    {
        std::optional<Answer> answer = co_await muat;
        if (answer && !batal() && penerima)
            apply(*answer);
    }

    std::shared_ptr<std::atomic<quint64>> m_terbaru = std::make_shared<std::atomic<quint64>>(0);
    QThreadPool m_pool;
};
