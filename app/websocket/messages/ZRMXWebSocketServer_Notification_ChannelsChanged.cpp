/*
 * Serializes the channels-changed notification by turning the channel list into a "params" object
 * and wrapping it in the shared notification envelope.
 */
#include "ZRMXWebSocketServer_Notification_ChannelsChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebSocketServer_Notification_ChannelsChanged::ToJSON() const
{
    nlohmann::json params = nlohmann::json::object();
    // false selects the short form, so isLinked and deltaLinked stay out of each channel.
    params[ZRMXWebsocketKeys::channels] = ZRMXWebsocketMessageJSON::ChannelList(channels, false);
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, std::move(params));
}
