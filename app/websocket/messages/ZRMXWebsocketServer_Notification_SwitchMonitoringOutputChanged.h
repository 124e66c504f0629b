#pragma once

// The notification "monitorSwitchOutputChanged": writes an object with "jsonrpc", "method" (set by the sender) and,
// under "params", which mix is monitored. Reading it takes the envelope only ("jsonrpc", "method", "id").

#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;
};
