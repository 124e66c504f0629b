// The audio path's per-buffer figures against their references, timed in
// the same run (the reference runs interleaved with the subject, so a
// loaded machine slows both alike):
// - the level meter (the level processor and the meter filter) against a
//   plain peak and RMS loop over the same 10 ms stereo float buffer;
// - the PCM mixer with 1, 4 and 8 inputs against a plain gain-and-sum loop
//   over the same buffers, per input and buffer;
// - a pool block with 200 other blocks in use against malloc and free;
// - one buffer from capture to render (the capture side's pool buffer
//   filled from the packet and pushed into the render side's audio
//   converter, the render side's pull of one period and its copy into the
//   endpoint buffer), at one rate and from 44.1 kHz, against a memcpy of the
//   period's 3840 bytes;
// - the copy: a same-rate render pull of one period alone against a memcpy
//   of its bytes.
// Each benchmark reports its own time, the reference's and their ratio, and
// the heap allocations per buffer of the subject; the program ends with a
// table of the ratios.
//
// BM_BridgeInstructionWindow runs a real capture unit into a real render
// bridge on the simulated machine's manual clock for a given number of
// packets, and a memcpy of each packet on the main thread; under callgrind
// (bench/audiopath/callgrind.sh) two such runs give the instructions per
// packet of the capture and render threads against the copy's.

#include "BenchHeapCount.h"
#include "BenchRenderConverter.h"
#include "BenchSimEndpoints.h"
#include "CZonAudioProcessor.h"
#include "SimMachine.h"
#include "SoundSampleType.h"
#include "WinCom.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void EnsureManager()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
}

constexpr int kFrames = 480;
constexpr int kChannels = 2;
constexpr int kSamples = kFrames * kChannels;
const ZRAVAudioFormat kStereoFloat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);

std::vector<float> Signal(int seed)
{
    std::vector<float> samples(kSamples);
    for (int i = 0; i < kSamples; ++i)
        samples[static_cast<size_t>(i)] = 0.5f * std::sin(0.013f * static_cast<float>(i + seed * 31));
    return samples;
}

std::shared_ptr<ZRAVAudioBuffer> BufferOf(const std::vector<float>& samples, int64_t timestamp)
{
    const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(float));
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("bench", bytes, kStereoFloat, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(ZRAVDuration(10000));
    return buffer;
}

// The reference meter: per-channel peak and sum of squares of one buffer.
struct PeakRms
{
    float peak[kChannels] = {};
    double squares[kChannels] = {};
};

PeakRms PlainPeakRms(const float* samples, int count)
{
    PeakRms result;
    for (int i = 0; i < count; i += kChannels)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            const float x = samples[i + c];
            const float a = std::fabs(x);
            result.peak[c] = a > result.peak[c] ? a : result.peak[c];
            result.squares[c] += static_cast<double>(x) * static_cast<double>(x);
        }
    }
    return result;
}

// The ratios of the run, by benchmark name, for the closing table.
struct RatioLine
{
    double subjectNs = 0.0;
    double referenceNs = 0.0;
    double ratio = 0.0;
    double heapPerBuffer = 0.0;
};
std::map<std::string, RatioLine>& RatioTable()
{
    static std::map<std::string, RatioLine> table;
    return table;
}

void ReportRatio(benchmark::State& state, const std::string& what, double subjectSeconds, double referenceSeconds,
                 int64_t rounds, int64_t heap, int64_t buffers)
{
    const double n = static_cast<double>(rounds ? rounds : 1);
    state.counters["subject_ns"] = subjectSeconds * 1e9 / n;
    state.counters["reference_ns"] = referenceSeconds * 1e9 / n;
    state.counters["ratio"] = referenceSeconds > 0.0 ? subjectSeconds / referenceSeconds : 0.0;
    RatioLine& line = RatioTable()[what];
    line.subjectNs = subjectSeconds * 1e9 / n;
    line.referenceNs = referenceSeconds * 1e9 / n;
    line.ratio = referenceSeconds > 0.0 ? subjectSeconds / referenceSeconds : 0.0;
    line.heapPerBuffer = static_cast<double>(heap) / static_cast<double>(buffers ? buffers : 1);
    state.counters["heap_allocs_per_buffer"] = static_cast<double>(heap) / static_cast<double>(buffers ? buffers : 1);
}

