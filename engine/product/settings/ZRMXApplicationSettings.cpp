/*
 * Gives the persisted preferences their defaults, their comparison and their JSON form. ToJSON
 * goes through to_json and dumps the result strictly. FromJSON parses the text, builds a fresh
 * record with FromJSONInternal, and moves it in only when nothing threw, so a failure leaves the
 * object as it was. from_json uses the same reader, so both reading paths share the defaults.
 */
#include "ZRMXApplicationSettings.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "ZRMXConstants.h"
#include "ZRMXSettingsJSONReading.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXApplicationSettings");

namespace ZRMX_Settings
{

// These defaults match those FromJSONInternal gives for missing members.
ZRMXApplicationSettings::ZRMXApplicationSettings()
    : m_checkForUpdates(true), m_openAutomatically(true), m_dontShowAlertOnQuit(false),
      m_dontShowAlertOnLocalMicChannelUnmute(false), m_levelMeterDecayAnimationDelay(1000)
{
}

ZRMXApplicationSettings::ZRMXApplicationSettings(const ZRMXApplicationSettings& other) = default;
ZRMXApplicationSettings::ZRMXApplicationSettings(ZRMXApplicationSettings&& other) noexcept = default;
ZRMXApplicationSettings& ZRMXApplicationSettings::operator=(const ZRMXApplicationSettings& other) = default;
ZRMXApplicationSettings& ZRMXApplicationSettings::operator=(ZRMXApplicationSettings&& other) noexcept = default;
ZRMXApplicationSettings::~ZRMXApplicationSettings() = default;

bool ZRMXApplicationSettings::operator==(const ZRMXApplicationSettings& other) const
{
    return m_checkForUpdates == other.m_checkForUpdates && m_openAutomatically == other.m_openAutomatically &&
           m_updateSkipVersion == other.m_updateSkipVersion && m_dontShowAlertOnQuit == other.m_dontShowAlertOnQuit &&
           m_dontShowAlertOnLocalMicChannelUnmute == other.m_dontShowAlertOnLocalMicChannelUnmute &&
           m_levelMeterDecayAnimationDelay == other.m_levelMeterDecayAnimationDelay;
}

std::string ZRMXApplicationSettings::ToJSON() const
{
    try
    {
        const nlohmann::json json = *this;
        // With the strict handler, a string that is not valid UTF-8 throws here; the catch below
        // turns that into an empty result.
        return json.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXApplicationSettings::ToJSON", "%s", error.what());
    }
    return std::string();
}

ZRAVResult ZRMXApplicationSettings::FromJSON(const std::string& text)
{
    ZRAVResult result = ZRAVResult::ErrInvalidParameter;
    try
    {
        // Reading into a temporary first means an exception while parsing or reading leaves *this
        // untouched.
        ZRMXApplicationSettings read = FromJSONInternal(JSONReading::ParseText(text));
        *this = std::move(read);
        // Only exceptions of the JSON library are caught below; any other exception leaves the
        // method.
        result = ZRAVResult::Ok;
    }
    catch (const nlohmann::json::exception& error)
    {
        ZON_ERR("ZRMX_Settings::ZRMXApplicationSettings::FromJSON", "%s", error.what());
    }
    return result;
}

ZRMXApplicationSettings ZRMXApplicationSettings::FromJSONInternal(const nlohmann::json& json)
{
    using namespace JSONReading;
    // Each field is then set from the JSON or its default, so the result never keeps values from
    // the record being read into.
    ZRMXApplicationSettings settings;
    settings.m_checkForUpdates = OptionalBoolean(json, kZRMXKeyApplicationCheckForUpdate, true);
    settings.m_openAutomatically = OptionalBoolean(json, kZRMXKeyApplicationAutoOpenLogin, true);
    settings.m_dontShowAlertOnQuit = OptionalBoolean(json, kZRMXKeyApplicationDontShowAlertOnQuit, false);
    settings.m_dontShowAlertOnLocalMicChannelUnmute =
        OptionalBoolean(json, kZRMXKeyApplicationDontShowAlertOnLocalMicChannelUnmute, false);
    settings.m_updateSkipVersion = OptionalString(json, kZRMXKeyApplicationUpdateSkipVersion, "");
    // Written unsigned, read back as a signed 32-bit number.
    settings.m_levelMeterDecayAnimationDelay =
        static_cast<uint32_t>(OptionalInt32(json, kZRMXKeyApplicationLevelMeterDecayAnimationDelay, 1000));
    settings.m_localizationLanguage = OptionalString(json, kZRMXKeyApplicationLocalizationLanguage, "");
    return settings;
}

void to_json(nlohmann::json& json, const ZRMXApplicationSettings& settings)
{
    // Reset to an empty object first, so members already in json do not survive beside the
    // settings.
    json = nlohmann::json::object();
    json[kZRMXKeyApplicationCheckForUpdate] = settings.m_checkForUpdates;
    json[kZRMXKeyApplicationAutoOpenLogin] = settings.m_openAutomatically;
    json[kZRMXKeyApplicationDontShowAlertOnQuit] = settings.m_dontShowAlertOnQuit;
    json[kZRMXKeyApplicationDontShowAlertOnLocalMicChannelUnmute] = settings.m_dontShowAlertOnLocalMicChannelUnmute;
    json[kZRMXKeyApplicationUpdateSkipVersion] = settings.m_updateSkipVersion;
    json[kZRMXKeyApplicationLevelMeterDecayAnimationDelay] = settings.m_levelMeterDecayAnimationDelay;
    json[kZRMXKeyApplicationLocalizationLanguage] = settings.m_localizationLanguage;
}

void from_json(const nlohmann::json& json, ZRMXApplicationSettings& settings)
{
    // Every field, the language included, is replaced with what the JSON holds or its default.
    settings = ZRMXApplicationSettings::FromJSONInternal(json);
}

} // namespace ZRMX_Settings
