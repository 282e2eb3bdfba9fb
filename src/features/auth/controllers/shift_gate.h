#pragma once
// What a cashier's shift answers at sign-in: go on to the till, stay on the login screen
// (the cashier cancelled), or refused (the session is dropped).
enum class ShiftGate { ok, batal, terblokir };
