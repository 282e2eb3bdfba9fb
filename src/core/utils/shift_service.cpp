#include "core/utils/shift_service.h"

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
    // Joined with the sign-in: AuthController::logout().
}
