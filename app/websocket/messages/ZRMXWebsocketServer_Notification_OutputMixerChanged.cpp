/*
 * Writes the notification with the shared OutputState object as params, the body two responses
 * also use.
 */
#include "ZRMXWebsocketServer_Notification_OutputMixerChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_OutputMixerChanged::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, ZRMXWebsocketMessageJSON::OutputState(*this));
}
