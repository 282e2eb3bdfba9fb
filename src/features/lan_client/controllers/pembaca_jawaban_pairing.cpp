/*
 * Checks a single JSON object as its text arrives in chunks, holding only the value being read at
 * any moment. tambah() walks the object's own punctuation through the Tahap states. When a key, a
 * row of a listed array or any other value begins, mulaiTangkap() notes its kind, and tangkap()
 * gathers its bytes across chunk boundaries by tracking strings, escapes and nesting depth.
 * nilaiSelesai() then hands the gathered bytes to Qt's parser: keys become m_kunci, rows are
 * counted and passed to the callback, and other values are kept only if their key is in simpan.
 * selesai() must be called after the last chunk so that a truncated object can be told apart from
 * a whole one.
 */
#include "features/lan_client/controllers/pembaca_jawaban_pairing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <optional>
#include <utility>

namespace {

bool kosong(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A bare number, true, false or null has no closing mark of its own, so it ends at the first blank
// or punctuation after it, and that byte is left for tambah().
bool akhirSkalar(char c)
{
    return kosong(c) || c == ',' || c == '}' || c == ']';
}

// One JSON value of any kind, read by wrapping it in a list (Qt reads only objects and lists).
std::optional<QJsonValue> bacaNilai(const QByteArray &teks)
{
    QByteArray dibungkus;
    dibungkus.reserve(teks.size() + 2);
    // The parser takes only an object or a list at the top, so "abc" is read as ["abc"] and 12 as
    // [12].
    dibungkus.append('[').append(teks).append(']');
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(dibungkus, &err);
    // The size check refuses text such as 1,2, which would otherwise parse as a list of two
    // elements.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

} // namespace

// A count of -1 means the list has not appeared yet; the nilai state sets it to 0 at the list's
// opening bracket, which is also how a repeated list key is caught.
PembacaJawabanPairing::PembacaJawabanPairing(QStringList daftar, QStringList simpan, PadaBaris padaBaris)
    : m_daftar(std::move(daftar)), m_simpan(std::move(simpan)), m_padaBaris(std::move(padaBaris)),
      m_jumlah(size_t(m_daftar.size()), -1)
{
}

bool PembacaJawabanPairing::gagal(const QString &alasan)
{
    m_tahap = Tahap::rusak;
    m_alasan = alasan;
    // Frees the up to kBatasNilai bytes held for a value that was only partly caught.
    m_tangkap = QByteArray();
    return false;
}

void PembacaJawabanPairing::mulaiTangkap(char c)
{
    m_tahapTangkap = m_tahap;
    m_tangkap.resize(0);
    m_escape = false;
    m_dalamTeks = c == '"';
    // Anything other than a string, an object or a list is caught as a scalar and ends at
    // akhirSkalar().
    m_skalar = !m_dalamTeks && c != '{' && c != '[';
    m_kedalaman = 0;
}

bool PembacaJawabanPairing::tangkap(const char *p, qsizetype n, qsizetype &i)
{
    const qsizetype awal = i;
    qsizetype j = i;
    bool akhir = false;
    // The first byte of the value sets its kind (mulaiTangkap); a string or a list opens here.
    if (m_tangkap.isEmpty() && j < n) {
        const char c = p[j];
        if (c == '{' || c == '[')
            m_kedalaman = 1;
        ++j;
    }
    while (j < n && !akhir) {
        if (m_dalamTeks) {
            // Skips a run of plain string bytes. A pending escape stops the skip at once, so the
            // escaped byte, even a quote, only clears the escape; this state also survives a chunk
            // boundary.
            while (j < n && p[j] != '"' && p[j] != '\\' && !m_escape)
                ++j;
            if (j >= n)
                break;
            const char c = p[j++];
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else {
                m_dalamTeks = false;
                // A closing quote ends the value only at depth 0 (a key or a string value); inside
                // a row, scanning goes back to structure.
                akhir = m_kedalaman == 0;
            }
            continue;
        }
        const char c = p[j];
        if (m_skalar) {
            if (akhirSkalar(c)) {
                akhir = true;
                break;
            }
            ++j;
            continue;
        }
        ++j;
        if (c == '"')
            m_dalamTeks = true;
        else if (c == '{' || c == '[')
            ++m_kedalaman;
        else if (c == '}' || c == ']')
            akhir = --m_kedalaman == 0;
    }
    // The limit covers every chunk taken so far. A refusal returns false like an unfinished value,
    // and tambah() then sees Tahap::rusak on its next pass.
    if (m_tangkap.size() + (j - awal) > kBatasNilai)
        return gagal(QStringLiteral("satu nilai lebih dari %1 MB").arg(kBatasNilai / (1024 * 1024)));
    m_tangkap.append(p + awal, j - awal);
    i = j;
    // false also when the chunk runs out mid-value: the bytes stay in m_tangkap and the next call
    // resumes.
    return akhir;
}

bool PembacaJawabanPairing::nilaiSelesai()
{
    switch (m_tahapTangkap) {
    case Tahap::kunci: {
        const std::optional<QJsonValue> k = bacaNilai(m_tangkap);
        if (!k || !k->isString())
            return gagal(QStringLiteral("kunci jawaban tidak sah"));
        m_kunci = k->toString();
        m_tahap = Tahap::titikDua;
        return true;
    }
    case Tahap::baris: {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(m_tangkap, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return gagal(QStringLiteral("baris ") + m_kunci + QStringLiteral(" bukan objek JSON yang sah"));
        // The count and the next state are set before the callback, so if the callback throws, the
        // reader is already past the row.
        ++m_jumlah[size_t(m_daftarKini)];
        m_tahap = Tahap::setelahBaris;
        m_padaBaris(m_daftarKini, doc.object());
        return true;
    }
    default: {
        const std::optional<QJsonValue> v = bacaNilai(m_tangkap);
        if (!v)
            return gagal(QStringLiteral("nilai ") + m_kunci + QStringLiteral(" bukan JSON yang sah"));
        // Values under keys in neither list are still checked as JSON but then dropped; a repeated
        // kept key overwrites the earlier value.
        if (m_simpan.contains(m_kunci))
            m_simpanan.insert(m_kunci, *v);
        m_tahap = Tahap::setelahNilai;
        return true;
    }
    }
}

bool PembacaJawabanPairing::tambah(QByteArrayView teks)
{
    const char *p = teks.data();
    const qsizetype n = teks.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_tahap == Tahap::rusak)
            return false;
        // While a value is being caught, every byte goes to tangkap(), since blanks inside strings
        // count as part of the value.
        if (m_tahap == Tahap::kunci || m_tahap == Tahap::nilaiLain || m_tahap == Tahap::baris) {
            if (tangkap(p, n, i) && !nilaiSelesai())
                return false;
            continue;
        }
        const char c = p[i];
        if (kosong(c)) {
            ++i;
            continue;
        }
        switch (m_tahap) {
        case Tahap::awal:
            if (c != '{')
                return gagal(QStringLiteral("jawaban bukan objek JSON"));
            m_tahap = Tahap::kunciAtauTutup;
            ++i;
            break;
        case Tahap::kunciAtauTutup:
        case Tahap::kunciBerikut:
            // A closing brace is accepted only straight after the opening one, so a trailing comma
            // as in {"a":1,} is refused.
            if (c == '}' && m_tahap == Tahap::kunciAtauTutup) {
                m_tahap = Tahap::selesai;
                ++i;
                break;
            }
            if (c != '"')
                return gagal(QStringLiteral("kunci jawaban tidak sah"));
            m_tahap = Tahap::kunci;
            // i is not advanced: tangkap() takes the quote as the value's first byte.
            mulaiTangkap(c);
            break;
        case Tahap::titikDua:
            if (c != ':')
                return gagal(QStringLiteral("jawaban bukan objek JSON"));
            m_tahap = Tahap::nilai;
            ++i;
            break;
        case Tahap::nilai: {
            const int d = int(m_daftar.indexOf(m_kunci));
            if (d < 0) {
                m_tahap = Tahap::nilaiLain;
                mulaiTangkap(c);
                break;
            }
            // A count of 0 or more means this list was already read, so a second list with the
            // same key is refused.
            if (m_jumlah[size_t(d)] >= 0)
                return gagal(QStringLiteral("daftar ") + m_kunci + QStringLiteral(" muncul dua kali"));
            if (c != '[')
                return gagal(QStringLiteral("daftar ") + m_kunci + QStringLiteral(" bukan list"));
            m_jumlah[size_t(d)] = 0;
            m_daftarKini = d;
            m_tahap = Tahap::daftarAwal;
            ++i;
            break;
        }
        case Tahap::daftarAwal:
        case Tahap::barisBerikut:
            // [] is an empty list and leaves its count at 0; after a comma, a row is required.
            if (c == ']' && m_tahap == Tahap::daftarAwal) {
                m_tahap = Tahap::setelahNilai;
                ++i;
                break;
            }
            if (c != '{')
                return gagal(QStringLiteral("baris ") + m_kunci + QStringLiteral(" bukan objek"));
            m_tahap = Tahap::baris;
            mulaiTangkap(c);
            break;
        case Tahap::setelahBaris:
            if (c == ',')
                m_tahap = Tahap::barisBerikut;
            else if (c == ']')
                m_tahap = Tahap::setelahNilai;
            else
                return gagal(QStringLiteral("daftar ") + m_kunci + QStringLiteral(" tidak sah"));
            ++i;
            break;
        case Tahap::setelahNilai:
            if (c == ',')
                m_tahap = Tahap::kunciBerikut;
            else if (c == '}')
                m_tahap = Tahap::selesai;
            else
                return gagal(QStringLiteral("jawaban bukan objek JSON"));
            ++i;
            break;
        // Only blanks may follow the final brace.
        case Tahap::selesai:
            return gagal(QStringLiteral("ada teks setelah jawaban"));
        default:
            return false;
        }
    }
    return m_tahap != Tahap::rusak;
}

bool PembacaJawabanPairing::selesai()
{
    // A stream that ends before the closing brace is refused here; a reason given earlier is kept.
    if (m_tahap == Tahap::selesai)
        return true;
    if (m_tahap != Tahap::rusak)
        gagal(QStringLiteral("jawaban terpotong"));
    return false;
}
