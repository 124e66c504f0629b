#pragma once

// The response to "setInputMixer": writes an object with "id", "jsonrpc" and, under "result",
// the channel's gains, mutes, availability and link state read back after the change. Reading it takes the envelope
// only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Response_SetInputMixer : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
