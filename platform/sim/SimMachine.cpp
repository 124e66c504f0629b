// The simulated machine: endpoints, their clocks and ticks, and the service
// thread that delivers notifications.

#include "SimEndpointSetListeners.h"
#include "SimInternal.h"
#include "SimUsbAudio.h"

#include "PlatformText.h"
#include "SimRegistry.h"
#include "WinSync.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace mixora::platform
{
namespace
{

// Event context put on volume notifications when the caller of SetChannelVolume or SetMasterVolume
// passes none.
constexpr GUID kMachineVolumeContext = {0x6D697872, 0x7369, 0x6D00, {0x76, 0x6F, 0x6C, 0x75, 0x6D, 0x65, 0x00, 0x01}};

// Monotonic nanoseconds, the time base of real-time endpoints.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notification delivery on the service thread.
class ServiceQueue
{
public:
    // One lazily started worker runs posted jobs in FIFO order; mPending counts jobs queued or
    // running so WaitIdle knows when all posted work is done, and mInFlight names the registration
    // whose callback is running so Retire can wait for it.
    ~ServiceQueue() { Stop(); }

    // Jobs posted after Stop are dropped. The thread is created under the lock on the first post,
    // so only one is ever started.
    void Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping)
            return;
        if (!mThread.joinable())
            mThread = std::thread([this] { Run(); });
        mJobs.push_back(std::move(job));
        ++mPending;
        mWake.notify_all();
    }

    // Returns at once on the service thread itself, because waiting there for mPending to reach
    // zero would block on the job that is running.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (std::this_thread::get_id() == mThreadId)
            return;
        mIdle.wait(lock, [this] { return mPending == 0; });
    }

    // Starts the thread if nothing was posted yet, and in both branches waits until Run has
    // published its id, so the result is never the empty id.
    std::thread::id ThreadId()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mThread.joinable())
        {
            mThread = std::thread([this] { Run(); });
            mStarted.wait(lock, [this] { return mThreadId != std::thread::id(); });
        }
        else
        {
            mStarted.wait(lock, [this] { return mThreadId != std::thread::id(); });
        }
        return mThreadId;
    }

    // Runs `call` for a registration unless it has been retired.
    template <class Registration, class Call>
    void Deliver(const std::shared_ptr<Registration>& registration, const Call& call)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The active check and the setting of mInFlight share one lock with Retire's clearing
            // of active, so once Retire has cleared it no new call for that registration can
            // begin.
            if (!registration->active)
                return;
            mInFlight = registration.get();
        }
        // Runs without the lock so the callback may post, retire or wait without deadlocking the
        // queue.
        call();
        std::lock_guard<std::mutex> lock(mMutex);
        mInFlight = nullptr;
        mIdle.notify_all();
    }

    // On return no callback for this registration is running or can start, except when called on
    // the service thread, where the running callback may be this very one and waiting would never
    // end.
    void Retire(const void* registration, bool& active)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        active = false;
        if (std::this_thread::get_id() == mThreadId)
            return; // unregistering from inside a callback
        mIdle.wait(lock, [&] { return mInFlight != registration; });
    }

    // Jobs already queued still run, since Run exits only when the queue is empty. Called from a
    // job on the service thread, the thread cannot join itself and is detached instead.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
            mWake.notify_all();
        }
        if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
            mThread.join();
        else if (mThread.joinable())
            mThread.detach();
    }

private:
    // Holds the lock except while a job runs; mPending drops only after the job has finished, so
    // WaitIdle also waits for the current job.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mThreadId = std::this_thread::get_id();
        mStarted.notify_all();
        for (;;)
        {
            mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
            // Only reachable with mStopping set, so the thread exits after draining every queued
            // job.
            if (mJobs.empty())
                return;
            auto job = std::move(mJobs.front());
            mJobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            --mPending;
            mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::condition_variable mStarted;
    std::deque<std::function<void()>> mJobs;
    int mPending = 0;
    const void* mInFlight = nullptr;
    bool mStopping = false;
    std::thread mThread;
    std::thread::id mThreadId;
};

// Runs the ticks of real-time endpoints.
class ClockThread
{
public:
    ~ClockThread() { Stop(); }
    // Starts the tick thread on the first wake; later wakes make it rescan the endpoints, e.g.
    // after one starts ticking or changes clock. The thread keeps a reference to machine, which
    // World keeps alive alongside it.
    void Wake(Machine& machine)
    {
        std::lock_guard<std::mutex> lock(mStartMutex);
        if (mStopping)
            return;
        if (!mThread.joinable())
            mThread = std::thread([this, &machine] { Run(machine); });
        mWake.notify_all();
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mStartMutex);
            mStopping = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
    }
    // condition_variable_any so Run can wait on the machine's recursive mutex, releasing it during
    // the wait.
    std::condition_variable_any mWake;

