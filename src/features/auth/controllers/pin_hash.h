#pragma once
// The stored form of PINs lives in core: the database upgrade writes it too.
#include "core/security/pin_hash.h"