// The level processor's Process over one buffer against the plain loop.
void BM_LevelProcessorVsPlainLoop(benchmark::State& state)
{
    const std::vector<float> signal = Signal(1);
    std::vector<float> work = signal;
    CZonAudioProcessor processor(kSampleFloat, kChannels, 48000);
    processor.SetDecay(48);
    constexpr int kRounds = 64;
    double subject = 0.0;
    double reference = 0.0;
    int64_t rounds = 0;
    int64_t heap = 0;
    for (auto _ : state)
    {
        const int64_t heapBefore = mixora::bench::HeapAllocations();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            processor.Process(work.data(), static_cast<int>(work.size() * sizeof(float)));
        const Clock::time_point b = Clock::now();
        heap += mixora::bench::HeapAllocations() - heapBefore;
        for (int i = 0; i < kRounds; ++i)
        {
            PeakRms levels = PlainPeakRms(signal.data(), kSamples);
            benchmark::DoNotOptimize(levels);
        }
        const Clock::time_point c = Clock::now();
        subject += Seconds(b - a);
        reference += Seconds(c - b);
        rounds += kRounds;
        state.SetIterationTime(Seconds(b - a) / kRounds);
    }
    benchmark::DoNotOptimize(processor.GetLevel(0));
    ReportRatio(state, "level processor vs plain peak/RMS loop", subject, reference, rounds, heap, rounds);
}
BENCHMARK(BM_LevelProcessorVsPlainLoop)->UseManualTime();

// The level meter filter's buffer hook (buffer hold, meter mutex, processor)
// against the plain loop.
void BM_LevelmeterFilterVsPlainLoop(benchmark::State& state)
{
    EnsureManager();
    const std::vector<float> signal = Signal(2);
    auto buffer = BufferOf(signal, 0);
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioLevelmeter;
    auto meter = std::make_shared<ZRAVAudioLevelmeter>(configuration);
    meter->Init();
    meter->SetUnitState(ZRAVUnitState::Running);
    std::shared_ptr<ZRAVUnitInputPin> pin = meter->GetInputPin(0);
    constexpr int kRounds = 64;
    double subject = 0.0;
    double reference = 0.0;
    int64_t rounds = 0;
    int64_t heap = 0;
    for (auto _ : state)
    {
        const int64_t heapBefore = mixora::bench::HeapAllocations();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            meter->ProcessInputBuffer(pin, 0, buffer);
        const Clock::time_point b = Clock::now();
        heap += mixora::bench::HeapAllocations() - heapBefore;
        for (int i = 0; i < kRounds; ++i)
        {
            PeakRms levels = PlainPeakRms(signal.data(), kSamples);
            benchmark::DoNotOptimize(levels);
        }
        const Clock::time_point c = Clock::now();
        subject += Seconds(b - a);
        reference += Seconds(c - b);
        rounds += kRounds;
        state.SetIterationTime(Seconds(b - a) / kRounds);
    }
    ReportRatio(state, "level meter filter vs plain peak/RMS loop", subject, reference, rounds, heap, rounds);
    meter->Deinit();
}
BENCHMARK(BM_LevelmeterFilterVsPlainLoop)->UseManualTime();

// The reference mix: the first input copied with its gain, the others
// added with theirs.
void PlainMix(float* bus, const std::vector<std::vector<float>>& inputs, float gain)
{
    const float* first = inputs[0].data();
    for (int i = 0; i < kSamples; ++i)
        bus[i] = first[i] * gain;
    for (size_t k = 1; k < inputs.size(); ++k)
    {
        const float* in = inputs[k].data();
        for (int i = 0; i < kSamples; ++i)
            bus[i] = bus[i] + gain * in[i];
    }
}

