#include "features/member/controllers/member_berubah.h"

#include <algorithm>
#include <cstring>

namespace {

const QString kId = QStringLiteral("id");
const QString kNama = QStringLiteral("nama_member");
const QString kNoWa = QStringLiteral("no_wa");

QByteArray nama(const QVariantMap &row)
{
    return row.value(kNama).toString().toUtf8();
}

// Only texts sort as plain bytes; a number or blob in the name column takes the full read.
bool namaTeks(const QVariantMap &row)
{
    return row.value(kNama).typeId() == QMetaType::QString;
}

} // namespace

namespace MemberBerubah {

int bandingNama(const QVariantMap &a, const QVariantMap &b)
{
    const QByteArray x = nama(a), y = nama(b);
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

bool terapkan(QList<QVariantMap> &daftar, const QString &noWa, const QList<QVariantMap> &baru,
              const std::function<bool(const QVariantMap &)> &masuk)
{
    QList<QVariantMap> hasil = daftar;
    // Rows of the number that are listed now and that the read no longer gives (the number was
    // changed meanwhile): only a full read knows where things stand.
    for (const QVariantMap &r : std::as_const(hasil)) {
        if (r.value(kNoWa).toString() != noWa)
            continue;
        const QString id = r.value(kId).toString();
        const bool ada =
            std::any_of(baru.begin(), baru.end(), [&](const QVariantMap &b) { return b.value(kId) == id; });
        if (!ada)
            return false;
    }
    // A name equal to a neighbour's leaves their order to the database's sorter.
    const auto berdampingan = [&](qsizetype i, const QVariantMap &row) {
        return (i > 0 && bandingNama(hasil[i - 1], row) == 0) ||
               (i + 1 < hasil.size() && bandingNama(hasil[i + 1], row) == 0);
    };
    for (const QVariantMap &row : baru) {
        if (!namaTeks(row))
            return false;
        const QVariant id = row.value(kId);
        const auto it =
            std::find_if(hasil.begin(), hasil.end(), [&](const QVariantMap &r) { return r.value(kId) == id; });
        if (it != hasil.end()) {
            const qsizetype i = it - hasil.begin();
            if (!namaTeks(*it) || bandingNama(*it, row) != 0 || berdampingan(i, row))
                return false;
            if (masuk(row))
                *it = row;
            else
                hasil.removeAt(i);
            continue;
        }
        if (!masuk(row))
            continue;
        const auto pos =
            std::lower_bound(hasil.begin(), hasil.end(), row,
                             [](const QVariantMap &a, const QVariantMap &b) { return bandingNama(a, b) < 0; });
        const qsizetype i = pos - hasil.begin();
        if ((i < hasil.size() && bandingNama(hasil[i], row) == 0) || (i > 0 && bandingNama(hasil[i - 1], row) == 0))
            return false;
        hasil.insert(i, row);
    }
    daftar = std::move(hasil);
    return true;
}

} // namespace MemberBerubah
