// The values of a cloud body are written as Qt's own JSON writer writes them, byte for byte,
// whichever way they are written.
#include "core/cloud/cloud_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <limits>

class TestCloudJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows cover integers past 2^53 and at the qint64 limits, which a double cannot hold
    // exactly. They also cover doubles, escapes, control and non-ASCII characters, and digits
    // stored as text.
    void valueAsQtWritesIt_data()
    {
        QTest::addColumn<QJsonValue>("v");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("false") << QJsonValue(false);
        QTest::newRow("zero") << QJsonValue(qint64(0));
        QTest::newRow("negative") << QJsonValue(qint64(-12500));
        QTest::newRow("past 2^53") << QJsonValue(qint64(9007199254740993LL));
        QTest::newRow("largest integer") << QJsonValue(std::numeric_limits<qint64>::max());
        QTest::newRow("smallest integer") << QJsonValue(std::numeric_limits<qint64>::min());
        QTest::newRow("whole double") << QJsonValue(1000000.0);
        QTest::newRow("fraction") << QJsonValue(1234567.5);
        QTest::newRow("tiny") << QJsonValue(1e-7);
        QTest::newRow("empty text") << QJsonValue(QString());
        QTest::newRow("plain text") << QJsonValue(QStringLiteral("TRX-2026/12/15 Bu Tini ~!@#$%^&*()"));
        QTest::newRow("quote") << QJsonValue(QStringLiteral("Bu \"Tini\""));
        QTest::newRow("backslash") << QJsonValue(QStringLiteral("C:\\toko"));
        QTest::newRow("line break and tab") << QJsonValue(QStringLiteral("a\nb\tc\r"));
        QTest::newRow("control character") << QJsonValue(QString(QChar(0x01)) + QStringLiteral("x"));
        QTest::newRow("delete character") << QJsonValue(QString(QChar(0x7f)));
        QTest::newRow("accents and emoji") << QJsonValue(QStringLiteral("café ☕ 😀"));
        QTest::newRow("number as text") << QJsonValue(QStringLiteral("628123"));
    }
    void valueAsQtWritesIt()
    {
        QFETCH(QJsonValue, v);
        // QJsonDocument writes only arrays and objects, so the value is wrapped in a one-element
        // array. mid(1, size - 2) then strips the brackets. For example, [true] has 6 bytes, and
        // mid(1, 4) gives true.
        const QByteArray qt = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        QCOMPARE(CloudJson::value(v), qt.mid(1, qt.size() - 2));
    }
};

QTEST_GUILESS_MAIN(TestCloudJson)
#include "test_cloud_json.moc"
