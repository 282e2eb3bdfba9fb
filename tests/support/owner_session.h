#pragma once
// Signs a test in as the seeded owner, or as a staff account with every right, by writing the
// session keys as a login would.
#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/preferences.h"

#include <QString>
#include <QUuid>

namespace OwnerSession {

inline void tulisSesi(const QString &id, const QString &nama, const QString &role)
{
    Preferences::setValue(SessionHelper::kUserId, id);
    Preferences::setValue(SessionHelper::kNama, nama);
    Preferences::setValue(SessionHelper::kRole, role);
    Preferences::setValue(SessionHelper::kJabatan,
                          role == QLatin1String("OWNER") ? QStringLiteral("Super Admin") : QStringLiteral("Staff"));
}

// The seeded owner account; gives its id.
inline QString masukOwner()
{
    const QString id = DatabaseHelper::instance()
                           .database()
                           .scalar(QStringLiteral("SELECT id FROM users WHERE role = 'OWNER' LIMIT 1"))
                           .toString();
    tulisSesi(id, QStringLiteral("Owner Toko"), QStringLiteral("OWNER"));
    return id;
}

// A new staff account holding every right, the settings right included; gives its id.
inline QString masukStaff()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    DatabaseHelper::instance().database().execute(
        QStringLiteral("INSERT INTO users (id, id_tenant, id_device, username, password, nama_lengkap, role, jabatan, "
                       "status_user, hak_akses) VALUES (?, 't', 'd', 'budi', '', 'Budi', 'STAFF', 'Staff', 1, ?)"),
        {id, QStringLiteral(R"({"pos": true, "barang": true, "stok": true, "member": true, "laporan": true, )"
                            R"("setting": true})")});
    tulisSesi(id, QStringLiteral("Budi"), QStringLiteral("STAFF"));
    return id;
}

} // namespace OwnerSession
