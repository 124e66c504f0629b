/*
 * Drives simulated audio endpoints through the WASAPI client interfaces to check stream timing,
 * buffer accounting, capture sources, format negotiation, call-order errors and fault injection.
 * Most tests use a manual-clock endpoint where nothing happens until sim::AdvanceTime moves
 * simulated time, so event signals, padding and packet counts can be asserted exactly; one test
 * uses the real-time clock and waits on the event. Open is the usual set-up: it activates a
 * client, initialises it in shared event-driven mode in the endpoint's mix format and attaches a
 * new event that the test must close. Source builds capture source configs and Write copies
 * interleaved stereo floats into the render buffer.
 */
#include "support/PlatformTestSupport.h"
#include "support/SimTestSupport.h"

#include "WinSync.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace mixora;
using test::ComRef;

namespace
{

class SimStreamTest : public test::SimFixture
{
protected:
    // REFERENCE_TIME counts 100-nanosecond units, so this is one second and Open's default
    // duration of 200000 is 20 ms.
    static constexpr REFERENCE_TIME kOneSecond = 10000000;

    // An initialised, event-driven shared-mode stream in the mix format.
    void Open(const std::string& id, ComRef<IAudioClient>& client, HANDLE& event, DWORD flags = 0,
              REFERENCE_TIME duration = 200000)
    {
        Client(id, client);
        // The client's own mix format is passed to Initialize unchanged.
        const auto mix = MixFormat(client.Get());
        ASSERT_EQ(S_OK, client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | flags,
                                           duration, 0, &mix.Format, nullptr));
        // An auto-reset event, initially unsignaled: a successful zero-timeout wait consumes the
        // signal, so the next wait sees only new signals.
        event = CreateEventExW(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
        ASSERT_EQ(S_OK, client->SetEventHandle(event));
    }

    // Fields that do not apply to the kind stay zero, and the callback stays empty unless given.
    static sim::SourceConfig Source(sim::SourceKind kind, double frequency = 0, double amplitude = 0,
                                    uint32_t interval = 0, sim::SourceCallback callback = nullptr)
    {
        sim::SourceConfig s;
        s.kind = kind;
        s.frequency = frequency;
        s.amplitude = amplitude;
        s.intervalFrames = interval;
        s.callback = std::move(callback);
        return s;
    }

    // Assumes two 32-bit float channels per frame, as in the mix format used here; samples must
    // hold at least frames * 2 values. ReleaseBuffer with flags 0 marks the frames as data, not
    // silence.
    static void Write(IAudioRenderClient* render, const std::vector<float>& samples, UINT32 frames)
    {
        BYTE* data = nullptr;
        ASSERT_EQ(S_OK, render->GetBuffer(frames, &data));
        std::memcpy(data, samples.data(), frames * 2 * sizeof(float));
        ASSERT_EQ(S_OK, render->ReleaseBuffer(frames, 0));
    }
};

} // namespace

