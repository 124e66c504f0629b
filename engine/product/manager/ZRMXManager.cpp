#include "ZRMXManager.h"

#include <vector>

#include "ZRAVObject.h"
#include "ZRAVTimestamp.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXFactory.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXInputInterface.h"
#include "ZRMXManagerJournal.h"
#include "ZRMXMicrophoneBase.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXMixerBase.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZRAVConstants.h"
#include "CZonScopeTrace.h"
#include "ZRAVUnit.h"
#include "ZonFileIo.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXManager");

namespace
{

ZRMXAudioUnitInterface* AsAudioUnit(const std::shared_ptr<ZRMXInputInterface>& input)
{
    return dynamic_cast<ZRMXAudioUnitInterface*>(input.get());
}

ZRMXAudioUnitInterface* AsAudioUnit(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    return dynamic_cast<ZRMXAudioUnitInterface*>(output.get());
}

} // namespace

ZRMXManager* ZRMXManager::gZRMXManager = nullptr;

ZRMXManager* ZRMXManager::GetZRMXManager()
{
    if (gZRMXManager == nullptr)
        gZRMXManager = new ZRMXManager();
    return gZRMXManager;
}

ZRMXManager::ZRMXManager() = default;

ZRMXManager::~ZRMXManager() = default;

ZRAVResult ZRMXManager::Init(const std::string&)
{
    ZRAVResult result(ZRAVResult::Ok);
    LoadSettings().Log("LoadSettings");
    {
        CZonThreadMutexLock hold(m_mixerMutex);
        m_mixers[ZRMXMixerTypeLocal] = ZRMXFactory::CreateMixer("Local Mixer", ZRMXMixerTypeLocal);
        m_mixers[ZRMXMixerTypeStream] = ZRMXFactory::CreateMixer("Remote Mixer", ZRMXMixerTypeStream);
    }
    m_monitorMixerType = ZRMXMixerTypeLocal;
    const ZRMX_Settings::ZRMXMixerConfiguration configuration = m_settings.GetMixerConfiguration();
    m_inputBufferMs = configuration.GetAudioBufferSizeInputMSec();
    m_outputBufferMs = configuration.GetAudioBufferSizeOutputMSec();
    return result;
}

void ZRMXManager::Deinit()
{
    ZRMXFactory::ReleaseFirmwareUpdater();
    CZonThreadMutexLock holdMixers(m_mixerMutex);
    CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
    StopMixing();
    m_settings.SaveSettings(m_settingsFilePath).LogError("Couldn't save mixer configuarion");
    ZRMXUSBAudioHelper::GetInstance().CloseDevice();
}

ZRAVResult ZRMXManager::LoadSettings()
{
    std::string path = ZRMX_Settings::GetSettingsFolderPath(true);
    m_settingsFilePath = path;
    if (!ZonFileIo_IsDirectory(path))
        return ZRAVResult(ZRAVResult::ErrCouldNotOpenFile);
    path = ZonFileIo_JoinPath(path, "Settings.json");
    m_settingsFilePath = path;
    ZRAVResult result = m_settings.LoadSettings(path);
    if (result.GetResultCode() != ZRAVResult::ErrCouldNotOpenFile)
        m_noSettingsFile = false;
    if (result.Failed())
    {
        m_settings.ResetSettings();
        result = m_settings.LoadDefaultSettings();
    }
    if (result.Succeeded())
        result = m_settings.Validate();
    return result;
}

ZRAVResult ZRMXManager::GetMicrophoneSettings(ZRMX_Settings::ZRMXMicrophoneSettings& settings) const
{
    if (!m_settings.isLoadedCorrectly())
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    settings = m_settings.GetMicrophoneSettings();
    return ZRAVResult(ZRAVResult::Ok);
}

