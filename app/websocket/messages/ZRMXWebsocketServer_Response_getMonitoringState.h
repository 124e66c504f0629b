#pragma once

// The response to "getMonitoringState": writes an object with "id", "jsonrpc" and, under "result",
// the volumes and mutes of both mix outputs. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_getMonitoringState : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