private:
    // Holds the machine mutex for its whole life except while waiting, so ticks never overlap
    // control calls. Each pass picks the ticking real-time endpoint with the earliest next tick,
    // sleeps until it is due, runs exactly one tick and scans again.
    void Run(Machine& machine)
    {
        std::unique_lock<std::recursive_mutex> lock(machine.mutex);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> s(mStartMutex);
                if (mStopping)
                    return;
            }
            Endpoint* next = nullptr;
            int64_t due = 0;
            for (auto& e : machine.endpoints)
            {
                if (!e->ticking || e->config.clock != sim::ClockMode::RealTime)
                    continue;
                const int64_t t = e->NextTickNs();
                if (next == nullptr || t < due)
                {
                    next = e.get();
                    due = t;
                }
            }
            if (next == nullptr)
            {
                // Nothing to tick: scan again after a wake or at most 200 ms.
                mWake.wait_for(lock, std::chrono::milliseconds(200));
                continue;
            }
            const int64_t now = SteadyNs();
            if (now < due)
            {
                // Sleeps only until the due time; an earlier wake just leads to another scan.
                mWake.wait_for(lock, std::chrono::nanoseconds(due - now));
                continue;
            }
            // 200000000 ns is 200 ms. A tick late by less than that runs at once, and the
            // following overdue ticks run back to back until the schedule catches up.
            if (now - due > 200000000)
            {
                // Far behind (the process was stopped): skip the lost periods.
                next->tickBaseNs = now;
                // With the index reset, the endpoint's next tick falls one period after now.
                next->tickIndex = 0;
                continue;
            }
            machine.RunTick(*next);
        }
    }

    std::mutex mStartMutex;
    bool mStopping = false;
    std::thread mThread;
};

