/*
 * Builds the engine's product objects and keeps its single firmware updater. CreateInput and
 * CreateOutput turn a selector's type into a unit class, give the unit the selector, and return an
 * empty pointer for any type they do not handle. GetFirmwareUpdater makes a fresh updater on each
 * call and swaps it into a function-local slot guarded by a function-local mutex.
 * ReleaseFirmwareUpdater empties that slot. In both, the updater that was replaced is destroyed
 * only after the mutex is released. The microphone and sample-rate functions pass straight through
 * to the USB audio helper's singleton.
 */
#include "ZRMXFactory.h"

#include <mutex>

#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXInput.h"
#include "ZRMXMicrophone.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXMixer.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXFactory");

namespace
{

// The updater made last; it lives until the next one replaces it.
std::mutex& UpdaterLock()
{
    // Function-local statics are built on first use, so the lock and the slot exist whenever a
    // caller reaches them, whatever the static initialisation order.
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ZRMXFirmwareUpdateInterface>& LastUpdater()
{
    static std::shared_ptr<ZRMXFirmwareUpdateInterface> updater;
    return updater;
}

} // namespace

namespace ZRMXFactory
{

std::shared_ptr<ZRMXInputInterface> CreateInput(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    std::shared_ptr<ZRMXInputInterface> input;
    // A type outside the three handled here leaves input empty, so no selector is set and the
    // caller gets an empty pointer.
    if (selector.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
        input = std::make_shared<ZRMXMicrophone>(selector.GetName(), ZRMXMicrophoneTypeNone);
    else if (selector.GetType() == ZRMX_Settings::ZRMXInputTypeVirtualChannel ||
             selector.GetType() == ZRMX_Settings::ZRMXInputTypeExternalDevice)
        input = std::make_shared<ZRMXInput>(selector.GetName());
    if (input)
        input->SetInputSelector(selector);
    return input;
}

std::shared_ptr<ZRMXOutputInterface> CreateOutput(const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    std::shared_ptr<ZRMXOutputInterface> output;
    switch (selector.GetType())
    {
    // Outputs are named by role rather than by the selector's name; the selector set below carries
    // the device.
    case ZRMX_Settings::ZRMXOutputTypeStream: output = std::make_shared<ZRMXOutput>("Stream"); break;
    case ZRMX_Settings::ZRMXOutputTypeRenderDevice:
    case ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone: output = std::make_shared<ZRMXOutput>("Monitor"); break;
    default: break;
    }
    if (output)
        output->SetOutputSelector(selector);
    return output;
}

std::shared_ptr<ZRMXMixerBase> CreateMixer(const std::string& name, ZRMXMixerType type)
{
    return std::make_shared<ZRMXMixer>(name, nullptr, type);
}

std::weak_ptr<ZRMXFirmwareUpdateInterface> GetFirmwareUpdater(const std::string&)
{
    // The updater is made before the lock is taken, so the lock is held only for the pointer swap.
    std::shared_ptr<ZRMXFirmwareUpdateInterface> made = MakeFirmwareUpdater();
    std::shared_ptr<ZRMXFirmwareUpdateInterface> previous;
    {
        std::lock_guard<std::mutex> hold(UpdaterLock());
        previous = LastUpdater();
        LastUpdater() = made;
    }
    // The previous updater goes outside the lock: its destruction may wait
    // for its own work to end.
    previous.reset();
    // The slot holds the factory's reference, so the weak pointer stays valid until a later call
    // or ReleaseFirmwareUpdater replaces it and no caller has locked it.
    return made;
}

void ReleaseFirmwareUpdater()
{
    std::shared_ptr<ZRMXFirmwareUpdateInterface> previous;
    {
        std::lock_guard<std::mutex> hold(UpdaterLock());
        // The swap leaves the slot empty and moves its updater into the local, which is reset
        // after the lock is gone.
        previous.swap(LastUpdater());
    }
    previous.reset();
}

std::weak_ptr<ZRMXMicrophoneInterface> GetFirstDFUMicrophone()
{
    // Both microphone lookups return the same helper object.
    return GetMicrophoneHelperForDevice();
}

std::weak_ptr<ZRMXMicrophoneInterface> GetMicrophoneHelper(const std::string&)
{
    return GetMicrophoneHelperForDevice();
}

bool IsMicrophoneConnected()
{
    // false asks about a microphone in normal mode; the DFU query below passes true.
    return ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(false);
}

bool IsDFUMicrophoneConnected()
{
    return ZRMXUSBAudioHelper::GetInstance().IsMicrophoneConnected(true);
}

ZRAVResult GetCurrentSampleRate(uint32_t& rate)
{
    return ZRMXUSBAudioHelper::GetInstance().GetCurrentSampleRate(rate);
}

ZRAVResult SetSampleRate(uint32_t rate)
{
    return ZRMXUSBAudioHelper::GetInstance().SetSampleRate(rate);
}

ZRAVResult GetSupportedSampleRates(std::vector<uint32_t>& rates)
{
    return ZRMXUSBAudioHelper::GetInstance().GetSupportedSampleRates(rates);
}

} // namespace ZRMXFactory
