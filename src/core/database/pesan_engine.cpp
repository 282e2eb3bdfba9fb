/*
 * Turns a failure into a short Indonesian reason for the user. For an exception that is not a
 * DbError, its own text is returned unchanged. A DbError goes to alasan(detail, code): a zero code
 * returns the detail as is. Otherwise the engine's text is matched against known constraint and
 * schema phrases first, falling back to the result code, and the English detail is printed to the
 * console.
 */
#include "core/database/pesan_engine.h"

#include "core/database/sqlite_db.h"
#include "platform/console.h"

#include <sqlite3.h>

namespace {

QString menurutTeks(const QString &d)
{
    // Constraint failures share one result code; their text tells them apart.
    if (d.contains(QLatin1String("FOREIGN KEY constraint failed")))
        return QStringLiteral("data ini masih dipakai oleh data lain");
    if (d.contains(QLatin1String("UNIQUE constraint failed")) || d.contains(QLatin1String("PRIMARY KEY")))
        return QStringLiteral("data yang sama sudah tersimpan");
    if (d.contains(QLatin1String("NOT NULL constraint failed")))
        return QStringLiteral("ada data wajib yang kosong");
    if (d.contains(QLatin1String("no such table")) || d.contains(QLatin1String("no such column")))
        return QStringLiteral("susunan database tidak sesuai versi aplikasi");
    // An empty result makes alasan fall back to the code.
    return {};
}

QString menurutKode(int code)
{
    // Masking keeps the primary result code: SQLITE_CONSTRAINT_FOREIGNKEY is 787 = 3<<8 | 19, and
    // 787 & 0xff = 19, the SQLITE_CONSTRAINT case.
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return QStringLiteral("data melanggar aturan penyimpanan");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("database sedang dipakai, coba lagi sebentar");
    case SQLITE_IOERR:
        return QStringLiteral("file database tidak dapat dibaca atau ditulis");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("file database rusak");
    case SQLITE_FULL:
        return QStringLiteral("penyimpanan komputer penuh");
    case SQLITE_CANTOPEN:
        return QStringLiteral("file database tidak dapat dibuka");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("database tidak boleh ditulis");
    case SQLITE_TOOBIG:
        return QStringLiteral("data terlalu besar");
    case SQLITE_NOMEM:
        return QStringLiteral("memori komputer tidak cukup");
    default:
        return QStringLiteral("perintah database gagal");
    }
}

} // namespace

namespace PesanEngine {

QString alasan(const QString &detail, int code)
{
    if (code == 0)
        return detail;
    // Text wins over the code, so a foreign key failure names the row still in use rather than the
    // generic constraint reason.
    QString out = menurutTeks(detail);
    if (out.isEmpty())
        out = menurutKode(code);
    Console::line(QStringLiteral("Detail kesalahan database: ") + detail);
    return out;
}

QString alasan(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return alasan(db->message(), db->code());
    return QString::fromUtf8(e.what());
}

} // namespace PesanEngine
