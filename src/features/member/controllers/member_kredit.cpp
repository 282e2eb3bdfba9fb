#include "features/member/controllers/member_kredit.h"

#include "core/money/money.h"

#include <cmath>

namespace {

void satuBaris(int changed)
{
    // The id is the key: anything but one row means the customer is gone.
    if (changed != 1)
        throw DbError(QStringLiteral("Data member tidak ditemukan"));
}

} // namespace

namespace MemberKredit {

double tersimpan(Database &db, const QString &id)
{
    const QList<QVariantMap> rows =
        db.rawQuery(QStringLiteral("SELECT kasbon_member FROM table_member WHERE id = ?"), {id});
    if (id.isEmpty() || rows.isEmpty())
        throw DbError(QStringLiteral("Data member tidak ditemukan"));
    bool ok = false;
    const double v = rows.first().value(QStringLiteral("kasbon_member")).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString pesanMelebihi(double stored)
{
    return QStringLiteral("Nominal melebihi sisa kasbon member (") + Money::formatRupiah(stored) + QStringLiteral(").");
}

double kurangi(Database &db, const QString &id, double amount)
{
    const double stored = tersimpan(db, id);
    if (Money::banding(amount, stored) > 0)
        throw KreditDitolak(pesanMelebihi(stored));
    satuBaris(db.execute(QStringLiteral("UPDATE table_member SET kasbon_member = kasbon_member - ? WHERE id = ?"),
                         {amount, id}));
    return stored - amount;
}

double tambah(Database &db, const QString &id, double amount)
{
    const double stored = tersimpan(db, id);
    satuBaris(db.execute(QStringLiteral("UPDATE table_member SET kasbon_member = kasbon_member + ? WHERE id = ?"),
                         {amount, id}));
    return stored + amount;
}

void tambahPoin(Database &db, const QString &id, int delta)
{
    satuBaris(
        db.execute(QStringLiteral("UPDATE table_member SET poin_member = poin_member + ? WHERE id = ?"), {delta, id}));
}

} // namespace MemberKredit
