/*
 * Reads the setMicrophoneSettings request into a fresh record: the id from the top level and five
 * settings from params, each through a reader that gives 0 or false instead of failing.
 */
#include "ZRMXWebsocketServer_Request_SetMicrophoneSettings.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

ZRAVResult ZRMXWebsocketServer_Request_SetMicrophoneSettings::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    return ReadRecord(json, *this,
                      [](const nlohmann::json& document, ZRMXWebsocketServer_Request_SetMicrophoneSettings& fresh)
                      {
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                          const nlohmann::json& params = Params(document);
                          fresh.microphoneGain = ReadInt(params, ZRMXWebsocketKeys::microphoneGain);
                          fresh.microphoneOutputVolume = ReadInt(params, ZRMXWebsocketKeys::microphoneOutputVolume);
                          // The balance is taken as sent; a negative integer such as -20 stays
                          // -20, because ReadInt keeps the sign, and no range is checked here.
                          fresh.microphoneBalance = ReadInt(params, ZRMXWebsocketKeys::microphoneBalance);
                          fresh.isMicrophoneLowcutOn = ReadBool(params, ZRMXWebsocketKeys::isMicrophoneLowcutOn);
                          fresh.isMicrophoneClipguardOn = ReadBool(params, ZRMXWebsocketKeys::isMicrophoneClipguardOn);
                      });
}
