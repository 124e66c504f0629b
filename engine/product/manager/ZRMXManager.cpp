/*
 * Runs the engine's two mixers, local and stream. It loads and saves the settings document, builds
 * units through the factory, starts and stops every audio unit, tracks the main microphone and
 * polls levels on a background queue. m_mixerMutex guards the mixers map and its units;
 * m_microphoneMutex guards the main-microphone cache and the device observer list; where both are
 * needed, the mixer lock is taken first. The mixers exist only after Init; Deinit joins firmware
 * updates and releases observers outside the locks, because their callbacks take those locks.
 * m_mixing and m_power are atomics read without a lock, and StartMixing and StopMixing journal the
 * call before running their Unjournaled twins, which internal paths call directly.
 */
#include "ZRMXManager.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "CZonScopeTrace.h"
#include "WinCom.h"
#include "ZRAVConstants.h"
#include "ZRAVEngineSettings.h"
#include "ZRAVManager.h"
#include "ZRAVObject.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVTimestamp.h"
#include "ZRAVUnit.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXConstants.h"
#include "ZRMXFactory.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXInputInterface.h"
#include "ZRMXManagerJournal.h"
#include "ZRMXManagerParts.h"
#include "ZRMXMicrophoneBase.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXMixerBase.h"
#include "ZRMXOutputBase.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXSettingsDeviceQueries.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonDispatchQueue.h"
#include "ZonFileIo.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXManager");

// The level queue and the mixing parameters. The level loop's own state
// (whether a loop task is running, its interruptible pause) lives here too.
struct ZRMXManager::MixingState
{
    // Runs the LevelLoop tasks that SetLevelMeteringEnabled dispatches.
    ZonDispatchQueue levelQueue{"levels", 1};
    // Read by LevelLoop before each pass and in its pause predicate; StopMixingUnjournaled and
    // ShutDownLevelLoop lower it first.
    std::atomic<bool> levelMetering{false};
    // StartMixingUnjournaled reapplies this to both mixers at every start, so a change made while
    // stopped takes effect at the next start.
    ZRMXMixerType monitorMixerType = ZRMXMixerTypeLocal;
    // Given to every input and output that CreateInput or CreateOutput makes;
    // SetAudioBufferFrameCountOnAllMixers replaces it.
    int64_t frameCount = 1000;
    // These defaults hold until Init reads the configuration's buffer durations;
    // SetMixerConfigurationSettings never changes them afterwards.
    int64_t inputBufferMs = 20;
    int64_t outputBufferMs = 20;

    // Guards loopsRunning and exiting and is the mutex loopWake waits with; LevelLoop releases
    // m_mixerMutex before taking it.
    std::mutex loopMutex;
    std::condition_variable loopWake;
    // Raised before a loop task is dispatched and lowered when the loop ends, so ShutDownLevelLoop
    // also waits for a loop that is queued but not yet running.
    int loopsRunning = 0;
    // Set once at process exit; it ends a loop after its current pause instead of letting it check
    // the metering flag again.
    bool exiting = false;
};

namespace
{

// Pause between level passes; 33 ms plus the pass time gives at most about 30 passes a second, and
// disabling metering cuts the pause short.
constexpr auto kLevelPassInterval = std::chrono::milliseconds(33);
// How long the exit hook waits for a level pass in progress.
constexpr auto kExitWait = std::chrono::seconds(2);

// A cross-cast to the audio-unit interface; the result is null for an empty pointer or for a unit
// that does not implement the interface.
ZRMXAudioUnitInterface* AsAudioUnit(const std::shared_ptr<ZRMXInputInterface>& input)
{
    return dynamic_cast<ZRMXAudioUnitInterface*>(input.get());
}

ZRMXAudioUnitInterface* AsAudioUnit(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    return dynamic_cast<ZRMXAudioUnitInterface*>(output.get());
}

// The characters before the first "Tessel" are cut; a name without it
// becomes empty.
std::string NameFromTessel(const std::string& name)
{
    const size_t at = name.find("Tessel");
    return at == std::string::npos ? std::string() : name.substr(at);
}

// Each model shares one file with its loader variant; any other type gives null, and
// GetFirmwarePath then leaves the path as it was.
const char* FirmwareFileForType(ZRMXMicrophoneType type)
{
    switch (type)
    {
    case ZRMXMicrophoneTypeModel1:
    case ZRMXMicrophoneTypeModel1Loader:
        return "tessel_1_firmware.dfu";
    case ZRMXMicrophoneTypeModel2:
    case ZRMXMicrophoneTypeModel2Loader:
        return "tessel_3_firmware.dfu";
    case ZRMXMicrophoneTypeModel3:
    case ZRMXMicrophoneTypeModel3Loader:
        return "tessel_pro_firmware.dfu";
    default:
        return nullptr;
    }
}

// NaN fails ratio >= 0.0 and so maps to 0.0, as negatives do; 1.7 becomes 1.0 and 0.4 stays 0.4.
double Clamped(double ratio)
{
    if (!(ratio >= 0.0))
        return 0.0;
    return ratio > 1.0 ? 1.0 : ratio;
}

// The settings document's questions about the devices present, answered by
// the manager.
class ManagerDeviceQueries : public ZRMX_Settings::ZRMXSettingsDeviceQueries
{
public:
    // Holds a raw pointer to the manager and forwards each query to it unchanged.
    explicit ManagerDeviceQueries(ZRMXManager* manager) : m_manager(manager) {}

    std::vector<ZRMX_Settings::ZRMXInputSelector> GetAvailableInputs(ZRMX_Settings::ZRMXInputType type) override
    {
        return m_manager->GetAvailableInputs(type);
    }
    std::vector<ZRMX_Settings::ZRMXOutputSelector> GetAvailableOutputs(ZRMX_Settings::ZRMXOutputType type,
                                                                       std::string deviceName) override
    {
        return m_manager->GetAvailableOutputs(type, std::move(deviceName));
    }
    bool IsVirtualDeviceInitialized(std::string deviceName) override
    {
        return m_manager->IsVirtualDeviceInitialized(std::move(deviceName));
    }

private:
    ZRMXManager* m_manager;
};

} // namespace

ZRMXManager* ZRMXManager::gZRMXManager = nullptr;

ZRMXManager* ZRMXManager::GetZRMXManager()
{
    if (gZRMXManager == nullptr)
    {
        gZRMXManager = new ZRMXManager();
        // The manager and its "levels" worker are never destroyed or joined:
        // at exit the metering flag is lowered and a pass in progress is
        // awaited before static objects go.
        std::atexit([] { gZRMXManager->ShutDownLevelLoop(); });
    }
    return gZRMXManager;
}

ZRMXManager::ZRMXManager() : m_state(new MixingState())
{
}

ZRMXManager::~ZRMXManager()
{
    delete m_state;
}

