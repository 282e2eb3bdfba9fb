/*
 * Creates and checks PIN records of the form function$iterations$salt$digest with
 * PBKDF2-HMAC-SHA-256 through Qt. hash draws a 16-byte salt from the system generator and formats
 * the record. verify parses the record and rejects anything out of shape. It then derives again
 * with the stored salt and iteration count and compares every byte without stopping early.
 * samaTeks and isTypedForm handle PINs kept as typed digits.
 */
#include "core/security/pin_hash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// A copied account could carry any number; refuse work factors that are pointless, and any
// above the program's own, which only hold the till up at every sign-in.
constexpr qint64 kMinIterations = 1000;
constexpr qint64 kMaxIterations = PinHash::kIterations;

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

bool parse(const QString &stored, Parsed &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Exactly four parts are needed, so a "$" inside any field rejects the record; base64 text
    // never contains one.
    if (parts.size() != 4 || parts[0] != PinHash::kFunction)
        return false;
    bool ok = false;
    const qint64 it = parts[1].toLongLong(&ok);
    // toLongLong accepts "+100000", and this check refuses it, so one count has only one spelling.
    // The range is checked while the value is still a qint64, before it narrows to int.
    if (!ok || it < kMinIterations || it > kMaxIterations || parts[1].startsWith(QLatin1Char('+')))
        return false;
    auto decode = [](const QString &text, QByteArray &bytes) {
        // AbortOnBase64DecodingErrors makes any invalid character fail the parse instead of being
        // skipped.
        auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        bytes = *r;
        return true;
    };
    // A salt shorter than 8 bytes is refused; hash itself always writes 16.
    if (!decode(parts[2], out.salt) || out.salt.size() < 8)
        return false;
    if (!decode(parts[3], out.digest) || out.digest.size() != kDigestBytes)
        return false;
    out.iterations = int(it);
    return true;
}

QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations,
                                              kDigestBytes);
}

// Compares every byte whatever differs first, so the time says nothing about the digest.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // The OR of the XORs stays 0 only when every byte pair matches.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

} // namespace

QString PinHash::hash(const QString &pin)
{
    return hash(pin, kIterations);
}

QString PinHash::hash(const QString &pin, int iterations)
{
    // An empty PIN gives an empty text, which verify never accepts.
    if (pin.isEmpty())
        return {};
    // Four 32-bit words make the 16 salt bytes, and fillRange fills the whole array.
    quint32 words[kSaltBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char *>(words), kSaltBytes);
    const QByteArray digest = derive(pin, salt, iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kFunction)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(digest.toBase64()));
}

bool PinHash::verify(const QString &pin, const QString &stored)
{
    if (pin.isEmpty() || stored.isEmpty())
        return false;
    Parsed p;
    if (!parse(stored, p))
        return false;
    return constantTimeEquals(derive(pin, p.salt, p.iterations), p.digest);
}

bool PinHash::samaTeks(const QString &a, const QString &b)
{
    // Hashing first gives both sides 32 bytes, so the comparison never stops early on a length
    // difference.
    return constantTimeEquals(QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256),
                              QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256));
}

bool PinHash::isStoredForm(const QString &stored)
{
    Parsed p;
    return parse(stored, p);
}

bool PinHash::isTypedForm(const QString &text)
{
    const QString t = text.trimmed();
    // Spaces around the digits are trimmed first, so " 1234 " counts as typed form, while "12 34"
    // does not.
    if (t.isEmpty() || t.size() > kMaxTypedDigits)
        return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}
