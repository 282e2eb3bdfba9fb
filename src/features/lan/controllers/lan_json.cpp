/*
 * Builds JSON text by appending to QByteArray buffers: strings go through one escaper, numbers
 * through small stack buffers, and objects and row lists keep the order they are given. Rows come
 * either from a RowSet already held, through nilai(), or straight off a running SQLite statement.
 * In that case kunciKolom() encodes each column's key once, on the first row, and tambahBaris()
 * reuses those keys for every row. tambahDaftarBaris() drives this through Database::forEachRow
 * and can hand control back after each row.
 */
#include "features/lan/controllers/lan_json.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>
#include <sqlite3.h>

namespace LanJson {

namespace {

// Only '"', '\\' and bytes below 0x20 are escaped; every other byte, multibyte UTF-8 included, is
// copied as it is, so the input must already be valid UTF-8.
void tambahEscape(QByteArray &out, const char *utf8, qsizetype bytes)
{
    static const char hex[] = "0123456789abcdef";
    const char *p = utf8;
    const char *end = utf8 + bytes;
    while (p < end) {
        // Runs of plain bytes go in at once.
        const char *run = p;
        while (p < end) {
            // Read unsigned so that bytes of 0x80 and above do not test as below 0x20.
            const auto u = static_cast<unsigned char>(*p);
            if (u < 0x20 || *p == '"' || *p == '\\')
                break;
            ++p;
        }
        if (p > run)
            out.append(run, p - run);
        if (p == end)
            break;
        const char c = *p++;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const auto u = static_cast<unsigned char>(c);
            const char esc[6] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF]};
            out.append(esc, 6);
        }
        }
    }
}

// Numbers are written into a buffer on the stack: hundreds of thousands of rows hold millions.
void tambahBulat(QByteArray &out, qint64 n)
{
    // 24 bytes hold any qint64: the longest, -9223372036854775808, is 20 characters.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr - buf);
}

void tambahAngka(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null", 4);
        return;
    }
    // Whole amounts and counts read back as the same number either way; keep them short.
    if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
        tambahBulat(out, qint64(d));
        return;
    }
    // As %.17g writes it, which is what QByteArray::number(d, 'g', 17) gives.
    char buf[40];
    // 17 significant digits let the text read back to the same double, e.g. 0.1 goes out as
    // 0.10000000000000001; 40 bytes hold the sign, the digits, the point and the exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    out.append(buf, r.ptr - buf);
}

} // namespace

void tambahTeks(QByteArray &out, const char *utf8, qsizetype bytes)
{
    out.append('"');
    // Valid input is escaped in place; only invalid input pays for the copy through QString.
    if (QByteArrayView(utf8, bytes).isValidUtf8()) {
        tambahEscape(out, utf8, bytes);
    } else {
        // Bytes that are not UTF-8 go out as a text of this program would hold them.
        const QByteArray bersih = QString::fromUtf8(utf8, bytes).toUtf8();
        tambahEscape(out, bersih.constData(), bersih.size());
    }
    out.append('"');
}

QByteArray teks(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Only the minimum is reserved; escapes grow the buffer as they need.
    out.reserve(utf8.size() + 2);
    out.append('"');
    tambahEscape(out, utf8.constData(), utf8.size());
    out.append('"');
    return out;
}

QByteArray nilai(const QVariant &value)
{
    // An invalid or null variant is null whatever its type.
    if (!value.isValid() || value.isNull())
        return QByteArrayLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QByteArray::number(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned 64-bit values are read unsigned, so values above the qint64 maximum do not wrap
        // to negative.
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        QByteArray out;
        tambahAngka(out, value.toDouble());
        return out;
    }
    case QMetaType::QByteArray:
        return teks(QString::fromUtf8(value.toByteArray()));
    default:
        // Any other type goes out as a string through QVariant::toString, which is empty for a
        // type it cannot convert.
        return teks(value.toString());
    }
}

QByteArray objek(const QList<QPair<QString, QByteArray>> &pasangan)
{
    QByteArray out("{");
    bool pertama = true;
    // Keys are escaped here, but each value is inserted raw, so it must already be valid JSON.
    for (const auto &[kunci, isi] : pasangan) {
        if (!pertama)
            out.append(',');
        pertama = false;
        out.append(teks(kunci));
        out.append(':');
        out.append(isi);
    }
    out.append('}');
    return out;
}

QByteArray daftarBaris(const RowSet &rows)
{
    QList<QByteArray> kunci;
    kunci.reserve(rows.columns.size());
    // Each key is encoded once, with its colon, rather than once per row.
    for (const QString &c : rows.columns)
        kunci << teks(c) + ':';
    QByteArray out("[");
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.append(',');
        out.append('{');
        const QVariantList &values = rows.rows[r];
        for (int c = 0; c < kunci.size(); ++c) {
            if (c > 0)
                out.append(',');
            out.append(kunci[c]);
            // A row shorter than the column list gives an invalid QVariant past its end, which
            // goes out as null.
            out.append(nilai(values.value(c)));
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

QList<QByteArray> kunciKolom(sqlite3_stmt *st, const QStringList &tanpa)
{
    QList<QByteArray> kunci;
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        const QString nama = QString::fromUtf8(sqlite3_column_name(st, c));
        // An empty entry marks a column to skip and keeps its slot, so each index still matches
        // the SQLite column index.
        kunci << (tanpa.contains(nama) ? QByteArray() : teks(nama) + ':');
    }
    return kunci;
}

void tambahBaris(QByteArray &out, sqlite3_stmt *st, const QList<QByteArray> &kunci)
{
    out.append('{');
    // Kept apart from c, because column 0 itself may be skipped.
    bool kolomPertama = true;
    for (int c = 0; c < int(kunci.size()); ++c) {
        if (kunci[c].isEmpty())
            continue;
        if (!kolomPertama)
            out.append(',');
        kolomPertama = false;
        out.append(kunci[c]);
        // SQLITE_NULL falls to the default and goes out as null; text and blob both go out as
        // strings.
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            tambahBulat(out, sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            tambahAngka(out, sqlite3_column_double(st, c));
            break;
        case SQLITE_TEXT:
            tambahTeks(out, reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            break;
        case SQLITE_BLOB:
            tambahTeks(out, static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            break;
        default:
            out.append("null", 4);
        }
    }
    out.append('}');
}

void tambahDaftarBaris(QByteArray &out, Database &db, const QString &sql, const QStringList &tanpa,
                       const std::function<void()> &setelahBaris)
{
    QList<QByteArray> kunci; // '"name":' per column, empty for a column left out
    bool pertama = true;
    out.append('[');
    db.forEachRow(sql, {}, [&](sqlite3_stmt *st) {
        // The keys are taken on the first row; with no rows they are never built and the output is
        // "[]".
        if (pertama)
            kunci = kunciKolom(st, tanpa);
        else
            out.append(',');
        pertama = false;
        tambahBaris(out, st, kunci);
        // Called only once the row's object is closed, so whatever `out` holds ends on a whole
        // object.
        if (setelahBaris)
            setelahBaris();
    });
    out.append(']');
}

} // namespace LanJson