void ZRMXManager::ShutDownLevelLoop()
{
    // Lowered first, so a loop that finishes its pass leaves at the next check even if it never
    // reaches the wait.
    m_state->levelMetering.store(false);
    std::unique_lock<std::mutex> hold(m_state->loopMutex);
    m_state->exiting = true;
    m_state->loopWake.notify_all();
    // Returns at once when no loop runs, and gives up after kExitWait even if a loop is still
    // inside a pass, for example one waiting for m_mixerMutex.
    m_state->loopWake.wait_for(hold, kExitWait, [this] { return m_state->loopsRunning == 0; });
}

// ---------------------------------------------------------------------------
// Start-up, shutdown and settings
// ---------------------------------------------------------------------------

ZRAVResult ZRMXManager::Init(const std::string& logFilePath)
{
    ZRAVResult result(ZRAVResult::Ok);
    // The logging commands run first, so the rest of Init already logs to the given file.
    dbgcommand(("logfile " + logFilePath).c_str());
    dbgcommand("noaddtag");
    dbgcommand("threadid");
    ZRAVEngineSettings::SetApplicationNames("Mixora", "Mixora", "Mixora");

    ZRAVManager* framework = ZRAVManager::GetZRAVManager();
    // A framework that is already initialised is reused, and result stays Ok.
    if (!framework->IsInitialized())
        result = framework->Init();
    ZRAVEngineSettings engineSettings = framework->GetEngineSettings();
    engineSettings.autoDefaultAudioSelection = false;
    framework->SetEngineSettings(engineSettings, false, false);
    // The render and capture units, the renderers and the audio filters.
    ZRAVAudioRenderers_RegisterMakers();

    // Paired with CoUninitialize at the end of Deinit.
    CoInitialize(nullptr);

    // The settings document builds its defaults from the manager's lists.
    ZRMX_Settings::SetSettingsDeviceQueries(std::make_shared<ManagerDeviceQueries>(this));

    if (result.Succeeded())
    {
        // Created on this thread; the factory requires it to be the thread whose message loop
        // delivers the window-based notifications.
        std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> observers = ZRMXManagerParts::CreateDeviceObservers();
        {
            CZonThreadMutexLock hold(m_microphoneMutex);
            // After the swap, the local holds whatever an earlier Init had installed.
            m_deviceObservers.swap(observers);
        }
        // The observers of an earlier Init go without the lock (see Deinit).
        observers.clear();
        // A failed load is logged but does not fail Init.
        LoadSettings().Log("LoadSettings");
        // The callback reaches the manager through the context pointer passed with it and uses
        // only the pair.
        m_deviceDelegate.SetCallback(
            [](void* context, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*) {
                static_cast<ZRMXManager*>(context)->OnDeviceNotification(pair);
            },
            this);
        // Attached after LoadSettings: a notification rebuilds the microphone cache, and that
        // setup reads the loaded microphone settings.
        AttachDeviceChangeObserver(&m_deviceDelegate, ZRMXDeviceNotificationVirtualDevice);
    }
    if (result.Succeeded())
    {
        // May be empty when the observer's Init fails; AttachPowerObserver receives it as it is.
        m_powerObserver = ZRMXManagerParts::CreatePowerStateObserver();
        m_powerDelegate.SetCallback(
            [](void* context, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*) {
                static_cast<ZRMXManager*>(context)->OnPowerNotification(pair);
            },
            this);
        ZRMXManagerParts::AttachPowerObserver(m_powerObserver, &m_powerDelegate);
    }
    if (result.Succeeded())
    {
        CZonThreadMutexLock hold(m_mixerMutex);
        // Both mixers exist only after a successful Init; while either is missing, most mixer
        // operations return an error.
        m_mixers[ZRMXMixerTypeLocal] = ZRMXFactory::CreateMixer("Local Mixer", ZRMXMixerTypeLocal);
        m_mixers[ZRMXMixerTypeStream] = ZRMXFactory::CreateMixer("Remote Mixer", ZRMXMixerTypeStream);
    }
    // The buffer durations come from the loaded configuration and reach only units created after
    // this point.
    m_state->monitorMixerType = ZRMXMixerTypeLocal;
    const ZRMX_Settings::ZRMXMixerConfiguration configuration = m_settings.GetMixerConfiguration();
    m_state->inputBufferMs = configuration.GetAudioBufferSizeInputMSec();
    m_state->outputBufferMs = configuration.GetAudioBufferSizeOutputMSec();
    return result;
}

void ZRMXManager::Deinit()
{
    // A running firmware update ends, and its thread is joined, before the
    // device closes and before the locks below are taken: the end of the
    // update calls back into the manager (EnableDeviceNotification,
    // StartMixing), which takes them. The download's own limits bound the
    // wait.
    ZRMXFactory::ReleaseFirmwareUpdater();
    ZRMXFactory::JoinFirmwareUpdates();
    std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> observers;
    {
        CZonThreadMutexLock holdMixers(m_mixerMutex);
        CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
        // Units are stopped while the mixers are intact, then the settings are saved; the observer
        // list is taken out under the microphone lock that guards it.
        StopMixingUnjournaled();
        m_settings.SaveSettings(m_settingsFilePath).LogError("Couldn't save mixer configuarion");
        observers.swap(m_deviceObservers);
    }
    // Released without the manager's locks: an observer's release waits for
    // a notification in progress on its own thread or window, and the
    // notification waits for the microphone lock (UpdateMainMicrophoneCache).
    observers.clear();
    // The locks are taken again in the same mixer-then-microphone order to close the device.
    CZonThreadMutexLock holdMixers(m_mixerMutex);
    CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
    ZRMXUSBAudioHelper::GetInstance().CloseDevice();
    CoUninitialize();
}

ZRAVResult ZRMXManager::LoadSettings()
{
    std::string path = ZRMX_Settings::GetSettingsFolderPath(true);
    // The folder is stored first so that a missing folder still leaves a path; SetAndSaveSettings
    // and Deinit save to whatever path is stored here.
    m_settingsFilePath = path;
    if (!ZonFileIo_IsDirectory(path))
        return ZRAVResult(ZRAVResult::ErrCouldNotOpenFile);
    path = ZonFileIo_JoinPath(path, "Settings.json");
    m_settingsFilePath = path;
    ZRAVResult result = m_settings.LoadSettings(path);
    // Any result except a file that cannot be opened, including a load that fails for another
    // reason, counts as a settings file being present.
    if (result.GetResultCode() != ZRAVResult::ErrCouldNotOpenFile)
        m_noSettingsFile = false;
    // On failure the document is rebuilt from defaults and then takes the microphone's current
    // gain and output volume.
    if (result.Failed())
    {
        m_settings.ResetSettings();
        result = m_settings.LoadDefaultSettings();
        UpdateMicSettingsByOS(m_settings);
    }
    if (result.Succeeded())
        result = m_settings.Validate();
    return result;
}

