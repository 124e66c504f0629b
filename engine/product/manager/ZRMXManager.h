#pragma once

// The engine's exported singleton and the program's only entry into the
// engine. It owns the settings document, the two product mixers (the local
// or monitor mix and the stream mix) and the main microphone's control
// object, and starts and stops mixing.
//
// This is the manager's first form: the settings document, the mixers, the
// main microphone, the start and stop of mixing and the switch of device
// notifications. Device observers, level polling and the configuration of
// the mixers from selectors come later.
//
// Locks: the mixer mutex before the microphone mutex, everywhere; both are
// recursive. The mixing flag is atomic and read without a lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneSettings.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXSettings.h"
#include "ZRMXSettingsTypes.h"
#include "ZonThreadMutex.h"

class ZRMXFirmwareUpdateInterface;
class ZRMXInputInterface;
class ZRMXMicrophoneInterface;
class ZRMXMixerBase;
class ZRMXOutputInterface;
class ZRAVUnit;

class MIXORA_API ZRMXManager
{
public:
    // The singleton, made on the first call (takes no lock: the host's first
    // call comes before any engine thread exists).
    static ZRMXManager* GetZRMXManager();

    ZRMXManager(const ZRMXManager&) = delete;
    ZRMXManager& operator=(const ZRMXManager&) = delete;

    // Runs a task on the host's thread (normally its GUI thread). The host
    // installs it right after Init; power and endpoint work reaches the host
    // through it. Empty until then: work offered meanwhile is dropped.
    std::function<void(std::function<void()>)> dispatcher;

    // Loads the settings (the result is only logged) and creates the two
    // mixers, "Local Mixer" and "Remote Mixer". Mixing starts later.
    ZRAVResult Init(const std::string& logFilePath);

    // Engine shutdown: the firmware updater released first (its work ends
    // before anything else stops; it calls back into the manager, so no lock
    // is held meanwhile), then mixing stopped, the settings saved and the
    // microphone device closed. Mixers and caches stay.
    void Deinit();

    // "Settings.json" in the settings folder; defaults replace a file that is
    // missing or refused.
    ZRAVResult LoadSettings();
    // -5 and the argument untouched unless the settings were loaded correctly.
    ZRAVResult GetMicrophoneSettings(ZRMX_Settings::ZRMXMicrophoneSettings& settings) const;
    bool GetNoSettingsFileAvailable() const { return m_noSettingsFile; }

    // Puts the input of the selector on the mixer of that type, sharing one
    // input unit between both mixers; a new microphone is set up.
    ZRAVResult AddInputToMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector);

    // Sets the output of the mixer; a new local output also becomes the
    // stream mixer's monitoring output.
    ZRAVResult SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector);
    // The mixer's output as a unit; -2 without one.
    ZRAVResult GetOutputForMixer(const ZRMXMixerType& type, std::shared_ptr<ZRAVUnit>* out);

    // -7 when either mixer lacks inputs or an output; otherwise starts the
    // inputs, the outputs, the local mixer, the main microphone and the
    // stream mixer, sets the mixing flag and switches level metering on.
    ZRAVResult StartMixing();
    // When mixing: level metering off, outputs and inputs stopped, the flag
    // cleared. Nothing when not mixing.
    void StopMixing();
    bool IsMixing() const { return m_mixing.load(); }

    // Switches notification firing on or off on every device observer.
    void EnableDeviceNotification(bool enable);
    bool GetLevelMeteringEnabled() const { return m_levelMetering.load(); }
    void SetLevelMeteringEnabled(bool enable);

    // The main microphone's control object; -13 without a microphone.
    ZRAVResult GetMicrophoneInterface(const ZRMX_Settings::ZRMXInputSelector& selector,
                                      std::shared_ptr<ZRMXMicrophoneInterface>* out);

    // A new updater on every call (the previous one is released); the
    // hardware id is not used.
    std::weak_ptr<ZRMXFirmwareUpdateInterface> GetFirmwareUpdater(std::string hardwareId);
    // The microphone helper of the connected microphone, also in
    // firmware-update mode.
    std::weak_ptr<ZRMXMicrophoneInterface> GetFirstDFUMicrophone();

protected:
    std::shared_ptr<ZRMXMixerBase> GetMixerForType(const ZRMXMixerType& type) const;
    // The input of the selector in either mixer (the stream mixer's match
    // wins); -13 when none holds it.
    ZRAVResult FindInput(const ZRMX_Settings::ZRMXInputSelector& selector, std::shared_ptr<ZRMXInputInterface>* out);
    ZRAVResult CreateInput(const ZRMX_Settings::ZRMXInputSelector& selector, std::shared_ptr<ZRMXInputInterface>* out);
    // The factory's unit for the selector: 1, or -13 with out unchanged.
    static ZRAVResult CreateInputStatic(const ZRMX_Settings::ZRMXInputSelector& selector,
                                        std::shared_ptr<ZRMXInputInterface>* out);
    ZRAVResult CreateOutput(const ZRMX_Settings::ZRMXOutputSelector& selector,
                            std::shared_ptr<ZRMXOutputInterface>* out);
    static ZRAVResult CreateOutputStatic(const ZRMX_Settings::ZRMXOutputSelector& selector,
                                         std::shared_ptr<ZRMXOutputInterface>* out);
    // The caller holds the mixer mutex.
    ZRAVResult _SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector,
                                 bool monitor);
    std::shared_ptr<ZRMXOutputInterface> _GetOutputForMixer(const ZRMXMixerType& type, bool monitor);
    // The caller holds the mixer mutex.
    ZRAVResult _AddInputToMixer(const ZRMXMixerType& type, ZRMX_Settings::ZRMXInputSelector selector);

private:
    ZRMXManager();
    virtual ~ZRMXManager();

    // Type and hardware id from the selector, the saved settings applied and
    // the unit started (for a microphone unit), then Init.
    // StopMixing without its journal entry (the manager's own calls).
    void StopMixingUnjournaled();
    ZRAVResult SetupMicrophoneInterface(std::shared_ptr<ZRMXMicrophoneInterface> microphone,
                                        ZRMX_Settings::ZRMXInputSelector selector);

    static ZRMXManager* gZRMXManager;

    ZRMX_Settings::ZRMXSettings m_settings;
    bool m_noSettingsFile = true;
    std::string m_settingsFilePath;
    mutable CZonThreadMutex m_mixerMutex;
    std::map<ZRMXMixerType, std::shared_ptr<ZRMXMixerBase>> m_mixers;
    std::atomic<bool> m_mixing{false};
    mutable CZonThreadMutex m_microphoneMutex;
    std::shared_ptr<ZRMXMicrophoneInterface> m_microphoneInterface;
    ZRMX_Settings::ZRMXInputSelector m_mainMicrophone;
    std::atomic<bool> m_deviceNotification{true};
    std::atomic<bool> m_levelMetering{false};
    ZRMXMixerType m_monitorMixerType = ZRMXMixerTypeLocal;
    int64_t m_frameCount = 1000;
    int64_t m_inputBufferMs = 20;
    int64_t m_outputBufferMs = 20;
};
