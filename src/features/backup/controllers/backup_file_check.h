#pragma once
// What a backup file must be before its data may take the database's place, and the file that
// takes it. The backup's own schema never comes along and nothing of it runs: its rows are
// copied, by the program's column names, into a new file built from the program's own
// statements (record for record where its tables stand as the program's), and what the
// program's upgrade would have done to an older file is done there.
// Its triggers, views, indexes, constraints, defaults and tables of its own stay behind,
// whatever they are called or labelled. Every value must pass the program's rules for its
// column, and the new file is checked for what signing in rests on (roles, rights, PINs in the
// stored form) and for whole data.
#include <QList>
#include <QString>
#include <functional>

class Database;

namespace BackupFileCheck {

struct OwnerPin {
    QString id;  // the account's id
    QString pin; // its stored PIN
};

struct Result {
    QString rejected;      // the reason in Indonesian, empty when the new file may be restored
    bool cancelled = false; // left with Batal
    QList<OwnerPin> owners; // the new file's active owners with a PIN
};

// Builds the expected shape once.
void prepare();

// Where the rows are read from: the user's file itself, opened read-only (a file with nothing
// beside it; one in WAL mode is read with no lock, since a read-only open of it would make its
// -shm beside it), or a staged copy beside the database of a file with its -wal or -journal,
// whose log is folded into it first.
struct Source {
    QString path;
    bool readOnly = true;
    bool unlocked = false; // read in place without locks (a WAL-mode file without its -wal)
};

// How far the rebuild has come (0..1); answering false stops it (Batal), nothing kept.
using Progress = std::function<bool(double done)>;

// Tests: called with "baris" while the rows are being copied into the new file.
using Step = std::function<void(const QString &step)>;

// Reads the backup at `source` into a new file at `rebuilt`, built from the program's own
// statements; every row of it is then judged there by the program's own rules for every
// column, its indexes are built from the rows (or, where they came along with a table's
// records, compared with them and built again when they differ) and its references checked;
// these checks read the new file at once, on a few threads of their own. Nothing of the
// backup's own schema runs or comes along, and the backup itself is never written. Throws only
// for a failure of the machine (a disk that cannot be written); a file that is not a good
// backup gives its reason, and `rebuilt` is then to be removed by the caller.
Result rebuild(const Source &source, const QString &rebuilt, const Progress &progress = {}, const Step &step = {});

} // namespace BackupFileCheck
