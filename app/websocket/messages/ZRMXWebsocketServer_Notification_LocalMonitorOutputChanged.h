#pragma once

// The notification "localMonitorOutputChanged": writes an object with "jsonrpc", "method" (set by the sender) and,
// under "params", the output the monitor mix now plays on. Reading it takes the envelope only ("jsonrpc", "method",
// "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
