#pragma once

// The request "setMonitorMixOutput": reads its "id" and, from "params", the name of the output device to monitor on.
// "jsonrpc" and "method" are not read and keep their construction values.
// Writing it gives only {"jsonrpc":"2.0"}.

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Request_setMonitorMixOutput : public ZRMXWebsocketServerMessages
{
public:
    ZRAVResult FromJSON(const std::string& json) override;
};
