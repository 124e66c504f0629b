// The stand-in's control API (MXDRV_), for tests and the simulated machine.

#include "UsbAudioDriver.h"

#include <algorithm>
#include <cstring>

using namespace mixora::driver;

namespace
{

// A channel type as callers name it: inputs 0-2, outputs 4-6.
bool SplitType(int type, uint32_t& direction, uint32_t& wire)
{
    // Inputs keep their type number as the wire; outputs subtract 4. For example, type 5 gives
    // direction 1 and wire 1, while type 3 or 7 is refused.
    if (type >= 0 && type <= 2)
    {
        direction = 0;
        wire = static_cast<uint32_t>(type);
        return true;
    }
    if (type >= 4 && type <= 6)
    {
        direction = 1;
        wire = static_cast<uint32_t>(type - 4);
        return true;
    }
    return false;
}

// Declares `s` and a lock held to the end of the function. Control calls skip the delay, fault and
// call-count hooks of the entry points.
#define MXDRV_LOCK                                                                                                     \
    auto& s = TheState();                                                                                              \
    std::lock_guard<std::mutex> lock(s.mutex)

// Declares `d` for the rest of the function and returns `failure` when the id names no device.
#define MXDRV_DEVICE_OR(device, failure)                                                                               \
    Device* d = FindDevice(s, device);                                                                                 \
    if (d == nullptr)                                                                                                  \
    return failure

} // namespace

MXDRV_EXPORT void MXDRV_Reset(void)
{
    MXDRV_LOCK;
    ResetLocked(s);
}

// A null config answers 0; otherwise the result is whatever AddDeviceLocked gives.
MXDRV_EXPORT uint32_t MXDRV_AddDevice(const MXDRV_DeviceConfig* config)
{
    if (config == nullptr)
        return 0;
    MXDRV_LOCK;
    return AddDeviceLocked(s, *config);
}

MXDRV_EXPORT int MXDRV_RemoveDevice(uint32_t device)
{
    MXDRV_LOCK;
    auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](auto& d) { return d->id == device; });
    if (it == s.devices.end())
        return 0;
    (*it)->present = false;
    DfuDeviceClosedLocked(s, device);
    s.devices.erase(it);
    return 1;
}

MXDRV_EXPORT int MXDRV_UnplugDevice(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // Unlike removal, the device object stays, so MXDRV_PlugDevice can bring the same id back.
    SetPresentLocked(s, *d, false);
    return 1;
}

MXDRV_EXPORT int MXDRV_PlugDevice(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    SetPresentLocked(s, *d, true);
    return 1;
}

MXDRV_EXPORT int MXDRV_SetFirmwareUpdateMode(uint32_t device, int on)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // Only family models can enter update mode; while it is on, entry points that require
    // application mode answer INVALID_STATE.
    if (!d->IsFamilyModel())
        return 0;
    d->updateMode = on != 0;
    return 1;
}

MXDRV_EXPORT int MXDRV_GetDeviceInfo(uint32_t device, MXDRV_DeviceInfo* info)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    if (info == nullptr)
        return 0;
    *info = MXDRV_DeviceInfo{};
    info->vendorId = d->vendorId;
    info->productId = d->CurrentProductId();
    info->revision = d->revision;
    info->present = d->present ? 1 : 0;
    // Open handles are counted by scanning every handle for this device id.
    for (auto& [handle, id] : s.handles)
        if (id == device)
            ++info->openHandles;
    return 1;
}

MXDRV_EXPORT uint32_t MXDRV_GetSettingsBlock(uint32_t device, uint8_t* buffer, uint32_t capacity)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // Copies at most `capacity` bytes but returns the full size, so a call with a null buffer
    // gives the size to allocate.
    if (buffer != nullptr)
        std::memcpy(buffer, d->settings.data(), std::min<size_t>(capacity, d->settings.size()));
    return static_cast<uint32_t>(d->settings.size());
}