TEST_F(SimStreamTest, ManualClockSignalsTheEventOncePerPeriod)
{
    const std::string id = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    // A one-second buffer, so five unread periods fit without overflow.
    Open(id, client, event, 0, kOneSecond);
    ASSERT_EQ(S_OK, client->Start());
    for (int period = 0; period < 5; ++period)
    {
        // After half a period the event must still be unsignaled, so signals come per full period,
        // not per AdvanceTime call.
        sim::AdvanceTime(kPeriodNs / 2);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0)) << period;
        sim::AdvanceTime(kPeriodNs / 2);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0)) << period;
    }
    UINT32 padding = 0;
    EXPECT_EQ(S_OK, client->GetCurrentPadding(&padding));
    // Nothing was read, so all five periods of 480 frames wait in the buffer: 2400 frames.
    EXPECT_EQ(5u * 480u, padding);
    // A stopped stream gets no more events.
    ASSERT_EQ(S_OK, client->Stop());
    // Stopping a stream that is already stopped returns S_FALSE instead of an error.
    EXPECT_EQ(S_FALSE, client->Stop());
    sim::AdvanceTime(3 * kPeriodNs);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST_F(SimStreamTest, RealTimeClockDeliversEventsWithAPeriodOfFrames)
{
    auto config = Manual(eCapture, "Microphone");
    config.clock = sim::ClockMode::RealTime;
    const std::string id = sim::AddEndpoint(config);
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    Open(id, client, event);
    ComRef<IAudioCaptureClient> capture;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
    ASSERT_EQ(S_OK, client->Start());
    for (int i = 0; i < 5; ++i)
    {
        // The 10-second timeout only bounds a hang; with a real-time clock each event arrives
        // after a real period.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10000)) << i;
        UINT32 next = 0;
        ASSERT_EQ(S_OK, capture->GetNextPacketSize(&next));
        while (next != 0)
        {
            // Every packet is exactly one period.
            EXPECT_EQ(480u, next);
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
            // Asked while a packet is held, GetNextPacketSize reports the packet after it, so the
            // loop stops once the held packet is the last one.
            ASSERT_EQ(S_OK, capture->GetNextPacketSize(&next));
            ASSERT_EQ(S_OK, capture->ReleaseBuffer(frames));
        }
    }
    client->Stop();
    CloseHandle(event);
}

TEST_F(SimStreamTest, RateOffsetChangesTheNumberOfPeriods)
{
    auto config = Manual(eCapture, "Microphone");
    config.ppm = 1000; // the endpoint's clock runs 0.1 % fast
    const std::string id = sim::AddEndpoint(config);
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    // A two-second buffer holds more than the one second that accumulates between reads, so no
    // period is lost to overflow.
    Open(id, client, event, 0, 20000000);
    ComRef<IAudioCaptureClient> capture;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
    ASSERT_EQ(S_OK, client->Start());
    UINT64 position = 0;
    int packets = 0;
    for (int second = 0; second < 10; ++second)
    {
        // One simulated second per step; ten steps at 100 periods a second give 1000 periods at
        // the nominal rate.
        sim::AdvanceTime(1000000000);
        UINT32 next = 0;
        while (SUCCEEDED(capture->GetNextPacketSize(&next)) && next != 0)
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, &position, nullptr));
            capture->ReleaseBuffer(frames);
            ++packets;
        }
    }
    EXPECT_EQ(1001, packets); // 10 s at 1.001 x 100 periods per second
    CloseHandle(event);
}

TEST_F(SimStreamTest, LoopbackCaptureReturnsExactlyTheRenderedSamples)
{
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    ComRef<IAudioClient> renderClient;
    HANDLE renderEvent = nullptr;
    Open(id, renderClient, renderEvent, 0, kOneSecond);
    ComRef<IAudioRenderClient> render;
    ASSERT_EQ(S_OK, renderClient->GetService(IID_IAudioRenderClient, render.PutVoid()));

    ComRef<IAudioClient> loopClient;
    Client(id, loopClient);
    const auto mix = MixFormat(loopClient.Get());
    // A loopback client on the same render endpoint captures what is played there.
    ASSERT_EQ(S_OK, loopClient->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                           AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_NOPERSIST, kOneSecond, 0,
                                           &mix.Format, nullptr));
    ComRef<IAudioCaptureClient> capture;
    ASSERT_EQ(S_OK, loopClient->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
    ComRef<IAudioRenderClient> wrong;
    // A loopback stream offers the capture service, so asking it for a render service fails.
    EXPECT_EQ(AUDCLNT_E_WRONG_ENDPOINT_TYPE, loopClient->GetService(IID_IAudioRenderClient, wrong.PutVoid()));
    ASSERT_EQ(S_OK, loopClient->Start());

    // Nothing plays yet: loopback delivers nothing.
    sim::AdvanceTime(2 * kPeriodNs);
    // next starts at 1, so the check proves GetNextPacketSize wrote zero.
    UINT32 next = 1;
    ASSERT_EQ(S_OK, capture->GetNextPacketSize(&next));
    EXPECT_EQ(0u, next);

    std::vector<float> played;
    std::vector<float> block(480 * 2);
    ASSERT_EQ(S_OK, renderClient->Start());
    // Each pass writes exactly one period of 480 frames and then advances one period, so the
    // render buffer never runs dry and no filler silence enters the loopback stream.
    for (int period = 0; period < 6; ++period)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(played.size() + i)));
        Write(render.Get(), block, 480);
        played.insert(played.end(), block.begin(), block.end());
        sim::AdvanceTime(kPeriodNs);
    }
    std::vector<float> captured;
    while (SUCCEEDED(capture->GetNextPacketSize(&next)) && next != 0)
    {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
        const auto* samples = reinterpret_cast<const float*>(data);
        captured.insert(captured.end(), samples, samples + frames * 2);
        ASSERT_EQ(S_OK, capture->ReleaseBuffer(frames));
    }
    // Exact float equality: the loopback path must not resample, scale or mix the samples.
    EXPECT_EQ(played, captured);
    CloseHandle(renderEvent);
}

