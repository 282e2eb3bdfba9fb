/*
 * Keeps the expense list and the add dialog's input for the expense screens. The list is read from
 * table_pengeluaran in one of two ways: on the calling thread with isLoading raised meanwhile, or
 * through a background load that swaps the rows in when they arrive. Adding checks the two fields
 * and writes one row through the background writer. Once the row is stored, it clears the fields
 * and starts a background reload. Both reads use the same ordering, so the list looks the same
 * whichever path filled it.
 */
#include "features/pengeluaran/controllers/pengeluaran_controller.h"

#include "core/database/baris_latar.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/util/teks_angka.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/snackbar.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <cmath>

namespace {
} // namespace

PengeluaranController::PengeluaranController(QObject *parent) : QObject(parent)
{
    // The list loads once when the controller is first registered; later only after an add.
    fetchPengeluaran();
}

void PengeluaranController::fetchPengeluaran()
{
    // Raised before the query and lowered after it, whether the query succeeded or threw a
    // std::exception, so the screen's spinner comes down either way.
    isLoading.set(true);
    try {
        Database &db = DatabaseHelper::instance().database();
        // Newest first; rows of one moment in the order they were written.
        daftar.set(db.rawQuery(QStringLiteral("SELECT * FROM table_pengeluaran ORDER BY created_at DESC, rowid DESC")));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal memuat pengeluaran: ") + Teks::pesanDari(e));
    }
    isLoading.set(false);
}

void PengeluaranController::fetchPengeluaranDiLatar()
{
    try {
        // m_muat tracks this load. The callback replaces the list only on success and otherwise
        // leaves the old rows in place and logs a line. isLoading is not touched, so the screen
        // keeps showing its current cards until the new rows arrive.
        muatBarisDiLatar(m_muat, this,
                         QStringLiteral("SELECT * FROM table_pengeluaran ORDER BY created_at DESC, rowid DESC"),
                         [this](BarisLatar &m) {
                             if (m.ok)
                                 daftar.set(std::move(m.rows));
                             else
                                 Console::line(QStringLiteral("Gagal memuat pengeluaran: ") + m.error);
                         });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal memuat pengeluaran: ") + Teks::pesanDari(e));
    }
}

QCoro::Task<bool> PengeluaranController::tambahPengeluaran()
{
    // No await lies between this check and setting menyimpan, so two quick presses cannot both get
    // past it.
    if (menyimpan.get())
        co_return false;
    const QString ket = keterangan.get().trimmed();
    const double jumlah = bacaNominal(nominal.get());
    // The amount must be above zero. An empty or unreadable field reads as 0 and is refused, and
    // so is a negative entry such as "-5".
    if (ket.isEmpty() || !(jumlah > 0)) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Keterangan dan nominal pengeluaran wajib diisi!"),
                       Tone::Orange);
        co_return false;
    }
    // After the co_await the controller may be gone, so this guarded pointer is checked before any
    // member is touched again.
    const QPointer<PengeluaranController> self(this);
    menyimpan.set(true);
    bool ok = false;
    try {
        const QVariantMap identitas = DatabaseHelper::getTenantAndDevice();
        const QString tanggal = Clock::isoNow();
        // created_at gets the same timestamp as tanggal, a fresh UUID without braces keys the row,
        // and is_sync starts at 0.
        const QVariantMap baris{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                {QStringLiteral("id_tenant"), identitas.value(QStringLiteral("id_tenant"))},
                                {QStringLiteral("id_device"), identitas.value(QStringLiteral("id_device"))},
                                {QStringLiteral("tanggal"), tanggal},
                                {QStringLiteral("keterangan"), ket},
                                {QStringLiteral("nominal"), jumlah},
                                {QStringLiteral("created_at"), tanggal},
                                {QStringLiteral("is_sync"), 0}};
        // On the background writer: another connection holding the file never holds the window.
        const auto tulis = [baris](Database &db) { db.insert(kTable, baris); };
        co_await PenulisLatar::instance().tulis(tulis);
        ok = true;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"),
                       QStringLiteral("Gagal menyimpan pengeluaran: ") + PesanEngine::alasan(e), Tone::Red);
    }
    // If the controller was destroyed during the write, the result is still returned, but no field
    // or list is touched.
    if (!self)
        co_return ok;
    self->menyimpan.set(false);
    if (!ok)
        co_return false;
    self->keterangan.set(QString());
    self->nominal.set(QString());
    // The reload runs off the window's thread, so the new row appears without the spinner page.
    self->fetchPengeluaranDiLatar();
    Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Pengeluaran berhasil dicatat"), Tone::Green);
    co_return true;
}

double PengeluaranController::bacaNominal(const QString &text)
{
    QString t = text;
    // The dot is taken as the thousands separator: "1.250,5" becomes "1250,5", then "1250.5",
    // which reads as 1250.5.
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    // Text that is not a number gives 0, and so does an infinite or NaN result. tambahPengeluaran
    // then refuses that 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

QString PengeluaranController::formatTanggal(const QVariant &tanggal)
{
    const QString text = tanggal.toString();
    // Rows may carry the timestamp with or without milliseconds, so both ISO forms are tried
    // before the raw text is returned.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return text;
    // Built once, on first use, and reused for every card.
    static const QLocale indonesia(QLocale::Indonesian, QLocale::Indonesia);
    return indonesia.toString(dt, QStringLiteral("dd MMM yyyy, HH:mm"));
}
