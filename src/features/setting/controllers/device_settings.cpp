#include "features/setting/controllers/device_settings.h"

#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "features/setting/controllers/setting_controller.h"
#include "platform/preferences.h"

#include <QUrl>

std::function<QString()> &DeviceSettings::pinLanServer()
{
    static std::function<QString()> fn;
    return fn;
}

std::function<void(const QString &)> &DeviceSettings::simpanPinLanServer()
{
    static std::function<void(const QString &)> fn;
    return fn;
}

DeviceSettings DeviceSettings::muat()
{
    DeviceSettings s;
    if (const auto &server = pinLanServer())
        s.lanPin = server();
    if (s.lanPin.isEmpty())
        s.lanPin = Preferences::getString(kLanPin);
    s.cloudBaseUrl = Preferences::getString(kCloudBaseUrl);
    s.cloudPullUrl = Preferences::getString(kCloudPullUrl);
    s.supportBaseUrl = Preferences::getString(SettingController::kSupportBaseUrl);
    s.supportWa = Preferences::getString(SettingController::kSupportWa);
    return s;
}

bool DeviceSettings::alamatValid(const QString &url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return true;
    const QUrl u(t, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString DeviceSettings::simpan(const DeviceSettings &s)
{
    // The LAN PIN opens the master to every till and the addresses decide where the shop's
    // data goes: the owner's to change.
    switch (OwnerAccess::periksa()) {
    case OwnerAccess::Hasil::owner:
        break;
    case OwnerAccess::Hasil::gagal:
        return OwnerAccess::kGagal;
    case OwnerAccess::Hasil::bukan:
        return QStringLiteral("Pengaturan perangkat hanya untuk Owner.");
    }
    const QString pin = s.lanPin.trimmed();
    // The pairing text is split at "|", so the PIN is held to digits.
    for (QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("PIN LAN hanya boleh berisi angka.");
    // A short PIN is guessed in seconds on the shop's network; one stored before keeps working.
    if (!pin.isEmpty() && pin.size() < kPanjangPinLan && pin != Preferences::getString(kLanPin).trimmed())
        return QStringLiteral("PIN LAN minimal %1 angka.").arg(kPanjangPinLan);
    const struct {
        const QString &value;
        const char *label;
    } alamat[] = {{s.cloudBaseUrl, "Alamat Server Cloud"},
                  {s.cloudPullUrl, "Alamat Tarik Penjualan Cloud"},
                  {s.supportBaseUrl, "Alamat Server Support"}};
    for (const auto &a : alamat)
        if (!alamatValid(a.value))
            return QString::fromUtf8(a.label) + QStringLiteral(" tidak valid. Gunakan awalan http:// atau https://");

    bool ok = Preferences::setValue(kCloudBaseUrl, s.cloudBaseUrl.trimmed());
    ok = Preferences::setValue(kCloudPullUrl, s.cloudPullUrl.trimmed()) && ok;
    ok = Preferences::setValue(SettingController::kSupportBaseUrl, s.supportBaseUrl.trimmed()) && ok;
    ok = Preferences::setValue(SettingController::kSupportWa, Teks::nomorWA(s.supportWa)) && ok;
    // Shown on the pairing panel at once through the server's own field.
    if (const auto &server = simpanPinLanServer())
        server(pin);
    else
        ok = Preferences::setValue(kLanPin, pin) && ok;
    if (!ok)
        return QStringLiteral("Pengaturan perangkat tidak dapat ditulis.");
    return {};
}