MXDRV_EXPORT int MXDRV_SetSettingsBlock(uint32_t device, const uint8_t* buffer, uint32_t length)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // The length must equal the whole memory. Unlike settings requests, this write is not counted
    // and is not written to the run journal.
    if (buffer == nullptr || length != d->settings.size())
        return 0;
    std::memcpy(d->settings.data(), buffer, length);
    return 1;
}

MXDRV_EXPORT int MXDRV_GetSettingsRequestCounts(uint32_t device, uint32_t* gets, uint32_t* sets)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    if (gets != nullptr)
        *gets = d->settingsGets;
    if (sets != nullptr)
        *sets = d->settingsSets;
    return 1;
}

MXDRV_EXPORT void MXDRV_SetTransferLimit(uint32_t bytes, int32_t times)
{
    MXDRV_LOCK;
    // The same `times` rules as in SettingsRequest: 0 turns the limit off, a positive count is
    // spent per request, a negative one never runs out.
    s.transferLimit = bytes;
    s.transferLimitTimes = times;
}

MXDRV_EXPORT void MXDRV_SetFault(const char* call, TSTATUS status, uint32_t skip, int32_t times)
{
    if (call == nullptr)
        return;
    MXDRV_LOCK;
    // Replaces any fault armed earlier under the same call name.
    s.faults[call] = Fault{status, skip, times};
}

MXDRV_EXPORT void MXDRV_ClearFaults(void)
{
    MXDRV_LOCK;
    s.faults.clear();
    ClearDelaysLocked(s);
    // Setting times to 0 turns off the transfer limit; the byte size stays as it was.
    s.transferLimitTimes = 0;
}

MXDRV_EXPORT void MXDRV_SetCallDelay(const char* call, uint32_t milliseconds)
{
    if (call == nullptr)
        return;
    MXDRV_LOCK;
    if (milliseconds == 0)
        s.delays.erase(call);
    else
        s.delays[call] = std::min<uint32_t>(milliseconds, 10000);
    // The flag is atomic, so it can be read without taking the mutex.
    s.anyDelays.store(!s.delays.empty());
}

MXDRV_EXPORT uint32_t MXDRV_GetCallCount(const char* call)
{
    if (call == nullptr)
        return 0;
    MXDRV_LOCK;
    auto it = s.callCounts.find(std::string_view(call));
    return it != s.callCounts.end() ? it->second : 0;
}

MXDRV_EXPORT int MXDRV_SetDspChannelCount(uint32_t device, uint32_t command, uint32_t count)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // Six count commands start at kCmdCountFirst; command kCmdCountFirst + 2, for example, sets
    // counts[2]. Counts above 256 are refused.
    if (command < kCmdCountFirst || command >= kCmdCountFirst + 6 || count > 256)
        return 0;
    d->dsp.counts[command - kCmdCountFirst] = count;
    return 1;
}

MXDRV_EXPORT int MXDRV_SetDspProtocol(uint32_t device, uint32_t version, uint32_t second)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    d->dsp.protocol = version;
    d->dsp.second = second;
    return 1;
}

MXDRV_EXPORT int MXDRV_GetCrosspointGain(uint32_t device, int inputType, uint32_t inputIndex, int outputType,
                                         uint32_t outputIndex, int32_t* gain)
{
    uint32_t inDir = 0, inWire = 0, outDir = 0, outWire = 0;
    // Crosspoints always run from an input type (0-2) to an output type (4-6); any other pairing
    // is refused.
    if (gain == nullptr || !SplitType(inputType, inDir, inWire) || !SplitType(outputType, outDir, outWire) ||
        inDir != 0 || outDir != 1)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    auto it = d->dsp.gains.find(CrosspointKey(inWire, inputIndex, outWire, outputIndex));
    *gain = it != d->dsp.gains.end() ? it->second : 0;
    return 1;
}

