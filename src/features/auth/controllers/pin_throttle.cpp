#include "features/auth/controllers/pin_throttle.h"

#include "platform/clock.h"
#include "platform/preferences.h"

#include <algorithm>

namespace PinThrottle {
namespace {

const QString kSalah = QStringLiteral("pin_gagal_jumlah");
const QString kTingkat = QStringLiteral("pin_gagal_tingkat");
const QString kSampai = QStringLiteral("pin_gagal_kunci_sampai");

int tunggu(int tingkat)
{
    // 30 s << 5 is past the longest wait already.
    return std::min(kTungguAwalDetik << std::clamp(tingkat, 0, 5), kTungguMaksDetik);
}

} // namespace

int sisaDetik()
{
    const qint64 sampai = Preferences::value(kSampai, 0).toLongLong();
    if (sampai <= 0)
        return 0;
    const qint64 now = Clock::nowMs();
    const qint64 sisaMs = sampai - now;
    if (sisaMs <= 0)
        return 0;
    // A clock set back must not lock the PC for longer than the wait that was earned: the end
    // of the wait is moved to that wait from now, or it would stay ahead by the clock's jump.
    const int tingkat = Preferences::value(kTingkat, 1).toInt();
    const qint64 earnedMs = qint64(tunggu(std::max(0, tingkat - 1))) * 1000;
    if (sisaMs > earnedMs) {
        Preferences::setValue(kSampai, now + earnedMs);
        return int(earnedMs / 1000);
    }
    return int((sisaMs + 999) / 1000);
}

int catatSalah()
{
    const int salah = Preferences::value(kSalah, 0).toInt() + 1;
    if (salah < kPercobaan) {
        Preferences::setValue(kSalah, salah);
        return 0;
    }
    const int tingkat = Preferences::value(kTingkat, 0).toInt();
    const int detik = tunggu(tingkat);
    Preferences::setValue(kSalah, 0);
    Preferences::setValue(kTingkat, tingkat + 1);
    Preferences::setValue(kSampai, Clock::nowMs() + qint64(detik) * 1000);
    return detik;
}

void catatBenar()
{
    for (const QString &key : {kSalah, kTingkat, kSampai})
        if (Preferences::contains(key))
            Preferences::remove(key);
}

QString pesanTunggu(int detik)
{
    const int menit = detik / 60;
    const int sisa = detik % 60;
    QString waktu;
    if (menit > 0)
        waktu = QStringLiteral("%1 menit").arg(menit);
    if (sisa > 0 || menit == 0)
        waktu += (waktu.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("%1 detik").arg(sisa);
    return QStringLiteral("Terlalu banyak PIN salah. Coba lagi dalam ") + waktu + QLatin1Char('.');
}

} // namespace PinThrottle
