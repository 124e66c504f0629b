#pragma once

// The response to "setMonitorMixOutput": writes an object with "id", "jsonrpc" and, under "result",
// the output selected after the change. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_setMonitorMixOutput : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
