#include "core/utils/sync_controller.h"

void SyncController::uploadTransaksiTertunda() {}
