/*
 * Writes the shared OutputState object as result, the same body the outputMixerChanged
 * notification sends.
 */
#include "ZRMXWebsocketServer_Response_getMonitoringState.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_getMonitoringState::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::OutputState(*this));
}
