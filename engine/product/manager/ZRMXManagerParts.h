#pragma once

// What the manager asks of the mixers, the device lists and the observers,
// in one place (engine-internal). The caller holds the locks the manager's
// operation needs; these take none of the manager's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXSettingsTypes.h"

class KVObserver;
class KVObserverDelegate;
class ZRMXDeviceObserverBase;
class ZRMXMixerBase;
class ZRMXMixerNodeBase;
class ZRMXOutputInterface;
class ZRMXPowerStateObserverBase;

namespace ZRMXManagerParts
{

// The folder of the running executable (UTF-8), empty when unknown.
std::string ExecutableFolder();

std::vector<ZRMX_Settings::ZRMXInputSelector> AvailableInputs(ZRMX_Settings::ZRMXInputType type);
// Every output present, in the factory's order.
std::vector<ZRMX_Settings::ZRMXOutputSelector> AvailableOutputs();
bool IsVirtualDeviceInitialized(const std::string& name);

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers();
std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver();
void AttachPowerObserver(const std::shared_ptr<ZRMXPowerStateObserverBase>& observer, KVObserverDelegate* delegate);
// Attaches when the device observer's kind is 0 or the kind asked for.
void AttachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, KVObserver* observer,
                          ZRMXDeviceNotification kind);
void DetachDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, KVObserver* observer);
void EnableDeviceObserver(const std::shared_ptr<ZRMXDeviceObserverBase>& deviceObserver, bool enabled);

void InvalidateChannels(const std::shared_ptr<ZRMXMixerBase>& mixer);
void EraseInvalidatedChannels(const std::shared_ptr<ZRMXMixerBase>& mixer);
// Drops every input and remembered node setting of the mixer.
void EraseAllChannels(const std::shared_ptr<ZRMXMixerBase>& mixer);
void ConfigureMixerNodes(const std::shared_ptr<ZRMXMixerBase>& mixer);
void UpdateMixerNodeInput(const std::shared_ptr<ZRMXMixerBase>& mixer,
                          const ZRMX_Settings::ZRMXInputSelector& previous,
                          const ZRMX_Settings::ZRMXInputSelector& selector);
void StopMixingOnInput(const std::shared_ptr<ZRMXMixerBase>& mixer, const ZRMX_Settings::ZRMXInputSelector& selector,
                       bool erase);
std::vector<std::shared_ptr<ZRMXMixerNodeBase>> GetUsedMixerNodes(const std::shared_ptr<ZRMXMixerBase>& mixer);
// The first used node of the mixer that stands for the input; see
// ZRMXMixerBase::FindUsedMixerNode.
std::shared_ptr<ZRMXMixerNodeBase> FindUsedMixerNode(const std::shared_ptr<ZRMXMixerBase>& mixer,
                                                     const ZRMX_Settings::ZRMXInputSelector& selector,
                                                     bool* hasUsedNodes);
// ZRMXMixerBase::LayoutRevision.
uint64_t MixerLayoutRevision();
ZRMX_Settings::ZRMXInputSelector NodeInputSelector(const std::shared_ptr<ZRMXMixerNodeBase>& node);
// One level pass over the mixer: both channels of every node and of the
// output, when the mixer's device is there.
void ReadMixerLevels(const std::shared_ptr<ZRMXMixerBase>& mixer, const std::shared_ptr<ZRMXOutputInterface>& output);

} // namespace ZRMXManagerParts
