/*
 * Pins down how the Teks helpers read loosely typed values coming from the database and JSON.
 * Numbers are read from a QVariant with a fallback, and each table row is checked under both
 * infinity options and against bacaAngka, so the three readings agree on what counts as a number.
 * Text conversions must leave null as a null string and keep large integer ids whole. Exception
 * messages, literals and cached keys are checked on fixed values.
 */
#include "core/database/sqlite_db.h"
#include "core/util/teks_angka.h"

#include <QJsonValue>
#include <QtTest>
#include <cmath>
#include <limits>

// The readings the features share: each named option gives what the place that chose it needs.
class TestTeksAngka : public QObject {
    Q_OBJECT

private slots:
    void angka_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("ditolak");   // fallback 7, infinite rejected
        QTest::addColumn<double>("dibiarkan"); // fallback 7, infinite passed through
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("missing") << QVariant() << 7.0 << 7.0;
        QTest::newRow("NULL") << QVariant::fromValue(nullptr) << 7.0 << 7.0;
        QTest::newRow("null text") << QVariant(QString()) << 7.0 << 7.0;
        QTest::newRow("empty text") << QVariant(QString("")) << 7.0 << 7.0;
        // Surrounding whitespace, tabs included, is trimmed before parsing.
        QTest::newRow("spaces around") << QVariant(QString(" 12 \t")) << 12.0 << 12.0;
        // "1.500" reads as 1.5: the point is always the decimal mark, never a thousands separator.
        QTest::newRow("point is the decimal mark") << QVariant(QString("1.500")) << 1.5 << 1.5;
        QTest::newRow("comma is no number") << QVariant(QString("1,5")) << 7.0 << 7.0;
        QTest::newRow("words") << QVariant(QString("abc")) << 7.0 << 7.0;
        QTest::newRow("exponent") << QVariant(QString("1e3")) << 1000.0 << 1000.0;
        QTest::newRow("hex is no number") << QVariant(QString("0x10")) << 7.0 << 7.0;
        // The default option rejects infinity and falls back to 7, while Dibiarkan passes it
        // through, from text and from a real alike.
        QTest::newRow("inf text") << QVariant(QString("inf")) << 7.0 << inf;
        QTest::newRow("inf real") << QVariant(inf) << 7.0 << inf;
        QTest::newRow("integer") << QVariant(qlonglong(-1500)) << -1500.0 << -1500.0;
        QTest::newRow("real") << QVariant(0.1) << 0.1 << 0.1;
        // A byte array is parsed as text, so "25" gives 25.
        QTest::newRow("bytes") << QVariant(QByteArray("25")) << 25.0 << 25.0;
        // A bool is refused even though QVariant itself can convert true to 1.
        QTest::newRow("bool is no number") << QVariant(true) << 7.0 << 7.0;
    }

    void angka()
    {
        QFETCH(QVariant, value);
        QFETCH(double, ditolak);
        QFETCH(double, dibiarkan);
        QCOMPARE(Teks::angka(value, 7), ditolak);
        QCOMPARE(Teks::angka(value, 7, Teks::TakHingga::Dibiarkan), dibiarkan);
        // bacaAngka has a value exactly when the default reading did not fall back. This
        // comparison therefore depends on no row's real result being 7.
        QCOMPARE(Teks::bacaAngka(value).has_value(), ditolak != 7.0);
    }

    // NaN behaves like infinity. The default option rejects it, and with no fallback argument the
    // result is 0.0. Dibiarkan passes NaN through, whether it comes as a real or as the text
    // "nan".
    void nanFollowsTheOption()
    {
        const QVariant nan(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(Teks::angka(nan), 0.0);
        QVERIFY(std::isnan(Teks::angka(nan, 0, Teks::TakHingga::Dibiarkan)));
        QVERIFY(std::isnan(Teks::angka(QString("nan"), 0, Teks::TakHingga::Dibiarkan)));
    }

    void literalsAndMessages()
    {
        QCOMPARE(Teks::k("⚠️ Sync"), QStringLiteral("⚠️ Sync"));
        // Only the message text comes back from a DbError; its second argument plays no part in
        // it.
        QCOMPARE(Teks::pesanDari(DbError(QStringLiteral("Stok tidak cukup"), 19)), QStringLiteral("Stok tidak cukup"));
        QCOMPARE(Teks::pesanDari(std::runtime_error("Gagal terhubung ke master")),
                 QStringLiteral("Gagal terhubung ke master"));
    }

    void teks()
    {
        QVERIFY(Teks::teks(QVariant()).isNull());
        QVERIFY(Teks::teks(QVariant::fromValue(nullptr)).isNull());
        // An id copied as a number keeps its whole digits.
        QCOMPARE(Teks::teks(QVariant(qlonglong(1700000000123))), QStringLiteral("1700000000123"));
    }

    void teksJson_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string trimmed") << QJsonValue(QStringLiteral(" T-01 ")) << QStringLiteral("T-01");
        // JSON holds this id as a double, yet the text must show all 13 digits with no exponent
        // notation.
        QTest::newRow("large number, no exponent") << QJsonValue(1700000000123.0) << QStringLiteral("1700000000123");
        // The fraction is cut off, not rounded: 12.9 gives "12".
        QTest::newRow("fraction dropped") << QJsonValue(12.9) << QStringLiteral("12");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
        // A bool gives a null string, just as null does.
        QTest::newRow("bool") << QJsonValue(true) << QString();
    }

    void teksJson()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(Teks::teksJson(value), expected);
    }

    // kunci returns a reference, and both calls yield the same address, so each key's string is
    // built once and then kept.
    void kunciIsMadeOnce()
    {
        static const char kKey[] = "id_barang";
        QCOMPARE(Teks::kunci(kKey), QStringLiteral("id_barang"));
        QCOMPARE(&Teks::kunci(kKey), &Teks::kunci(kKey));
    }
};

QTEST_GUILESS_MAIN(TestTeksAngka)
#include "test_teks_angka.moc"
