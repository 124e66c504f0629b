#pragma once

// The engine's exported singleton and the program's only entry into the
// engine. It owns the settings document, the two product mixers (the local
// or monitor mix and the stream mix), the device and power-state observers,
// the main microphone's cache and control object, the one-thread "levels"
// queue that polls the driver's meters, and the mixing parameters.
//
// Threads that enter it: the host's main thread (every operation), the
// "levels" worker (level loop), the device observers' notification threads
// (device delegate), the power observer's thread (power delegate, which only
// forwards to `dispatcher`) and the firmware-update thread (StopMixing,
// StartMixing, EnableDeviceNotification).
//
// Locks: the mixer mutex before the microphone mutex, everywhere; both are
// recursive. A name with a leading underscore expects its caller to hold the
// mixer mutex. The microphone mutex also guards the device-observer list;
// the observers are attached, detached and released without the manager's
// locks (their notifications take the microphone mutex under locks of their
// own). The mixing, metering and power flags are atomic and read without a
// lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KVObserverDelegate.h"
#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneSettings.h"
#include "ZRMXMixerConfiguration.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXSettings.h"
#include "ZRMXSettingsTypes.h"
#include "ZonThreadMutex.h"

class KVObserver;
class ZRAVUnit;
class ZRMXDeviceObserverBase;
class ZRMXFirmwareUpdateInterface;
class ZRMXInputInterface;
class ZRMXMicrophoneInterface;
class ZRMXMixerBase;
class ZRMXMixerNodeBase;
class ZRMXOutputInterface;
class ZRMXPowerStateObserverBase;

class MIXORA_API ZRMXManager
{
public:
    // Argument of ConfigureMixer; the engine treats every value alike.
    enum ReconfigurationIntent : int32_t
    {
        MixerLayout = 0,
        InputSelector = 1,
        OutputSelector = 2,
    };

    // The host installs it right after Init; the engine hands it the work
    // that must run on the host's thread (power suspend and resume, the
    // notifications of other audio endpoints).
    std::function<void(std::function<void()>)> dispatcher;

    // The singleton, made on the first call (takes no lock: the host's first
    // call comes before any engine thread exists). Never destroyed.
    static ZRMXManager* GetZRMXManager();

    ZRMXManager(const ZRMXManager&) = delete;
    ZRMXManager& operator=(const ZRMXManager&) = delete;

    // Engine start-up: log file, application names, framework manager, COM,
    // device observers, settings, delegates, power observer and both mixers.
    // Mixing starts with the host's first ConfigureMixer.
    ZRAVResult Init(const std::string& logFilePath);
    // Engine shutdown: a running firmware update is waited for (its thread
    // joined), then mixing stopped, settings saved, device observers
    // released, the microphone device closed, COM released. Mixers, power
    // observer, caches and the level queue stay. The caller holds none of
    // the manager's locks.
    void Deinit();

    // --- settings (host's main thread; no lock) ---
    ZRAVResult LoadSettings();
    ZRAVResult ResetSettings();
    ZRAVResult SetAndSaveSettings(ZRMX_Settings::ZRMXMicrophoneSettings microphoneSettings,
                                  ZRMX_Settings::ZRMXApplicationSettings applicationSettings);
    void SetApplicationSettings(ZRMX_Settings::ZRMXApplicationSettings settings);
    ZRAVResult GetApplicationSettings(ZRMX_Settings::ZRMXApplicationSettings& settings) const;
    // -5 and the argument untouched unless the settings were loaded correctly.
    ZRAVResult GetMicrophoneSettings(ZRMX_Settings::ZRMXMicrophoneSettings& settings) const;
    ZRAVResult GetMixerConfigurationSettings(ZRMX_Settings::ZRMXMixerConfiguration& configuration) const;
    // The stored buffer sizes are kept; nothing is saved or applied.
    void SetMixerConfigurationSettings(ZRMX_Settings::ZRMXMixerConfiguration configuration);
    void setSaveSettingsAllowed(bool allowed);
    bool GetNoSettingsFileAvailable() const;
    bool IsMixing() const;
    bool ChangedAppAudioEndpointIsInUse() const;

