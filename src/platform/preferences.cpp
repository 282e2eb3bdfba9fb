/*
 * One lazily created INI-format QSettings in the support folder backs every call. Each write syncs
 * at once and reports whether it reached the file. reload drops the object, so the next call reads
 * the file anew.
 */
#include "platform/preferences.h"

#include "platform/paths.h"

#include <QSettings>
#include <memory>

namespace {
std::unique_ptr<QSettings> &store()
{
    static std::unique_ptr<QSettings> s;
    return s;
}

QSettings &settings()
{
    // The object is created on first use, so the root set before that call decides which file is
    // read; a root changed later needs reload.
    if (!store())
        store() = std::make_unique<QSettings>(Preferences::filePath(), QSettings::IniFormat);
    return *store();
}

bool flushed()
{
    settings().sync();
    // After sync, the status shows an access or format error; any such error makes the write
    // report false.
    return settings().status() == QSettings::NoError;
}
} // namespace

QString Preferences::filePath()
{
    return Paths::appSupportDir() + QStringLiteral("/preferences.ini");
}

QVariant Preferences::value(const QString &key, const QVariant &fallback)
{
    return settings().value(key, fallback);
}

QString Preferences::getString(const QString &key, const QString &fallback)
{
    return settings().value(key, fallback).toString();
}

bool Preferences::getBool(const QString &key, bool fallback)
{
    const QVariant v = settings().value(key);
    if (!v.isValid())
        return fallback;
    const QString s = v.toString().trimmed().toLower();
    // After trimming and lowercasing, only "true" or "1" count as true. Any other stored value,
    // such as "yes", reads false rather than the fallback.
    return s == QLatin1String("true") || s == QLatin1String("1");
}

bool Preferences::contains(const QString &key)
{
    return settings().contains(key);
}

QStringList Preferences::keys()
{
    return settings().allKeys();
}

bool Preferences::setValue(const QString &key, const QVariant &value)
{
    settings().setValue(key, value);
    return flushed();
}

bool Preferences::remove(const QString &key)
{
    settings().remove(key);
    return flushed();
}

void Preferences::reload()
{
    // The next call builds a new QSettings from filePath(), so it picks up a changed root and
    // edits made to the file from outside.
    store().reset();
}
