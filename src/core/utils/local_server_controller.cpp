/*
 * Keeps the LAN PIN trimmed, in memory and in preferences, and signals each change.
 */
#include "core/utils/local_server_controller.h"

#include "platform/preferences.h"

void LocalServerController::startServer() {}

void LocalServerController::simpanPinLan(const QString &pin)
{
    m_pin = pin.trimmed();
    Preferences::setValue(QStringLiteral("lan_pin"), m_pin);
    Q_EMIT pinLanChanged(m_pin);
}