    // --- mixer configuration and mixing control ---
    // Marks every input stale, runs the callback without the lock, drops
    // what it did not set again, places the nodes and starts mixing.
    ZRAVResult ConfigureMixer(ReconfigurationIntent intent, std::function<void()> callback);
    // -7 while mixing; else the input on every mixer.
    ZRAVResult AddInput(const ZRMX_Settings::ZRMXInputSelector& selector);
    ZRAVResult AddInputToMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector);
    ZRAVResult SetInputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector,
                               unsigned index);
    // A new local output also becomes the stream mixer's monitoring output.
    ZRAVResult SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector);
    ZRAVResult GetOutputForMixer(const ZRMXMixerType& type, std::shared_ptr<ZRAVUnit>* out);
    ZRAVResult GetMixerNode(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector,
                            std::shared_ptr<ZRMXMixerNodeBase>* out);
    // A number that changes whenever the mixers' nodes or outputs change (a
    // node placed, freed or given another input; an output set or released;
    // new mixers). A node from GetMixerNode or an output from
    // GetOutputForMixer that was looked up after reading the number is the
    // one that the same lookup finds for as long as the number stays the
    // same. No lock.
    uint64_t GetMixerLayoutRevision() const;
    ZRAVResult SetAudioBufferFrameCountOnAllMixers(int frameCount);
    void SetMonitorMixerType(const ZRMXMixerType& type);
    ZRMXMixerType GetMonitorMixerType() const;
    ZRAVResult StartMixing();
    void StopMixing();
    ZRAVResult StopMixingOnInput(const ZRMX_Settings::ZRMXInputSelector& selector, bool erase);

    // --- inputs, outputs, main microphone and device queries ---
    std::vector<ZRMX_Settings::ZRMXInputSelector> GetAvailableInputs(ZRMX_Settings::ZRMXInputType type);
    std::vector<ZRMX_Settings::ZRMXOutputSelector> GetAvailableOutputs(
        const ZRMX_Settings::ZRMXOutputType& type, const ZRMX_Settings::ZRMXOutputTerminalType& terminalType);
    std::vector<ZRMX_Settings::ZRMXOutputSelector> GetAvailableOutputs(ZRMX_Settings::ZRMXOutputType type,
                                                                       std::string deviceName);
    ZRMX_Settings::ZRMXInputSelector GetMainMicrophoneInput();
    ZRMX_Settings::ZRMXOutputSelector GetMainMicrophoneOutput();
    // The main microphone's control object (the selector plays no part);
    // -13 without a microphone.
    ZRAVResult GetMicrophoneInterface(const ZRMX_Settings::ZRMXInputSelector& selector,
                                      std::shared_ptr<ZRMXMicrophoneInterface>* out);
    void UpdateMicSettingsByOS(ZRMX_Settings::ZRMXMicrophoneSettings& settings);
    void UpdateMicSettingsByOS(ZRMX_Settings::ZRMXSettings& settings);
    bool IsMicrophoneConnected();
    bool IsDFUMicrophoneConnected();
    bool IsVirtualDeviceInitialized(std::string deviceName);
    bool NeedsAdminPrivileges();
    ZRAVResult GetFirmwarePath(ZRMXMicrophoneType type, std::string& path);
    // A new updater on every call; the hardware id is not used.
    std::weak_ptr<ZRMXFirmwareUpdateInterface> GetFirmwareUpdater(std::string hardwareId);
    std::weak_ptr<ZRMXMicrophoneInterface> GetFirstDFUMicrophone();
    ZRAVResult GetCurrentSampleRate(unsigned& rate);
    ZRAVResult SetSampleRate(unsigned rate);
    ZRAVResult GetSupportedSamplerates(std::vector<unsigned>& rates);

    // --- level polling and device notifications ---
    // -7 while not mixing; enabling queues one level loop on "levels".
    ZRAVResult SetLevelMeteringEnabled(bool enabled);
    bool GetLevelMeteringEnabled() const;
    void AttachDeviceChangeObserver(KVObserver* observer, ZRMXDeviceNotification kind);
    void DetachDeviceChangeObserver(KVObserver* observer);
    void EnableDeviceNotification(bool enabled);

    // --- self-test: microphone, headphones and stream endpoint, then start ---
    ZRAVResult RunMixerTests2();

