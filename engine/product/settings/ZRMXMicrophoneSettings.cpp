// mixora: no-unity-build
// (its form keys and range helper share names with the other selectors')
#include "ZRMXMicrophoneSettings.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "ZRMXConstants.h"
#include "ZRMXSettingsJSONReading.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMicrophoneSettings");

namespace ZRMX_Settings
{
namespace
{

// The form uses the microphone's property keys, plus its type.
const std::string kKeyType = "Microphone Type";

// A ratio of 0 to 1 as read, limited to that range (NaN: the fallback); a
// changed value is logged once, with the key.
double Limited(const std::string& key, double value, double fallback)
{
    // A working copy is limited in place, so value still holds the number as read for the warning.
    double limited = value;
    if (JSONReading::LimitToRange(limited, 0.0, 1.0, fallback))
        ZON_WRN("ZRMX_Settings::ZRMXMicrophoneSettings::FromJSON", "\"%s\" of %g is out of range, read as %g",
                key.c_str(), value, limited);
    return limited;
}

} // namespace

// This differs from LoadDefaultValues: here clip guard is off and the direct monitor volume and
// polarization are 0.
ZRMXMicrophoneSettings::ZRMXMicrophoneSettings()
    : m_gain(0.0), m_mute(false), m_outputVolume(0.0), m_outputMute(false), m_directMonitorVolume(0.0),
      m_clipGuard(false), m_lowCut(false), m_polarization(0.0), m_type(ZRMXMicrophoneTypeNone)
{
}

// Each defaulted member copies, moves or destroys every field member by member.
ZRMXMicrophoneSettings::ZRMXMicrophoneSettings(const ZRMXMicrophoneSettings& other) = default;
ZRMXMicrophoneSettings::ZRMXMicrophoneSettings(ZRMXMicrophoneSettings&& other) noexcept = default;
ZRMXMicrophoneSettings& ZRMXMicrophoneSettings::operator=(const ZRMXMicrophoneSettings& other) = default;
ZRMXMicrophoneSettings& ZRMXMicrophoneSettings::operator=(ZRMXMicrophoneSettings&& other) noexcept = default;
ZRMXMicrophoneSettings::~ZRMXMicrophoneSettings() = default;

void ZRMXMicrophoneSettings::LoadDefaultValues()
{
    m_clipGuard = true;
    m_lowCut = false;
    m_directMonitorVolume = 1.0;
    m_polarization = 0.5;
    // The type is reset too, although operator== ignores it.
    m_type = ZRMXMicrophoneTypeNone;
}

// Doubles are compared exactly, so gains of 0.5 and 0.50000001 make two records unequal.
bool ZRMXMicrophoneSettings::operator==(const ZRMXMicrophoneSettings& other) const
{
    return m_gain == other.m_gain && m_mute == other.m_mute && m_outputVolume == other.m_outputVolume &&
           m_outputMute == other.m_outputMute && m_directMonitorVolume == other.m_directMonitorVolume &&
           m_clipGuard == other.m_clipGuard && m_lowCut == other.m_lowCut &&
           m_polarization == other.m_polarization && m_customName == other.m_customName;
}

std::string ZRMXMicrophoneSettings::ToJSON() const
{
    try
    {
        const nlohmann::json json = *this;
        // With the strict error handler, dump throws on text that is not valid UTF-8 instead of
        // replacing it; the catch below turns that into an empty string.
        return json.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXMicrophoneSettings::ToJSON", "%s", error.what());
    }
    return std::string();
}

ZRAVResult ZRMXMicrophoneSettings::FromJSON(const std::string& text)
{
    // The result starts as the error, so it stays the error if anything in the try block throws.
    ZRAVResult result = ZRAVResult::ErrInvalidParameter;
    try
    {
        // The text is read into a temporary first, and *this is assigned only after the whole read
        // has succeeded.
        ZRMXMicrophoneSettings read = FromJSONInternal(JSONReading::ParseText(text));
        *this = std::move(read);
        result = ZRAVResult::Ok;
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXMicrophoneSettings::FromJSON", "%s", error.what());
    }
    return result;
}

// Seven keys are read with the Require readers and three with Optional readers and fallbacks; a
// record written by to_json holds all ten.
ZRMXMicrophoneSettings ZRMXMicrophoneSettings::FromJSONInternal(const nlohmann::json& json)
{
    using namespace JSONReading;
    ZRMXMicrophoneSettings settings;
    // Ratios of 0 to 1; NaN reads as the value of a fresh record, or of
    // LoadDefaultValues for the two settings it gives.
    settings.m_gain = Limited(kZRMXKeyMicrophoneGain, RequireNumber(json, kZRMXKeyMicrophoneGain), 0.0);
    settings.m_outputVolume =
        Limited(kZRMXKeyMicrophoneOutputVolume, RequireNumber(json, kZRMXKeyMicrophoneOutputVolume), 0.0);
    settings.m_directMonitorVolume =
        Limited(kZRMXKeyMicrophoneDirectMonitorVolume, RequireNumber(json, kZRMXKeyMicrophoneDirectMonitorVolume), 1.0);
    settings.m_clipGuard = RequireBoolean(json, kZRMXKeyMicrophoneClipGuard);
    settings.m_lowCut = RequireBoolean(json, kZRMXKeyMicrophoneLowCut);
    settings.m_polarization =
        Limited(kZRMXKeyMicrophonePolarization, RequireNumber(json, kZRMXKeyMicrophonePolarization), 0.5);
    settings.m_type = static_cast<ZRMXMicrophoneType>(RequireInt32(json, kKeyType));
    // An absent mute, output mute or custom name reads as false, false or empty.
    settings.m_mute = OptionalBoolean(json, kZRMXKeyMicrophoneMute, false);
    settings.m_outputMute = OptionalBoolean(json, kZRMXKeyMicrophoneOutputMute, false);
    settings.m_customName = OptionalString(json, kZRMXKeyMicrophoneCustomName, "");
    return settings;
}

// All ten keys are written, including an empty custom name, so the form reads back through
// FromJSONInternal with every required key present.
void to_json(nlohmann::json& json, const ZRMXMicrophoneSettings& settings)
{
    // The target is reset to an empty object, so nothing it held before survives.
    json = nlohmann::json::object();
    json[kZRMXKeyMicrophoneGain] = settings.m_gain;
    json[kZRMXKeyMicrophoneMute] = settings.m_mute;
    json[kZRMXKeyMicrophoneOutputVolume] = settings.m_outputVolume;
    json[kZRMXKeyMicrophoneOutputMute] = settings.m_outputMute;
    json[kZRMXKeyMicrophoneDirectMonitorVolume] = settings.m_directMonitorVolume;
    json[kZRMXKeyMicrophoneClipGuard] = settings.m_clipGuard;
    json[kZRMXKeyMicrophoneLowCut] = settings.m_lowCut;
    json[kZRMXKeyMicrophonePolarization] = settings.m_polarization;
    json[kZRMXKeyMicrophoneCustomName] = settings.m_customName;
    json[kKeyType] = static_cast<int32_t>(settings.m_type);
}

void from_json(const nlohmann::json& json, ZRMXMicrophoneSettings& settings)
{
    // The whole record is replaced; no field keeps its earlier value.
    settings = ZRMXMicrophoneSettings::FromJSONInternal(json);
}

} // namespace ZRMX_Settings
