/*
 * Writes eight channel fields under result; unlike the inputMixerChanged notification it leaves
 * out the channel's name and colour.
 */
#include "ZRMXWebsocketServer_Response_SetInputMixer.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_SetInputMixer::ToJSON() const
{
    nlohmann::json result = nlohmann::json::object();
    result[ZRMXWebsocketKeys::mixId] = channel.mixId;
    result[ZRMXWebsocketKeys::localVolumeIn] = channel.localVolumeIn;
    result[ZRMXWebsocketKeys::streamVolumeIn] = channel.streamVolumeIn;
    result[ZRMXWebsocketKeys::isLocalInMuted] = channel.isLocalInMuted;
    result[ZRMXWebsocketKeys::isStreamInMuted] = channel.isStreamInMuted;
    result[ZRMXWebsocketKeys::isAvailable] = channel.isAvailable;
    result[ZRMXWebsocketKeys::isLinked] = channel.isLinked;
    // deltaLinked is written whether or not isLinked is set, and because keys are sorted on
    // output, this order of assignments is not what the client sees.
    result[ZRMXWebsocketKeys::deltaLinked] = channel.deltaLinked;
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, std::move(result));
}