// Owns the machine and both threads as one function-local static.
struct World
{
    Machine machine;
    ServiceQueue service;
    ClockThread clock;
    // Stops the clock thread before the service queue, and both before any member is destroyed, so
    // neither thread touches a machine being torn down.
    ~World()
    {
        clock.Stop();
        service.Stop();
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void AddInto(float* mix, const float* add, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        mix[i] += add[i];
}

// Generates one period of the endpoint's source into `out` (zeroed).
void GenerateSource(Machine& machine, Endpoint& e, float* out, uint32_t frames)
{
    auto& s = e.source;
    const uint32_t ch = e.mix.channels;
    const uint32_t rate = e.mix.rate;
    switch (s.config.kind)
    {
    case sim::SourceKind::Silence:
        break;
    case sim::SourceKind::Sine:
        for (uint32_t n = 0; n < frames; ++n)
        {
            // Phase comes from the absolute frame position rather than an accumulator, so it stays
            // continuous across periods; e.g. at 1000 Hz in a 48000 Hz mix, frame 12 is 0.25 cycle
            // and gets the full amplitude on every channel.
            const double cycles = std::fmod(static_cast<double>(s.position + n) * s.config.frequency / rate, 1.0);
            const auto v = static_cast<float>(s.config.amplitude * std::sin(2.0 * M_PI * cycles));
            for (uint32_t c = 0; c < ch; ++c)
                out[n * ch + c] = v;
        }
        break;
    case sim::SourceKind::Impulse:
        // A zero interval emits nothing; otherwise one frame at the amplitude every intervalFrames
        // frames, counted from position 0.
        for (uint32_t n = 0; n < frames; ++n)
            if (s.config.intervalFrames > 0 && (s.position + n) % s.config.intervalFrames == 0)
                for (uint32_t c = 0; c < ch; ++c)
                    out[n * ch + c] = static_cast<float>(s.config.amplitude);
        break;
    case sim::SourceKind::WavFile:
    {
        // wav holds interleaved samples, so its frame count is size over channels; no channels or
        // no samples leaves the period silent.
        const uint64_t wavFrames = s.wavChannels ? s.wav.size() / s.wavChannels : 0;
        if (wavFrames == 0)
            break;
        for (uint32_t n = 0; n < frames; ++n)
        {
            // Nearest-lower resampling by frame index, e.g. a 44100 Hz file in a 48000 Hz mix maps
            // output frame 48000 to file frame 44100.
            uint64_t index = (s.position + n) * s.wavRate / rate;
            if (index >= wavFrames)
            {
                // Without loop, the rest of the period stays zero once the file has ended.
                if (!s.config.loop)
                    break;
                index %= wavFrames;
            }
            for (uint32_t c = 0; c < ch; ++c)
                out[n * ch + c] = s.wav[index * s.wavChannels + (c < s.wavChannels ? c : s.wavChannels - 1)];
        }
        break;
    }
    case sim::SourceKind::Callback:
        if (s.config.callback)
            s.config.callback(out, frames, ch, rate, s.position);
        break;
    case sim::SourceKind::Tap:
    {
        // Takes at most one period of samples; if the FIFO holds less, the tail of the period
        // stays zero.
        const size_t n = std::min<size_t>(s.tapFifo.size(), static_cast<size_t>(frames) * ch);
        for (size_t i = 0; i < n; ++i)
        {
            out[i] = s.tapFifo.front();
            s.tapFifo.pop_front();
        }
        break;
    }
    case sim::SourceKind::Routing:
        // With no routing set the period stays silent; a false return from routing discards
        // whatever it wrote.
        if (machine.routing && !machine.routing(e.config.id, out, frames, ch, rate, s.position))
            std::fill(out, out + static_cast<size_t>(frames) * ch, 0.0f);
        break;
    }
    // The position advances by a full period for every kind, including Silence and a finished
    // file.
    s.position += frames;
}

} // namespace

Machine& TheMachine()
{
    return TheWorld().machine;
}

Endpoint::Endpoint() = default;
Endpoint::~Endpoint() = default;

uint32_t Endpoint::PeriodFrames() const
{
    // Rounds to whole frames with a minimum of one, e.g. 10 ms at 48000 Hz gives 480.
    const double frames = std::round(config.periodMs * mix.rate / 1000.0);
    return frames < 1 ? 1 : static_cast<uint32_t>(frames);
}

// Each tick time is computed from the base and index instead of accumulated, so rounding never
// drifts. A positive ppm runs the clock fast: 480 frames at 48000 Hz is 10 ms, and at +100 ppm
// ticks come every 9,999,000 ns or so.
int64_t Endpoint::TickTimeNs(uint64_t index) const
{
    const long double periodNs = static_cast<long double>(PeriodFrames()) * 1e9L / mix.rate;
    const long double scale = 1e6L / (1e6L + static_cast<long double>(config.ppm));
    return tickBaseNs + static_cast<int64_t>(std::llround(periodNs * static_cast<long double>(index) * scale));
}

// The first tick after a rebase falls one full period after tickBaseNs, never at the base itself.
int64_t Endpoint::NextTickNs() const
{
    return TickTimeNs(tickIndex + 1);
}

const PropValue* Endpoint::FindProperty(const PROPERTYKEY& key) const
{
    for (const auto& [k, v] : properties)
        if (k == key)
            return &v;
    return nullptr;
}

// Replacing in place keeps an existing key at its position; new keys are appended.
void Endpoint::SetProperty(const PROPERTYKEY& key, PropValue value)
{
    for (auto& [k, v] : properties)
    {
        if (k == key)
        {
            v = std::move(value);
            return;
        }
    }
    properties.emplace_back(key, std::move(value));
}

std::shared_ptr<Endpoint> Machine::Find(const std::string& id)
{
    for (auto& e : endpoints)
        if (e->config.id == id)
            return e;
    return nullptr;
}

std::shared_ptr<Endpoint> Machine::Find(const std::u16string& id)
{
    for (auto& e : endpoints)
        if (e->id16 == id)
            return e;
    return nullptr;
}

// Manual endpoints read the time AdvanceTime sets; real-time ones read the steady clock.
int64_t Machine::NowNs(sim::ClockMode mode) const
{
    return mode == sim::ClockMode::Manual ? manualNs : SteadyNs();
}

// An endpoint ticks while active and either rendering a non-silent source or holding a live client
// that wants ticks. The base resets only when ticking starts, so a running endpoint keeps its
// schedule; stopping only clears the flag.
void Machine::UpdateTicking(Endpoint& e)
{
    bool needed = false;
    if (e.Active())
    {
        if (e.config.flow == eRender && e.source.config.kind != sim::SourceKind::Silence)
            needed = true;
        for (auto& weak : e.clients)
            if (auto c = weak.lock())
                needed = needed || c->Ticking();
    }
    if (needed && !e.ticking)
    {
        e.ticking = true;
        e.tickBaseNs = NowNs(e.config.clock);
        e.tickIndex = 0;
        // Real-time endpoints need the clock thread to notice; manual ones wait for AdvanceTime.
        if (e.config.clock == sim::ClockMode::RealTime)
            WakeClock();
    }
    else if (!needed)
    {
        e.ticking = false;
    }
}

void Machine::WakeClock()
{
    TheWorld().clock.Wake(*this);
}

// Runs one period of e; both callers, the clock thread and AdvanceTime, hold the machine mutex.
void Machine::RunTick(Endpoint& e)
{
    const uint32_t frames = e.PeriodFrames();
    const uint32_t ch = e.mix.channels;
    const size_t samples = static_cast<size_t>(frames) * ch;
    e.scratch.assign(samples, 0.0f);
    // Locks each client once for the tick, erasing expired entries from clients, and keeps them in
    // liveClients so none is destroyed mid-tick.
    std::vector<std::shared_ptr<EndpointClient>>& live = e.liveClients;
    live.clear();
    for (auto it = e.clients.begin(); it != e.clients.end();)
    {
        if (auto c = it->lock())
        {
            live.push_back(std::move(c));
            ++it;
        }
        else
        {
            it = e.clients.erase(it);
        }
    }
    if (e.config.flow == eRender)
    {
        bool producing = false;
        bool underrun = false;
        // Each ticking render client gets the shared scratch buffer and one shared underrun flag,
        // so underruns rises by at most one per tick however many clients report one.
        for (auto& c : live)
        {
            if (c->Renders() && c->Ticking())
            {
                producing = true;
                c->Produce(e.scratch.data(), frames, ch, underrun);
            }
        }
        if (underrun)
            ++e.underruns;
        // A non-silent source is generated in its own buffer and summed in, so it plays on top of
        // the clients.
        if (e.source.config.kind != sim::SourceKind::Silence)
        {
            producing = true;
            std::vector<float>& player = e.playerScratch;
            player.assign(samples, 0.0f);
            GenerateSource(*this, e, player.data(), frames);
            AddInto(e.scratch.data(), player.data(), samples);
        }
        // When neither a client nor a source produced, taps, the recorder, tap sources and
        // loopback clients all get nothing this tick.
        if (producing)
        {
            if (e.tapRecordingEnabled)
                e.tapRecording.insert(e.tapRecording.end(), e.scratch.begin(), e.scratch.end());
            if (e.recorder)
                e.recorder->Write(e.scratch.data(), frames);
            for (auto& [id, entry] : tapListeners)
                if (entry.first == e.config.id && entry.second)
                    entry.second(e.config.id, e.scratch.data(), frames, ch, e.mix.rate, e.positionFrames);
            // Feeds endpoints whose Tap source names this one; channels are matched by index with
            // missing ones zeroed, and there is no rate conversion.
            for (auto& other : endpoints)
            {
                if (other->source.config.kind != sim::SourceKind::Tap ||
                    other->source.config.tapEndpointId != e.config.id)
                    continue;
                auto& fifo = other->source.tapFifo;
                const uint32_t oc = other->mix.channels;
                for (uint32_t f = 0; f < frames; ++f)
                    for (uint32_t c = 0; c < oc; ++c)
                        fifo.push_back(c < ch ? e.scratch[f * ch + c] : 0.0f);
                // The FIFO keeps at most one second of the consumer's format, rate times channels
                // samples, dropping the oldest first.
                const size_t limit = static_cast<size_t>(other->mix.rate) * oc;
                while (fifo.size() > limit)
                    fifo.pop_front();
            }
            // Non-render clients of a render endpoint receive the final mix, after the source was
            // added.
            for (auto& c : live)
                if (!c->Renders() && c->Ticking())
                    c->Consume(e.scratch.data(), frames, ch);
        }
    }
    else
    {
        // Capture endpoints fill scratch straight from their source, then every ticking client
        // consumes it.
        GenerateSource(*this, e, e.scratch.data(), frames);
        for (auto& c : live)
            if (c->Ticking())
                c->Consume(e.scratch.data(), frames, ch);
    }
    e.positionFrames += frames;
    ++e.tickIndex;
    // AfterTick runs only once the position and tick index have advanced.
    for (auto& c : live)
        c->AfterTick();
    // The clients are not kept alive by the endpoint between ticks.
    live.clear();
}

// Invalidates every live client and forgets them all; UpdateTicking then stops the endpoint unless
// its own source keeps it running.
void Machine::InvalidateClients(Endpoint& e)
{
    for (auto& weak : e.clients)
        if (auto c = weak.lock())
            c->Invalidate();
    e.clients.clear();
    UpdateTicking(e);
}

void Machine::Post(std::function<void()> job)
{
    TheWorld().service.Post(std::move(job));
}

void Machine::PostEndpointEvent(std::function<void(IMMNotificationClient*)> call)
{
    // The list is copied now, so a registration added later misses this event, while one retired
    // before delivery is skipped by Deliver.
    auto registrations = notificationClients;
    Post(
        [registrations, call]
        {
            for (auto& r : registrations)
                DeliverTo(r, call);
        });
}

// Snapshots mute, master and channel volumes at post time into a heap block sized for the
// variable-length channel array, with room for one float even with no channels.
void Machine::PostVolumeEvent(Endpoint& e, const GUID& context)
{
    auto registrations = e.volumeCallbacks;
    const auto channels = static_cast<UINT>(e.volumes.size());
    std::vector<uint8_t> block(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + sizeof(float) * (channels ? channels : 1));
    auto* data = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(block.data());
    data->guidEventContext = context;
    data->bMuted = e.muted ? TRUE : FALSE;
    data->fMasterVolume = e.master;
    data->nChannels = channels;
    for (UINT c = 0; c < channels; ++c)
        data->afChannelVolumes[c] = e.volumes[c];
    // The lambda is mutable so the copied block can be handed to callbacks through a non-const
    // pointer.
    Post(
        [registrations, block]() mutable
        {
            auto* d = reinterpret_cast<AUDIO_VOLUME_NOTIFICATION_DATA*>(block.data());
            for (auto& r : registrations)
                DeliverTo(r, [d](IAudioEndpointVolumeCallback* cb) { cb->OnNotify(d); });
        });
}

void DeliverTo(const std::shared_ptr<NotificationRegistration>& registration,
               const std::function<void(IMMNotificationClient*)>& call)
{
    TheWorld().service.Deliver(registration, [&] { call(registration->client); });
}

void DeliverTo(const std::shared_ptr<VolumeRegistration>& registration,
               const std::function<void(IAudioEndpointVolumeCallback*)>& call)
{
    TheWorld().service.Deliver(registration, [&] { call(registration->callback); });
}

// Returns once no callback for the registration can still be running; see ServiceQueue::Retire.
void RetireNotification(NotificationRegistration& registration)
{
    TheWorld().service.Retire(&registration, registration.active);
}

void RetireVolume(VolumeRegistration& registration)
{
    TheWorld().service.Retire(&registration, registration.active);
}

} // namespace mixora::platform

