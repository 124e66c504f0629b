#pragma once

// The request "setMicrophoneSettings": reads its "id" and, from "params", the five microphone settings.
// "jsonrpc" and "method" are not read and keep their construction values.
// Writing it gives only {"jsonrpc":"2.0"}.

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Request_SetMicrophoneSettings : public ZRMXWebsocketServerMessages
{
public:
    ZRAVResult FromJSON(const std::string& json) override;
};
