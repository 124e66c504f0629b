/*
 * Reads the switchMonitoring request into a fresh record through ReadRecord.
 */
#include "ZRMXWebsocketServerRequestSwitchMonitorOutput.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

ZRAVResult ZRMXWebsocketServerRequestSwitchMonitorOutput::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    return ReadRecord(json, *this,
                      [](const nlohmann::json& document, ZRMXWebsocketServerRequestSwitchMonitorOutput& fresh)
                      {
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                          const nlohmann::json& params = Params(document);
                          // A missing params object or a non-string value gives an empty
                          // switchState; the text is not checked against the two mix names here.
                          fresh.switchState = ReadString(params, ZRMXWebsocketKeys::switchState);
                      });
}
