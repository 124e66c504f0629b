#pragma once

// One output of a mix. A value record that crosses the library boundary by
// value; two selectors are the same output when their output ids (always
// the hardware id) are equal.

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
class MIXORA_API ZRMXOutputSelector final : public ZRAVJSONSerializationInterface
{
public:
    ZRMXOutputSelector();
    ZRMXOutputSelector(const ZRMXOutputSelector& other);
    ZRMXOutputSelector(ZRMXOutputSelector&& other) noexcept;
    ZRMXOutputSelector& operator=(const ZRMXOutputSelector& other);
    ZRMXOutputSelector& operator=(ZRMXOutputSelector&& other) noexcept;
    ~ZRMXOutputSelector();

    ZRMXOutputType GetType() const { return m_type; }
    void SetType(ZRMXOutputType type) { m_type = type; }
    std::string GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // The endpoint identifier; never persisted.
    std::string GetDevicePath() const { return m_devicePath; }
    void SetDevicePath(std::string devicePath) { m_devicePath = std::move(devicePath); }
    std::string GetHardwareId() const { return m_hardwareId; }
    // Stores the text as both the hardware id and the output id.
    void SetHardwareId(std::string hardwareId);
    std::string GetOutputId() const { return m_outputId; }
    uint32_t GetProductId() const { return m_productId; }
    void SetProductId(uint32_t productId) { m_productId = productId; }
    uint32_t GetVendorId() const { return m_vendorId; }
    void SetVendorId(uint32_t vendorId) { m_vendorId = vendorId; }
    // Never persisted.
    int32_t GetMixerNodeId() const { return m_mixerNodeId; }
    void SetMixerNodeID(int32_t nodeId) { m_mixerNodeId = nodeId; }
    ZRMXOutputTerminalType GetTerminalType() const { return m_terminalType; }
    void SetTerminalType(ZRMXOutputTerminalType terminalType) { m_terminalType = terminalType; }
    double GetVolume() const { return m_volume; }
    void SetVolume(double volume) { m_volume = volume; }
    bool GetMute() const { return m_mute; }
    void SetMute(bool mute) { m_mute = mute; }
    // The device is the system's default render device; never persisted.
    bool GetIsSystemDefaultDevice() const { return m_systemDefaultDevice; }
    void SetIsSystemDefaultDevice(bool isDefault) { m_systemDefaultDevice = isDefault; }

    // True for the microphone's headphone output (type 3).
    bool IsTervaneMicrophone() const { return m_type == ZRMXOutputTypeMicrophoneHeadphone; }
    // True when the output id is empty.
    bool empty() const { return m_outputId.empty(); }

    // Only the output ids are compared, byte for byte.
    bool operator==(const ZRMXOutputSelector& other) const { return m_outputId == other.m_outputId; }
    bool operator!=(const ZRMXOutputSelector& other) const { return !(*this == other); }

    // The JSON form dumped with an indent of 4. Throws the JSON library's
    // error when a text is not valid UTF-8.
    std::string ToJSON() const override;
    // Ok, or ErrInvalidParameter with the record unchanged.
    ZRAVResult FromJSON(const std::string& json) override;

    friend void to_json(nlohmann::json& json, const ZRMXOutputSelector& selector);
    friend void from_json(const nlohmann::json& json, ZRMXOutputSelector& selector);

private:
    static ZRMXOutputSelector FromJSONInternal(const nlohmann::json& json);

    ZRMXOutputType m_type;
    std::string m_name;
    std::string m_devicePath;
    std::string m_hardwareId;
    uint32_t m_productId;
    uint32_t m_vendorId;
    std::string m_outputId;
    int32_t m_mixerNodeId;
    ZRMXOutputTerminalType m_terminalType;
    double m_volume;
    bool m_mute;
    bool m_systemDefaultDevice;
};

void to_json(nlohmann::json& json, const ZRMXOutputSelector& selector);
void from_json(const nlohmann::json& json, ZRMXOutputSelector& selector);

} // namespace ZRMX_Settings