ZRAVResult ZRMXManager::ResetSettings()
{
    // Mixing stops before the channels are erased and starts again only after the defaults load
    // and validate.
    StopMixingUnjournaled();
    {
        // Inputs and remembered node settings would otherwise win over the
        // defaults at the host's next configuration pass (a reused input
        // keeps its node and the driver its old gain and mute).
        CZonThreadMutexLock hold(m_mixerMutex);
        for (const auto& entry : m_mixers)
            ZRMXManagerParts::EraseAllChannels(entry.second);
    }
    m_settings.ResetSettings();
    ZRAVResult result = m_settings.LoadDefaultSettings();
    UpdateMicSettingsByOS(m_settings);
    if (result.Succeeded())
    {
        result = m_settings.Validate();
        if (result.Succeeded())
            StartMixingUnjournaled();
    }
    return result;
}

ZRAVResult ZRMXManager::SetAndSaveSettings(ZRMX_Settings::ZRMXMicrophoneSettings microphoneSettings,
                                           ZRMX_Settings::ZRMXApplicationSettings applicationSettings)
{
    m_settings.SetApplicationSettings(applicationSettings);
    m_settings.SetMicrophoneSettings(std::move(microphoneSettings));
    ZRAVResult result = m_settings.SaveSettings(m_settingsFilePath);
    // Only an exact Ok clears the no-file flag; other success codes leave it set.
    if (result.GetResultCode() == ZRAVResult::Ok)
        m_noSettingsFile = false;
    return result;
}

void ZRMXManager::SetApplicationSettings(ZRMX_Settings::ZRMXApplicationSettings settings)
{
    m_settings.SetApplicationSettings(settings);
}

