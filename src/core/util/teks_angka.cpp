#include "core/util/teks_angka.h"

#include "core/database/sqlite_db.h"

#include <cmath>

namespace Teks {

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
