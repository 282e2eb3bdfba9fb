#pragma once
// The actions only the shop's owner may take (device settings, restore, the cloud's master
// data and sales pull, the branch dashboard, user management). The session's role alone is a
// preference anyone at the PC could edit, so the signed-in account is checked in the database.
#include <QString>

namespace OwnerAccess {
enum class Hasil { owner, bukan, gagal };
// Whether the signed-in user is an active owner account; `gagal` when the account could not
// be read (the cause goes to the console), which counts as no owner.
Hasil periksa();
// The signed-in user is an active owner account; false also when that could not be checked.
bool isOwner();
// The refusal when the account could not be read.
inline const QString kGagal = QStringLiteral("Gagal memeriksa hak akses");
// The short reason shown beside a refused action.
inline const QString kAlasan = QStringLiteral("Khusus Owner");
// For a controller's entry point: true for the owner; otherwise shows the red refusal naming
// the action ("... hanya untuk Owner.", or kGagal when the check failed) and gives false.
bool pastikan(const QString &aksi);
} // namespace OwnerAccess
