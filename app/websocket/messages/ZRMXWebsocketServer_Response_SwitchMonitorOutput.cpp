/*
 * Writes the shared SwitchState object as result, identical in body to the getSwitchState
 * response.
 */
#include "ZRMXWebsocketServer_Response_SwitchMonitorOutput.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_SwitchMonitorOutput::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::SwitchState(*this));
}
