/*
 * Writes the price and packaging rows for one goods item, and reads the number texts its form
 * sends. Each writer inserts one row with a fresh UUID, is_sync 0, and the tenant, device and
 * timestamp of a RowStamp taken once per save, then returns the new id. All four price writers
 * share one insert and differ only in the packaging id, customer type and minimum quantity they
 * pass.
 */
#include "features/product/controllers/price_rules.h"

#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "platform/clock.h"

#include <QUuid>
#include <cmath>

namespace PriceRules {

namespace {
const QString kHarga = QStringLiteral("table_harga");
const QString kKemasan = QStringLiteral("table_kemasan");

// Every price row goes through this insert. idKemasan is a null QVariant when the price is for the
// base unit rather than a packaging row.
QString tulisHarga(Database &db, const RowStamp &stamp, const QString &idBarang, const QVariant &idKemasan,
                   const QString &tipe, double minQty, double harga)
{
    const QString id = newId();
    db.execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                              "tipe_pelanggan, min_qty, harga_jual, created_at, is_sync) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {id, stamp.idTenant, stamp.idDevice, idBarang, idKemasan, tipe, minQty, harga, stamp.createdAt});
    return id;
}
} // namespace

RowStamp RowStamp::now()
{
    const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
    RowStamp s{ids.value(QStringLiteral("id_tenant")).toString(), ids.value(QStringLiteral("id_device")).toString(),
               Clock::isoNow()};
    // An absent key counts as missing just like an empty value, because value() of a missing key
    // gives an invalid QVariant whose toString is empty.
    if (s.idTenant.isEmpty() || s.idDevice.isEmpty())
        throw DbError(QStringLiteral("id_tenant atau id_device tidak ditemukan"));
    return s;
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString tulisHargaDasar(Database &db, const RowStamp &stamp, const QString &idBarang, double harga)
{
    // loadProductDetails reads an ECER row with minimum quantity 1 and no packaging back as the
    // base retail price. Any other quantity comes back as a fractional price row.
    return tulisHarga(db, stamp, idBarang, QVariant(), kEcer, 1.0, harga);
}

QString tulisHargaPecahan(Database &db, const RowStamp &stamp, const QString &idBarang, double minQty, double harga)
{
    return tulisHarga(db, stamp, idBarang, QVariant(), kEcer, minQty, harga);
}

QString tulisKemasan(Database &db, const RowStamp &stamp, const QString &idBarang, const QString &nama,
                     double faktor)
{
    const QString id = newId();
    db.execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                              "faktor_konversi, created_at, is_sync) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
               {id, stamp.idTenant, stamp.idDevice, idBarang, nama, faktor, stamp.createdAt});
    return id;
}

QString tulisHargaSatuan(Database &db, const RowStamp &stamp, const QString &idBarang, const QString &idKemasan,
                         double harga)
{
    return tulisHarga(db, stamp, idBarang, idKemasan, kEcer, 1.0, harga);
}

QString tulisHargaKhusus(Database &db, const RowStamp &stamp, const QString &idBarang, const QVariant &idKemasan,
                         const QString &tipePelanggan, double harga)
{
    return tulisHarga(db, stamp, idBarang, idKemasan, tipePelanggan, 1.0, harga);
}

QVariant cariKemasan(Database &db, const QString &idBarang, const QString &nama)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM table_kemasan WHERE id_barang = ? AND nama_kemasan = ?"),
                                  {idBarang, nama});
    // No matching row and a stored NULL both come back as one null QVariant, so callers need to
    // test only isNull.
    return id.isValid() && !id.isNull() ? id : QVariant();
}

double bacaAngka(const QString &text, double fallback)
{
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

double parseAman(const QString &text)
{
    QString digits;
    // Every non-digit is dropped, separators included. "Rp 12.500" gives 12500, and "2,5" gives
    // 25, not 2.5.
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    // A digit string too long to hold as a finite double gives 0, not infinity.
    return ok && std::isfinite(v) ? v : 0;
}

QString teksQty(double value)
{
    return Money::qty(value);
}

} // namespace PriceRules
