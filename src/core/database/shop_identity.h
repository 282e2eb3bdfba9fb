#pragma once
// The shop id (`id_tenant`) and device id (`id_device`) of the settings row. The shop id is
// taken from the shop's WhatsApp number only while it is still a stand-in; afterwards it stays,
// because every synced row carries it and the cloud upload sends only this shop's sales.
#include <QJsonObject>
#include <QString>

class Database;

namespace ShopIdentity {
// The seeded stand-ins: no shop id has been chosen yet.
bool isPlaceholder(const QString &tenant);

// Inside the caller's transaction: gives the settings row these ids; the unsent sales and their
// lines stamped with the previous shop id are stamped with the new pair, so none of them is
// left behind by the next upload.
void ganti(Database &db, const QString &tenant, const QString &device);

// A client till's device id under its master: the master's device id without "-UTAMA", then
// "-KASIR-" and a short code of this PC (kept from `current` when it has one).
QString deviceKlien(const QString &masterDevice, const QString &current);

// After a pairing's copy has committed: takes the shop id and the device prefix of the master's
// settings row ("pengaturan" of the pairing answer). Logs and gives false when the answer has
// none or the write fails; the pairing itself stands either way.
bool ambilDariMaster(const QJsonObject &jawaban);
} // namespace ShopIdentity
