#pragma once

// Input type, node id, gain and mute of one mixer node. A value record that
// crosses the library boundary by value.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "MixoraExport.h"
#include "ZRAVJSONSerializationInterface.h"
#include "ZRAVResult.h"
#include "ZRMXSettingsTypes.h"

namespace ZRMX_Settings
{

// Final: the destructor is not virtual, so nothing may derive from it.
class MIXORA_API ZRMXMixerNodeSelector final : public ZRAVJSONSerializationInterface
{
public:
    ZRMXMixerNodeSelector();
    ZRMXMixerNodeSelector(const ZRMXMixerNodeSelector& other);
    ZRMXMixerNodeSelector& operator=(const ZRMXMixerNodeSelector& other);
    ~ZRMXMixerNodeSelector();

    ZRMXInputType GetInputType() const { return m_inputType; }
    void SetInputType(ZRMXInputType inputType) { m_inputType = inputType; }
    int32_t GetNodeID() const { return m_nodeId; }
    void SetNodeID(int32_t nodeId) { m_nodeId = nodeId; }
    double GetGain() const { return m_gain; }
    void SetGain(double gain) { m_gain = gain; }
    bool GetMute() const { return m_mute; }
    void SetMute(bool mute) { m_mute = mute; }

    // Node ids and input types are compared; gain and mute are not.
    bool operator==(const ZRMXMixerNodeSelector& other) const
    {
        return m_nodeId == other.m_nodeId && m_inputType == other.m_inputType;
    }
    bool operator!=(const ZRMXMixerNodeSelector& other) const { return !(*this == other); }

    std::string ToJSON() const override;
    // Ok, or ErrInvalidParameter with the record unchanged.
    ZRAVResult FromJSON(const std::string& json) override;

    friend void to_json(nlohmann::json& json, const ZRMXMixerNodeSelector& selector);
    friend void from_json(const nlohmann::json& json, ZRMXMixerNodeSelector& selector);

private:
    static ZRMXMixerNodeSelector FromJSONInternal(const nlohmann::json& json);

    ZRMXInputType m_inputType;
    double m_gain;
    bool m_mute;
    int32_t m_nodeId;
};

void to_json(nlohmann::json& json, const ZRMXMixerNodeSelector& selector);
void from_json(const nlohmann::json& json, ZRMXMixerNodeSelector& selector);

} // namespace ZRMX_Settings
