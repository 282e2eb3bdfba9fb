#pragma once
// Small readings shared by the features: a text from a literal, the message of a failure, a
// stored value read as text or as a number, and a phone number in the form WhatsApp takes.
#include <QJsonValue>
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

// The same, made once per literal and kept: for map keys of code that builds many rows. The
// literal must outlive the program (a string literal does), since its address is the key.
const QString &kunci(const char *s);

// A stored value as text: NULL and a missing value give a null QString (ids may come back as
// numbers from copied databases, so a number gives its text).
inline QString teks(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// An id sent as JSON as text: a string trimmed, a number as its whole part, anything else empty.
QString teksJson(const QJsonValue &v);

// Digits only, a leading 0 becomes the country code 62.
QString nomorWA(const QString &nomor);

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
