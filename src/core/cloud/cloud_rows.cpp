/*
 * Converts rows between the local tables and the cloud's JSON. Outgoing rows are read column by
 * column from a RowSet and given the cloud's shop and branch ids. Incoming rows are restamped with
 * the local ids, flagged as synced, filtered to the table's columns and turned into values SQLite
 * stores.
 */
#include "core/cloud/cloud_rows.h"

#include "core/cloud/cloud_request.h"
#include "core/database/sqlite_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace CloudRows {

namespace {
const QString kIdTenant = QStringLiteral("id_tenant");
const QString kIdDevice = QStringLiteral("id_device");
const QString kIdToko = QStringLiteral("id_toko");
const QString kIdCabang = QStringLiteral("id_cabang");


// Missing, null, blank after trimming, or the literal text "null" all count as no unit.
bool noUnit(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return true;
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s.isEmpty() || s == QLatin1String("null");
    }
    return false;
}
} // namespace

QVariant toDbValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // A whole number goes in as an integer, so a text column gets "628123" and not "628123.0".
        const double d = v.toDouble();
        // 2^53 bounds the range where every integer is exact in a double; e.g. 5.0 becomes 5,
        // while 5.5 and 1e20 stay doubles.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0)
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

JsonRow fromRowSet(const RowSet &rs, size_t row)
{
    JsonRow out;
    for (int c = 0; c < rs.columns.size(); ++c)
        out.set(rs.columns[c], CloudJson::fromDb(rs.rows[row][c]));
    return out;
}

JsonRow toWire(JsonRow row, const QJsonValue &idToko, const std::optional<QJsonValue> &idCabang)
{
    row.remove(kIdTenant);
    row.remove(kIdDevice);
    // set appends new keys at the end, so the shop id and then the branch id follow the columns;
    // an id_toko already in the row keeps its place.
    row.set(kIdToko, idToko);
    if (idCabang)
        row.set(kIdCabang, *idCabang);
    return row;
}

QStringList columnsOf(Database &db, const QString &table)
{
    if (!isPlainIdentifier(table))
        throw CloudError(QStringLiteral("Nama tabel tidak valid: ") + table);
    QStringList cols;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        cols << c.value(QStringLiteral("name")).toString();
    return cols;
}

QVariantMap fromCloud(const QJsonValue &value, const QString &table, const QStringList &columns, const QString &shopId,
                      const QString &branchId)
{
    if (!value.isObject())
        throw CloudError(QStringLiteral("Baris %1 dari server bukan objek JSON").arg(table));
    QJsonObject row = value.toObject();
    row.remove(kIdToko);
    row.remove(kIdCabang);
    // Inserted after the removals, so any id_tenant or id_device the cloud sent is overwritten
    // with this shop's own.
    row.insert(kIdTenant, shopId);
    row.insert(kIdDevice, branchId);
    row.insert(QStringLiteral("is_sync"), 1);
    if (table == QLatin1String("table_harga") && noUnit(row.value(QStringLiteral("id_kemasan"))))
        row.insert(QStringLiteral("id_kemasan"), QJsonValue(QJsonValue::Null));

    QVariantMap out;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (columns.contains(it.key()))
            out.insert(it.key(), toDbValue(it.value()));
    }
    return out;
}

QJsonArray list(const QJsonObject &data, const QString &key)
{
    const QJsonValue v = data.value(key);
    // Only a missing or null key gives an empty list; a string or a number throws.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw CloudError(QStringLiteral("Daftar %1 dari server bukan list").arg(key));
    return v.toArray();
}

} // namespace CloudRows
