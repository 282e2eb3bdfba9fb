#pragma once
// Money is a double of whole rupiah. Every computed amount is rounded here, halves away from
// zero, and every comparison of amounts is made on rounded values.
#include <QString>

namespace Money {
double bulat(double amount);                 // whole rupiah, halves away from zero
bool sama(double a, double b);               // equal in whole rupiah
int banding(double a, double b);             // -1, 0, 1 in whole rupiah
QString angka(double amount);                // "12.500", "-1.500", "0"
QString formatRupiah(double amount);         // "Rp 12.500", "-Rp 1.500", "Rp 0"
// Reads digits back from a grouped amount text: "Rp 12.500" -> 12500 (others dropped).
double dariTeks(const QString &text);
// Quantities: "3" when whole, otherwise their own decimal text ("2.5"); "0" when missing.
QString qty(double value);
} // namespace Money
