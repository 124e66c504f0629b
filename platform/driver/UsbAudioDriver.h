#pragma once

// The driver stand-in's state (internal). One mutex guards all of it: the
// engine calls the library from its GUI thread, its meter thread and its
// firmware thread at once, and the simulated machine's clock thread mixes.
//
// Lock order: the simulated machine's lock, then the driver's mutex. Code
// holding the driver's mutex never calls the simulated machine.

#include "TUsbAudioApi.h"
#include "UsbAudioDriverControl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#ifndef MXDRV_API_MAJOR
#define MXDRV_API_MAJOR 5
#endif
#ifndef MXDRV_API_MINOR
#define MXDRV_API_MINOR 5
#endif

#define MXDRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace mixora::driver
{

// The driver channel ids of the virtual devices, as they appear in the
// endpoints' interface paths.
inline const char* const kPlaybackChannelIds[8] = {"pcm_out_01_v_00_sd2", "pcm_out_01_v_02_sd3", "pcm_out_01_v_04_sd4",
                                                   "pcm_out_01_v_06_sd5", "pcm_out_01_v_08_sd6", "pcm_out_01_v_10_sd7",
                                                   "pcm_out_01_v_12_sd8", "pcm_out_01_v_14_sd9"};
inline const char* const kMicInChannelId = "pcm_in_01_c_00_sd1";
inline const char* const kHeadphoneChannelId = "pcm_out_01_c_00_sd1";
inline const char* const kMonitorChannelId = "pcm_in_01_v_02_sd3";
inline const char* const kStreamChannelId = "pcm_in_01_v_00_sd2";

// DSP mixer property and commands.
constexpr uint32_t kDspProperty = 77;
constexpr uint32_t kCmdProtocol = 42;
constexpr uint32_t kCmdCountFirst = 100; // 100 to 105
constexpr uint32_t kCmdCrosspoint = 200;
constexpr uint32_t kCmdOutputLevel = 201;
constexpr uint32_t kCmdMetering = 300;
constexpr uint32_t kCmdMeters = 301;
constexpr int32_t kUnity = 16777216; // Q8.24
constexpr int16_t kMeterFloor = -12000;
constexpr size_t kKeptJournalEntries = 4096;
// A power of two, so that the ring's slot of message n stays n % 512 when
// the count of messages passes 2^32.
constexpr uint32_t kKeptDspMessages = 512;
// Room for the meter request of the mixer's default channels (232 bytes) and
// every other message.
constexpr size_t kDspMessageRoom = 256;

// Settings memory.
constexpr uint8_t kSettingsEntity = 0x33;
constexpr uint8_t kRequestGetMemUac1 = 0x85;
constexpr uint8_t kRequestSetMemUac1 = 0x05;
constexpr uint8_t kRequestMemUac2 = 0x03;

// The routed outputs of the mixer.
enum class Output : int
{
    Headphones = 0, // output type 5, indices 0-1
    Stream = 1,     // output type 6, indices 0-1
    Monitor = 2,    // output type 6, indices 2-3
};
constexpr int kOutputCount = 3;

// Peak of the last few blocks of one channel.
struct Meter
{
    std::array<float, 4> peaks{};
    size_t next = 0;
    void Add(float peak);
    int16_t Level() const;
};

// The DSP messages a device received, the last kKeptDspMessages kept in a
// ring of slots (message n in slot n % kKeptDspMessages), all made with the
// first message: a slot keeps its storage, so that recording a message of up
// to kDspMessageRoom bytes takes nothing from the heap (a longer one grows
// its slot once).
class DspMessageStore
{
public:
    void Record(const uint8_t* bytes, uint32_t length, bool isSet);
    // Received since the last clear.
    uint32_t Count() const { return mCount; }
    // Message n counting from the first received, null when it is gone or
    // has not come yet.
    const std::vector<uint8_t>* Bytes(uint32_t n, bool& isSet) const;
    void Clear() { mCount = 0; }

private:
    struct Slot
    {
        std::vector<uint8_t> bytes;
        bool isSet = false;
    };
    std::vector<Slot> mSlots;
    uint32_t mCount = 0;
};

struct Dsp
{
    uint32_t protocol = 2;
    uint32_t second = 0;
    // Channel counts answered to commands 100 to 105: output type 5, input
    // type 1, input type 0, output type 4, input type 2, output type 6.
    std::array<uint32_t, 6> counts{{2, 2, 2, 2, 16, 4}};
    std::map<uint32_t, int32_t> gains;  // CrosspointKey -> Q8.24; absent: 0
    std::map<uint32_t, int32_t> levels; // OutputKey -> Q8.24; absent: unity
    int meteringEnables = 0;
    std::map<uint32_t, Meter> meters;      // MeterKey
    std::map<uint32_t, int16_t> overrides; // MeterKey
    // The accepted changes, oldest first; the last kKeptJournalEntries kept,
    // so that a program that moves its faders for hours holds no more.
    std::deque<MXDRV_JournalEntry> journal;
    // Every message received, accepted or not.
    DspMessageStore messages;
};

struct Device
{
    uint32_t id = 0;
    bool present = true;
    bool counted = true;
    uint16_t vendorId = 0;
    uint16_t productId = 0; // the normal-mode id; updateMode adds 1
    uint16_t revision = 0;
    bool updateMode = false;
    std::u16string productName;
    std::u16string serialNumber;
    std::vector<uint8_t> settings;
    uint32_t settingsGets = 0;
    uint32_t settingsSets = 0;
    Dsp dsp;
    std::vector<uint32_t> rates{44100, 48000, 88200, 96000};
    uint32_t rate = 48000;
    uint32_t streamingMode = 0;

    uint16_t CurrentProductId() const;
    bool IsFamilyModel() const;
    bool IsAudioClass2() const; // the third model: 13-byte block, MEM request
    size_t SettingsSize() const;
};

struct Fault
{
    TSTATUS status = 0;
    uint32_t skip = 0;
    int32_t times = 0;
};

struct Dfu
{
    std::vector<uint8_t> image;
    bool imageLoaded = false;
    bool started = false;
    uint32_t device = 0; // the device being flashed
    uint32_t state = TUSBAUDIO_DFU_IDLE;
    uint32_t current = 0;
    uint32_t total = 0;
    TSTATUS completion = 0;
    MXDRV_DfuBehaviour behaviour{0, TUSBAUDIO_DFU_SUCCEEDED, 0, 0};
};

// The microphone's own signal (what its capsule picks up).
struct Signal
{
    uint32_t kind = MXDRV_SIGNAL_FROM_SCENARIO;
    double frequency = 440.0;
    double amplitude = 0.1;
};

// One input of an output channel's sum.
struct MixTerm
{
    const float* x;
    float gain;
};

// Stereo frames of one output, oldest first, in a ring that keeps at most
// `capacity` frames.
struct MixedFrames
{
    std::vector<float> ring; // 2 * capacity samples
    size_t capacity = 0;
    size_t head = 0; // index of the oldest frame
    size_t size = 0;
    // Frames a recorder mixed itself ahead of the device clock; the clock
    // skips that many before it mixes again.
    uint64_t ahead = 0;
};

// What the mixing keeps between blocks.
struct Mixing
{
    // Per output, per virtual playback channel: stereo frames heard on the
    // channel's endpoint and not yet mixed into that output.
    std::array<std::array<std::deque<float>, 8>, kOutputCount> fifos;
    std::array<uint64_t, kOutputCount> micPosition{};
    Signal controlSignal;              // set through the control API
    Signal scenarioSignal;             // the "Mic In" endpoint's source
    std::map<std::string, int> routed; // capture endpoint id -> Output
    // Per output: what the device clock mixed and no recorder has read yet.
    std::array<MixedFrames, kOutputCount> mixed;
    // Working space of one block, kept so that mixing does not allocate once
    // the sizes are reached.
    std::vector<float> inputs;
    std::vector<MixTerm> terms;
    std::vector<float> clockBlock;
};

struct State
{
    std::mutex mutex;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<uint32_t> listed; // device ids of the last enumeration
    std::map<TUsbAudioHandle, uint32_t> handles;
    TUsbAudioHandle nextHandle = 1;
    uint32_t nextDevice = 1;
    // Keyed by the call's name and looked up by a view of it, so that a
    // call counts itself without building a string.
    std::map<std::string, Fault, std::less<>> faults;
    std::map<std::string, uint32_t, std::less<>> callCounts;
    std::map<std::string, uint32_t, std::less<>> delays;
    // Whether `delays` has an entry; read without the mutex, so that calls
    // take the mutex for a delay only while one is configured.
    std::atomic<bool> anyDelays{false};
    uint32_t transferLimit = 0;
    int32_t transferLimitTimes = 0;
    Dfu dfu;
    Mixing mixing;
};

State& TheState();

// All of the following expect the state's mutex to be held.
Device* FindDevice(State& s, uint32_t id);
// The device of an open handle; status TSTATUS_INVALID_HANDLE or
// TSTATUS_DEVICE_REMOVED when there is none.
Device* DeviceForHandle(State& s, TUsbAudioHandle handle, TSTATUS& status);
// Counts the call and answers an armed fault's status (true) or false.
bool TakeFault(State& s, std::string_view call, TSTATUS& status);
// Empties the configured delays.
void ClearDelaysLocked(State& s);
uint32_t AddDeviceLocked(State& s, const MXDRV_DeviceConfig& config);
// Plugs or unplugs a device; unplugging fails a download to it in progress.
void SetPresentLocked(State& s, Device& device, bool present);
void ResetLocked(State& s);
std::vector<uint8_t> DefaultSettings(const Device& device);
// The device whose DSP mixer mixes the machine's audio: the first present
// device in normal mode.
Device* MixingDevice(State& s);

// DSP keys and counts (types as callers name them: 0-2 inputs, 4-6 outputs).
uint32_t CrosspointKey(uint32_t inputWire, uint32_t inputIndex, uint32_t outputWire, uint32_t outputIndex);
uint32_t OutputKey(uint32_t outputWire, uint32_t outputIndex);
uint32_t MeterKey(uint32_t direction, uint32_t wire, uint32_t index);
uint32_t ChannelCount(const Dsp& dsp, uint32_t direction, uint32_t wire);
TSTATUS HandleDspGet(Device& device, uint8_t* buffer, uint32_t length);
TSTATUS HandleDspSet(Device& device, const uint8_t* buffer, uint32_t length);
int16_t MeterLevel(const Dsp& dsp, uint32_t direction, uint32_t wire, uint32_t index);

// Firmware (state's mutex held).
TSTATUS DfuStatusLocked(State& s, uint32_t* state, uint32_t* current, uint32_t* total, TSTATUS* completion);
void DfuDeviceClosedLocked(State& s, uint32_t device);

// The simulated machine (called without the driver's mutex).
void AttachToMachine();
void DetachFromMachine();
// Makes the link to the machine (so that it outlives the library's start-up object).
void PrepareMachineLink();
// Reads the scenario's microphones into the device list.
void LoadScenarioDevices();
// Follows the machine's USB devices of the microphones (called without the
// driver's mutex): a device of the machine's tree whose instance id names
// the vendor and product id of a microphone ("USB\VID_xxxx&PID_yyyy...",
// the product id of either mode) is that microphone's device or one of its
// functions, and the microphone is present while it is.
void StartFollowingUsbDevices();
void StopFollowingUsbDevices();

// Waits the configured delay of a call (without the mutex).
void DelayCall(std::string_view call);

// The name of a DSP call with its command ("TUSBAUDIO_GetDspProperty:301"),
// as faults, delays and call counts name it, kept in the object itself.
class DspCallName
{
public:
    DspCallName(const char* call, const void* message, uint32_t length);
    std::string_view View() const { return std::string_view(mText, mLength); }

private:
    char mText[64] = {};
    size_t mLength = 0;
};

std::u16string ToUtf16(const std::string& text);
std::string ToUtf8(const std::u16string& text);

} // namespace mixora::driver
