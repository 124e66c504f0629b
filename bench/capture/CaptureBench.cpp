// CPU time of the whole process per second of captured audio: one capture
// unit (48 kHz float stereo, 10 ms packets, manual clock) with a level meter
// fed from its output, against the reference of metering the same second of
// audio directly on one thread. Compare the two figures of one run.

#include "CZonAudioProcessor.h"
#include "SimMachine.h"
#include "SoundSampleType.h"
#include "WinCom.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ctime>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The calling thread's user-mode CPU seconds.
double ThreadUserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

// Feeds the meter on the capture unit's audio thread and records that
// thread's CPU clock at each buffer, so the unit's own share (audio thread:
// packet copy, buffer, meter) can be told apart from the simulated
// machine's ticks, which run on the benchmark's thread.
class Counter : public ZRAVMediaBufferDelegate
{
public:
    explicit Counter(std::shared_ptr<ZRAVUnit> meter) : m_meter(std::move(meter)) {}
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        m_meter->PushBuffer(0, buffer);
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            threadCpu = ThreadCpuSeconds();
            threadUser = ThreadUserSeconds();
            ++count;
        }
        m_changed.notify_all();
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "Counter"; }
    // Waits (bounded) until `target` buffers arrived.
    bool WaitFor(uint64_t target)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(5), [&] { return count >= target; });
    }
    uint64_t Count()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return count;
    }
    double ThreadCpu()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return threadCpu;
    }
    double ThreadUser()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return threadUser;
    }

private:
    std::shared_ptr<ZRAVUnit> m_meter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t count = 0;
    double threadCpu = 0.0;
    double threadUser = 0.0;
};

void BM_CaptureUnitWithMeter(benchmark::State& state)
{
    mixora::sim::ResetMachine();
    CoInitialize(nullptr);
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    mixora::sim::EndpointConfig c;
    c.flow = eCapture;
    c.deviceDescription = "Microphone";
    c.interfaceName = "Bench";
    c.formFactor = Microphone;
    c.clock = mixora::sim::ClockMode::Manual;
    c.source.kind = mixora::sim::SourceKind::Sine;
    const std::string id = mixora::sim::AddEndpoint(c);

    ZRAVFilterConfiguration meterConfiguration;
    meterConfiguration.filterType = ZRAVFilterTypeAudioLevelmeter;
    auto meter = std::make_shared<ZRAVAudioLevelmeter>(meterConfiguration);
    meter->Init();
    meter->SetUnitState(ZRAVUnitState::Running);
    auto counter = std::make_shared<Counter>(meter);
    auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    unit->SetStringProperty(kZRAVKeyDevicePath, id);
    unit->AddOutputPinReceiver(0, counter);
    unit->SetUnitState(ZRAVUnitState::Running);

    // One packet first, so the audio thread is running and its clock read.
    mixora::sim::AdvanceTime(10000000);
    counter->WaitFor(1);
    double unitCpu = 0.0;
    double unitUser = 0.0;
    double processCpu = 0.0;
    int seconds = 0;
    for (auto _ : state)
    {
        const double start = ProcessCpuSeconds();
        const double threadStart = counter->ThreadCpu();
        const double userStart = counter->ThreadUser();
        uint64_t target = counter->Count();
        for (int tick = 0; tick < 100; ++tick)
        {
            mixora::sim::AdvanceTime(10000000);
            // Let the audio thread take each packet; waiting costs no CPU.
            counter->WaitFor(++target);
        }
        const double elapsed = ProcessCpuSeconds() - start;
        unitCpu += counter->ThreadCpu() - threadStart;
        unitUser += counter->ThreadUser() - userStart;
        processCpu += elapsed;
        ++seconds;
        state.SetIterationTime(elapsed);
    }
    // CPU seconds per second of audio, in percent of one core.
    state.counters["process_pct_core"] = 100.0 * processCpu / seconds;
    state.counters["unit_thread_pct_core"] = 100.0 * unitCpu / seconds;
    // Of which in user mode (the rest is the kernel's waking of the thread).
    state.counters["unit_user_pct_core"] = 100.0 * unitUser / seconds;
    unit->SetUnitState(ZRAVUnitState::Paused);
    unit->Deinit();
    meter->Deinit();
    mixora::sim::ResetMachine();
    CoUninitialize();
}
BENCHMARK(BM_CaptureUnitWithMeter)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// Reference: metering one second of the same audio directly.
void BM_ReferenceMeterOneSecond(benchmark::State& state)
{
    std::vector<float> packet(960, 0.25f);
    CZonAudioProcessor processor(kSampleFloat, 2, 48000);
    processor.SetDecay(48);
    for (auto _ : state)
    {
        const double start = ProcessCpuSeconds();
        for (int tick = 0; tick < 100; ++tick)
            processor.Process(packet.data(), static_cast<int>(packet.size() * sizeof(float)));
        benchmark::DoNotOptimize(processor.GetLevel(0));
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
}
BENCHMARK(BM_ReferenceMeterOneSecond)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
} // namespace

BENCHMARK_MAIN();
