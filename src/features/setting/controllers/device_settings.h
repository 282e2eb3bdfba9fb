#pragma once
// The device's own settings kept in the preference store: the master's LAN PIN and the
// addresses of the cloud and support services, with the support chat number.
#include <QString>
#include <functional>

struct DeviceSettings {
    QString lanPin;
    QString cloudBaseUrl;
    QString cloudPullUrl;
    QString supportBaseUrl;
    QString supportWa;

    static inline const QString kCloudBaseUrl = QStringLiteral("cloud_base_url");
    static inline const QString kCloudPullUrl = QStringLiteral("cloud_pull_url");
    static inline const QString kLanPin = QStringLiteral("lan_pin");
    // Digits a new LAN PIN needs at least.
    static constexpr int kPanjangPinLan = 6;

    // The running LAN server's PIN and its store, installed at start-up; without them the
    // PIN is read from and written to the preference store.
    static std::function<QString()> &pinLanServer();
    static std::function<void(const QString &)> &simpanPinLanServer();

    static DeviceSettings muat();
    // Checks and stores every value; the reason in Indonesian when something is refused
    // (then nothing is stored), empty when all was stored.
    static QString simpan(const DeviceSettings &s);

    // An address is empty (service not used) or an http/https address with a host.
    static bool alamatValid(const QString &url);
};
