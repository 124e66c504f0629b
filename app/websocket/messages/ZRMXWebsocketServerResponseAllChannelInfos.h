#pragma once

// The response to "getAllChannelInfo": writes an object with "id", "jsonrpc" and, under "result",
// `channels` as the result array, each channel in its full form. Reading it takes the envelope only ("jsonrpc",
// "method", "id").

#include <vector>

#include "ZRMXWebsocketChannelInfo.h"
#include "ZRMXWebsocketServerMessages.h"

class ZRMXWebsocketServerResponseAllChannelInfos : public ZRMXWebsocketServerMessages
{
public:
    std::string ToJSON() const override;

    // The channels to write, in list order; not part of the base record.
    std::vector<ZRMXWebsocketChannelInfo> channels;
};
