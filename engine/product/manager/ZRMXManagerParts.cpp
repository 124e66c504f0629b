#include "ZRMXManagerParts.h"

#include "KVObserverDelegate.h"
#include "WinLoader.h"
#include "WinShlwapi.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXMixerBase.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonString.h"

namespace ZRMXManagerParts
{

std::string ExecutableFolder()
{
    constexpr DWORD kPathUnits = 260;
    WCHAR buffer[kPathUnits] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathUnits);
    if (length == 0 || length >= kPathUnits)
        return std::string();
    PathRemoveFileSpecW(buffer);
    return ZonString_Utf16ToUtf8(buffer);
}

std::vector<ZRMX_Settings::ZRMXInputSelector> AvailableInputs(ZRMX_Settings::ZRMXInputType type)
{
    if (type == ZRMX_Settings::ZRMXInputTypeUnspecified || type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
        return ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>::EnumerateMicrophones();
    return {};
}

std::vector<ZRMX_Settings::ZRMXOutputSelector> AvailableOutputs()
{
    return {};
}

bool IsVirtualDeviceInitialized(const std::string& name)
{
    return ZRMXUSBAudioHelper::GetInstance().IsVirtualDeviceInitialized(name);
}

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers()
{
    return {};
}

std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver()
{
    return nullptr;
}

void AttachPowerObserver(const std::shared_ptr<ZRMXPowerStateObserverBase>&, KVObserverDelegate*)
{
}

void AttachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>&, KVObserver*, ZRMXDeviceNotification)
{
}

void DetachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>&, KVObserver*)
{
}

void EnableDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>&, bool)
{
}

void InvalidateChannels(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    for (const auto& input : mixer->GetInputs())
        mixer->SetInputAvailable(input, false);
}

void EraseInvalidatedChannels(const std::shared_ptr<ZRMXMixerBase>&)
{
}

void EraseAllChannels(const std::shared_ptr<ZRMXMixerBase>&)
{
}

void ConfigureMixerNodes(const std::shared_ptr<ZRMXMixerBase>&)
{
}

void UpdateMixerNodeInput(const std::shared_ptr<ZRMXMixerBase>&, const ZRMX_Settings::ZRMXInputSelector&,
                          const ZRMX_Settings::ZRMXInputSelector&)
{
}

void StopMixingOnInput(const std::shared_ptr<ZRMXMixerBase>&, const ZRMX_Settings::ZRMXInputSelector&, bool)
{
}

std::vector<std::shared_ptr<ZRMXMixerNodeBase>> GetUsedMixerNodes(const std::shared_ptr<ZRMXMixerBase>&)
{
    return {};
}

std::string NodeInputId(const std::shared_ptr<ZRMXMixerNodeBase>&)
{
    return std::string();
}

ZRMX_Settings::ZRMXInputSelector NodeInputSelector(const std::shared_ptr<ZRMXMixerNodeBase>&)
{
    return ZRMX_Settings::ZRMXInputSelector();
}

void ReadMixerLevels(const std::shared_ptr<ZRMXMixerBase>&, const std::shared_ptr<ZRMXOutputInterface>&)
{
}

} // namespace ZRMXManagerParts
