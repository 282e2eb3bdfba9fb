#pragma once
// The master's keys for the tills paired with it. A till that has shown the right PIN and asks
// for one gets a random key; it sends it beside X-Lan-Pin with every request, so the master
// knows it whatever address it has today, also after a restart. Only the keys' digests are
// kept, in the device settings, beside a digest of the PIN they were issued under: changing
// the LAN PIN revokes them all.
#include <QByteArray>

namespace KunciPerangkat {
// The request header that carries the key; a till without one sends kMinta in it.
inline constexpr char kHeader[] = "X-Lan-Kunci";
inline constexpr char kMinta[] = "baru";
// At most this many tills are remembered; the least recently issued give way.
inline constexpr int kMaks = 64;

// Whether `kunci` is one the master issued and still holds.
bool dikenal(const QByteArray &kunci);
// A new key, remembered from now on.
QByteArray terbitkan();
// Forgets every key.
void cabutSemua();
} // namespace KunciPerangkat
