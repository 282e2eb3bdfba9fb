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

namespace {
// A text that Qt writes as it stands between quotes: printable ASCII without a quote or a
// backslash (a column name, an id, most names).
bool plainText(const QString &t)
{
    for (const QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    return true;
}
} // namespace

QByteArray value(const QJsonValue &v)
{
    // The common values are written here as Qt writes them, without a document for each: an
    // upload writes millions of them.
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QByteArrayLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QJsonValue::Double:
        if (v.toVariant().metaType().id() == QMetaType::LongLong)
            return QByteArray::number(v.toInteger());
        break;
    case QJsonValue::String: {
        const QString t = v.toString();
        if (plainText(t))
            return '"' + t.toLatin1() + '"';
        break;
    }
    default:
        break;
    }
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
