#pragma once
// The four kinds of price rules the catalogue writes, and the rows they hang on. Every row
// gets a new id, the shop's tenant and device, one shared timestamp and is_sync 0.
#include <QString>
#include <QVariant>

class Database;

namespace PriceRules {

inline const QString kEcer = QStringLiteral("ECER");
inline const QString kWarung = QStringLiteral("WARUNG");
inline const QString kGrosir = QStringLiteral("GROSIR");

// The identity columns shared by every row of one save.
struct RowStamp {
    QString idTenant;
    QString idDevice;
    QString createdAt;

    // From DatabaseHelper::getTenantAndDevice and the clock. Throws DbError when the shop's
    // identity is missing, so a save never writes rows without it.
    static RowStamp now();
};

QString newId();

// Base retail price: the price of one base unit for walk-in and ECER customers.
QString tulisHargaDasar(Database &db, const RowStamp &stamp, const QString &idBarang, double harga);
// Fractional-quantity retail price: the price of exactly `minQty` base units.
QString tulisHargaPecahan(Database &db, const RowStamp &stamp, const QString &idBarang, double minQty,
                          double harga);
// A packaging unit of `faktor` base units; returns its new id.
QString tulisKemasan(Database &db, const RowStamp &stamp, const QString &idBarang, const QString &nama,
                     double faktor);
// Extra-unit retail price: the price of one such unit.
QString tulisHargaSatuan(Database &db, const RowStamp &stamp, const QString &idBarang, const QString &idKemasan,
                         double harga);
// Special price for WARUNG or GROSIR; idKemasan null for the base unit.
QString tulisHargaKhusus(Database &db, const RowStamp &stamp, const QString &idBarang, const QVariant &idKemasan,
                         const QString &tipePelanggan, double harga);

// The first unit of the goods with this name, or a null value when there is none.
QVariant cariKemasan(Database &db, const QString &idBarang, const QString &nama);

// A quantity or factor typed in a form: "," read as the decimal point; `fallback` when the
// text is not a number ("0,5" -> 0.5, "abc" -> 1 with fallback 1).
double bacaAngka(const QString &text, double fallback = 1.0);
// Digits only: "Rp 12.500" -> 12500, "" -> 0. No decimals can be entered this way.
double parseAman(const QString &text);
// A quantity shown in a form: 40, 0.5.
QString teksQty(double value);

} // namespace PriceRules
