#include "features/shift/controllers/shift_antrean.h"

#include "core/database/database_helper.h"

#include <optional>

namespace {
// The queue's table and its count by kind, called the way the queue offers them.
template <class S = LanSyncService> void siapkanTabel()
{
    if constexpr (requires(Database & db) { S::ensureTable(db); })
        S::ensureTable(DatabaseHelper::instance().database());
    else if constexpr (requires { S::ensureTable(); })
        S::ensureTable();
}

template <class S = LanSyncService> int hitungShift()
{
    if constexpr (requires { S::jumlahBelumTerkirim(QString()); })
        return S::jumlahBelumTerkirim(QStringLiteral("shift"));
    else
        return 0; // a queue that keeps no kinds holds no closed shifts
}

std::optional<ShiftAntrean> &terpasang()
{
    static std::optional<ShiftAntrean> a;
    return a;
}
} // namespace

ShiftAntrean ShiftAntrean::bawaan()
{
    ShiftAntrean a;
    a.siapkan = [] { siapkanTabel(); };
    a.isClientMode = [] { return LanSyncService::isClientMode(); };
    a.jumlahShiftBelumTerkirim = [] { return hitungShift(); };
    a.syncSemua = [] { return LanSyncService::syncSemua(); };
    return a;
}

const ShiftAntrean &ShiftAntrean::aktif()
{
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
