#include "features/lan/controllers/lan_json.h"

#include <cmath>

namespace LanJson {

QByteArray teks(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
    return out;
}

QByteArray nilai(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QByteArrayLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QByteArray::number(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QByteArrayLiteral("null");
        // Whole amounts and counts read back as the same number either way; keep them short.
        if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::QByteArray:
        return teks(QString::fromUtf8(value.toByteArray()));
    default:
        return teks(value.toString());
    }
}

QByteArray objek(const QList<QPair<QString, QByteArray>> &pasangan)
{
    QByteArray out("{");
    bool pertama = true;
    for (const auto &[kunci, isi] : pasangan) {
        if (!pertama)
            out.append(',');
        pertama = false;
        out.append(teks(kunci));
        out.append(':');
        out.append(isi);
    }
    out.append('}');
    return out;
}

QByteArray daftarBaris(const RowSet &rows)
{
    QList<QByteArray> kunci;
    kunci.reserve(rows.columns.size());
    for (const QString &c : rows.columns)
        kunci << teks(c) + ':';
    QByteArray out("[");
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.append(',');
        out.append('{');
        const QVariantList &values = rows.rows[r];
        for (int c = 0; c < kunci.size(); ++c) {
            if (c > 0)
                out.append(',');
            out.append(kunci[c]);
            out.append(nilai(values.value(c)));
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

} // namespace LanJson
