/*
 * Sets up goods, units, prices and customers for the till tests by writing rows straight into the
 * tables through the shared database, each with the fixed tenant 't' and device 'd'. barang,
 * kemasan and harga each insert one row. pecahan flips a flag on goods already inserted. member
 * inserts a customer, and memberRow reads one back by its number. kopi calls the inserters in
 * order to build the set of data most tests start from: the goods first, then its two units, then
 * four prices that point at them.
 */
#pragma once
// Goods, units, price rules and customers for the till's tests, written straight with SQL.
#include "core/database/database_helper.h"

#include <QString>
#include <QUuid>
#include <QVariant>

namespace PosFixture {

inline Database &db()
{
    // Every helper goes through this, so all rows land in whichever database the helper singleton
    // holds when the test runs.
    return DatabaseHelper::instance().database();
}

inline QString uuid()
{
    // A fresh id without braces, for rows the tests never look up by id (prices, members).
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline void barang(const QString &id, const QString &kode, const QString &nama, const QString &satuan, double stok,
                   double modal = 0)
{
    // Purchase price defaults to 0; stock is stored as given, so tests can check stock text such
    // as "Stok: 100".
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal) VALUES (?, 't', 'd', ?, ?, ?, ?, ?)"),
                 {id, kode, nama, satuan, stok, modal});
}

// Goods sold by weight or length: fractional quantities allowed.
inline void pecahan(const QString &id)
{
    // Must run after barang for the same id; on an unknown id the UPDATE simply changes no row.
    db().execute(QStringLiteral("UPDATE table_barang SET allow_desimal = 1 WHERE id = ?"), {id});
}

inline void kemasan(const QString &id, const QString &idBarang, const QString &nama, double faktor,
                    const QVariant &barcode = {})
{
    // The default barcode is a null QVariant, so a unit gets a barcode only when a test passes
    // one, as kopi does for the box.
    db().execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                "faktor_konversi, barcode) VALUES (?, 't', 'd', ?, ?, ?, ?)"),
                 {id, idBarang, nama, faktor, barcode});
}

// idKemasan empty = the base unit.
inline void harga(const QString &idBarang, const QString &idKemasan, const QString &tipe, double hargaJual,
                  double minQty = 1)
{
    // An empty idKemasan is bound as a null QVariant, so the price belongs to the base unit.
    // minQty defaults to 1; a test passes 0.5 for a rule that starts at half a unit.
    db().execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, ?, ?, ?, ?)"),
                 {uuid(), idBarang, idKemasan.isEmpty() ? QVariant() : QVariant(idKemasan), tipe, minQty, hargaJual});
}

inline void member(const QString &noWa, const QString &nama, const QString &kategori, int poin = 0,
                   double kasbon = 0)
{
    // Points and kasbon default to 0; the id is random, so tests find the member again by its
    // number.
    db().execute(QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, "
                                "kategori_member, poin_member, kasbon_member) VALUES (?, 't', 'd', ?, ?, ?, ?, ?)"),
                 {uuid(), noWa, nama, kategori, poin, kasbon});
}

inline QVariantMap memberRow(const QString &noWa)
{
    // Looks the member up by number, not by the random id.
    const auto rows = db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE no_wa = ?"), {noWa});
    // Returns an empty map when no member has that number, and the first row when several do.
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

// Goods "Kopi Kapal" (PCS, stock as given) with a box of 12 and a pack of 6, retail prices
// 1.000 / 11.000 / 5.800, a WARUNG base price of 900; the box carries the barcode "BOX-KOPI".
inline void kopi(double stok = 100)
{
    // Purchase price 700 against a retail price of 1000 for the base PCS unit.
    barang(QStringLiteral("b-kopi"), QStringLiteral("KOPI01"), QStringLiteral("KOPI kapal"), QStringLiteral("PCS"),
           stok, 700);
    // Factor 12, so one BOX is twelve PCS. Its barcode lets a scan add the box directly.
    kemasan(QStringLiteral("k-kopi-box"), QStringLiteral("b-kopi"), QStringLiteral("BOX"), 12,
            QStringLiteral("BOX-KOPI"));
    // Factor 6 and no barcode, so the pack is reached only by search.
    kemasan(QStringLiteral("k-kopi-pak"), QStringLiteral("b-kopi"), QStringLiteral("PAK"), 6);
    harga(QStringLiteral("b-kopi"), {}, QStringLiteral("ECER"), 1000);
    harga(QStringLiteral("b-kopi"), {}, QStringLiteral("WARUNG"), 900);
    // 11000 for the box is below 12 × 1000 = 12000. A box therefore takes its own price rule, not
    // the PCS price times the factor.
    harga(QStringLiteral("b-kopi"), QStringLiteral("k-kopi-box"), QStringLiteral("ECER"), 11000);
    harga(QStringLiteral("b-kopi"), QStringLiteral("k-kopi-pak"), QStringLiteral("ECER"), 5800);
}

} // namespace PosFixture
