#pragma once

// The response to "setOutputMixer": writes an object with "id", "jsonrpc" and, under "result",
// the output state read back after the change, written as the answer to "getMonitoringState". Reading it takes the
// envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_SetOutputMixer : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
