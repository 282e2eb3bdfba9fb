/*
 * Inline helpers that write rows straight into the database held by the DatabaseHelper singleton,
 * and write the session keys into Preferences. Tests call them to set up what the dashboard reads
 * before they create the controller or screen under test. Every inserted row gets a fresh UUID id,
 * tenant 't' and device 'd'.
 */
#pragma once
// Rows and sessions for the shell's tests, written straight into the test's database.
#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/preferences.h"

#include <QUuid>
#include <QVariant>

namespace Fixture {

// Every helper goes through this accessor, so rows land in whatever database the singleton holds
// when the call is made. The test environment must already be in place.
inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// Gives a 36-character hyphenated UUID with no braces. It is used as the primary key of each row,
// and barang also takes its first 8 characters as kode_item.
inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An invalid createdAt makes created_at copy tanggal, so the two columns agree unless a test
// passes its own value. total_item and total_qty are fixed at 1, and bayar and kembalian at 0.
inline void sale(const QString &noFaktur, const QString &tanggal, const QVariant &grandTotal,
                 const QVariant &createdAt = {})
{
    db().execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                "total_item, total_qty, grand_total, bayar, kembalian, created_at) "
                                "VALUES (?, 't', 'd', ?, ?, 1, 1, ?, 0, 0, ?)"),
                 {newId(), noFaktur, tanggal, grandTotal, createdAt.isValid() ? createdAt : QVariant(tanggal)});
}

// kode_item comes from a second, separate UUID, so two items with the same nama still get
// different codes.
inline void barang(const QString &nama, const QVariant &stok, const QString &satuan = QStringLiteral("pcs"))
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok) VALUES (?, 't', 'd', ?, ?, ?, ?)"),
                 {newId(), newId().left(8), nama, satuan, stok});
}

// nama_member is built from the number, so "0811" gives "Member 0811". A negative kasbon is stored
// as given.
inline void member(const QString &noWa, double kasbon)
{
    db().execute(QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, "
                                "kategori_member, kasbon_member) VALUES (?, 't', 'd', ?, ?, 'UMUM', ?)"),
                 {newId(), noWa, QStringLiteral("Member ") + noWa, kasbon});
}

// created_at is set to the same string as tanggal.
inline void pengeluaran(const QString &tanggal, double nominal)
{
    db().execute(QStringLiteral("INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, "
                                "nominal, created_at) VALUES (?, 't', 'd', ?, 'Biaya', ?, ?)"),
                 {newId(), tanggal, nominal, tanggal});
}

// The UPDATE has no WHERE, so it rewrites every settings row and inserts none. On an empty table
// it writes nothing. A null QVariant binds NULL.
inline void namaToko(const QVariant &nama)
{
    db().execute(QStringLiteral("UPDATE table_pengaturan SET nama_toko = ?"), {nama});
}

// Writes the session keys a login leaves behind; an invalid hak leaves the key out.
inline void session(const QString &role, const QVariant &hak, const QString &nama = QStringLiteral("Kasir"))
{
    // Each call stores a new random user id.
    Preferences::setValue(SessionHelper::kUserId, newId());
    Preferences::setValue(SessionHelper::kNama, nama);
    Preferences::setValue(SessionHelper::kRole, role);
    // The key is removed rather than left alone, so a hak written by an earlier call cannot linger
    // into this session.
    if (hak.isValid())
        Preferences::setValue(SessionHelper::kHakAkses, hak.toString());
    else
        Preferences::remove(SessionHelper::kHakAkses);
}

} // namespace Fixture
