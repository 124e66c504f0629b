#pragma once

// The request "switchMonitoring": reads its "id" and, from "params", the mix to monitor ("LocalMix" or "StreamMix").
// "jsonrpc" and "method" are not read and keep their construction values.
// Writing it gives only {"jsonrpc":"2.0"}.

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServerRequestSwitchMonitorOutput : public ZRMXWebsocketServerMessages
{
public:
    ZRAVResult FromJSON(const std::string& json) override;
};
