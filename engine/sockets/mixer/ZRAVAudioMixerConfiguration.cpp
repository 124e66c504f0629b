/*
 * Converts the eight slot entries to and from JSON text with nlohmann::json. ToJSON builds one
 * object per entry that has a source id, naming the indexed members through Indexed, and prints
 * the array under "inputChannels" with four-space indentation. FromJSON parses without exceptions
 * and rejects a wrong document shape before touching any entry. It then overwrites each entry from
 * the array element at the same position, or from defaults.
 */
#include "ZRAVAudioMixerConfiguration.h"

#include "ZRAVJsonValues.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace
{
// Member names with an index: "%s%d".
std::string Indexed(const char* base, int index)
{
    char text[64];
    // snprintf truncates at 63 characters rather than overflowing the buffer, and the bases used
    // here leave ample room.
    std::snprintf(text, sizeof text, "%s%d", base, index);
    return text;
}

double Number(const nlohmann::json& object, const std::string& member)
{
    return static_cast<double>(JsonNumberOrDefault(object, member, 0.0f));
}
} // namespace

std::string ZRAVAudioMixerConfiguration::ToJSON() const
{
    nlohmann::json channels = nlohmann::json::array();
    for (const ZRAVAudioMixerChannelEntry& entry : m_entries)
    {
        // Skipping shifts later entries down: with only slots 0 and 3 set, they are written at
        // array positions 0 and 1.
        if (entry.sourceId.empty())
            continue;
        nlohmann::json object = nlohmann::json::object();
        object[Indexed("inputGain", 0)] = entry.gain0;
        object[Indexed("inputGain", 1)] = entry.gain1;
        object[Indexed("vuLevel", 0)] = entry.level0;
        object[Indexed("vuLevel", 1)] = entry.level1;
        object["vuDecreaseValue"] = entry.decreaseValue;
        object["inputSourceID"] = entry.sourceId;
        object["isBaseTrack"] = entry.baseTrack;
        for (int n = 0; n < ZRAVAudioMixerChannelEntry::kSinkCount; ++n)
            if (!entry.sinkIds[static_cast<size_t>(n)].empty())
                object[Indexed("outputSinkID", n)] = entry.sinkIds[static_cast<size_t>(n)];
        channels.push_back(std::move(object));
    }
    // Returning here means an empty "inputChannels" array is never written.
    if (channels.empty())
        return nlohmann::json().dump(4);
    nlohmann::json document = nlohmann::json::object();
    document["inputChannels"] = std::move(channels);
    // Invalid UTF-8 in an id is replaced rather than thrown.
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

ZRAVResult ZRAVAudioMixerConfiguration::FromJSON(const std::string& json)
{
    // With no callback and exceptions turned off, malformed text yields a discarded value instead
    // of throwing.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return ZRAVResult(ZRAVResult::ErrInvalidParameter, "mixer configuration is not a JSON object");
    static const nlohmann::json kEmpty = nlohmann::json::array();
    auto found = document.find("inputChannels");
    // A missing or null member reads as an empty array, so "{}" resets all eight entries to their
    // defaults and returns Ok.
    const nlohmann::json& channels = found == document.end() || found->is_null() ? kEmpty : *found;
    if (!channels.is_array())
        return ZRAVResult(ZRAVResult::ErrInvalidParameter, "\"inputChannels\" is not an array");
    static const nlohmann::json kAbsent;
    for (size_t k = 0; k < m_entries.size(); ++k)
    {
        // Elements past the eighth are ignored; with fewer elements, the remaining entries read
        // from the null value and take every default.
        const nlohmann::json& object = k < channels.size() ? channels[k] : kAbsent;
        ZRAVAudioMixerChannelEntry& entry = m_entries[k];
        entry.gain0 = Number(object, Indexed("inputGain", 0));
        entry.gain1 = Number(object, Indexed("inputGain", 1));
        entry.level0 = Number(object, Indexed("vuLevel", 0));
        entry.level1 = Number(object, Indexed("vuLevel", 1));
        entry.decreaseValue = Number(object, "vuDecreaseValue");
        entry.sourceId = JsonStringOrDefault(object, "inputSourceID", std::string());
        for (int n = 0; n < ZRAVAudioMixerChannelEntry::kSinkCount; ++n)
            entry.sinkIds[static_cast<size_t>(n)] =
                JsonStringOrDefault(object, Indexed("outputSinkID", n), std::string());
        entry.baseTrack = JsonBoolOrDefault(object, "isBaseTrack", false);
    }
    return ZRAVResult(ZRAVResult::Ok);
}
