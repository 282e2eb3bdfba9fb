/*
 * Reads values as text or numbers: literals cached as QStrings, JSON ids, phone numbers for
 * WhatsApp, failure messages, and variants parsed as numbers.
 */
#include "core/util/teks_angka.h"

#include "core/database/sqlite_db.h"

#include <QHash>

#include <cmath>

namespace Teks {

const QString &kunci(const char *s)
{
    // Each thread has its own cache, so no locking is needed. Keys are addresses, so equal
    // literals stored at different addresses each get an entry.
    thread_local QHash<const char *, QString> keys;
    auto it = keys.constFind(s);
    if (it == keys.constEnd())
        it = keys.insert(s, QString::fromLatin1(s));
    return *it;
}

QString teksJson(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return {};
}

QString nomorWA(const QString &nomor)
{
    QString digits;
    for (QChar c : nomor)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    // Only one leading 0 is replaced: "0812-3456" gives "628123456", while "+62 812" gives
    // "62812".
    if (digits.startsWith(QLatin1Char('0')))
        digits = QStringLiteral("62") + digits.mid(1);
    return digits;
}

QString pesanDari(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

std::optional<double> bacaAngka(const QVariant &v, TakHingga takHingga)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    double d = 0;
    switch (v.metaType().id()) {
    // Numbers as the database gives them, without a trip through their text.
    case QMetaType::Double:
    case QMetaType::Float:
        d = v.toDouble();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Whole numbers skip the finite check below, because every integer type converts to a
        // finite double.
        return v.toDouble();
    default: {
        bool ok = false;
        d = v.toString().toDouble(&ok); // a bool is no number: "true" does not read
        if (!ok)
            return std::nullopt;
        break;
    }
    }
    if (takHingga == TakHingga::Ditolak && !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace Teks
