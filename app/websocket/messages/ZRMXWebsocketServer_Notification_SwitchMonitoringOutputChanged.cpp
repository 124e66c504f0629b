/*
 * Writes the notification with the shared SwitchState object as params, matching the
 * getSwitchState and switchMonitoring results.
 */
#include "ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, ZRMXWebsocketMessageJSON::SwitchState(*this));
}
