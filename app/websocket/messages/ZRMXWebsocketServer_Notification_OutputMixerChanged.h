#pragma once

// The notification "outputMixerChanged": writes an object with "jsonrpc", "method" (set by the sender) and, under
// "params", the volumes and mutes of both mix outputs. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_OutputMixerChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
