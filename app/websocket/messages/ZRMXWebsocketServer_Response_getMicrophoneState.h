#pragma once

// The response to "getMicrophoneState": writes an object with "id", "jsonrpc" and, under "result",
// whether a microphone is connected. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_getMicrophoneState : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
