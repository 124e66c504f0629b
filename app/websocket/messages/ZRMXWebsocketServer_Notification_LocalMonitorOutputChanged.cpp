/*
 * Writes the notification with a params object holding only monitorMix; an empty monitorMix is
 * written as an empty string.
 */
#include "ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged::ToJSON() const
{
    nlohmann::json params = nlohmann::json::object();
    params[ZRMXWebsocketKeys::monitorMix] = monitorMix;
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, std::move(params));
}
