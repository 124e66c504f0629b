/*
 * Copies ten fields of the record's channel into a params object and wraps it with
 * WriteNotification, which adds jsonrpc and the method the sender set.
 */
#include "ZRMXWebsocketServer_Notification_InputMixerChanged.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Notification_InputMixerChanged::ToJSON() const
{
    nlohmann::json params = nlohmann::json::object();
    params[ZRMXWebsocketKeys::mixId] = channel.mixId;
    // mixerName may hold bytes that are not valid UTF-8; Write turns them into U+FFFD rather than
    // throwing.
    params[ZRMXWebsocketKeys::mixerName] = channel.mixerName;
    params[ZRMXWebsocketKeys::localVolumeIn] = channel.localVolumeIn;
    params[ZRMXWebsocketKeys::streamVolumeIn] = channel.streamVolumeIn;
    params[ZRMXWebsocketKeys::isLinked] = channel.isLinked;
    params[ZRMXWebsocketKeys::deltaLinked] = channel.deltaLinked;
    params[ZRMXWebsocketKeys::isLocalInMuted] = channel.isLocalInMuted;
    params[ZRMXWebsocketKeys::isStreamInMuted] = channel.isStreamInMuted;
    params[ZRMXWebsocketKeys::isAvailable] = channel.isAvailable;
    params[ZRMXWebsocketKeys::bgColor] = channel.bgColor;
    return ZRMXWebsocketMessageJSON::WriteNotification(*this, std::move(params));
}
