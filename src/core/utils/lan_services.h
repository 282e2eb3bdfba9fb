#pragma once
// The LAN and cloud services the till and the shell call.
#include "core/utils/lan_sync_service.h"
#include "core/utils/local_server_controller.h"
#include "core/utils/sync_controller.h"
