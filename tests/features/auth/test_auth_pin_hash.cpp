/*
 * Checks the PIN hashing helpers: hash turns a PIN into a four-field text of function name, round
 * count, base64 salt and base64 digest; verify recomputes the digest from such a text and
 * compares; isStoredForm tells that text from a typed PIN; samaTeks compares two typed PINs. Most
 * slots build their inputs with hash itself, but the known-vector slot builds the text by hand
 * through QPasswordDigestor, so the stored layout is pinned independently of hash.
 */
#include "core/security/pin_hash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QtTest>

// Every slot makes its own stored texts, so no slot depends on another having run first.
class TestAuthPinHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedTextCarriesFunctionIterationsSaltAndDigest()
    {
        // No round count given: the default is used, so the second field must equal
        // PinHash::kIterations.
        const QString stored = PinHash::hash(QStringLiteral("1234"));
        // Base64 uses only letters, digits, '+', '/' and '=', so '$' can only be the separator and
        // the split yields exactly the four fields.
        const QStringList parts = stored.split(QLatin1Char('$'));
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
        QCOMPARE(parts[1].toInt(), PinHash::kIterations);
        // A 16-byte salt and a 32-byte digest, the size of a SHA-256 output.
        QCOMPARE(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
        // The PIN as typed must not show anywhere in what is stored.
        QVERIFY(!stored.contains(QStringLiteral("1234")));
    }

    void twoHashesOfOnePinDifferAndBothVerify()
    {
        const QString a = PinHash::hash(QStringLiteral("0420"));
        const QString b = PinHash::hash(QStringLiteral("0420"));
        // A fresh salt per call makes two texts of one PIN differ, yet each must still verify on
        // its own.
        QVERIFY(a != b);
        QVERIFY(PinHash::verify(QStringLiteral("0420"), a));
        QVERIFY(PinHash::verify(QStringLiteral("0420"), b));
        QVERIFY(!PinHash::verify(QStringLiteral("0421"), a));
        // "420" is "0420" without its leading zero: PINs are compared as text, never as numbers.
        QVERIFY(!PinHash::verify(QStringLiteral("420"), a));
        QVERIFY(!PinHash::verify(QStringLiteral("04200"), a));
    }

    // A known vector pins the layout: the same text verifies on every installation.
    void verifiesAStoredTextMadeElsewhere()
    {
        // Sixteen ASCII bytes, the salt length the layout carries.
        const QByteArray salt("0123456789abcdef");
        // Derived outside PinHash (1000 rounds, 32-byte key), so verify is checked against a
        // digest it did not make.
        const QByteArray digest =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "2468", salt, 1000, 32);
        // The text says 1000 rounds, not kIterations, so verify must take the round count from the
        // text.
        const QString stored = QStringLiteral("pbkdf2-sha256$1000$%1$%2")
                                   .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(digest.toBase64()));
        QVERIFY(PinHash::verify(QStringLiteral("2468"), stored));
        QVERIFY(!PinHash::verify(QStringLiteral("2469"), stored));
    }

    void tamperedOrMalformedTextsNeverMatch_data()
    {
        QTest::addColumn<QString>("stored");
        // The second argument sets the rounds to 1000 so building the rows stays fast.
        const QString good = PinHash::hash(QStringLiteral("5555"), 1000);
        const QStringList p = good.split(QLatin1Char('$'));
        QByteArray digest = QByteArray::fromBase64(p[3].toLatin1());
        // Flips the lowest bit of the first digest byte: the length stays 32, so only recomputing
        // the digest tells it apart.
        digest[0] = char(digest[0] ^ 0x01);
        QByteArray salt = QByteArray::fromBase64(p[2].toLatin1());
        // Flips one bit of the fourth salt byte; the salt still decodes to 16 bytes and only the
        // digest no longer fits.
        salt[3] = char(salt[3] ^ 0x40);
        // Takes the list by value so each row can pass a braced list of its own fields.
        auto join = [](QStringList parts) { return parts.join(QLatin1Char('$')); };

        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("pin as typed") << QStringLiteral("5555");
        QTest::newRow("changed digest") << join({p[0], p[1], p[2], QString::fromLatin1(digest.toBase64())});
        QTest::newRow("changed salt") << join({p[0], p[1], QString::fromLatin1(salt.toBase64()), p[3]});
        // 1001 rounds against a digest made with 1000.
        QTest::newRow("changed iterations") << join({p[0], QStringLiteral("1001"), p[2], p[3]});
        QTest::newRow("other function") << join({QStringLiteral("pbkdf2-sha1"), p[1], p[2], p[3]});
        // Twenty base64 characters decode to 15 bytes instead of the 32 that 44 characters give.
        QTest::newRow("short digest") << join({p[0], p[1], p[2], p[3].left(20)});
        // '!' is outside the base64 alphabet.
        QTest::newRow("digest not base64") << join({p[0], p[1], p[2], QStringLiteral("!!!!") + p[3].mid(4)});
        QTest::newRow("missing part") << join({p[0], p[1], p[3]});
        QTest::newRow("extra part") << join({p[0], p[1], p[2], p[3], p[3]});
        QTest::newRow("iterations not a number") << join({p[0], QStringLiteral("abc"), p[2], p[3]});
        // A huge round count must still end in a refusal.
        QTest::newRow("iterations too many") << join({p[0], QStringLiteral("999999999"), p[2], p[3]});
        QTest::newRow("iterations negative") << join({p[0], QStringLiteral("-1000"), p[2], p[3]});
    }

    void tamperedOrMalformedTextsNeverMatch()
    {
        QFETCH(QString, stored);
        // Each row is checked against the PIN the good text was made from, so a match would mean
        // the change went unnoticed.
        QVERIFY(!PinHash::verify(QStringLiteral("5555"), stored));
    }

    void emptyPinNeverMatchesAndIsNeverStored()
    {
        // A null PIN yields an empty text rather than a stored form.
        QVERIFY(PinHash::hash(QString()).isEmpty());
        const QString stored = PinHash::hash(QStringLiteral("1"), 1000);
        QVERIFY(PinHash::verify(QStringLiteral("1"), stored));
        QVERIFY(!PinHash::verify(QString(), stored));
        QVERIFY(!PinHash::verify(QStringLiteral(""), stored));
        // Two empty inputs must not count as a match either.
        QVERIFY(!PinHash::verify(QString(), QString()));
    }

    void recognisesItsStoredForm()
    {
        QVERIFY(PinHash::isStoredForm(PinHash::hash(QStringLiteral("12"), 1000)));
        // A typed PIN is not mistaken for the stored form.
        QVERIFY(!PinHash::isStoredForm(QStringLiteral("1234")));
        QVERIFY(!PinHash::isStoredForm(QString()));
    }

    // PINs kept as typed (the cloud PIN) are compared whole: a prefix, a longer text or a
    // different letter case is another PIN.
    void typedPinsAreComparedWhole_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // Whether samaTeks should report the two texts as equal.
        QTest::addColumn<bool>("sama");
        QTest::newRow("same") << "246810"
                              << "246810" << true;
        QTest::newRow("last digit") << "246810"
                                    << "246811" << false;
        QTest::newRow("prefix") << "2468"
                                << "246810" << false;
        QTest::newRow("longer") << "2468100"
                                << "246810" << false;
        QTest::newRow("case") << "abC"
                              << "abc" << false;
        // Two empty typed PINs are equal here, unlike verify, which never matches an empty PIN.
        QTest::newRow("both empty") << ""
                                    << "" << true;
    }
    void typedPinsAreComparedWhole()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, sama);
        QCOMPARE(PinHash::samaTeks(a, b), sama);
        // Both argument orders, so the comparison must give the same answer either way.
        QCOMPARE(PinHash::samaTeks(b, a), sama);
    }
};

// A QCoreApplication only: the slots need no widgets.
QTEST_GUILESS_MAIN(TestAuthPinHash)
#include "test_auth_pin_hash.moc"
