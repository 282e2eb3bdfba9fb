/*
 * Keeps the home screen's figures for one day: the store name, that day's sales total and count,
 * the members' total kasbon and that day's expenses, plus a clock line redrawn each minute.
 * bacaRingkasan fills a Ringkasan whose fields stay empty when their read fails, and terapkan
 * publishes only the fields that were filled. loadDashboardData reads on the window's thread and
 * records a data stamp and the day, so refreshIfChanged can skip a reload. muatDiLatar reads
 * through a separate reader off that thread whenever a change notice touches one of the four
 * tables read.
 */
#include "features/dashboard/controllers/home_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/util/teks_angka.h"
#include "features/lan/controllers/local_server_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/registry.h"

#include <QTimer>
#include <array>

namespace {
constexpr int kClockIntervalMs = 60 * 1000;

// Sums as SQLite gives them, an infinite one included.
double asReal(const QVariant &v)
{
    return Teks::angka(v, 0, Teks::TakHingga::Dibiarkan);
}
} // namespace

HomeController::HomeController(QObject *parent) : QObject(parent)
{
    // Running the setup here means the figures and the clock text are already filled once
    // construction returns.
    onInit();
}

void HomeController::onInit()
{
    // The ready step runs once the event loop has drawn the frame that follows the start.
    QTimer::singleShot(0, this, &HomeController::onReady);
    // Filled at once; otherwise the first timeout would leave the text empty for a minute.
    updateWaktu();
    m_clock = new QTimer(this);
    m_clock->setInterval(kClockIntervalMs);
    connect(m_clock, &QTimer::timeout, this, &HomeController::updateWaktu);
    m_clock->start();
    loadDashboardData();
    // Whoever wrote the file (this till, a client's, an import, a download), the figures follow.
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this,
            &HomeController::terimaPerubahan);
    // The LAN server is one per process: a later start finds it running and leaves it be.
    Registry::put<LocalServerController>()->startServer();
}

void HomeController::onReady()
{
    refreshIfChanged();
}

void HomeController::refreshIfChanged()
{
    // The reload is skipped only when both hold: the day is unchanged, since the figures are per
    // day and midnight must reload them even if nothing was written, and the data is unchanged
    // since the stamp.
    if (m_stampDay == Clock::now().date() && DatabaseHelper::instance().unchangedSince(m_stamp))
        return;
    loadDashboardData();
}

QString HomeController::teksWaktu(const QDateTime &t)
{
    // Indexed by month minus one, so month 3 gives "Maret"; day 5 at 9:07 reads "5 Maret …, Jam
    // 9:07", with only the minute padded to two digits.
    static const std::array<const char *, 12> bulan = {"Januari", "Februari", "Maret",     "April",   "Mei",      "Juni",
                                                       "Juli",    "Agustus",  "September", "Oktober", "November", "Desember"};
    const QDate d = t.date();
    const QTime jam = t.time();
    return QStringLiteral("Ringkasan Hari Ini, %1 %2 %3, Jam %4:%5")
        .arg(d.day())
        .arg(QLatin1String(bulan[size_t(d.month() - 1)]))
        .arg(d.year())
        .arg(jam.hour())
        .arg(jam.minute(), 2, 10, QLatin1Char('0'));
}

void HomeController::updateWaktu()
{
    waktuSekarang.set(teksWaktu(Clock::now()));
}

