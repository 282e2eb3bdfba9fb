/*
 * Seeds the test database with sales, sale lines, goods, package units and expenses, and waits for
 * a ReportsController's background load to finish. Each insert helper writes one row through db()
 * with tenant 'T' and device 'D'. baris numbers its lines from g_line, which the test class resets
 * before each test. empatHari's stamps are spread so that each period label takes in a different
 * set of sales and expenses.
 */
#pragma once
// Shop data for the report tests: sales with their lines, goods with units, expenses.
#include "core/database/database_helper.h"
#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <QTest>

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace ReportFixture {

// The report loads off the UI thread: true once its newest load has been applied.
inline bool dimuat(ReportsController &c)
{
    // qWaitFor keeps processing events, so the finished load can be applied, until isLoading is
    // false or ten seconds pass; a timeout gives false.
    return QTest::qWaitFor([&] { return !c.isLoading.get(); }, 10000);
}

// The same for the controller that the report screen registered.
inline bool dimuat()
{
    ReportsController *c = Registry::find<ReportsController>();
    // With no controller registered there is nothing to wait for, so this counts as loaded.
    return !c || dimuat(*c);
}

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// The tests' "now": Sunday 15 March 2026, 10:30.
inline QDateTime sekarang()
{
    return QDateTime(QDate(2026, 3, 15), QTime(10, 30));
}

// The invoice number is the id with a TRX- prefix, and created_at repeats the stamp. The amounts
// are QVariant so tests can pass ints.
inline void jualan(const QString &id, const QString &tanggal, const QVariant &grandTotal, const QVariant &bayar)
{
    db().execute(QStringLiteral("INSERT INTO table_transaksi (id, id_tenant, id_device, no_faktur, tanggal, "
                                "total_item, total_qty, grand_total, bayar, kembalian, created_at) "
                                "VALUES (?, 'T', 'D', ?, ?, 1, 1, ?, ?, 0, ?)"),
                 {id, QStringLiteral("TRX-") + id, tanggal, grandTotal, bayar, tanggal});
}

// Reset to 0 in init(), so the lines of each test are L1, L2 and on.
inline int g_line = 0;

inline void baris(const QString &idTransaksi, const QString &idBarang, const QString &satuan, double qty,
                  double hargaJual, double hargaModal)
{
    db().execute(QStringLiteral("INSERT INTO table_detail_transaksi (id, id_tenant, id_device, id_transaksi, "
                                "id_barang, qty, satuan, harga_jual, harga_modal, subtotal) "
                                "VALUES (?, 'T', 'D', ?, ?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("L%1").arg(++g_line), idTransaksi, idBarang, qty, satuan, hargaJual, hargaModal,
                  qty * hargaJual});
}

inline void barang(const QString &id, const QString &nama, const QString &satuanDasar, double hargaModal)
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, harga_modal) VALUES (?, 'T', 'D', ?, ?, ?, ?)"),
                 {id, id, nama, satuanDasar, hargaModal});
}

inline void kemasan(const QString &idBarang, const QString &nama, double faktor)
{
    db().execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                                "faktor_konversi) VALUES (?, 'T', 'D', ?, ?, ?)"),
                 {idBarang + QLatin1Char('-') + nama, idBarang, nama, faktor});
}

inline void biaya(const QString &id, const QString &tanggal, double nominal)
{
    db().execute(QStringLiteral("INSERT INTO table_pengeluaran (id, id_tenant, id_device, tanggal, keterangan, "
                                "nominal, created_at) VALUES (?, 'T', 'D', ?, 'Listrik', ?, ?)"),
                 {id, tanggal, nominal, tanggal});
}

// Sales on four days across two months and two years, with one expense on each day.
inline void empatHari()
{
    // Today totals 180000 billed with 30000 unpaid; S3 is overpaid and S4 is not paid at all.
    jualan(QStringLiteral("S1"), QStringLiteral("2026-03-15T08:00:00.000"), 100000, 100000); // today
    jualan(QStringLiteral("S2"), QStringLiteral("2026-03-15T09:00:00.000"), 80000, 50000);   // today, 30.000 credit
    jualan(QStringLiteral("S3"), QStringLiteral("2026-03-02T12:00:00.000"), 40000, 50000);   // this month
    jualan(QStringLiteral("S4"), QStringLiteral("2026-01-20T12:00:00.000"), 20000, 0);       // this year
    jualan(QStringLiteral("S5"), QStringLiteral("2025-12-31T23:59:59.000"), 10000, 10000);   // last year
    biaya(QStringLiteral("E1"), QStringLiteral("2026-03-15T07:00:00.000"), 5000);
    biaya(QStringLiteral("E2"), QStringLiteral("2026-03-02T07:00:00.000"), 3000);
    biaya(QStringLiteral("E3"), QStringLiteral("2026-01-20T07:00:00.000"), 2000);
    biaya(QStringLiteral("E4"), QStringLiteral("2025-12-31T07:00:00.000"), 1000);
}

} // namespace ReportFixture
