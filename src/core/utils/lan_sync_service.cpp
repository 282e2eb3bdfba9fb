/*
 * Answers whether this till runs as a client from the preference "is_client_mode". Queueing stores
 * nothing, and sending, counting, resending and profile pulling return fixed results.
 */
#include "core/utils/lan_sync_service.h"

#include "platform/preferences.h"

bool LanSyncService::isClientMode()
{
    return Preferences::getBool(QStringLiteral("is_client_mode"));
}

void LanSyncService::enqueue(const QString &, const QString &, const QVariantMap &, const QString &) {}

LanKirimHasil LanSyncService::kirim(const QString &)
{
    return LanKirimHasil::tidakTerjangkau;
}

int LanSyncService::jumlahBelumTerkirim()
{
    return 0;
}

LanSyncRingkasan LanSyncService::syncSemua()
{
    return {};
}

bool LanProfileSync::tarikDariMaster(bool)
{
    return false;
}
