/*
 * Holds the single background writer: a one-thread pool whose thread never expires, and one
 * connection reused across writes. Each write takes m_sambunganKunci before sambungan() and runs
 * on that thread. tutup() waits for queued work, then drops the connection under the same lock.
 * ada() points at the live instance so tutupJikaAda() can reach it without constructing one.
 */
#include "core/database/penulis_latar.h"

#include "core/database/database_helper.h"

#include <sqlite3.h>

namespace {
std::atomic<PenulisLatar *> &ada()
{
    static std::atomic<PenulisLatar *> penulis{nullptr};
    return penulis;
}
} // namespace

PenulisLatar &PenulisLatar::instance()
{
    static PenulisLatar penulis;
    return penulis;
}

void PenulisLatar::tutupJikaAda()
{
    if (PenulisLatar *p = ada().load())
        p->tutup();
}

PenulisLatar::PenulisLatar()
{
    m_pool.setMaxThreadCount(1);
    // The thread stays: a connection is used by one thread at a time, and the next write
    // finds it ready.
    m_pool.setExpiryTimeout(-1);
    ada() = this;
}

PenulisLatar::~PenulisLatar()
{
    ada() = nullptr;
    tutup();
}

PenulisLatar::Sasaran PenulisLatar::sasaranSekarang()
{
    DatabaseHelper &helper = DatabaseHelper::instance();
    const Database &utama = helper.database(); // creates or migrates the file; throws when it cannot
    return {utama.path(), helper.opening(), instance().hookUji};
}

Database &PenulisLatar::sambungan(const Sasaran &s)
{
    // Opens afresh when there is no connection, it closed, or DatabaseHelper's path or opening
    // counter differs, as after a restore. The old handle is released first.
    if (!m_db || !m_db->isOpen() || m_opening != s.opening || m_db->path() != s.path) {
        m_db.reset();
        auto db = std::make_unique<Database>();
        db->open(s.path);
        sqlite3_busy_timeout(db->handle(), busyTimeoutMs());
        m_busyDipakai = busyTimeoutMs();
        DatabaseHelper::configure(*db);
        db->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        m_db = std::move(db);
        m_opening = s.opening;
    }
    // A test may change the wait between writes. The kept connection gets it only when it differs
    // from the value last applied.
    if (const int ms = busyTimeoutMs(); ms != m_busyDipakai) {
        sqlite3_busy_timeout(m_db->handle(), ms);
        m_busyDipakai = ms;
    }
    m_db->beforeStatement = s.hook;
    return *m_db;
}

Database &PenulisLatar::sambunganKini(const std::function<void(const QString &)> &hook)
{
    const std::optional<DatabaseHelper::Terbitan> t = DatabaseHelper::instance().terbitan();
    if (!t)
        throw DbError(QStringLiteral("Database Master sedang tidak terbuka"));
    return sambungan({t->reader.path, t->opening, hook});
}

void PenulisLatar::tutup()
{
    m_pool.waitForDone();
    const std::lock_guard<std::mutex> kunci(m_sambunganKunci);
    m_db.reset();
}
