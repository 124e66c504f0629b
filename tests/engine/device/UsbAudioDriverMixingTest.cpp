// mixora: no-unity-build (names also used by a neighbouring test file: kUnity)
#include "support/UsbAudioDriverTestSupport.h"

#include "SimDevices.h"
#include "TUsbAudioDspMixer.h"
#include "WinAudioClient.h"
#include "WinCom.h"
#include "WinMmDevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mixora;

namespace
{

// 480 frames per 10 ms period is 48,000 frames a second.
constexpr int64_t kPeriodNs = 10000000; // 10 ms
constexpr uint32_t kPeriodFrames = 480;
// Same gain scale as the DSP mixer tests: kUnity / 2 halves a signal, so the 0.5 sine arrives at
// 0.25.
constexpr int32_t kUnity = 16777216;
const GUID kAudioInterface = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const char* const kFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";

// One endpoint of the driver on a manual clock.
sim::EndpointConfig DriverEndpoint(EDataFlow flow, const std::string& name, const std::string& channel)
{
    sim::EndpointConfig c;
    c.flow = flow;
    c.deviceDescription = name;
    c.interfaceName = "Mixora " + name;
    // All four endpoints share the one instance id; each interface path adds the audio interface
    // GUID and its own channel name.
    c.interfacePath = sim::MakeInterfacePath(kFunction, kAudioInterface, channel);
    c.instanceId = kFunction;
    // On the manual clock, frames come only as the test calls sim::AdvanceTime; 8 periods yield
    // exactly 8 × 480 frames.
    c.clock = sim::ClockMode::Manual;
    return c;
}

float Peak(const std::vector<float>& samples, size_t from, size_t channels, size_t channel)
{
    float peak = 0.0f;
    // Walks one channel of the interleaved samples from frame `from` onward. With 2 channels,
    // channel 1 and from 480, it starts at index 961. Callers skip the first one or two periods
    // this way.
    for (size_t i = from * channels + channel; i < samples.size(); i += channels)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// A shared-mode capture stream on one endpoint.
class Capture
{
public:
    explicit Capture(const std::string& id)
    {
        IMMDeviceEnumerator* enumerator = nullptr;
        // Each step below returns early on a null pointer. A failed step leaves mClient or
        // mCapture null, so Take returns nothing and the destructor releases only what was
        // obtained.
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                         reinterpret_cast<void**>(&enumerator)));
        if (enumerator == nullptr)
            return;
        IMMDevice* device = nullptr;
        // Widens each char to one UTF-16 unit, which holds only for ASCII ids.
        const std::u16string wide(id.begin(), id.end());
        EXPECT_EQ(S_OK, enumerator->GetDevice(wide.c_str(), &device));
        enumerator->Release();
        if (device == nullptr)
            return;
        EXPECT_EQ(S_OK, device->Activate(IID_IAudioClient, CLSCTX_INPROC_SERVER, nullptr,
                                         reinterpret_cast<void**>(&mClient)));
        device->Release();
        if (mClient == nullptr)
            return;
        WAVEFORMATEX* mix = nullptr;
        EXPECT_EQ(S_OK, mClient->GetMixFormat(&mix));
        // Shared mode in the device's own mix format, with a one-second buffer (10,000,000 in 100
        // ns units); the format is freed after Initialize has used it.
        EXPECT_EQ(S_OK, mClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 10000000, 0, mix, nullptr));
        CoTaskMemFree(mix);
        EXPECT_EQ(S_OK, mClient->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&mCapture)));
        EXPECT_EQ(S_OK, mClient->Start());
    }
    ~Capture()
    {
        if (mCapture != nullptr)
            mCapture->Release();
        if (mClient != nullptr)
        {
            // Stops the stream before dropping the last reference to the client.
            mClient->Stop();
            mClient->Release();
        }
    }
    // Everything captured since the last call (stereo floats).
    std::vector<float> Take()
    {
        std::vector<float> out;
        UINT32 next = 0;
        // Drains packets until the next one is empty; each frame is read as two floats, which
        // assumes a stereo float mix format.
        while (mCapture != nullptr && SUCCEEDED(mCapture->GetNextPacketSize(&next)) && next != 0)
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            mCapture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            const auto* s = reinterpret_cast<const float*>(data);
            out.insert(out.end(), s, s + frames * 2);
            mCapture->ReleaseBuffer(frames);
        }
        return out;
    }

private:
    IAudioClient* mClient = nullptr;
    IAudioCaptureClient* mCapture = nullptr;
};

class UsbAudioDriverMixingTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        UsbAudioDriverFixture::SetUp();
        // COM is set up before the capture streams are created and torn down last in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        device = driver().Add(110);
        // The microphone starts silent, so only the music sine reaches a mix unless a test turns
        // it on.
        driver().MXDRV_SetMicrophoneSignal(MXDRV_SIGNAL_SILENCE, 0, 0);
        // A program plays a 1 kHz sine at half scale into "Mixora Music".
        auto music = DriverEndpoint(eRender, "Music", "pcm_out_01_v_02_sd3");
        music.source.kind = sim::SourceKind::Sine;
        music.source.frequency = 1000.0;
        music.source.amplitude = 0.5;
        musicId = sim::AddEndpoint(music);
        auto stream = DriverEndpoint(eCapture, "Stream", "pcm_in_01_v_00_sd2");
        // A routing source makes the capture endpoint deliver the driver's mix for that output;
        // "Monitor" works the same way.
        stream.source.kind = sim::SourceKind::Routing;
        streamId = sim::AddEndpoint(stream);
        auto monitor = DriverEndpoint(eCapture, "Monitor", "pcm_in_01_v_02_sd3");
        monitor.source.kind = sim::SourceKind::Routing;
        monitorId = sim::AddEndpoint(monitor);
        headphonesId = sim::AddEndpoint(DriverEndpoint(eRender, "Headphones", "pcm_out_01_c_00_sd1"));
        ASSERT_FALSE(musicId.empty() || streamId.empty() || monitorId.empty() || headphonesId.empty());
        Load(dll);
        client = std::make_unique<TUsbAudioDspMixer>(dll);
        ASSERT_EQ(0u, client->Open(Open(dll)));
        // Metering is started here so every Meter call can update without a separate start.
        ASSERT_EQ(0u, client->StartLevelMetering());
    }
    void TearDown() override
    {
        // The client goes before Unload because it still talks to the driver on destruction;
        // CoUninitialize comes last, mirroring SetUp.
        client.reset();
        dll.Unload();
        UsbAudioDriverFixture::TearDown();
        CoUninitialize();
    }

    int16_t Meter(int type, int index)
    {
        // Each call fetches fresh meter data first. Levels read in hundredths of a dB: a 0.25 peak
        // gives 100 × 20·log10(0.25) ≈ -1204.
        EXPECT_EQ(0u, client->UpdateLevelMeterData());
        return client->GetMeterLevel(type, index);
    }

    // Music (virtual channel 1) is input type 2, indices 2 and 3.
    void SetMusicGain(int outType, int outBase, int32_t gain)
    {
        // Left music channel to outBase, right to outBase + 1; no cross routing.
        ASSERT_EQ(0u, client->SetCrosspointGain({{2, 2}, {outType, outBase}}, gain));
        ASSERT_EQ(0u, client->SetCrosspointGain({{2, 3}, {outType, outBase + 1}}, gain));
    }

    TUsbAudioApiDll dll;
    std::unique_ptr<TUsbAudioDspMixer> client;
    uint32_t device = 0;
    std::string musicId, streamId, monitorId, headphonesId;
};

// The frames after the first sound of `mixed` are every frame of `played`
// at half its level, in order, none lost or repeated; returns the lag.
size_t HalfOfPlayedLag(const std::vector<float>& played, const std::vector<float>& mixed)
{
    size_t lag = 0;
    // Advances while the left sample of the next frame (index 2·lag + 2) is zero, so a first
    // played frame that is exactly zero still yields lag 0. The search stops after one period.
    while (lag <= kPeriodFrames && 2 * lag + 2 < mixed.size() && !(mixed[lag * 2 + 2] != 0.0f))
        ++lag;
    EXPECT_LE(lag, kPeriodFrames);
    for (size_t f = lag; f < mixed.size() / 2 && (f - lag) < played.size() / 2; ++f)
    {
        // Exact float equality works because halving a float is exact; only the first differing
        // frame is reported.
        if (played[(f - lag) * 2] * 0.5f != mixed[f * 2] || played[(f - lag) * 2 + 1] * 0.5f != mixed[f * 2 + 1])
        {
            ADD_FAILURE() << "frame " << f << " differs from what was played " << lag << " frames earlier";
            break;
        }
    }
    return lag;
}

} // namespace

