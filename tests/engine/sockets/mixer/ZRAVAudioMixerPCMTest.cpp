/*
 * Tests of the PCM audio mixer and its parts, driven through buffers the tests build and then read
 * back. The fixture saves the engine settings in SetUp and restores them in TearDown. StartMixer
 * sets the commentary gain and brings a fresh mixer to Running; tests then push buffers into input
 * slots with ProcessInputBuffer and pull from a bus queue with PullAudioFrameForDuration. Other
 * tests call ZRAVAudioMixerNode::Mix directly, at each kernel level and from several threads, and
 * round-trip the channel configuration through JSON.
 */
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVAudioMixerConfiguration.h"

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVManager.h"
#include "ZRAVUnitInputPin.h"
#include "ZRAVUnitOutputPin.h"

#include "../../runtime/support/ZonLogCapture.h"
#include "../kernels/support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace
{

// Calls Init only when the manager reports it is not initialised, so every helper and test can
// call this first, in any order, without initialising twice.
ZRAVManager* Manager()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    return manager;
}

// 10 ms, the length of 480 frames at 48000 Hz (480 / 48000 = 0.01 s), the buffer size most tests
// use.
constexpr int64_t kBufferDurationUs = 10000;

// Builds an interleaved float buffer of frames * channels samples. sample() gets the index in
// interleaved order, not the frame index, so for stereo indices 0 and 1 are the two channels of
// frame 0. For 480 stereo frames that is 960 samples and 3840 bytes, given as both block size and
// data size. The duration is set to 10 ms whatever the frame count, including the 253-frame and
// 1-frame buffers.
std::shared_ptr<ZRAVAudioBuffer> FloatBuffer(int frames, const std::function<float(int)>& sample, int64_t timestamp = 0,
                                             int channels = 2)
{
    // Makes sure the manager is initialised before GetAudioBuffer is asked for a buffer.
    Manager();
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = sample(static_cast<int>(i));
    const ZRAVAudioFormat format(48000, static_cast<uint32_t>(channels), ZRAVAudioSampleType::Float, 0);
    const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(float));
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", bytes, format, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(ZRAVDuration(kBufferDurationUs));
    return buffer;
}

// Always stereo: 480 frames give 960 samples and 1920 bytes, the same sample count as a 480-frame
// float stereo buffer.
std::shared_ptr<ZRAVAudioBuffer> Int16Buffer(int frames, const std::function<int16_t(int)>& sample,
                                             int64_t timestamp = 0)
{
    Manager();
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = sample(static_cast<int>(i));
    const ZRAVAudioFormat format(48000, 2, ZRAVAudioSampleType::Int16, 0);
    const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(int16_t));
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", bytes, format, samples.data(), bytes);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(ZRAVDuration(kBufferDurationUs));
    return buffer;
}

// Copies the buffer's valid samples while holding a lock on its RAM; the element count is
// GetDataSize() / sizeof(T), not the block size. A failed lock or missing data gives an empty
// vector.
template <class T>
std::vector<T> SamplesOf(const std::shared_ptr<ZRAVAudioBuffer>& buffer)
{
    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(buffer, ram);
    // Without this early return, a missing RAM object or null data would be dereferenced below.
    if (!lock.IsLocked() || !ram || !ram->GetData())
        return {};
    const T* data = reinterpret_cast<const T*>(ram->GetData());
    return std::vector<T>(data, data + ram->GetDataSize() / static_cast<int64_t>(sizeof(T)));
}

// Repeats every 97 samples, from -0.3 at i = 0 up to 96/128 - 0.3 = 0.45 at i = 96. Its values are
// not powers of two, so sums of it round, which the exact-bit comparisons depend on.
float Ramp(int i)
{
    return static_cast<float>(i % 97) / 128.0f - 0.3f;
}

// A slow sine of amplitude 0.7, so samples stay inside full scale and differ from Ramp's.
float Wave(int i)
{
    return std::sin(0.01f * static_cast<float>(i)) * 0.7f;
}

class ZRAVAudioMixerPCMTest : public ::testing::Test
{
protected:
    // The settings are saved before any test changes them, so a commentary gain set by StartMixer
    // does not reach later tests.
    void SetUp() override
    {
        manager = Manager();
        savedSettings = manager->GetEngineSettings();
    }
    // Deinit runs only when a mixer was made and not released. The destructor test resets the
    // pointer first, so Deinit is not called again on that mixer here.
    void TearDown() override
    {
        if (mixer)
            mixer->Deinit();
        manager->SetEngineSettings(savedSettings, false, false);
    }

