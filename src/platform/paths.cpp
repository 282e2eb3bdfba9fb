/*
 * Each folder comes from the test root when one is set, otherwise from QStandardPaths, with a
 * fallback folder under home. The folder is created on every call before it is returned.
 */
#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString &root()
{
    static QString r;
    return r;
}

QString ensure(const QString &dir)
{
    // mkpath also makes missing parent folders and succeeds when the folder already exists, so
    // repeated calls cost only the check.
    QDir().mkpath(dir);
    return dir;
}

QString pick(const char *sub, QStandardPaths::StandardLocation loc)
{
    // For example, root "/tmp/t" gives "/tmp/t/documents" for documentsDir.
    if (!root().isEmpty())
        return ensure(root() + QLatin1Char('/') + QLatin1String(sub));
    QString dir = QStandardPaths::writableLocation(loc);
    if (dir.isEmpty())
        dir = QDir::homePath() + QLatin1Char('/') + QLatin1String(sub);
    return ensure(dir);
}
} // namespace

QString Paths::appSupportDir()
{
    return pick("support", QStandardPaths::AppDataLocation);
}

QString Paths::documentsDir()
{
    return pick("documents", QStandardPaths::DocumentsLocation);
}

QString Paths::downloadsDir()
{
    return pick("downloads", QStandardPaths::DownloadLocation);
}

void Paths::setRoot(const QString &r)
{
    root() = r;
}
