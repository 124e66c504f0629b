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
#include <cmath>
#include <cstdio>
#include <string>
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

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kPeriodUs = 10000;

// What the speakers played, with the manual time of each frame.
struct BridgeRun
{
    std::vector<int64_t> captured; // time of each impulse at the microphone
    std::vector<int64_t> played;   // time of each impulse at the speakers
    std::vector<float> left;       // the speakers' left channel
    uint64_t underrunsAfterStart = 0;
    uint64_t underrunsAtEnd = 0;
    bool started = false;
};

class BridgeLatency : public windows_test::WindowsFixture
{
protected:
    // A capture unit (type 5, 20 ms) at captureRate into a render bridge
    // (type 7, 40 ms) on a 48 kHz endpoint, for `ticks` periods; the
    // microphone records a 1 kHz sine at 0.5 (`sine`) or an impulse of 0.9
    // every 4801 frames.
    BridgeRun Run(uint32_t captureRate, bool sine, int ticks)
    {
        constexpr uint32_t kInterval = 4801;
        BridgeRun run;
        std::mutex runMutex;
        sim::EndpointConfig mic = Endpoint(eCapture, "Microphone", "USB Audio");
        mic.clock = sim::ClockMode::Manual;
        mic.rate = captureRate;
        mic.source.kind = sim::SourceKind::Callback;
        mic.source.callback = [&](float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t position)
        {
            for (uint32_t f = 0; f < frames; ++f)
            {
                const uint64_t n = position + f;
                const bool impulse = !sine && n % kInterval == 0;
                const float value = sine ? static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(n) / rate))
                                         : (impulse ? 0.9f : 0.0f);
                for (uint32_t c = 0; c < channels; ++c)
                    samples[f * channels + c] = value;
                if (impulse)
                {
                    std::lock_guard<std::mutex> hold(runMutex);
                    // The end of the period that holds it, minus its place.
                    run.captured.push_back(sim::ManualTimeNs() / 1000 - static_cast<int64_t>(frames - f) * 1000000 / rate);
                }
            }
        };
        const std::string micId = sim::AddEndpoint(mic);
        sim::EndpointConfig speakers = Endpoint(eRender, "Speakers", "HD Audio");
        speakers.clock = sim::ClockMode::Manual;
        const std::string speakersId = sim::AddEndpoint(speakers);
        float previous = 0.0f;
        const int tap = sim::AddTapListener(
            speakersId,
            [&](const std::string&, const float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t)
            {
                std::lock_guard<std::mutex> hold(runMutex);
                for (uint32_t f = 0; f < frames; ++f)
                {
                    const float value = samples[f * channels];
                    run.left.push_back(value);
                    if (!sine && value > 0.5f && previous <= 0.5f)
                        run.played.push_back(sim::ManualTimeNs() / 1000 - static_cast<int64_t>(frames - f) * 1000000 / rate);
                    previous = value;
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
        EXPECT_TRUE(render->Init().Succeeded());
        EXPECT_TRUE(render->SetUnitState(ZRAVUnitState::Running).Succeeded());
        auto counter = std::make_shared<PacketCounter>();
        EXPECT_TRUE(capture->AddOutputPinReceiver(0, render->GetInputPin(0)).Succeeded());
        EXPECT_TRUE(capture->AddOutputPinReceiver(0, counter).Succeeded());
        EXPECT_TRUE(capture->SetUnitState(ZRAVUnitState::Running).Succeeded());

        for (int tick = 0; tick < ticks; ++tick)
        {
            const uint64_t packets = counter->count.load();
            const uint64_t cycles = render->GetCycleCount();
            sim::AdvanceTime(kPeriodUs * 1000);
            // Both audio threads take their period before the next one
            // (bounded).
            for (int i = 0; i < 50000 && counter->count.load() == packets; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (int i = 0; i < 50000 && render->IsStarted() && render->GetCycleCount() == cycles; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!run.started && render->GetCycleCount() > 0)
            {
                run.started = true;
                run.underrunsAfterStart = sim::Underruns(speakersId);
            }
        }
        sim::RemoveTapListener(tap);
        capture->SetUnitState(ZRAVUnitState::Paused);
        capture->Deinit();
        render->Deinit();
        run.underrunsAtEnd = sim::Underruns(speakersId);
        return run;
    }
};

TEST_F(BridgeLatency, ImpulsesArriveWithinTheBuffersPlusOnePeriod)
{
    for (uint32_t rate : {48000u, 44100u})
    {
        sim::ResetMachine();
        BridgeRun run = Run(rate, false, 600);
        ASSERT_TRUE(run.started) << rate;
        EXPECT_EQ(run.underrunsAtEnd, run.underrunsAfterStart) << rate;
        ASSERT_GE(run.captured.size(), 10u) << rate;
        ASSERT_GE(run.played.size(), 10u) << rate;
        // Pair each played impulse with the latest captured one before it.
        std::vector<int64_t> latencies;
        for (int64_t at : run.played)
        {
            int64_t source = -1;
            for (int64_t c : run.captured)
                if (c <= at)
                    source = c;
            if (source >= 0)
                latencies.push_back(at - source);
        }
        ASSERT_GE(latencies.size(), 10u) << rate;
        std::sort(latencies.begin(), latencies.end());
        const double mean =
            std::accumulate(latencies.begin(), latencies.end(), 0.0) / static_cast<double>(latencies.size());
        const int64_t p99 = latencies[std::min(latencies.size() - 1, (latencies.size() * 99) / 100)];
        RecordProperty("latency_mean_us_" + std::to_string(rate), static_cast<int>(mean));
        RecordProperty("latency_p99_us_" + std::to_string(rate), static_cast<int>(p99));
        std::printf("capture at %u Hz to render at 48000 Hz: latency mean %.0f us, p99 %lld us over %zu impulses\n",
                    rate, mean, static_cast<long long>(p99), latencies.size());
        // Configured buffers (capture 20 ms, render 40 ms) plus one period.
        EXPECT_LE(p99, 20000 + 40000 + kPeriodUs) << rate;
        EXPECT_GT(latencies.front(), 0) << rate;
    }
}

TEST_F(BridgeLatency, ASineCapturedAt44100PlaysAt48000)
{
    BridgeRun run = Run(44100, true, 150);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.underrunsAtEnd, run.underrunsAfterStart);
    // The last second: level and frequency.
    ASSERT_GE(run.left.size(), 48000u);
    const std::vector<float> last(run.left.end() - 48000, run.left.end());
    double peak = 0;
    int crossings = 0;
    for (size_t f = 1; f < last.size(); ++f)
    {
        peak = std::max(peak, std::fabs(static_cast<double>(last[f])));
        if ((last[f - 1] < 0) != (last[f] < 0))
            ++crossings;
    }
    EXPECT_NEAR(peak, 0.5, 0.02);
    EXPECT_NEAR(crossings / 2.0, 1000.0, 5.0);
}

} // namespace