    // Makes a new mixer on each call and drops the previous one. Tests that call it in a loop
    // Deinit the old mixer first.
    void StartMixer(double commentaryGain = 1.0)
    {
        ZRAVEngineSettings settings = savedSettings;
        settings.liveCommentaryAudioGain = commentaryGain;
        // Also passes when SetEngineSettings fails but the gain already equals the value asked
        // for.
        ASSERT_TRUE(manager->SetEngineSettings(settings, false, false).Succeeded() ||
                    manager->GetEngineSettings().liveCommentaryAudioGain == commentaryGain);
        // Asks for the PCM mixer filter type with the flag set to false, the same configuration
        // the factory test makes by type.
        mixer = std::make_shared<ZRAVAudioMixerPCM>(ZRAVFilterConfiguration{ZRAVFilterTypeAudioMixerPCM, false});
        ASSERT_EQ(mixer->Init(), ZRAVResult::Ok);
        ASSERT_EQ(mixer->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    }

    // The slot number picks both the input pin and the slot passed along with it.
    ZRAVResult Push(int32_t slot, const std::shared_ptr<ZRAVAudioBuffer>& buffer)
    {
        return mixer->ProcessInputBuffer(mixer->GetInputPin(slot), slot, buffer);
    }

    // The next buffer queued on the bus, or empty.
    std::shared_ptr<ZRAVAudioBuffer> Pull(int32_t bus = 0)
    {
        // A failed pull becomes null, so callers can use Pull as a condition, as in `while (auto
        // mix = Pull(0))`.
        std::shared_ptr<ZRAVAudioBuffer> out;
        // Timestamp -1 and a 10 ms duration ask for whatever the bus has queued next.
        if (mixer->PullAudioFrameForDuration(ZRAVTimestamp(-1), &out, ZRAVDuration(kBufferDurationUs), bus).Failed())
            return nullptr;
        return out;
    }

    ZRAVManager* manager = nullptr;
    ZRAVEngineSettings savedSettings;
    // Null until StartMixer; TearDown depends on that.
    std::shared_ptr<ZRAVAudioMixerPCM> mixer;
};

// Slot 0 is the first to deliver, so its float copy, a buffer distinct from the source, goes to
// bus 0 with the source's samples and time stamp.
TEST_F(ZRAVAudioMixerPCMTest, SlotZeroReachesBusZeroAsAFloatCopyAndOtherSlotsAreOnlyMetered)
{
    StartMixer();
    EXPECT_EQ(mixer->GetFriendlyName(), "ZRAVAudioMixerPCM");
    EXPECT_EQ(mixer->GetNumberOfInputPins(), 8);
    EXPECT_EQ(mixer->GetNumberOfOutputPins(), 8);
    EXPECT_EQ(mixer->GetOutputPin(0)->GetPinMode(), ZRAVPinMode::Pull);
    EXPECT_EQ(mixer->GetInputPin(0)->GetPinMode(), ZRAVPinMode::Passthrough);

    auto source = FloatBuffer(480, Ramp, 5000);
    EXPECT_EQ(Push(0, source), ZRAVResult::Ok);
    auto bus = Pull(0);
    ASSERT_TRUE(bus);
    EXPECT_NE(bus, source);
    EXPECT_EQ(SamplesOf<float>(bus), SamplesOf<float>(source));
    EXPECT_EQ(bus->GetTimestamp().GetUSeconds(), 5000);
    EXPECT_EQ(mixer->GetBus(0).GetMaster(), 0);

    // Slot 1 is not routed to bus 0 here; the factory test shows only slot 0 routed on a new
    // mixer. Its push succeeds but queues nothing on bus 0, and no other bus gets a buffer either.
    EXPECT_EQ(Push(1, FloatBuffer(480, Wave)), ZRAVResult::Ok);
    EXPECT_FALSE(Pull(0));
    for (int32_t other = 1; other < 8; ++other)
        EXPECT_FALSE(Pull(other)) << other;
}

TEST_F(ZRAVAudioMixerPCMTest, MasterGainScalesOnlyBelowOne)
{
    for (double gain : {0.5, 2.0})
    {
        StartMixer(gain);
        auto source = FloatBuffer(480, Ramp);
        EXPECT_EQ(Push(0, source), ZRAVResult::Ok);
        const std::vector<float> in = SamplesOf<float>(source);
        // Expected values are computed from the source's own samples, so float rounding of in[i] *
        // gain is matched bit for bit.
        const std::vector<float> out = SamplesOf<float>(Pull(0));
        ASSERT_EQ(out.size(), in.size()) << gain;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], gain < 1.0 ? in[i] * static_cast<float>(gain) : in[i]) << gain << " sample " << i;
        // The mixer is released before the next StartMixer replaces it.
        mixer->Deinit();
    }
}

// Int16 samples become floats by dividing by 32768. For example, i = 0 gives -16000 / 32768 =
// -0.48828125, and i = 959 gives 19483 / 32768. Every value fits in int16.
TEST_F(ZRAVAudioMixerPCMTest, Int16MasterBecomesItsFloatCopy)
{
    StartMixer();
    auto source = Int16Buffer(480, [](int i) { return static_cast<int16_t>(i * 37 - 16000); });
    EXPECT_EQ(Push(0, source), ZRAVResult::Ok);
    auto bus = Pull(0);
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->GetAudioFormat()->GetSampleType(), ZRAVAudioSampleType::Float);
    const std::vector<float> out = SamplesOf<float>(bus);
    ASSERT_EQ(out.size(), 960u);
    for (int i = 0; i < 960; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(i * 37 - 16000) / 32768.0f) << i;
}

// The master's bus buffer is the buffer's float conversion in every
// respect, whatever the master's sample type, also when only part of its
// block holds samples.
TEST_F(ZRAVAudioMixerPCMTest, TheMastersBusBufferIsItsFloatConversion)
{
    // The block is 3840 bytes but only its first 1920 bytes, the 480 floats, are data. This checks
    // that the bus copy keeps that split and does not take the whole block.
    const ZRAVAudioFormat floatFormat(48000, 2, ZRAVAudioSampleType::Float, 0);
    std::vector<float> partSamples(480, 0.5f);
    auto part = ZRAVAudioBuffer::GetAudioBuffer("part", 3840, floatFormat, partSamples.data(), 1920);
    ASSERT_TRUE(part);
    part->SetTimestamp(ZRAVTimestamp(7000));
    part->SetDuration(ZRAVDuration(kBufferDurationUs));
    // A list of cases: a float source, an int16 source, and a float source with half its block
    // valid. Each case gets its own mixer.
    const struct
    {
        const char* what;
        std::shared_ptr<ZRAVAudioBuffer> source;
    } cases[] = {
        {"float", FloatBuffer(480, Ramp, 3000)},
        {"int16", Int16Buffer(
                      480, [](int i) { return static_cast<int16_t>(i * 41 - 9000); }, 4000)},
        {"float, half of its block valid", part},
    };
    for (const auto& c : cases)
    {
        StartMixer();
        std::shared_ptr<ZRAVAudioBuffer> expected;
        // The expected buffer comes from the same ConvertToFloat on the source, made before the
        // push. The bus buffer is then compared with it field by field: name, both sizes, format,
        // time stamp, duration and samples.
        ASSERT_EQ(c.source->ConvertToFloat(expected), ZRAVResult::Ok) << c.what;
        EXPECT_EQ(Push(0, c.source), ZRAVResult::Ok) << c.what;
        auto bus = Pull(0);
        ASSERT_TRUE(bus) << c.what;
        EXPECT_NE(bus, c.source) << c.what;
        EXPECT_EQ(bus->GetName(), expected->GetName()) << c.what;
        EXPECT_EQ(bus->GetBufferSize(), expected->GetBufferSize()) << c.what;
        EXPECT_EQ(bus->GetDataSize(), expected->GetDataSize()) << c.what;
        ASSERT_TRUE(bus->GetAudioFormat()) << c.what;
        EXPECT_TRUE(*bus->GetAudioFormat() == *expected->GetAudioFormat()) << c.what;
        EXPECT_EQ(bus->GetTimestamp().GetUSeconds(), expected->GetTimestamp().GetUSeconds()) << c.what;
        EXPECT_EQ(bus->GetDuration().GetUSeconds(), expected->GetDuration().GetUSeconds()) << c.what;
        EXPECT_EQ(SamplesOf<float>(bus), SamplesOf<float>(expected)) << c.what;
        mixer->Deinit();
    }
}

