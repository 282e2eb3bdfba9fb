#pragma once
// A closed shift's figures judged against themselves, by the till before it closes and by the
// master before it stores a till's shift: both apply these same rules, so nothing a till queues
// is refused for them. Each answers the refusal in the words the cashier reads, or none.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace PeriksaShift {

// No drawer comes near this; a figure beyond it is a slip of the keyboard or crafted.
constexpr double kBatasRupiah = 1e12;

// The two figures the cashier types at closing: the cash counted and the part handed over.
std::optional<QString> isian(double uangFisik, double disetor);

// A closed shift's row: the expected cash from its own parts, the difference from the count,
// the handover within the count and the rest left in the drawer, the close after the opening,
// and no time more than a day past `sekarang`.
std::optional<QString> tutup(const QVariantMap &row, const QDateTime &sekarang);

} // namespace PeriksaShift
