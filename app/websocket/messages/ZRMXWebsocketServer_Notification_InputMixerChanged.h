#pragma once

// The notification "inputMixerChanged": writes an object with "jsonrpc", "method" (set by the sender) and, under
// "params", one channel's name, gains, mutes, link state, availability and colour. Reading it takes the envelope only
// ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_InputMixerChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
