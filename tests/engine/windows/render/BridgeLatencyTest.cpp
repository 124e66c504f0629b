// End to end on the simulated machine: a capture unit (type 5) into a render
// bridge (type 7), with an impulse every 4801 frames; the time from the
// capture tick that recorded an impulse to the render tick that played it.

#include "support/WindowsTestSupport.h"

#include "ZRAVConstants.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include "SimMachine.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace sim = mixora::sim;

namespace
{

class PacketCounter : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>&) override
    {
        ++count;
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "PacketCounter"; }
    std::atomic<uint64_t> count{0};
};

class BridgeLatency : public windows_test::WindowsFixture
{
};

TEST_F(BridgeLatency, ImpulsesArriveWithinTheBuffersPlusOnePeriod)
{
    constexpr uint32_t kInterval = 4801;
    constexpr int64_t kPeriodUs = 10000;
    sim::EndpointConfig mic = Endpoint(eCapture, "Microphone", "USB Audio");
    mic.clock = sim::ClockMode::Manual;
    std::mutex timesMutex;
    std::vector<int64_t> captured;
    std::vector<int64_t> played;
    mic.source.kind = sim::SourceKind::Callback;
    mic.source.callback = [&](float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t position)
    {
        for (uint32_t f = 0; f < frames; ++f)
        {
            const bool impulse = (position + f) % kInterval == 0;
            for (uint32_t c = 0; c < channels; ++c)
                samples[f * channels + c] = impulse ? 0.9f : 0.0f;
            if (impulse)
            {
                std::lock_guard<std::mutex> hold(timesMutex);
                // The end of the period that holds it, minus its place.
                captured.push_back(sim::ManualTimeNs() / 1000 - static_cast<int64_t>(frames - f) * 1000000 / rate);
            }
        }
    };
    const std::string micId = sim::AddEndpoint(mic);
    sim::EndpointConfig speakers = Endpoint(eRender, "Speakers", "HD Audio");
    speakers.clock = sim::ClockMode::Manual;
    const std::string speakersId = sim::AddEndpoint(speakers);
    const int tap = sim::AddTapListener(
        speakersId,
        [&](const std::string&, const float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t)
        {
            for (uint32_t f = 0; f < frames; ++f)
                if (samples[f * channels] > 0.5f)
                {
                    std::lock_guard<std::mutex> hold(timesMutex);
                    played.push_back(sim::ManualTimeNs() / 1000 - static_cast<int64_t>(frames - f) * 1000000 / rate);
                }
        });

    auto capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
    capture->SetStringProperty(kZRAVKeyDevicePath, micId);
    capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
    ZRAVSinkConfiguration configuration;
    configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
    auto render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
    render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakersId);
    render->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 40);
    ASSERT_TRUE(render->Init().Succeeded());
    ASSERT_TRUE(render->SetUnitState(ZRAVUnitState::Running).Succeeded());
    auto counter = std::make_shared<PacketCounter>();
    ASSERT_TRUE(capture->AddOutputPinReceiver(0, render->GetInputPin(0)).Succeeded());
    ASSERT_TRUE(capture->AddOutputPinReceiver(0, counter).Succeeded());
    ASSERT_TRUE(capture->SetUnitState(ZRAVUnitState::Running).Succeeded());

    const uint64_t underrunsAtStart = sim::Underruns(speakersId);
    bool renderRunning = false;
    uint64_t underrunsAfterStart = 0;
    for (int tick = 0; tick < 600; ++tick)
    {
        const uint64_t packets = counter->count.load();
        const uint64_t cycles = render->GetCycleCount();
        sim::AdvanceTime(kPeriodUs * 1000);
        // Both audio threads take their period before the next one (bounded).
        for (int i = 0; i < 5000 && counter->count.load() == packets; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (int i = 0; i < 5000 && render->IsStarted() && render->GetCycleCount() == cycles; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!renderRunning && render->GetCycleCount() > 0)
        {
            renderRunning = true;
            underrunsAfterStart = sim::Underruns(speakersId);
        }
    }
    sim::RemoveTapListener(tap);
    capture->SetUnitState(ZRAVUnitState::Paused);
    capture->Deinit();
    render->Deinit();

    ASSERT_TRUE(renderRunning);
    EXPECT_EQ(sim::Underruns(speakersId), underrunsAfterStart) << "at start: " << underrunsAtStart;
    std::lock_guard<std::mutex> hold(timesMutex);
    ASSERT_GE(captured.size(), 10u);
    ASSERT_GE(played.size(), 10u);
    // Pair each played impulse with the latest captured one before it.
    std::vector<int64_t> latencies;
    for (int64_t at : played)
    {
        int64_t source = -1;
        for (int64_t c : captured)
            if (c <= at)
                source = c;
        if (source >= 0)
            latencies.push_back(at - source);
    }
    ASSERT_GE(latencies.size(), 10u);
    std::sort(latencies.begin(), latencies.end());
    const double mean = std::accumulate(latencies.begin(), latencies.end(), 0.0) / static_cast<double>(latencies.size());
    const int64_t p99 = latencies[(latencies.size() * 99) / 100 >= latencies.size() ? latencies.size() - 1
                                                                                     : (latencies.size() * 99) / 100];
    RecordProperty("latency_mean_us", static_cast<int>(mean));
    RecordProperty("latency_p99_us", static_cast<int>(p99));
    std::printf("capture-to-render latency: mean %.0f us, p99 %lld us over %zu impulses\n", mean,
                static_cast<long long>(p99), latencies.size());
    // Configured buffers (capture 20 ms, render 40 ms) plus one period.
    EXPECT_LE(p99, 20000 + 40000 + kPeriodUs);
    EXPECT_GT(latencies.front(), 0);
}

} // namespace
