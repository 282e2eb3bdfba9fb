/*
 * Forwards each dialog call to the one installed Port, which is held in a static raw pointer. With
 * no port, bukaShift answers none and both yes/no dialogs answer false, so callers treat the
 * dialog as left. The pointer is not owned, so a port must stay alive while it is installed or be
 * cleared with setPort(nullptr).
 */
#include "features/shift/controllers/shift_dialogs.h"

namespace {
ShiftDialogs::Port *&current()
{
    static ShiftDialogs::Port *p = nullptr;
    return p;
}
} // namespace

std::optional<double> ShiftDialogs::bukaShift(const QString &namaKasir, double saranKasAwal,
                                              const std::optional<QVariantMap> &shiftTerakhir)
{
    return current() ? current()->bukaShift(namaKasir, saranKasAwal, shiftTerakhir) : std::nullopt;
}

bool ShiftDialogs::shiftTerblokir(const QVariantMap &shift, bool isOwner)
{
    return current() && current()->shiftTerblokir(shift, isOwner);
}

bool ShiftDialogs::tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh)
{
    return current() && current()->tutupShift(shift, paksaOleh);
}

void ShiftDialogs::setPort(Port *port)
{
    current() = port;
}

ShiftDialogs::Port *ShiftDialogs::port()
{
    return current();
}