TEST_F(UsbAudioDriverMixingTest, APlaybackChannelReachesTheStreamScaledByItsCrosspointGain)
{
    SetMusicGain(6, 0, kUnity / 2);
    ASSERT_TRUE(sim::EnableTapRecording(musicId, true));
    Capture stream(streamId);
    sim::AdvanceTime(8 * kPeriodNs);
    const auto played = sim::TakeTap(musicId);
    const auto mixed = stream.Take();
    ASSERT_EQ(8u * kPeriodFrames * 2, mixed.size());
    ASSERT_EQ(8u * kPeriodFrames * 2, played.size());
    // The stream carries the channel at half its level, in the same period.
    EXPECT_EQ(0u, HalfOfPlayedLag(played, mixed));
    EXPECT_NEAR(0.25f, Peak(mixed, kPeriodFrames * 2, 2, 0), 0.001f);
    // The output meter shows that peak: -12 dB.
    EXPECT_NEAR(-1204, Meter(6, 0), 5);
    EXPECT_NEAR(-1204, Meter(6, 1), 5);
    // The input meter reads the channel before its gain: 0.5 gives -602.
    EXPECT_NEAR(-602, Meter(2, 2), 5) << "the input meter shows the channel itself";

    // A gain change is heard and the meter follows.
    SetMusicGain(6, 0, kUnity);
    sim::AdvanceTime(8 * kPeriodNs);
    const auto louder = stream.Take();
    EXPECT_NEAR(0.5f, Peak(louder, 2 * kPeriodFrames, 2, 0), 0.001f);
    EXPECT_NEAR(-602, Meter(6, 0), 5);
    // The output level scales the whole mix.
    ASSERT_EQ(0u, client->SetOutputLevel({6, 0}, kUnity / 4));
    sim::AdvanceTime(8 * kPeriodNs);
    const auto quieter = stream.Take();
    EXPECT_NEAR(0.125f, Peak(quieter, 2 * kPeriodFrames, 2, 0), 0.001f);
    EXPECT_NEAR(0.5f, Peak(quieter, 2 * kPeriodFrames, 2, 1), 0.001f);
    EXPECT_NEAR(-1806, Meter(6, 0), 5);
    // Muted by a zero gain: silence, and the meter falls to its floor.
    SetMusicGain(6, 0, 0);
    // The output level goes back to unity so the mute below comes from the zero gains alone.
    ASSERT_EQ(0u, client->SetOutputLevel({6, 0}, kUnity));
    sim::AdvanceTime(8 * kPeriodNs);
    EXPECT_EQ(0.0f, Peak(stream.Take(), 2 * kPeriodFrames, 2, 0));
    // Silence reads the meter floor exactly.
    EXPECT_EQ(-12000, Meter(6, 0));
}

TEST_F(UsbAudioDriverMixingTest, EachMixHasItsOwnGains)
{
    // The microphone is input type 1, index 0, a 0.2 sine at 300 Hz.
    driver().MXDRV_SetMicrophoneSignal(MXDRV_SIGNAL_SINE, 300.0, 0.2);
    // Stream: the microphone alone; monitor (type 6, 2-3): music alone;
    // headphones (type 5): both.
    ASSERT_EQ(0u, client->SetCrosspointGain({{1, 0}, {6, 0}}, kUnity));
    ASSERT_EQ(0u, client->SetCrosspointGain({{1, 0}, {6, 1}}, kUnity));
    SetMusicGain(6, 2, kUnity);
    SetMusicGain(5, 0, kUnity);
    // The microphone goes to headphone output 0 only, so the left peaks near 0.5 + 0.2 = 0.7,
    // within 0.01, and the right carries the music alone at 0.5.
    ASSERT_EQ(0u, client->SetCrosspointGain({{1, 0}, {5, 0}}, kUnity));
    ASSERT_TRUE(sim::EnableTapRecording(headphonesId, true));
    Capture stream(streamId);
    Capture monitor(monitorId);
    sim::AdvanceTime(8 * kPeriodNs);
    const auto streamMix = stream.Take();
    const auto monitorMix = monitor.Take();
    const auto headphones = sim::TakeTap(headphonesId);
    EXPECT_NEAR(0.2f, Peak(streamMix, kPeriodFrames, 2, 0), 0.001f);
    EXPECT_NEAR(0.2f, Peak(streamMix, kPeriodFrames, 2, 1), 0.001f);
    EXPECT_NEAR(0.5f, Peak(monitorMix, 2 * kPeriodFrames, 2, 0), 0.001f);
    EXPECT_NEAR(0.7f, Peak(headphones, 2 * kPeriodFrames, 2, 0), 0.01f);
    EXPECT_NEAR(0.5f, Peak(headphones, 2 * kPeriodFrames, 2, 1), 0.001f) << "the microphone is on the left only";
    // 0.2 gives 100 × 20·log10(0.2) ≈ -1398.
    EXPECT_NEAR(-1398, Meter(1, 0), 5) << "the microphone's input meter";
    EXPECT_NEAR(-602, Meter(6, 2), 5);

    // A microphone muted in its settings drops out of every mix.
    uint8_t block[14] = {};
    ASSERT_EQ(14u, driver().MXDRV_GetSettingsBlock(device, block, sizeof block));
    // Byte 4 of the settings block mutes the microphone; the block is read first so the other
    // bytes keep their values.
    block[4] = 1;
    ASSERT_TRUE(driver().MXDRV_SetSettingsBlock(device, block, sizeof block));
    sim::AdvanceTime(8 * kPeriodNs);
    EXPECT_EQ(0.0f, Peak(stream.Take(), kPeriodFrames, 2, 0));
}