// Slot 0 is the master with gain 0.5, and slot 1 delivers twice with gain 0.25. Both additions
// must land in one buffer, applied in the order they came.
TEST_F(ZRAVAudioMixerPCMTest, TwoSlotsMixIntoTheBusSampleForSampleWithTheirGains)
{
    StartMixer();
    mixer->SetChannelConfig(R"({"inputChannels": [{"inputGain0": 0.5, "inputSourceID": "a"},
                                                  {"inputGain0": 0.25, "inputSourceID": "b"}]})");
    // Without this routing, slot 1's pushes would only be metered and never added.
    mixer->GetBus(0).SetRouted(1, true);
    auto master = FloatBuffer(480, Ramp, 1000);
    auto added = FloatBuffer(480, Wave, 7777);
    auto again = FloatBuffer(480, Ramp, 8888);
    EXPECT_EQ(Push(0, master), ZRAVResult::Ok);
    EXPECT_EQ(Push(1, added), ZRAVResult::Ok);
    EXPECT_EQ(Push(1, again), ZRAVResult::Ok);

    // The additions go into the master's copy itself, which is queued once.
    auto mix = Pull(0);
    ASSERT_TRUE(mix);
    EXPECT_FALSE(Pull(0));
    // The queued mix is the bus's own buffer, not a copy taken at pull time.
    EXPECT_EQ(mix, mixer->GetBus(0).GetBuffer());
    const std::vector<float> m = SamplesOf<float>(master), a = SamplesOf<float>(added), b = SamplesOf<float>(again);
    const std::vector<float> sum = SamplesOf<float>(mix);
    ASSERT_EQ(sum.size(), m.size());
    for (size_t i = 0; i < m.size(); ++i)
        ASSERT_EQ(sum[i], (m[i] * 0.5f + 0.25f * a[i]) + 0.25f * b[i]) << i;
    // The bus runs at the master's time stamps.
    EXPECT_EQ(mix->GetTimestamp().GetUSeconds(), 1000);
    EXPECT_EQ(mixer->GetBus(0).GetMaster(), 0);
}

// Three inputs deliver every period, then a consumer pulls one buffer: it
// gets that period's whole mix, once, and nothing is left behind.
TEST_F(ZRAVAudioMixerPCMTest, AConsumerPullingOncePerPeriodGetsTheWholeMix)
{
    // Slot 0's gain is 1.0 here and the commentary gain is 1.0, so the master's samples enter the
    // sum unscaled.
    StartMixer();
    mixer->SetChannelConfig(R"({"inputChannels": [{"inputGain0": 1.0, "inputSourceID": "a"},
                                                  {"inputGain0": 0.5, "inputSourceID": "b"},
                                                  {"inputGain0": 0.25, "inputSourceID": "c"}]})");
    mixer->GetBus(0).SetRouted(1, true);
    mixer->GetBus(0).SetRouted(2, true);
    for (int period = 0; period < 5; ++period)
    {
        // Time stamps advance 10 ms per period, matching the buffer duration. Each pulled mix is
        // expected at its own period's stamp.
        const int64_t stamp = 10000 * period;
        auto first = FloatBuffer(
            480, [period](int i) { return Ramp(i + period); }, stamp);
        auto second = FloatBuffer(
            480, [period](int i) { return Wave(i + 7 * period); }, stamp);
        auto third = FloatBuffer(
            480, [period](int i) { return Ramp(3 * i + period); }, stamp);
        ASSERT_EQ(Push(0, first), ZRAVResult::Ok);
        ASSERT_EQ(Push(1, second), ZRAVResult::Ok);
        ASSERT_EQ(Push(2, third), ZRAVResult::Ok);

        auto mix = Pull(0);
        ASSERT_TRUE(mix) << period;
        EXPECT_EQ(mix->GetTimestamp().GetUSeconds(), stamp);
        const std::vector<float> x = SamplesOf<float>(first), y = SamplesOf<float>(second), z = SamplesOf<float>(third);
        const std::vector<float> sum = SamplesOf<float>(mix);
        ASSERT_EQ(sum.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(sum[i], (x[i] + 0.5f * y[i]) + 0.25f * z[i]) << "period " << period << " sample " << i;
        // Slots 1 and 2 added into the queued mix without queuing it again. Anything left here
        // would be a second, partial copy of the same period.
        EXPECT_FALSE(Pull(0)) << "a partial mix stayed queued in period " << period;
    }
}

// A consumer that pulled the mix before the other slots delivered holds the
// same buffer: what it reads under a shared hold is a whole sum, and after
// the other slots it reads the whole mix.
TEST_F(ZRAVAudioMixerPCMTest, AnEarlyPulledMixGainsTheLaterSlotsInPlace)
{
    // Only slot 1 is routed besides the master, and no channel configuration is set.
    StartMixer();
    mixer->GetBus(0).SetRouted(1, true);
    auto master = FloatBuffer(
        480, [](int) { return 0.25f; }, 500);
    ASSERT_EQ(Push(0, master), ZRAVResult::Ok);
    auto early = Pull(0);
    ASSERT_TRUE(early);
    // Right after the master delivers, the early consumer sees only the master's 0.25.
    EXPECT_EQ(SamplesOf<float>(early), std::vector<float>(960, 0.25f));
    ASSERT_EQ(Push(1, FloatBuffer(
                          480, [](int) { return 0.5f; }, 500)),
              ZRAVResult::Ok);
    // The same buffer object the consumer already holds now reads 0.25 + 0.5 = 0.75. The addition
    // went into it in place.
    EXPECT_EQ(SamplesOf<float>(early), std::vector<float>(960, 0.75f));
    // Queued again for a consumer that already took it.
    EXPECT_EQ(Pull(0), early);
}

TEST_F(ZRAVAudioMixerPCMTest, AnInt16SlotIsAddedByItsValues)
{
    StartMixer();
    mixer->GetBus(0).SetRouted(1, true);
    // With no channel configuration, the result 0.625 is 0.125 plus slot 1's 16384 read as 16384 /
    // 32768 = 0.5.
    EXPECT_EQ(Push(0, FloatBuffer(480, [](int) { return 0.125f; })), ZRAVResult::Ok);
    EXPECT_EQ(Push(1, Int16Buffer(480, [](int) { return int16_t{16384}; })), ZRAVResult::Ok);
    const std::vector<float> sum = SamplesOf<float>(Pull(0));
    ASSERT_EQ(sum.size(), 960u);
    EXPECT_EQ(sum[0], 0.625f);
    EXPECT_EQ(sum[959], 0.625f);
}

