#pragma once
// JSON text written in a fixed key order. QJsonObject sorts its keys, but the LAN answers
// keep the order their readers expect (status before message, columns in table order).
#include "core/database/sqlite_db.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

namespace LanJson {
// One value: null, true/false, a number or a string. Whole doubles are written without a
// fraction; values that are not finite become null.
QByteArray nilai(const QVariant &value);
QByteArray teks(const QString &text);
// {"key": value, ...} from already encoded values, in the given order.
QByteArray objek(const QList<QPair<QString, QByteArray>> &pasangan);
// Every row of the set as an object with its columns in the set's order.
QByteArray daftarBaris(const RowSet &rows);

// Appends a string value from UTF-8 bytes, escaped as teks() escapes it.
void tambahTeks(QByteArray &out, const char *utf8, qsizetype bytes);
// Appends the statement's rows as a list of objects, each column written as nilai() writes the
// value select() would give, straight from SQLite: no row is built on the way. Columns named in
// `tanpa` are left out. `setelahBaris`, when given, runs after each row is written, so the caller
// may take away what `out` holds so far.
// The '"name":' of each of the statement's columns, empty for a column named in `tanpa`.
QList<QByteArray> kunciKolom(sqlite3_stmt *st, const QStringList &tanpa);
// Appends the statement's current row as an object, with the keys kunciKolom() gave.
void tambahBaris(QByteArray &out, sqlite3_stmt *st, const QList<QByteArray> &kunci);
void tambahDaftarBaris(QByteArray &out, Database &db, const QString &sql, const QStringList &tanpa = {},
                       const std::function<void()> &setelahBaris = {});
} // namespace LanJson
