#pragma once
// Whether the figures a till sends are plausible for the sale or shift that carries them. Pure
// checks on rows already parsed and typed: they read nothing and write nothing, so a route runs
// them before its first write, on whatever thread it writes from. Each answers the refusal in
// the words the till shows, or none when the figures hold.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace PeriksaAngka {

// No shop's sale, credit, stock or drawer comes near this; beyond it a body is crafted or broken.
constexpr double kBatasRupiah = 1e12;

// The units the master knows for one goods, by name, with how many base units each holds (the
// base unit itself counts 1). Empty for goods the master does not hold.
using SatuanBarang = std::function<QHash<QString, double>(const QString &idBarang)>;

// A client's sale: no negative total, payment, price or quantity; new credit within the sale's
// grand total; each stock cut the quantity × unit factor of the lines naming that goods.
std::optional<QString> penjualan(const QVariantMap &transaksi, const QList<QVariantMap> &detail, double tambahKasbon,
                                 const QList<QPair<QString, double>> &stokPotong, const SatuanBarang &satuan);

// A closed shift from a till (its figures already within ±kBatasRupiah): no drawer figure below 0
// but the expected cash and the difference, every time readable, and the figures and times
// agreeing with each other as the till's close makes them (PeriksaShift::tutup).
std::optional<QString> shift(const QVariantMap &row);

} // namespace PeriksaAngka
