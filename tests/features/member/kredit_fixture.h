#pragma once
// The paths that move a customer's credit and points, driven as the program drives them: the
// till with one line for a chosen customer, and a client till's sale body for the master.
#include "../lan/lan_fixture.h"
#include "core/database/database_helper.h"
#include "features/lan/controllers/periksa_transaksi.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/registry.h"

#include <QJsonObject>

#include <cmath>

namespace KreditFixture {

// The till with one line of `total` rupiah for the customer row `idMember`, paid with `bayar`;
// every `kelipatanPoin` rupiah earn a point (by default the sale earns none).
inline PosController *kasir(const QString &idMember, double total, double bayar, double kelipatanPoin = 1e12)
{
    Database &db = DatabaseHelper::instance().database();
    db.insert(QStringLiteral("table_barang"), {{"id", "g1"},
                                               {"id_tenant", "T"},
                                               {"id_device", "T-UTAMA"},
                                               {"kode_item", "g1"},
                                               {"nama_barang", "Gula"},
                                               {"satuan_dasar", "PCS"},
                                               {"stok", 100}});
    auto *pos = Registry::put<PosController>();
    pos->kelipatanPoin = kelipatanPoin;
    pos->nilaiTukarPoin = 100;
    pos->keranjang.set({{{"id_barang", "g1"},
                         {"nama_barang", "Gula"},
                         {"satuan", "PCS"},
                         {"faktor_konversi", 1},
                         {"harga_jual", total},
                         {"qty", 1},
                         {"subtotal", total},
                         {"harga_modal_dasar", 0}}});
    pos->selectedMember.set(
        db.rawQuery(QStringLiteral("SELECT * FROM table_member WHERE id = ?"), {idMember}).first());
    pos->bayarController.set(QString::number(qint64(bayar)));
    CheckoutService::instance()->setPopupOpener([](const SuccessPopupArgs &) {});
    return pos;
}

// A client's sale body for the master (the two goods of LanFixture::toko), moving the customer
// of the number `noWa`, naming the row `idBaris` when given.
inline QByteArray jualClient(const QString &noWa, const QString &idBaris, double tambah, double potong,
                             qint64 netPoin)
{
    QJsonObject body = LanFixture::jual();
    body["id_member"] = noWa;
    if (!idBaris.isEmpty())
        body["id_member_row"] = idBaris;
    body["tambah_kasbon"] = tambah;
    body["potong_kasbon"] = potong;
    body["net_poin"] = double(netPoin);
    QJsonObject trx = body["transaksi"].toObject();
    trx["id_member"] = noWa;
    // The grand total agrees with the lines and the points the sale moves under the shop's
    // rule, as a till's own sale does: the points redeemed are those earned less `netPoin`.
    double jumlah = 0;
    for (const QJsonValue &v : body["detail_transaksi"].toArray())
        jumlah += v.toObject().value("subtotal").toDouble();
    const PeriksaTransaksi::AturanPoin aturan = PeriksaTransaksi::aturanPoin(DatabaseHelper::instance().database());
    double grand = jumlah;
    for (qint64 d = 0; d <= qint64(jumlah) + 1; ++d) {
        const double g = std::max(0.0, std::round(jumlah - double(d) * aturan.nilaiTukar));
        const qint64 didapat = aturan.kelipatan > 0 ? qint64(std::floor(g / aturan.kelipatan)) : 0;
        if (didapat - d == netPoin) {
            grand = g;
            break;
        }
    }
    trx["grand_total"] = grand;
    // The new credit is what the sale left unpaid; a repayment came with the payment.
    trx["bayar"] = grand - tambah + potong;
    trx["kembalian"] = 0;
    body["transaksi"] = trx;
    return LanFixture::bytes(body);
}

} // namespace KreditFixture