// One period: every input delivers one buffer on its slot (all routed to
// bus 0), then the consumer pulls the bus buffer. Figures per input and
// buffer; the inputs' buffers are made outside the timed part.
void BM_PcmMixerVsPlainSum(benchmark::State& state)
{
    EnsureManager();
    const int inputs = static_cast<int>(state.range(0));
    ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
    settings.liveCommentaryAudioGain = 0.5;
    ZRAVManager::GetZRAVManager()->SetEngineSettings(settings, false, false);
    auto mixer = std::make_shared<ZRAVAudioMixerPCM>(ZRAVFilterConfiguration{ZRAVFilterTypeAudioMixerPCM, false});
    mixer->Init();
    mixer->SetUnitState(ZRAVUnitState::Running);
    for (int slot = 0; slot < inputs; ++slot)
        mixer->GetBus(0).SetRouted(slot, true);
    std::vector<std::vector<float>> signals;
    for (int slot = 0; slot < inputs; ++slot)
        signals.push_back(Signal(slot + 3));
    std::vector<std::shared_ptr<ZRAVUnitInputPin>> pins;
    for (int slot = 0; slot < inputs; ++slot)
        pins.push_back(mixer->GetInputPin(slot));
    std::vector<float> bus(kSamples);

    constexpr int kRounds = 16;
    // The inputs' buffers are made before the timed part: the producers'
    // work, not the mixer's.
    int64_t stamp = 0;
    std::vector<std::shared_ptr<ZRAVAudioBuffer>> made;
    auto make = [&]
    {
        made.clear();
        for (int i = 0; i < kRounds; ++i, stamp += 10000)
            for (int slot = 0; slot < inputs; ++slot)
                made.push_back(BufferOf(signals[static_cast<size_t>(slot)], stamp));
    };
    size_t next = 0;
    auto period = [&]
    {
        for (int slot = 0; slot < inputs; ++slot)
            mixer->ProcessInputBuffer(pins[static_cast<size_t>(slot)], slot, made[next++]);
        std::shared_ptr<ZRAVAudioBuffer> out;
        mixer->PullAudioFrameForDuration(ZRAVTimestamp(-1), &out, ZRAVDuration(10000), 0);
        benchmark::DoNotOptimize(out.get());
    };
    for (int warm = 0; warm < 4; ++warm)
    {
        make();
        next = 0;
        for (int i = 0; i < kRounds; ++i)
            period();
    }

    double subject = 0.0;
    double reference = 0.0;
    int64_t rounds = 0;
    int64_t heap = 0;
    for (auto _ : state)
    {
        make();
        next = 0;
        const int64_t heapBefore = mixora::bench::HeapAllocations();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            period();
        const Clock::time_point b = Clock::now();
        heap += mixora::bench::HeapAllocations() - heapBefore;
        made.clear();
        for (int i = 0; i < kRounds; ++i)
        {
            PlainMix(bus.data(), signals, 0.5f);
            benchmark::DoNotOptimize(bus.data());
            benchmark::ClobberMemory();
        }
        const Clock::time_point c = Clock::now();
        subject += Seconds(b - a);
        reference += Seconds(c - b);
        rounds += kRounds;
        state.SetIterationTime(Seconds(b - a) / kRounds);
    }
    // Per input and buffer.
    ReportRatio(state, "PCM mixer, " + std::to_string(inputs) + " inputs, per input vs plain sum", subject / inputs,
                reference / inputs, rounds, heap, rounds * inputs);
    state.counters["subject_us_per_input"] = subject * 1e6 / static_cast<double>(rounds) / inputs;
    mixer->Deinit();
}
BENCHMARK(BM_PcmMixerVsPlainSum)->Arg(1)->Arg(4)->Arg(8)->UseManualTime();

// A packet-sized pool block while 200 blocks of other sizes are in use
// (they were made first, so a walk in creation order passes them all),
// against malloc and free of the same size.
void BM_PoolBlockAmongManyVsMalloc(benchmark::State& state)
{
    EnsureManager();
    ZRAVMemoryPoolRAM& pool = *ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    std::vector<uint8_t*> held;
    for (int i = 0; i < 200; ++i)
        held.push_back(pool.Alloc("held", 8192 + 64 * i, true));
    pool.Free(pool.Alloc("bench block", 3840, true));
    constexpr int kRounds = 256;
    double subject = 0.0;
    double reference = 0.0;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
        {
            uint8_t* block = pool.Alloc("bench block", 3840, true);
            benchmark::DoNotOptimize(block);
            pool.Free(block);
        }
        const Clock::time_point b = Clock::now();
        for (int i = 0; i < kRounds; ++i)
        {
            void* block = std::malloc(3840);
            benchmark::DoNotOptimize(block);
            std::free(block);
        }
        const Clock::time_point c = Clock::now();
        subject += Seconds(b - a);
        reference += Seconds(c - b);
        rounds += kRounds;
        state.SetIterationTime(Seconds(b - a) / kRounds);
    }
    ReportRatio(state, "pool block (200 in use) vs malloc", subject, reference, rounds, 0, rounds);
    for (uint8_t* block : held)
        pool.Free(block);
}
BENCHMARK(BM_PoolBlockAmongManyVsMalloc)->UseManualTime();

