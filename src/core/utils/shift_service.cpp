#include "core/utils/shift_service.h"

#include "core/utils/auth_controller.h"
#include "platform/registry.h"

// Until the cash drawer lands every PC runs without shifts: the gate always lets the
// cashier through and there is never a shift to close.

ShiftGate ShiftService::gerbangShift()
{
    return ShiftGate::ok;
}

bool ShiftService::pastikanShiftTerbuka()
{
    return gerbangShift() == ShiftGate::ok;
}

bool ShiftService::tutupShiftJikaAda()
{
    return true;
}

void ShiftService::tutupShiftDanKeluar()
{
    // The logout offers the shift close itself and stays put when the user keeps the shift.
    Registry::put<AuthController>()->logout();
}
