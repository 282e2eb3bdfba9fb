/*
 * Wraps each preference read or write in a fresh QSettings object over the shared preferences file
 * in INI format. Each write calls sync, so the value is written to storage before the call
 * returns.
 */
#include "features/lan/controllers/preferensi_lan.h"

#include "platform/preferences.h"

#include <QSettings>

namespace PreferensiLan {

QVariant value(const QString &key, const QVariant &fallback)
{
    return QSettings(Preferences::filePath(), QSettings::IniFormat).value(key, fallback);
}

QString getString(const QString &key)
{
    return value(key).toString();
}

void setValue(const QString &key, const QVariant &value)
{
    QSettings s(Preferences::filePath(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

void remove(const QString &key)
{
    QSettings s(Preferences::filePath(), QSettings::IniFormat);
    s.remove(key);
    s.sync();
}

} // namespace PreferensiLan
