#pragma once

// Test support for the control protocol's message classes: make any class
// by its name, fill a record from a JSON description of its members, and
// take a snapshot of every member for comparison. Free of GoogleTest so the
// fuzz target can use it too.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZRMXWebsocketServerMessages.h"

namespace WebsocketTestSupport
{
// The base record's name followed by the names of the 23 message classes.
const std::vector<std::string>& MessageClassNames();
// A freshly constructed record of the named class; null for an unknown name.
std::unique_ptr<ZRMXWebsocketServerMessages> MakeMessage(const std::string& className);
// The list of channels of the two classes that carry one, else null.
std::vector<ZRMXWebsocketChannelInfo>* ChannelsOf(ZRMXWebsocketServerMessages& message);
const std::vector<ZRMXWebsocketChannelInfo>* ChannelsOf(const ZRMXWebsocketServerMessages& message);
// Sets the members named in `members` (record member names; "channel" and
// each item of "channels" hold channel members). Returns an error text, or
// an empty one when every member was known and of the right type.
std::string FillMessage(ZRMXWebsocketServerMessages& message, const nlohmann::json& members);
// Every member of the record (and its channel list, if it has one).
nlohmann::json SnapshotMessage(const ZRMXWebsocketServerMessages& message);
} // namespace WebsocketTestSupport
