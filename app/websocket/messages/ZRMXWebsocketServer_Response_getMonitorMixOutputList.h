#pragma once

// The response to "getMonitorMixOutputList": writes an object with "id", "jsonrpc" and, under "result",
// the selectable outputs (each as an object with the one member "monitorMix") and the selected one. Reading it takes
// the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_getMonitorMixOutputList : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
