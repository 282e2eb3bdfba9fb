#pragma once
// The cashier shift gate and the closing of shifts on logout.
#include <QString>

enum class ShiftGate { ok, batal, terblokir };

class ShiftService {
public:
    // ok: the current user holds (or just opened) this PC's open shift, or nobody is logged in;
    // batal: the opening dialog was left; terblokir: another user's shift stays open.
    static ShiftGate gerbangShift();
    // true exactly when the gate answers ok. The checkout posts nothing on false.
    static bool pastikanShiftTerbuka();
    // true when there is nothing to close or the shift was closed in the closing dialog.
    static bool tutupShiftJikaAda();
    // The till's close-and-logout: offers the close, then logs out.
    static void tutupShiftDanKeluar();
};