ZRAVResult ZRMXManager::GetApplicationSettings(ZRMX_Settings::ZRMXApplicationSettings& settings) const
{
    settings = m_settings.GetApplicationSettings();
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::GetMicrophoneSettings(ZRMX_Settings::ZRMXMicrophoneSettings& settings) const
{
    // Reports ErrNotInitialized until the settings load correctly; SetupMicrophoneInterface then
    // skips applying settings to the microphone.
    if (!m_settings.isLoadedCorrectly())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    settings = m_settings.GetMicrophoneSettings();
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::GetMixerConfigurationSettings(ZRMX_Settings::ZRMXMixerConfiguration& configuration) const
{
    if (!m_settings.isLoadedCorrectly())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    configuration = m_settings.GetMixerConfiguration();
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXManager::SetMixerConfigurationSettings(ZRMX_Settings::ZRMXMixerConfiguration configuration)
{
    // The stored buffer durations are kept and the caller's values for them are discarded.
    const ZRMX_Settings::ZRMXMixerConfiguration stored = m_settings.GetMixerConfiguration();
    configuration.SetAudioBufferSizeInputMSec(stored.GetAudioBufferSizeInputMSec());
    configuration.SetAudioBufferSizeOutputMSec(stored.GetAudioBufferSizeOutputMSec());
    m_settings.SetMixerConfiguration(std::move(configuration));
}

void ZRMXManager::setSaveSettingsAllowed(bool allowed)
{
    m_settings.setSaveSettingsAllowed(allowed);
}

bool ZRMXManager::GetNoSettingsFileAvailable() const
{
    return m_noSettingsFile;
}

bool ZRMXManager::IsMixing() const
{
    return m_mixing.load();
}

bool ZRMXManager::ChangedAppAudioEndpointIsInUse() const
{
    return false;
}

// ---------------------------------------------------------------------------
// Mixer configuration
// ---------------------------------------------------------------------------

ZRAVResult ZRMXManager::ConfigureMixer(ReconfigurationIntent, std::function<void()> callback)
{
    // The intent is ignored, so every reconfiguration takes the full-layout path.
    return _ConfigureMixer_MixerLayout(callback);
}

ZRAVResult ZRMXManager::_ConfigureMixer_MixerLayout(std::function<void()> callback)
{
    // An empty callback, power off or no microphone ends the call before any channel is touched.
    if (!callback)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (!m_power.load() || !ZRMXFactory::IsMicrophoneConnected())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    {
        CZonThreadMutexLock hold(m_mixerMutex);
        std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
        std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
        if (!local || !stream)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        // Channels are only marked here; whatever the callback leaves invalidated is erased after
        // it.
        ZRMXManagerParts::InvalidateChannels(local);
        ZRMXManagerParts::InvalidateChannels(stream);
    }
    // Runs without m_mixerMutex, so the callback may call methods that take it; the mixers are
    // fetched again afterwards.
    callback();
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    ZRMXManagerParts::EraseInvalidatedChannels(local);
    ZRMXManagerParts::EraseInvalidatedChannels(stream);
    ZRMXManagerParts::ConfigureMixerNodes(local);
    ZRMXManagerParts::ConfigureMixerNodes(stream);
    // Mixing restarts whether or not it was running, after the nodes have been configured for the
    // new layout.
    return StartMixingUnjournaled();
}

ZRAVResult ZRMXManager::_ConfigureMixer_SelectorChange(std::function<void()> callback)
{
    if (!callback)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    if (!m_power.load() || !ZRMXFactory::IsMicrophoneConnected())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    callback();
    // Unlike the layout path, nothing is invalidated and a running mix is left as it is.
    if (!m_mixing.load())
        return StartMixingUnjournaled();
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::AddInput(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    // Inputs are added only while mixing is stopped.
    if (m_mixing.load())
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    ZRAVResult result(ZRAVResult::Ok);
    // Stops at the first failing mixer; mixers already handled keep the input.
    for (const auto& entry : m_mixers)
    {
        result = _AddInputToMixer(entry.first, selector);
        if (result.Failed())
            break;
    }
    return result;
}

ZRAVResult ZRMXManager::AddInputToMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    return _AddInputToMixer(type, selector);
}

ZRAVResult ZRMXManager::_AddInputToMixer(const ZRMXMixerType& type, ZRMX_Settings::ZRMXInputSelector selector)
{
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRMXInputInterface> input;
    // Reuse within this mixer ends here with OkNoDataChanged, and the selector's node settings are
    // not applied again.
    if (mixer->GetInput(selector, &input, true).Succeeded())
    {
        ZON_INF("ZRMXManager::_AddInputToMixer", "Re-use input %s for mixer <%d>", selector.GetName().c_str(),
                static_cast<int>(type));
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    }
    // Shares a unit that another mixer already holds, matched by input ID; FindInput takes
    // m_mixerMutex again while the callers hold it, and leaves result at ErrNotFound when nothing
    // matches.
    ZRAVResult result = FindInput(selector, &input);
    bool newMicrophone = false;
    const bool isMicrophone = selector.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone;
    // A microphone that is in no mixer yet reuses the cached microphone unit; result is reset
    // because the ErrNotFound from FindInput would otherwise block the add.
    if (!input && isMicrophone)
    {
        CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
        input = std::dynamic_pointer_cast<ZRMXInputInterface>(m_microphoneInterface);
        newMicrophone = static_cast<bool>(input);
        if (input)
            result = ZRAVResult::Ok;
    }
    // A fresh unit is made only here; for a microphone it becomes the new cache below.
    if (!input)
    {
        result = CreateInput(selector, &input);
        newMicrophone = isMicrophone;
    }
    // Both a cached and a freshly made microphone are set up again here; a microphone found
    // through FindInput is not.
    if (input && newMicrophone)
    {
        CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
        selector.SetIsAvailable(true);
        input->SetInputSelector(selector);
        m_microphoneInterface = std::dynamic_pointer_cast<ZRMXMicrophoneInterface>(input);
        // The Init result from setup decides whether the input is added: a failed Init keeps it
        // out of the mixer but leaves it in the cache.
        result = SetupMicrophoneInterface(m_microphoneInterface, selector);
    }
    if (result.Succeeded() && input)
        mixer->AddInputWithNodeSettings(input, selector.GetMixerNodeGain(), selector.GetMixerNodeMute());
    return result;
}

ZRAVResult ZRMXManager::FindInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                  std::shared_ptr<ZRMXInputInterface>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_mixerMutex);
    out->reset();
    ZRAVResult result(ZRAVResult::ErrNotFound);
    // All mixers are searched; the break ends only one mixer's list, so a match in a later mixer
    // replaces an earlier one.
    for (const auto& entry : m_mixers)
    {
        for (const auto& input : entry.second->GetInputs())
        {
            if (input->GetInputSelector().GetInputID() == selector.GetInputID())
            {
                *out = input;
                result = ZRAVResult::Ok;
                break;
            }
        }
    }
    return result;
}

ZRAVResult ZRMXManager::CreateInputStatic(const ZRMX_Settings::ZRMXInputSelector& selector,
                                          std::shared_ptr<ZRMXInputInterface>* out)
{
    std::shared_ptr<ZRMXInputInterface> input = ZRMXFactory::CreateInput(selector);
    // A selector type the factory does not build gives ErrNotFound and leaves out untouched.
    if (!input)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    if (out != nullptr)
        *out = input;
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::CreateInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                    std::shared_ptr<ZRMXInputInterface>* out)
{
    ZRAVResult result = CreateInputStatic(selector, out);
    if (out != nullptr)
    {
        // Units that are framework objects get the current frame count and the input buffer
        // duration; out may be null, and then the new unit is dropped.
        if (auto* object = dynamic_cast<ZRAVObject*>(out->get()))
        {
            object->SetIntProperty(kZRAVKeyAudioBufferSizeFrames, m_state->frameCount);
            object->SetIntProperty(kZRAVKeyAudioBufferSizeMs, m_state->inputBufferMs);
        }
    }
    return result;
}

ZRAVResult ZRMXManager::CreateOutputStatic(const ZRMX_Settings::ZRMXOutputSelector& selector,
                                           std::shared_ptr<ZRMXOutputInterface>* out)
{
    std::shared_ptr<ZRMXOutputInterface> output = ZRMXFactory::CreateOutput(selector);
    if (!output)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    if (out != nullptr)
        *out = output;
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::CreateOutput(const ZRMX_Settings::ZRMXOutputSelector& selector,
                                     std::shared_ptr<ZRMXOutputInterface>* out)
{
    ZRAVResult result = CreateOutputStatic(selector, out);
    if (out != nullptr)
    {
        // Same as for inputs, but with the output buffer duration.
        if (auto* object = dynamic_cast<ZRAVObject*>(out->get()))
        {
            object->SetIntProperty(kZRAVKeyAudioBufferSizeFrames, m_state->frameCount);
            object->SetIntProperty(kZRAVKeyAudioBufferSizeMs, m_state->outputBufferMs);
        }
    }
    return result;
}

ZRAVResult ZRMXManager::SetInputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector,
                                        unsigned index)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    const auto inputs = mixer->GetInputs();
    // The index refers to the mixer's current input order; with three inputs, index 3 is out of
    // range.
    if (index >= inputs.size())
        return ZRAVResult(ZRAVResult::ErrOutOfRange);
    const std::shared_ptr<ZRMXInputInterface>& input = inputs[index];
    const ZRMX_Settings::ZRMXInputSelector previous = input->GetInputSelector();
    // With the same input ID nothing changes and Ok is returned; otherwise the unit keeps its
    // place, takes the new selector, the node mapping follows, and a stopped unit is started.
    if (previous.GetInputID() != selector.GetInputID())
    {
        input->SetInputSelector(selector);
        ZRMXManagerParts::UpdateMixerNodeInput(mixer, previous, selector);
        ZRMXAudioUnitInterface* unit = AsAudioUnit(input);
        if (unit != nullptr && !unit->IsAudioUnitRunning())
            unit->AudioUnitStart(ZRAVTimestamp::Now()).LogError("input restart fail");
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    ZRAVResult result = _SetOutputOnMixer(type, selector, false);
    // A new local output also becomes the stream mixer's monitor output; a reused output
    // (OkNoDataChanged) or a failure skips that step.
    if (result.GetResultCode() == ZRAVResult::Ok && type == ZRMXMixerTypeLocal)
        result = _SetOutputOnMixer(ZRMXMixerTypeStream, selector, true);
    return result;
}

ZRAVResult ZRMXManager::_SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector,
                                          bool monitor)
{
    ZON_SCOPE_TRACE("ZRMXManager::_SetOutputOnMixer");
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRMXOutputInterface> current = mixer->GetOutput();
    // Reuse is judged against the mixer's main output, also when a monitor output is being set.
    if (current && current->GetOutputSelector().GetOutputId() == selector.GetOutputId())
    {
        ZON_INF("ZRMXManager::_SetOutputOnMixer", "Re-use output %s for mixer <%d>", selector.GetName().c_str(),
                static_cast<int>(type));
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    }
    std::shared_ptr<ZRMXOutputInterface> output;
    ZRAVResult result = CreateOutput(selector, &output);
    if (result.Succeeded())
    {
        // A failed creation leaves the mixer's current output in place.
        if (monitor)
            mixer->SetStreamMonitorOutput(output);
        else
            mixer->SetOutput(output);
    }
    return result;
}

std::shared_ptr<ZRMXOutputInterface> ZRMXManager::_GetOutputForMixer(const ZRMXMixerType& type, bool monitor)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return nullptr;
    // monitor selects the level output, otherwise the main output; this takes m_mixerMutex itself,
    // including when LevelLoop calls it while holding that lock.
    return monitor ? mixer->GetLevelOutput() : mixer->GetOutput();
}

ZRAVResult ZRMXManager::GetOutputForMixer(const ZRMXMixerType& type, std::shared_ptr<ZRAVUnit>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRMXOutputInterface> output = _GetOutputForMixer(type, false);
    // A mixer without an output reports ErrNullPointer, the same as a missing mixer.
    if (!output)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *out = std::dynamic_pointer_cast<ZRAVUnit>(output);
    return ZRAVResult(ZRAVResult::Ok);
}

std::shared_ptr<ZRMXMixerBase> ZRMXManager::GetMixerForType(const ZRMXMixerType& type) const
{
    // Takes no lock; an unknown type gives an empty pointer.
    auto found = m_mixers.find(type);
    return found != m_mixers.end() ? found->second : nullptr;
}

