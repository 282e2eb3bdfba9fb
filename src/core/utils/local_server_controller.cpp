#include "core/utils/local_server_controller.h"

void LocalServerController::startServer() {}
