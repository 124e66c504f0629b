#pragma once

// One input of a mix: the device or driver channel it names and its node
// parameters. A value record that crosses the library boundary by value.
// Two selectors are the same input when their input ids are equal; the
// input id is derived from the hardware id (see GetInputID).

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
class MIXORA_API ZRMXInputSelector final : public ZRAVJSONSerializationInterface
{
public:
    ZRMXInputSelector();
    ZRMXInputSelector(const ZRMXInputSelector& other);
    ZRMXInputSelector(ZRMXInputSelector&& other) noexcept;
    ZRMXInputSelector& operator=(const ZRMXInputSelector& other);
    ZRMXInputSelector& operator=(ZRMXInputSelector&& other) noexcept;
    ~ZRMXInputSelector();

    ZRMXInputType GetType() const { return m_type; }
    void SetType(ZRMXInputType type) { m_type = type; }
    std::string GetName() const { return m_name; }
    // Also derives the input id again from the current hardware id.
    void SetName(std::string name);
    // The endpoint identifier of the device; never persisted.
    std::string GetDevicePath() const { return m_devicePath; }
    void SetDevicePath(std::string devicePath) { m_devicePath = std::move(devicePath); }
    std::string GetHardwareId() const { return m_hardwareId; }
    // Stores the hardware id and derives the input id from it.
    void SetHardwareId(std::string hardwareId);
    int64_t GetFWVersion() const { return m_firmwareVersion; }
    void SetFWVersion(int64_t version) { m_firmwareVersion = version; }
    uint32_t GetVendorId() const { return m_vendorId; }
    void SetVendorId(uint32_t vendorId) { m_vendorId = vendorId; }
    uint32_t GetProductId() const { return m_productId; }
    void SetProductId(uint32_t productId) { m_productId = productId; }
    // The node that carries the input in both mixes (0 to 8, -1 none).
    int32_t GetMixerNodeId() const { return m_mixerNodeId; }
    void SetMixerNodeID(int32_t nodeId) { m_mixerNodeId = nodeId; }
    double GetMixerNodeGain() const { return m_mixerNodeGain; }
    void SetMixerNodeGain(double gain) { m_mixerNodeGain = gain; }
    bool GetMixerNodeMute() const { return m_mixerNodeMute; }
    void SetMixerNodeMute(bool mute) { m_mixerNodeMute = mute; }
    // The name the user gave, or the short name when there is none.
    std::string GetCustomName() const;
    void SetCustomName(std::string customName) { m_customName = std::move(customName); }
    bool GetLinked() const { return m_linked; }
    void SetLinked(bool linked) { m_linked = linked; }
    double GetLinkedDelta() const { return m_linkedDelta; }
    void SetLinkedDelta(double delta) { m_linkedDelta = delta; }
    bool GetIsAvailable() const { return m_available; }
    void SetIsAvailable(bool available) { m_available = available; }
    bool GetIsDefault() const { return m_default; }
    void SetIsDefault(bool isDefault) { m_default = isDefault; }

    // The identity of the input. For the driver's channels (a hardware id
    // holding "tusbaudio_enum") it is the channel's own part, such as
    // "pcm_out_01_v_00_sd2"; every other device's id is its hardware id.
    std::string GetInputID() const { return m_inputId; }

    // The name without the product name for a driver channel ("Mixora Game
    // (Tessel)" gives "Game"); any other input's name unchanged.
    std::string GetNameShort() const;
    // True for input types 1 and 2.
    bool IsTervaneMicrophone() const;
    // True when the input id is empty.
    bool empty() const { return m_inputId.empty(); }

    // Only the input ids are compared, byte for byte.
    bool operator==(const ZRMXInputSelector& other) const { return m_inputId == other.m_inputId; }
    bool operator!=(const ZRMXInputSelector& other) const { return !(*this == other); }

    // The same input on the same node whatever the mix: type, name, vendor
    // and product ids, node id, firmware version, default flag and input id
    // agree, and the device paths too when both have one. Gains, mutes,
    // custom names, links and availability are not compared.
    static bool EqualsMixerTypeUnspecifically(const ZRMXInputSelector& a, const ZRMXInputSelector& b);

    // The JSON form dumped with an indent of 4. Throws the JSON library's
    // error when a text is not valid UTF-8.
    std::string ToJSON() const override;
    // Reads the JSON form into this record: Ok, or ErrInvalidParameter with
    // the record unchanged.
    ZRAVResult FromJSON(const std::string& json) override;

    friend void to_json(nlohmann::json& json, const ZRMXInputSelector& selector);
    friend void from_json(const nlohmann::json& json, ZRMXInputSelector& selector);

private:
    // FNV-1a of a, exclusive-or FNV-1a of b shifted left by one bit.
    static uint64_t hash(const std::string& a, const std::string& b);
    static std::string getInputIdFromHardwareId(const std::string& hardwareId);
    // Reads the form into a fresh record; throws the JSON library's errors.
    static ZRMXInputSelector FromJSONInternal(const nlohmann::json& json);

    ZRMXInputType m_type;
    std::string m_name;
    std::string m_devicePath;
    std::string m_hardwareId;
    int64_t m_firmwareVersion;
    uint32_t m_vendorId;
    uint32_t m_productId;
    int32_t m_mixerNodeId;
    double m_mixerNodeGain;
    bool m_mixerNodeMute;
    std::string m_customName;
    bool m_linked;
    bool m_available;
    double m_linkedDelta;
    bool m_default;
    std::string m_inputId;
};

// The JSON form (engine-internal; the settings document uses it).
void to_json(nlohmann::json& json, const ZRMXInputSelector& selector);
void from_json(const nlohmann::json& json, ZRMXInputSelector& selector);

} // namespace ZRMX_Settings
