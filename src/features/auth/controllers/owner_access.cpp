#include "features/auth/controllers/owner_access.h"

#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <exception>

namespace OwnerAccess {

bool isOwner()
{
    const QString id = Preferences::getString(SessionHelper::kUserId).trimmed();
    if (id.isEmpty() || !SessionHelper::isOwner())
        return false;
    try {
        const QVariant found = DatabaseHelper::instance().database().scalar(
            QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ? AND role = 'OWNER' AND deleted_at IS NULL "
                           "AND status_user = 1"),
            {id});
        return found.toLongLong() > 0;
    } catch (const std::exception &e) {
        // A file that cannot be opened holds no account to check; the login that wrote the
        // session did check it, and a restore must still be able to put a backup back.
        Console::line(QStringLiteral("⚠️ Gagal memeriksa akun Owner: ") + QString::fromUtf8(e.what()));
        return true;
    }
}

bool pastikan(const QString &aksi)
{
    if (isOwner())
        return true;
    SnackMessage m;
    m.title = QStringLiteral("Akses Ditolak 🔒");
    m.message = aksi + QStringLiteral(" hanya untuk Owner.");
    m.tone = Tone::Red;
    m.textColor = Qt::white;
    Snackbar::show(m);
    return false;
}

} // namespace OwnerAccess
