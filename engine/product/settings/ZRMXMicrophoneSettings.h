#pragma once

// The persisted hardware settings of the main microphone. A value record
// that crosses the library boundary by value.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "MixoraExport.h"
#include "ZRAVJSONSerializationInterface.h"
#include "ZRAVResult.h"
#include "ZRMXSettingsTypes.h"

namespace ZRMX_Settings
{

// Final: the destructor is not virtual, so nothing may derive from it.
class MIXORA_API ZRMXMicrophoneSettings final : public ZRAVJSONSerializationInterface
{
public:
    // Every field zero, false or empty.
    ZRMXMicrophoneSettings();
    ZRMXMicrophoneSettings(const ZRMXMicrophoneSettings& other);
    ZRMXMicrophoneSettings(ZRMXMicrophoneSettings&& other) noexcept;
    ZRMXMicrophoneSettings& operator=(const ZRMXMicrophoneSettings& other);
    ZRMXMicrophoneSettings& operator=(ZRMXMicrophoneSettings&& other) noexcept;
    ~ZRMXMicrophoneSettings();

    double GetGain() const { return m_gain; }
    void SetGain(double gain) { m_gain = gain; }
    bool GetMute() const { return m_mute; }
    void SetMute(bool mute) { m_mute = mute; }
    double GetOutputVolume() const { return m_outputVolume; }
    void SetOutputVolume(double volume) { m_outputVolume = volume; }
    bool GetOutputMute() const { return m_outputMute; }
    void SetOutputMute(bool mute) { m_outputMute = mute; }
    double GetDirectMonitorVolume() const { return m_directMonitorVolume; }
    void SetDirectMonitorVolume(double volume) { m_directMonitorVolume = volume; }
    bool GetClipGuard() const { return m_clipGuard; }
    void SetClipGuard(bool clipGuard) { m_clipGuard = clipGuard; }
    bool GetLowCut() const { return m_lowCut; }
    void SetLowCut(bool lowCut) { m_lowCut = lowCut; }
    double GetPolarization() const { return m_polarization; }
    void SetPolarization(double polarization) { m_polarization = polarization; }
    std::string GetCustomName() const { return m_customName; }
    void SetCustomName(std::string customName) { m_customName = std::move(customName); }
    ZRMXMicrophoneType GetType() const { return m_type; }
    void SetType(ZRMXMicrophoneType type) { m_type = type; }

    // Clip guard on, low cut off, direct monitor volume 1.0, polarization 0.5
    // and type 0; gain, mutes, output volume and custom name stay.
    void LoadDefaultValues();

    // Every field but the type; doubles by value (a NaN is never equal).
    bool operator==(const ZRMXMicrophoneSettings& other) const;
    bool operator!=(const ZRMXMicrophoneSettings& other) const { return !(*this == other); }

    // The JSON form dumped with an indent of 4; empty (with an error logged)
    // when it cannot be written, e.g. for a custom name that is not UTF-8.
    std::string ToJSON() const override;
    // Ok, or ErrInvalidParameter with the record unchanged.
    ZRAVResult FromJSON(const std::string& json) override;

    friend void to_json(nlohmann::json& json, const ZRMXMicrophoneSettings& settings);
    friend void from_json(const nlohmann::json& json, ZRMXMicrophoneSettings& settings);

private:
    static ZRMXMicrophoneSettings FromJSONInternal(const nlohmann::json& json);

    double m_gain;
    bool m_mute;
    double m_outputVolume;
    bool m_outputMute;
    double m_directMonitorVolume;
    bool m_clipGuard;
    bool m_lowCut;
    double m_polarization;
    std::string m_customName;
    ZRMXMicrophoneType m_type;
};

void to_json(nlohmann::json& json, const ZRMXMicrophoneSettings& settings);
void from_json(const nlohmann::json& json, ZRMXMicrophoneSettings& settings);

} // namespace ZRMX_Settings