// ---------------------------------------------------------------------------
// Control API

namespace mixora::sim
{

using platform::Endpoint;
using platform::Machine;
using platform::PropValue;
using platform::TheMachine;
using platform::ToUtf16;

// Hashes interface path, description, interface name and friendly name byte by byte with '|'
// between them, then mixes in serial, so the same config and serial always give the same id. The
// flow digit is 1 for capture and 0 otherwise.
std::string MakeEndpointId(const EndpointConfig& c, size_t serial)
{
    // Windows-like ids: "{0.0.<flow>.00000000}.{guid}", stable for a name.
    uint64_t h = 14695981039346656037ull;
    for (char ch : c.interfacePath + "|" + c.deviceDescription + "|" + c.interfaceName + "|" + c.friendlyName)
    {
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    h ^= serial;
    char text[80];
    std::snprintf(text, sizeof text, "{0.0.%d.00000000}.{%08x-%04x-%04x-%04x-%012llx}", c.flow == eCapture ? 1 : 0,
                  static_cast<unsigned>(h >> 32), static_cast<unsigned>((h >> 16) & 0xFFFF),
                  static_cast<unsigned>(h & 0xFFFF), static_cast<unsigned>((serial * 7919) & 0xFFFF),
                  static_cast<unsigned long long>((h * 31 + serial) & 0xFFFFFFFFFFFFull));
    return text;
}

namespace
{

platform::Fmt MixFormatOf(const EndpointConfig& c)
{
    platform::Fmt f;
    f.rate = c.rate;
    f.channels = c.channels;
    f.isFloat = c.sampleFormat == SampleFormat::Float32;
    // Int16 and Int24 give 16 and 24 bits; every other format, Float32 included, gives 32.
    f.bits = c.sampleFormat == SampleFormat::Int16 ? 16 : (c.sampleFormat == SampleFormat::Int24 ? 24 : 32);
    return f;
}

void FillProperties(Endpoint& e)
{
    const auto& c = e.config;
    e.properties.clear();
    e.SetProperty(PKEY_Device_DeviceDesc, ToUtf16(c.deviceDescription));
    e.SetProperty(PKEY_DeviceInterface_FriendlyName, ToUtf16(c.interfaceName));
    std::string friendly = c.friendlyName;
    // With no explicit friendly name it is built from description and interface name, e.g. the
    // headset defaults give "Headset (USB Headset)"; with no interface name it is the description
    // alone.
    if (friendly.empty())
        friendly = c.interfaceName.empty() ? c.deviceDescription : c.deviceDescription + " (" + c.interfaceName + ")";
    e.SetProperty(PKEY_Device_FriendlyName, ToUtf16(friendly));
    // Path and instance id are stored with the prefixes {2}. and {1}. and left out when empty.
    if (!c.interfacePath.empty())
        e.SetProperty(PKEY_AudioEndpoint_InterfacePath, ToUtf16("{2}." + c.interfacePath));
    if (!c.instanceId.empty())
        e.SetProperty(PKEY_AudioEndpoint_InstanceId, ToUtf16("{1}." + c.instanceId));
    e.SetProperty(PKEY_AudioEndpoint_FormFactor, c.formFactor);
    if (!c.iconPath.empty())
        e.SetProperty(PKEY_DeviceClass_IconPath, ToUtf16(c.iconPath));
}

// Same rate and channel limits as ParseFormat, plus a period of 1 to 1000 ms, a render or capture
// flow and a rate offset strictly within ±100000 ppm.
bool ValidConfig(const EndpointConfig& c)
{
    return c.rate >= 8000 && c.rate <= 384000 && c.channels >= 1 && c.channels <= 8 && c.periodMs >= 1.0 &&
           c.periodMs <= 1000.0 && (c.flow == eRender || c.flow == eCapture) && c.ppm > -100000.0 && c.ppm < 100000.0;
}

// Builds the whole new state first and moves it in only on success, so a failed WAV read leaves
// the current source untouched.
bool LoadSource(Endpoint& e, const SourceConfig& source, std::string* error)
{
    platform::SourceState state;
    state.config = source;
    if (source.kind == SourceKind::WavFile &&
        !platform::ReadWav(source.path, state.wav, state.wavRate, state.wavChannels, error))
        return false;
    e.source = std::move(state);
    return true;
}

} // namespace

static std::string AddEndpointUnnotified(const EndpointConfig& config);
static bool RemoveEndpointUnnotified(const std::string& id);

// Marks each endpoint removed and drops its clients under the lock, then takes the list out so the
// endpoints are released only when old goes out of scope, after the lock. No removal events are
// posted. Waiting for the queue lets earlier events finish before set listeners hear of the reset.
void ResetMachine()
{
    auto& m = TheMachine();
    std::vector<std::shared_ptr<Endpoint>> old;
    {
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        for (auto& e : m.endpoints)
        {
            e->removed = true;
            m.InvalidateClients(*e);
        }
        old.swap(m.endpoints);
        for (auto& flow : m.defaults)
            for (auto& role : flow)
                role.clear();
        m.routing = nullptr;
        m.tapListeners.clear();
        m.manualNs = 0;
    }
    platform::ResetDevices();
    RegistryClear();
    SetMicrophones({});
    WaitForNotifications();
    platform::NotifyEndpointSetListeners();
}

// Set listeners are told after the machine lock taken inside has been released, and only when an
// endpoint was added.
std::string AddEndpoint(const EndpointConfig& config)
{
    std::string id = AddEndpointUnnotified(config);
    if (!id.empty())
        platform::NotifyEndpointSetListeners();
    return id;
}

bool RemoveEndpoint(const std::string& id)
{
    const bool removed = RemoveEndpointUnnotified(id);
    if (removed)
        platform::NotifyEndpointSetListeners();
    return removed;
}

static std::string AddEndpointUnnotified(const EndpointConfig& config)
{
    if (!ValidConfig(config))
        return {};
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = std::make_shared<Endpoint>();
    e->config = config;
    // A missing or taken id is replaced by a generated one, trying serials from the current
    // endpoint count upward until no endpoint has it.
    if (e->config.id.empty() || m.Find(e->config.id))
    {
        size_t serial = m.endpoints.size();
        do
            e->config.id = MakeEndpointId(config, serial++);
        while (m.Find(e->config.id));
    }
    e->id16 = ToUtf16(e->config.id);
    e->mix = MixFormatOf(config);
    e->volumes.assign(config.channels, 1.0f);
    FillProperties(*e);
    // A source that fails to load becomes silence, while config.source still records what was
    // asked for.
    if (!LoadSource(*e, config.source, nullptr))
        e->source.config.kind = SourceKind::Silence;
    // A record path is honoured only for render endpoints.
    if (!config.recordPath.empty() && config.flow == eRender)
        e->recorder = platform::WavWriter::Open(config.recordPath, config.rate, config.channels, nullptr);
    m.endpoints.push_back(e);
    m.UpdateTicking(*e);
    const std::u16string id = e->id16;
    m.PostEndpointEvent([id](IMMNotificationClient* c) { c->OnDeviceAdded(id.c_str()); });
    return e->config.id;
}

// Defaults that named the endpoint are cleared without a default-change event; only
// OnDeviceRemoved is posted.
static bool RemoveEndpointUnnotified(const std::string& id)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    e->removed = true;
    m.InvalidateClients(*e);
    m.endpoints.erase(std::find(m.endpoints.begin(), m.endpoints.end(), e));
    for (auto& flow : m.defaults)
        for (auto& role : flow)
            if (role == id)
                role.clear();
    const std::u16string id16 = e->id16;
    m.PostEndpointEvent([id16](IMMNotificationClient* c) { c->OnDeviceRemoved(id16.c_str()); });
    return true;
}

// Only the four device states are accepted. Setting the current state succeeds with no event;
// leaving the active state drops all clients.
bool SetEndpointState(const std::string& id, DWORD state)
{
    if (state != DEVICE_STATE_ACTIVE && state != DEVICE_STATE_DISABLED && state != DEVICE_STATE_NOTPRESENT &&
        state != DEVICE_STATE_UNPLUGGED)
        return false;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    if (e->config.state == state)
        return true;
    e->config.state = state;
    if (state != DEVICE_STATE_ACTIVE)
        m.InvalidateClients(*e);
    m.UpdateTicking(*e);
    const std::u16string id16 = e->id16;
    m.PostEndpointEvent([id16, state](IMMNotificationClient* c) { c->OnDeviceStateChanged(id16.c_str(), state); });
    return true;
}

// An empty id clears the default and is reported to clients as a null id; a non-empty id must name
// an endpoint of the same flow. An unchanged default posts no event.
bool SetDefaultEndpoint(EDataFlow flow, ERole role, const std::string& id)
{
    if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications)
        return false;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = id.empty() ? nullptr : m.Find(id);
    if (!id.empty() && (!e || e->config.flow != flow))
        return false;
    if (m.defaults[flow][role] == id)
        return true;
    m.defaults[flow][role] = id;
    const std::u16string id16 = ToUtf16(id);
    m.PostEndpointEvent([flow, role, id16](IMMNotificationClient* c)
                        { c->OnDefaultDeviceChanged(flow, role, id16.empty() ? nullptr : id16.c_str()); });
    return true;
}