constexpr size_t kPeriodBytes = static_cast<size_t>(kSamples) * sizeof(float);

// What the capture thread does with one packet: a pool buffer of the
// packet's length, the packet copied into it, stamped, and pushed into the
// render side's converter.
void CapturePacket(ZRAVAudioConverter& converter, const ZRAVAudioFormat& format, const float* packet, int64_t bytes,
                   int64_t timestamp)
{
    static const std::string name("bench capture");
    std::shared_ptr<ZRAVAudioBuffer> buffer = ZRAVAudioBuffer::GetAudioBuffer(name, bytes, format, nullptr, 0);
    if (!buffer)
        return;
    buffer->SetDuration(ZRAVDuration(10000));
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    std::shared_ptr<ZRAVBufferRAM> ram;
    if (buffer->LockRawBufferRAM(ram).Succeeded() && ram && ram->GetData())
    {
        std::memcpy(ram->GetData(), packet, static_cast<size_t>(bytes));
        ram->SetDataSize(bytes);
        buffer->UnlockRawBuffer();
        converter.PushBuffer(0, buffer);
    }
}

// What the render thread does per cycle: one period pulled from the
// converter and copied into the endpoint buffer (silence when none came).
// The block is held as the render unit holds it for its copy: the cycle
// keeps it, so the hold takes no counts.
bool RenderCycle(ZRAVAudioConverter& converter, uint8_t* endpoint)
{
    std::shared_ptr<ZRAVAudioBuffer> block;
    const bool pulled = converter.PullAudioFrame(ZRAVTimestamp(0), &block, kFrames, -1).Succeeded() && block;
    if (!pulled)
    {
        std::memset(endpoint, 0, kPeriodBytes);
        return false;
    }
    ZRAVBufferRAM* ram = nullptr;
    ZRAVBufferLock lock(*block, ram);
    if (!lock.IsLocked() || !ram || !ram->GetData())
    {
        std::memset(endpoint, 0, kPeriodBytes);
        return false;
    }
    const size_t available = static_cast<size_t>(ram->GetDataSize() > 0 ? ram->GetDataSize() : 0);
    std::memcpy(endpoint, ram->GetData(), std::min(kPeriodBytes, available));
    return true;
}

// The running totals of a subject timed against a memcpy of one period.
struct RoundTotals
{
    double subject = 0.0;
    double reference = 0.0;
    int64_t rounds = 0;
    int64_t heap = 0;
};

// One benchmark iteration: the subject's rounds (its heap allocations
// counted), then as many memcpys of a period into the endpoint buffer; the
// iteration's time is the subject's per round.
template <class Subject>
void TimeRoundsAgainstMemcpy(benchmark::State& state, RoundTotals& totals, int rounds, uint8_t* endpoint,
                             const uint8_t* from, Subject&& subject)
{
    const int64_t heapBefore = mixora::bench::HeapAllocations();
    const Clock::time_point a = Clock::now();
    subject();
    const Clock::time_point b = Clock::now();
    totals.heap += mixora::bench::HeapAllocations() - heapBefore;
    for (int i = 0; i < rounds; ++i)
    {
        std::memcpy(endpoint, from, kPeriodBytes);
        benchmark::DoNotOptimize(endpoint);
        benchmark::ClobberMemory();
    }
    const Clock::time_point c = Clock::now();
    totals.subject += Seconds(b - a);
    totals.reference += Seconds(c - b);
    totals.rounds += rounds;
    state.SetIterationTime(Seconds(b - a) / rounds);
}

