#pragma once
// A till's sale judged against itself: its lines give the subtotals, the grand total, the change,
// the points and the stock cut, and a sale whose own figures disagree beyond a rupiah is refused.
// The sale carries the unit factor each line used, so a catalogue the owner changed since the
// till read it never turns an honest sale away. Reads nothing but what it is given.
#include "features/lan/controllers/periksa_angka.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <optional>

class Database;

namespace PeriksaTransaksi {

// The shop's points rule as the till applies it: a point for every `kelipatan` rupiah of the
// grand total, and `nilaiTukar` rupiah off for every point redeemed.
struct AturanPoin {
    double kelipatan = 10000;
    double nilaiTukar = 100;
};

// The rule in the file's settings row (its defaults where the row or a value is missing).
AturanPoin aturanPoin(Database &db);

// What the body says beside its rows.
struct Isi {
    QString noWa; // the customer's number; empty for a walk-in sale
    double tambahKasbon = 0;
    double potongKasbon = 0;
    qint64 netPoin = 0;
    QList<QPair<QString, double>> stokPotong; // as sent, in the body's order
};

struct Hasil {
    std::optional<QString> salah; // the refusal, in the words the till shows
    // The stock each goods loses, in base units, as the sale itself implies it.
    QList<QPair<QString, double>> potongStok;
};

// `detailJson` are the lines as sent (they may carry `faktor_konversi`, which no table keeps),
// `detail` the same lines parsed for their table; `satuan` the master's units today, used for a
// line that carries no factor (older tills).
Hasil periksa(const QVariantMap &transaksi, const QList<QVariantMap> &detail, const QList<QJsonObject> &detailJson,
              const Isi &isi, const AturanPoin &aturan, const PeriksaAngka::SatuanBarang &satuan);

// What a sale moved that no customer takes (its number unknown or deleted on the master, or no
// number at all), in the words the cashier and the owner read; empty when it moved nothing.
QString tanpaPelanggan(const QString &noFaktur, const QString &noWa, double tambahKasbon, double potongKasbon,
                       qint64 netPoin);

// Points a grand total earns under the rule (a rule without a usable multiple earns by 10000).
qint64 poinUntuk(double grandTotal, double kelipatan);

} // namespace PeriksaTransaksi