TEST_F(SimStreamTest, RenderTapCountsUnderrunsAndGetBufferRefusesMoreThanTheFreeRoom)
{
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    // Tap recording keeps all that the endpoint plays, including silence put in for missing
    // frames, until TakeTap returns it.
    sim::EnableTapRecording(id, true);
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    Open(id, client, event, 0, 400000); // 40 ms: 1920 frames
    UINT32 size = 0;
    ASSERT_EQ(S_OK, client->GetBufferSize(&size));
    // 40 ms at 48 frames per millisecond is 1920 frames.
    ASSERT_EQ(1920u, size);
    ComRef<IAudioRenderClient> render;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioRenderClient, render.PutVoid()));
    BYTE* data = nullptr;
    // Asking for more frames than the whole buffer holds fails.
    EXPECT_EQ(AUDCLNT_E_BUFFER_TOO_LARGE, render->GetBuffer(size + 1, &data));
    std::vector<float> ones(size * 2, 0.5f);
    Write(render.Get(), ones, 1000);
    // After 1000 written frames the free room is 920, so asking for 921 fails while 920 succeeds
    // below.
    EXPECT_EQ(AUDCLNT_E_BUFFER_TOO_LARGE, render->GetBuffer(size - 1000 + 1, &data));
    ASSERT_EQ(S_OK, render->GetBuffer(size - 1000, &data));
    // A second GetBuffer while one is still held is refused as out of order.
    EXPECT_EQ(AUDCLNT_E_OUT_OF_ORDER, render->GetBuffer(1, &data));
    // Releasing more frames than were taken is refused; releasing 0 then ends the hold without
    // adding data.
    EXPECT_EQ(AUDCLNT_E_INVALID_SIZE, render->ReleaseBuffer(size - 1000 + 1, 0));
    ASSERT_EQ(S_OK, render->ReleaseBuffer(0, 0));

    ASSERT_EQ(S_OK, client->Start());
    sim::AdvanceTime(2 * kPeriodNs); // 960 of the 1000 frames played
    // Two periods took 960 of the 1000 frames, so neither period ran short and 40 frames remain.
    EXPECT_EQ(0u, sim::Underruns(id));
    UINT32 padding = 0;
    ASSERT_EQ(S_OK, client->GetCurrentPadding(&padding));
    EXPECT_EQ(40u, padding);
    // The client stops writing: every period from now on runs short.
    sim::AdvanceTime(3 * kPeriodNs);
    // Each of the three periods counts one underrun, including the first, which had only the 40
    // remaining frames instead of 480.
    EXPECT_EQ(3u, sim::Underruns(id));
    const auto tap = sim::TakeTap(id);
    // Five periods of 480 stereo frames were played, padded with silence where the client wrote
    // nothing.
    ASSERT_EQ(5u * 480u * 2u, tap.size());
    // Index 1999 is the second channel of frame 999, the last frame written; index 2000 starts the
    // first frame of filler silence.
    EXPECT_EQ(0.5f, tap[1000 * 2 - 1]);
    EXPECT_EQ(0.0f, tap[1000 * 2]);
    CloseHandle(event);
}

