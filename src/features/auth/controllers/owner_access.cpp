/*
 * Confirms an owner in two steps. The session must name an account id and carry the OWNER role,
 * and then the database must still hold that account as an active, undeleted owner. `isOwner` and
 * `pastikan` both rest on `periksa`, and `pastikan` adds the red refusal.
 */
#include "features/auth/controllers/owner_access.h"

#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <exception>

namespace OwnerAccess {

Hasil periksa()
{
    const QString id = Preferences::getString(SessionHelper::kUserId).trimmed();
    if (id.isEmpty() || !SessionHelper::isOwner())
        return Hasil::bukan;
    try {
        const QVariant found = DatabaseHelper::instance().database().scalar(
            QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ? AND role = 'OWNER' AND deleted_at IS NULL "
                           "AND status_user = 1"),
            {id});
        // For example, a cashier's id whose session role was edited to OWNER counts 0 rows and
        // gives `bukan`.
        return found.toLongLong() > 0 ? Hasil::owner : Hasil::bukan;
    } catch (const std::exception &e) {
        // The session's role alone proves nothing: without the account there is no owner. A
        // damaged file is restored from the login screen instead.
        Console::line(QStringLiteral("⚠️ Gagal memeriksa akun Owner: ") + QString::fromUtf8(e.what()));
        return Hasil::gagal;
    }
}

bool isOwner()
{
    return periksa() == Hasil::owner;
}

bool pastikan(const QString &aksi)
{
    const Hasil hasil = periksa();
    if (hasil == Hasil::owner)
        return true;
    SnackMessage m;
    m.title = QStringLiteral("Akses Ditolak 🔒");
    // A failed check shows `kGagal` instead of naming the action.
    m.message = hasil == Hasil::gagal ? kGagal : aksi + QStringLiteral(" hanya untuk Owner.");
    m.tone = Tone::Red;
    m.textColor = Qt::white;
    Snackbar::show(m);
    return false;
}

} // namespace OwnerAccess
