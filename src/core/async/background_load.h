#pragma once
// Loads that read off the UI thread and hand their answer back to it. The newest load wins:
// starting one (or dropping) makes every older one's answer be thrown away, and tells the older
// ones to stop through the predicate they are given. The destructor drops and waits for the
// loads still running, so nothing they use goes before they end.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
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
        QPointer<QObject> penerima(receiver);
        m_pool.start([batal, penerima, work = std::move(work), apply = std::move(apply)]() mutable {
            if (batal())
                return; // overtaken before it began
            auto answer = std::make_shared<Answer>(work(batal));
            if (batal() || !penerima)
                return;
            QMetaObject::invokeMethod(
                penerima.data(),
                [batal, apply = std::move(apply), answer] {
                    if (!batal())
                        apply(*answer);
                },
                Qt::QueuedConnection);
        });
        return nomor;
    }

    // The answers of the loads running now are thrown away.
    void drop() { m_terbaru->fetch_add(1); }
    // Until every load started has ended.
    void wait() { m_pool.waitForDone(); }
    // The load `nomor` is still the newest.
    bool newest(quint64 nomor) const { return m_terbaru->load() == nomor; }

private:
    std::shared_ptr<std::atomic<quint64>> m_terbaru = std::make_shared<std::atomic<quint64>>(0);
    QThreadPool m_pool;
};
