/*
 * Keeps the ten rights in one table whose order is also the order of keys(), of the encoded JSON
 * and of the summary words. caption and kata find a key by scanning the table and give an empty
 * string for a key the table lacks. decode keeps whatever keys the stored object has, while encode
 * and ringkasan read only the table's keys, so a stray stored key is dropped at the next encode.
 */
#include "features/user/hak_akses.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace HakAkses {

namespace {
struct Info {
    const char *key;
    const char *caption;
    const char *kata;
};

// Adding or moving an entry changes the encoded text, the summary order and the form's box order
// together.
constexpr Info kInfo[] = {
    {"pos", "Kasir (Penjualan)", "Kasir"},
    {"riwayat", "Riwayat & Nota", "Riwayat"},
    {"barang", "Kelola Data Barang", "Barang"},
    {"stok", "Stok Persediaan", "Stok"},
    {"member", "Data Pelanggan (Member)", "Member"},
    {"kasbon", "Kasbon & Piutang", "Kasbon"},
    {"pembelian", "Pembelian", "Pembelian"},
    {"pengeluaran", "Pengeluaran Biaya", "Pengeluaran"},
    {"laporan", "Laporan Analitik", "Laporan"},
    {"setting", "Pengaturan Sistem", "Pengaturan"},
};

const Info *find(const QString &key)
{
    for (const Info &i : kInfo)
        if (key == QLatin1String(i.key))
            return &i;
    return nullptr;
}
} // namespace

const QStringList &keys()
{
    static const QStringList k = [] {
        QStringList out;
        for (const Info &i : kInfo)
            out << QString::fromLatin1(i.key);
        return out;
    }();
    return k;
}

QString caption(const QString &key)
{
    const Info *i = find(key);
    return i ? QString::fromUtf8(i->caption) : QString();
}

QString kata(const QString &key)
{
    const Info *i = find(key);
    return i ? QString::fromUtf8(i->kata) : QString();
}

Peta kosong()
{
    Peta p;
    for (const QString &k : keys())
        p.insert(k, false);
    return p;
}

Peta semua()
{
    Peta p;
    for (const QString &k : keys())
        p.insert(k, true);
    return p;
}

// A null value and text that is not a JSON object both give an empty map with ok false; a value
// such as 1 or "true" counts as false.
Peta decode(const QVariant &text, bool *ok)
{
    Peta p;
    const QJsonDocument doc =
        text.isNull() ? QJsonDocument() : QJsonDocument::fromJson(text.toString().toUtf8());
    if (ok)
        *ok = doc.isObject();
    if (!doc.isObject())
        return p;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        p.insert(it.key(), it.value().isBool() && it.value().toBool());
    return p;
}

QString encode(const Peta &rights)
{
    // Written by hand: the key order is fixed, and QJsonObject would sort it.
    QStringList parts;
    for (const QString &k : keys())
        parts << QStringLiteral("\"%1\":%2").arg(k, rights.value(k, false) ? QStringLiteral("true")
                                                                             : QStringLiteral("false"));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString ringkasan(const Peta &rights)
{
    QStringList words;
    for (const QString &k : keys())
        if (rights.value(k, false))
            words << kata(k);
    if (words.isEmpty())
        return QStringLiteral("Tidak ada akses");
    // words comes only from keys(), so a full count means every right is held; with only pos and
    // stok held, the result is "Kasir, Stok".
    if (words.size() == keys().size())
        return QStringLiteral("Semua Fitur (Full Akses)");
    return words.join(QStringLiteral(", "));
}

} // namespace HakAkses
