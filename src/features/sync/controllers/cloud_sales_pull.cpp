/*
 * Writes sales and their lines pulled from the cloud into the local tables, inside one database
 * transaction. kolomDari reads each table's columns and the ones required to be non-null. baris
 * turns one JSON row into a column map or gives a reason for refusing it. terapkan runs sales
 * first and lines second, so a line whose sale arrives in the same pull finds it present.
 */
#include "features/sync/controllers/cloud_sales_pull.h"

#include "core/database/sqlite_db.h"
#include "core/util/teks_angka.h"
#include "platform/console.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

namespace CloudSalesPull {

namespace {

struct Kolom {
    QStringList semua;
    QStringList wajib; // NOT NULL without a default: a row without them is no whole row
};

// A column counts as required when it is NOT NULL or part of the primary key and has no default. A
// column with a default may be missing from the JSON.
Kolom kolomDari(Database &db, const QString &table)
{
    Kolom k;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        const QString name = c.value(QStringLiteral("name")).toString();
        k.semua << name;
        const bool notNull =
            c.value(QStringLiteral("notnull")).toInt() == 1 || c.value(QStringLiteral("pk")).toInt() > 0;
        if (notNull && c.value(QStringLiteral("dflt_value")).isNull())
            k.wajib << name;
    }
    return k;
}

// Booleans become 1 or 0, and arrays and objects are stored as compact JSON text. Null and
// undefined become a null QVariant.
QVariant nilai(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

constexpr auto &teks = Teks::teksJson;

// The row's known columns, or the reason it is refused.
QVariantMap baris(const QJsonValue &v, const QString &table, const Kolom &kolom, const QString &idTenant,
                  QString *alasan)
{
    // A non-object row is not refused and counted; it throws, and the exception leaves the
    // transaction in terapkan.
    if (!v.isObject())
        throw std::runtime_error("baris " + table.toStdString() + " bukan objek");
    const QJsonObject o = v.toObject();
    // The id is checked in its text form, so a numeric id is also accepted.
    if (teks(o.value(QStringLiteral("id"))).isEmpty()) {
        *alasan = QStringLiteral("tanpa id");
        return {};
    }
    // The tenant is compared exactly against the tenant that terapkan has already trimmed.
    if (teks(o.value(QStringLiteral("id_tenant"))) != idTenant) {
        *alasan = QStringLiteral("milik toko lain");
        return {};
    }
    for (const QString &c : kolom.wajib) {
        // is_sync may be missing because it is always set below.
        if (c == QLatin1String("is_sync"))
            continue;
        const QJsonValue x = o.value(c);
        if (x.isUndefined() || x.isNull()) {
            *alasan = QStringLiteral("tanpa kolom ") + c;
            return {};
        }
    }
    QVariantMap values;
    // JSON keys the table lacks are dropped, so the insert names only the table's own columns.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (kolom.semua.contains(it.key()))
            values.insert(it.key(), nilai(it.value()));
    // The id is rewritten as text so that it matches the text id used in later lookups. is_sync 1
    // keeps pulled rows out of the next upload.
    values.insert(QStringLiteral("id"), teks(o.value(QStringLiteral("id"))));
    values.insert(QStringLiteral("is_sync"), 1);
    return values;
}

} // namespace

CloudSalesPullHasil terapkan(Database &db, const QJsonArray &sales, const QJsonArray &lines, const QString &idTenant)
{
    const QString tSale = QStringLiteral("table_transaksi");
    const QString tLine = QStringLiteral("table_detail_transaksi");
    const Kolom kSale = kolomDari(db, tSale);
    const Kolom kLine = kolomDari(db, tLine);
    const QString tenant = idTenant.trimmed();
    CloudSalesPullHasil h;
    db.transaction([&] {
        for (const QJsonValue &v : sales) {
            QString alasan;
            const QVariantMap values = baris(v, tSale, kSale, tenant, &alasan);
            if (values.isEmpty()) {
                ++h.ditolak;
                Console::line(QStringLiteral("⚠️ Transaksi cloud ditolak (") + alasan + QStringLiteral(")."));
                continue;
            }
            // With Ignore, an existing id keeps its stored row, and changes() stays 0, so only new
            // sales are counted as stored.
            db.insert(tSale, values, Conflict::Ignore);
            if (db.changes() > 0)
                ++h.disimpan;
        }
        // A line needs its sale to exist locally for this tenant, whether that sale came in this
        // pull or was stored earlier.
        const QString saleHere = QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE id = ? AND id_tenant = ?");
        for (const QJsonValue &v : lines) {
            QString alasan;
            QVariantMap values = baris(v, tLine, kLine, tenant, &alasan);
            if (!values.isEmpty())
                values.insert(QStringLiteral("id_transaksi"), teks(v.toObject().value(QStringLiteral("id_transaksi"))));
            if (values.isEmpty() ||
                db.scalar(saleHere, {values.value(QStringLiteral("id_transaksi")), tenant}).toLongLong() == 0) {
                // A line refused only for a missing sale has no reason from baris, hence the
                // fallback text. Refused lines are logged but not counted in ditolak.
                Console::line(QStringLiteral("⚠️ Detail transaksi cloud ditolak (") +
                              (alasan.isEmpty() ? QStringLiteral("transaksinya tidak ada") : alasan) +
                              QStringLiteral(")."));
                continue;
            }
            // Lines are also inserted with Ignore and are not counted.
            db.insert(tLine, values, Conflict::Ignore);
        }
    });
    return h;
}

} // namespace CloudSalesPull
