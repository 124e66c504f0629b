#pragma once

// The notification "microphoneSettingsChanged": writes an object with "jsonrpc", "method" (set by the sender) and,
// under "params", the five microphone settings. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
