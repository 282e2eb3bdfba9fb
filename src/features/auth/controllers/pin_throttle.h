#pragma once
// One count of wrong PINs for this PC, shared by the login and every owner-PIN prompt: after
// five wrong PINs in a row no PIN is checked for 30 seconds, and each further burst of five
// doubles the wait, up to 15 minutes. A right PIN clears it. Kept in the preferences, so a
// restart of the program does not clear it; times come from the program's clock.
#include <QString>

namespace PinThrottle {

inline constexpr int kPercobaan = 5;
inline constexpr int kTungguAwalDetik = 30;
inline constexpr int kTungguMaksDetik = 15 * 60;

// Seconds until a PIN may be tried again; 0 when it may be tried now.
int sisaDetik();
// A wrong PIN was typed; gives the seconds to wait now (0 while tries are left).
int catatSalah();
// A right PIN was typed.
void catatBenar();
// "Terlalu banyak PIN salah. Coba lagi dalam 1 menit 5 detik."
QString pesanTunggu(int detik);

} // namespace PinThrottle
