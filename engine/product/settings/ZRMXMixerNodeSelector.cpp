// mixora: no-unity-build
// (its form keys and range helper share names with the other selectors')
#include "ZRMXMixerNodeSelector.h"

#include <nlohmann/json.hpp>

#include "ZRMXSettingsJSONReading.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixerNodeSelector");

namespace ZRMX_Settings
{
namespace
{

const std::string kKeyInputType = "nodeInputType";
const std::string kKeyNodeId = "nodeID";
const std::string kKeyGain = "nodeGain";
const std::string kKeyMute = "nodeMute";

// A gain, level or ratio as read, limited to [low, high] (NaN: the
// fallback); a changed value is logged once, with the key.
double Limited(const std::string& key, double value, double low, double high, double fallback)
{
    double limited = value;
    if (JSONReading::LimitToRange(limited, low, high, fallback))
        ZON_WRN("ZRMX_Settings::ZRMXMixerNodeSelector::FromJSON", "\"%s\" of %g is out of range, read as %g",
                key.c_str(), value, limited);
    return limited;
}

} // namespace

// Unlike an input selector, whose node id defaults to -1, a fresh node selector carries node 0.
ZRMXMixerNodeSelector::ZRMXMixerNodeSelector()
    : m_inputType(ZRMXInputTypeUnspecified), m_gain(0.0), m_mute(false), m_nodeId(0)
{
}

// Only copy operations are declared, so moving a node selector copies it.
ZRMXMixerNodeSelector::ZRMXMixerNodeSelector(const ZRMXMixerNodeSelector& other) = default;
ZRMXMixerNodeSelector& ZRMXMixerNodeSelector::operator=(const ZRMXMixerNodeSelector& other) = default;
ZRMXMixerNodeSelector::~ZRMXMixerNodeSelector() = default;

std::string ZRMXMixerNodeSelector::ToJSON() const
{
    const nlohmann::json json = *this;
    return json.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

ZRAVResult ZRMXMixerNodeSelector::FromJSON(const std::string& text)
{
    ZRAVResult result = ZRAVResult::ErrInvalidParameter;
    // FromJSONInternal throws before the assignment happens, so a failed read leaves *this as it
    // was.
    try
    {
        *this = FromJSONInternal(JSONReading::ParseText(text));
        result = ZRAVResult::Ok;
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXMixerNodeSelector::FromJSON", "%s", error.what());
    }
    return result;
}

ZRMXMixerNodeSelector ZRMXMixerNodeSelector::FromJSONInternal(const nlohmann::json& json)
{
    using namespace JSONReading;
    ZRMXMixerNodeSelector selector;
    // Any int32 is cast to the input type as it stands.
    selector.m_inputType = static_cast<ZRMXInputType>(RequireInt32(json, kKeyInputType));
    // The node id is accepted as an integer or a boolean.
    selector.m_nodeId = RequireInt32OrBoolean(json, kKeyNodeId);
    // The gain is required and limited to 0 to 1; NaN reads as 0.
    selector.m_gain = Limited(kKeyGain, RequireNumber(json, kKeyGain), 0.0, 1.0, 0.0);
    // An absent mute reads as false.
    selector.m_mute = OptionalBoolean(json, kKeyMute, false);
    return selector;
}

void to_json(nlohmann::json& json, const ZRMXMixerNodeSelector& selector)
{
    // All four keys are always written, so the form reads back with every required key present.
    json = nlohmann::json::object();
    json[kKeyInputType] = static_cast<int32_t>(selector.m_inputType);
    json[kKeyNodeId] = selector.m_nodeId;
    json[kKeyGain] = selector.m_gain;
    json[kKeyMute] = selector.m_mute;
}

void from_json(const nlohmann::json& json, ZRMXMixerNodeSelector& selector)
{
    selector = ZRMXMixerNodeSelector::FromJSONInternal(json);
}

} // namespace ZRMX_Settings