std::vector<std::shared_ptr<ZRMXMixerNodeBase>> ZRMXManager::GetMixerNodes(const ZRMXMixerType& type)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return {};
    return ZRMXManagerParts::GetUsedMixerNodes(mixer);
}

ZRAVResult ZRMXManager::GetMixerNode(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXInputSelector& selector,
                                     std::shared_ptr<ZRMXMixerNodeBase>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
    if (!mixer)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    // The used nodes are searched in place: the host asks for nodes often
    // (every value it sets on an input).
    bool hasUsedNodes = false;
    std::shared_ptr<ZRMXMixerNodeBase> node = ZRMXManagerParts::FindUsedMixerNode(mixer, selector, &hasUsedNodes);
    // Having no used nodes at all is reported without logging; used nodes with no match are logged
    // as an error.
    if (!hasUsedNodes)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    if (node)
    {
        *out = std::move(node);
        return ZRAVResult(ZRAVResult::Ok);
    }
    ZON_ERR("ZRMXManager::GetMixerNode", "No mixer node for <%d><%s> found", static_cast<int>(type),
            selector.GetName().c_str());
    return ZRAVResult(ZRAVResult::ErrNotFound);
}

uint64_t ZRMXManager::GetMixerLayoutRevision() const
{
    return ZRMXManagerParts::MixerLayoutRevision();
}

ZRAVResult ZRMXManager::GetMixerConfiguration(ZRMX_Settings::ZRMXMixerConfiguration& configuration)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    // Fills the caller's configuration without clearing it, so inputs are appended to any it
    // already holds, and a mixer with no output leaves that field as it was.
    if (auto output = local->GetOutput())
        configuration.SetMixerOutputLocal(output->GetOutputSelector());
    if (auto output = stream->GetOutput())
        configuration.SetMixerOutputStream(output->GetOutputSelector());
    for (const auto& node : ZRMXManagerParts::GetUsedMixerNodes(local))
        configuration.AddMixerInputLocal(ZRMXManagerParts::NodeInputSelector(node));
    for (const auto& node : ZRMXManagerParts::GetUsedMixerNodes(stream))
        configuration.AddMixerInputStream(ZRMXManagerParts::NodeInputSelector(node));
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::SetAudioBufferFrameCountOnAllMixers(int frameCount)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    // Stored before the mixers are checked, so units created later get the count even if a mixer
    // is missing.
    m_state->frameCount = frameCount;
    for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
        if (!mixer)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        mixer->SetIntProperty(kZRAVKeyAudioBufferSizeFrames, frameCount);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXManager::SetMonitorMixerType(const ZRMXMixerType& type)
{
    // Takes no lock; StartMixingUnjournaled reapplies the stored type to both mixers.
    m_state->monitorMixerType = type;
    for (const auto& entry : m_mixers)
        entry.second->EnableStreamMonitor(type == ZRMXMixerTypeStream);
}

ZRMXMixerType ZRMXManager::GetMonitorMixerType() const
{
    return m_state->monitorMixerType;
}

// ---------------------------------------------------------------------------
// Mixing control
// ---------------------------------------------------------------------------

ZRAVResult ZRMXManager::StartMixing()
{
    ZRMXManagerJournal_Record("StartMixing");
    return StartMixingUnjournaled();
}

ZRAVResult ZRMXManager::StartMixingUnjournaled()
{
    CZonThreadMutexLock hold(m_mixerMutex);
    // One timestamp is passed to every unit started below.
    const ZRAVTimestamp startTime = ZRAVTimestamp::Now();
    ZRAVResult result(ZRAVResult::Ok);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return ZRAVResult(ZRAVResult::ErrNullPointer);

    const auto localInputs = local->GetInputs();
    const auto streamInputs = stream->GetInputs();
    // Both empty-input checks run and log on their own; the output checks run only if both pass.
    if (localInputs.empty())
    {
        result = ZRAVResult::ErrInvalidState;
        result.LogError("local mixer has no inputs");
    }
    if (streamInputs.empty())
    {
        result = ZRAVResult::ErrInvalidState;
        result.LogError("stream mixer has no inputs");
    }
    if (result.Succeeded() && !local->GetOutput())
    {
        result = ZRAVResult::ErrInvalidState;
        result.LogError("local mixer has no output");
    }
    if (result.Succeeded() && !stream->GetOutput())
    {
        result = ZRAVResult::ErrInvalidState;
        result.LogError("stream mixer has no output");
    }
    if (result.Succeeded())
    {
        // Inputs of both mixers are started from one list, so a unit held by both mixers appears
        // twice.
        std::vector<std::shared_ptr<ZRMXInputInterface>> inputs(localInputs);
        inputs.insert(inputs.end(), streamInputs.begin(), streamInputs.end());
        for (const auto& input : inputs)
        {
            if (!result.Succeeded())
                break;
            ZRMXAudioUnitInterface* unit = AsAudioUnit(input);
            // An input that is not an audio unit fails the whole start; the continue leads to the
            // break at the top of the next iteration.
            if (unit == nullptr)
            {
                result = ZRAVResult::ErrInvalidState;
                result.LogError("input is no audio unit");
                continue;
            }
            result = unit->AudioUnitStart(startTime);
            if (result.Failed())
            {
                result.LogError("input start fail");
                result = ZRAVResult::Ok;
            }
        }
    }
    if (result.Succeeded())
    {
        // Start order: local output, stream output, level output, local mixer, main microphone,
        // stream mixer; each step runs only while every earlier one succeeded.
        if (ZRMXAudioUnitInterface* unit = AsAudioUnit(local->GetOutput()))
            result = unit->AudioUnitStart(startTime);
    }
    if (result.Succeeded())
    {
        if (ZRMXAudioUnitInterface* unit = AsAudioUnit(stream->GetOutput()))
            result = unit->AudioUnitStart(startTime);
        std::shared_ptr<ZRMXOutputInterface> levelOutput = stream->GetLevelOutput();
        if (result.Succeeded() && levelOutput)
        {
            if (ZRMXAudioUnitInterface* unit = AsAudioUnit(levelOutput))
                result = unit->AudioUnitStart(startTime);
            // The level output copies the stream output's level; the checks above made sure the
            // stream output exists.
            levelOutput->SetOutputLevel(stream->GetOutput()->GetOutputLevel());
        }
    }
    if (result.Succeeded())
        result = local->AudioUnitStart(startTime);
    if (result.Succeeded())
    {
        std::shared_ptr<ZRMXMicrophoneInterface> microphone;
        // No main microphone fails the start, but the microphone unit's own start result is
        // ignored.
        result = GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone);
        if (result.Succeeded())
        {
            if (auto* unit = dynamic_cast<ZRMXAudioUnitInterface*>(microphone.get()))
                unit->AudioUnitStart(startTime);
        }
    }
    if (result.Succeeded())
        result = stream->AudioUnitStart(startTime);
    // Runs on success and failure alike.
    for (const auto& entry : m_mixers)
        entry.second->EnableStreamMonitor(m_state->monitorMixerType == ZRMXMixerTypeStream);
    if (result.Succeeded())
    {
        // m_mixing has to be true before SetLevelMeteringEnabled, which returns ErrInvalidState
        // while not mixing.
        m_mixing.store(true);
        SetLevelMeteringEnabled(true);
    }
    else
    {
        // Acts only when a start while mixing failed.
        StopMixingUnjournaled();
    }
    return result;
}