// The call comes before && ok, so all three roles are set even after a failure; the result is true
// only if all succeeded.
bool SetDefaultEndpoint(EDataFlow flow, const std::string& id)
{
    bool ok = true;
    for (ERole role : {eConsole, eMultimedia, eCommunications})
        ok = SetDefaultEndpoint(flow, role, id) && ok;
    return ok;
}

namespace
{

// Posts OnPropertyValueChanged on every successful set, even when the value is unchanged.
bool SetPropertyValue(const std::string& id, const PROPERTYKEY& key, PropValue value)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    e->SetProperty(key, std::move(value));
    const std::u16string id16 = e->id16;
    m.PostEndpointEvent([id16, key](IMMNotificationClient* c) { c->OnPropertyValueChanged(id16.c_str(), key); });
    return true;
}

} // namespace

bool SetEndpointProperty(const std::string& id, const PROPERTYKEY& key, const std::string& value)
{
    return SetPropertyValue(id, key, ToUtf16(value));
}

bool SetEndpointProperty(const std::string& id, const PROPERTYKEY& key, uint32_t value)
{
    return SetPropertyValue(id, key, value);
}

// Returns a copy of the config, which follows later changes of state, clock, rate offset, source
// and record path, but not volumes.
std::optional<EndpointConfig> GetEndpoint(const std::string& id)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return std::nullopt;
    return e->config;
}

