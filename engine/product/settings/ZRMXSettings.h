#pragma once

// The engine's settings document: the mixer configuration, the microphone
// settings and the application settings, read from and written to
// "Settings.json", validated, and built from the devices present when no
// usable file exists. The engine manager owns the one instance and decides
// when to load, reset, build defaults and save.
//
// The document has no lock: one thread uses it at a time.

#include <cstdint>
#include <string>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneSettings.h"
#include "ZRMXMixerConfiguration.h"
#include "ZRMXSettingsTypes.h"

struct stat;

namespace ZRMX_Settings
{

class MIXORA_API ZRMXSettings
{
public:
    ZRMXSettings();
    ZRMXSettings(const ZRMXSettings& other);
    ZRMXSettings(ZRMXSettings&& other) noexcept;
    ZRMXSettings& operator=(const ZRMXSettings& other);
    ZRMXSettings& operator=(ZRMXSettings&& other) noexcept;
    ~ZRMXSettings();

    // Reads the file (a UTF-8 path). Ok only when the settings read are
    // valid; then the document counts as loaded correctly. -100 when the
    // file cannot be opened, -9 when it is not JSON or of a newer version,
    // -8 when a part is missing or unusable, -7 when the lists are invalid.
    // A failure may leave the parts read so far.
    ZRAVResult LoadSettings(const std::string& path);
    // Writes the file: 4 when saving is not allowed, -7 before a correct
    // load or with invalid settings, -100 when the text or the file cannot
    // be written. The file is replaced only by a completely written one; a
    // file whose load failed is kept as "<file>.bak" by the save that
    // replaces it.
    ZRAVResult SaveSettings(const std::string& path);
    // The mixer configuration's ValidateInputs, logged.
    ZRAVResult Validate();
    // Default microphone, application and mixer settings; the buffer sizes,
    // the version and the flags stay.
    void ResetSettings();
    // Defaults from the devices present: the headphone and stream outputs
    // and the one microphone. -13 when one of them is missing, -7 for more
    // than one microphone.
    ZRAVResult LoadDefaultSettings();
    // Copies every field of other, flags included; answers false.
    bool UpdateSettings(const ZRMXSettings& other);

    bool isLoadedCorrectly() const { return m_loadedCorrectly; }
    void setSaveSettingsAllowed(bool allowed) { m_saveAllowed = allowed; }

    ZRMXMixerConfiguration GetMixerConfiguration() const { return m_mixerConfiguration; }
    void SetMixerConfiguration(ZRMXMixerConfiguration configuration) { m_mixerConfiguration = std::move(configuration); }
    ZRMXMicrophoneSettings GetMicrophoneSettings() const { return m_microphoneSettings; }
    void SetMicrophoneSettings(ZRMXMicrophoneSettings settings) { m_microphoneSettings = std::move(settings); }
    ZRMXApplicationSettings GetApplicationSettings() const { return m_applicationSettings; }
    void SetApplicationSettings(const ZRMXApplicationSettings& settings) { m_applicationSettings = settings; }

    // Linked off with no delta; in the local mix muted at gain 0.5, in the
    // stream mix unmuted at gain 1.0; other mixer types change nothing more.
    static void LoadDefaultMicrophoneSettings(ZRMXInputSelector& selector, ZRMXMixerType mixerType);

protected:
    // True below version 2.
    bool CanImportSettingsFromFileWithVersion(int32_t version);
    ZRAVResult LoadDefaultOutputs();
    ZRAVResult LoadDefaultMicrophoneSettings();
    // Puts the driver's default channels on both lists.
    ZRAVResult LoadDefaultVirtualDeviceSettings();

private:
    // Which file a failed load found, so that the save replacing that very
    // file keeps it.
    struct RefusedFile
    {
        std::string path; // the local file-system path
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modifiedNs = 0;
    };

    static RefusedFile Identity(const std::string& path, const struct stat& record);
    ZRAVResult WriteSettingsFile(const std::string& path, const std::string& text);

    int32_t m_version;
    ZRMXMixerConfiguration m_mixerConfiguration;
    ZRMXMicrophoneSettings m_microphoneSettings;
    ZRMXApplicationSettings m_applicationSettings;
    bool m_loadedCorrectly;
    bool m_saveAllowed;
    RefusedFile m_refusedFile;
};

// The settings folder: the user's roaming application data folder joined
// with "Tervane" and "Mixora" (UTF-8); with create, missing folders are
// made (whether that worked is not reported). Empty when the application
// data folder is unknown.
MIXORA_API std::string GetSettingsFolderPath(bool create);

} // namespace ZRMX_Settings
