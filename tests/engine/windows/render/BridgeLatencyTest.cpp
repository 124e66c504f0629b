// End to end on the simulated machine: a capture unit (type 5) into a render
// bridge (type 7), with an impulse every 4801 frames; the time from the
// capture tick that recorded an impulse to the render tick that played it.
// Times come from the frame positions of the two streams, each anchored
// once to the simulated clock, so they are exact.

#include "support/WindowsTestSupport.h"

#include "ZRAVConstants.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include "SimMachine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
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

// Holds each capture packet, before it reaches the bridge, until the render
// unit has taken its period of the same tick: the render period falls due
// just before the capture packet, the worst phase between the two, and the
// order of the two audio threads within a tick is the same on every run.
class RenderFirstGate : public ZRAVMediaBufferDelegate
{
public:
    explicit RenderFirstGate(const std::shared_ptr<ZRAVSinkAudioRendererWASAPI>& render) : m_render(render) {}
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>&) override
    {
        std::shared_ptr<ZRAVSinkAudioRendererWASAPI> render = m_render.lock();
        // Before the stream runs, the packet is what starts it.
        for (int i = 0; i < 50000 && render && render->IsStarted() && render->GetCycleCount() == cyclesBefore.load();
             ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "RenderFirstGate"; }
    // The render unit's cycle count before the tick.
    std::atomic<uint64_t> cyclesBefore{0};

private:
    std::weak_ptr<ZRAVSinkAudioRendererWASAPI> m_render;
};

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kPeriodUs = 10000;

// A capture unit (type 5) at captureRate into a render bridge (type 7) on a
// 48 kHz endpoint, for `ticks` periods; the microphone records a 1 kHz sine
// at 0.5 (`sine`) or an impulse of 0.9 every 4801 frames.
struct BridgeSetup
{
    uint32_t captureRate = 48000;
    int captureMs = 20;
    int renderMs = 40;
    bool sine = false;
    int ticks = 600;
    // Each tick's render period is taken before its capture packet arrives.
    bool renderFirst = false;
    // The ticks after which the buffers have settled.
    int settleTicks = 0;
};

// What the speakers played, with the time of each frame.
struct BridgeRun
{
    std::vector<int64_t> captured; // time of each impulse at the microphone
    std::vector<int64_t> played;   // time of each impulse at the speakers
    std::vector<float> left;       // the speakers' left channel
    uint64_t underrunsAfterStart = 0;
    uint64_t underrunsAfterSettling = 0;
    uint64_t underrunsAtEnd = 0;
    bool started = false;
};

// The time in microseconds of frame `position` of a stream at `rate` whose
// frame 0 began at originNs.
int64_t FrameTimeUs(int64_t originNs, uint64_t position, uint32_t rate)
{
    return static_cast<int64_t>(
        std::llround((static_cast<double>(originNs) + static_cast<double>(position) * 1e9 / rate) / 1000.0));
}

// Each played impulse paired with the latest one captured before it; only
// those captured from fromUs on.
std::vector<int64_t> Latencies(const BridgeRun& run, int64_t fromUs = 0)
{
    std::vector<int64_t> latencies;
    for (int64_t at : run.played)
    {
        int64_t source = -1;
        for (int64_t c : run.captured)
            if (c <= at)
                source = c;
        if (source >= fromUs)
            latencies.push_back(at - source);
    }
    return latencies;
}

