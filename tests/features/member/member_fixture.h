/*
 * Customers and sales are written straight through DatabaseHelper's shared connection, so a test
 * can set up rows without going through any controller and then read them back by number or count.
 * tambahMember returns the row as read back from the table rather than the map it built.
 * tambahPenjualan files a sale under whatever id_member string the caller passes; the tests pass a
 * customer's WhatsApp number there.
 */
#pragma once
// Customers and sales written straight into the test database.
#include "core/database/database_helper.h"

#include <QUuid>
#include <QVariantMap>

namespace MemberFixture {

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// A limit of -1 is the default. is_sync is written as 1, unlike a row the controller adds, which
// the tests expect to hold 0.
inline QVariantMap tambahMember(const QString &nama, const QString &noWa, double kasbon = 0, int poin = 0,
                                double limit = -1, const QString &kategori = QStringLiteral("ECER"),
                                const QString &alamat = QString())
{
    QVariantMap row{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                    {"id_tenant", "T"},
                    {"id_device", "T-UTAMA"},
                    {"no_wa", noWa},
                    {"nama_member", nama},
                    {"alamat_member", alamat},
                    {"kategori_member", kategori},
                    {"poin_member", poin},
                    {"kasbon_member", kasbon},
                    {"limit_kasbon", limit},
                    {"created_at", "2026-01-01T08:00:00.000"},
                    {"is_sync", 1}};
    db().insert("table_member", row);
    // Reads the row back by its new id, so the caller gets the columns as the table stores them.
    return db().rawQuery("SELECT * FROM table_member WHERE id = ?", {row.value("id")}).first();
}

inline void tambahPenjualan(const QString &idMember, double grandTotal)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A null idMember stores SQL NULL, which is a sale with no customer. Payment equals the grand
    // total with no change given.
    db().insert("table_transaksi", {{"id", id},
                                    {"no_faktur", "TRX-" + id.left(8)},
                                    {"tanggal", "2026-01-02T09:00:00.000"},
                                    {"id_member", idMember.isNull() ? QVariant() : QVariant(idMember)},
                                    {"grand_total", grandTotal},
                                    {"bayar", grandTotal},
                                    {"kembalian", 0.0},
                                    {"total_item", 1},
                                    {"total_qty", 1.0},
                                    {"nama_kasir", "Ani"},
                                    {"id_tenant", "T"},
                                    {"id_device", "T-UTAMA"},
                                    {"created_at", "2026-01-02T09:00:00.000"}});
}

inline QVariantMap baris(const QString &noWa)
{
    // Numbers need not be unique, so this is the first match of possibly several. It returns an
    // empty map when none match.
    const auto rows = db().rawQuery("SELECT * FROM table_member WHERE no_wa = ?", {noWa});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

inline int jumlahMember()
{
    return db().scalar("SELECT COUNT(*) FROM table_member").toInt();
}

} // namespace MemberFixture