std::shared_ptr<ZRMXMixerBase> ZRMXManager::GetMixerForType(const ZRMXMixerType& type) const
{
    auto found = m_mixers.find(type);
    return found != m_mixers.end() ? found->second : nullptr;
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
    if (mixer->GetInput(selector, &input, true).Succeeded())
    {
        ZON_INF("ZRMXManager::_AddInputToMixer", "Re-use input %s for mixer <%d>", selector.GetName().c_str(),
                static_cast<int>(type));
        return ZRAVResult(ZRAVResult::OkNoDataChanged);
    }
    ZRAVResult result = FindInput(selector, &input);
    bool newMicrophone = false;
    const bool isMicrophone = selector.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone;
    if (!input && isMicrophone)
    {
        CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
        input = std::dynamic_pointer_cast<ZRMXInputInterface>(m_microphoneInterface);
        newMicrophone = static_cast<bool>(input);
        if (input)
            result = ZRAVResult::Ok;
    }
    if (!input)
    {
        result = CreateInput(selector, &input);
        newMicrophone = isMicrophone;
    }
    if (input && newMicrophone)
    {
        CZonThreadMutexLock holdMicrophone(m_microphoneMutex);
        selector.SetIsAvailable(true);
        input->SetInputSelector(selector);
        m_microphoneInterface = std::dynamic_pointer_cast<ZRMXMicrophoneInterface>(input);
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
        if (auto* object = dynamic_cast<ZRAVObject*>(out->get()))
        {
            object->SetIntProperty(kZRAVKeyAudioBufferSizeFrames, m_frameCount);
            object->SetIntProperty(kZRAVKeyAudioBufferSizeMs, m_inputBufferMs);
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
        if (auto* object = dynamic_cast<ZRAVObject*>(out->get()))
        {
            object->SetIntProperty(kZRAVKeyAudioBufferSizeFrames, m_frameCount);
            object->SetIntProperty(kZRAVKeyAudioBufferSizeMs, m_outputBufferMs);
        }
    }
    return result;
}

ZRAVResult ZRMXManager::SetOutputOnMixer(const ZRMXMixerType& type, const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    CZonThreadMutexLock hold(m_mixerMutex);
    ZRAVResult result = _SetOutputOnMixer(type, selector, false);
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
    return monitor ? mixer->GetLevelOutput() : mixer->GetOutput();
}

ZRAVResult ZRMXManager::GetOutputForMixer(const ZRMXMixerType& type, std::shared_ptr<ZRAVUnit>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    std::shared_ptr<ZRAVUnit> unit = std::dynamic_pointer_cast<ZRAVUnit>(_GetOutputForMixer(type, false));
    if (!unit)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *out = unit;
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXManager::SetupMicrophoneInterface(std::shared_ptr<ZRMXMicrophoneInterface> microphone,
                                                 ZRMX_Settings::ZRMXInputSelector selector)
{
    if (!microphone)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    microphone->SetMicrophoneType(
        static_cast<ZRMXMicrophoneType>(ZRMXMicrophoneTypeForProductId(static_cast<uint16_t>(selector.GetProductId()))));
    microphone->SetHardwareId(selector.GetHardwareId());
    if (auto* base = dynamic_cast<ZRMXMicrophoneBase*>(microphone.get()))
    {
        ZRMX_Settings::ZRMXMicrophoneSettings settings;
        if (GetMicrophoneSettings(settings).Succeeded())
        {
            base->UpdateConfigurationBySettings(settings, true);
            base->AudioUnitStart(ZRAVTimestamp(-1));
        }
    }
    return microphone->Init();
}

ZRAVResult ZRMXManager::GetMicrophoneInterface(const ZRMX_Settings::ZRMXInputSelector&,
                                               std::shared_ptr<ZRMXMicrophoneInterface>* out)
{
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_microphoneMutex);
    out->reset();
    if (m_microphoneInterface)
    {
        *out = m_microphoneInterface;
        return ZRAVResult(ZRAVResult::Ok);
    }
    // Finding the microphone among the available inputs comes with the
    // device lists; until then only a microphone put on a mixer is known.
    ZRAVResult result(ZRAVResult::ErrNotFound);
    result.LogError("No Tervane microphone found");
    return result;
}

ZRAVResult ZRMXManager::StartMixing()
{
    ZRMXManagerJournal_Record("StartMixing");
    CZonThreadMutexLock hold(m_mixerMutex);
    const ZRAVTimestamp startTime = ZRAVTimestamp::Now();
    ZRAVResult result(ZRAVResult::Ok);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return ZRAVResult(ZRAVResult::ErrNullPointer);

    const auto localInputs = local->GetInputs();
    const auto streamInputs = stream->GetInputs();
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
        std::vector<std::shared_ptr<ZRMXInputInterface>> inputs(localInputs);
        inputs.insert(inputs.end(), streamInputs.begin(), streamInputs.end());
        for (const auto& input : inputs)
        {
            ZRMXAudioUnitInterface* unit = AsAudioUnit(input);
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
            levelOutput->SetOutputLevel(stream->GetOutput()->GetOutputLevel());
        }
    }
    if (result.Succeeded())
        result = local->AudioUnitStart(startTime);
    if (result.Succeeded())
    {
        std::shared_ptr<ZRMXMicrophoneInterface> microphone;
        result = GetMicrophoneInterface(ZRMX_Settings::ZRMXInputSelector(), &microphone);
        if (result.Succeeded())
        {
            if (auto* unit = dynamic_cast<ZRMXAudioUnitInterface*>(microphone.get()))
                unit->AudioUnitStart(startTime);
        }
    }
    if (result.Succeeded())
        result = stream->AudioUnitStart(startTime);
    for (const auto& entry : m_mixers)
        entry.second->EnableStreamMonitor(m_monitorMixerType == ZRMXMixerTypeStream);
    if (result.Succeeded())
    {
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
    SetLevelMeteringEnabled(false);
    CZonThreadMutexLock hold(m_mixerMutex);
    std::shared_ptr<ZRMXMixerBase> local = GetMixerForType(ZRMXMixerTypeLocal);
    std::shared_ptr<ZRMXMixerBase> stream = GetMixerForType(ZRMXMixerTypeStream);
    if (!local || !stream)
        return;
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
    m_mixing.store(false);
}

void ZRMXManager::EnableDeviceNotification(bool enable)
{
    ZRMXManagerJournal_Record(enable ? "EnableDeviceNotification(true)" : "EnableDeviceNotification(false)");
    // The device observers take the switch once they exist.
    m_deviceNotification.store(enable);
}

void ZRMXManager::SetLevelMeteringEnabled(bool enable)
{
    // The level loop that polls the meters comes with the level queue.
    m_levelMetering.store(enable);
}

std::weak_ptr<ZRMXFirmwareUpdateInterface> ZRMXManager::GetFirmwareUpdater(std::string hardwareId)
{
    return ZRMXFactory::GetFirmwareUpdater(hardwareId);
}

std::weak_ptr<ZRMXMicrophoneInterface> ZRMXManager::GetFirstDFUMicrophone()
{
    return ZRMXFactory::GetFirstDFUMicrophone();
}
