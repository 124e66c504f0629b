// The audio converter's pull of one 480-frame period against a memcpy of its
// 3840 bytes (timed in the same iterations, as ratio_to_memcpy), with the
// heap allocations of each pull; and the CPU time of a
// capture-to-render bridge per second of audio on the simulated machine
// (same rate and 44.1 to 48 kHz),
// against the simulated machine's own share for the same endpoints. Compare
// the figures of one run.

#include "BenchHeapCount.h"
#include "BenchRenderConverter.h"
#include "BenchSimEndpoints.h"
#include "SimMachine.h"
#include "WinCom.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of every thread but the main one (the capture and render
// units' audio threads, the statistics and notification threads; the
// simulated machine's manual ticks run on the main thread), from /proc in
// clock ticks.
double AudioThreadsCpuSeconds()
{
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0.0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        // The main thread runs the simulated machine's ticks: left out.
        if (std::atoi(entry->d_name) == static_cast<int>(getpid()))
            continue;
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double user = 0;
        double system = 0;
        for (int index = 3; fields >> field; ++index)
        {
            if (index == 14)
                user = std::atof(field.c_str());
            if (index == 15)
            {
                system = std::atof(field.c_str());
                break;
            }
        }
        total += (user + system) / tick;
    }
    closedir(tasks);
    return total;
}

void EnsureManager()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
}

std::shared_ptr<ZRAVAudioBuffer> Period(uint32_t rate, int64_t timestamp)
{
    const int frames = static_cast<int>(rate / 100);
    std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.25f);
    const ZRAVAudioFormat format(rate, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
    const int64_t bytes = frames * 8;
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("bench", bytes, format, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(ZRAVDuration(10000));
    return buffer;
}

void BM_Memcpy3840(benchmark::State& state)
{
    std::vector<uint8_t> from(3840, 1);
    std::vector<uint8_t> to(3840);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// 100 periods are queued untimed, then 100 pulls of 480 frames are timed.
void ConverterPull(benchmark::State& state, uint32_t inputRate)
{
    EnsureManager();
    std::shared_ptr<ZRAVAudioConverter> converter = mixora::bench::RenderConverter();
    converter->PushBuffer(0, Period(inputRate, 0));
    if (!converter->IsInputFormatKnown())
    {
        state.SkipWithError("no socket chain for this input rate");
        converter->Deinit();
        return;
    }
    int64_t stamp = 10000;
    int64_t pulls = 0;
    int64_t heap = 0;
    int64_t failed = 0;
    // The reference, timed in the same iterations: a memcpy of the pull's
    // 3840 bytes.
    std::vector<uint8_t> from(3840, 1);
    std::vector<uint8_t> to(3840);
    double pullSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < 110; ++i, stamp += 10000)
            converter->PushBuffer(0, Period(inputRate, stamp));
        std::shared_ptr<ZRAVAudioBuffer> out;
        const int64_t before = mixora::bench::HeapAllocations();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
        {
            if (converter->PullAudioFrame(ZRAVTimestamp(0), &out, 480, -1).Failed())
                ++failed;
            out.reset();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        heap += mixora::bench::HeapAllocations() - before;
        const auto copyStart = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
        {
            std::memcpy(to.data(), from.data(), to.size());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const auto copyElapsed = std::chrono::steady_clock::now() - copyStart;
        pulls += 100;
        pullSeconds += std::chrono::duration<double>(elapsed).count();
        copySeconds += std::chrono::duration<double>(copyElapsed).count();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count() / 100.0);
    }
    state.counters["heap_allocs_per_pull"] = static_cast<double>(heap) / static_cast<double>(pulls ? pulls : 1);
    state.counters["failed_pulls"] = static_cast<double>(failed);
    state.counters["memcpy_ns"] = copySeconds * 1e9 / static_cast<double>(pulls ? pulls : 1);
    state.counters["ratio_to_memcpy"] = copySeconds > 0.0 ? pullSeconds / copySeconds : 0.0;
    converter->Deinit();
}

void BM_ConverterPull480SameRate(benchmark::State& state)
{
    ConverterPull(state, 48000);
}

void BM_ConverterPull480From44100(benchmark::State& state)
{
    ConverterPull(state, 44100);
}

// Capture (type 5, 20 ms) into a render bridge (type 7, 40 ms), 48 kHz
// float stereo, manual clocks; each second of audio is 100 ticks, each
// waited for until both audio threads took it. With `units` false only the
// two endpoints tick (the simulated machine's share).
void Bridge(benchmark::State& state, bool units, uint32_t captureRate)
{
    mixora::sim::ResetMachine();
    CoInitialize(nullptr);
    EnsureManager();
    const mixora::bench::BridgeEndpoints endpoints = mixora::bench::AddBridgeEndpoints(captureRate);
    const std::string& micId = endpoints.microphone;
    const std::string& speakersId = endpoints.speakers;

    std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> capture;
    std::shared_ptr<ZRAVSinkAudioRendererWASAPI> render;
    if (units)
    {
        capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        capture->SetStringProperty(kZRAVKeyDevicePath, micId);
        capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakersId);
        render->Init();
        render->SetUnitState(ZRAVUnitState::Running);
        capture->AddOutputPinReceiver(0, render->GetInputPin(0));
        capture->SetUnitState(ZRAVUnitState::Running);
    }
    auto tick = [&]
    {
        const uint64_t cycles = render ? render->GetCycleCount() : 0;
        mixora::sim::AdvanceTime(10000000);
        for (int i = 0; render && i < 20000 && render->GetCycleCount() == cycles; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    for (int i = 0; i < 20; ++i)
        tick();
    double cpu = 0.0;
    double audioThreads = 0.0;
    int seconds = 0;
    for (auto _ : state)
    {
        const double start = ProcessCpuSeconds();
        const double threadsStart = AudioThreadsCpuSeconds();
        for (int i = 0; i < 100; ++i)
            tick();
        const double elapsed = ProcessCpuSeconds() - start;
        audioThreads += AudioThreadsCpuSeconds() - threadsStart;
        cpu += elapsed;
        ++seconds;
        state.SetIterationTime(elapsed);
    }
    state.counters["process_pct_core"] = 100.0 * cpu / seconds;
    // Without the main thread's share (the simulated machine's ticks and
    // the benchmark's waits); clock-tick resolution.
    state.counters["unit_threads_pct_core"] = 100.0 * audioThreads / seconds;
    if (units)
    {
        capture->SetUnitState(ZRAVUnitState::Paused);
        capture->Deinit();
        render->Deinit();
    }
    mixora::sim::ResetMachine();
    CoUninitialize();
}

void BM_RenderBridgeCpuPerSecond(benchmark::State& state)
{
    Bridge(state, true, 48000);
}

// The same with the capture endpoint at 44.1 kHz: the bridge resamples.
void BM_RenderBridgeResamplingCpuPerSecond(benchmark::State& state)
{
    Bridge(state, true, 44100);
}

void BM_SimulatedEndpointsOnlyPerSecond(benchmark::State& state)
{
    Bridge(state, false, 48000);
}
} // namespace

BENCHMARK(BM_Memcpy3840);
BENCHMARK(BM_ConverterPull480SameRate)->UseManualTime();
BENCHMARK(BM_ConverterPull480From44100)->UseManualTime();
BENCHMARK(BM_RenderBridgeCpuPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_RenderBridgeResamplingCpuPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_SimulatedEndpointsOnlyPerSecond)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

BENCHMARK_MAIN();
