#pragma once
// The one home of what a sale or a repayment does to a customer's store credit and points.
// `kredit` and `poin` are pure: they take the figure stored now and the change asked for, and
// answer the figure to store, or how far the change goes beyond what is held. Every path that
// moves a customer's figures (the till, the credit book, the master's route for a client's
// sale) runs them inside its own transaction, against the row read there, so a figure shown
// earlier (a list loaded an hour ago, the till's selected customer) never decides what is
// written.
#include "core/database/sqlite_db.h"

#include <QString>

// A credit or points change that the stored figure does not allow; the message names that figure.
class KreditDitolak : public DbError {
public:
    using DbError::DbError;
};

// A redemption of more points than the customer holds now.
class PoinDitolak : public KreditDitolak {
public:
    using KreditDitolak::KreditDitolak;
};

namespace MemberKredit {

struct Kredit {
    double baru = 0;   // the credit to store: never below 0
    double tampil = 0; // what the customer owes as shown (whole rupiah), this sale's new credit included
    double lebih = 0;  // repaid beyond `tampil`; above 0 the repayment is refused (or, where the
                       // sale cannot be refused any more, cut to `tampil`, which `baru` then holds)
    bool ditolak() const { return lebih > 0; }
};

// A credit sale adding `tambah` and a repayment of `potong` on a stored credit. A repayment of
// the figure shown clears the credit, whatever fraction of a rupiah the stored figure carries.
Kredit kredit(double tersimpan, double tambah, double potong);

struct Poin {
    qint64 baru = 0;  // the points to store: never below 0
    qint64 lebih = 0; // redeemed beyond the stored points; above 0 the redemption is refused
                      // (or, where it cannot be, the stored points are used up)
    bool ditolak() const { return lebih > 0; }
};

// A sale earning `diperoleh` points and redeeming `ditukar` of the stored points.
Poin poin(qint64 tersimpan, qint64 diperoleh, qint64 ditukar);

// "Nominal melebihi sisa kasbon member (Rp 5.000)."
QString pesanMelebihi(double tampil);
// "Poin member tinggal 30, tidak cukup untuk ditukar 35."
QString pesanPoinKurang(qint64 tersimpan, qint64 ditukar);

// A stored credit or points figure as a number: 0 when missing or unreadable.
double angka(const QVariant &v);

// The stored credit of the customer `id`. Throws DbError when there is no such customer.
double tersimpan(Database &db, const QString &id);

// Applies a sale's or a repayment's change to the customer `id` with the rules above, inside
// the caller's transaction: the row is read there, and written with the mark that it is not
// uploaded yet (so the next upload carries it and a cloud download keeps it). Throws
// KreditDitolak on a refused change, DbError when the customer is gone. Gives the credit stored.
double terapkan(Database &db, const QString &id, double tambah, double potong, qint64 diperoleh = 0,
                qint64 ditukar = 0);

// Writes figures already decided by `kredit`/`poin` on one row, with the not-uploaded mark.
void simpan(Database &db, const QString &id, double kasbon, qint64 poin);

} // namespace MemberKredit