std::vector<std::string> EndpointIds(EDataFlow flow)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    std::vector<std::string> ids;
    for (auto& e : m.endpoints)
        if (flow == eAll || e->config.flow == flow)
            ids.push_back(e->config.id);
    return ids;
}

bool SetFormatPolicy(const std::string& id, FormatPolicy policy)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    e->config.formatPolicy = policy;
    return true;
}

// The negated range test also rejects NaN. Each change posts a volume event carrying all channels.
bool SetChannelVolume(const std::string& id, uint32_t channel, float level, const GUID* context)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return false;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e || channel >= e->volumes.size())
        return false;
    e->volumes[channel] = level;
    m.PostVolumeEvent(*e, context ? *context : platform::kMachineVolumeContext);
    return true;
}

bool SetMasterVolume(const std::string& id, float level, const GUID* context)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return false;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    e->master = level;
    m.PostVolumeEvent(*e, context ? *context : platform::kMachineVolumeContext);
    return true;
}

std::optional<float> GetChannelVolume(const std::string& id, uint32_t channel)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e || channel >= e->volumes.size())
        return std::nullopt;
    return e->volumes[channel];
}

// On a load failure the previous source and config stay as they were.
bool SetSource(const std::string& id, const SourceConfig& source, std::string* error)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
    {
        if (error)
            *error = "no endpoint " + id;
        return false;
    }
    if (!LoadSource(*e, source, error))
        return false;
    e->config.source = source;
    m.UpdateTicking(*e);
    return true;
}

