/*
 * Writes the shared OutputState object as result, the same body the getMonitoringState response
 * writes.
 */
#include "ZRMXWebsocketServer_Response_SetOutputMixer.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_SetOutputMixer::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::OutputState(*this));
}
