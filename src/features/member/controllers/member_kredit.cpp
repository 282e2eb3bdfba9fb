/*
 * Pure rules first: `kredit` and `poin` turn a stored figure and a change into the figure to store
 * and any excess, and the message builders name what is held. terapkan reads the row inside the
 * caller's transaction through `baris`, applies both rules, throws KreditDitolak or PoinDitolak on
 * an excess, and writes through `simpan` only when a figure changed.
 */
#include "features/member/controllers/member_kredit.h"

#include "core/money/money.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace MemberKredit {

Kredit kredit(double tersimpan, double tambah, double potong)
{
    Kredit k;
    // A figure below 0 (left by an older version) owes nothing.
    const double utang = std::max(0.0, (std::isfinite(tersimpan) ? tersimpan : 0.0) + tambah);
    k.tampil = Money::bulat(utang);
    const int banding = Money::banding(potong, k.tampil);
    if (banding > 0)
        k.lebih = potong - k.tampil;
    // Paying what the customer was shown clears the debt, half rupiah and all.
    k.baru = banding >= 0 ? 0.0 : std::max(0.0, utang - potong);
    return k;
}

Poin poin(qint64 tersimpan, qint64 diperoleh, qint64 ditukar)
{
    Poin p;
    const qint64 milik = std::max<qint64>(0, tersimpan);
    // Example: 30 held, 35 redeemed gives lebih 5; the new figure is 0 plus the points earned, and
    // a negative amount earned adds nothing.
    p.lebih = std::max<qint64>(0, ditukar - milik);
    p.baru = std::max<qint64>(0, milik - ditukar) + std::max<qint64>(0, diperoleh);
    return p;
}

QString pesanMelebihi(double tampil)
{
    return QStringLiteral("Nominal melebihi sisa kasbon member (") + Money::formatRupiah(tampil) + QStringLiteral(").");
}

QString pesanPoinKurang(qint64 tersimpan, qint64 ditukar)
{
    return QStringLiteral("Poin member tinggal %1, tidak cukup untuk ditukar %2.")
        .arg(std::max<qint64>(0, tersimpan))
        .arg(ditukar);
}

double angka(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

namespace {

QVariantMap baris(Database &db, const QString &id)
{
    const QList<QVariantMap> rows = db.rawQuery(
        QStringLiteral("SELECT kasbon_member, poin_member FROM table_member WHERE id = ?"), {id});
    // An empty id throws even though the query has already run.
    if (id.isEmpty() || rows.isEmpty())
        throw DbError(QStringLiteral("Data member tidak ditemukan"));
    return rows.first();
}

} // namespace

double tersimpan(Database &db, const QString &id)
{
    return angka(baris(db, id).value(QStringLiteral("kasbon_member")));
}

void simpan(Database &db, const QString &id, double kasbon, qint64 poin)
{
    // The id is the key: anything but one row means the customer is gone.
    if (db.execute(QStringLiteral("UPDATE table_member SET kasbon_member = ?, poin_member = ?, updated_at = ?, "
                                  "is_sync = 0 WHERE id = ?"),
                   {kasbon, poin, Clock::isoNow(), id}) != 1)
        throw DbError(QStringLiteral("Data member tidak ditemukan"));
}

double terapkan(Database &db, const QString &id, double tambah, double potong, qint64 diperoleh, qint64 ditukar)
{
    const QVariantMap row = baris(db, id);
    const double kasbonLama = angka(row.value(QStringLiteral("kasbon_member")));
    // Points are read through `angka` as a double and truncated to whole points.
    const qint64 poinLama = qint64(angka(row.value(QStringLiteral("poin_member"))));
    const Kredit k = kredit(kasbonLama, tambah, potong);
    if (k.ditolak())
        throw KreditDitolak(pesanMelebihi(k.tampil));
    const Poin p = poin(poinLama, diperoleh, ditukar);
    if (p.ditolak())
        throw PoinDitolak(pesanPoinKurang(poinLama, ditukar));
    // No write when nothing changed, so the row is not marked for upload without cause.
    if (k.baru != kasbonLama || p.baru != poinLama)
        simpan(db, id, k.baru, p.baru);
    return k.baru;
}

} // namespace MemberKredit
