/*
 * Reads the setMonitorMixOutput request into a fresh record through ReadRecord; on a parse failure
 * the record, monitorMix included, stays as it was.
 */
#include "ZRMXWebsocketServer_Request_setMonitorMixOutput.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

ZRAVResult ZRMXWebsocketServer_Request_setMonitorMixOutput::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    return ReadRecord(json, *this,
                      [](const nlohmann::json& document, ZRMXWebsocketServer_Request_setMonitorMixOutput& fresh)
                      {
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                          const nlohmann::json& params = Params(document);
                          // The name is not checked against the list of outputs here; a non-string
                          // value gives an empty name.
                          fresh.monitorMix = ReadString(params, ZRMXWebsocketKeys::monitorMix);
                      });
}
