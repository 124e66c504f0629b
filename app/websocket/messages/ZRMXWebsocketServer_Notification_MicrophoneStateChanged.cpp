/*
 * Writes the notification with a params object whose single member is the isMicrophoneConnected
 * flag, so params always has one member.
 */
#include "ZRMXWebsocketServer_Notification_MicrophoneStateChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_MicrophoneStateChanged::ToJSON() const
{
    nlohmann::json params = nlohmann::json::object();
    params[ZRMXWebsocketKeys::isMicrophoneConnected] = isMicrophoneConnected;
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, std::move(params));
}