void SetCaptureRouting(CaptureRouting routing)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    m.routing = std::move(routing);
}

// Each call takes the next counter value as its handle; listeners run inside RunTick with the
// machine mutex held.
int AddTapListener(const std::string& id, TapListener listener)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    const int handle = m.nextListener++;
    m.tapListeners[handle] = {id, std::move(listener)};
    return handle;
}

void RemoveTapListener(int listener)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    m.tapListeners.erase(listener);
}

// Only render endpoints record; disabling also discards what was kept.
bool EnableTapRecording(const std::string& id, bool enable)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e || e->config.flow != eRender)
        return false;
    e->tapRecordingEnabled = enable;
    if (!enable)
        e->tapRecording.clear();
    return true;
}

// Hands over the samples recorded so far and leaves the endpoint's buffer empty; an unknown id
// gives an empty vector.
std::vector<float> TakeTap(const std::string& id)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    std::vector<float> out;
    if (auto e = m.Find(id))
        out.swap(e->tapRecording);
    return out;
}

uint64_t Underruns(const std::string& id)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    return e ? e->underruns : 0;
}

// A new writer replaces the current one only after it opens, so on failure the old recording
// continues.
bool StartRecording(const std::string& id, const std::string& wavPath, std::string* error)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e || e->config.flow != eRender)
    {
        if (error)
            *error = "no render endpoint " + id;
        return false;
    }
    auto writer = platform::WavWriter::Open(wavPath, e->mix.rate, e->mix.channels, error);
    if (!writer)
        return false;
    e->recorder = std::move(writer);
    e->config.recordPath = wavPath;
    return true;
}

