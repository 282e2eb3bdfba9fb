#include "core/cloud/cloud_json.h"

#include <QJsonArray>
#include <QJsonDocument>

void JsonRow::set(const QString &key, const QJsonValue &value)
{
    const qsizetype i = m_keys.indexOf(key);
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    m_keys << key;
    m_values << value;
}

void JsonRow::remove(const QString &key)
{
    const qsizetype i = m_keys.indexOf(key);
    if (i < 0)
        return;
    m_keys.removeAt(i);
    m_values.removeAt(i);
}

QJsonValue JsonRow::value(const QString &key) const
{
    const qsizetype i = m_keys.indexOf(key);
    return i < 0 ? QJsonValue(QJsonValue::Undefined) : m_values[i];
}

QByteArray JsonRow::toJson() const
{
    QList<QPair<QString, QByteArray>> members;
    members.reserve(m_keys.size());
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        members.append({m_keys[i], CloudJson::value(m_values[i])});
    return CloudJson::object(members);
}

namespace CloudJson {

QByteArray value(const QJsonValue &v)
{
    if (v.isUndefined())
        return QByteArrayLiteral("null");
    // Qt writes a lone value only inside a container: write it in an array and take it out.
    QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QJsonValue fromDb(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return QJsonValue(v.toDouble());
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromUtf8(v.toByteArray()));
    default:
        return QJsonValue(v.toString());
    }
}

QByteArray array(const QList<JsonRow> &rows)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += ',';
        out += rows[i].toJson();
    }
    out += ']';
    return out;
}

QByteArray object(const QList<QPair<QString, QByteArray>> &members)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += value(QJsonValue(members[i].first));
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

} // namespace CloudJson
