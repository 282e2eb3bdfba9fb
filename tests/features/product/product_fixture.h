/*
 * Inline helpers that insert rows into table_barang, table_kemasan and table_harga through the
 * shared DatabaseHelper database. Each insert helper makes a fresh UUID for the row id and returns
 * it, so a test calls barang first and passes that id on to kemasan and harga, and a kemasan id
 * (or an empty QVariant) on to harga. count wraps a scalar query as an int. purchaseTables adds
 * the two purchase tables when they are not there yet.
 */
#pragma once
// Goods, units and price rules written straight into the test database.
#include "core/database/database_helper.h"

#include <QUuid>
#include <QVariant>

namespace ProductFixture {

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

inline QString uid()
{
    // WithoutBraces gives the bare hyphenated form, so the returned id is the same text that is
    // stored and later read back from the id columns.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline QString barang(const QString &nama, double stok = 10, const QString &kode = QString(),
                      const QVariant &kategori = QVariant(), const QString &satuan = QStringLiteral("PCS"),
                      double modal = 0)
{
    const QString id = uid();
    // A null kode is written as an empty string rather than SQL NULL, so kode_item always holds
    // text for goods made here; created_at is the same fixed value on every row.
    db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, kategori, satuan_dasar, "
                 "stok, harga_modal, created_at) VALUES (?, 't', 'd', ?, ?, ?, ?, ?, ?, '2026-01-01T08:00:00.000')",
                 {id, kode.isNull() ? QString("") : kode, nama, kategori, satuan, stok, modal});
    return id;
}

inline QString kemasan(const QString &idBarang, const QString &nama, double faktor)
{
    const QString id = uid();
    // faktor is stored as given; nothing here checks that it is positive or that idBarang exists.
    db().execute("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, faktor_konversi) "
                 "VALUES (?, 't', 'd', ?, ?, ?)",
                 {id, idBarang, nama, faktor});
    return id;
}

inline QString harga(const QString &idBarang, const QVariant &idKemasan, const QString &tipe, double minQty,
                     double hargaJual)
{
    const QString id = uid();
    // idKemasan is a QVariant so a test can pass {} for a rule with no kemasan, which shows up as
    // a NULL id_kemasan on a LEFT JOIN.
    db().execute("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, tipe_pelanggan, min_qty, "
                 "harga_jual) VALUES (?, 't', 'd', ?, ?, ?, ?, ?)",
                 {id, idBarang, idKemasan, tipe, minQty, hargaJual});
    return id;
}

inline int count(const QString &sql, const QVariantList &args = {})
{
    // An empty result gives an invalid QVariant, and toInt turns that into 0.
    return db().scalar(sql, args).toInt();
}

// The purchase tables as the purchase page creates them: a line keeps its goods from deletion.
inline void purchaseTables()
{
    db().execute("CREATE TABLE IF NOT EXISTS table_pembelian_header (no_faktur TEXT PRIMARY KEY, tanggal TEXT NOT NULL, "
                 "total_faktur REAL NOT NULL)");
    // The cascade removes detail lines together with their header, and both foreign keys only act
    // on a connection where SQLite's foreign_keys setting is on.
    db().execute("CREATE TABLE IF NOT EXISTS table_pembelian_detail (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "no_faktur TEXT NOT NULL, id_barang TEXT NOT NULL, qty REAL NOT NULL, harga_beli REAL NOT NULL, "
                 "subtotal REAL NOT NULL, "
                 "FOREIGN KEY (no_faktur) REFERENCES table_pembelian_header (no_faktur) ON DELETE CASCADE, "
                 "FOREIGN KEY (id_barang) REFERENCES table_barang (id) ON DELETE RESTRICT)");
}

} // namespace ProductFixture
