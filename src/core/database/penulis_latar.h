#pragma once
// The one background writer of the shop's file. A write that may wait for another
// connection's lock (an import's transaction, a backup's copy) waits here, on a worker thread
// with a connection of its own, never on the window's thread. Writes given to it run one
// after another in the order they came, so in-process background writes never race each
// other for the lock.
//
// `co_await PenulisLatar::instance().tulis(kerja)` runs `kerja(db)` on the writer's thread
// and resumes the caller on its own thread, from a later turn of its event loop, with what
// `kerja` returned or its failure rethrown. By then the write has committed (or rolled back):
// the program's own connection sees it at its next read (its data_version has moved), so the
// caches that compare DatabaseHelper::dataStamp() read again.
#include "core/async/off_thread.h"
#include "core/database/sqlite_db.h"

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

class PenulisLatar {
public:
    // How long a background write waits for another connection's lock: longer than the
    // longest legitimate write of another connection (an import of 100,000 goods in one
    // transaction), far longer than Database::kBusyTimeoutMs of the window's own connection.
    static constexpr int kBusyTimeoutMs = 30000;

    static PenulisLatar &instance();

    // Runs a copy of `kerja(Database &)` on the writer's connection. The file is opened (and
    // created or migrated) through DatabaseHelper first, on the caller's thread; its failure,
    // or a restore's lock, is thrown from the awaited task before anything runs. `kerja` is
    // passed by name (see off_thread.h) and touches nothing of the window's thread.
    template <class Kerja>
    QCoro::Task<std::invoke_result_t<Kerja &, Database &>> tulis(Kerja &kerja)
    {
        using Hasil = std::invoke_result_t<Kerja &, Database &>;
        const Sasaran sasaran = sasaranSekarang();
        auto jalan = [this, sasaran, kerja]() mutable -> Hasil {
            const std::lock_guard<std::mutex> kunci(m_sambunganKunci);
            return kerja(sambungan(sasaran));
        };
        return offThread(jalan, m_pool);
    }
    template <class Kerja>
        requires(!std::is_lvalue_reference_v<Kerja>)
    void tulis(Kerja &&kerja) = delete;

    // The same from a thread other than the window's (the LAN server's), which never touches
    // the program's own connection: the write goes to the file as DatabaseHelper has it open
    // when the write runs, and fails (nothing written) while the file is closed or locked for
    // a restore. The caller resumes on its own thread's event loop.
    template <class Kerja>
    QCoro::Task<std::invoke_result_t<Kerja &, Database &>> tulisDariLuar(Kerja &kerja)
    {
        using Hasil = std::invoke_result_t<Kerja &, Database &>;
        auto jalan = [this, hook = hookUji, kerja]() mutable -> Hasil {
            const std::lock_guard<std::mutex> kunci(m_sambunganKunci);
            return kerja(sambunganKini(hook));
        };
        return offThread(jalan, m_pool);
    }
    template <class Kerja>
        requires(!std::is_lvalue_reference_v<Kerja>)
    void tulisDariLuar(Kerja &&kerja) = delete;
    // Which file, as DatabaseHelper has it open now: a new opening (a restore, a test's new
    // folder) makes the writer open the file anew.
    struct Sasaran {
        QString path;
        quint64 opening = 0;
        std::function<void(const QString &)> hook;
    };
    // Taken on the window's thread, for tulisDanTunggu().
    static Sasaran sasaranSekarang();
    // For a worker thread of its own (never the window's, never the writer's): runs
    // `kerja(db)` on the writer's connection after the writes given before it and waits for it,
    // giving what it returned or rethrowing its failure.
    template <class Kerja>
    std::invoke_result_t<Kerja &, Database &> tulisDanTunggu(const Sasaran &sasaran, Kerja &kerja)
    {
        auto tugas = std::make_shared<std::packaged_task<std::invoke_result_t<Kerja &, Database &>()>>(
            [&] {
                const std::lock_guard<std::mutex> kunci(m_sambunganKunci);
                return kerja(sambungan(sasaran));
            });
        auto hasil = tugas->get_future();
        m_pool.start([tugas] { (*tugas)(); });
        return hasil.get();
    }
    // Runs `kerja` on the writer's thread once the writes given before it are done; it opens
    // what it needs itself and throws nothing.
    void jalankanSaatLuang(std::function<void()> kerja) { m_pool.start(std::move(kerja)); }

    // Waits for the writes given so far and closes the connection; the next write opens it
    // again. DatabaseHelper::close() calls it, so no connection outlives the program's own.
    void tutup();
    // tutup() when the writer was made and still exists (the end of the process included).
    static void tutupJikaAda();
    // Tests: the busy wait of the writes from now on (0: kBusyTimeoutMs).
    void setBusyTimeoutMs(int ms) { m_busyMs = ms; }
    int busyTimeoutMs() const { return m_busyMs > 0 ? m_busyMs.load() : kBusyTimeoutMs; }
    // Tests: run before every statement of the writes given from now on, on the writer's thread.
    std::function<void(const QString &sql)> hookUji;

private:
    PenulisLatar();
    ~PenulisLatar();

    // On the writer's thread: the connection for `s`, opened and set up like the program's own.
    Database &sambungan(const Sasaran &s);
    // The same for the file as DatabaseHelper has it open right now; throws when it is not.
    Database &sambunganKini(const std::function<void(const QString &)> &hook);

    QThreadPool m_pool; // one thread: the writes run one after another
    std::mutex m_sambunganKunci; // the connection between a write and tutup()
    std::unique_ptr<Database> m_db;
    quint64 m_opening = 0;
    int m_busyDipakai = 0;
    std::atomic<int> m_busyMs{0};
};
