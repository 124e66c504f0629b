// The audio path's per-buffer figures against their references, timed in
// the same run (the reference runs interleaved with the subject, so a
// loaded machine slows both alike):
// - the level meter (the level processor and the meter filter) against a
//   plain peak and RMS loop over the same 10 ms stereo float buffer;
// - the PCM mixer with 1, 4 and 8 inputs against a plain gain-and-sum loop
//   over the same buffers, per input and buffer;
// - a pool block with 200 other blocks in use against malloc and free.
// Each benchmark reports its own time, the reference's and their ratio, and
// the heap allocations per buffer of the subject.

#include "CZonAudioProcessor.h"
#include "SoundSampleType.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZRAVUnitInputPin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
std::atomic<int64_t> g_heapAllocations{0};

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

void ReportRatio(benchmark::State& state, double subjectSeconds, double referenceSeconds, int64_t rounds, int64_t heap,
                 int64_t buffers)
{
    const double n = static_cast<double>(rounds ? rounds : 1);
    state.counters["subject_ns"] = subjectSeconds * 1e9 / n;
    state.counters["reference_ns"] = referenceSeconds * 1e9 / n;
    state.counters["ratio"] = referenceSeconds > 0.0 ? subjectSeconds / referenceSeconds : 0.0;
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
        const int64_t heapBefore = g_heapAllocations.load();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            processor.Process(work.data(), static_cast<int>(work.size() * sizeof(float)));
        const Clock::time_point b = Clock::now();
        heap += g_heapAllocations.load() - heapBefore;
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
    ReportRatio(state, subject, reference, rounds, heap, rounds);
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
        const int64_t heapBefore = g_heapAllocations.load();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            meter->ProcessInputBuffer(pin, 0, buffer);
        const Clock::time_point b = Clock::now();
        heap += g_heapAllocations.load() - heapBefore;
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
    ReportRatio(state, subject, reference, rounds, heap, rounds);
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
        const int64_t heapBefore = g_heapAllocations.load();
        const Clock::time_point a = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            period();
        const Clock::time_point b = Clock::now();
        heap += g_heapAllocations.load() - heapBefore;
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
    ReportRatio(state, subject / inputs, reference / inputs, rounds, heap, rounds * inputs);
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
    ReportRatio(state, subject, reference, rounds, 0, rounds);
    for (uint8_t* block : held)
        pool.Free(block);
}
BENCHMARK(BM_PoolBlockAmongManyVsMalloc)->UseManualTime();
} // namespace

// Counting replacements of the allocation operators; they pair malloc and
// free themselves, which GCC cannot see through the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
