#pragma once
// Store-credit changes of one customer, found by the row's id. Each runs inside the caller's
// transaction and reads the stored credit there, so a figure shown earlier (a list loaded an
// hour ago, the till's selected customer) never decides what is written.
#include "core/database/sqlite_db.h"

#include <QString>

// A credit change that the stored figure does not allow; the message names that figure.
class KreditDitolak : public DbError {
public:
    using DbError::DbError;
};

namespace MemberKredit {

// The stored credit of the customer `id`. Throws DbError when there is no such customer.
double tersimpan(Database &db, const QString &id);
// Lowers the credit by `amount` (> 0) and gives what remains. Throws KreditDitolak when the
// amount is above the stored credit.
double kurangi(Database &db, const QString &id, double amount);
// Raises the credit by `amount` and gives the new credit.
double tambah(Database &db, const QString &id, double amount);
// Adds `delta` (may be negative) to the customer's points.
void tambahPoin(Database &db, const QString &id, int delta);

// "Nominal melebihi sisa kasbon member (Rp 5.000)."
QString pesanMelebihi(double tersimpan);

} // namespace MemberKredit
