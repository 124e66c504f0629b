/*
 * Writes the response by wrapping the full-form channel list in the shared response envelope.
 */
#include "ZRMXWebsocketServerResponseAllChannelInfos.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServerResponseAllChannelInfos::ToJSON() const
{
    return ZRMXWebsocketMessageJSON::WriteResponse(*this, ZRMXWebsocketMessageJSON::ChannelList(channels, true));
}
