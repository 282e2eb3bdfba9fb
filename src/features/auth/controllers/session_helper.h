/*
 * Names the `session_*` preference keys that login writes and `_hapusSesi` removes. `SessionUser`
 * carries the id, name and job title that `userAktif` returns.
 */
#pragma once
// Reads the logged-in user's session from the preference store (the `session_*` keys).
#include <QString>
#include <optional>

struct SessionUser {
    QString idPengguna;
    QString namaPengguna;
    QString jabatanPengguna;
};

class SessionHelper {
public:
    static inline const QString kUserId = QStringLiteral("session_user_id");
    static inline const QString kNama = QStringLiteral("session_nama");
    static inline const QString kRole = QStringLiteral("session_role");
    static inline const QString kJabatan = QStringLiteral("session_jabatan");
    static inline const QString kHakAkses = QStringLiteral("session_hak_akses");
    // Every key above begins with this prefix, so removing keys by prefix clears the whole
    // session.
    static inline const QString kPrefix = QStringLiteral("session_");

    static std::optional<SessionUser> userAktif();
    static QString namaKasir();
    static QString labelStruk(const QString &nama);
    static QString role();      // session_role, "" when missing
    static QString hakAkses();  // session_hak_akses, "{}" when missing
    // Reads only the preference. `OwnerAccess` checks the account in the database as well.
    static bool isOwner() { return role() == QLatin1String("OWNER"); }
};
