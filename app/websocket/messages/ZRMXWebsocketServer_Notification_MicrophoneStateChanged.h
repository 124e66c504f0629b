#pragma once

// The notification "microphoneStateChanged": writes an object with "jsonrpc", "method" (set by the sender) and, under
// "params", whether a microphone is connected. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_MicrophoneStateChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
