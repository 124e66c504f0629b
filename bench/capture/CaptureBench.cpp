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

#include <atomic>
#include <chrono>
#include <ctime>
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

class Counter : public ZRAVMediaBufferDelegate
{
public:
    explicit Counter(std::shared_ptr<ZRAVUnit> meter) : m_meter(std::move(meter)) {}
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        m_meter->PushBuffer(0, buffer);
        ++count;
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "Counter"; }
    std::atomic<uint64_t> count{0};

private:
    std::shared_ptr<ZRAVUnit> m_meter;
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

    for (auto _ : state)
    {
        const double start = ProcessCpuSeconds();
        const uint64_t target = counter->count.load() + 100;
        for (int tick = 0; tick < 100; ++tick)
        {
            mixora::sim::AdvanceTime(10000000);
            // Let the audio thread take each packet (bounded wait).
            // Sleeping costs no CPU, so the figure is the capture path's.
            for (int wait = 0; wait < 10000 && counter->count.load() < target - 99 + static_cast<uint64_t>(tick);
                 ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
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
