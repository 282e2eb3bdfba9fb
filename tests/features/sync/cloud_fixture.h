#pragma once
// Shop data for the cloud tests, written straight with SQL, and the controller under test
// pointed at a fake cloud with short waits.
#include "core/database/database_helper.h"
#include "fake_cloud.h"
#include "features/sync/controllers/sync_controller.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QSignalSpy>
#include <QString>
#include <QVariant>

namespace CloudFixture {

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// This PC's pair, as saving the settings would set it.
// Long enough for any answer on its way on a loaded machine; a wait for an event returns as soon
// as the event comes.
constexpr int kAnswerArrives = 30000;
// For an answer that never comes: the time-out itself is what the test waits for.
constexpr int kNoAnswer = 300;

inline const QString kToko = QStringLiteral("6281200001111");
inline const QString kCabang = QStringLiteral("6281200001111-UTAMA");

inline void setPair(const QString &tenant = kToko, const QString &device = kCabang)
{
    db().execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = ?, id_device = ?"), {tenant, device});
}

inline void sale(const QString &id, const QString &tenant = kToko, const QString &device = kCabang, int isSync = 0)
{
    db().execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                "nama_kasir, total_item, total_qty, grand_total, bayar, kembalian, created_at, "
                                "is_sync) VALUES (?, ?, ?, ?, '2026-12-15T10:00:00.000', 'Sari', 1, 2, 12500, "
                                "20000, 7500, '2026-12-15T10:00:00.000', ?)"),
                 {id, tenant, device, QStringLiteral("TRX-") + id, isSync});
}

inline void line(const QString &id, const QString &idTransaksi, const QString &tenant = kToko,
                 const QString &device = kCabang, int isSync = 0)
{
    db().execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                "id_barang, qty, satuan, harga_jual, harga_modal, subtotal, is_sync) "
                                "VALUES (?, ?, ?, ?, 'b1', 2, 'PCS', 6250, 5000, 12500, ?)"),
                 {id, tenant, device, idTransaksi, isSync});
}

inline void barang(const QString &id, const QVariant &isSync = 0, const QString &updatedAt = {})
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal, updated_at, is_sync) "
                                "VALUES (?, 'lama', 'lama-UTAMA', ?, ?, 'PCS', 10, 700, ?, ?)"),
                 {id, QStringLiteral("K-") + id, QStringLiteral("Barang ") + id,
                  updatedAt.isEmpty() ? QVariant() : QVariant(updatedAt), isSync});
}

inline void kemasan(const QString &id, const QString &idBarang, const QVariant &isSync = 0)
{
    db().execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                "faktor_konversi, barcode, is_sync) VALUES (?, 'lama', 'lama-UTAMA', ?, 'BOX', 12, "
                                "'899001', ?)"),
                 {id, idBarang, isSync});
}

inline void harga(const QString &id, const QString &idBarang, const QVariant &idKemasan, const QVariant &isSync = 0)
{
    db().execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                "tipe_pelanggan, min_qty, harga_jual, is_sync) VALUES (?, 'lama', 'lama-UTAMA', ?, ?, "
                                "'ECER', 1, 1000, ?)"),
                 {id, idBarang, idKemasan, isSync});
}

inline void member(const QString &id, const QString &noWa, const QVariant &isSync = 0)
{
    db().execute(
        QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, "
                       "kategori_member, is_sync) VALUES (?, 'lama', 'lama-UTAMA', ?, 'Bu Tini', 'WARUNG', ?)"),
        {id, noWa, isSync});
}

inline QVariant isSyncOf(const QString &table, const QString &id)
{
    return db().scalar(QStringLiteral("SELECT is_sync FROM %1 WHERE id = ?").arg(table), {id});
}

inline qint64 count(const QString &table)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
}

// The registered controller, with the cloud at base and waits short enough for tests; the
// owner is signed in unless asked not to, as the master-data actions are the owner's.
// The time-outs are long: an answer that is on its way arrives, however busy the machine. A test
// whose point is an answer that never comes gives a short one.
inline SyncController *controller(const QString &base, int timeoutMs = kAnswerArrives, bool signInOwner = true)
{
    if (signInOwner)
        OwnerSession::masukOwner();
    Preferences::setValue(QStringLiteral("cloud_base_url"), base);
    SyncController *c = Registry::put<SyncController>();
    c->setTimeouts(timeoutMs, timeoutMs);
    return c;
}

// Runs op and waits until the operation it started has ended.
template <class Op> bool runToEnd(SyncController *c, Op op)
{
    QSignalSpy done(c, &SyncController::selesai);
    op();
    return done.count() > 0 || done.wait(kAnswerArrives * 2);
}

} // namespace CloudFixture
