#pragma once
// The preferences the LAN server reads and writes from its own thread. The program's shared
// preference object belongs to the window's thread; each call here uses an object of its own
// on the same file, which the process shares, so a value the window has just written is seen.
#include <QString>
#include <QVariant>

namespace PreferensiLan {
QVariant value(const QString &key, const QVariant &fallback = {});
QString getString(const QString &key);
void setValue(const QString &key, const QVariant &value);
void remove(const QString &key);
} // namespace PreferensiLan
