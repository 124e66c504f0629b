#pragma once

// The notification "channelsChanged": writes an object with "jsonrpc", "method" (set by the sender) and, under
// "params", `channels` under "channels", each channel in its short form (without the link members). Reading it takes
// the envelope only ("jsonrpc", "method", "id").

#include <vector>

#include "ZRMXWebsocketChannelInfo.h"
#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebSocketServer_Notification_ChannelsChanged : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;

    // The channels to write, in list order; not part of the base record.
    std::vector<ZRMXWebsocketChannelInfo> channels;
};
