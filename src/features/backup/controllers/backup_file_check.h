#pragma once
// What a backup file must be before it may take the database's place: a whole SQLite file
// that holds this program's tables with this program's columns and nothing the program does
// not create itself. The check runs on a staged copy, never on the user's file, and leaves
// that copy in the form the program opens (current schema, PINs in the stored form).
#include <QString>
#include <QStringList>

class Database;

namespace BackupFileCheck {

struct Result {
    QString rejected;      // the reason in Indonesian, empty when the copy may be restored
    QStringList ownerPins; // the stored PINs of the copy's active owners
};

// Builds the expected shape once; call it on the UI thread before the first check (the
// lazily created tables are described by their own features' code).
void prepare();
// Checks and mends the staged copy at `staged`. Throws only for a failure of the machine
// (a disk that cannot be written); a file that is not a good backup gives its reason.
Result checkStaged(const QString &staged);

} // namespace BackupFileCheck
