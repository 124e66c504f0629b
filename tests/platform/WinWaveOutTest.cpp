/*
 * Tests the simulated waveOut calls, which play into a manual-clock render endpoint that the
 * fixture makes the default and records through a tap. Headers must be prepared before they are
 * written. They play in order as sim::AdvanceTime moves the endpoint clock one 10 ms period at a
 * time. A header must be done before it can be unprepared, and all must be done before the device
 * can close. Further tests cover reset, open refusals, endpoint removal and fault switches.
 */
#include "support/PlatformTestSupport.h"
#include "support/SimTestSupport.h"

#include "WinWaveOut.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace mixora;

namespace
{

class WinWaveOutTest : public test::SimFixture
{
protected:
    void SetUp() override
    {
        test::SimFixture::SetUp();
        mSpeakers = sim::AddEndpoint(Manual(eRender, "Speakers"));
        sim::SetDefaultEndpoint(eRender, mSpeakers);
        // Tap recording keeps every rendered sample so that TakeTap can check what played.
        sim::EnableTapRecording(mSpeakers, true);
    }
    // Stereo 32-bit float at 48 kHz: block align is 2 × 4 = 8 bytes, and 48000 × 8 = 384000 bytes
    // a second.
    static WAVEFORMATEX Float48k() { return WAVEFORMATEX{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 384000, 8, 32, 0}; }
    std::string mSpeakers;
};

} // namespace

TEST_F(WinWaveOutTest, QueuedHeadersPlayOnTheEndpointClock)
{
    const WAVEFORMATEX format = Float48k();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    // One 10 ms period at 48 kHz is 480 frames, so first fills a period exactly and second fills
    // half of one; each frame holds two floats.
    std::vector<float> first(480 * 2, 0.25f);
    std::vector<float> second(240 * 2, -0.5f);
    WAVEHDR headers[2] = {};
    headers[0].lpData = reinterpret_cast<LPSTR>(first.data());
    headers[0].dwBufferLength = static_cast<DWORD>(first.size() * sizeof(float));
    headers[1].lpData = reinterpret_cast<LPSTR>(second.data());
    headers[1].dwBufferLength = static_cast<DWORD>(second.size() * sizeof(float));
    // Writing an unprepared header fails with WAVERR_UNPREPARED.
    EXPECT_EQ(WAVERR_UNPREPARED, waveOutWrite(device, &headers[0], sizeof(WAVEHDR)));
    for (auto& h : headers)
    {
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &h, sizeof(WAVEHDR)));
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &h, sizeof(WAVEHDR)));
    }
    // While a header is queued, it cannot be unprepared and the device cannot be closed.
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(device));

    // One period consumes all 480 frames of the first header, which is marked WHDR_DONE, while the
    // second header is still waiting.
    sim::AdvanceTime(kPeriodNs);
    EXPECT_NE(0u, headers[0].dwFlags & WHDR_DONE);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(device, &headers[1], sizeof(WAVEHDR)));
    // The second period plays the 240 frames of the second header and then silence.
    sim::AdvanceTime(kPeriodNs);
    EXPECT_NE(0u, headers[1].dwFlags & WHDR_DONE);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &headers[1], sizeof(WAVEHDR)));

    const auto tap = sim::TakeTap(mSpeakers);
    // Two periods of 480 stereo frames give 1920 samples: 960 of 0.25, then 480 of -0.5 ending at
    // index 1439, then silence from index 1440.
    ASSERT_EQ(2u * 480u * 2u, tap.size());
    EXPECT_EQ(0.25f, tap[0]);
    EXPECT_EQ(0.25f, tap[480 * 2 - 1]);
    EXPECT_EQ(-0.5f, tap[480 * 2]);
    EXPECT_EQ(-0.5f, tap[720 * 2 - 1]);
    EXPECT_EQ(0.0f, tap[720 * 2]);
    // With nothing queued, reset and close succeed, and closing again fails with
    // MMSYSERR_INVALHANDLE.
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(device));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(device));
}

TEST_F(WinWaveOutTest, ResetGivesEveryHeaderBack)
{
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0}; // the mapper converts
    HWAVEOUT device = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    // 22050 mono samples at 22050 Hz last one second, so a single 10 ms period leaves the header
    // unfinished.
    std::vector<int16_t> samples(22050, 1000);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof header));
    sim::AdvanceTime(kPeriodNs);
    EXPECT_EQ(0u, header.dwFlags & WHDR_DONE);
    // Reset stops playback and marks the unfinished header done, so it can then be unprepared.
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(device));
    EXPECT_NE(0u, header.dwFlags & WHDR_DONE);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
}