void HomeController::bacaRingkasan(Database &db, const QDate &day, Ringkasan &r)
{
    const RowSet setting = db.select(QStringLiteral("SELECT * FROM table_pengaturan"));
    if (!setting.empty()) {
        const QVariant v = setting.value(0, QStringLiteral("nama_toko"));
        r.namaToko = v.isNull() ? QString() : v.toString();
    }
    // An empty or null name, or no settings row, falls back to the default name. A failed select
    // throws before this point, leaving namaToko unset.
    if (r.namaToko.value_or(QString()).isEmpty())
        r.namaToko = QStringLiteral("Warung Saya");

    // Today's rows as a range of `tanggal`, so the index reads only today's sales.
    const QString hariIni = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Raises the last character by one, so "…-14" becomes "…-15" and "…-19" becomes "…-1:".
    // Because ':' sorts right after '9', the half-open range still covers exactly the text that
    // begins with today's date.
    const QString besok = hariIni.left(hariIni.size() - 1) + QChar(hariIni.back().unicode() + 1);
    const QVariantList hari{hariIni, besok};
    const RowSet jual = db.select(QStringLiteral("SELECT SUM(grand_total) AS total_jual, COUNT(*) AS jumlah_trx "
                                                 "FROM table_transaksi WHERE tanggal >= ? AND tanggal < ?"),
                                  hari);
    if (!jual.empty()) {
        r.omzet = asReal(jual.value(0, QStringLiteral("total_jual")));
        const QVariant n = jual.value(0, QStringLiteral("jumlah_trx"));
        r.jumlahTransaksi = n.isNull() ? 0 : n.toInt();
    }

    const RowSet kasbon = db.select(QStringLiteral("SELECT SUM(kasbon_member) AS total_kasbon FROM table_member"));
    if (!kasbon.empty())
        r.totalKasbon = asReal(kasbon.value(0, QStringLiteral("total_kasbon")));

    // Expenses stand apart: a database without their table still shows the other figures.
    try {
        const RowSet keluar = db.select(QStringLiteral("SELECT SUM(nominal) AS total_keluar FROM table_pengeluaran "
                                                       "WHERE tanggal >= ? AND tanggal < ?"),
                                        hari);
        if (!keluar.empty())
            r.pengeluaran = asReal(keluar.value(0, QStringLiteral("total_keluar")));
    } catch (const std::exception &) {
        // A failed expenses read shows 0 rather than keeping the last figure, unlike the other
        // reads.
        r.pengeluaran = 0.0;
    }
}

void HomeController::terapkan(const Ringkasan &r)
{
    // What a failed step left unread keeps its last figure.
    if (r.namaToko)
        namaToko.set(*r.namaToko);
    if (r.omzet)
        omzetHariIni.set(*r.omzet);
    if (r.jumlahTransaksi)
        jumlahTransaksiHariIni.set(*r.jumlahTransaksi);
    if (r.totalKasbon)
        totalKasbon.set(*r.totalKasbon);
    if (r.pengeluaran)
        pengeluaranHariIni.set(*r.pengeluaran);
}

void HomeController::loadDashboardData()
{
    // Dropping the background load keeps an older result from overwriting these figures when it
    // finishes later.
    m_muat.drop(); // a read still running off the window's thread is older than this one
    // Cleared first, so a failed load keeps no stamp from an earlier load.
    m_stamp.reset();
    try {
        // Taken before the reads: a commit that lands between them moves the stamp again.
        const std::optional<DatabaseHelper::DataStamp> stamp = DatabaseHelper::instance().dataStamp();
        const QDate day = Clock::now().date();
        Ringkasan r;
        try {
            bacaRingkasan(DatabaseHelper::instance().database(), day, r);
        } catch (...) {
            // Figures read before the failure are still shown. The rethrow leaves the stamp unset
            // and lets the handlers below log the error.
            terapkan(r);
            throw;
        }
        terapkan(r);
        m_stamp = stamp;
        m_stampDay = day;
    } catch (const DbError &e) {
        Console::line(QStringLiteral("Gagal memuat data dashboard: ") + e.message());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal memuat data dashboard: ") + QString::fromUtf8(e.what()));
    }
    // Emitted whether or not the load succeeded.
    Q_EMIT dimuat();
}

void HomeController::muatDiLatar()
{
    struct Muatan {
        Ringkasan ringkasan;
        QString error;
    };
    Database::Reader reader;
    try {
        // The reader is taken on the window's thread. If that fails, the error is logged and
        // dimuat is not emitted.
        reader = DatabaseHelper::instance().database().reader();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal memuat data dashboard: ") + QString::fromUtf8(e.what()));
        return;
    }
    const QDate day = Clock::now().date();
    m_muat.start(
        this,
        [reader, day](const BackgroundLoad::Batal &) {
            Muatan m;
            try {
                Database db;
                reader.open(db);
                bacaRingkasan(db, day, m.ringkasan);
            } catch (const std::exception &e) {
                m.error = QString::fromUtf8(e.what());
            }
            return m;
        },
        [this](const Muatan &m) {
            // Applied back on the window's thread. As in loadDashboardData, partial figures are
            // shown before the error is logged.
            terapkan(m.ringkasan);
            if (!m.error.isEmpty())
                Console::line(QStringLiteral("Gagal memuat data dashboard: ") + m.error);
            Q_EMIT dimuat();
        });
}

void HomeController::terimaPerubahan(const PerubahanTabel &p)
{
    static const QStringList kTabel{QStringLiteral("table_pengaturan"), QStringLiteral("table_transaksi"),
                                    QStringLiteral("table_member"), QStringLiteral("table_pengeluaran")};
    // Only the tables bacaRingkasan reads trigger a reload. Changes elsewhere leave the figures
    // untouched.
    if (p.menyentuh(kTabel))
        muatDiLatar();
}
