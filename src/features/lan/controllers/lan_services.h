#pragma once
// The LAN and cloud services the till and the shell call.
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/sync/controllers/sync_controller.h"
