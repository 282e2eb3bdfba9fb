#include "features/lan/controllers/kunci_perangkat.h"

#include "features/lan/controllers/preferensi_lan.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

namespace KunciPerangkat {

namespace {

const QString kPreferensi = QStringLiteral("lan_kunci_perangkat");
// Which PIN the keys were issued under: when the owner changes it, by whatever screen, the
// keys no longer count.
const QString kPreferensiPin = QStringLiteral("lan_kunci_pin");

QString sidik(const QByteArray &kunci)
{
    return QString::fromLatin1(QCryptographicHash::hash(kunci, QCryptographicHash::Sha256).toHex());
}

QString sidikPin()
{
    return sidik("lan-pin|" + PreferensiLan::getString(QStringLiteral("lan_pin")).trimmed().toUtf8());
}

// The digests of the keys issued under the PIN the master has now.
QStringList daftarBerlaku()
{
    if (PreferensiLan::getString(kPreferensiPin) != sidikPin())
        return {};
    return PreferensiLan::value(kPreferensi).toStringList();
}

} // namespace

bool dikenal(const QByteArray &kunci)
{
    // A key is 64 hex digits; anything else is not looked up at all.
    if (kunci.size() != 64)
        return false;
    return daftarBerlaku().contains(sidik(kunci));
}

QByteArray terbitkan()
{
    quint32 acak[8];
    QRandomGenerator::system()->fillRange(acak);
    const QByteArray kunci = QByteArray(reinterpret_cast<const char *>(acak), sizeof acak).toHex();
    QStringList daftar = daftarBerlaku();
    PreferensiLan::setValue(kPreferensiPin, sidikPin());
    daftar.append(sidik(kunci));
    while (daftar.size() > kMaks)
        daftar.removeFirst();
    PreferensiLan::setValue(kPreferensi, daftar);
    return kunci;
}

void cabutSemua()
{
    PreferensiLan::remove(kPreferensi);
    PreferensiLan::remove(kPreferensiPin);
}

} // namespace KunciPerangkat
