/*
 * Forwards the manager's requests to ZRMXFactory, the mixers, their nodes and the observers, one
 * call each. A few of these calls add logic of their own. The executable folder is found from the
 * module path. The power observer is attached only when it exists, and a device observer only when
 * its kind matches. ReadMixerLevels runs one metering pass that writes node and output levels onto
 * the objects that hold them.
 */
#include "ZRMXManagerParts.h"

#include "KVObserverDelegate.h"
#include "WinLoader.h"
#include "WinShlwapi.h"
#include "ZRMXDeviceObserverBase.h"
#include "ZRMXFactory.h"
#include "ZRMXMixerNodeBase.h"
#include "ZRMXOutputBase.h"
#include "ZRMXPowerStateObserverBase.h"
#include "ZRMXMixerBase.h"
#include "ZonString.h"

namespace ZRMXManagerParts
{

std::string ExecutableFolder()
{
    // Reads the module path into a fixed buffer of 260 UTF-16 units. A failed call (length 0) or a
    // path that filled the buffer and was cut off gives an empty string rather than a wrong
    // folder.
    constexpr DWORD kPathUnits = 260;
    WCHAR buffer[kPathUnits] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathUnits);
    if (length == 0 || length >= kPathUnits)
        return std::string();
    // Strips the last path component, leaving the folder, before converting to UTF-8.
    PathRemoveFileSpecW(buffer);
    return ZonString_Utf16ToUtf8(buffer);
}

std::vector<ZRMX_Settings::ZRMXInputSelector> AvailableInputs(ZRMX_Settings::ZRMXInputType type)
{
    return ZRMXFactory::GetAvailableInputs(type);
}

std::vector<ZRMX_Settings::ZRMXOutputSelector> AvailableOutputs()
{
    // The unspecified output type asks the factory for outputs of every type.
    return ZRMXFactory::GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified);
}

bool IsVirtualDeviceInitialized(const std::string& name)
{
    return ZRMXFactory::IsVirtualDeviceInitialized(name);
}

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers()
{
    return ZRMXFactory::CreateDeviceObservers();
}

std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver()
{
    return ZRMXFactory::CreatePowerStateObserver();
}

void AttachPowerObserver(const std::shared_ptr<ZRMXPowerStateObserverBase>& observer, KVObserverDelegate* delegate)
{
    // Without a power observer nothing is attached.
    if (observer)
        observer->Attach(delegate);
}

void AttachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, KVObserver* observer,
                          ZRMXDeviceNotification kind)
{
    const int own = deviceObserver->GetNotification();
    // An observer of kind Any is attached whatever kind is asked for; any other observer only for
    // its own kind. So asking for one kind over all observers attaches that kind's observers plus
    // the Any ones.
    if (own == ZRMXDeviceNotificationAny || own == static_cast<int>(kind))
        deviceObserver->Attach(observer);
}

void DetachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, KVObserver* observer)
{
    deviceObserver->Detach(observer);
}

void EnableDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, bool enabled)
{
    // The observer takes 1 or 0 rather than a bool.
    deviceObserver->EnableNotification(enabled ? 1 : 0);
}

void InvalidateChannels(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    mixer->InvalidateChannels();
}

void EraseInvalidatedChannels(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    mixer->EraseInvalidatedChannels();
}

void EraseAllChannels(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    mixer->EraseAllChannels();
}

void ConfigureMixerNodes(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    mixer->ConfigureMixerNodes();
}

void UpdateMixerNodeInput(const std::shared_ptr<ZRMXMixerBase>& mixer, const ZRMX_Settings::ZRMXInputSelector& previous,
                          const ZRMX_Settings::ZRMXInputSelector& selector)
{
    mixer->UpdateMixerNodeInput(previous, selector);
}

void StopMixingOnInput(const std::shared_ptr<ZRMXMixerBase>& mixer, const ZRMX_Settings::ZRMXInputSelector& selector,
                       bool erase)
{
    mixer->StopMixingOnInput(selector, erase);
}

std::vector<std::shared_ptr<ZRMXMixerNodeBase>> GetUsedMixerNodes(const std::shared_ptr<ZRMXMixerBase>& mixer)
{
    return mixer->GetUsedMixerNodes();
}

std::shared_ptr<ZRMXMixerNodeBase> FindUsedMixerNode(const std::shared_ptr<ZRMXMixerBase>& mixer,
                                                     const ZRMX_Settings::ZRMXInputSelector& selector,
                                                     bool* hasUsedNodes)
{
    return mixer->FindUsedMixerNode(selector, hasUsedNodes);
}

uint64_t MixerLayoutRevision()
{
    return ZRMXMixerBase::LayoutRevision();
}

ZRMX_Settings::ZRMXInputSelector NodeInputSelector(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    return node->GetInputSelector();
}

void ReadMixerLevels(const std::shared_ptr<ZRMXMixerBase>& mixer, const std::shared_ptr<ZRMXOutputInterface>& output)
{
    // Without the mixer's device nothing is written, so nodes and output keep the levels of the
    // last pass.
    if (!mixer->IsMixerDeviceInitialized())
        return;
    ZRMXMixerBase* raw = mixer.get();
    // Node levels are read before the output's. With ZRMXMixer they therefore use the meter data
    // fetched by the previous pass's output reading, which is where the meters are refreshed.
    mixer->ForEachMixerNode(
        [raw](std::shared_ptr<ZRMXMixerNodeBase> node, bool*)
        {
            double levels[2] = {0.0, 0.0};
            raw->GetMixerNodeVULevels(node, levels);
            for (int channel = 0; channel < 2; ++channel)
                node->SetVULevel(levels[channel], channel);
        });
    // Output levels are written only when the output is a ZRMXOutputBase; a null output or another
    // class gets none.
    if (auto* levels = dynamic_cast<ZRMXOutputBase*>(output.get()))
    {
        for (int channel = 0; channel < 2; ++channel)
            levels->SetVULevel(mixer->GetMixerOutputVULevel(channel), channel);
    }
}

} // namespace ZRMXManagerParts
