// The driver's audio on the simulated machine. What programs play into the
// driver's virtual playback endpoints and what the microphone picks up are
// the inputs of the DSP mixer; its outputs, each input scaled by its
// crosspoint gain and the sum by the output's level, go to the headphones
// (played on the headphone endpoint), the "Stream" capture endpoint
// (output type 6, 0-1) and the "Monitor" capture endpoint (type 6, 2-3).
// The meters report the peaks of that audio.
//
// Like the device's own mixer, the mixes run on the device clock: the first
// headphone endpoint's period mixes the headphones, the stream and the
// monitor, whether or not a program records the capture endpoints. A
// recorder reads what the clock mixed; when it runs ahead of the clock it
// mixes the missing frames itself and the clock skips them, so that every
// input frame is mixed once and read once.
//
// The machine calls in on its clock thread with its own lock held; the
// driver's mutex is taken inside it, never the other way round.

#include "UsbAudioDriver.h"

#include "MixoraUsbIds.h"
#include "SimMachine.h"
#include "SimUsbAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mixora::driver
{
namespace
{

constexpr uint32_t kPlaybackInputs = 16;                  // input type 2: two per virtual channel
constexpr uint32_t kInputSlots = kPlaybackInputs + 2 + 2; // + microphone (type 1) + type 0

struct Link
{
    std::mutex mutex; // serialises attaching; never held with the driver's mutex
    std::vector<int> taps;
    std::vector<std::string> headphones; // endpoints whose player is the headphone mix; the first is the clock
    int setListener = 0;
    bool listening = false;
    bool attached = false;
};

void AttachLocked(Link& link);

Link& TheLink()
{
    static Link link;
    return link;
}

bool IsMakerPath(const std::string& path)
{
    char vid[16];
    std::snprintf(vid, sizeof vid, "vid_%04x", kMakerUsbVendorId);
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(vid) != std::string::npos;
}

bool Contains(const std::string& path, const char* channelId)
{
    return path.find(channelId) != std::string::npos;
}

float Peak(const float* samples, uint32_t frames, uint32_t stride, uint32_t channel)
{
    float peak = 0.0f;
    for (uint32_t f = 0; f < frames; ++f)
        peak = std::max(peak, std::fabs(samples[static_cast<size_t>(f) * stride + channel]));
    return peak;
}

void Heard(uint32_t channel, const float* samples, uint32_t frames, uint32_t channels, uint32_t rate)
{
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device* d = MixingDevice(s);
    if (d == nullptr || channels == 0)
        return;
    // At most 100 ms wait for an output that is not being produced.
    const size_t cap = static_cast<size_t>(std::max<uint32_t>(rate / 10, frames)) * 2;
    for (auto& output : s.mixing.fifos)
    {
        auto& fifo = output[channel];
        for (uint32_t f = 0; f < frames; ++f)
        {
            fifo.push_back(samples[static_cast<size_t>(f) * channels]);
            fifo.push_back(samples[static_cast<size_t>(f) * channels + (channels > 1 ? 1 : 0)]);
        }
        while (fifo.size() > cap)
            fifo.pop_front();
    }
    for (uint32_t c = 0; c < 2; ++c)
        d->dsp.meters[MeterKey(0, 2, 2 * channel + c)].Add(Peak(samples, frames, channels, c < channels ? c : 0));
}

// One block of an output, with the driver's mutex held; false without a
// microphone to mix on.
bool ProduceLocked(State& s, Output output, float* samples, uint32_t frames, uint32_t channels, uint32_t rate)
{
    Device* d = MixingDevice(s);
    if (d == nullptr || channels == 0)
        return false;
    const int o = static_cast<int>(output);
    std::vector<float>& in = s.mixing.inputs;
    in.assign(static_cast<size_t>(kInputSlots) * frames, 0.0f);
    // Input type 2: the virtual playback channels.
    for (uint32_t k = 0; k < 8; ++k)
    {
        auto& fifo = s.mixing.fifos[o][k];
        const size_t n = std::min<size_t>(frames, fifo.size() / 2);
        for (size_t f = 0; f < n; ++f)
        {
            in[(2 * k) * frames + f] = fifo[2 * f];
            in[(2 * k + 1) * frames + f] = fifo[2 * f + 1];
        }
        fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(2 * n));
    }
    // Input type 1: the microphone (silent while muted in its settings).
    const Signal& signal =
        s.mixing.controlSignal.kind != MXDRV_SIGNAL_FROM_SCENARIO ? s.mixing.controlSignal : s.mixing.scenarioSignal;
    const bool muted = d->settings.size() > 4 && d->settings[4] != 0;
    uint64_t& position = s.mixing.micPosition[o];
    if (signal.kind == MXDRV_SIGNAL_SINE && !muted && rate > 0)
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            const double cycles = std::fmod(static_cast<double>(position + f) * signal.frequency / rate, 1.0);
            const auto v = static_cast<float>(signal.amplitude * std::sin(2.0 * M_PI * cycles));
            in[kPlaybackInputs * frames + f] = v;
            in[(kPlaybackInputs + 1) * frames + f] = v;
        }
    }
    position += frames;
    for (uint32_t c = 0; c < 2; ++c)
        d->dsp.meters[MeterKey(0, 1, c)].Add(Peak(&in[(kPlaybackInputs + c) * frames], frames, 1, 0));

    const uint32_t outWire = output == Output::Headphones ? 1 : 2;
    const uint32_t base = output == Output::Monitor ? 2 : 0;
    std::fill(samples, samples + static_cast<size_t>(frames) * channels, 0.0f);
    for (uint32_t oc = 0; oc < 2 && oc < channels; ++oc)
    {
        const uint32_t outIndex = base + oc;
        if (outIndex >= ChannelCount(d->dsp, 1, outWire))
            continue;
        std::vector<MixTerm>& terms = s.mixing.terms;
        terms.clear();
        auto add = [&](uint32_t wire, uint32_t index, const float* x)
        {
            if (index >= ChannelCount(d->dsp, 0, wire))
                return;
            auto it = d->dsp.gains.find(CrosspointKey(wire, index, outWire, outIndex));
            if (it != d->dsp.gains.end() && it->second != 0)
                terms.push_back({x, static_cast<float>(it->second / static_cast<double>(kUnity))});
        };
        for (uint32_t i = 0; i < kPlaybackInputs; ++i)
            add(2, i, &in[i * frames]);
        for (uint32_t i = 0; i < 2; ++i)
            add(1, i, &in[(kPlaybackInputs + i) * frames]);
        for (uint32_t i = 0; i < 2; ++i)
            add(0, i, &in[(kPlaybackInputs + 2 + i) * frames]);
        auto level = d->dsp.levels.find(OutputKey(outWire, outIndex));
        const float scale =
            static_cast<float>((level != d->dsp.levels.end() ? level->second : kUnity) / static_cast<double>(kUnity));
        float peak = 0.0f;
        for (uint32_t f = 0; f < frames; ++f)
        {
            float sum = 0.0f;
            for (const MixTerm& t : terms)
                sum += t.x[f] * t.gain;
            const float v = sum * scale;
            samples[static_cast<size_t>(f) * channels + oc] = v;
            peak = std::max(peak, std::fabs(v));
        }
        d->dsp.meters[MeterKey(1, outWire, outIndex)].Add(peak);
    }
    return true;
}

