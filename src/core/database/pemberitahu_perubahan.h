#pragma once
// Which tables the commits of the shop's file changed, told on the window's thread. Every
// writing connection of this process (the window's own, the background writer, an import's,
// a download's) reports what it committed through SQLite's update and commit hooks; the
// commits that land within one turn of the event loop reach the screens as one queued notice.
// A screen that shows stored figures listens and reads again the tables that concern it,
// whoever wrote them.
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Database;

struct PerubahanTabel {
    // Past this many rows of one table a notice names the table only.
    static constexpr int kBarisMaks = 256;

    QSet<QString> tabel;
    // Anything may have changed (a file put in place): every screen reads again.
    bool semua = false;
    // The rowids changed per table, where they were few; a table absent here changed rows
    // that are not named.
    QHash<QString, QSet<qint64>> baris;

    bool kosong() const { return !semua && tabel.isEmpty(); }
    // True when any of `tables` may have changed.
    bool menyentuh(const QStringList &tables) const;
    void gabung(const PerubahanTabel &lain);
};
Q_DECLARE_METATYPE(PerubahanTabel)

class PemberitahuPerubahan : public QObject {
    Q_OBJECT
public:
    // Made on the application's thread, whichever thread asks first.
    static PemberitahuPerubahan &instance();

    // Has `db` report its commits from now on (DatabaseHelper::configure does it for every
    // connection that writes).
    static void pasang(Database &db);
    // A change not made through a hooked connection (another process, a file put in place).
    void beritahu(const PerubahanTabel &p);
    // How many commits that changed rows the hooked connections of this process have made,
    // counted as each commits (before its notice arrives); safe from any thread. A connection
    // whose PRAGMA data_version moved while this did not has seen a commit that no notice
    // will name (another program's, or one without row changes, such as an index built).
    static quint64 jumlahCommit();

Q_SIGNALS:
    // On the application's thread, after the commits it names.
    void berubah(const PerubahanTabel &perubahan);

private:
    PemberitahuPerubahan();
    void kirim();

    QMutex m_kunci;
    PerubahanTabel m_tertunda;
    bool m_terjadwal = false;
};