MXDRV_EXPORT int MXDRV_SetCrosspointGain(uint32_t device, int inputType, uint32_t inputIndex, int outputType,
                                         uint32_t outputIndex, int32_t gain)
{
    uint32_t inDir = 0, inWire = 0, outDir = 0, outWire = 0;
    // Indices above 255 are refused only when setting; a get with such an index just reads 0.
    if (!SplitType(inputType, inDir, inWire) || !SplitType(outputType, outDir, outWire) || inDir != 0 ||
        outDir != 1 || inputIndex > 255 || outputIndex > 255)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    d->dsp.gains[CrosspointKey(inWire, inputIndex, outWire, outputIndex)] = gain;
    return 1;
}

MXDRV_EXPORT int MXDRV_GetOutputLevel(uint32_t device, int outputType, uint32_t outputIndex, int32_t* level)
{
    uint32_t dir = 0, wire = 0;
    if (level == nullptr || !SplitType(outputType, dir, wire) || dir != 1)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    auto it = d->dsp.levels.find(OutputKey(wire, outputIndex));
    *level = it != d->dsp.levels.end() ? it->second : kUnity;
    return 1;
}

MXDRV_EXPORT int MXDRV_SetOutputLevel(uint32_t device, int outputType, uint32_t outputIndex, int32_t level)
{
    uint32_t dir = 0, wire = 0;
    if (!SplitType(outputType, dir, wire) || dir != 1 || outputIndex > 255)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    d->dsp.levels[OutputKey(wire, outputIndex)] = level;
    return 1;
}

MXDRV_EXPORT int MXDRV_GetMeteringEnables(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    return d->dsp.meteringEnables;
}

MXDRV_EXPORT int MXDRV_GetMeterLevel(uint32_t device, int type, uint32_t index, int16_t* level)
{
    uint32_t dir = 0, wire = 0;
    // Both inputs and outputs can be metered, unlike gains and levels.
    if (level == nullptr || !SplitType(type, dir, wire))
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    *level = MeterLevel(d->dsp, dir, wire, index);
    return 1;
}

MXDRV_EXPORT int MXDRV_SetMeterOverride(uint32_t device, int type, uint32_t index, int16_t level)
{
    uint32_t dir = 0, wire = 0;
    if (!SplitType(type, dir, wire) || index > 255)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    d->dsp.overrides[MeterKey(dir, wire, index)] = level;
    return 1;
}

MXDRV_EXPORT void MXDRV_ClearMeterOverrides(uint32_t device)
{
    MXDRV_LOCK;
    // An unknown device is ignored silently, as in the other clear calls.
    if (Device* d = FindDevice(s, device))
        d->dsp.overrides.clear();
}

MXDRV_EXPORT uint32_t MXDRV_GetJournalSize(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    return static_cast<uint32_t>(d->dsp.journal.size());
}

MXDRV_EXPORT int MXDRV_GetJournalEntry(uint32_t device, uint32_t n, MXDRV_JournalEntry* entry)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // Entries are counted from 0 in the order they are held.
    if (entry == nullptr || n >= d->dsp.journal.size())
        return 0;
    *entry = d->dsp.journal[n];
    return 1;
}

MXDRV_EXPORT void MXDRV_ClearJournal(uint32_t device)
{
    MXDRV_LOCK;
    if (Device* d = FindDevice(s, device))
        d->dsp.journal.clear();
}

MXDRV_EXPORT uint32_t MXDRV_GetDspMessageCount(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    return d->dsp.messages.Count();
}

MXDRV_EXPORT uint32_t MXDRV_GetDspMessage(uint32_t device, uint32_t n, uint8_t* buffer, uint32_t capacity,
                                          uint32_t* isSet)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // n counts from the first message received; older ones are gone.
    bool set = false;
    const std::vector<uint8_t>* bytes = d->dsp.messages.Bytes(n, set);
    // Returns 0 when message `n` is not held, which cannot be told apart from an empty message.
    if (bytes == nullptr)
        return 0;
    // Copies at most `capacity` bytes but returns the full message length.
    if (buffer != nullptr)
        std::memcpy(buffer, bytes->data(), std::min<size_t>(capacity, bytes->size()));
    if (isSet != nullptr)
        *isSet = set ? 1 : 0;
    return static_cast<uint32_t>(bytes->size());
}

