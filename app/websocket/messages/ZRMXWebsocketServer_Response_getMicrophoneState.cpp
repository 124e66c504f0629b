/*
 * Writes a result object with the single member isMicrophoneConnected, the same body the
 * microphoneStateChanged notification sends as params.
 */
#include "ZRMXWebsocketServer_Response_getMicrophoneState.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_getMicrophoneState::ToJSON() const
{
    nlohmann::json result = nlohmann::json::object();
    result[ZRMXWebsocketKeys::isMicrophoneConnected] = isMicrophoneConnected;
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, std::move(result));
}
