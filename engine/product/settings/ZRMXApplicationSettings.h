#pragma once

// The program's persisted preferences. A value record that crosses the
// library boundary by value.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "MixoraExport.h"
#include "ZRAVJSONSerializationInterface.h"
#include "ZRAVResult.h"

namespace ZRMX_Settings
{

// Final: the destructor is not virtual, so nothing may derive from it.
class MIXORA_API ZRMXApplicationSettings final : public ZRAVJSONSerializationInterface
{
public:
    // Check for updates and open automatically on, both alerts shown, no
    // skipped version, a decay delay of 1000 and no chosen language.
    ZRMXApplicationSettings();
    ZRMXApplicationSettings(const ZRMXApplicationSettings& other);
    ZRMXApplicationSettings(ZRMXApplicationSettings&& other) noexcept;
    ZRMXApplicationSettings& operator=(const ZRMXApplicationSettings& other);
    ZRMXApplicationSettings& operator=(ZRMXApplicationSettings&& other) noexcept;
    ~ZRMXApplicationSettings();

    bool GetCheckForUpdates() const { return m_checkForUpdates; }
    void SetCheckForUpdates(bool check) { m_checkForUpdates = check; }
    bool GetOpenAutomatically() const { return m_openAutomatically; }
    void SetOpenAutomatically(bool open) { m_openAutomatically = open; }
    bool GetDontShowAlertOnQuit() const { return m_dontShowAlertOnQuit; }
    void SetDontShowAlertOnQuit(bool dontShow) { m_dontShowAlertOnQuit = dontShow; }
    bool GetDontShowAlertOnLocalMicChannelUnmute() const { return m_dontShowAlertOnLocalMicChannelUnmute; }
    void SetDontShowAlertOnLocalMicChannelUnmute(bool dontShow) { m_dontShowAlertOnLocalMicChannelUnmute = dontShow; }
    std::string GetUpdateSkipVersion() const { return m_updateSkipVersion; }
    void SetUpdateSkipVersion(std::string version) { m_updateSkipVersion = std::move(version); }
    // Empties the skipped version.
    void ResetSkipVersion() { m_updateSkipVersion.clear(); }
    uint32_t GetLevelMeterDecayAnimationDelay() const { return m_levelMeterDecayAnimationDelay; }
    void SetLevelMeterDecayAnimationDelay(uint32_t delay) { m_levelMeterDecayAnimationDelay = delay; }
    // Empty when the user chose no language.
    std::string GetLocalizationLanguage() const { return m_localizationLanguage; }
    void SetLocalizationLanguage(std::string language) { m_localizationLanguage = std::move(language); }

    // Fixed values for the program's update check; no field behind them.
    bool GetDebugAlwaysUpdateVersion() const { return false; }
    std::string GetDebugReleaseNotesLocalPath() const { return std::string(); }
    // Minutes between two update checks.
    int32_t GetDebugSetTimeForSWUpdateCheck() const { return 1440; }

    // Every field but the localization language.
    bool operator==(const ZRMXApplicationSettings& other) const;
    bool operator!=(const ZRMXApplicationSettings& other) const { return !(*this == other); }

    // The JSON form dumped with an indent of 4; empty (with an error logged)
    // when it cannot be written, e.g. for a text that is not UTF-8.
    std::string ToJSON() const override;
    // Every member is optional, so any JSON text reads (missing and
    // mistyped members take their defaults); ErrInvalidParameter with the
    // record unchanged only for a text that is not JSON.
    ZRAVResult FromJSON(const std::string& json) override;

    friend void to_json(nlohmann::json& json, const ZRMXApplicationSettings& settings);
    friend void from_json(const nlohmann::json& json, ZRMXApplicationSettings& settings);

private:
    static ZRMXApplicationSettings FromJSONInternal(const nlohmann::json& json);

    bool m_checkForUpdates;
    bool m_openAutomatically;
    bool m_dontShowAlertOnQuit;
    bool m_dontShowAlertOnLocalMicChannelUnmute;
    std::string m_updateSkipVersion;
    uint32_t m_levelMeterDecayAnimationDelay;
    std::string m_localizationLanguage;
};

void to_json(nlohmann::json& json, const ZRMXApplicationSettings& settings);
void from_json(const nlohmann::json& json, ZRMXApplicationSettings& settings);

} // namespace ZRMX_Settings
