#pragma once
// The client till's send queue as the shift history uses it: is this PC a client, how many
// closed shifts still wait for the master, and the resend of everything waiting. The real
// queue is the default; tests may put a scripted one in its place.
#include "features/lan_client/controllers/lan_sync_service.h"

#include <functional>

struct ShiftAntrean {
    std::function<void()> siapkan; // makes sure the queue's table exists
    std::function<bool()> isClientMode;
    std::function<int()> jumlahShiftBelumTerkirim;
    std::function<QCoro::Task<LanSyncRingkasan>()> syncSemua;

    // The queue in use: the installed one, else the real one.
    static const ShiftAntrean &aktif();
    static ShiftAntrean bawaan();
    static void pasang(const ShiftAntrean &antrean);
    static void lepas();
};