TEST_F(SimStreamTest, CaptureSourcesProduceTheirSignals)
{
    const std::string id = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    // Each case pairs a source with the expected left-channel value at overall frame n. The sine
    // phase is n * 1000 / 48000 cycles wrapped to one, so frame 48 completes the first cycle of a
    // 1 kHz tone at 48 kHz.
    const struct
    {
        sim::SourceConfig source;
        std::function<float(uint64_t)> expected;
    } cases[] = {
        {Source(sim::SourceKind::Silence), [](uint64_t) { return 0.0f; }},
        {Source(sim::SourceKind::Impulse, 0, 0.5, 100), [](uint64_t n) { return n % 100 == 0 ? 0.5f : 0.0f; }},
        {Source(sim::SourceKind::Sine, 1000.0, 0.25), [](uint64_t n)
         { return static_cast<float>(0.25 * std::sin(2.0 * M_PI * std::fmod(n * 1000.0 / 48000, 1.0))); }},
        {Source(sim::SourceKind::Callback, 0, 0, 0,
                [](float* s, uint32_t frames, uint32_t channels, uint32_t, uint64_t position)
                {
                    // The callback fills interleaved frames from the stream position of the first
                    // frame, so each value tracks the absolute frame index; the third count is
                    // ignored.
                    for (uint32_t f = 0; f < frames; ++f)
                        for (uint32_t c = 0; c < channels; ++c)
                            s[f * channels + c] = static_cast<float>(position + f) / 100000.0f;
                }),
         [](uint64_t n) { return static_cast<float>(n) / 100000.0f; }},
    };
    for (const auto& c : cases)
    {
        // The same endpoint gets each source in turn; every case opens a new stream and expects
        // its source to start again from frame 0.
        ASSERT_TRUE(sim::SetSource(id, c.source));
        ComRef<IAudioClient> client;
        HANDLE event = nullptr;
        Open(id, client, event, 0, kOneSecond);
        ComRef<IAudioCaptureClient> capture;
        ASSERT_EQ(S_OK, client->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
        ASSERT_EQ(S_OK, client->Start());
        sim::AdvanceTime(3 * kPeriodNs);
        uint64_t n = 0;
        UINT32 next = 0;
        bool first = true;
        while (SUCCEEDED(capture->GetNextPacketSize(&next)) && next != 0)
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
            // Only the first packet of each new stream carries the discontinuity flag.
            EXPECT_EQ(first, (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0);
            first = false;
            const auto* s = reinterpret_cast<const float*>(data);
            for (UINT32 f = 0; f < frames; ++f, ++n)
            {
                ASSERT_FLOAT_EQ(c.expected(n), s[f * 2]) << static_cast<int>(c.source.kind) << " frame " << n;
                // Both channels carry the same value.
                ASSERT_EQ(s[f * 2], s[f * 2 + 1]);
            }
            ASSERT_EQ(S_OK, capture->ReleaseBuffer(frames));
        }
        // Three periods of 480 frames were captured, no more and no fewer.
        EXPECT_EQ(3u * 480u, n);
        client->Stop();
        CloseHandle(event);
    }
}

TEST_F(SimStreamTest, CapturePacketsAreHeldReleasedAndCounted)
{
    const std::string id = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    Open(id, client, event);
    ComRef<IAudioCaptureClient> capture;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioCaptureClient, capture.PutVoid()));
    BYTE* data = nullptr;
    // frames and flags start nonzero, so the check proves GetBuffer resets frames to 0 when
    // nothing is waiting.
    UINT32 frames = 7;
    DWORD flags = 7;
    // Before Start no data exists; AUDCLNT_S_BUFFER_EMPTY is a success code, not an error.
    EXPECT_EQ(AUDCLNT_S_BUFFER_EMPTY, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    EXPECT_EQ(0u, frames);
    ASSERT_EQ(S_OK, client->Start());
    sim::AdvanceTime(2 * kPeriodNs);
    ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    BYTE* again = nullptr;
    UINT32 againFrames = 0;
    // A second GetBuffer while a packet is held is out of order.
    EXPECT_EQ(AUDCLNT_E_OUT_OF_ORDER, capture->GetBuffer(&again, &againFrames, &flags, nullptr, nullptr));
    UINT32 next = 0;
    ASSERT_EQ(S_OK, capture->GetNextPacketSize(&next));
    EXPECT_EQ(480u, next); // the packet after the one held
    // A release must name the held packet's full frame count; releasing 1 frame is refused and the
    // packet stays held.
    EXPECT_EQ(AUDCLNT_E_INVALID_SIZE, capture->ReleaseBuffer(1));
    EXPECT_EQ(S_OK, capture->ReleaseBuffer(frames));
    // Nothing is held any more, so a second release is out of order.
    EXPECT_EQ(AUDCLNT_E_OUT_OF_ORDER, capture->ReleaseBuffer(frames));
    // Takes the second packet; after it none remain.
    ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    ASSERT_EQ(S_OK, capture->GetNextPacketSize(&next));
    EXPECT_EQ(0u, next);
    // A 20 ms buffer holds two packets: with one held, the second of three
    // periods overflows, and the packet after the gap says so.
    sim::AdvanceTime(3 * kPeriodNs);
    capture->ReleaseBuffer(frames);
    ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    // This is the packet written before the overflow, so no gap precedes it.
    EXPECT_EQ(0u, flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    ASSERT_EQ(S_OK, capture->ReleaseBuffer(frames));
    // The periods lost to the overflow are not delivered.
    EXPECT_EQ(AUDCLNT_S_BUFFER_EMPTY, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    sim::AdvanceTime(kPeriodNs);
    ASSERT_EQ(S_OK, capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    // The first packet after the lost periods is flagged as following a gap.
    EXPECT_NE(0u, flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    // Starting a stream that is already running is refused.
    EXPECT_EQ(AUDCLNT_E_NOT_STOPPED, client->Start());
    client->Stop();
    // Reset is refused while a capture packet is held, even after Stop; it succeeds once the
    // packet is released.
    EXPECT_EQ(AUDCLNT_E_BUFFER_OPERATION_PENDING, client->Reset());
    capture->ReleaseBuffer(frames);
    EXPECT_EQ(S_OK, client->Reset());
    CloseHandle(event);
}

TEST_F(SimStreamTest, FormatPoliciesAnswerIsFormatSupportedAndInitialize)
{
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    // Fields are tag, channels, sample rate, bytes per second, block align, bits per sample and
    // extra size.
    WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    WAVEFORMATEX floatMix{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 48000 * 8, 8, 32, 0};
    // One byte per second contradicts 44100 frames of 4 bytes, so the format is inconsistent and
    // refused even under AcceptAny.
    WAVEFORMATEX broken{WAVE_FORMAT_PCM, 2, 44100, 1, 4, 16, 0};
    // Each case gives the endpoint's format policy, the format tried, the expected
    // IsFormatSupported result, whether a closest format comes back and the expected Initialize
    // result.
    const struct
    {
        sim::FormatPolicy policy;
        const WAVEFORMATEX* format;
        HRESULT supported;
        bool closest;
        HRESULT initialize;
    } cases[] = {
        {sim::FormatPolicy::MixFormatOnly, &floatMix, S_OK, false, S_OK},
        {sim::FormatPolicy::MixFormatOnly, &pcm, S_FALSE, true, AUDCLNT_E_UNSUPPORTED_FORMAT},
        {sim::FormatPolicy::AcceptAny, &pcm, S_OK, false, S_OK},
        {sim::FormatPolicy::Refuse, &floatMix, AUDCLNT_E_UNSUPPORTED_FORMAT, false, AUDCLNT_E_UNSUPPORTED_FORMAT},
        {sim::FormatPolicy::AcceptAny, &broken, AUDCLNT_E_UNSUPPORTED_FORMAT, false, AUDCLNT_E_UNSUPPORTED_FORMAT},
    };
    for (const auto& c : cases)
    {
        sim::SetFormatPolicy(id, c.policy);
        ComRef<IAudioClient> client;
        Client(id, client);
        WAVEFORMATEX* closest = nullptr;
        EXPECT_EQ(c.supported, client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, c.format, &closest));
        // A closest format is returned only with S_FALSE, and it is the 48 kHz extensible float
        // mix format.
        EXPECT_EQ(c.closest, closest != nullptr);
        if (closest != nullptr)
        {
            EXPECT_EQ(48000u, closest->nSamplesPerSec);
            EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, closest->wFormatTag);
            EXPECT_TRUE(IsEqualGUID(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT,
                                    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(closest)->SubFormat));
        }
        // CoTaskMemFree does nothing when closest is null, so the cases without a closest format
        // are safe to free as well.
        CoTaskMemFree(closest);
        EXPECT_EQ(c.initialize, client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 200000, 0, c.format, nullptr));
        if (SUCCEEDED(c.initialize))
        {
            // A client that initialised once refuses a second Initialize.
            EXPECT_EQ(AUDCLNT_E_ALREADY_INITIALIZED,
                      client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 200000, 0, c.format, nullptr));
        }
    }
}

