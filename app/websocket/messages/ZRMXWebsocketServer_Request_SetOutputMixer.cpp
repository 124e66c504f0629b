/*
 * Reads the setOutputMixer request: the id from the top level and both output volumes and mutes
 * from params; params that is missing or not an object reads as empty, so all four come back 0 and
 * false.
 */
#include "ZRMXWebsocketServer_Request_SetOutputMixer.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

ZRAVResult ZRMXWebsocketServer_Request_SetOutputMixer::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    return ReadRecord(json, *this,
                      [](const nlohmann::json& document, ZRMXWebsocketServer_Request_SetOutputMixer& fresh)
                      {
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                          const nlohmann::json& params = Params(document);
                          // A volume sent as a string, such as "80", is another JSON type and
                          // reads as 0.
                          fresh.localVolumeOut = ReadInt(params, ZRMXWebsocketKeys::localVolumeOut);
                          fresh.streamVolumeOut = ReadInt(params, ZRMXWebsocketKeys::streamVolumeOut);
                          fresh.isLocalOutMuted = ReadBool(params, ZRMXWebsocketKeys::isLocalOutMuted);
                          fresh.isStreamOutMuted = ReadBool(params, ZRMXWebsocketKeys::isStreamOutMuted);
                      });
}
