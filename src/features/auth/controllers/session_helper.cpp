/*
 * Reads the session keys that login writes, giving fallbacks when they are missing. `userAktif`
 * needs both an id and a name that is non-blank after trimming.
 */
#include "features/auth/controllers/session_helper.h"

#include "platform/preferences.h"

std::optional<SessionUser> SessionHelper::userAktif()
{
    const QString id = Preferences::getString(kUserId);
    const QString nama = Preferences::getString(kNama).trimmed();
    if (id.isEmpty() || nama.isEmpty())
        return std::nullopt;
    QString jabatan = Preferences::getString(kJabatan);
    // "Staff" is used only when the key is absent. A stored empty job title stays empty.
    if (!Preferences::contains(kJabatan))
        jabatan = QStringLiteral("Staff");
    return SessionUser{id, nama, jabatan};
}

QString SessionHelper::namaKasir()
{
    const QString nama = Preferences::getString(kNama).trimmed();
    return nama.isEmpty() ? QStringLiteral("-") : nama;
}

// Blank, or the "-" that `namaKasir` returns, prints "Admin". A trimmed name longer than 16
// characters keeps only its first 16.
QString SessionHelper::labelStruk(const QString &nama)
{
    const QString n = nama.trimmed();
    if (n.isEmpty() || n == QLatin1String("-"))
        return QStringLiteral("Admin");
    if (n.size() > 16)
        return n.left(16);
    return n;
}

QString SessionHelper::role()
{
    return Preferences::getString(kRole);
}

QString SessionHelper::hakAkses()
{
    return Preferences::contains(kHakAkses) ? Preferences::getString(kHakAkses) : QStringLiteral("{}");
}