TEST_F(SimStreamTest, StreamsOfARemovedEndpointAreInvalidated)
{
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    Open(id, client, event);
    ComRef<IAudioRenderClient> render;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioRenderClient, render.PutVoid()));
    ASSERT_EQ(S_OK, client->Start());
    // The endpoint goes away while its stream is running.
    ASSERT_TRUE(sim::RemoveEndpoint(id));
    BYTE* data = nullptr;
    UINT32 padding = 0;
    EXPECT_EQ(AUDCLNT_E_DEVICE_INVALIDATED, render->GetBuffer(10, &data));
    EXPECT_EQ(AUDCLNT_E_DEVICE_INVALIDATED, client->GetCurrentPadding(&padding));
    EXPECT_EQ(AUDCLNT_E_DEVICE_INVALIDATED, client->Start());
    sim::AdvanceTime(kPeriodNs);
    // An invalidated stream no longer signals its event.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST_F(SimStreamTest, ClientCallsCheckTheirOrder)
{
    const std::string render = sim::AddEndpoint(Manual(eRender, "Speakers"));
    const std::string capture = sim::AddEndpoint(Manual(eCapture, "Microphone"));
    ComRef<IAudioClient> client;
    Client(render, client);
    UINT32 frames = 0;
    const auto mix = MixFormat(client.Get());
    EXPECT_EQ(AUDCLNT_E_NOT_INITIALIZED, client->GetBufferSize(&frames));
    EXPECT_EQ(AUDCLNT_E_NOT_INITIALIZED, client->Start());
    EXPECT_EQ(AUDCLNT_E_NOT_INITIALIZED, client->SetEventHandle(reinterpret_cast<HANDLE>(1)));
    // Only shared mode is accepted.
    EXPECT_EQ(AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED,
              client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, 200000, 0, &mix.Format, nullptr));
    // A duration of 0 is accepted and raised to one period, as the buffer size check shows.
    ASSERT_EQ(S_OK, client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, &mix.Format,
                                       nullptr));
    EXPECT_EQ(S_OK, client->GetBufferSize(&frames));
    EXPECT_EQ(480u, frames); // at least one period
    // The stream asked for event callbacks but got no handle, so Start is refused.
    EXPECT_EQ(AUDCLNT_E_EVENTHANDLE_NOT_SET, client->Start());
    ComRef<IAudioCaptureClient> wrong;
    EXPECT_EQ(AUDCLNT_E_WRONG_ENDPOINT_TYPE, client->GetService(IID_IAudioCaptureClient, wrong.PutVoid()));

    ComRef<IAudioClient> loopOnCapture;
    Client(capture, loopOnCapture);
    // Loopback is allowed only on render endpoints.
    EXPECT_EQ(AUDCLNT_E_WRONG_ENDPOINT_TYPE,
              loopOnCapture->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 200000, 0, &mix.Format,
                                        nullptr));
    ComRef<IAudioClient> polled;
    Client(capture, polled);
    ASSERT_EQ(S_OK, polled->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 200000, 0, &mix.Format, nullptr));
    // This stream was initialised without the event-callback flag, so it takes no event handle.
    EXPECT_EQ(AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED, polled->SetEventHandle(reinterpret_cast<HANDLE>(1)));
}

