#pragma once
// The device's key-value preference store (INI file in the application-support folder).
#include <QString>
#include <QStringList>
#include <QVariant>

class Preferences {
public:
    static QVariant value(const QString &key, const QVariant &fallback = {});
    static QString getString(const QString &key, const QString &fallback = {});
    static bool getBool(const QString &key, bool fallback = false);
    static bool contains(const QString &key);
    static QStringList keys();

    // Writes return false when the store could not be written.
    static bool setValue(const QString &key, const QVariant &value);
    static bool remove(const QString &key);

    static QString filePath();
    // Drops the open store so the next call reopens it (tests, after Paths::setRoot).
    static void reload();
};
