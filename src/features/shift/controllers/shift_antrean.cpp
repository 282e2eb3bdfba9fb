/*
 * Holds an optional installed queue in a function-local static and falls back to one built from
 * the LAN sync service. pasang copies a queue in and lepas drops it, so aktif returns the real
 * queue again.
 */
#include "features/shift/controllers/shift_antrean.h"

#include "core/database/database_helper.h"

#include <optional>

namespace {
std::optional<ShiftAntrean> &terpasang()
{
    static std::optional<ShiftAntrean> a;
    return a;
}
} // namespace

ShiftAntrean ShiftAntrean::bawaan()
{
    ShiftAntrean a;
    a.siapkan = [] { LanSyncService::ensureTable(DatabaseHelper::instance().database()); };
    a.isClientMode = [] { return LanSyncService::isClientMode(); };
    a.jumlahShiftBelumTerkirim = [] { return LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")); };
    a.syncSemua = [] { return LanSyncService::syncSemua(); };
    return a;
}

const ShiftAntrean &ShiftAntrean::aktif()
{
    // Built on the first call only. Its lambdas reach the database and the sync service each time
    // they run, not when this copy is built.
    static const ShiftAntrean asli = bawaan();
    return terpasang() ? *terpasang() : asli;
}

void ShiftAntrean::pasang(const ShiftAntrean &antrean)
{
    terpasang() = antrean;
}

void ShiftAntrean::lepas()
{
    terpasang().reset();
}
