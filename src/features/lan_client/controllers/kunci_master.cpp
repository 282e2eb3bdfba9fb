/*
 * Puts the stored master key on each outgoing request and keeps a well-formed key from a reply.
 * Both functions read and write the same device setting, so a key saved by simpan goes out with
 * the next pasang.
 */
#include "features/lan_client/controllers/kunci_master.h"

#include "platform/preferences.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cctype>

namespace KunciMaster {

namespace {
const QString kPreferensi = QStringLiteral("lan_kunci_master");
constexpr char kHeader[] = "X-Lan-Kunci";
} // namespace

void pasang(QNetworkRequest &request)
{
    const QByteArray kunci = Preferences::getString(kPreferensi).toLatin1();
    // With no key stored yet, the header carries the word "baru" instead of a key.
    request.setRawHeader(kHeader, kunci.isEmpty() ? QByteArrayLiteral("baru") : kunci);
}

void simpan(const QNetworkReply &reply)
{
    const QByteArray kunci = reply.rawHeader(kHeader).trimmed();
    // 64 hex digits, as the master writes them; anything else is not kept.
    if (kunci.size() != 64 ||
        !std::all_of(kunci.begin(), kunci.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return;
    Preferences::setValue(kPreferensi, QString::fromLatin1(kunci));
}

} // namespace KunciMaster
