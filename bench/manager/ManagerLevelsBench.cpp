// The engine manager's level polling on the built-in simulated machine, both
// mixers configured as the program configures them (the microphone and the
// driver's eight channels: nine nodes each):
//
// - BM_LevelPass: one pass of the "levels" loop over both mixers (mixer
//   mutex, every node's two meters, each output's two meter fetches, the
//   values stored in the nodes and outputs);
// - BM_DirectLevelReference: the same meter fetches and meter reads made
//   directly on one DSP client per mixer, the ratios kept in an array;
// - BM_HostWaitDuringPass/pass:1: how long a host operation that needs the
//   mixer mutex (GetOutputForMixer) waits when it arrives just after a pass
//   has taken the mutex (the worst case; bound: one pass), and /pass:0 the
//   same when the mutex is let go at once (the hand-over of a contended
//   mutex to a sleeping thread alone);
// - BM_HostOperationWhilePolling: the same host operation at arbitrary
//   times while the real "levels" loop runs.
//
// Run by hand: build/bench/manager/bench_manager

#include "SimSystem.h"
#include "TUsbAudioDspMixer.h"
#include "ZRAVUnit.h"
#include "ZRMXManager.h"
#include "ZRMXManagerParts.h"
#include "ZRMXMixer.h"
#include "ZRMXMixerNode.h"
#include "ZRMXOutput.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonThreadMutex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the benchmark reaches inside the manager: its mixer mutex, mixers
// and outputs, to run one pass of the level loop on its own.
class ZRMXManagerTestAccess
{
public:
    static CZonThreadMutex& MixerMutex() { return ZRMXManager::GetZRMXManager()->m_mixerMutex; }
    static std::shared_ptr<ZRMXMixerBase> Mixer(ZRMXMixerType type)
    {
        return ZRMXManager::GetZRMXManager()->GetMixerForType(type);
    }
    static std::shared_ptr<ZRMXOutputInterface> Output(ZRMXMixerType type)
    {
        return ZRMXManager::GetZRMXManager()->_GetOutputForMixer(type, false);
    }
};

namespace
{

using Access = ZRMXManagerTestAccess;
using ZRMX_Settings::ZRMXInputSelector;

constexpr ZRMXMixerType kTypes[2] = {ZRMXMixerTypeLocal, ZRMXMixerTypeStream};

// One pass of the "levels" loop: the mixer mutex held over both mixers.
void LevelPass()
{
    CZonThreadMutexLock hold(Access::MixerMutex());
    for (ZRMXMixerType type : kTypes)
        if (std::shared_ptr<ZRMXMixerBase> mixer = Access::Mixer(type))
            ZRMXManagerParts::ReadMixerLevels(mixer, Access::Output(type));
}

// The reads of one mixer made directly.
struct DirectMixer
{
    std::unique_ptr<TUsbAudioDspMixer> client;
    std::vector<TUsbAudioDspChannel> nodeMeters; // two per node
    std::vector<TUsbAudioDspChannel> outputMeters;
};

struct Setup
{
    std::string folder;
    DirectMixer direct[2];
    size_t nodes[2] = {0, 0};
};

void ApplyLayout()
{
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    ZRMX_Settings::ZRMXMixerConfiguration configuration;
    engine->GetMixerConfigurationSettings(configuration);
    engine->SetAudioBufferFrameCountOnAllMixers(configuration.GetAudioBufferFrameCount());
    engine->SetOutputOnMixer(ZRMXMixerTypeLocal, configuration.GetMixerOutputLocal());
    engine->SetOutputOnMixer(ZRMXMixerTypeStream, configuration.GetMixerOutputStream());
    const auto channels = engine->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
    for (ZRMXMixerType type : kTypes)
    {
        std::vector<ZRMXInputSelector> inputs = type == ZRMXMixerTypeLocal ? configuration.GetMixerInputsLocal()
                                                                           : configuration.GetMixerInputsStream();
        inputs.insert(inputs.end(), channels.begin(), channels.end());
        for (const ZRMXInputSelector& input : inputs)
            engine->AddInputToMixer(type, input);
    }
}

Setup& TheSetup()
{
    static Setup* setup = []
    {
        auto* s = new Setup;
        char pattern[] = "/tmp/mixora-bench-manager-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            s->folder = pattern;
        mixora::sim::SetRoamingAppDataFolder(s->folder);
        ZRMXManager* engine = ZRMXManager::GetZRMXManager();
        engine->Init(s->folder + "/engine.log");
        engine->dispatcher = [](std::function<void()> task) { task(); };
        const ZRAVResult configured = engine->ConfigureMixer(ZRMXManager::MixerLayout, ApplyLayout);
        if (!configured.Succeeded() || !engine->IsMixing())
        {
            std::fprintf(stderr, "mixing did not start: %d\n", configured.GetResultCode());
            std::exit(1);
        }
        // The passes are run by the benchmarks themselves.
        engine->SetLevelMeteringEnabled(false);

        ZRMXUSBAudioHelper& usb = ZRMXUSBAudioHelper::GetInstance();
        for (int m = 0; m < 2; ++m)
        {
            auto mixer = std::dynamic_pointer_cast<ZRMXMixer>(Access::Mixer(kTypes[m]));
            DirectMixer& d = s->direct[m];
            d.client = std::make_unique<TUsbAudioDspMixer>(usb.Api());
            d.client->Open(usb.GetDeviceHandle());
            d.client->StartLevelMetering();
            const auto used = mixer->GetUsedMixerNodes();
            s->nodes[m] = used.size();
            for (const auto& node : used)
                if (auto driverNode = std::dynamic_pointer_cast<ZRMXMixerNode>(node))
                    for (int c = 0; c < 2; ++c)
                        d.nodeMeters.push_back(driverNode->GetCrosspoint(c).input);
            if (auto output = std::dynamic_pointer_cast<ZRMXOutput>(Access::Output(kTypes[m])))
                for (int c = 0; c < 2; ++c)
                    d.outputMeters.push_back({output->GetDspChannel(c).type, output->GetDspChannel(c).index});
        }
        return s;
    }();
    return *setup;
}

void BM_LevelPass(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state)
        LevelPass();
    state.counters["nodes local"] = static_cast<double>(s.nodes[0]);
    state.counters["nodes stream"] = static_cast<double>(s.nodes[1]);
}
BENCHMARK(BM_LevelPass);

