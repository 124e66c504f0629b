/*
 * Reads protocol messages leniently and writes them back out. The readers give a default (empty
 * string, 0, false, empty params) for a missing or wrongly typed member instead of throwing, and
 * Parse turns malformed text into an error result. The writers build channel and state objects and
 * wrap them in the response or notification envelope, and Write dumps the tree to text.
 */
#include "ZRMXWebsocketMessageJSON.h"

#include "ZRMXWebsocketKeys.h"
#include "ZRMXWebsocketServerMessages.h"

namespace ZRMXWebsocketMessageJSON
{
namespace
{
// The member `key` of `object`, or null when there is none.
const nlohmann::json* Member(const nlohmann::json& object, const char* key)
{
    // Arrays, null, numbers and strings have no members, so the readers fall back to their
    // defaults for them.
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // The pointer refers into `object` and stays valid only while `object` lives unchanged.
    return found == object.end() ? nullptr : &*found;
}

// Wraps the low 32 bits of `value` into a signed 32-bit integer without
// relying on implementation-defined narrowing.
int32_t LowBitsAsInt32(uint64_t value)
{
    const uint32_t low = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    // Example: 0xFFFFFFFF gives 4294967295 - 4294967296 = -1, and 0x100000005 keeps only its low
    // bits, 5.
    if (low <= static_cast<uint32_t>(INT32_MAX))
        return static_cast<int32_t>(low);
    return static_cast<int32_t>(static_cast<int64_t>(low) - (int64_t{1} << 32));
}
} // namespace

std::string ReadString(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = Member(object, key);
    // A missing or non-string member reads as an empty string.
    if (value == nullptr || !value->is_string())
        return std::string();
    return value->get_ref<const std::string&>();
}

int32_t ReadInt(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = Member(object, key);
    if (value == nullptr)
        return 0;
    // Unsigned is checked first because nlohmann's is_number_integer also holds for unsigned
    // values, and those above INT64_MAX fit only in uint64_t. Example: -1 is cast to
    // 0xFFFFFFFFFFFFFFFF, whose low bits give -1 again.
    if (value->is_number_unsigned())
        return LowBitsAsInt32(value->get<uint64_t>());
    if (value->is_number_integer())
        return LowBitsAsInt32(static_cast<uint64_t>(value->get<int64_t>()));
    // Floating-point numbers and non-numbers read as 0.
    return 0;
}

bool ReadBool(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = Member(object, key);
    // Only a JSON true gives true; the string "true" or the number 1 gives false.
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

const nlohmann::json& Params(const nlohmann::json& document)
{
    // One shared empty object, returned by reference whenever params is missing.
    static const nlohmann::json noParams = nlohmann::json::object();
    const nlohmann::json* params = Member(document, ZRMXWebsocketKeys::params);
    // A params member that is not an object, such as an array, is treated as missing.
    return params != nullptr && params->is_object() ? *params : noParams;
}

ZRAVResult Parse(const std::string& text, nlohmann::json& document)
{
    // The library ends its input at a NUL byte, as if the text were a C
    // string: a text with one is refused rather than read in part.
    if (text.find('\0') != std::string::npos)
        document = nlohmann::json(nlohmann::json::value_t::discarded);
    else
        document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
    {
        // Null replaces the discarded value, so a caller never keeps a discarded document.
        document = nullptr;
        return ZRAVResult(ZRAVResult::ErrInvalidParameter, "The message is not a valid JSON document.");
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ExceptionResult(const std::exception& error)
{
    // Every exception becomes an invalid-parameter result that carries the exception's text.
    return ZRAVResult(ZRAVResult::ErrInvalidParameter, "The message could not be read: %s", error.what());
}

nlohmann::json ChannelShortForm(const ZRMXWebsocketChannelInfo& channel)
{
    nlohmann::json object = nlohmann::json::object();
    // The short form has ten members; slider, isLinked and deltaLinked are not written.
    object[ZRMXWebsocketKeys::mixerName] = channel.mixerName;
    object[ZRMXWebsocketKeys::mixId] = channel.mixId;
    object[ZRMXWebsocketKeys::inputType] = channel.inputType;
    object[ZRMXWebsocketKeys::localVolumeIn] = channel.localVolumeIn;
    object[ZRMXWebsocketKeys::isLocalInMuted] = channel.isLocalInMuted;
    object[ZRMXWebsocketKeys::streamVolumeIn] = channel.streamVolumeIn;
    object[ZRMXWebsocketKeys::isStreamInMuted] = channel.isStreamInMuted;
    object[ZRMXWebsocketKeys::isAvailable] = channel.isAvailable;
    object[ZRMXWebsocketKeys::iconData] = channel.iconData;
    object[ZRMXWebsocketKeys::bgColor] = channel.bgColor;
    return object;
}

nlohmann::json ChannelFullForm(const ZRMXWebsocketChannelInfo& channel)
{
    nlohmann::json object = ChannelShortForm(channel);
    // The full form adds the two link members, twelve in all.
    object[ZRMXWebsocketKeys::isLinked] = channel.isLinked;
    object[ZRMXWebsocketKeys::deltaLinked] = channel.deltaLinked;
    return object;
}

nlohmann::json ChannelList(const std::vector<ZRMXWebsocketChannelInfo>& channels, bool fullForm)
{
    // An empty channel vector yields [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const ZRMXWebsocketChannelInfo& channel : channels)
        list.push_back(fullForm ? ChannelFullForm(channel) : ChannelShortForm(channel));
    return list;
}

nlohmann::json OutputState(const ZRMXWebsocketServerMessages& message)
{
    nlohmann::json object = nlohmann::json::object();
    object[ZRMXWebsocketKeys::localVolumeOut] = message.localVolumeOut;
    object[ZRMXWebsocketKeys::streamVolumeOut] = message.streamVolumeOut;
    object[ZRMXWebsocketKeys::isLocalOutMuted] = message.isLocalOutMuted;
    object[ZRMXWebsocketKeys::isStreamOutMuted] = message.isStreamOutMuted;
    return object;
}

nlohmann::json MicrophoneSettings(const ZRMXWebsocketServerMessages& message)
{
    nlohmann::json object = nlohmann::json::object();
    object[ZRMXWebsocketKeys::microphoneGain] = message.microphoneGain;
    object[ZRMXWebsocketKeys::microphoneOutputVolume] = message.microphoneOutputVolume;
    object[ZRMXWebsocketKeys::microphoneBalance] = message.microphoneBalance;
    object[ZRMXWebsocketKeys::isMicrophoneLowcutOn] = message.isMicrophoneLowcutOn;
    object[ZRMXWebsocketKeys::isMicrophoneClipguardOn] = message.isMicrophoneClipguardOn;
    return object;
}

nlohmann::json SwitchState(const ZRMXWebsocketServerMessages& message)
{
    nlohmann::json object = nlohmann::json::object();
    object[ZRMXWebsocketKeys::switchState] = message.switchState;
    return object;
}

std::string WriteResponse(const ZRMXWebsocketServerMessages& message, nlohmann::json result)
{
    nlohmann::json tree = nlohmann::json::object();
    // A response carries id but no method.
    tree[ZRMXWebsocketKeys::id] = message.id;
    tree[ZRMXWebsocketKeys::jsonrpc] = message.jsonrpc;
    tree[ZRMXWebsocketKeys::result] = std::move(result);
    return Write(tree, message.dumpIndent);
}

std::string WriteNotification(const ZRMXWebsocketServerMessages& message, nlohmann::json params)
{
    nlohmann::json tree = nlohmann::json::object();
    // A notification carries method but no id.
    tree[ZRMXWebsocketKeys::jsonrpc] = message.jsonrpc;
    tree[ZRMXWebsocketKeys::method] = message.method;
    tree[ZRMXWebsocketKeys::params] = std::move(params);
    return Write(tree, message.dumpIndent);
}

std::string Write(const nlohmann::json& tree, int indent)
{
    // ensure_ascii is false, so non-ASCII text is written as UTF-8, and replace swaps invalid
    // UTF-8 for U+FFFD instead of throwing. A negative indent gives compact single-line output.
    return tree.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace ZRMXWebsocketMessageJSON
