/*
 * Writes the shared SwitchState object as result; switchMonitoring's response and notification
 * send the same body.
 */
#include "ZRMXWebsocketServer_Response_getSwitchState.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServer_Response_getSwitchState::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::SwitchState(*this));
}
