#pragma once

// The response to "getSwitchState": writes an object with "id", "jsonrpc" and, under "result",
// which mix is monitored. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_getSwitchState : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
