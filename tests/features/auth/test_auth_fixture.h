/*
 * Builds user rows for the login tests by inserting them into the users table of the shared
 * database. Each row gets a generated id, a hashed PIN when one is given, and timestamps from the
 * test clock. Akun carries defaults, so a test sets only the fields it cares about. tambah writes
 * one row and returns its id, while ownerId and setOwnerPin act on whatever row has role OWNER.
 */
#pragma once
// Accounts for the sign-in tests, written straight into a fresh database.
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "platform/clock.h"

#include <QUuid>
#include <QVariant>

namespace AuthFixture {

struct Akun {
    QString nama = QString();
    QString role = QStringLiteral("STAFF");
    // A QVariant, so a test can pass a JSON-like string such as "{\"pos\":true}" or a null.
    QVariant hakAkses = QStringLiteral("{}");
    QString pin = QString(); // empty: no PIN stored
    int status = 1;
    bool deleted = false;
    QVariant jabatan = QStringLiteral("Kasir");
};

inline Database &db()
{
    return DatabaseHelper::instance().database();
}

inline QString tambah(const Akun &a)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One hash serves both the password and the pin columns. With no PIN, password gets an empty
    // string but pin gets a null.
    const QString stored = a.pin.isEmpty() ? QString() : PinHash::hash(a.pin);
    db().insert(QStringLiteral("users"),
                {{QStringLiteral("id"), id},
                 {QStringLiteral("id_tenant"), QStringLiteral("t")},
                 {QStringLiteral("id_device"), QStringLiteral("t-UTAMA")},
                 {QStringLiteral("username"), a.nama.toLower().remove(QLatin1Char(' '))},
                 {QStringLiteral("password"), stored},
                 {QStringLiteral("nama_lengkap"), a.nama},
                 {QStringLiteral("role"), a.role},
                 {QStringLiteral("jabatan"), a.jabatan},
                 {QStringLiteral("pin"), a.pin.isEmpty() ? QVariant() : QVariant(stored)},
                 {QStringLiteral("status_user"), a.status},
                 {QStringLiteral("hak_akses"), a.hakAkses},
                 {QStringLiteral("created_at"), Clock::isoNow()},
                 {QStringLiteral("deleted_at"), a.deleted ? QVariant(Clock::isoNow()) : QVariant()}});
    return id;
}

inline QString ownerId()
{
    return db().scalar(QStringLiteral("SELECT id FROM users WHERE role = 'OWNER'")).toString();
}

inline void setOwnerPin(const QString &pin)
{
    const QString stored = PinHash::hash(pin);
    // The owner's PIN and password both take the same hash, which mirrors what tambah stores for
    // other accounts.
    db().execute(QStringLiteral("UPDATE users SET pin = ?, password = ? WHERE role = 'OWNER'"), {stored, stored});
}

} // namespace AuthFixture