// As many frames as the playback channels' queues keep: at most 100 ms.
size_t MixedCapacity(uint32_t frames, uint32_t rate)
{
    return std::max<size_t>(rate / 10, frames);
}

// Appends stereo frames, dropping the oldest beyond `capacity`. The ring
// grows only when the capacity does (a new rate or period).
void PushMixed(MixedFrames& mixed, const float* stereo, size_t frames, size_t capacity)
{
    if (capacity > mixed.capacity)
    {
        std::vector<float> ring(2 * capacity, 0.0f);
        for (size_t f = 0; f < mixed.size; ++f)
        {
            const size_t from = (mixed.head + f) % mixed.capacity;
            ring[2 * f] = mixed.ring[2 * from];
            ring[2 * f + 1] = mixed.ring[2 * from + 1];
        }
        mixed.ring.swap(ring);
        mixed.capacity = capacity;
        mixed.head = 0;
    }
    for (size_t f = 0; f < frames; ++f)
    {
        if (mixed.size == mixed.capacity)
        {
            mixed.head = (mixed.head + 1) % mixed.capacity;
            --mixed.size;
        }
        const size_t to = (mixed.head + mixed.size) % mixed.capacity;
        mixed.ring[2 * to] = stereo[2 * f];
        mixed.ring[2 * to + 1] = stereo[2 * f + 1];
        ++mixed.size;
    }
}

