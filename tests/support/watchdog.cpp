// A test program that outlives TENDREL_TEST_LIMIT_S seconds says where it stands and aborts,
// before CTest kills it silently at its own time-out. Qt Test's watchdog covers one test
// function (QTEST_FUNCTION_TIMEOUT); this one covers the whole program, including the time
// before the first function and after the last one (static destructors, a thread never joined).
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

class ProgramWatchdog {
public:
    ProgramWatchdog()
    {
        const char *limit = std::getenv("TENDREL_TEST_LIMIT_S");
        const int seconds = limit ? std::atoi(limit) : 0;
        if (seconds <= 0)
            return;
        m_owner = ::getpid();
        m_thread = new std::thread([this, seconds] { watch(std::chrono::seconds(seconds)); });
    }

    ~ProgramWatchdog()
    {
        // A forked child has the object but not the thread.
        if (!m_thread || ::getpid() != m_owner)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread->join();
        delete m_thread;
    }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_done; }))
            return;
        // Read without the test thread's cooperation: it is stuck, and these are only names.
        const char *function = QTest::currentTestFunction();
        const char *tag = QTest::currentDataTag();
        std::fprintf(stderr, "\n*** Program watchdog: still running after %lld s, in %s(%s)\n",
                     static_cast<long long>(limit.count()), function ? function : "<no test function>", tag ? tag : "");
        std::fflush(stderr);
        dumpThreads();
        // Qt Test's own crash handler would trace the same threads again.
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }

    static void dumpThreads()
    {
        if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
            std::fprintf(stderr, "*** gdb not installed: no backtrace\n");
            return;
        }
        // Where a kernel lets only a parent trace a process, let this child do it.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string command = "timeout 60 gdb -p " + std::to_string(::getpid()) +
                                    " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 1>&2 2>/dev/null";
        std::fprintf(stderr, "*** Backtrace of every thread:\n");
        std::fflush(stderr);
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "*** gdb could not attach\n");
    }

    std::thread *m_thread = nullptr;
    pid_t m_owner = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};

ProgramWatchdog watchdog;

} // namespace
