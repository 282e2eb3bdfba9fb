#pragma once
// Rows on their way to and from the cloud service: there a row carries the shop id `id_toko`
// and the branch id `id_cabang`; here it carries `id_tenant` and `id_device`.
#include "core/cloud/cloud_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class Database;
struct RowSet;

namespace CloudRows {
// Every column of one row, in the table's order.
JsonRow fromRowSet(const RowSet &rs, size_t row);

// The row as it leaves this PC: the local ids dropped, the given shop id (and branch id,
// when there is one) added after the columns.
JsonRow toWire(JsonRow row, const QJsonValue &idToko, const std::optional<QJsonValue> &idCabang);

// The columns of one of the code's own tables.
QStringList columnsOf(Database &db, const QString &table);

// A received row made ready for `table`: stamped with this shop and branch, marked as sent,
// the cloud's own ids dropped, a price without unit given a null unit, only the table's
// columns kept. Throws CloudError when the row
// is not a JSON object.
QVariantMap fromCloud(const QJsonValue &row, const QString &table, const QStringList &columns, const QString &shopId,
                      const QString &branchId);

// A JSON value as SQLite should store it: null as NULL, a whole number as an integer (so a text
// column holding digits keeps "5", not "5.0"), a list or an object as its compact JSON text.
QVariant toDbValue(const QJsonValue &v);

// A received list: an absent or null list is empty; anything else but a list is refused.
QJsonArray list(const QJsonObject &data, const QString &key);
} // namespace CloudRows