// One buffer from capture to render per round: a packet at the input rate
// made into a buffer and pushed, then one 480-frame period pulled and copied
// out. The reference is a memcpy of the period's bytes.
void BM_CaptureToRenderPerBufferVsMemcpy(benchmark::State& state)
{
    EnsureManager();
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const int frames = static_cast<int>(rate / 100);
    const ZRAVAudioFormat format(rate, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
    const int64_t bytes = static_cast<int64_t>(frames) * kChannels * static_cast<int64_t>(sizeof(float));
    std::vector<float> packet(static_cast<size_t>(frames) * kChannels, 0.25f);
    std::vector<uint8_t> endpoint(kPeriodBytes);
    std::vector<uint8_t> from(kPeriodBytes, 1);
    std::shared_ptr<ZRAVAudioConverter> converter = mixora::bench::RenderConverter();
    int64_t stamp = 0;
    // The chain is made on the first buffer; a few periods of lead keep the
    // resampler's pulls from running dry.
    for (int i = 0; i < 4; ++i, stamp += 10000)
        CapturePacket(*converter, format, packet.data(), bytes, stamp);
    if (!converter->IsInputFormatKnown())
    {
        state.SkipWithError("no socket chain for this input rate");
        converter->Deinit();
        return;
    }
    for (int i = 0; i < 64; ++i, stamp += 10000)
    {
        CapturePacket(*converter, format, packet.data(), bytes, stamp);
        RenderCycle(*converter, endpoint.data());
    }

    constexpr int kRounds = 32;
    RoundTotals totals;
    int64_t silent = 0;
    for (auto _ : state)
    {
        TimeRoundsAgainstMemcpy(state, totals, kRounds, endpoint.data(), from.data(),
                                [&]
                                {
                                    for (int i = 0; i < kRounds; ++i, stamp += 10000)
                                    {
                                        CapturePacket(*converter, format, packet.data(), bytes, stamp);
                                        if (!RenderCycle(*converter, endpoint.data()))
                                            ++silent;
                                    }
                                });
    }
    ReportRatio(state, "capture to render, " + std::to_string(rate) + " Hz, vs memcpy", totals.subject,
                totals.reference, totals.rounds, totals.heap, totals.rounds);
    state.counters["silent_cycles"] = static_cast<double>(silent);
    converter->Deinit();
}
BENCHMARK(BM_CaptureToRenderPerBufferVsMemcpy)->Arg(48000)->Arg(44100)->UseManualTime();

// The copy: a same-rate render pull of one period (the converter's pull and
// the copy into the endpoint buffer) against a memcpy of its 3840 bytes.
// The periods are queued outside the timed part.
void BM_RenderPullSameRateVsMemcpy(benchmark::State& state)
{
    EnsureManager();
    const std::vector<float> packet = Signal(7);
    std::vector<uint8_t> endpoint(kPeriodBytes);
    std::vector<uint8_t> from(kPeriodBytes, 1);
    std::shared_ptr<ZRAVAudioConverter> converter = mixora::bench::RenderConverter();
    const int64_t bytes = static_cast<int64_t>(kPeriodBytes);
    int64_t stamp = 0;
    for (int i = 0; i < 64; ++i, stamp += 10000)
    {
        CapturePacket(*converter, kStereoFloat, packet.data(), bytes, stamp);
        RenderCycle(*converter, endpoint.data());
    }
    constexpr int kRounds = 32;
    RoundTotals totals;
    int64_t silent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRounds; ++i, stamp += 10000)
            CapturePacket(*converter, kStereoFloat, packet.data(), bytes, stamp);
        TimeRoundsAgainstMemcpy(state, totals, kRounds, endpoint.data(), from.data(),
                                [&]
                                {
                                    for (int i = 0; i < kRounds; ++i)
                                        if (!RenderCycle(*converter, endpoint.data()))
                                            ++silent;
                                });
    }
    ReportRatio(state, "render pull, same rate, vs memcpy", totals.subject, totals.reference, totals.rounds,
                totals.heap, totals.rounds);
    state.counters["silent_cycles"] = static_cast<double>(silent);
    converter->Deinit();
}
BENCHMARK(BM_RenderPullSameRateVsMemcpy)->UseManualTime();

