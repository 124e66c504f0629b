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

} // namespace

ZRMXMixerNodeSelector::ZRMXMixerNodeSelector()
    : m_inputType(ZRMXInputTypeUnspecified), m_gain(0.0), m_mute(false), m_nodeId(0)
{
}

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
    try
    {
        *this = FromJSONInternal(nlohmann::json::parse(text));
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
    selector.m_inputType = static_cast<ZRMXInputType>(RequireInt32(json, kKeyInputType));
    selector.m_nodeId = RequireInt32OrBoolean(json, kKeyNodeId);
    selector.m_gain = RequireNumber(json, kKeyGain);
    selector.m_mute = OptionalBoolean(json, kKeyMute, false);
    return selector;
}

void to_json(nlohmann::json& json, const ZRMXMixerNodeSelector& selector)
{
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
