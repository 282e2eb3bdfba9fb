#pragma once
// JSON texts whose key order is ours: QJsonObject sorts its keys, but the cloud receives a
// row's columns in table order with the shop and branch ids after them.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class JsonRow {
public:
    // Replaces the value of a key that is there, or appends the key at the end.
    void set(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    bool contains(const QString &key) const { return m_keys.contains(key); }
    QJsonValue value(const QString &key) const;
    const QStringList &keys() const { return m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }

    QByteArray toJson() const;

private:
    QStringList m_keys;
    QList<QJsonValue> m_values;
};

namespace CloudJson {
// One value as compact JSON text (strings quoted and escaped).
QByteArray value(const QJsonValue &v);
// A column value as read from SQLite.
QJsonValue fromDb(const QVariant &v);
QByteArray array(const QList<JsonRow> &rows);
// An object of members already written as JSON text, in the order given.
QByteArray object(const QList<QPair<QString, QByteArray>> &members);
} // namespace CloudJson
