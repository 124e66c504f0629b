/*
 * Gives the base record its two conversions: ToJSON builds a one-member object and hands it to the
 * shared writer, and FromJSON passes ReadRecord a lambda that fills a fresh record.
 */
#include "ZRMXWebsocketServerMessages.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketMessageJSON.h"

std::string ZRMXWebsocketServerMessages::ToJSON() const
{
    nlohmann::json tree = nlohmann::json::object();
    tree[ZRMXWebsocketKeys::jsonrpc] = jsonrpc;
    return ZRMXWebsocketMessageJSON::Write(tree, dumpIndent);
}

ZRAVResult ZRMXWebsocketServerMessages::FromJSON(const std::string& json)
{
    using namespace ZRMXWebsocketMessageJSON;
    // Record is deduced as this base type, so a subclass that keeps this FromJSON gets only its
    // base members replaced, while members it adds keep their values.
    ZRMXWebsocketServerMessages& target = *this;
    return ReadRecord(json, target,
                      [](const nlohmann::json& document, ZRMXWebsocketServerMessages& fresh)
                      {
                          fresh.jsonrpc = ReadString(document, ZRMXWebsocketKeys::jsonrpc);
                          fresh.method = ReadString(document, ZRMXWebsocketKeys::method);
                          fresh.id = ReadInt(document, ZRMXWebsocketKeys::id);
                      });
}
