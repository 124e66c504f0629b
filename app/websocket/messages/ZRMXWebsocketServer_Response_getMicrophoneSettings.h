#pragma once

// The response to "getMicrophoneSettings" and "setMicrophoneSettings": writes an object with "id", "jsonrpc" and, under
// "result", the five microphone settings. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_getMicrophoneSettings : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