void BM_DirectLevelReference(benchmark::State& state)
{
    Setup& s = TheSetup();
    double levels[2][64] = {};
    for (auto _ : state)
    {
        for (int m = 0; m < 2; ++m)
        {
            DirectMixer& d = s.direct[m];
            size_t n = 0;
            for (const TUsbAudioDspChannel& meter : d.nodeMeters)
                levels[m][n++ & 63] = ZRMXMixer::MeterRatio(d.client->GetMeterLevel(meter.type, meter.index));
            for (const TUsbAudioDspChannel& meter : d.outputMeters)
            {
                if (d.client->UpdateLevelMeterData() == 0)
                    levels[m][n++ & 63] = ZRMXMixer::MeterRatio(d.client->GetMeterLevel(meter.type, meter.index));
            }
        }
        benchmark::DoNotOptimize(levels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectLevelReference);

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A pass on a thread of its own, started on request; it reports once it
// holds the mixer mutex. An empty pass lets the mutex go at once: what a
// waiting host then measures is the hand-over of the mutex alone.
class PassThread
{
public:
    explicit PassThread(bool empty = false) : mEmpty(empty), mThread([this] { Run(); }) {}
    ~PassThread()
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // Starts a pass and returns once it holds the mutex.
    void StartPass()
    {
        mLocked.store(false);
        {
            std::lock_guard<std::mutex> hold(mLock);
            ++mRequests;
        }
        mWake.notify_all();
        while (!mLocked.load())
        {
        }
    }
    // Waits until the pass has released the mutex.
    void WaitForPass()
    {
        std::unique_lock<std::mutex> hold(mLock);
        mWake.wait(hold, [this] { return mDone == mRequests; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(mLock);
        for (;;)
        {
            mWake.wait(hold, [this] { return mQuit || mDone < mRequests; });
            if (mQuit)
                return;
            hold.unlock();
            {
                CZonThreadMutexLock pass(Access::MixerMutex());
                mLocked.store(true);
                if (!mEmpty)
                    for (ZRMXMixerType type : kTypes)
                        if (std::shared_ptr<ZRMXMixerBase> mixer = Access::Mixer(type))
                            ZRMXManagerParts::ReadMixerLevels(mixer, Access::Output(type));
            }
            hold.lock();
            ++mDone;
            mWake.notify_all();
        }
    }

    std::mutex mLock;
    std::condition_variable mWake;
    uint64_t mRequests = 0;
    uint64_t mDone = 0;
    bool mQuit = false;
    std::atomic<bool> mLocked{false};
    const bool mEmpty;
    std::thread mThread;
};

// The host's wait when it asks just after a pass (state.range(0) == 1) or
// an empty hold (0) has taken the mutex.
void BM_HostWaitDuringPass(benchmark::State& state)
{
    TheSetup();
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    PassThread passes(state.range(0) == 0);
    std::shared_ptr<ZRAVUnit> unit;
    double longest = 0.0;
    std::vector<double> waits;
    for (auto _ : state)
    {
        passes.StartPass();
        const auto start = std::chrono::steady_clock::now();
        engine->GetOutputForMixer(ZRMXMixerTypeLocal, &unit);
        const auto end = std::chrono::steady_clock::now();
        const double waited = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(waited);
        longest = std::max(longest, waited);
        waits.push_back(waited);
        passes.WaitForPass();
    }
    // The median besides the mean: a loaded machine now and then preempts a
    // thread for milliseconds (see "longest").
    state.counters["longest us"] = longest * 1e6;
    state.counters["median us"] = Median(waits) * 1e6;
}
BENCHMARK(BM_HostWaitDuringPass)->ArgName("pass")->Arg(1)->Arg(0)->UseManualTime();

void BM_HostOperationWhilePolling(benchmark::State& state)
{
    TheSetup();
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    engine->SetLevelMeteringEnabled(true);
    std::shared_ptr<ZRAVUnit> unit;
    double longest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        engine->GetOutputForMixer(ZRMXMixerTypeLocal, &unit);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        longest = std::max(longest, took);
    }
    engine->SetLevelMeteringEnabled(false);
    state.counters["longest us"] = longest * 1e6;
}
BENCHMARK(BM_HostOperationWhilePolling)->UseManualTime();

// The same host operation with no pass at all, as the yardstick of the two
// above.
void BM_HostOperationAlone(benchmark::State& state)
{
    TheSetup();
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    std::shared_ptr<ZRAVUnit> unit;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->GetOutputForMixer(ZRMXMixerTypeLocal, &unit));
}
BENCHMARK(BM_HostOperationAlone);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZRMXManager::GetZRMXManager()->StopMixing();
    std::error_code ignored;
    std::filesystem::remove_all(TheSetup().folder, ignored);
    return 0;
}
