/*
 * Builds rows for the sales-history tests straight in the database returned by DatabaseHelper's
 * instance, each under tenant "T" and device "T-UTAMA", and gives the waits those tests need.
 * sale, line, goods and member each insert one row; queued first makes sure the LAN queue table
 * exists. drain and dimuat let the event loop run until a HistoryController's load has finished,
 * and fakturOf reads the invoice numbers out of loaded rows.
 */
#pragma once
// Sales, their lines, customers and queue rows for the history's tests, written with SQL.
#include "core/database/database_helper.h"
#include "features/history/controllers/history_controller.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QVariantMap>

namespace HistoryFixture {

// Turns a UTF-8 literal into a QString; used for every column name and value below.
inline QString k(const char *s)
{
    return QString::fromUtf8(s);
}

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// One sale; `extra` overrides or adds columns.
inline void sale(const QString &id, const QString &noFaktur, const QString &tanggal, const QVariantMap &extra = {})
{
    // By default a sale of 10000 paid in full with no change, created at its own date.
    QVariantMap row{{k("id"), id},
                    {k("id_tenant"), k("T")},
                    {k("id_device"), k("T-UTAMA")},
                    {k("no_faktur"), noFaktur},
                    {k("tanggal"), tanggal},
                    {k("nama_kasir"), k("Sari")},
                    {k("total_item"), 1},
                    {k("total_qty"), 1},
                    {k("grand_total"), 10000},
                    {k("bayar"), 10000},
                    {k("kembalian"), 0},
                    {k("created_at"), tanggal}};
    // insert replaces a key already present, so extra {grand_total: 777} overrides the 10000 and
    // new keys add columns.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    db().insert(k("table_transaksi"), row);
}

inline void line(const QString &id, const QString &idTransaksi, const QString &idBarang, double qty,
                 const QString &satuan, double harga)
{
    // The subtotal is derived: 2 at 5000 gives 10000.
    db().insert(k("table_detail_transaksi"), {{k("id"), id},
                                              {k("id_tenant"), k("T")},
                                              {k("id_device"), k("T-UTAMA")},
                                              {k("id_transaksi"), idTransaksi},
                                              {k("id_barang"), idBarang},
                                              {k("qty"), qty},
                                              {k("satuan"), satuan},
                                              {k("harga_jual"), harga},
                                              {k("subtotal"), qty * harga}});
}

inline void goods(const QString &id, const QString &nama)
{
    db().insert(k("table_barang"), {{k("id"), id},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("kode_item"), id},
                                    {k("nama_barang"), nama},
                                    {k("satuan_dasar"), k("Pcs")}});
}

inline void member(const QString &noWa, const QString &nama, double kasbon, int poin)
{
    // The id is "m-" followed by the WhatsApp number, so the number fixes the member's id.
    db().insert(k("table_member"), {{k("id"), k("m-") + noWa},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("no_wa"), noWa},
                                    {k("nama_member"), nama},
                                    {k("kategori_member"), k("ECER")},
                                    {k("kasbon_member"), kasbon},
                                    {k("poin_member"), poin}});
}

inline void ensureQueue()
{
    // The queue table is created through the history controller's LAN port.
    HistoryController::lanPort().ensureTable(db());
}

// One queue row; jenis may be null (an old row, counted as a sale).
inline void queued(const QString &id, int status, const QVariant &jenis = k("transaksi"), const QString &error = {},
                   int attempts = 0, const QString &lastTry = {})
{
    ensureQueue();
    // An empty error or last try is stored as null, not as empty text.
    db().insert(k("lan_sync_queue"), {{k("id_transaksi"), id},
                                      {k("no_faktur"), id},
                                      {k("payload"), k("{}")},
                                      {k("status"), status},
                                      {k("attempts"), attempts},
                                      {k("last_error"), error.isEmpty() ? QVariant() : QVariant(error)},
                                      {k("last_try"), lastTry.isEmpty() ? QVariant() : QVariant(lastTry)},
                                      {k("created_at"), k("2025-01-01T00:00:00.000")},
                                      {k("jenis"), jenis}});
}

inline void drain()
{
    // Five event-loop turns, so work that posts more work a few times over has run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Waits until the controller's load has landed (the scheduled load reads off the UI thread),
// then lets what follows it run: the event loop turns first, so a load that waits for its
// turn has begun.
inline bool dimuat(HistoryController &c)
{
    drain();
    // Waits up to 10 seconds for isLoading to fall; false means the load did not finish in that
    // time.
    const bool landed = QTest::qWaitFor([&c] { return !c.isLoading.get(); }, 10000);
    drain();
    return landed;
}

inline QStringList fakturOf(const QList<QVariantMap> &rows)
{
    // One invoice number per row, in row order; a row without one gives an empty string.
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value(k("no_faktur")).toString();
    return out;
}

} // namespace HistoryFixture