// The memcpy of one packet, on its own so that callgrind counts it alone.
__attribute__((noinline)) void CopyPackets(uint8_t* to, const uint8_t* from, int packets)
{
    for (int i = 0; i < packets; ++i)
    {
        std::memcpy(to, from, kPeriodBytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}

// A capture unit (48 kHz, or 44.1 kHz: the first argument) into a render
// bridge at 48 kHz on manual clocks; after a warm-up, a window of packets
// (the second argument), each tick waited for until both audio threads took
// it. callgrind profiles each thread for its whole life, so
// bench/audiopath/callgrind.sh runs two window lengths and divides the
// difference of each audio thread's instructions by the difference of the
// packets. The memcpy of the same number of packets then runs on the main
// thread between a zero of its counts and a dump named "memcpy".
void BM_BridgeInstructionWindow(benchmark::State& state)
{
    const uint32_t captureRate = static_cast<uint32_t>(state.range(0));
    const int kWindowPackets = static_cast<int>(state.range(1));
    mixora::sim::ResetMachine();
    CoInitialize(nullptr);
    EnsureManager();
    const mixora::bench::BridgeEndpoints endpoints = mixora::bench::AddBridgeEndpoints(captureRate);
    const std::string& micId = endpoints.microphone;
    const std::string& speakersId = endpoints.speakers;

    auto capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    capture->InitSource(ZRAVPinMode::Passthrough);
    capture->SetStringProperty(kZRAVKeyDevicePath, micId);
    capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
    auto render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
    render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakersId);
    render->Init();
    render->SetUnitState(ZRAVUnitState::Running);
    capture->AddOutputPinReceiver(0, render->GetInputPin(0));
    capture->SetUnitState(ZRAVUnitState::Running);
    // One tick of the manual clocks, waited for until the render loop took
    // it (the capture thread delivers before the render thread can pull).
    auto tick = [&]
    {
        const uint64_t cycles = render->GetCycleCount();
        mixora::sim::AdvanceTime(10000000);
        for (int i = 0; i < 200000 && render->GetCycleCount() == cycles; ++i)
            std::this_thread::yield();
        return render->GetCycleCount() != cycles;
    };
    for (int i = 0; i < 100; ++i)
        tick();
    std::vector<uint8_t> from(kPeriodBytes, 1);
    std::vector<uint8_t> to(kPeriodBytes);
    int64_t stalls = 0;
    int64_t cycles = 0;
    for (auto _ : state)
    {
        const uint64_t cyclesBefore = render->GetCycleCount();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kWindowPackets; ++i)
            if (!tick())
                ++stalls;
        const Clock::time_point b = Clock::now();
        cycles += static_cast<int64_t>(render->GetCycleCount() - cyclesBefore);
        CALLGRIND_ZERO_STATS;
        CopyPackets(to.data(), from.data(), kWindowPackets);
        CALLGRIND_DUMP_STATS_AT("memcpy");
        state.SetIterationTime(Seconds(b - a));
    }
    state.counters["window_packets"] = kWindowPackets;
    state.counters["render_cycles"] = static_cast<double>(cycles);
    state.counters["stalled_ticks"] = static_cast<double>(stalls);
    capture->SetUnitState(ZRAVUnitState::Paused);
    capture->Deinit();
    render->Deinit();
    mixora::sim::ResetMachine();
    CoUninitialize();
}
BENCHMARK(BM_BridgeInstructionWindow)
    ->Args({48000, 100})
    ->Args({48000, 300})
    ->Args({44100, 100})
    ->Args({44100, 300})
    ->UseManualTime()
    ->Iterations(1);

// The targets: the level meter at most 2 times a plain peak and RMS loop,
// a same-rate render pull at most 5 times a memcpy of its bytes, the PCM
// mixer at most 300 ns per input and buffer. A line without a target is
// shown for its figures only.
struct Target
{
    const char* startOfName;
    const char* text;
    // The line meets the target.
    bool (*met)(const RatioLine&);
};
const Target kTargets[] = {
    {"level", "<= 2x", [](const RatioLine& line) { return line.ratio <= 2.0; }},
    {"render pull, same rate", "<= 5x", [](const RatioLine& line) { return line.ratio <= 5.0; }},
    {"PCM mixer", "<= 300 ns/input", [](const RatioLine& line) { return line.subjectNs <= 300.0; }},
};

// Prints every ratio of the run with its target; the number of targets
// missed is the program's exit status, so that a script sees it.
int PrintRatioTable()
{
    int missed = 0;
    std::printf("\n%-48s %12s %12s %9s %10s %16s %6s\n", "subject against its reference", "subject ns", "reference ns",
                "ratio", "heap/buf", "target", "met");
    for (const auto& entry : RatioTable())
    {
        const Target* target = nullptr;
        for (const Target& candidate : kTargets)
            if (entry.first.rfind(candidate.startOfName, 0) == 0)
                target = &candidate;
        const bool met = target && target->met(entry.second);
        if (target && !met)
            ++missed;
        std::printf("%-48s %12.1f %12.1f %9.2f %10.2f %16s %6s\n", entry.first.c_str(), entry.second.subjectNs,
                    entry.second.referenceNs, entry.second.ratio, entry.second.heapPerBuffer,
                    target ? target->text : "-", target ? (met ? "yes" : "NO") : "-");
    }
    std::printf("%d target(s) missed\n", missed);
    return missed;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return PrintRatioTable() > 0 ? 2 : 0;
}
