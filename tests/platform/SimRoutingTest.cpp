/*
 * Tests the two capture sources that take their samples from elsewhere: a routing function
 * installed by the test, and a tap on a render endpoint. The Capture helper opens a shared-mode
 * client on a capture endpoint, advances simulated time by whole periods and drains every packet
 * into one interleaved float vector.
 */
#include "support/SimTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace mixora;
using test::ComRef;

namespace
{

class SimRoutingTest : public test::SimFixture
{
protected:
    std::vector<float> Capture(const std::string& id, int periods)
    {
        ComRef<IAudioClient> client;
        Client(id, client);
        const auto mix = MixFormat(client.Get());
        // The buffer duration is in 100 ns units, so 10000000 is one second, several times the
        // periods each test captures.
        EXPECT_EQ(S_OK, client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 10000000, 0, &mix.Format, nullptr));
        ComRef<IAudioCaptureClient> capture;
        EXPECT_EQ(S_OK, client->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
        EXPECT_EQ(S_OK, client->Start());
        // Simulated time advances only here, so the packets drained below cover exactly this many
        // periods.
        sim::AdvanceTime(periods * kPeriodNs);
        std::vector<float> out;
        UINT32 next = 0;
        while (SUCCEEDED(capture->GetNextPacketSize(&next)) && next != 0)
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            const auto* s = reinterpret_cast<const float*>(data);
            // Two floats per frame, matching the stereo float mix the tests check against.
            out.insert(out.end(), s, s + frames * 2);
            capture->ReleaseBuffer(frames);
        }
        client->Stop();
        return out;
    }
};

} // namespace

TEST_F(SimRoutingTest, TheRoutingFunctionTurnsPlaybackIntoCapture)
{
    // A stand-in driver: it listens to a playback endpoint's tap and hands
    // what it heard, halved, to its capture endpoint.
    auto playback = Manual(eRender, "Music");
    playback.source.kind = sim::SourceKind::Impulse;
    playback.source.amplitude = 0.5;
    playback.source.intervalFrames = 96;
    const std::string music = sim::AddEndpoint(playback);
    auto monitorConfig = Manual(eCapture, "Monitor");
    monitorConfig.source.kind = sim::SourceKind::Routing;
    const std::string monitor = sim::AddEndpoint(monitorConfig);

    std::mutex mutex;
    std::vector<float> heard;
    sim::AddTapListener(
        music,
        [&](const std::string& id, const float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t)
        {
            EXPECT_EQ(music, id);
            std::lock_guard<std::mutex> lock(mutex);
            heard.insert(heard.end(), samples, samples + frames * channels);
        });
    // The routing function fills capture buffers for the monitor endpoint only; returning false
    // leaves other endpoints to their own source.
    sim::SetCaptureRouting(
        [&](const std::string& id, float* samples, uint32_t frames, uint32_t channels, uint32_t, uint64_t)
        {
            if (id != monitor)
                return false;
            std::lock_guard<std::mutex> lock(mutex);
            // Copies no more than what was heard and no more than the buffer holds.
            const size_t n = std::min<size_t>(heard.size(), static_cast<size_t>(frames) * channels);
            for (size_t i = 0; i < n; ++i)
                samples[i] = heard[i] * 0.5f;
            // Consumed samples are dropped, so the next buffer continues where this one stopped.
            heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(n));
            return true;
        });
    const auto captured = Capture(monitor, 4);
    ASSERT_EQ(4u * 480u * 2u, captured.size());
    for (size_t f = 0; f < 4 * 480; ++f)
        ASSERT_EQ(f % 96 == 0 ? 0.25f : 0.0f, captured[f * 2]) << f;
}

TEST_F(SimRoutingTest, ATapSourceRecordsWhatARenderEndpointPlays)
{
    auto playback = Manual(eRender, "Speakers");
    playback.source.kind = sim::SourceKind::Impulse;
    playback.source.amplitude = 1.0;
    playback.source.intervalFrames = 480;
    const std::string speakers = sim::AddEndpoint(playback);
    auto micConfig = Manual(eCapture, "Stereo Mix");
    micConfig.source.kind = sim::SourceKind::Tap;
    micConfig.source.tapEndpointId = speakers;
    const std::string mix = sim::AddEndpoint(micConfig);
    const auto captured = Capture(mix, 3);
    ASSERT_EQ(3u * 480u * 2u, captured.size());
    for (size_t f = 0; f < 3 * 480; ++f)
        ASSERT_EQ(f % 480 == 0 ? 1.0f : 0.0f, captured[f * 2]) << f;
    // Without routing, a routed endpoint is silent.
    auto routed = Manual(eCapture, "Stream");
    routed.source.kind = sim::SourceKind::Routing;
    // No routing function is installed in this test, so the routed endpoint gets nothing to fill
    // it.
    const auto silent = Capture(sim::AddEndpoint(routed), 1);
    ASSERT_EQ(480u * 2u, silent.size());
    for (float v : silent)
        ASSERT_EQ(0.0f, v);
}
