#pragma once

// The response to "getApplicationInfo": writes an object with "id", "jsonrpc" and, under "result",
// the application's identity and version. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServerResponsegetApplicationInfos : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