// Slot 1 delivers first and becomes bus 0's master. Later deliveries from slot 0 go into slot 1's
// buffer, which keeps its time stamp of 100.
TEST_F(ZRAVAudioMixerPCMTest, TheFirstSlotToDeliverStaysTheMaster)
{
    StartMixer();
    mixer->GetBus(0).SetRouted(1, true);
    EXPECT_EQ(Push(1, FloatBuffer(480, Wave, 100)), ZRAVResult::Ok);
    EXPECT_EQ(mixer->GetBus(0).GetMaster(), 1);
    EXPECT_EQ(Pull(0)->GetTimestamp().GetUSeconds(), 100);
    // Slot 0 is added to slot 1's buffer, and stays added after a
    // re-initialisation: the bus keeps its master.
    EXPECT_EQ(Push(0, FloatBuffer(480, Ramp, 200)), ZRAVResult::Ok);
    EXPECT_EQ(Pull(0)->GetTimestamp().GetUSeconds(), 100);
    // Deinit and Init, with the bus kept, leave GetMaster at 1. The next slot 0 push, stamped 300,
    // still lands in the buffer stamped 100.
    mixer->Deinit();
    ASSERT_EQ(mixer->Init(), ZRAVResult::Ok);
    ASSERT_EQ(mixer->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    EXPECT_EQ(mixer->GetBus(0).GetMaster(), 1);
    EXPECT_EQ(Push(0, FloatBuffer(480, Ramp, 300)), ZRAVResult::Ok);
    EXPECT_EQ(Pull(0)->GetTimestamp().GetUSeconds(), 100);
}

// The master has 441 stereo frames, 882 samples. The two bad pushes differ from it in sample count
// (960) and then in channel count (1 channel, 441 samples). Both fail, but only the first is
// logged.
TEST_F(ZRAVAudioMixerPCMTest, MismatchedBuffersFailWithOneThrottledErrorLine)
{
    StartMixer();
    mixer->GetBus(0).SetRouted(1, true);
    ASSERT_EQ(Push(0, FloatBuffer(441, Ramp)), ZRAVResult::Ok);
    auto masterCopy = Pull(0);
    // Capture starts after the master's push and pull, so only lines from the failing pushes are
    // counted.
    ZonLogCapture log;
    EXPECT_EQ(Push(1, FloatBuffer(480, Wave)), ZRAVResult::ErrInvalidFormat);
    EXPECT_EQ(Push(1, FloatBuffer(441, Wave, 0, 1)), ZRAVResult::ErrInvalidFormat);
    std::vector<std::string> lines;
    for (const std::string& text : log.Texts())
        if (text.find("Input buffer doesn't match to mixer buffer") != std::string::npos)
            lines.push_back(text);
    ASSERT_EQ(lines.size(), 1u);
    // The one line reports the first mismatch: 882 against 960 samples with 2 channels each.
    EXPECT_NE(lines[0].find("mix/src: 882/960 samples, mix/src: 2/2 channels"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("ZRAVAudioMixerNode::CheckAudioBuffer"), std::string::npos);
    // Nothing was sent and the bus kept the master's copy.
    EXPECT_FALSE(Pull(0));
    // The master's copy was pulled earlier, so it serves as the record of the bus samples before
    // the failing pushes.
    EXPECT_EQ(SamplesOf<float>(mixer->GetBus(0).GetBuffer()), SamplesOf<float>(masterCopy));
}

TEST_F(ZRAVAudioMixerPCMTest, StatesAndPullsOutsideTheContract)
{
    // Never started, so the calls below reach the checks made before Init.
    auto unstarted = std::make_shared<ZRAVAudioMixerPCM>(ZRAVFilterConfiguration{ZRAVFilterTypeAudioMixerPCM, false});
    auto buffer = FloatBuffer(480, Ramp);
    std::shared_ptr<ZRAVAudioBuffer> out;
    // A null buffer is rejected with ErrNullPointer before the initialisation check; a non-null
    // one gets ErrNotInitialized on each entry point.
    EXPECT_EQ(unstarted->ProcessInputBuffer(nullptr, 0, nullptr), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(unstarted->ProcessInputBuffer(nullptr, 0, buffer), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(unstarted->RequestAudioFrame(ZRAVTimestamp(0), ZRAVDuration(0), 0), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(unstarted->PullAudioFrame(ZRAVTimestamp(0), &out, 480, 0), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(unstarted->PullAudioFrameForDuration(ZRAVTimestamp(0), &out, ZRAVDuration(0), 0),
              ZRAVResult::ErrNotInitialized);

    // Initialised but not Running: pushes and requests get ErrInvalidState.
    ASSERT_EQ(unstarted->Init(), ZRAVResult::Ok);
    EXPECT_EQ(unstarted->ProcessInputBuffer(nullptr, 0, buffer), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(unstarted->RequestAudioFrame(ZRAVTimestamp(0), ZRAVDuration(0), 0), ZRAVResult::ErrInvalidState);
    ASSERT_EQ(unstarted->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
    // Buses 8 and 9 lie past the eight buses the mixer has (0 to 7) and give ErrNullPointer.
    EXPECT_EQ(unstarted->RequestAudioFrame(ZRAVTimestamp(0), ZRAVDuration(0), 8), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(unstarted->PullAudioFrameForDuration(ZRAVTimestamp(0), &out, ZRAVDuration(0), 9),
              ZRAVResult::ErrNullPointer);
    // Bus -1 is bus 0: its queue drops what ends before the instant asked.
    ASSERT_EQ(unstarted->ProcessInputBuffer(nullptr, 0, FloatBuffer(480, Ramp, 0)), ZRAVResult::Ok);
    ASSERT_EQ(unstarted->ProcessInputBuffer(nullptr, 0, FloatBuffer(480, Ramp, 10000)), ZRAVResult::Ok);
    EXPECT_TRUE(unstarted->RequestAudioFrame(ZRAVTimestamp(30000), ZRAVDuration(10000), -1).Succeeded());
    ASSERT_EQ(unstarted->PullAudioFrameForDuration(ZRAVTimestamp(-1), &out, ZRAVDuration(kBufferDurationUs), -1),
              ZRAVResult::Ok);
    // After the request for 30000, the buffer stamped 0 is gone and the one stamped 10000 is at
    // the head.
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 10000);
    unstarted->Deinit();
}

// Slot 1 gets an int16 source whose channel 0 is 16384 and channel 1 is -8192. As fractions of
// full scale these are 0.5 and 0.25, so their meters read 20·log10(0.5) = -6.02 dB and
// 20·log10(0.25) = -12.04 dB.
TEST_F(ZRAVAudioMixerPCMTest, MetersReadTheirOwnFormatAndLeaveTheSourceAlone)
{
    StartMixer();
    mixer->SetChannelConfig(R"({"inputChannels": [{"inputSourceID": "a"}, {"inputSourceID": "b"}]})");
    // Both finds agree only when the first "vuLevel0" in the text is followed by -144.0, the
    // reading of a meter that has seen nothing.
    EXPECT_EQ(mixer->GetChannelConfig().find("\"vuLevel0\": -144.0"), mixer->GetChannelConfig().find("\"vuLevel0\""));
    auto source = Int16Buffer(480, [](int i) { return static_cast<int16_t>(i % 2 == 0 ? 16384 : -8192); });
    const std::vector<int16_t> before = SamplesOf<int16_t>(source);
    EXPECT_EQ(Push(1, source), ZRAVResult::Ok);
    EXPECT_EQ(SamplesOf<int16_t>(source), before);
    const nlohmann::json config = nlohmann::json::parse(mixer->GetChannelConfig());
    ASSERT_EQ(config["inputChannels"].size(), 2u);
    EXPECT_NEAR(config["inputChannels"][1]["vuLevel0"].get<double>(), -6.0206, 0.01);
    EXPECT_NEAR(config["inputChannels"][1]["vuLevel1"].get<double>(), -12.041, 0.01);
    // Slot 0 never delivered, so its meter still reads -144.
    EXPECT_EQ(config["inputChannels"][0]["vuLevel0"].get<double>(), -144.0);

    // -0.0 and 0.3 alternate, so a meter that rewrote the source's -0.0 as 0.0 would be caught.
    auto floats = FloatBuffer(480, [](int i) { return i % 2 == 0 ? -0.0f : 0.3f; });
    const std::vector<float> floatBefore = SamplesOf<float>(floats);
    EXPECT_EQ(Push(2, floats), ZRAVResult::Ok);
    const std::vector<float> floatAfter = SamplesOf<float>(floats);
    // memcmp, not ==, because -0.0 == 0.0 would hide a changed sign bit.
    EXPECT_EQ(std::memcmp(floatAfter.data(), floatBefore.data(), floatBefore.size() * sizeof(float)), 0);
}

TEST_F(ZRAVAudioMixerPCMTest, ChannelConfigFollowsTheMetersAndKeepsRefusedDecays)
{
    StartMixer();
    // A mixer with no channel entries reports the configuration as the JSON text "null", both
    // directly and through the JSON property.
    EXPECT_EQ(mixer->GetChannelConfig(), "null");
    EXPECT_EQ(mixer->GetJsonProperty("Audio Mixer Channel Config"), "null");
    mixer->SetJsonProperty("Audio Mixer Channel Config",
                           R"({"inputChannels": [{"inputSourceID": "x", "vuDecreaseValue": 20}]})");
    const nlohmann::json one = nlohmann::json::parse(mixer->GetChannelConfig());
    ASSERT_EQ(one["inputChannels"].size(), 1u);
    EXPECT_EQ(one["inputChannels"][0]["inputSourceID"], "x");
    EXPECT_EQ(one["inputChannels"][0]["vuDecreaseValue"], 20.0);
    // Entry 1 went back to its defaults; its meter refused the 0 and kept
    // its 48 dB/s.
    mixer->SetChannelConfig(R"({"inputChannels": [{"inputSourceID": "x"}, {"inputSourceID": "y"}]})");
    const nlohmann::json config = nlohmann::json::parse(mixer->GetChannelConfig());
    ASSERT_EQ(config["inputChannels"].size(), 2u);
    EXPECT_EQ(config["inputChannels"][0]["inputSourceID"], "x");
    EXPECT_EQ(config["inputChannels"][0]["vuDecreaseValue"], 20.0);
    EXPECT_EQ(config["inputChannels"][1]["inputSourceID"], "y");
    EXPECT_EQ(config["inputChannels"][1]["vuDecreaseValue"], 48.0);
    // Entry 1 came from the text with only its source id, so its gain is 0.0.
    EXPECT_EQ(config["inputChannels"][1]["inputGain0"], 0.0);

    // Texts the configuration cannot use change nothing.
    const std::string kept = mixer->GetChannelConfig();
    // Text that is not JSON, a top-level array, a non-array "inputChannels" and an empty string
    // are each refused, and the stored configuration stays as it was.
    for (const char* bad : {"not json", "[1, 2]", R"({"inputChannels": 5})", ""})
    {
        mixer->SetChannelConfig(bad);
        EXPECT_EQ(mixer->GetChannelConfig(), kept) << bad;
    }
}

// A bus scales its master copy and adds the other slots into it with the
// bits of the plain per-sample loops, on every kernel level: odd frame and
// channel counts that end inside a vector step, and silent, full-scale,
// subnormal and non-finite samples (of two NaNs a sum keeps the added
// product's).
TEST(ZRAVAudioMixerNodeTest, MixesGiveThePlainLoopsBitsOnEveryKernelLevel)
{
    // NaN, infinity and the smallest subnormal feed the cases that check the kernels keep IEEE
    // behaviour the way the scalar loops do.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        const char* name;
        int frames;
        int channels;
        double masterGain;
        double addedGain;
        std::function<float(int)> master;
        std::function<float(int)> added;
    };
    // 253 frames leave a remainder after any power-of-two vector width. With 11 channels there are
    // 2783 samples, and "one sample" has no full vector step at all.
    const Case cases[] = {
        {"253 frames, 1 channel", 253, 1, 0.5, 0.25, Ramp, Wave},
        {"253 frames, 11 channels", 253, 11, 0.3, 0.7, Wave, Ramp},
        {"one sample", 1, 1, 0.5, 0.5, Ramp, Wave},
        {"7 frames, 3 channels, unit gains", 7, 3, 1.0, 1.0, Wave, Ramp},
        {"silence", 253, 2, 0.5, 0.5, [](int i) { return i % 2 ? -0.0f : 0.0f; }, [](int) { return 0.0f; }},
        {"full scale", 253, 2, 1.0, 1.0, [](int i) { return i % 3 ? 1.0f : -1.0f; },
         [](int i) { return i % 5 ? -1.0f : 1.0f; }},
        {"subnormals", 253, 1, 0.5, 0.5, [=](int i) { return static_cast<float>(i % 7) * tiny; },
         [=](int i) { return i % 2 ? -3.0f * tiny : 1.0e-38f; }},
        {"non-finite", 253, 2, 0.5, 0.25, [=](int i) { return i % 11 == 0 ? nan : (i % 13 == 0 ? -inf : Ramp(i)); },
         [=](int i) { return i % 7 == 0 ? -nan : (i % 17 == 0 ? inf : Wave(i)); }},
    };
    for (const Case& c : cases)
    {
        auto master = FloatBuffer(c.frames, c.master, 0, c.channels);
        auto added = FloatBuffer(c.frames, c.added, 0, c.channels);
        const std::vector<float> m = SamplesOf<float>(master), a = SamplesOf<float>(added);
        ASSERT_EQ(m.size(), static_cast<size_t>(c.frames * c.channels)) << c.name;
        // The reference keeps the same rules as the bus: the master is scaled only when its gain
        // is below 1, and each product is added to the bus sample.
        std::vector<float> expected = m;
        const float gm = static_cast<float>(c.masterGain), ga = static_cast<float>(c.addedGain);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (c.masterGain < 1.0)
                expected[i] = expected[i] * gm;
            // The product plus the bus sample; of two NaNs the sum keeps
            // the product's, which the compiler's order of an add's
            // operands would leave open.
            const float product = a[i] * ga;
            expected[i] = std::isnan(product) ? product : product + expected[i];
        }
        // Levels 0 and 3 always, plus level 2 when the processor runs AVX2. Each must give the
        // same bits as the plain loop.
        for (const int32_t level : kerneltest::RunnableLevels())
        {
            kerneltest::ScopedKernelLevel scoped(level);
            // A new node for each level, so a master or sum from one level never carries into the
            // next.
            ZRAVAudioMixerNode bus;
            bus.SetRouted(0, true);
            bus.SetRouted(1, true);
            // The first Mix on an empty node makes the master copy and returns Ok. The second adds
            // into it and returns OkNoDataChanged.
            ASSERT_EQ(bus.Mix(master, 0, c.masterGain), ZRAVResult::Ok) << c.name;
            ASSERT_EQ(bus.Mix(added, 1, c.addedGain), ZRAVResult::OkNoDataChanged) << c.name;
            const std::vector<float> sum = SamplesOf<float>(bus.GetBuffer());
            ASSERT_EQ(sum.size(), expected.size()) << c.name;
            // memcmp compares bits, so NaN payloads and signed zeros count, which == would not
            // check.
            EXPECT_EQ(std::memcmp(sum.data(), expected.data(), sum.size() * sizeof(float)), 0)
                << c.name << ", kernel level " << level;
            // The sources keep their samples.
            EXPECT_EQ(std::memcmp(SamplesOf<float>(master).data(), m.data(), m.size() * sizeof(float)), 0) << c.name;
            EXPECT_EQ(std::memcmp(SamplesOf<float>(added).data(), a.data(), a.size() * sizeof(float)), 0) << c.name;
        }
    }
}

// Only the entry that was written appears in the JSON, under "inputChannels", with keys in
// alphabetical order as nlohmann::json's default map orders them.
TEST(ZRAVAudioMixerConfigurationTest, JsonRoundTripKeepsWrittenEntriesInSlotOrder)
{
    ZRAVAudioMixerConfiguration configuration;
    EXPECT_EQ(configuration.ToJSON(), "null");
    // Entry(2) gives a writable entry for slot 2 even though slots 0 and 1 were never touched.
    ZRAVAudioMixerChannelEntry& third = configuration.Entry(2);
    third.gain0 = 0.75;
    third.gain1 = 0.5;
    third.level0 = -6.0;
    third.level1 = -12.5;
    third.decreaseValue = 24.0;
    third.sourceId = "src";
    third.sinkIds[3] = "sink3";
    third.baseTrack = true;
    const std::string text = configuration.ToJSON();
    EXPECT_EQ(text, "{\n"
                    "    \"inputChannels\": [\n"
                    "        {\n"
                    "            \"inputGain0\": 0.75,\n"
                    "            \"inputGain1\": 0.5,\n"
                    "            \"inputSourceID\": \"src\",\n"
                    "            \"isBaseTrack\": true,\n"
                    "            \"outputSinkID3\": \"sink3\",\n"
                    "            \"vuDecreaseValue\": 24.0,\n"
                    "            \"vuLevel0\": -6.0,\n"
                    "            \"vuLevel1\": -12.5\n"
                    "        }\n"
                    "    ]\n"
                    "}");
    ZRAVAudioMixerConfiguration read;
    // This entry must be cleared by the read: FromJSON replaces every entry, not just the ones in
    // the text.
    read.Entry(5).sourceId = "old";
    EXPECT_EQ(read.FromJSON(text), ZRAVResult::Ok);
    // Filled by position: the entry of slot 2 is now slot 0's.
    EXPECT_EQ(read.Entry(0).sourceId, "src");
    EXPECT_EQ(read.Entry(0).sinkIds[3], "sink3");
    EXPECT_TRUE(read.Entry(0).baseTrack);
    EXPECT_EQ(read.Entry(0).level1, -12.5);
    EXPECT_EQ(read.Entry(5).sourceId, "");
    // Reading then writing gives the same text back.
    EXPECT_EQ(read.ToJSON(), text);

    // Numbers at single precision, wrong types as defaults.
    EXPECT_EQ(read.FromJSON(R"({"inputChannels": [{"inputGain0": 0.1, "inputGain1": true, "inputSourceID": 3,
                                                   "isBaseTrack": 1, "vuLevel0": 7}, 5]})"),
              ZRAVResult::Ok);
    EXPECT_EQ(read.Entry(0).gain0, static_cast<double>(0.1f));
    EXPECT_EQ(read.Entry(0).gain1, 0.0);
    EXPECT_EQ(read.Entry(0).sourceId, "");
    EXPECT_FALSE(read.Entry(0).baseTrack);
    EXPECT_EQ(read.Entry(0).level0, 7.0);
    // A null list and a missing list both read as Ok; only the unparsable "{" gives
    // ErrInvalidParameter.
    EXPECT_EQ(read.FromJSON(R"({"inputChannels": null})"), ZRAVResult::Ok);
    EXPECT_EQ(read.FromJSON("{}"), ZRAVResult::Ok);
    EXPECT_EQ(read.FromJSON("{"), ZRAVResult::ErrInvalidParameter);
}

TEST_F(ZRAVAudioMixerPCMTest, DumpMixerRoutingLogsTheKnownSlotIds)
{
    // With no ids set, the dump prints no slot lines.
    StartMixer();
    {
        ZonLogCapture log;
        mixer->ExecuteCommandProperty("(Cmd) Dump Mixer Routing");
        for (const std::string& text : log.Texts())
            EXPECT_EQ(text.find("slot"), std::string::npos) << text;
    }
    mixer->SetSourceSlotID(2, "no-such-unit");
    mixer->SetSinkSlotID(1, "no-sink");
    ZonLogCapture log;
    mixer->ExecuteCommandProperty("(Cmd) Dump Mixer Routing");
    bool source = false, sink = false;
    for (const std::string& text : log.Texts())
    {
        source = source ||
                 text.find("Source slot\t<2> -> <" + std::string(30, ' ') + ">(no-such-unit)") != std::string::npos;
        sink = sink || text.find("Sink slot\t\t\t<1> -> <" + std::string(30, ' ') + ">(no-sink)") != std::string::npos;
    }
    EXPECT_TRUE(source);
    EXPECT_TRUE(sink);
    // Init and Deinit forget the ids.
    mixer->Deinit();
    ZonLogCapture after;
    mixer->DumpMixerRouting(true);
    for (const std::string& text : after.Texts())
        EXPECT_EQ(text.find("slot"), std::string::npos) << text;
}

// Four slots on one bus deliver at the same time, round after round, while
// the control side reads and changes the channel configuration: the bus
// queue never holds one buffer twice, every queued mix is the master's
// samples plus whole additions, and each slot's meter reads its own input.
TEST_F(ZRAVAudioMixerPCMTest, SlotsDeliveringTogetherQueueEachMixOnceAndMeterTheirOwnInput)
{
    // Four slots deliver in every round, with slot 0 as the master.
    constexpr int kSlots = 4;
    constexpr int kRounds = 150;
    StartMixer();
    const std::string config = R"({"inputChannels": [{"inputGain0": 1.0, "inputSourceID": "a"},
                                                    {"inputGain0": 1.0, "inputSourceID": "b"},
                                                    {"inputGain0": 1.0, "inputSourceID": "c"},
                                                    {"inputGain0": 1.0, "inputSourceID": "d"}]})";
    mixer->SetChannelConfig(config);
    for (int slot = 1; slot < kSlots; ++slot)
        mixer->GetBus(0).SetRouted(slot, true);
    // Powers of two: any order of the additions gives the same sums.
    const float values[kSlots] = {0.25f, 0.125f, 0.0625f, 0.03125f};
    // Slot 0 delivers first, alone: it is the bus's master from then on.
    ASSERT_EQ(Push(0, FloatBuffer(480, [&values](int) { return values[0]; })), ZRAVResult::Ok);
    ASSERT_TRUE(Pull(0));
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::shared_ptr<ZRAVAudioBuffer>> inputs;
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const float value = values[slot];
            inputs.push_back(FloatBuffer(
                480, [value](int) { return value; }, 10000 * round));
        }
        // A spin barrier: every thread adds itself and then waits until all kSlots + 1 threads
        // (four slot threads and one configuration thread) have arrived, so the pushes and the
        // configuration change start together.
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int slot = 0; slot < kSlots; ++slot)
            threads.emplace_back(
                [&, slot]
                {
                    ready.fetch_add(1);
                    while (ready.load() < kSlots + 1)
                        std::this_thread::yield();
                    if (Push(slot, inputs[static_cast<size_t>(slot)]).Failed())
                        failures.fetch_add(1);
                });
        threads.emplace_back(
            [&]
            {
                ready.fetch_add(1);
                while (ready.load() < kSlots + 1)
                    std::this_thread::yield();
                // Sets the same configuration again and reads it back while meters are being
                // written, to exercise the configuration under concurrent pushes.
                mixer->SetChannelConfig(config);
                mixer->GetChannelConfig();
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;

        // Drains bus 0 and checks that no buffer comes out twice.
        std::vector<std::shared_ptr<ZRAVAudioBuffer>> queued;
        while (auto mix = Pull(0))
        {
            for (const auto& earlier : queued)
                ASSERT_NE(earlier, mix) << "round " << round << ": one buffer queued twice";
            queued.push_back(mix);
        }
        ASSERT_FALSE(queued.empty()) << "round " << round;
        for (const auto& mix : queued)
        {
            const std::vector<float> samples = SamplesOf<float>(mix);
            ASSERT_EQ(samples.size(), 960u);
            // 0.25 (the master) plus whole additions of the others: each at
            // most twice, as a slot that delivers before this round's master
            // adds into the last round's mix, which goes out again.
            const float extra = samples[0] - values[0];
            bool known = false;
            // 27 = 3^3: times is read in base 3, one digit per slot 1 to 3, each digit the number
            // of additions, from 0 to 2. For example, times = 5 gives digits 2, 1, 0, so the sum
            // is 2·0.125 + 1·0.0625 = 0.3125.
            for (int times = 0; times < 27; ++times)
            {
                float sum = 0.0f;
                for (int k = 1, rest = times; k < kSlots; ++k, rest /= 3)
                    sum += static_cast<float>(rest % 3) * values[k];
                known = known || extra == sum;
            }
            EXPECT_TRUE(known) << "round " << round << ": " << samples[0];
            // Every sample equals the first, so no addition was applied to only part of the
            // buffer.
            EXPECT_EQ(samples, std::vector<float>(960, samples[0])) << "round " << round;
        }
    }
    // Each slot delivered a constant value, so its meter reads 20·log10 of it, for example 0.25
    // gives -12.04 dB and 0.03125 gives -30.10 dB.
    const nlohmann::json levels = nlohmann::json::parse(mixer->GetChannelConfig());
    ASSERT_EQ(levels["inputChannels"].size(), static_cast<size_t>(kSlots));
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_NEAR(levels["inputChannels"][slot]["vuLevel0"].get<double>(), 20.0 * std::log10(values[slot]), 0.01)
            << slot;
}

