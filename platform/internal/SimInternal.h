#pragma once

// The simulated machine's state (internal to the platform library).

#include "SimMachine.h"
#include "WinAudioClient.h"
#include "WinEndpointVolume.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

namespace mixora::platform
{

using PropValue = std::variant<std::monostate, uint32_t, std::u16string>;

// A parsed PCM or float format.
struct Fmt
{
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    bool isFloat = false;
    uint32_t channelMask = 0;
    uint32_t BlockAlign() const { return channels * bits / 8; }
};

bool ParseFormat(const WAVEFORMATEX* format, Fmt& out);
WAVEFORMATEXTENSIBLE MakeExtensible(const Fmt& fmt);
bool SameSampleLayout(const Fmt& a, const Fmt& b);
void ToFloat(const Fmt& fmt, const uint8_t* data, uint32_t frames, float* out, uint32_t outChannels);
void FromFloat(const Fmt& fmt, const float* in, uint32_t inChannels, uint32_t frames, uint8_t* data);

// Writes interleaved float frames to a WAV file (IEEE float); the header is
// brought up to date on Flush and when the writer goes.
class WavWriter
{
public:
    static std::unique_ptr<WavWriter> Open(const std::string& path, uint32_t rate, uint32_t channels,
                                           std::string* error);
    ~WavWriter();
    void Write(const float* samples, uint32_t frames);
    void Flush();

private:
    WavWriter() = default;
    std::FILE* mFile = nullptr;
    uint32_t mChannels = 0;
    uint64_t mDataBytes = 0;
};

// Reads a PCM (16, 24, 32 bits) or float WAV file into interleaved floats.
bool ReadWav(const std::string& path, std::vector<float>& samples, uint32_t& rate, uint32_t& channels,
             std::string* error);

struct Endpoint;

// A client of an endpoint's clock: a shared-mode stream or a waveOut device.
class EndpointClient
{
public:
    virtual ~EndpointClient() = default;
    virtual bool Ticking() const = 0;
    virtual bool Renders() const = 0;
    // Render clients add one period into `mix` (mix format, floats).
    virtual void Produce(float* /*mix*/, uint32_t /*frames*/, uint32_t /*channels*/, bool& /*underrun*/) {}
    // Capture and loopback clients receive one period.
    virtual void Consume(const float* /*samples*/, uint32_t /*frames*/, uint32_t /*channels*/) {}
    virtual void AfterTick() {}
    virtual void Invalidate() = 0;
};

struct SourceState
{
    sim::SourceConfig config;
    std::vector<float> wav; // interleaved at wavRate / wavChannels
    uint32_t wavRate = 0;
    uint32_t wavChannels = 0;
    uint64_t position = 0;
    std::deque<float> tapFifo; // SourceKind::Tap
};

struct VolumeRegistration
{
    IAudioEndpointVolumeCallback* callback = nullptr;
    bool active = true;
};

struct Endpoint
{
    sim::EndpointConfig config;
    std::u16string id16;
    std::vector<std::pair<PROPERTYKEY, PropValue>> properties;
    Fmt mix;
    std::vector<float> volumes;
    float master = 1.0f;
    bool muted = false;
    bool removed = false;
    // Capture packets flagged silent carry undefined bytes (as a real
    // endpoint's may) instead of zeros.
    bool undefinedSilentContent = false;
    SourceState source;
    std::vector<std::weak_ptr<EndpointClient>> clients;
    std::vector<std::shared_ptr<VolumeRegistration>> volumeCallbacks;

    // Clock: ticks at base + k * period while something needs them.
    bool ticking = false;
    int64_t tickBaseNs = 0;
    uint64_t tickIndex = 0;
    uint64_t positionFrames = 0;
    uint32_t PeriodFrames() const;
    int64_t TickTimeNs(uint64_t index) const;
    int64_t NextTickNs() const;

    std::vector<float> tapRecording;
    bool tapRecordingEnabled = false;
    uint64_t underruns = 0;
    std::unique_ptr<WavWriter> recorder;
    std::vector<float> scratch;
    // What a tick works with, kept so that a running stream's ticks reuse
    // their memory: the live clients and the playing program's period.
    std::vector<std::shared_ptr<EndpointClient>> liveClients;
    std::vector<float> playerScratch;

    Endpoint();
    ~Endpoint();
    bool Active() const { return !removed && config.state == DEVICE_STATE_ACTIVE; }
    const PropValue* FindProperty(const PROPERTYKEY& key) const;
    void SetProperty(const PROPERTYKEY& key, PropValue value);
};

struct NotificationRegistration
{
    IMMNotificationClient* client = nullptr;
    bool active = true;
};

// The machine. Its lock is recursive so that routing and tap listeners may
// call the control API from inside a tick.
struct Machine
{
    std::recursive_mutex mutex;
    std::vector<std::shared_ptr<Endpoint>> endpoints;
    std::string defaults[2][3]; // [flow][role]
    std::vector<std::shared_ptr<NotificationRegistration>> notificationClients;
    sim::CaptureRouting routing;
    std::map<int, std::pair<std::string, sim::TapListener>> tapListeners;
    int nextListener = 1;
    int64_t manualNs = 0;

    std::shared_ptr<Endpoint> Find(const std::string& id);
    std::shared_ptr<Endpoint> Find(const std::u16string& id);
    int64_t NowNs(sim::ClockMode mode) const;
    // Starts or stops the endpoint's clock as its clients need; call with the
    // lock held after a client starts or stops.
    void UpdateTicking(Endpoint& endpoint);
    void RunTick(Endpoint& endpoint);
    void WakeClock();
    void InvalidateClients(Endpoint& endpoint);

    // Notifications, delivered in order on the service thread.
    void Post(std::function<void()> job);
    void PostEndpointEvent(std::function<void(IMMNotificationClient*)> call);
    void PostVolumeEvent(Endpoint& endpoint, const GUID& context);
};

Machine& TheMachine();
// Delivers a call to a registered callback unless it was unregistered;
// Unregister waits for a delivery in flight (see Machine::Post).
void DeliverTo(const std::shared_ptr<NotificationRegistration>& registration,
               const std::function<void(IMMNotificationClient*)>& call);
void DeliverTo(const std::shared_ptr<VolumeRegistration>& registration,
               const std::function<void(IAudioEndpointVolumeCallback*)>& call);
// Marks a registration inactive and waits until no delivery to it runs
// (returns at once on the service thread itself).
void RetireNotification(NotificationRegistration& registration);
void RetireVolume(VolumeRegistration& registration);

// Empties the device tree (and the windows' device registrations' view of it).
void ResetDevices();

// COM objects of the machine.
HRESULT CreateEnumerator(REFIID riid, void** ppv);
IAudioClient* CreateAudioClient(std::shared_ptr<Endpoint> endpoint);

// Makes sure the machine exists and its start-up scenario is loaded.
void EnsureMachineStarted();

// Loads the default scenario or a scenario text into an empty machine.
bool LoadScenarioInto(const std::string& text, std::string* error);

} // namespace mixora::platform

namespace mixora::sim
{
// The id AddEndpoint gives an endpoint that has none (or whose id is taken),
// for the serial number it tries; the scenario loader predicts ids with it.
std::string MakeEndpointId(const EndpointConfig& c, size_t serial);
} // namespace mixora::sim