// Takes up to `frames` of the oldest frames into `samples` (interleaved,
// `channels` wide; channels past the second are silent); returns how many.
uint32_t TakeMixed(MixedFrames& mixed, float* samples, uint32_t frames, uint32_t channels)
{
    const auto n = static_cast<uint32_t>(std::min<size_t>(frames, mixed.size));
    for (uint32_t f = 0; f < n; ++f)
    {
        const size_t from = (mixed.head + f) % mixed.capacity;
        for (uint32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f) * channels + c] = c < 2 ? mixed.ring[2 * from + c] : 0.0f;
    }
    if (n > 0)
    {
        mixed.head = (mixed.head + n) % mixed.capacity;
        mixed.size -= n;
    }
    return n;
}

// One period of the device clock for the capture outputs, with the
// driver's mutex held.
void MixCaptureOutputsLocked(State& s, uint32_t frames, uint32_t rate)
{
    for (const Output output : {Output::Stream, Output::Monitor})
    {
        MixedFrames& mixed = s.mixing.mixed[static_cast<int>(output)];
        const uint64_t skipped = std::min<uint64_t>(mixed.ahead, frames);
        mixed.ahead -= skipped;
        const auto n = static_cast<uint32_t>(frames - skipped);
        if (n == 0)
            continue;
        std::vector<float>& block = s.mixing.clockBlock;
        block.resize(static_cast<size_t>(n) * 2);
        if (ProduceLocked(s, output, block.data(), n, 2, rate))
            PushMixed(mixed, block.data(), n, MixedCapacity(frames, rate));
    }
}

bool RouteCapture(const std::string& endpointId, float* samples, uint32_t frames, uint32_t channels, uint32_t rate)
{
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.mixing.routed.find(endpointId);
    if (it == s.mixing.routed.end())
        return false;
    const auto output = static_cast<Output>(it->second);
    if (MixingDevice(s) == nullptr || channels == 0)
        return false;
    MixedFrames& mixed = s.mixing.mixed[it->second];
    const uint32_t taken = TakeMixed(mixed, samples, frames, channels);
    if (taken == frames)
        return true;
    // Ahead of the device clock (or without one): the recorder mixes the
    // rest itself, and the clock leaves those frames out.
    const uint32_t rest = frames - taken;
    if (!ProduceLocked(s, output, samples + static_cast<size_t>(taken) * channels, rest, channels, rate))
        return false;
    mixed.ahead = std::min<uint64_t>(mixed.ahead + rest, MixedCapacity(frames, rate));
    return true;
}

void PlayHeadphones(bool clock, float* samples, uint32_t frames, uint32_t channels, uint32_t rate)
{
    auto& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!ProduceLocked(s, Output::Headphones, samples, frames, channels, rate))
        std::fill(samples, samples + static_cast<size_t>(frames) * channels, 0.0f);
    else if (clock)
        MixCaptureOutputsLocked(s, frames, rate);
}

// Puts the headphone endpoints' players back to silence (with the link's
// mutex held).
void ReleaseHeadphones(Link& link)
{
    for (const auto& id : link.headphones)
        sim::SetSource(id, sim::SourceConfig{});
    link.headphones.clear();
}

} // namespace