// Seven slots deliver at the same instant into the mix that slot 0 started,
// round after round: the pulled mix is the master's samples plus every
// other slot's, exactly (the samples are multiples of 1/64, so the sums are
// exact in any order), the only buffer queued, and the bus's own.
TEST_F(ZRAVAudioMixerPCMTest, SlotsDeliveringAtOnceAllReachTheMix)
{
    // Eight slots deliver each round: slot 0 as master, then seven at once.
    constexpr int kSlots = 8;
    constexpr int kRounds = 200;
    StartMixer();
    for (int slot = 1; slot < kSlots; ++slot)
        mixer->GetBus(0).SetRouted(slot, true);
    // Values are multiples of 1/64 up to 16/64. Eight of them add to at most 2, with every partial
    // sum exact in float, so any order of the additions gives the same bits.
    auto value = [](int slot, int round, int i) { return static_cast<float>((i * (slot + 1) + round) % 17) / 64.0f; };
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::shared_ptr<ZRAVAudioBuffer>> inputs;
        for (int slot = 0; slot < kSlots; ++slot)
            inputs.push_back(FloatBuffer(
                480, [&value, slot, round](int i) { return value(slot, round, i); }, 10000 * round));
        // Slot 0 is pushed on this thread before the others start, so it starts the round's mix
        // and stays master.
        ASSERT_EQ(Push(0, inputs[0]), ZRAVResult::Ok) << round;
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int slot = 1; slot < kSlots; ++slot)
            threads.emplace_back(
                [&, slot]
                {
                    ready.fetch_add(1);
                    // A spin barrier for the seven adding threads only.
                    while (ready.load() < kSlots - 1)
                        std::this_thread::yield();
                    if (Push(slot, inputs[static_cast<size_t>(slot)]).Failed())
                        failures.fetch_add(1);
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;

        auto mix = Pull(0);
        ASSERT_TRUE(mix) << "round " << round;
        // The seven additions went into the already queued mix without queuing it again.
        EXPECT_FALSE(Pull(0)) << "round " << round << ": more than the one mix queued";
        // The pulled buffer is the bus's own current buffer.
        EXPECT_EQ(mix, mixer->GetBus(0).GetBuffer()) << "round " << round;
        EXPECT_EQ(mix->GetTimestamp().GetUSeconds(), 10000 * round);
        const std::vector<float> samples = SamplesOf<float>(mix);
        ASSERT_EQ(samples.size(), 960u);
        for (int i = 0; i < 960; ++i)
        {
            float sum = 0.0f;
            for (int slot = 0; slot < kSlots; ++slot)
                sum += value(slot, round, i);
            ASSERT_EQ(samples[static_cast<size_t>(i)], sum) << "round " << round << " sample " << i;
        }
    }
}