void ZRMXManager::StopMixing()
{
    ZRMXManagerJournal_Record("StopMixing");
    StopMixingUnjournaled();
}

void ZRMXManager::StopMixingUnjournaled()
{
    if (!m_mixing.load())
        return;
    ZON_INF("ZRMXManager::StopMixing", "Stopping mixer");
    // Lowered before the lock, so that the level loop ends after its pass.
    SetLevelMeteringEnabled(false);
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return;
    // Outputs stop before inputs; an empty level output gives a null unit and is skipped.
    for (const auto& output : {local->GetOutput(), stream->GetOutput(), stream->GetLevelOutput()})
    {
        if (ZRMXAudioUnitInterface* unit = AsAudioUnit(output))
            unit->AudioUnitStop();
    }
    for (const auto& mixer : {local, stream})
    {
        for (const auto& input : mixer->GetInputs())
        {
            if (ZRMXAudioUnitInterface* unit = AsAudioUnit(input))
                unit->AudioUnitStop();
        }
    }
    // Cleared only after every unit has been told to stop.
    m_mixing.store(false);
}

ZRAVResult ZRMXManager::StopMixingOnInput(const ZRMX_Settings::ZRMXInputSelector& selector, bool erase)
{
    // There is nothing to stop while not mixing.
    if (!m_mixing.load())
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    ZRMXManagerParts::StopMixingOnInput(local, selector, erase);
    ZRMXManagerParts::StopMixingOnInput(stream, selector, erase);
    return ZRAVResult(ZRAVResult::Ok);
}

// ---------------------------------------------------------------------------
// Inputs, outputs, main microphone and device queries
// ---------------------------------------------------------------------------

std::vector<ZRMX_Settings::ZRMXInputSelector> ZRMXManager::GetAvailableInputs(ZRMX_Settings::ZRMXInputType type)
{
    if (type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
    {
        // Device notification threads rebuild the cache: copied under its
        // lock.
        CZonThreadMutexLock hold(m_microphoneMutex);
        // A cached main microphone ends the call; otherwise the microphone list is built from
        // scratch.
        if (!m_mainMicrophone.GetInputID().empty())
            return {m_mainMicrophone};
    }
    std::vector<ZRMX_Settings::ZRMXInputSelector> inputs = ZRMXManagerParts::AvailableInputs(type);
    if (type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone ||
        type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther)
    {
        // Names are cut as NameFromTessel describes; a name without the marker becomes empty.
        for (auto& selector : inputs)
            selector.SetName(NameFromTessel(selector.GetName()));
    }
    else if (type == ZRMX_Settings::ZRMXInputTypeVirtualChannel)
    {
        std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
        if (local)
        {
            ZRMXUSBAudioHelper& bridge = ZRMXUSBAudioHelper::GetInstance();
            for (const auto& input : local->GetInputs())
            {
                // Only external devices that are not the driver's count. For example, an external
                // input on node 4 in the local mixer removes every listed virtual channel whose
                // node is 4.
                const ZRMX_Settings::ZRMXInputSelector held = input->GetInputSelector();
                if (held.GetType() != ZRMX_Settings::ZRMXInputTypeExternalDevice ||
                    bridge.IsVirtualDevice(held.GetHardwareId(), false, false, std::string()))
                    continue;
                const int32_t node = held.GetMixerNodeId();
                // erase returns the following iterator, so the loop advances by one only when
                // nothing was erased.
                for (auto it = inputs.begin(); it != inputs.end();)
                    it = it->GetMixerNodeId() == node ? inputs.erase(it) : it + 1;
            }
        }
    }
    return inputs;
}

std::vector<ZRMX_Settings::ZRMXOutputSelector> ZRMXManager::GetAvailableOutputs(
    const ZRMX_Settings::ZRMXOutputType& type, const ZRMX_Settings::ZRMXOutputTerminalType& terminalType)
{
    const auto all = ZRMXManagerParts::AvailableOutputs();
    std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs;
    // When both are unspecified the result is empty rather than every output; otherwise type and
    // terminal type must both match exactly.
    if (type == ZRMX_Settings::ZRMXOutputTypeUnspecified && terminalType == ZRMX_Settings::ZRMXOutputTerminalTypeNone)
        return outputs;
    for (const auto& output : all)
    {
        if (output.GetType() == type && output.GetTerminalType() == terminalType)
            outputs.push_back(output);
    }
    return outputs;
}

std::vector<ZRMX_Settings::ZRMXOutputSelector> ZRMXManager::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputType type,
                                                                                std::string deviceName)
{
    const auto all = ZRMXManagerParts::AvailableOutputs();
    // Only when both are empty is everything returned; otherwise an entry needs exactly the given
    // type, and then a headphone entry always passes while any other must be a driver device
    // matching deviceName.
    if (type == ZRMX_Settings::ZRMXOutputTypeUnspecified && deviceName.empty())
        return all;
    std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs;
    ZRMXUSBAudioHelper& bridge = ZRMXUSBAudioHelper::GetInstance();
    for (const auto& output : all)
    {
        if (output.GetType() != type)
            continue;
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone ||
            bridge.IsVirtualDevice(output.GetHardwareId(), false, false, deviceName))
            outputs.push_back(output);
    }
    return outputs;
}

ZRMX_Settings::ZRMXInputSelector ZRMXManager::GetMainMicrophoneInput()
{
    CZonThreadMutexLock hold(m_microphoneMutex);
    if (m_mainMicrophone.GetInputID().empty())
    {
        // GetAvailableInputs takes m_microphoneMutex again; with zero or several microphones the
        // cache stays empty and an empty selector is returned.
        const auto microphones = GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
        if (microphones.size() == 1)
            m_mainMicrophone = microphones.front();
    }
    return m_mainMicrophone;
}

ZRMX_Settings::ZRMXOutputSelector ZRMXManager::GetMainMicrophoneOutput()
{
    const auto outputs = GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone, kZRMXChannelHeadphone);
    // Returns an empty selector when no headphone output is listed.
    return outputs.empty() ? ZRMX_Settings::ZRMXOutputSelector() : outputs.front();
}

