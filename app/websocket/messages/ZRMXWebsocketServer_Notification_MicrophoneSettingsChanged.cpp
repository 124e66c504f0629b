/*
 * Writes the notification with the shared MicrophoneSettings object as params, the body the
 * getMicrophoneSettings response uses.
 */
#include "ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, ZRMXWebsocketMessageJSON::MicrophoneSettings(*this));
}
