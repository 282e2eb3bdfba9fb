#pragma once
// What a backup file must be before its data may take the database's place, and the file that
// takes it. The backup's own schema never comes along: a staged copy of the file (never the
// user's file) is brought to the current version by the program's own upgrade, and its rows
// are read, by the program's column names, into a new file built from the program's own
// statements. Its triggers, views, indexes, constraints, defaults and tables of its own stay
// behind, whatever they are called or labelled. The new file is checked for what signing in
// rests on (roles, rights, PINs in the stored form) and for whole data.
#include <QList>
#include <QString>

class Database;

namespace BackupFileCheck {

struct OwnerPin {
    QString id;  // the account's id
    QString pin; // its stored PIN
};

struct Result {
    QString rejected;      // the reason in Indonesian, empty when the new file may be restored
    QList<OwnerPin> owners; // the new file's active owners with a PIN
};

// Builds the expected shape once.
void prepare();
// Reads the staged copy at `staged` (upgrading it in place) into a new file at `rebuilt`.
// Throws only for a failure of the machine (a disk that cannot be written); a file that is not
// a good backup gives its reason, and `rebuilt` is then to be removed by the caller.
Result rebuild(const QString &staged, const QString &rebuilt);

} // namespace BackupFileCheck