TEST_F(SimStreamTest, FaultSwitchesFailEveryStreamCall)
{
    test::FaultGuard guard;
    const std::string id = sim::AddEndpoint(Manual(eRender, "Speakers"));
    ComRef<IAudioClient> client;
    HANDLE event = nullptr;
    Open(id, client, event);
    ComRef<IAudioRenderClient> render;
    ASSERT_EQ(S_OK, client->GetService(IID_IAudioRenderClient, render.PutVoid()));
    ComRef<IAudioClient> fresh;
    Client(id, fresh);
    // The mix format is read before any fault is armed.
    const auto mix = MixFormat(client.Get());
    constexpr HRESULT kCode = AUDCLNT_E_SERVICE_NOT_RUNNING;
    // Each case pairs a call's name with a lambda that makes exactly that call once.
    const struct
    {
        const char* call;
        std::function<HRESULT()> run;
    } cases[] = {
        {"IAudioClient::Initialize",
         [&] { return fresh->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, &mix.Format, nullptr); }},
        {"IAudioClient::IsFormatSupported",
         [&]
         {
             WAVEFORMATEX* closest = nullptr;
             return client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &mix.Format, &closest);
         }},
        {"IAudioClient::GetMixFormat",
         [&]
         {
             WAVEFORMATEX* format = nullptr;
             return client->GetMixFormat(&format);
         }},
        {"IAudioClient::SetEventHandle", [&] { return client->SetEventHandle(event); }},
        {"IAudioClient::Start", [&] { return client->Start(); }},
        {"IAudioClient::Stop", [&] { return client->Stop(); }},
        {"IAudioClient::GetBufferSize",
         [&]
         {
             UINT32 n = 0;
             return client->GetBufferSize(&n);
         }},
        {"IAudioClient::GetCurrentPadding",
         [&]
         {
             UINT32 n = 0;
             return client->GetCurrentPadding(&n);
         }},
        {"IAudioClient::GetService",
         [&]
         {
             ComRef<IAudioRenderClient> r;
             return client->GetService(IID_IAudioRenderClient, r.PutVoid());
         }},
        {"IAudioRenderClient::GetBuffer",
         [&]
         {
             BYTE* data = nullptr;
             return render->GetBuffer(1, &data);
         }},
        {"IAudioRenderClient::ReleaseBuffer", [&] { return render->ReleaseBuffer(0, 0); }},
        {"IMMDevice::Activate",
         [&]
         {
             ComRef<IMMDevice> device;
             Device(id, device);
             ComRef<IAudioClient> c;
             return device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, c.PutVoid());
         }},
    };
    for (const auto& c : cases)
    {
        // Arms a fault for the named call with the chosen code, then expects that call to return
        // the code and FaultHits to count exactly one hit.
        sim::SetFault(c.call, static_cast<uint32_t>(kCode), 1);
        EXPECT_EQ(kCode, c.run()) << c.call;
        EXPECT_EQ(1, sim::FaultHits(c.call)) << c.call;
    }
    CloseHandle(event);
}
