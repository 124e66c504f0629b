/*
 * Writes a result object holding only monitorMix, the same one-member body the
 * localMonitorOutputChanged notification sends as params.
 */
#include "ZRMXWebsocketServer_Response_setMonitorMixOutput.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_setMonitorMixOutput::ToJSON() const
{
    nlohmann::json result = nlohmann::json::object();
    result[ZRMXWebsocketKeys::monitorMix] = monitorMix;
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, std::move(result));
}
