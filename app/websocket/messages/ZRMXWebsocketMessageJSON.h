#pragma once

// Helpers shared by the message classes: the reading rule that gives every
// request value a default instead of failing, and the writer that turns a
// record into compact, sorted, valid UTF-8 text.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZRAVResult.h"
#include "ZRMXWebsocketChannelInfo.h"

class ZRMXWebsocketServerMessages;

namespace ZRMXWebsocketMessageJSON
{
// Reading. Each reader answers its default when `object` is not a JSON
// object, lacks the key, or holds another JSON type there.
std::string ReadString(const nlohmann::json& object, const char* key);
// A JSON integer (signed or unsigned) gives its low 32 bits as a signed
// value; reals, strings, booleans and null give 0.
int32_t ReadInt(const nlohmann::json& object, const char* key);
bool ReadBool(const nlohmann::json& object, const char* key);
// The "params" object of a request, or an empty object when it is missing
// or not an object.
const nlohmann::json& Params(const nlohmann::json& document);

// Parses `text`, all of it, without throwing; ErrInvalidParameter when it
// is not one JSON document (empty, malformed, truncated, a number out of
// range, or text with a NUL byte).
ZRAVResult Parse(const std::string& text, nlohmann::json& document);
ZRAVResult ExceptionResult(const std::exception& error);

// Parses `text`, lets `read` fill a fresh `Record` from the document and
// moves that record into `target`, so no value of an earlier read survives.
// On any failure `target` is left untouched and nothing is thrown.
template <typename Record, typename Reader>
ZRAVResult ReadRecord(const std::string& text, Record& target, Reader&& read)
{
    try
    {
        nlohmann::json document;
        const ZRAVResult parsed = Parse(text, document);
        if (parsed.Failed())
            return parsed;
        Record fresh;
        read(document, fresh);
        target = std::move(fresh);
        return ZRAVResult(ZRAVResult::Ok);
    }
    catch (const std::exception& error)
    {
        return ExceptionResult(error);
    }
}

// Writing. Objects come out with their keys in ascending byte order.
nlohmann::json ChannelFullForm(const ZRMXWebsocketChannelInfo& channel);
nlohmann::json ChannelShortForm(const ZRMXWebsocketChannelInfo& channel);
// An array, empty when there are no channels.
nlohmann::json ChannelList(const std::vector<ZRMXWebsocketChannelInfo>& channels, bool fullForm);
nlohmann::json OutputState(const ZRMXWebsocketServerMessages& message);
nlohmann::json MicrophoneSettings(const ZRMXWebsocketServerMessages& message);
nlohmann::json SwitchState(const ZRMXWebsocketServerMessages& message);

// {"id", "jsonrpc", "result"} and {"jsonrpc", "method", "params"} of the
// record, written with its dumpIndent.
std::string WriteResponse(const ZRMXWebsocketServerMessages& message, nlohmann::json result);
std::string WriteNotification(const ZRMXWebsocketServerMessages& message, nlohmann::json params);
// Raw UTF-8 out; an invalid byte in a string becomes U+FFFD instead of an
// exception, because names come from devices and the settings file.
std::string Write(const nlohmann::json& tree, int indent);
} // namespace ZRMXWebsocketMessageJSON
