#pragma once
// Takes the stored rows of one customer's number into a list that is ordered by name as
// "ORDER BY nama_member ASC" orders it, without reading the whole table again. Shared by the
// customer list and the credit book, which both follow a customer's points and credit.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace MemberBerubah {

// Puts `baru` (every stored row of the number `noWa`, as the list's own query reads them)
// into `daftar`: a row already listed is replaced where it stands, one that no longer belongs
// (`masuk` false) leaves, one that now belongs enters at its place by name. Returns false and
// leaves `daftar` as it was where only a full read gives the order the database would: a
// name changed, a name shared with another row, or a listed row of the number that `baru`
// does not hold.
bool terapkan(QList<QVariantMap> &daftar, const QString &noWa, const QList<QVariantMap> &baru,
              const std::function<bool(const QVariantMap &)> &masuk);

// SQLite's order of two names with the default collation: their UTF-8 bytes.
int bandingNama(const QVariantMap &a, const QVariantMap &b);

} // namespace MemberBerubah
