/*
 * Turns each name in monitorMixList into a one-member object and writes that array, plus the
 * selected monitorMix, under result.
 */
#include "ZRMXWebsocketServer_Response_getMonitorMixOutputList.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_getMonitorMixOutputList::ToJSON() const
{
    // Starts as an array, so an empty monitorMixList still writes [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    // List order and duplicates are kept, and the selected name need not appear in the list.
    for (const std::string& name : monitorMixList)
    {
        nlohmann::json entry = nlohmann::json::object();
        entry[ZRMXWebsocketKeys::monitorMix] = name;
        list.push_back(std::move(entry));
    }
    nlohmann::json result = nlohmann::json::object();
    result[ZRMXWebsocketKeys::monitorMixList] = std::move(list);
    result[ZRMXWebsocketKeys::monitorMix] = monitorMix;
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, std::move(result));
}