void AttachToMachine()
{
    Link& link = TheLink();
    bool listen = false;
    {
        std::lock_guard<std::mutex> attach(link.mutex);
        AttachLocked(link);
        listen = !link.listening;
        link.listening = true;
    }
    // Outside the link's mutex: a notification in progress holds the
    // listeners' lock and waits for the link's mutex.
    if (listen)
    {
        const int listener = sim::AddEndpointSetListener([] { AttachToMachine(); });
        std::lock_guard<std::mutex> attach(link.mutex);
        link.setListener = listener;
    }
}

namespace
{

void AttachLocked(Link& link)
{
    for (int tap : link.taps)
        sim::RemoveTapListener(tap);
    link.taps.clear();
    std::vector<std::string> headphones;
    std::map<std::string, int> routed;
    Signal microphone;
    microphone.kind = MXDRV_SIGNAL_SILENCE;
    for (const auto& id : sim::EndpointIds(eRender))
    {
        const auto config = sim::GetEndpoint(id);
        if (!config || !IsMakerPath(config->interfacePath))
            continue;
        for (uint32_t k = 0; k < 8; ++k)
        {
            if (!Contains(config->interfacePath, kPlaybackChannelIds[k]))
                continue;
            link.taps.push_back(sim::AddTapListener(id, [k](const std::string&, const float* samples, uint32_t frames,
                                                            uint32_t channels, uint32_t rate, uint64_t)
                                                    { Heard(k, samples, frames, channels, rate); }));
        }
        if (Contains(config->interfacePath, kHeadphoneChannelId))
            headphones.push_back(id);
    }
    for (const auto& id : sim::EndpointIds(eCapture))
    {
        const auto config = sim::GetEndpoint(id);
        if (!config || !IsMakerPath(config->interfacePath))
            continue;
        if (Contains(config->interfacePath, kStreamChannelId))
            routed[id] = static_cast<int>(Output::Stream);
        else if (Contains(config->interfacePath, kMonitorChannelId))
            routed[id] = static_cast<int>(Output::Monitor);
        else if (Contains(config->interfacePath, kMicInChannelId) && config->source.kind == sim::SourceKind::Sine)
        {
            microphone.kind = MXDRV_SIGNAL_SINE;
            microphone.frequency = config->source.frequency;
            microphone.amplitude = config->source.amplitude;
        }
    }
    {
        auto& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.mixing.routed = routed;
        s.mixing.scenarioSignal = microphone;
    }
    // The headphone endpoints play the headphone mix, as if the driver
    // rendered it there.
    std::vector<std::string> old = link.headphones;
    for (const auto& id : old)
        if (std::find(headphones.begin(), headphones.end(), id) == headphones.end())
            sim::SetSource(id, sim::SourceConfig{});
    link.headphones.clear();
    for (const auto& id : headphones)
    {
        sim::SourceConfig player;
        player.kind = sim::SourceKind::Callback;
        const bool clock = link.headphones.empty();
        player.callback = [clock](float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t)
        { PlayHeadphones(clock, samples, frames, channels, rate); };
        if (sim::SetSource(id, player))
            link.headphones.push_back(id);
    }
    sim::SetCaptureRouting([](const std::string& id, float* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                              uint64_t) { return RouteCapture(id, samples, frames, channels, rate); });
    link.attached = true;
}

} // namespace

void DetachFromMachine()
{
    Link& link = TheLink();
    int listener = 0;
    {
        std::lock_guard<std::mutex> attach(link.mutex);
        listener = link.setListener;
        link.setListener = 0;
        link.listening = false;
    }
    // Outside the link's mutex: a listener in progress holds the listeners'
    // lock and waits for the link's mutex.
    if (listener != 0)
        sim::RemoveEndpointSetListener(listener);
    std::lock_guard<std::mutex> attach(link.mutex);
    if (!link.attached)
        return;
    for (int tap : link.taps)
        sim::RemoveTapListener(tap);
    link.taps.clear();
    ReleaseHeadphones(link);
    sim::SetCaptureRouting(nullptr);
    link.attached = false;
}

void PrepareMachineLink()
{
    TheLink();
}

} // namespace mixora::driver