// Notes each hand-over of a bus with its thread; at the first it runs
// `onFirst`, still on the mixing thread.
class RecordingDelivery : public ZRAVAudioMixerDelivery
{
public:
    // One hand-over: the result passed to Deliver and the thread it ran on.
    struct Handed
    {
        ZRAVResult result;
        std::thread::id thread;
    };
    // Appends a record, and on the first record only calls onFirst, while the mixing thread is
    // still inside this hand-over.
    void Deliver(const ZRAVResult& mixed, const std::shared_ptr<ZRAVAudioBuffer>&) override
    {
        handed.push_back({mixed, std::this_thread::get_id()});
        if (handed.size() == 1 && onFirst)
            onFirst();
    }
    // When empty, the first hand-over is recorded like the rest.
    std::function<void()> onFirst;
    // Written only by the thread that mixes at the time.
    std::vector<Handed> handed;
};

// While one thread mixes on a bus (here: held inside its hand-over), another
// slot's thread delivers many buffers: each call returns at once, without
// waiting, and the mixing thread adds them all, in the order they came,
// before it is done; each addition is handed over as usual.
TEST(ZRAVAudioMixerNodeTest, MixesLeftWhileAnotherThreadMixesAreDoneByItInOrder)
{
    // Buffers are made through the manager, so it is initialised first.
    Manager();
    constexpr int kLeft = 16;
    ZRAVAudioMixerNode bus;
    bus.SetRouted(0, true);
    bus.SetRouted(1, true);
    auto master = FloatBuffer(480, Wave, 1000);
    std::vector<std::shared_ptr<ZRAVAudioBuffer>> added;
    for (int k = 0; k < kLeft; ++k)
        added.push_back(FloatBuffer(
            480, [k](int i) { return Ramp(i * (k + 3)) * 0.37f; }, 1000));
    // 0.7 is not a power of two, so the order of the additions shows in the rounding of the
    // result.
    const float gain = 0.7f;

    RecordingDelivery delivery;
    std::atomic<int> returned{0};
    std::atomic<int> failures{0};
    std::thread other;
    // Runs inside the master's hand-over. It starts a thread that mixes all 16 buffers into slot
    // 1, then spins until every call has returned. If Mix waited for the mixing thread to finish,
    // neither thread could go on and the test would never end.
    delivery.onFirst = [&]
    {
        other = std::thread(
            [&]
            {
                for (const auto& buffer : added)
                {
                    // Each of these left-behind calls returns Ok to its caller; the hand-overs of
                    // their additions report OkNoDataChanged.
                    if (bus.Mix(buffer, 1, gain, nullptr, &delivery) != ZRAVResult::Ok)
                        failures.fetch_add(1);
                    returned.fetch_add(1);
                }
            });
        while (returned.load() < kLeft)
            std::this_thread::yield();
    };
    // The master's Mix returns only after it has also done the 16 mixes the other thread left.
    EXPECT_EQ(bus.Mix(master, 0, 1.0, nullptr, &delivery), ZRAVResult::Ok);
    other.join();
    EXPECT_EQ(failures.load(), 0);

    // One hand-over for the master and one per addition, each on this thread, with Ok first and
    // then OkNoDataChanged.
    ASSERT_EQ(delivery.handed.size(), static_cast<size_t>(1 + kLeft));
    for (size_t h = 0; h < delivery.handed.size(); ++h)
    {
        EXPECT_EQ(delivery.handed[h].result, h == 0 ? ZRAVResult::Ok : ZRAVResult::OkNoDataChanged) << h;
        EXPECT_EQ(delivery.handed[h].thread, std::this_thread::get_id()) << h;
    }
    // The additions one after the other, in the order they were delivered:
    // float sums round differently in another order.
    std::vector<float> expected = SamplesOf<float>(master);
    // Master gain 1.0, so the master's samples are not scaled. Each addition is applied in push
    // order, with the same rounding as the mixing thread.
    for (const auto& buffer : added)
    {
        const std::vector<float> samples = SamplesOf<float>(buffer);
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = expected[i] + gain * samples[i];
    }
    EXPECT_EQ(SamplesOf<float>(bus.GetBuffer()), expected);
    EXPECT_EQ(bus.GetMaster(), 0);
}