bool StopRecording(const std::string& id)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e || !e->recorder)
        return false;
    e->recorder.reset();
    e->config.recordPath.clear();
    return true;
}

// Switching clocks rebases the schedule on the new clock's current time; real-time mode also wakes
// the clock thread.
bool SetClockMode(const std::string& id, ClockMode mode)
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    if (e->config.clock != mode)
    {
        e->config.clock = mode;
        e->tickBaseNs = m.NowNs(mode);
        e->tickIndex = 0;
        if (mode == ClockMode::RealTime)
            m.WakeClock();
    }
    return true;
}

bool SetRateOffsetPpm(const std::string& id, double ppm)
{
    if (!(ppm > -100000.0 && ppm < 100000.0))
        return false;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    auto e = m.Find(id);
    if (!e)
        return false;
    // Keep the ticks already made; the new rate applies from the last one on.
    if (e->ticking)
        e->tickBaseNs = e->TickTimeNs(e->tickIndex);
    e->config.ppm = ppm;
    // The index restarts at 0 against the new base, so the next tick comes one new-rate period
    // after the last one made.
    e->tickIndex = 0;
    return true;
}

// Runs, in time order, every manual tick due at or before the target, including one exactly at it;
// manualNs is set to each tick's time before it runs, then to the target. E.g. from 0 with a 10 ms
// period, advancing 25 ms runs ticks at 10 and 20 ms and leaves the time at 25 ms.
void AdvanceTime(int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    const int64_t target = m.manualNs + nanoseconds;
    for (;;)
    {
        std::shared_ptr<Endpoint> next;
        int64_t due = 0;
        for (auto& e : m.endpoints)
        {
            if (!e->ticking || e->config.clock != ClockMode::Manual)
                continue;
            const int64_t t = e->NextTickNs();
            // Render endpoints tick first at equal times, so that what they
            // play reaches their listeners in the same period.
            if (t <= target &&
                (!next || t < due || (t == due && next->config.flow == eCapture && e->config.flow == eRender)))
            {
                next = e;
                due = t;
            }
        }
        // All endpoints are scanned again after each tick, since a tick may start or stop others
        // and the same endpoint may be due again before the target.
        if (!next)
            break;
        m.manualNs = due;
        m.RunTick(*next);
    }
    m.manualNs = target;
}

int64_t ManualTimeNs()
{
    auto& m = TheMachine();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    return m.manualNs;
}

// Called from the service thread it returns at once.
void WaitForNotifications()
{
    platform::TheWorld().service.WaitIdle();
}

// Starts the service thread if needed, so the id always belongs to a running thread.
std::thread::id ServiceThreadId()
{
    return platform::TheWorld().service.ThreadId();
}

} // namespace mixora::sim
