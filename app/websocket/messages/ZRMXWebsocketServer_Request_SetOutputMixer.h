#pragma once

// The request "setOutputMixer": reads its "id" and, from "params", the volumes and mutes of both mix outputs.
// "jsonrpc" and "method" are not read and keep their construction values.
// Writing it gives only {"jsonrpc":"2.0"}.

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Request_SetOutputMixer : public ZRMXWebsocketServerMessages
{
public:
    ZRAVResult FromJSON(const std::string& json) override;
};
