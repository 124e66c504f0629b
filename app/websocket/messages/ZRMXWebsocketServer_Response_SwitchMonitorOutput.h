#pragma once

// The response to "switchMonitoring": writes an object with "id", "jsonrpc" and, under "result",
// the mix monitored after the switch, written as the answer to "getSwitchState". Reading it takes the envelope only
// ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_SwitchMonitorOutput : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
