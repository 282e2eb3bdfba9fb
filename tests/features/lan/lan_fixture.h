/*
 * Seeds the shared test database and builds the JSON bodies that the LAN sale tests post to the
 * master. The seeding helpers write rows tagged with tenant T and device T-UTAMA through the one
 * DatabaseHelper instance, and the readers query those same tables back after a sale. jual and
 * detail assemble a sale from client tenant CLIENT and device CLIENT-2, and selaraskan then
 * recomputes its totals so they agree with its lines and with toko()'s point settings. bytes and
 * json convert between objects and the raw bodies sent over the wire.
 */
#pragma once
// Shop data for the LAN tests: goods with stock, customers with credit and points, and the
// sale body that a client till posts.
#include "core/database/database_helper.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace LanFixture {

// Every helper in this namespace reads and writes through this single handle, so a seeded row is
// visible to later reads in the same test.
inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// The id also serves as kode_item, and the name is built from it, so B1 becomes "Barang B1". The
// base unit is always PCS.
inline void barang(const QString &id, double stok)
{
    db().insert(QStringLiteral("table_barang"), {{QStringLiteral("id"), id},
                                                 {QStringLiteral("id_tenant"), QStringLiteral("T")},
                                                 {QStringLiteral("id_device"), QStringLiteral("T-UTAMA")},
                                                 {QStringLiteral("kode_item"), id},
                                                 {QStringLiteral("nama_barang"), QStringLiteral("Barang ") + id},
                                                 {QStringLiteral("satuan_dasar"), QStringLiteral("PCS")},
                                                 {QStringLiteral("stok"), stok}});
}

inline void kemasan(const QString &idBarang, const QString &nama, double faktor)
{
    // The row id joins the good and the pack name with a dash, so ("B1", "DUS", 12) gets id
    // "B1-DUS". Calling it twice with the same pair produces the same id.
    db().insert(QStringLiteral("table_kemasan"), {{QStringLiteral("id"), idBarang + QLatin1Char('-') + nama},
                                                  {QStringLiteral("id_tenant"), QStringLiteral("T")},
                                                  {QStringLiteral("id_device"), QStringLiteral("T-UTAMA")},
                                                  {QStringLiteral("id_barang"), idBarang},
                                                  {QStringLiteral("nama_kemasan"), nama},
                                                  {QStringLiteral("faktor_konversi"), faktor}});
}

inline void member(const QString &id, const QString &noWa, double kasbon, int poin)
{
    // The name is built from the id (M1 becomes "Bu M1") and the category is fixed. kasbon and
    // poin are the customer's starting credit and points.
    db().insert(QStringLiteral("table_member"), {{QStringLiteral("id"), id},
                                                 {QStringLiteral("id_tenant"), QStringLiteral("T")},
                                                 {QStringLiteral("id_device"), QStringLiteral("T-UTAMA")},
                                                 {QStringLiteral("no_wa"), noWa},
                                                 {QStringLiteral("nama_member"), QStringLiteral("Bu ") + id},
                                                 {QStringLiteral("kategori_member"), QStringLiteral("WARUNG")},
                                                 {QStringLiteral("kasbon_member"), kasbon},
                                                 {QStringLiteral("poin_member"), poin}});
}

inline double stok(const QString &id)
{
    // Reads the stock straight from the table, so it shows what a posted sale left behind.
    return db().scalar(QStringLiteral("SELECT stok FROM table_barang WHERE id = ?"), {id}).toDouble();
}

inline QVariantMap memberRow(const QString &id)
{
    // QList::value(0) returns an empty map when no row matches, rather than failing.
    return db().query(QStringLiteral("table_member"), QStringLiteral("id = ?"), {id}).value(0);
}

