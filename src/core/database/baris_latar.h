#pragma once
// One query's rows, read off the window's thread on a reader connection of the program's file
// and handed back on the receiver's thread through a BackgroundLoad (the newest load wins).
#include "core/async/background_load.h"
#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"

#include <QList>
#include <QString>
#include <QVariantMap>

struct BarisLatar {
    QList<QVariantMap> rows;
    QString error; // the engine's reason, in Indonesian, when ok is false
    bool ok = false;
};

// Starts the read of `sql` (the program's own text, no values); `selesai(BarisLatar &)` runs on
// `penerima`'s thread. Throws what opening a reader throws (the file is not open), before
// anything runs, so the caller reports it its own way.
template <class Selesai>
void muatBarisDiLatar(BackgroundLoad &muat, QObject *penerima, const QString &sql, Selesai selesai)
{
    const Database::Reader reader = DatabaseHelper::instance().database().reader();
    muat.start(
        penerima,
        [reader, sql](const BackgroundLoad::Batal &) {
            BarisLatar m;
            try {
                Database db;
                reader.open(db);
                m.rows = db.rawQuery(sql);
                m.ok = true;
            } catch (const std::exception &e) {
                m.error = PesanEngine::alasan(e);
            }
            return m;
        },
        std::move(selesai));
}
