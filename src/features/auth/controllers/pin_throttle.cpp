#include "features/auth/controllers/pin_throttle.h"

#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <algorithm>

namespace PinThrottle {
namespace {

// The preference keys of one account. The id comes from a file or a peer: it is hashed, so
// it never shapes a key (a "/" would open a settings group).
struct Keys {
    QString salah, tingkat, sampai;
};

Keys keysOf(const QString &akun)
{
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(akun.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    return {QStringLiteral("pin_gagal_jumlah_") + tag, QStringLiteral("pin_gagal_tingkat_") + tag,
            QStringLiteral("pin_gagal_kunci_sampai_") + tag};
}

int tunggu(int tingkat)
{
    // 30 s << 5 is past the longest wait already.
    return std::min(kTungguAwalDetik << std::clamp(tingkat, 0, 5), kTungguMaksDetik);
}

} // namespace

int sisaDetik(const QString &akun)
{
    const Keys k = keysOf(akun);
    const qint64 sampai = Preferences::value(k.sampai, 0).toLongLong();
    if (sampai <= 0)
        return 0;
    const qint64 now = Clock::nowMs();
    const qint64 sisaMs = sampai - now;
    if (sisaMs <= 0)
        return 0;
    // A clock set back must not lock the account for longer than the wait that was earned: the
    // end of the wait is moved to that wait from now, or it would stay ahead by the clock's jump.
    const int tingkat = Preferences::value(k.tingkat, 1).toInt();
    const qint64 earnedMs = qint64(tunggu(std::max(0, tingkat - 1))) * 1000;
    if (sisaMs > earnedMs) {
        Preferences::setValue(k.sampai, now + earnedMs);
        return int(earnedMs / 1000);
    }
    return int((sisaMs + 999) / 1000);
}

int sisaDetik(const QStringList &akun)
{
    int paling = 0;
    for (const QString &a : akun)
        paling = std::max(paling, sisaDetik(a));
    return paling;
}

int catatSalah(const QString &akun)
{
    const Keys k = keysOf(akun);
    const int salah = Preferences::value(k.salah, 0).toInt() + 1;
    if (salah < kPercobaan) {
        Preferences::setValue(k.salah, salah);
        return 0;
    }
    const int tingkat = Preferences::value(k.tingkat, 0).toInt();
    const int detik = tunggu(tingkat);
    Preferences::setValue(k.salah, 0);
    Preferences::setValue(k.tingkat, tingkat + 1);
    Preferences::setValue(k.sampai, Clock::nowMs() + qint64(detik) * 1000);
    return detik;
}

int catatSalah(const QStringList &akun)
{
    int paling = 0;
    for (const QString &a : akun)
        paling = std::max(paling, catatSalah(a));
    return paling;
}

void catatBenar(const QString &akun)
{
    const Keys k = keysOf(akun);
    for (const QString &key : {k.salah, k.tingkat, k.sampai})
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
