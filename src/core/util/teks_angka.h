#pragma once
// Small readings shared by the features: a text from a literal, the message of a failure, and a
// stored value read as a number.
#include <QString>
#include <QVariant>
#include <exception>
#include <optional>

namespace Teks {

// A literal of the source as a QString (the sources are UTF-8).
inline QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// The text a failure carries: a database error's own message, otherwise what() read as UTF-8.
// For the short Indonesian reason a user reads, see PesanEngine::alasan.
QString pesanDari(const std::exception &e);

// Whether an infinite or NaN reading counts as a number.
enum class TakHingga {
    Ditolak,  // gives the fallback, like a text that is no number
    Dibiarkan // passes through as it was read
};

// A value read as a number: NULL, a missing value and a text that is no number in the C form
// ("1.5"; "1,5" and "" are none; spaces around it are allowed) give nothing.
std::optional<double> bacaAngka(const QVariant &v, TakHingga takHingga = TakHingga::Ditolak);

// bacaAngka, with `fallback` for nothing.
inline double angka(const QVariant &v, double fallback = 0, TakHingga takHingga = TakHingga::Ditolak)
{
    return bacaAngka(v, takHingga).value_or(fallback);
}

} // namespace Teks
