/*
 * Converts the streaming settings to and from JSON with nlohmann::json. Reading parses into a
 * fresh record that starts from the reader's defaults and copies it over this one only at the end.
 * A parse failure therefore returns before any field changes, and a successful read replaces every
 * field.
 */
#include "ZRAVRelaycastSettings.h"

#include <nlohmann/json.hpp>

namespace
{
using nlohmann::json;

// Only integer members count: floats, strings and other kinds give fallback. A value too large for
// 32 bits keeps its low 32 bits, so 4294967297 becomes 1, while -1 stays -1.
int32_t IntOr(const json& object, const char* key, int32_t fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return fallback;
    const uint64_t bits = it->is_number_unsigned() ? it->get<uint64_t>() : static_cast<uint64_t>(it->get<int64_t>());
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

bool BoolOr(const json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
} // namespace

std::string ZRAVRelaycastSettings::ToJSON() const
{
    json document = {
        {"maxResolution", {{"width", width}, {"height", height}}},
        {"maxFramerateFps", maxFramerateFps},
        {"useGPUConversion", useGPUConversion},
        {"enabled", enabled},
    };
    // dump(4) indents each level by four spaces.
    return document.dump(4);
}

ZRAVResult ZRAVRelaycastSettings::FromJSON(const std::string& text)
{
    json document;
    try
    {
        document = json::parse(text);
    }
    catch (const json::exception&)
    {
        return ZRAVResult::ErrInvalidParameter;
    }

    ZRAVRelaycastSettings read;
    read.width = 1920;
    read.height = 1080;
    read.maxFramerateFps = 60.0;
    read.useGPUConversion = true;
    // These defaults differ from the member initialisers: when the document omits "enabled", the
    // read record has enabled true even though a default-constructed one has false.
    read.enabled = true;
    // Text that parses but is not an object, such as an array, yields all the defaults and still
    // returns Ok.
    if (document.is_object())
    {
        const auto resolution = document.find("maxResolution");
        if (resolution != document.end() && resolution->is_object())
        {
            read.width = IntOr(*resolution, "width", 1920);
            read.height = IntOr(*resolution, "height", 1080);
        }
        const auto rate = document.find("maxFramerateFps");
        if (rate != document.end() && rate->is_number())
            read.maxFramerateFps = static_cast<double>(static_cast<float>(rate->get<double>()));
        read.useGPUConversion = BoolOr(document, "useGPUConversion", true);
        read.enabled = BoolOr(document, "enabled", true);
    }
    *this = read;
    return ZRAVResult::Ok;
}