protected:
    ZRAVResult _ConfigureMixer_MixerLayout(std::function<void()> callback);
    ZRAVResult _ConfigureMixer_SelectorChange(std::function<void()> callback);
    ZRAVResult _AddInputToMixer(const ZRMXMixerType& type, ZRMX_Settings::ZRMXInputSelector selector);
    // The input of the selector in either mixer (the stream mixer's match
    // wins); -13 when none holds it.
    ZRAVResult FindInput(const ZRMX_Settings::ZRMXInputSelector& selector, std::shared_ptr<ZRMXInputInterface>* out);
    ZRAVResult CreateInput(const ZRMX_Settings::ZRMXInputSelector& selector, std::shared_ptr<ZRMXInputInterface>* out);
    static ZRAVResult CreateInputStatic(const ZRMX_Settings::ZRMXInputSelector& selector,
                                        std::shared_ptr<ZRMXInputInterface>* out);
    ZRAVResult CreateOutput(const ZRMX_Settings::ZRMXOutputSelector& selector,
                            std::shared_ptr<ZRMXOutputInterface>* out);
    static ZRAVResult CreateOutputStatic(const ZRMX_Settings::ZRMXOutputSelector& selector,
                                         std::shared_ptr<ZRMXOutputInterface>* out);
    ZRAVResult _SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector,
                                 bool monitor);
    std::shared_ptr<ZRMXOutputInterface> _GetOutputForMixer(const ZRMXMixerType& type, bool monitor);
    std::shared_ptr<ZRMXMixerBase> GetMixerForType(const ZRMXMixerType& type) const;
    std::vector<std::shared_ptr<ZRMXMixerNodeBase>> GetMixerNodes(const ZRMXMixerType& type);
    ZRAVResult GetMixerConfiguration(ZRMX_Settings::ZRMXMixerConfiguration& configuration);
    void UpdateMainMicrophoneCache();

private:
    struct MixingState;
    // The engine's tests look at the mixers' units and refresh the cache.
    friend class ZRMXManagerTestAccess;

    ZRMXManager();
    virtual ~ZRMXManager();

    ZRAVResult SetupMicrophoneInterface(std::shared_ptr<ZRMXMicrophoneInterface> microphone,
                                        ZRMX_Settings::ZRMXInputSelector selector);
    // A copy of the device-observer list, taken under the microphone mutex.
    std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> DeviceObservers() const;
    // StopMixing without its journal entry (the manager's own calls).
    void StopMixingUnjournaled();
    ZRAVResult StartMixingUnjournaled();
    void LevelLoop();
    void OnDeviceNotification(const ZRAVPropertyKVPair& pair);
    void OnPowerNotification(const ZRAVPropertyKVPair& pair);
    void RunPowerTask(const ZRAVPropertyKVPair& pair);
    // Lowers the metering flag and waits for a level pass in progress; run
    // once at process exit, before static destruction.
    void ShutDownLevelLoop();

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
    // Guarded by the microphone mutex.
    std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> m_deviceObservers;
    KVObserverDelegate m_deviceDelegate;
    std::shared_ptr<ZRMXPowerStateObserverBase> m_powerObserver;
    KVObserverDelegate m_powerDelegate;
    std::atomic<bool> m_power{true};
    MixingState* m_state;
};