TEST_F(WinWaveOutTest, OpenRefusesWhatCannotPlay)
{
    const WAVEFORMATEX good = Float48k();
    // Its average byte rate of 1 disagrees with 48000 × 4 = 192000 for two 16-bit channels.
    const WAVEFORMATEX bad{WAVE_FORMAT_PCM, 2, 48000, 1, 4, 16, 0};
    HWAVEOUT device = nullptr;
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(&device, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL));
    // WAVE_FORMAT_QUERY only checks the format and needs no handle pointer.
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, WAVE_FORMAT_QUERY));
    // A function callback is refused with MMSYSERR_INVALFLAG.
    EXPECT_EQ(MMSYSERR_INVALFLAG, waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_FUNCTION));
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveOutOpen(&device, 5, &good, 0, 0, CALLBACK_NULL));
    // An endpoint that refuses formats makes even the good format fail.
    sim::SetFormatPolicy(mSpeakers, sim::FormatPolicy::Refuse);
    EXPECT_EQ(WAVERR_BADFORMAT, waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL));
    // With no default render endpoint, the mapper finds no device.
    sim::SetDefaultEndpoint(eRender, "");
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL));
    // None of the failing opens and not the query wrote a handle, so device is still null.
    EXPECT_EQ(nullptr, device);
}

TEST_F(WinWaveOutTest, RemovingTheEndpointGivesTheHeadersBack)
{
    const WAVEFORMATEX format = Float48k();
    HWAVEOUT device = nullptr;
    // The event is auto-reset and starts unsignalled, so a signal can only come from the device.
    HANDLE done = CreateEventExW(nullptr, nullptr, 0, 0);
    ASSERT_EQ(MMSYSERR_NOERROR,
              waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT));
    // 48000 stereo frames last one second, far longer than anything played before the endpoint is
    // removed.
    std::vector<float> samples(48000 * 2);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 4);
    waveOutPrepareHeader(device, &header, sizeof header);
    waveOutWrite(device, &header, sizeof header);
    // Removing the endpoint hands the queued header back at once and sets the callback event,
    // without any time passing.
    sim::RemoveEndpoint(mSpeakers);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 0));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, &header, sizeof header));
    waveOutPrepareHeader(device, &header, sizeof header);
    // A prepared header can no longer be written to the removed endpoint, so the write fails with
    // MMSYSERR_NODRIVER; closing the device still succeeds.
    EXPECT_EQ(MMSYSERR_NODRIVER, waveOutWrite(device, &header, sizeof header));
    waveOutUnprepareHeader(device, &header, sizeof header);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
    CloseHandle(done);
}

TEST_F(WinWaveOutTest, FaultSwitches)
{
    test::FaultGuard guard;
    const WAVEFORMATEX format = Float48k();
    HWAVEOUT device = nullptr;
    sim::SetFault("waveOutOpen", MMSYSERR_ALLOCATED, 1);
    EXPECT_EQ(MMSYSERR_ALLOCATED, waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    // The open fault fired once, so the second open succeeds.
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    std::vector<float> samples(960);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 4);
    const struct
    {
        const char* call;
        std::function<MMRESULT()> run;
    } cases[] = {
        {"waveOutPrepareHeader", [&] { return waveOutPrepareHeader(device, &header, sizeof header); }},
        {"waveOutWrite", [&] { return waveOutWrite(device, &header, sizeof header); }},
        {"waveOutUnprepareHeader", [&] { return waveOutUnprepareHeader(device, &header, sizeof header); }},
        {"waveOutReset", [&] { return waveOutReset(device); }},
        {"waveOutClose", [&] { return waveOutClose(device); }},
    };
    for (const auto& c : cases)
    {
        // Each armed call returns MMSYSERR_NOMEM. Because the prepare fault fired, the header
        // stays unprepared for the calls after it.
        sim::SetFault(c.call, MMSYSERR_NOMEM, 1);
        EXPECT_EQ(MMSYSERR_NOMEM, c.run()) << c.call;
    }
    // The close fault fired once, so the device is still open and this close succeeds.
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
}
