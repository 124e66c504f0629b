#pragma once

// The request "setInputMixer": reads its "id" and, from "params", the channel's input id, the fader it moves, the link
// flag and the two gains and mutes. "jsonrpc" and "method" are not read and keep their construction values. Writing it
// gives only {"jsonrpc":"2.0"}.

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Request_SetInputMixer : public ZRMXWebsocketServerMessages
{
public:
    ZRAVResult FromJSON(const std::string& json) override;
};
