/*
 * The three cloud transfer calls return at once without doing anything.
 */
#include "core/utils/sync_controller.h"

void SyncController::uploadTransaksiTertunda() {}

void SyncController::uploadMasterData() {}

void SyncController::downloadMasterData(const QString &, const QString &, const QString &) {}
