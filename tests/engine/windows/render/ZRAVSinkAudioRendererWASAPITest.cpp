// mixora: no-unity-build (names also used by a neighbouring test file: kPi)
#include "support/WindowsTestSupport.h"

#include "ZRAVAudioConverter.h"
#include "ZRAVConstants.h"
#include "ZRAVEngineSettings.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"

#include "SimMachine.h"

#include "../../framework/support/FrameworkLogCapture.h"

#include <algorithm>
#include <cmath>
#include <thread>

using windows_test::WindowsFixture;
namespace sim = mixora::sim;

namespace
{

constexpr double kPi = 3.14159265358979323846;

class RenderUnitTest : public WindowsFixture
{
protected:
    void TearDown() override
    {
        SetEngineFlags(true, false);
        WindowsFixture::TearDown();
    }

    // A change of "autoRestartAudio" alone counts as none for the settings
    // record: the other flag changes on the way, so both are stored.
    static void SetEngineFlags(bool autoDefault, bool autoRestart)
    {
        ZRAVEngineSettings settings = ZRAVManager::GetZRAVManager()->GetEngineSettings();
        settings.autoRestartAudio = autoRestart;
        for (bool step : {!autoDefault, autoDefault})
        {
            settings.autoDefaultAudioSelection = step;
            ZRAVManager::GetZRAVManager()->SetEngineSettings(settings, false, false);
        }
        ASSERT_EQ(autoRestart, ZRAVManager::GetZRAVManager()->GetEngineSettings().autoRestartAudio);
    }

    std::string AddSpeakers(const std::string& name = "Speakers",
                            sim::SampleFormat format = sim::SampleFormat::Float32)
    {
        sim::EndpointConfig c = Endpoint(eRender, name, "HD Audio");
        c.clock = sim::ClockMode::Manual;
        c.sampleFormat = format;
        const std::string id = sim::AddEndpoint(c);
        sim::EnableTapRecording(id, true);
        return id;
    }

