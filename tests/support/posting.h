#pragma once
// Posts the till's cart the way the program does, through the background writer, and waits
// for the answer in a loop of its own (the popup and the refreshes follow it as on the till).
#include "features/pos/controllers/checkout_service.h"

#include <QCoroTask>

inline bool posting(CheckoutService *checkout, bool isKasbon, double potongKasbon)
{
    return QCoro::waitFor(checkout->eksekusiTransaksiLatar(isKasbon, potongKasbon));
}
