#pragma once

// Control of the simulated machine's audio: endpoints with their properties,
// formats, volumes and defaults; the sources of capture endpoints; the taps
// of render endpoints; the endpoint clocks. Thread-safe. Changes raise the
// endpoint notifications on the machine's service thread.

#include "WinMmDevice.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mixora::sim
{

enum class ClockMode
{
    RealTime, // ticks follow the monotonic clock, on the machine's clock thread
    Manual,   // ticks happen when a test calls AdvanceTime, on its thread
};

enum class FormatPolicy
{
    MixFormatOnly, // shared mode takes the mix format; it is the closest match
    AcceptAny,     // any valid PCM or float format
    Refuse,        // nothing is supported
};

enum class SampleFormat
{
    Float32,
    Int16,
    Int24,
    Int32,
};

enum class SourceKind
{
    Silence,
    Sine,     // frequency, amplitude
    Impulse,  // one sample of `amplitude` every `intervalFrames` frames
    WavFile,  // `path`, looped when `loop`
    Callback, // `callback`
    Tap,      // what render endpoint `tapEndpointId` plays
    Routing,  // the capture routing function (the driver's mixes)
};

// Fills `frames` interleaved float frames; `position` counts frames since
// the endpoint started producing.
using SourceCallback =
    std::function<void(float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t position)>;

struct SourceConfig
{
    SourceKind kind = SourceKind::Silence;
    double frequency = 440.0;
    double amplitude = 0.25;
    uint32_t intervalFrames = 4800;
    std::string path;
    bool loop = true;
    std::string tapEndpointId;
    SourceCallback callback;
};

struct EndpointConfig
{
    std::string id; // empty: made from the flow and the names
    EDataFlow flow = eRender;
    DWORD state = DEVICE_STATE_ACTIVE;
    std::string deviceDescription; // PKEY_Device_DeviceDesc ("Speakers")
    std::string interfaceName;     // PKEY_DeviceInterface_FriendlyName
    std::string friendlyName;      // PKEY_Device_FriendlyName; empty: "description (interface)"
    std::string interfacePath;     // device interface path ("\\?\usb#..."); stored as "{2}." + path
    std::string instanceId;        // device instance id ("USB\VID_..."); stored as "{1}." + id
    uint32_t formFactor = Speakers;
    std::string iconPath;
    uint32_t rate = 48000;
    uint32_t channels = 2;
    SampleFormat sampleFormat = SampleFormat::Float32;
    FormatPolicy formatPolicy = FormatPolicy::MixFormatOnly;
    double periodMs = 10.0;
    ClockMode clock = ClockMode::RealTime;
    double ppm = 0.0;       // rate offset of the endpoint's clock
    SourceConfig source;    // capture: what it records; render: another program playing on it
    std::string recordPath; // render: a WAV file of everything it plays
};

// One period of what a render endpoint played, in its mix format as floats.
using TapListener = std::function<void(const std::string& endpointId, const float* samples, uint32_t frames,
                                       uint32_t channels, uint32_t rate, uint64_t position)>;
// Fills one packet of a capture endpoint whose source is SourceKind::Routing;
// false leaves it silent. Called on the clock's thread with the machine's
// lock held: it may read taps and call the control API, but must not wait
// for another thread that uses the machine.
using CaptureRouting = std::function<bool(const std::string& endpointId, float* samples, uint32_t frames,
                                          uint32_t channels, uint32_t rate, uint64_t position)>;

// Empties the machine: no endpoints, devices, registry values or routing.
void ResetMachine();

std::string AddEndpoint(const EndpointConfig& config);
bool RemoveEndpoint(const std::string& id);
bool SetEndpointState(const std::string& id, DWORD state);
bool SetDefaultEndpoint(EDataFlow flow, ERole role, const std::string& id);
// Sets the default for all three roles.
bool SetDefaultEndpoint(EDataFlow flow, const std::string& id);
bool SetEndpointProperty(const std::string& id, const PROPERTYKEY& key, const std::string& value);
bool SetEndpointProperty(const std::string& id, const PROPERTYKEY& key, uint32_t value);
std::optional<EndpointConfig> GetEndpoint(const std::string& id);
std::vector<std::string> EndpointIds(EDataFlow flow);
bool SetFormatPolicy(const std::string& id, FormatPolicy policy);
// Capture packets flagged silent then carry undefined bytes instead of
// zeros, as a real endpoint's may (SimSilentPackets.cpp).
bool SetUndefinedSilentContent(const std::string& id, bool on);

// Volume changes made outside the program: the notification carries
// `context` (by default a context of the machine's own, never GUID_NULL).
bool SetChannelVolume(const std::string& id, uint32_t channel, float level, const GUID* context = nullptr);
bool SetMasterVolume(const std::string& id, float level, const GUID* context = nullptr);
std::optional<float> GetChannelVolume(const std::string& id, uint32_t channel);

bool SetSource(const std::string& id, const SourceConfig& source, std::string* error = nullptr);
void SetCaptureRouting(CaptureRouting routing);

// Tap listeners are called on the clock's thread with the machine's lock
// held, like the routing function.
int AddTapListener(const std::string& id, TapListener listener);
void RemoveTapListener(int listener);
// Keeps what the endpoint plays for TakeTap (off by default).
bool EnableTapRecording(const std::string& id, bool enable);
std::vector<float> TakeTap(const std::string& id);
// Periods in which a started render stream had less than a period queued.
uint64_t Underruns(const std::string& id);
bool StartRecording(const std::string& id, const std::string& wavPath, std::string* error = nullptr);
bool StopRecording(const std::string& id);

bool SetClockMode(const std::string& id, ClockMode mode);
bool SetRateOffsetPpm(const std::string& id, double ppm);
// Moves the manual time base on by `nanoseconds` and runs, on the calling
// thread, every tick of manual-clock endpoints that falls due.
void AdvanceTime(int64_t nanoseconds);
int64_t ManualTimeNs();

// Waits until every notification raised so far has been delivered.
void WaitForNotifications();
std::thread::id ServiceThreadId();

} // namespace mixora::sim