ZRAVResult ZRMXManager::GetMicrophoneInterface(const ZRMX_Settings::ZRMXInputSelector&,
                                               std::shared_ptr<ZRMXMicrophoneInterface>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_microphoneMutex);
    // The cache may be the argument itself (UpdateMainMicrophoneCache).
    std::shared_ptr<ZRMXMicrophoneInterface> cached = m_microphoneInterface;
    // Without the copy above, resetting out would empty the cache when out is the cache itself.
    out->reset();
    if (cached)
    {
        *out = cached;
        return ZRAVResult(ZRAVResult::Ok);
    }
    ZRAVResult result(ZRAVResult::ErrNotFound);
    // The main selector may come from a fresh enumeration; CreateInput builds a new unit, which
    // becomes the cache.
    const ZRMX_Settings::ZRMXInputSelector main = GetMainMicrophoneInput();
    if (!main.GetInputID().empty())
    {
        std::shared_ptr<ZRMXInputInterface> input;
        result = CreateInput(main, &input);
        if (result.Succeeded())
        {
            m_microphoneInterface = std::dynamic_pointer_cast<ZRMXMicrophoneInterface>(input);
            // A unit that is not a microphone leaves the cache empty and returns ErrInvalidCast.
            if (!m_microphoneInterface)
                result = ZRAVResult::ErrInvalidCast;
            else
            {
                result = SetupMicrophoneInterface(m_microphoneInterface, main);
                *out = m_microphoneInterface;
            }
        }
    }
    result.LogError("No Tervane microphone found");
    return result;
}

ZRAVResult ZRMXManager::SetupMicrophoneInterface(std::shared_ptr<ZRMXMicrophoneInterface> microphone,
                                                 ZRMX_Settings::ZRMXInputSelector selector)
{
    if (!microphone)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // The microphone type is derived from the selector's product id, and the hardware id is copied
    // from the selector.
    microphone->SetMicrophoneType(
        static_cast<ZRMXMicrophoneType>(ZRMXMicrophoneTypeForProductId(static_cast<uint16_t>(selector.GetProductId()))));
    microphone->SetHardwareId(selector.GetHardwareId());
    if (auto* base = dynamic_cast<ZRMXMicrophoneBase*>(microphone.get()))
    {
        ZRMX_Settings::ZRMXMicrophoneSettings settings;
        // Settings are applied, and the unit started with timestamp -1, only once the settings
        // document has loaded correctly; Init runs in every case and gives the result.
        if (GetMicrophoneSettings(settings).Succeeded())
        {
            base->UpdateConfigurationBySettings(settings, true);
            base->AudioUnitStart(ZRAVTimestamp(-1));
        }
    }
    return microphone->Init();
}

void ZRMXManager::UpdateMainMicrophoneCache()
{
    CZonThreadMutexLock hold(m_microphoneMutex);
    // Both caches are cleared so that GetMicrophoneInterface enumerates again and writes the new
    // unit straight into m_microphoneInterface; with no microphone both stay empty.
    m_microphoneInterface.reset();
    m_mainMicrophone = ZRMX_Settings::ZRMXInputSelector();
    GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &m_microphoneInterface);
}

void ZRMXManager::UpdateMicSettingsByOS(ZRMX_Settings::ZRMXMicrophoneSettings& settings)
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    if (GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone).Failed())
        return;
    if (auto* object = dynamic_cast<ZRAVObject*>(microphone.get()))
    {
        // Gain and output volume come from the unit's properties, clamped to 0..1; without a
        // microphone the settings are left untouched.
        settings.SetGain(Clamped(object->GetDoubleProperty(kZRMXKeyMicrophoneGain)));
        settings.SetOutputVolume(Clamped(object->GetDoubleProperty(kZRMXKeyMicrophoneOutputVolume)));
    }
}

void ZRMXManager::UpdateMicSettingsByOS(ZRMX_Settings::ZRMXSettings& settings)
{
    ZRMX_Settings::ZRMXMicrophoneSettings microphone = settings.GetMicrophoneSettings();
    UpdateMicSettingsByOS(microphone);
    settings.SetMicrophoneSettings(microphone);
}

bool ZRMXManager::IsMicrophoneConnected()
{
    // While power is off this reports no microphone, even if one is attached.
    return m_power.load() && ZRMXFactory::IsMicrophoneConnected();
}

bool ZRMXManager::IsDFUMicrophoneConnected()
{
    return m_power.load() && ZRMXFactory::IsDFUMicrophoneConnected();
}

bool ZRMXManager::IsVirtualDeviceInitialized(std::string deviceName)
{
    return m_power.load() && ZRMXManagerParts::IsVirtualDeviceInitialized(deviceName);
}

bool ZRMXManager::NeedsAdminPrivileges()
{
    // Inferred from whether setting the virtual devices' icons fails.
    return ZRMXUSBAudioHelper::GetInstance().SetIconForVirtualDevices().Failed();
}

ZRAVResult ZRMXManager::GetFirmwarePath(ZRMXMicrophoneType type, std::string& path)
{
    const std::string folder = ZonFileIo_JoinPath(ZRMXManagerParts::ExecutableFolder(), "Firmware");
    // An unknown or unmapped type leaves path as the caller passed it, and the result then depends
    // on whether that path is a file.
    if (type == ZRMXMicrophoneTypeNone)
        ZON_ERR("ZRMXManager::GetFirmwarePath", "Unknown microphone type: %d", static_cast<int>(type));
    else if (const char* file = FirmwareFileForType(type))
        path = ZonFileIo_JoinPath(folder, file);
    return ZRAVResult(ZonFileIo_IsFile(path) ? ZRAVResult::Ok : ZRAVResult::ErrNotFound);
}

std::weak_ptr<ZRMXFirmwareUpdateInterface> ZRMXManager::GetFirmwareUpdater(std::string hardwareId)
{
    return ZRMXFactory::GetFirmwareUpdater(hardwareId);
}

std::weak_ptr<ZRMXMicrophoneInterface> ZRMXManager::GetFirstDFUMicrophone()
{
    return ZRMXFactory::GetFirstDFUMicrophone();
}

ZRAVResult ZRMXManager::GetCurrentSampleRate(unsigned& rate)
{
    // Seeded with the caller's value, so whatever the helper leaves in it is written back.
    uint32_t value = rate;
    ZRAVResult result = ZRMXFactory::GetCurrentSampleRate(value);
    rate = value;
    return result;
}

ZRAVResult ZRMXManager::SetSampleRate(unsigned rate)
{
    return ZRMXFactory::SetSampleRate(rate);
}

ZRAVResult ZRMXManager::GetSupportedSamplerates(std::vector<unsigned>& rates)
{
    std::vector<uint32_t> values;
    ZRAVResult result = ZRMXFactory::GetSupportedSampleRates(values);
    // rates is replaced by whatever the query returned, even on failure.
    rates.assign(values.begin(), values.end());
    return result;
}

// ---------------------------------------------------------------------------
// Level polling and notifications
// ---------------------------------------------------------------------------