class BridgeLatency : public windows_test::WindowsFixture
{
protected:
    BridgeRun Run(const BridgeSetup& setup)
    {
        constexpr uint32_t kInterval = 4801;
        const bool sine = setup.sine;
        BridgeRun run;
        std::mutex runMutex;
        int64_t micOriginNs = -1;
        sim::EndpointConfig mic = Endpoint(eCapture, "Microphone", "USB Audio");
        mic.clock = sim::ClockMode::Manual;
        mic.rate = setup.captureRate;
        mic.source.kind = sim::SourceKind::Callback;
        mic.source.callback = [&](float* samples, uint32_t frames, uint32_t channels, uint32_t rate, uint64_t position)
        {
            // The packet ends at the tick that records it.
            if (micOriginNs < 0)
                micOriginNs = sim::ManualTimeNs() - static_cast<int64_t>((position + frames) * 1000000000ull / rate);
            for (uint32_t f = 0; f < frames; ++f)
            {
                const uint64_t n = position + f;
                const bool impulse = !sine && n % kInterval == 0;
                const float value =
                    sine ? static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(n) / rate))
                         : (impulse ? 0.9f : 0.0f);
                for (uint32_t c = 0; c < channels; ++c)
                    samples[f * channels + c] = value;
                if (impulse)
                {
                    std::lock_guard<std::mutex> hold(runMutex);
                    run.captured.push_back(FrameTimeUs(micOriginNs, n, rate));
                }
            }
        };
        const std::string micId = sim::AddEndpoint(mic);
        sim::EndpointConfig speakers = Endpoint(eRender, "Speakers", "HD Audio");
        speakers.clock = sim::ClockMode::Manual;
        const std::string speakersId = sim::AddEndpoint(speakers);
        float previous = 0.0f;
        int64_t speakersOriginNs = -1;
        const int tap = sim::AddTapListener(
            speakersId,
            [&](const std::string&, const float* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                uint64_t position)
            {
                std::lock_guard<std::mutex> hold(runMutex);
                // The period played ends at the tick that plays it.
                if (speakersOriginNs < 0)
                    speakersOriginNs =
                        sim::ManualTimeNs() - static_cast<int64_t>((position + frames) * 1000000000ull / rate);
                for (uint32_t f = 0; f < frames; ++f)
                {
                    const float value = samples[f * channels];
                    run.left.push_back(value);
                    if (!sine && value > 0.5f && previous <= 0.5f)
                        run.played.push_back(FrameTimeUs(speakersOriginNs, position + f, rate));
                    previous = value;
                }
            });

        auto capture = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        capture->SetStringProperty(kZRAVKeyDevicePath, micId);
        capture->SetIntProperty(kZRAVKeyAudioBufferSizeMs, setup.captureMs);
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        auto render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakersId);
        render->SetIntProperty(kZRAVKeyAudioBufferSizeMs, setup.renderMs);
        EXPECT_TRUE(render->Init().Succeeded());
        EXPECT_TRUE(render->SetUnitState(ZRAVUnitState::Running).Succeeded());
        auto gate = std::make_shared<RenderFirstGate>(render);
        auto counter = std::make_shared<PacketCounter>();
        if (setup.renderFirst)
        {
            EXPECT_TRUE(capture->AddOutputPinReceiver(0, gate).Succeeded());
        }
        EXPECT_TRUE(capture->AddOutputPinReceiver(0, render->GetInputPin(0)).Succeeded());
        EXPECT_TRUE(capture->AddOutputPinReceiver(0, counter).Succeeded());
        EXPECT_TRUE(capture->SetUnitState(ZRAVUnitState::Running).Succeeded());
        // The capture stream runs (its clock is set once it has started)
        // before the first tick falls due (bounded).
        for (int i = 0; i < 50000 && capture->GetCaptureClock() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));

        for (int tick = 0; tick < setup.ticks; ++tick)
        {
            const uint64_t packets = counter->count.load();
            const int64_t captureClock = capture->GetCaptureClock();
            const uint64_t cycles = render->GetCycleCount();
            gate->cyclesBefore.store(cycles);
            sim::AdvanceTime(kPeriodUs * 1000);
            // Both audio threads take their period before the next one
            // (bounded); the capture thread has also handed its packet back
            // to the endpoint (its clock moves on then), so that a buffer of
            // one period has room for the next packet.
            for (int i = 0;
                 i < 50000 && (counter->count.load() == packets || capture->GetCaptureClock() == captureClock); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (int i = 0; i < 50000 && render->IsStarted() && render->GetCycleCount() == cycles; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!run.started && render->GetCycleCount() > 0)
            {
                run.started = true;
                run.underrunsAfterStart = sim::Underruns(speakersId);
            }
            if (tick + 1 == setup.settleTicks)
                run.underrunsAfterSettling = sim::Underruns(speakersId);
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
        BridgeSetup setup;
        setup.captureRate = rate;
        BridgeRun run = Run(setup);
        ASSERT_TRUE(run.started) << rate;
        EXPECT_EQ(run.underrunsAtEnd, run.underrunsAfterStart) << rate;
        ASSERT_GE(run.captured.size(), 10u) << rate;
        ASSERT_GE(run.played.size(), 10u) << rate;
        std::vector<int64_t> latencies = Latencies(run);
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
    BridgeSetup setup;
    setup.captureRate = 44100;
    setup.sine = true;
    setup.ticks = 150;
    BridgeRun run = Run(setup);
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

// Capture at 44.1 kHz into the 48 kHz bridge plays as early as capture at
// 48 kHz does but for the resampler's own delay (its filter's reach past an
// output's time, under a millisecond), for each pair of capture and render
// buffer lengths: the resampling path holds no period more than the direct
// one. Each run takes its render period just before the capture packet of
// the same tick, so both rates see the same order of the two threads.
TEST_F(BridgeLatency, ResamplingAddsOnlyTheResamplersDelay)
{
    struct Pair
    {
        int captureMs;
        int renderMs;
    };
    const Pair pairs[] = {{10, 10}, {20, 40}, {40, 40}};
    constexpr int64_t kResamplerDelayLimitUs = 1000;
    // Where the filtered impulse crosses the detection level.
    constexpr int64_t kToleranceUs = 100;
    // The first 300 ms settle the buffers (a render buffer of one period
    // may run short once while the stream starts).
    constexpr int kSettleTicks = 30;
    constexpr int64_t kSettledFromUs = kSettleTicks * kPeriodUs;
    constexpr uint32_t kRates[] = {48000, 44100};
    for (const Pair& pair : pairs)
    {
        const std::string name = std::to_string(pair.captureMs) + "/" + std::to_string(pair.renderMs) + " ms";
        int64_t settled[2] = {0, 0};
        for (size_t r = 0; r < std::size(kRates); ++r)
        {
            sim::ResetMachine();
            BridgeSetup setup;
            setup.captureRate = kRates[r];
            setup.captureMs = pair.captureMs;
            setup.renderMs = pair.renderMs;
            setup.ticks = 200;
            setup.renderFirst = true;
            setup.settleTicks = kSettleTicks;
            const BridgeRun run = Run(setup);
            const std::string where = name + " at " + std::to_string(kRates[r]) + " Hz";
            ASSERT_TRUE(run.started) << where;
            EXPECT_EQ(run.underrunsAtEnd, run.underrunsAfterSettling) << where;
            std::vector<int64_t> latencies = Latencies(run, kSettledFromUs);
            ASSERT_GE(latencies.size(), 10u) << where;
            std::sort(latencies.begin(), latencies.end());
            // Once settled the latency stays where it is.
            EXPECT_LE(latencies.back() - latencies.front(), kToleranceUs) << where;
            settled[r] = latencies[latencies.size() / 2];
        }
        RecordProperty("latency_us_48000_" + std::to_string(pair.captureMs) + "_" + std::to_string(pair.renderMs),
                       static_cast<int>(settled[0]));
        RecordProperty("latency_us_44100_" + std::to_string(pair.captureMs) + "_" + std::to_string(pair.renderMs),
                       static_cast<int>(settled[1]));
        std::printf("capture %d ms, render %d ms: latency at 48000 Hz %lld us, at 44100 Hz %lld us\n", pair.captureMs,
                    pair.renderMs, static_cast<long long>(settled[0]), static_cast<long long>(settled[1]));
        EXPECT_LE(settled[1] - settled[0], kResamplerDelayLimitUs) << name;
        EXPECT_GE(settled[1] - settled[0], -kToleranceUs) << name;
    }
}

} // namespace