// Releasing the only reference to a mixer that was never deinitialised logs the destructor warning
// exactly once.
TEST_F(ZRAVAudioMixerPCMTest, DestroyingAnInitialisedMixerDeinitialisesIt)
{
    StartMixer();
    ZonLogCapture log;
    // The pointer is now null, so TearDown does not call Deinit on this mixer.
    mixer.reset();
    int warnings = 0;
    for (const std::string& text : log.Texts())
        warnings += text.find("Deinit called in destructor") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

TEST(ZRAVAudioMixerFactoryTest, FilterTypeEightIsThePcmMixer)
{
    // The makers are registered first, so MakeFilter can build a unit for this filter type.
    ZRAVAudioFilters_RegisterMakers();
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioMixerPCM;
    std::shared_ptr<ZRAVUnit> unit;
    // The mixer comes back initialised, with bus 0 routing slot 0 but not slot 1.
    ASSERT_EQ(Manager()->MakeFilter(configuration, unit, nullptr, true), ZRAVResult::Ok);
    auto mixer = std::dynamic_pointer_cast<ZRAVAudioMixerPCM>(unit);
    ASSERT_TRUE(mixer);
    EXPECT_TRUE(mixer->IsInitialized());
    EXPECT_EQ(mixer->GetFilterType(), ZRAVFilterTypeAudioMixerPCM);
    EXPECT_TRUE(mixer->GetBus(0).IsRouted(0));
    EXPECT_FALSE(mixer->GetBus(0).IsRouted(1));
    mixer->Deinit();
}

} // namespace