inline int count(const QString &table)
{
    // The table name is joined into the statement text because a placeholder cannot stand for a
    // table name.
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Two goods (B1 stock 50, B2 stock 20) and two customers sharing nothing; a point for every
// Rp 1.000, worth Rp 10 (so that any net points from +25 down are a sale of 25.000's).
inline void toko()
{
    // Updates every settings row. selaraskan hard-codes the same 1000 and 10, so the two must
    // change together.
    db().execute(QStringLiteral("UPDATE table_pengaturan SET kelipatan_poin = 1000, nilai_tukar_poin = 10"));
    barang(QStringLiteral("B1"), 50);
    barang(QStringLiteral("B2"), 20);
    member(QStringLiteral("M1"), QStringLiteral("081111"), 10000, 5);
    member(QStringLiteral("M2"), QStringLiteral("082222"), 0, 0);
}

// Price 5000 and cost 4000 are fixed. A numeric qty gives subtotal qty × 5000 (3 gives 15000), and
// any other kind of value gives 10000.
inline QJsonObject detail(const QString &idTrx, const QString &id, const QString &idBarang, const QJsonValue &qty)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("id_tenant"), QStringLiteral("CLIENT")},
                       {QStringLiteral("id_device"), QStringLiteral("CLIENT-2")},
                       {QStringLiteral("id_transaksi"), idTrx},
                       {QStringLiteral("id_barang"), idBarang},
                       {QStringLiteral("qty"), qty},
                       {QStringLiteral("satuan"), QStringLiteral("PCS")},
                       {QStringLiteral("harga_jual"), 5000},
                       {QStringLiteral("harga_modal"), 4000},
                       {QStringLiteral("subtotal"), qty.isDouble() ? qty.toDouble() * 5000 : 10000},
                       {QStringLiteral("is_sync"), 0}};
}

// A walk-in sale of two lines (B1 x2, B2 x3); callers change what their case needs.
inline QJsonObject jual(const QString &id = QStringLiteral("TRX-ID-1"),
                        const QString &noFaktur = QStringLiteral("TRX-1700000000001"))
{
    // The totals match the two lines: 2×5000 + 3×5000 = 25000, paid 30000, change 5000.
    // kolom_baru_client is a field that no other helper in this file writes.
    const QJsonObject transaksi{{QStringLiteral("id"), id},
                                {QStringLiteral("id_tenant"), QStringLiteral("CLIENT")},
                                {QStringLiteral("id_device"), QStringLiteral("CLIENT-2")},
                                {QStringLiteral("no_faktur"), noFaktur},
                                {QStringLiteral("tanggal"), Clock::isoNow()},
                                {QStringLiteral("id_member"), QJsonValue::Null},
                                {QStringLiteral("nama_member"), QJsonValue::Null},
                                {QStringLiteral("nama_kasir"), QStringLiteral("Sari")},
                                {QStringLiteral("total_item"), 2},
                                {QStringLiteral("total_qty"), 5},
                                {QStringLiteral("grand_total"), 25000},
                                {QStringLiteral("bayar"), 30000},
                                {QStringLiteral("kembalian"), 5000},
                                {QStringLiteral("created_at"), Clock::isoNow()},
                                {QStringLiteral("is_sync"), 0},
                                {QStringLiteral("kolom_baru_client"), QStringLiteral("dibuang")}};
    // stok_potong repeats each line's quantity keyed by good, and the customer is null both here
    // and inside transaksi.
    return QJsonObject{
        {QStringLiteral("transaksi"), transaksi},
        {QStringLiteral("detail_transaksi"),
         QJsonArray{detail(id, id + QStringLiteral("-D1"), QStringLiteral("B1"), 2),
                    detail(id, id + QStringLiteral("-D2"), QStringLiteral("B2"), 3)}},
        {QStringLiteral("id_member"), QJsonValue::Null},
        {QStringLiteral("tambah_kasbon"), 0},
        {QStringLiteral("potong_kasbon"), 0},
        {QStringLiteral("net_poin"), 0},
        {QStringLiteral("stok_potong"), QJsonObject{{QStringLiteral("B1"), 2}, {QStringLiteral("B2"), 3}}}};
}