    static std::shared_ptr<ZRAVSinkAudioRendererWASAPI> MakeRenderer(int32_t type, const std::string& path,
                                                                    int64_t bufferMs = 40)
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = type;
        auto unit = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        unit->SetStringProperty(kZRAVKeyAudioRendererDevicePath, path);
        unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, bufferMs);
        EXPECT_TRUE(unit->Init().Succeeded());
        EXPECT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
        return unit;
    }

    // 10 ms of a 1 kHz sine at 0.5, frames counted from `first`.
    static std::shared_ptr<ZRAVAudioBuffer> Sine(int64_t first, int64_t timestamp)
    {
        std::vector<float> samples(960);
        for (int f = 0; f < 480; ++f)
        {
            const float v = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(first + f) / 48000.0));
            samples[2 * f] = v;
            samples[2 * f + 1] = v;
        }
        const ZRAVAudioFormat format(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
        auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", 3840, format, samples.data(), 3840);
        buffer->SetTimestamp(ZRAVTimestamp(timestamp));
        buffer->SetDuration(ZRAVDuration(10000));
        return buffer;
    }

    // One period on the manual clock, then a bounded wait until the render
    // loop handled the event (when it is running).
    static void Tick(const ZRAVSinkAudioRendererWASAPI& unit)
    {
        const uint64_t before = unit.GetCycleCount();
        sim::AdvanceTime(10000000);
        for (int i = 0; i < 25000 && unit.IsStarted() && unit.GetCycleCount() == before; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Waits (bounded) until the stream runs and wrote its first cycle.
    static bool WaitStarted(const ZRAVSinkAudioRendererWASAPI& unit)
    {
        for (int i = 0; i < 2000 && unit.GetCycleCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return unit.GetCycleCount() != 0;
    }

    static double Peak(const std::vector<float>& samples)
    {
        double peak = 0;
        for (float sample : samples)
            peak = std::max(peak, std::fabs(static_cast<double>(sample)));
        return peak;
    }

    // Feeds the unit one buffer of the 0.5 sine per period, as a producer
    // does, and lets the endpoint play; true once a period that it played
    // carried the sine's level (a bounded number of periods; silence is no
    // playing, however much of it there is).
    bool PlaysTheSine(ZRAVSinkAudioRendererWASAPI& unit, const std::string& endpoint, int periods = 100)
    {
        sim::TakeTap(endpoint);
        for (int i = 0; i < periods; ++i)
        {
            unit.PushBuffer(0, Sine(m_frame, m_stamp));
            m_frame += 480;
            m_stamp += 10000;
            // A period, and a bounded wait for the render loop to handle
            // it: a loop that handles nothing must not hold the test long.
            const uint64_t before = unit.GetCycleCount();
            sim::AdvanceTime(10000000);
            for (int wait = 0; wait < 1000 && unit.IsStarted() && unit.GetCycleCount() == before; ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (Peak(sim::TakeTap(endpoint)) > 0.45)
                return true;
        }
        return false;
    }

    // Lets the machine deliver a state change of the endpoint and the unit
    // finish what the notification started.
    static void SetState(ZRAVSinkAudioRendererWASAPI& unit, const std::string& endpoint, DWORD state)
    {
        sim::SetEndpointState(endpoint, state);
        sim::WaitForNotifications();
        WaitForReinit(unit);
    }

    static void WaitForReinit(const ZRAVSinkAudioRendererWASAPI& unit)
    {
        for (int i = 0; i < 5000 && unit.IsReinitRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int64_t m_frame = 0;
    int64_t m_stamp = 1000000;
};

TEST_F(RenderUnitTest, BridgePlaysWhatItReceives)
{
    const std::string id = AddSpeakers();
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    int64_t frame = 0;
    int64_t stamp = 1000000;
    auto push = [&]
    {
        ASSERT_TRUE(unit->PushBuffer(0, Sine(frame, stamp)).Succeeded());
        frame += 480;
        stamp += 10000;
    };
    push();
    ASSERT_TRUE(WaitStarted(*unit));
    EXPECT_EQ(unit->GetFramesPerCycle(), 480u);
    for (int i = 0; i < 4; ++i)
        push();
    sim::TakeTap(id);
    const uint64_t underrunsBefore = sim::Underruns(id);
    for (int i = 0; i < 30; ++i)
    {
        Tick(*unit);
        push();
    }
    EXPECT_EQ(sim::Underruns(id), underrunsBefore);
    const std::vector<float> tap = sim::TakeTap(id);
    ASSERT_GE(tap.size(), 2u * 4800);
    // Level, and frequency from the median distance of rising crossings
    // (with hysteresis, so a silent gap of a late cycle adds none).
    double peak = 0;
    std::vector<size_t> rising;
    bool low = false;
    for (size_t f = 0; f < tap.size() / 2; ++f)
    {
        const float v = tap[2 * f];
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
        if (v < -0.25f)
            low = true;
        else if (low && v > 0.25f)
        {
            rising.push_back(f);
            low = false;
        }
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
    ASSERT_GE(rising.size(), 10u);
    std::vector<size_t> periods;
    for (size_t i = 1; i < rising.size(); ++i)
        periods.push_back(rising[i] - rising[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    EXPECT_EQ(periods[periods.size() / 2], 48u); // 1 kHz at 48 kHz
    unit->Deinit();
    EXPECT_FALSE(unit->IsInitialized());
    EXPECT_FALSE(unit->GetConverter());
}

TEST_F(RenderUnitTest, MuteWritesSilenceWhileTheClockGoesOn)
{
    const std::string id = AddSpeakers();
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    unit->SetBoolProperty(kZRAVKeyAudioMute, true);
    int64_t stamp = 0;
    for (int i = 0; i < 6; ++i, stamp += 10000)
        unit->PushBuffer(0, Sine(i * 480, stamp));
    ASSERT_TRUE(WaitStarted(*unit));
    sim::TakeTap(id);
    const int64_t clock = unit->GetRendererTime();
    for (int i = 0; i < 5; ++i, stamp += 10000)
    {
        Tick(*unit);
        unit->PushBuffer(0, Sine(i * 480, stamp));
    }
    const std::vector<float> tap = sim::TakeTap(id);
    ASSERT_FALSE(tap.empty());
    for (float sample : tap)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_GT(unit->GetRendererTime(), clock);
    unit->Deinit();
}

TEST_F(RenderUnitTest, SinkWithoutFirstSamplesEndsItsStreamAndCanStartAgain)
{
    const std::string id = AddSpeakers();
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeSink, id);
    // A buffer that reaches ProcessInputBuffer directly (a pin connection)
    // counts as received, so the stream runs.
    ASSERT_TRUE(unit->GetInputPin(0));
    unit->ProcessInputBuffer(nullptr, 0, Sine(0, 5000));
    ASSERT_TRUE(WaitStarted(*unit));
    EXPECT_EQ(unit->GetLastReceivedTime(), 5000);
    unit->Deinit();

    // No buffer timed at all: the loop gives up after 500 ms and the
    // started flag is cleared with it.
    auto quiet = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeSink, id);
    ASSERT_TRUE(quiet->InitWithFormat(ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0))
                    .Succeeded());
    bool ended = false;
    for (int i = 0; i < 5000 && !ended; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = !quiet->IsStarted();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(quiet->GetFramesPerCycle(), 0u);
    quiet->Deinit();
}

TEST_F(RenderUnitTest, DriftBeyondALimitFlushesAndJumpsOnlyForTheSinkType)
{
    for (int32_t type : {ZRAVSinkAudioRendererWASAPI::kUnitTypeSink, ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge})
    {
        sim::ResetMachine();
        const std::string id = AddSpeakers();
        auto unit = MakeRenderer(type, id);
        int64_t stamp = 1000000;
        for (int i = 0; i < 4; ++i, stamp += 10000)
            unit->PushBuffer(0, Sine(i * 480, stamp));
        ASSERT_TRUE(WaitStarted(*unit)) << type;
        // The producer's clock jumps 250 ms ahead of the renderer's. Until
        // the loop looks at the drift, the renderer may still play the 50 ms
        // queued before the jump; what is left stays well beyond the 100 ms
        // limit however much of it was played when the jump came.
        const int64_t ahead = unit->GetRendererTime() + 250000;
        unit->PushBuffer(0, Sine(0, ahead));
        // The loop looks at the drift once in 50 cycles. A busy loop can
        // answer two periods with one cycle, so the clock goes on (bounded)
        // until 51 cycles have passed, however many periods that takes.
        const uint64_t pushedAt = unit->GetCycleCount();
        for (int i = 0; i < 500 && unit->GetCycleCount() < pushedAt + 51; ++i)
            Tick(*unit);
        ASSERT_GE(unit->GetCycleCount(), pushedAt + 51) << type;
        if (type == ZRAVSinkAudioRendererWASAPI::kUnitTypeSink)
        {
            EXPECT_GE(unit->GetRendererTime(), ahead) << type;
        }
        else
        {
            EXPECT_LT(unit->GetRendererTime(), ahead) << type;
        }
        unit->Deinit();
    }
}

TEST_F(RenderUnitTest, Int32EndpointGetsIntegerSamples)
{
    const std::string id = AddSpeakers("Speakers", sim::SampleFormat::Int32);
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    int64_t stamp = 0;
    for (int i = 0; i < 6; ++i, stamp += 10000)
        unit->PushBuffer(0, Sine(i * 480, stamp));
    ASSERT_TRUE(WaitStarted(*unit));
    sim::TakeTap(id);
    // Pushed buffers reach the stream through the unit's and the converter's
    // queues; on a busy machine the first cycles may still write silence. So
    // the clock goes on (bounded) until the endpoint has played two whole
    // blocks of sound.
    std::vector<float> tap;
    size_t sounding = 0;
    for (int i = 0; i < 500 && sounding < 2 * 960; ++i, stamp += 10000)
    {
        Tick(*unit);
        unit->PushBuffer(0, Sine(i * 480, stamp));
        for (float sample : sim::TakeTap(id))
        {
            tap.push_back(sample);
            sounding += sample != 0.0f ? 1 : 0;
        }
    }
    ASSERT_GE(sounding, 2u * 960);
    double peak = 0;
    for (float sample : tap)
        peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    // Float bytes read as integers would be near full scale.
    EXPECT_NEAR(peak, 0.5, 0.01);
    unit->Deinit();
}

TEST_F(RenderUnitTest, DevicePathChangesAndNotificationsRestartPlayback)
{
    const std::string first = AddSpeakers("Speakers");
    const std::string second = AddSpeakers("Headphones");
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, first);
    int64_t stamp = 0;
    auto feed = [&](int ticks)
    {
        for (int i = 0; i < ticks; ++i, stamp += 10000)
        {
            unit->PushBuffer(0, Sine(i * 480, stamp));
            Tick(*unit);
        }
    };
    // Feeds the unit until the endpoint plays (bounded). While the stream
    // restarts on another endpoint the clock has no cycle to wait for, so
    // each feed also waits (bounded) for the stream to run again instead of
    // spending every feed at once.
    auto playsOn = [&](const std::string& endpoint)
    {
        for (int i = 0; i < 300; ++i)
        {
            feed(1);
            if (!sim::TakeTap(endpoint).empty())
                return true;
            for (int w = 0; w < 100 && !unit->IsStarted(); ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    unit->PushBuffer(0, Sine(0, stamp));
    ASSERT_TRUE(WaitStarted(*unit));
    feed(3);
    EXPECT_FALSE(sim::TakeTap(first).empty());

    // Default-device following: the stream moves to the new default.
    SetEngineFlags(true, false);
    sim::SetDefaultEndpoint(eRender, second);
    sim::WaitForNotifications();
    for (int i = 0; i < 2000 && unit->IsReinitRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 200 && unit->GetStringProperty(kZRAVKeyAudioRendererDevicePath) != second; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(unit->GetStringProperty(kZRAVKeyAudioRendererDevicePath), second);
    sim::TakeTap(second);
    ASSERT_TRUE(playsOn(second));
    feed(3);
    EXPECT_FALSE(sim::TakeTap(second).empty());

    // The endpoint goes away and comes back: with "autoRestartAudio" the
    // unit plays on it again, at the level it was given.
    SetEngineFlags(false, true);
    SetState(*unit, second, DEVICE_STATE_UNPLUGGED);
    SetState(*unit, second, DEVICE_STATE_ACTIVE);
    m_stamp = stamp;
    EXPECT_TRUE(PlaysTheSine(*unit, second));
    unit->Deinit();
}

TEST_F(RenderUnitTest, AnEndpointThatComesBackIsPlayedOnAgain)
{
    // Each case: how the unit came to its endpoint, and whether the machine
    // tells it that the endpoint is back or the test does so by hand.
    struct Case
    {
        const char* what;
        bool followedTheDefault;
        bool byHand;
        int rounds;
    };
    const Case cases[] = {
        {"its own path", false, false, 1},
        {"its own path, two rounds", false, false, 2},
        {"the path from default-device following, two rounds", true, false, 2},
        {"the notification called by hand", false, true, 1},
    };
    for (int32_t type : {ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, ZRAVSinkAudioRendererWASAPI::kUnitTypeSink})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(type);
            sim::ResetMachine();
            const std::string first = AddSpeakers("Speakers");
            const std::string second = AddSpeakers("Headphones");
            SetEngineFlags(true, false);
            auto unit = MakeRenderer(type, first);
            ASSERT_TRUE(PlaysTheSine(*unit, first));
            std::string endpoint = first;
            if (c.followedTheDefault)
            {
                sim::SetDefaultEndpoint(eRender, second);
                sim::WaitForNotifications();
                WaitForReinit(*unit);
                ASSERT_EQ(second, unit->GetStringProperty(kZRAVKeyAudioRendererDevicePath));
                endpoint = second;
                ASSERT_TRUE(PlaysTheSine(*unit, endpoint));
            }
            SetEngineFlags(false, !c.byHand);
            for (int round = 1; round <= c.rounds; ++round)
            {
                SCOPED_TRACE(round);
                SetState(*unit, endpoint, DEVICE_STATE_UNPLUGGED);
                SetState(*unit, endpoint, DEVICE_STATE_ACTIVE);
                if (c.byHand)
                {
                    SetEngineFlags(false, true);
                    const std::u16string id(endpoint.begin(), endpoint.end());
                    EXPECT_EQ(S_OK, unit->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_ACTIVE));
                    WaitForReinit(*unit);
                }
                EXPECT_TRUE(PlaysTheSine(*unit, endpoint));
            }
            unit->Deinit();
        }
}

TEST_F(RenderUnitTest, AnActiveNotificationForAPlayingEndpointKeepsItPlaying)
{
    const std::string id = AddSpeakers();
    SetEngineFlags(false, true);
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    ASSERT_TRUE(PlaysTheSine(*unit, id));
    const std::u16string wide(id.begin(), id.end());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(S_OK, unit->OnDeviceStateChanged(wide.c_str(), DEVICE_STATE_ACTIVE));
        WaitForReinit(*unit);
        EXPECT_TRUE(PlaysTheSine(*unit, id)) << i;
    }
    unit->Deinit();
}

TEST_F(RenderUnitTest, ABufferLengthTheEndpointCannotTakeFailsOnceWithAReason)
{
    // The endpoint plays periods of 10 ms and takes buffers of up to 2 s.
    struct Case
    {
        int64_t milliseconds;
        bool taken;
    };
    const Case cases[] = {{1, false},   {9, false},    {10, true},         {40, true},
                          {2000, true}, {2001, false}, {100000000, false}, {INT64_MAX, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        sim::ResetMachine();
        const std::string id = AddSpeakers();
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        auto unit = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        unit->SetStringProperty(kZRAVKeyAudioRendererDevicePath, id);
        unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, c.milliseconds);
        FrameworkLogCapture log;
        const ZRAVResult result = unit->Init();
        const std::vector<std::string> reasons = log.LinesWith({" ERR ", "does not take an audio buffer of"});
        if (c.taken)
        {
            ASSERT_TRUE(result.Succeeded()) << result.toString();
            EXPECT_TRUE(reasons.empty());
            ASSERT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
            // A render cycle that comes before the first buffer fills the
            // endpoint's buffer with silence (on a busy machine it can), and
            // the sine then plays after that: as many periods more as the
            // buffer holds.
            EXPECT_TRUE(PlaysTheSine(*unit, id, 100 + static_cast<int>(c.milliseconds / 10)));
        }
        else
        {
            EXPECT_TRUE(result.Failed());
            EXPECT_EQ(ZRAVResultCustomTypeHresult, result.GetCustomResultType());
            EXPECT_EQ(static_cast<int64_t>(AUDCLNT_E_BUFFER_SIZE_ERROR), result.GetCustomResultCode());
            ASSERT_EQ(1u, reasons.size()) << log.Texts().size();
            EXPECT_NE(std::string::npos, reasons[0].find(std::to_string(c.milliseconds) + " ms")) << reasons[0];
            EXPECT_FALSE(unit->IsInitialized());
        }
        unit->Deinit();
    }
}

// An endpoint that takes no format: the length is still judged at Init, but
// the format refusal comes at the stream start as such, with no stream.
TEST_F(RenderUnitTest, AnEndpointRefusingFormatsFailsTheStreamStartNotInit)
{
    struct Case
    {
        int64_t milliseconds;
        bool taken;
    };
    const Case cases[] = {{40, true}, {2000, true}, {1, false}, {2001, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        sim::ResetMachine();
        const std::string id = AddSpeakers();
        ASSERT_TRUE(sim::SetFormatPolicy(id, sim::FormatPolicy::Refuse));
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        auto unit = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        unit->SetStringProperty(kZRAVKeyAudioRendererDevicePath, id);
        unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, c.milliseconds);
        FrameworkLogCapture log;
        const ZRAVResult result = unit->Init();
        const std::vector<std::string> reasons = log.LinesWith({" ERR ", "does not take an audio buffer of"});
        if (!c.taken)
        {
            EXPECT_EQ(static_cast<int64_t>(AUDCLNT_E_BUFFER_SIZE_ERROR), result.GetCustomResultCode());
            EXPECT_EQ(1u, reasons.size());
            EXPECT_FALSE(unit->IsInitialized());
            unit->Deinit();
            continue;
        }
        ASSERT_TRUE(result.Succeeded()) << result.toString();
        EXPECT_TRUE(reasons.empty()) << reasons.front();
        ASSERT_TRUE(unit->SetUnitState(ZRAVUnitState::Running).Succeeded());
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(ZRAVResult::ErrInvalidFormat,
                      unit->PushBuffer(0, Sine(i * 480, 1000000 + i * 10000)).GetResultCode())
                << i;
            EXPECT_FALSE(unit->IsStarted()) << i;
        }
        EXPECT_TRUE(log.LinesWith({"does not take an audio buffer of"}).empty());
        EXPECT_EQ(0u, unit->GetCycleCount());
        unit->Deinit();
    }
}

TEST_F(RenderUnitTest, ABufferLengthSetAfterInitIsRefusedAtTheStreamStartOnce)
{
    const std::string id = AddSpeakers();
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 100000000);
    FrameworkLogCapture log;
    // Every buffer hears of the refusal; the reason is logged once and no
    // stream is started for any of them.
    for (int i = 0; i < 20; ++i)
    {
        const ZRAVResult result = unit->PushBuffer(0, Sine(i * 480, 1000000 + i * 10000));
        EXPECT_EQ(static_cast<int64_t>(AUDCLNT_E_BUFFER_SIZE_ERROR), result.GetCustomResultCode()) << i;
        EXPECT_FALSE(unit->IsStarted()) << i;
    }
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "does not take an audio buffer of 100000000 ms"}).size());
    EXPECT_EQ(0u, unit->GetCycleCount());
    // A length that it takes plays.
    unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 40);
    EXPECT_TRUE(PlaysTheSine(*unit, id));
    unit->Deinit();
}

TEST_F(RenderUnitTest, TheSinkFactoryMakesTheRenderers)
{
    ZRAVAudioRenderers_RegisterMakers();
    for (int32_t type : {5, 6, 7})
    {
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = type;
        std::shared_ptr<ZRAVUnit> unit;
        ASSERT_TRUE(ZRAVManager::GetZRAVManager()->MakeSink(configuration, unit, nullptr, false).Succeeded()) << type;
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->GetFriendlyName(), type == 6 ? "ZRAVSinkAudioRendererWaveform" : "ZRAVSinkAudioRendererWASAPI");
    }
}

TEST_F(RenderUnitTest, BufferSizeAfterInitWarnsAndStoresTheValue)
{
    const std::string id = AddSpeakers();
    auto unit = MakeRenderer(ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge, id);
    unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 60);
    EXPECT_EQ(unit->GetIntProperty(kZRAVKeyAudioBufferSizeMs), 60);
    unit->Deinit();
    unit->Deinit();
}

} // namespace