ZRAVResult ZRMXManager::SetLevelMeteringEnabled(bool enabled)
{
    if (!m_mixing.load())
        return ZRAVResult(ZRAVResult::ErrInvalidState);
    // The flag is set even if it already had this value; every enable dispatches one more loop
    // task.
    m_state->levelMetering.exchange(enabled);
    if (enabled)
    {
        ZON_INF("ZRMXManager::SetLevelMeteringEnabled", "start level metering");
        {
            std::lock_guard<std::mutex> hold(m_state->loopMutex);
            ++m_state->loopsRunning;
        }
        m_state->levelQueue.Dispatch([this] { LevelLoop(); });
    }
    else
    {
        // Wakes a loop in its pause so that it ends now.
        std::lock_guard<std::mutex> hold(m_state->loopMutex);
        // Notified under loopMutex, so a loop about to wait sees the lowered flag either in its
        // predicate or through this wake.
        m_state->loopWake.notify_all();
    }
    return ZRAVResult(ZRAVResult::Ok);
}

bool ZRMXManager::GetLevelMeteringEnabled() const
{
    return m_state->levelMetering.load();
}

void ZRMXManager::LevelLoop()
{
    while (m_state->levelMetering.load())
    {
        {
            CZonThreadMutexLock hold(m_mixerMutex);
            // StopMixing lowers the flag before it waits for this lock: when
            // it won the lock, mixing has stopped and no pass follows.
            if (!m_state->levelMetering.load())
                break;
            for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
            {
                std::shared_ptr<ZRMXMixerBase> mixer = GetMixerForType(type);
                if (mixer)
                    ZRMXManagerParts::ReadMixerLevels(mixer, _GetOutputForMixer(type, false));
            }
        }
        std::unique_lock<std::mutex> hold(m_state->loopMutex);
        // Waits up to the pass interval; a lowered flag or process exit ends the wait early.
        m_state->loopWake.wait_for(hold, kLevelPassInterval,
                                   [this] { return !m_state->levelMetering.load() || m_state->exiting; });
        if (m_state->exiting)
            break;
    }
    std::lock_guard<std::mutex> hold(m_state->loopMutex);
    if (!m_state->exiting)
        ZON_INF("ZRMXManager::LevelLoop", "stop level metering");
    // The decrement and notify let the wait in ShutDownLevelLoop return once the last loop ends.
    --m_state->loopsRunning;
    m_state->loopWake.notify_all();
}

void ZRMXManager::OnDeviceNotification(const ZRAVPropertyKVPair& pair)
{
    // Any kind except host notifications rebuilds the main-microphone cache, on the notifying
    // thread and under the microphone lock.
    if (pair.GetInt() != ZRMXDeviceNotificationHost)
        UpdateMainMicrophoneCache();
}

void ZRMXManager::OnPowerNotification(const ZRAVPropertyKVPair& pair)
{
    ZRMXManager* manager = GetZRMXManager();
    // The pair is captured by value and the work is handed to the host's dispatcher; without a
    // dispatcher the event is lost.
    std::function<void()> task = [manager, pair] { manager->RunPowerTask(pair); };
    if (manager->dispatcher)
        manager->dispatcher(std::move(task));
    else
        ZON_WRN("ZRMXManager::OnPowerNotification", "no dispatcher, power event dropped");
}

void ZRMXManager::RunPowerTask(const ZRAVPropertyKVPair& pair)
{
    std::shared_ptr<ZRMXMicrophoneInterface> microphone;
    {
        CZonThreadMutexLock hold(m_microphoneMutex);
        // Copied out so that the microphone lock is not held while mixing stops; with no cached
        // microphone the event does nothing, not even update m_power.
        microphone = m_microphoneInterface;
    }
    if (!microphone)
        return;
    const int64_t value = pair.GetInt();
    // Values 1 to 3 clear m_power, stop mixing and turn all LEDs off; any other value sets m_power
    // and turns them back on without restarting mixing.
    if (value >= 1 && value <= 3)
    {
        m_power.exchange(false);
        StopMixingUnjournaled();
        microphone->SetMicrophoneAllLEDOff(true);
    }
    else
    {
        m_power.exchange(true);
        microphone->SetMicrophoneAllLEDOff(false);
    }
}

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> ZRMXManager::DeviceObservers() const
{
    CZonThreadMutexLock hold(m_microphoneMutex);
    // Returns a copy, so callers iterate without the microphone lock.
    return m_deviceObservers;
}

void ZRMXManager::AttachDeviceChangeObserver(KVObserver* observer, ZRMXDeviceNotification kind)
{
    // Attach takes the notification's lock, which a notification in progress
    // holds while it waits for the microphone lock: it runs on a copy of the
    // list, without the lock.
    for (const auto& deviceObserver : DeviceObservers())
        ZRMXManagerParts::AttachDeviceObserver(deviceObserver, observer, kind);
}

void ZRMXManager::DetachDeviceChangeObserver(KVObserver* observer)
{
    // Works on a copy, as attaching does.
    for (const auto& deviceObserver : DeviceObservers())
        ZRMXManagerParts::DetachDeviceObserver(deviceObserver, observer);
}

void ZRMXManager::EnableDeviceNotification(bool enabled)
{
    ZRMXManagerJournal_Record(enabled ? "EnableDeviceNotification(true)" : "EnableDeviceNotification(false)");
    // Only sets each observer's flag, so under the lock: the firmware
    // update's thread never holds the last reference to an observer.
    CZonThreadMutexLock hold(m_microphoneMutex);
    for (const auto& deviceObserver : m_deviceObservers)
        ZRMXManagerParts::EnableDeviceObserver(deviceObserver, enabled);
}

// ---------------------------------------------------------------------------
// Self-test
// ---------------------------------------------------------------------------

ZRAVResult ZRMXManager::RunMixerTests2()
{
    // The first listed microphone becomes the only test input.
    const auto microphones = GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
    if (microphones.empty())
        return ZRAVResult(ZRAVResult::ErrNotFound);
    ZRMX_Settings::ZRMXOutputSelector headphones;
    ZRMX_Settings::ZRMXOutputSelector streamOutput;
    for (const auto& output : GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
    {
        // A headset render device serves as local output and stream monitor; until both outputs
        // are found, a later match replaces an earlier one, and the microphone's own headphone
        // entry has a different type and is never picked.
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice &&
            output.GetTerminalType() == ZRMX_Settings::ZRMXOutputTerminalTypeHeadset)
            headphones = output;
        else if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeStream)
            streamOutput = output;
        if (!headphones.GetOutputId().empty() && !streamOutput.GetOutputId().empty())
            break;
    }
    // A missing stream output does not stop the test; only the headset is required.
    if (headphones.GetOutputId().empty())
        return ZRAVResult(ZRAVResult::ErrNotFound);
    {
        // The level loop reads the outputs under the same lock.
        CZonThreadMutexLock hold(m_mixerMutex);
        // Only the final start's result is returned; the output and input steps before it report
        // nothing.
        _SetOutputOnMixer(ZRMXMixerTypeLocal, headphones, false);
        _SetOutputOnMixer(ZRMXMixerTypeStream, streamOutput, false);
        _SetOutputOnMixer(ZRMXMixerTypeStream, headphones, true);
    }
    AddInput(microphones.front());
    return StartMixingUnjournaled();
}