// Makes a body's figures follow from its lines, as a till computes them: each subtotal from
// qty × price, the item and quantity totals, the grand total less the points that net_poin
// implies were redeemed (toko()'s rule), and a change of Rp 5.000 after any credit repaid.
inline void selaraskan(QJsonObject &body)
{
    // QJsonObject::value returns copies, so each line is edited and written back at 140, then the
    // whole array at 142 and the transaction at 161.
    QJsonArray lines = body.value(QStringLiteral("detail_transaksi")).toArray();
    double jumlah = 0, qty = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject l = lines[i].toObject();
        const double q = l.value(QStringLiteral("qty")).toDouble();
        // Rounded to whole rupiah: qty 1.5 at 5000 gives 7500.
        l[QStringLiteral("subtotal")] = std::round(q * l.value(QStringLiteral("harga_jual")).toDouble());
        jumlah += l.value(QStringLiteral("subtotal")).toDouble();
        qty += q;
        lines[i] = l;
    }
    body[QStringLiteral("detail_transaksi")] = lines;
    double grand = jumlah;
    const QJsonValue member = body.value(QStringLiteral("id_member"));
    // Only a non-empty string customer triggers the search. A null or empty one keeps grand equal
    // to the plain sum.
    if (member.isString() && !member.toString().isEmpty()) {
        const qint64 net = qint64(body.value(QStringLiteral("net_poin")).toDouble());
        // Tries redeeming d points, each worth 10, and keeps the first d where points earned on
        // what is left (one per full 1000) minus d equals net_poin. For a 10000 sale with net_poin
        // 4: d=0 gives 10−0 and d=1 gives 9−1, and so on until d=5 gives 9950, so 9−5=4 and grand
        // becomes 9950. If no d matches, grand stays at the sum.
        for (qint64 d = 0; d <= qint64(jumlah / 10) + 1; ++d) {
            const double g = d == 0 ? jumlah : std::max(0.0, std::round(jumlah - 10.0 * double(d)));
            if (qint64(std::trunc(g / 1000)) - d == net) {
                grand = g;
                break;
            }
        }
    }
    QJsonObject trx = body.value(QStringLiteral("transaksi")).toObject();
    trx[QStringLiteral("total_item")] = lines.size();
    trx[QStringLiteral("total_qty")] = qty;
    trx[QStringLiteral("grand_total")] = grand;
    // Payment covers the grand total, any credit repaid and 5000 over. Grand 10000 with
    // potong_kasbon 5000 gives bayar 20000 and kembalian 5000.
    trx[QStringLiteral("bayar")] = grand + body.value(QStringLiteral("potong_kasbon")).toDouble() + 5000;
    trx[QStringLiteral("kembalian")] = 5000;
    body[QStringLiteral("transaksi")] = trx;
}

// A shift a client till has closed, as it hands it to the master; with a column the master does
// not keep.
inline QJsonObject shiftTutup(const QString &id, const QString &catatan = {})
{
    // The cash figures add up: kas_awal 100000 + kas_penjualan 250000 = kas_seharusnya 350000,
    // which equals uang_fisik, so selisih is 0. That total also splits into disetor 300000 and
    // sisa_laci 50000.
    QJsonObject shift{{"id", id},
                      {"id_user", "U2"},
                      {"nama_kasir", "Sari"},
                      {"jabatan", "Kasir"},
                      {"waktu_buka", "2026-12-15T08:00:00.000"},
                      {"waktu_tutup", "2026-12-15T16:00:00.000"},
                      {"status", "TUTUP"},
                      {"kas_awal", 100000},
                      {"jml_transaksi", 4},
                      {"omzet", 250000},
                      {"kas_penjualan", 250000},
                      {"kas_seharusnya", 350000},
                      {"uang_fisik", 350000},
                      {"selisih", 0},
                      {"disetor", 300000},
                      {"sisa_laci", 50000},
                      {"catatan", catatan},
                      {"perangkat", "Windows"},
                      {"sumber", "LOKAL"},
                      {"created_at", "2026-12-15T08:00:00.000"},
                      {"updated_at", "2026-12-15T16:00:00.000"},
                      {"kolom_asing", "x"}};
    // The shift is nested under "shift", with perangkat repeated at the top level.
    return QJsonObject{{"shift", shift}, {"perangkat", "Windows"}};
}

inline QByteArray bytes(const QJsonObject &o)
{
    // Compact output, so the body carries no indentation or newlines.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QJsonObject json(const QByteArray &body)
{
    // Input that is not valid JSON, or not an object, yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

} // namespace LanFixture
