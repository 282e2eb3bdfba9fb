#pragma once
// The count of wrong PINs, one for each account, shared by the login and every owner-PIN
// prompt: after five wrong PINs in a row for an account, no PIN of that account is checked for
// 30 seconds, and each further burst of five doubles the wait, up to 15 minutes. A right PIN
// clears only its own account's count, so one account's sign-ins neither help to guess another
// account's PIN nor lock it out. Kept in the preferences, so a restart of the program does not
// clear it; times come from the program's clock.
#include <QString>
#include <QStringList>

namespace PinThrottle {

inline constexpr int kPercobaan = 5;
inline constexpr int kTungguAwalDetik = 30;
inline constexpr int kTungguMaksDetik = 15 * 60;

// Seconds until a PIN of the account with id `akun` may be tried again; 0 when it may be
// tried now. For a prompt that any of several accounts' PINs answers, the longest wait of them.
int sisaDetik(const QString &akun);
int sisaDetik(const QStringList &akun);
// A wrong PIN was typed for the account (for a prompt: for every account it was checked
// against); gives the seconds to wait now (0 while tries are left).
int catatSalah(const QString &akun);
int catatSalah(const QStringList &akun);
// The account's right PIN was typed.
void catatBenar(const QString &akun);
// "Terlalu banyak PIN salah. Coba lagi dalam 1 menit 5 detik."
QString pesanTunggu(int detik);

} // namespace PinThrottle