MXDRV_EXPORT void MXDRV_ClearDspMessages(uint32_t device)
{
    MXDRV_LOCK;
    if (Device* d = FindDevice(s, device))
        d->dsp.messages.Clear();
}

MXDRV_EXPORT int MXDRV_SetSampleRates(uint32_t device, const uint32_t* rates, uint32_t count, uint32_t current)
{
    if (rates == nullptr && count > 0)
        return 0;
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    // At most 256 rates are kept. The current rate is not checked against the list.
    d->rates.assign(rates, rates + std::min<uint32_t>(count, 256));
    d->rate = current;
    return 1;
}

MXDRV_EXPORT uint32_t MXDRV_GetSampleRate(uint32_t device)
{
    MXDRV_LOCK;
    MXDRV_DEVICE_OR(device, 0);
    return d->rate;
}

MXDRV_EXPORT void MXDRV_SetDfuBehaviour(const MXDRV_DfuBehaviour* behaviour)
{
    MXDRV_LOCK;
    // A null behaviour restores the default, ending in TUSBAUDIO_DFU_SUCCEEDED.
    s.dfu.behaviour = behaviour != nullptr ? *behaviour : MXDRV_DfuBehaviour{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 0};
}

MXDRV_EXPORT uint32_t MXDRV_GetFirmwareImage(uint8_t* buffer, uint32_t capacity)
{
    MXDRV_LOCK;
    // Returns 0 when no image is loaded; otherwise it copies at most `capacity` bytes and returns
    // the full size.
    if (!s.dfu.imageLoaded)
        return 0;
    if (buffer != nullptr)
        std::memcpy(buffer, s.dfu.image.data(), std::min<size_t>(capacity, s.dfu.image.size()));
    return static_cast<uint32_t>(s.dfu.image.size());
}

MXDRV_EXPORT int MXDRV_GetDfuState(uint32_t* state, uint32_t* currentBytes, uint32_t* totalBytes)
{
    MXDRV_LOCK;
    if (state != nullptr)
        *state = s.dfu.state;
    if (currentBytes != nullptr)
        *currentBytes = s.dfu.current;
    if (totalBytes != nullptr)
        *totalBytes = s.dfu.total;
    // Reads the state directly, with no delay or fault hooks, and returns 1 while a download has
    // been started and not yet ended.
    return s.dfu.started ? 1 : 0;
}

MXDRV_EXPORT void MXDRV_SetMicrophoneSignal(uint32_t kind, double frequency, double amplitude)
{
    MXDRV_LOCK;
    // Values outside each range fall back to a default: an unknown kind gives silence, a frequency
    // outside (0, 100000) gives 440, and an amplitude outside [0, 1] gives 0. NaN fails every
    // comparison, so it also gets the default.
    s.mixing.controlSignal.kind = kind <= MXDRV_SIGNAL_FROM_SCENARIO ? kind : MXDRV_SIGNAL_SILENCE;
    s.mixing.controlSignal.frequency = frequency > 0 && frequency < 100000 ? frequency : 440.0;
    s.mixing.controlSignal.amplitude = amplitude >= 0 && amplitude <= 1 ? amplitude : 0.0;
}

MXDRV_EXPORT void MXDRV_AttachToMachine(void)
{
    // Takes no driver lock here.
    AttachToMachine();
}

// Every control function has the type of the control header.
#define MXDRV_CHECK_CONTROL_TYPE(name, ret, params)                                                                    \
    static_assert(std::is_same_v<decltype(&name), name##_t>, #name " has the header's type");
// Checks at compile time that each control function has the type declared in the control header.
MXDRV_CONTROL_ENTRIES(MXDRV_CHECK_CONTROL_TYPE)
#undef MXDRV_CHECK_CONTROL_TYPE