TEST_F(UsbAudioDriverMixingTest, NoMicrophoneNoMix)
{
    SetMusicGain(6, 0, kUnity);
    // The stream still delivers every period's frames while the device is away, only silent.
    driver().MXDRV_UnplugDevice(device);
    Capture stream(streamId);
    sim::AdvanceTime(4 * kPeriodNs);
    const auto mixed = stream.Take();
    ASSERT_EQ(4u * kPeriodFrames * 2, mixed.size());
    EXPECT_EQ(0.0f, Peak(mixed, 0, 2, 0));
    // Plugging back brings the mix back without any gains being set again.
    driver().MXDRV_PlugDevice(device);
    sim::AdvanceTime(4 * kPeriodNs);
    EXPECT_NEAR(0.5f, Peak(stream.Take(), kPeriodFrames, 2, 0), 0.001f);
}

TEST_F(UsbAudioDriverMixingTest, TheCaptureMixesAreMeteredWithoutARecorder)
{
    // Nothing records "Stream" or "Monitor": the device's clock still mixes
    // them and their output meters read the mix.
    struct Case
    {
        int outBase;
        int32_t gain;
        int16_t meter;
    };
    const Case cases[] = {
        {0, kUnity / 2, -1204}, // stream
        {2, kUnity, -602},      // monitor
    };
    for (const Case& c : cases)
        SetMusicGain(6, c.outBase, c.gain);
    sim::AdvanceTime(8 * kPeriodNs);
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.meter, Meter(6, c.outBase), 5) << c.outBase;
        EXPECT_NEAR(c.meter, Meter(6, c.outBase + 1), 5) << c.outBase;
    }
    // Muted, the meters fall to their floor with no recorder either.
    for (const Case& c : cases)
        SetMusicGain(6, c.outBase, 0);
    sim::AdvanceTime(8 * kPeriodNs);
    for (const Case& c : cases)
        EXPECT_EQ(-12000, Meter(6, c.outBase)) << c.outBase;
}

// The headphone endpoint's rate offset decides whether the device clock or
// the recorder ticks first in each period.
class UsbAudioDriverMixingClockTest : public UsbAudioDriverMixingTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(UsbAudioDriverMixingClockTest, ARecorderReadsEachMixedFrameOnceAndTheMeterMatches)
{
    // The test reads 0 ppm as the device clock ticking first and -1000 ppm as the recorder ticking
    // first.
    ASSERT_TRUE(sim::SetRateOffsetPpm(headphonesId, GetParam()));
    SetMusicGain(6, 0, kUnity / 2);
    ASSERT_TRUE(sim::EnableTapRecording(musicId, true));
    Capture stream(streamId);
    sim::AdvanceTime(8 * kPeriodNs);
    const auto played = sim::TakeTap(musicId);
    const auto mixed = stream.Take();
    ASSERT_EQ(8u * kPeriodFrames * 2, mixed.size());
    ASSERT_EQ(8u * kPeriodFrames * 2, played.size());
    // Whichever ticks first, the recorder hears each played frame in the
    // period it was played, exactly once.
    EXPECT_EQ(0u, HalfOfPlayedLag(played, mixed));
    EXPECT_NEAR(-1204, Meter(6, 0), 5);
    // Later periods too: nothing is dropped or read twice between takes.
    sim::AdvanceTime(8 * kPeriodNs);
    const auto more = sim::TakeTap(musicId);
    const auto moreMixed = stream.Take();
    ASSERT_EQ(8u * kPeriodFrames * 2, moreMixed.size());
    EXPECT_EQ(0u, HalfOfPlayedLag(more, moreMixed));
    EXPECT_NEAR(-1204, Meter(6, 0), 5);
}

// Names each instance by its parameter: 0.0 as ClockFirst and any other value as RecorderFirst.
INSTANTIATE_TEST_SUITE_P(ClockFirstOrRecorderFirst, UsbAudioDriverMixingClockTest, ::testing::Values(0.0, -1000.0),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return std::string(info.param == 0.0 ? "ClockFirst" : "RecorderFirst"); });
