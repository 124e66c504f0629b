/*
 * Reads the setInputMixer request through ReadRecord; the lambda fills only the channel fields the
 * request carries, so the channel's other fields keep the values of a default-constructed
 * ZRMXWebsocketChannelInfo.
 */
#include "ZRMXWebsocketServer_Request_SetInputMixer.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

ZRAVResult ZRMXWebsocketServer_Request_SetInputMixer::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    return ReadRecord(json, *this,
                      [](const nlohmann::json& document, ZRMXWebsocketServer_Request_SetInputMixer& fresh)
                      {
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                          const nlohmann::json& params = Params(document);
                          fresh.channel.mixId = ReadString(params, ZRMXWebsocketKeys::mixId);
                          fresh.channel.slider = ReadString(params, ZRMXWebsocketKeys::slider);
                          // An absent field cannot be told apart from an explicit false or 0,
                          // since each reader gives its default.
                          fresh.channel.isLinked = ReadBool(params, ZRMXWebsocketKeys::isLinked);
                          // A gain sent as a real such as 50.5 reads as 0, not 50; an integer past
                          // 32 bits keeps its low 32 bits, so 4294967346 reads as 50.
                          fresh.channel.localVolumeIn = ReadInt(params, ZRMXWebsocketKeys::localVolumeIn);
                          fresh.channel.streamVolumeIn = ReadInt(params, ZRMXWebsocketKeys::streamVolumeIn);
                          fresh.channel.isLocalInMuted = ReadBool(params, ZRMXWebsocketKeys::isLocalInMuted);
                          fresh.channel.isStreamInMuted = ReadBool(params, ZRMXWebsocketKeys::isStreamInMuted);
                      });
}
