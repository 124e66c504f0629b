/*
 * Tests the peak meter CZonAudioProcessor, the level meter filter, the delay filter, and the
 * factory that makes both filters. The processor takes interleaved samples through Process,
 * applies per-channel gain in place and tracks per-channel peaks. Each peak holds for a number of
 * samples per channel (48 here) and then falls one step per sample. Levels read back linear or in
 * dB, with -144 dB for silence. The meter filter exposes these levels as properties, and the delay
 * filter shifts time stamps and sizes its input queue from the delay.
 */
#include "CZonAudioProcessor.h"
#include "SoundSampleType.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVAudioLevelmeter.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVConstants.h"
#include "ZRAVFilterDelay.h"
#include "ZRAVManager.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVUnitInputPin.h"

#include "../kernels/support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace
{

// Builds an interleaved stereo float buffer at 48 kHz, initializing the manager first if needed.
// Each frame is 8 bytes (two 4-byte floats), and the duration is in microseconds, e.g. 480 frames
// give 10000.
std::shared_ptr<ZRAVAudioBuffer> StereoFloat(float left, float right, int frames, int64_t timestamp = 0)
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
    {
        samples[2 * i] = left;
        samples[2 * i + 1] = right;
    }
    const ZRAVAudioFormat format(48000, 2, ZRAVAudioSampleType::Float, 0);
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", frames * 8, format, samples.data(), frames * 8);
    buffer->SetTimestamp(ZRAVTimestamp(timestamp));
    buffer->SetDuration(ZRAVDuration(frames * 1000000LL / 48000));
    return buffer;
}

TEST(AudioProcessorTest, WrongChannelCountsLeaveItInert)
{
    // 0 and 9 channels are out of range (8 works further down). The processor then reports
    // silence, refuses every setting, and Process leaves the sample as it was.
    for (int channels : {0, 9})
    {
        CZonAudioProcessor processor(kSampleFloat, channels, 48000);
        EXPECT_EQ(processor.GetLevel(0), 0.0);
        EXPECT_EQ(processor.GetLevelDb(0), -144.0);
        EXPECT_FALSE(processor.SetDecay(48));
        EXPECT_FALSE(processor.SetGain(0.5, 0));
        float sample = 0.5f;
        processor.Process(&sample, sizeof(sample));
        EXPECT_EQ(sample, 0.5f);
    }
}

TEST(AudioProcessorTest, PeakHoldsThenDecaysEveryStepPlusOneSamples)
{
    CZonAudioProcessor processor(kSampleFloat, 2, 48000);
    EXPECT_EQ(processor.GetLevelDb(0), -144.0);
    // A negative channel index also reads 0.
    EXPECT_EQ(processor.GetLevel(-1), 0.0);
    std::vector<float> samples(2 * 49, 0.0f);
    // Only the first left sample is 0.5; every other sample is zero.
    samples[0] = 0.5f;
    // 48 left samples: the peak stays.
    processor.Process(samples.data(), 48 * 2 * sizeof(float));
    EXPECT_DOUBLE_EQ(processor.GetLevel(0), 0.5);
    // The 49th left sample makes the first step.
    std::vector<float> one(2, 0.0f);
    processor.Process(one.data(), 2 * sizeof(float));
    // One step scales the peak by 10^-0.0005, a drop of 0.01 dB, computed with powf in float and
    // then widened.
    const double factor = static_cast<double>(powf(10.0f, -0.0005f));
    EXPECT_DOUBLE_EQ(processor.GetLevel(0), 0.5 * factor);
    EXPECT_NEAR(processor.GetLevelDb(0), -6.0306, 0.001); // 0.01 dB below half scale
}

TEST(AudioProcessorTest, DecayGainAndOddSampleCounts)
{
    CZonAudioProcessor processor(kSampleFloat, 2, 48000);
    // A decay of zero or less is refused; 48 is accepted and reads back through GetDecay.
    EXPECT_FALSE(processor.SetDecay(0));
    EXPECT_FALSE(processor.SetDecay(-1));
    EXPECT_TRUE(processor.SetDecay(48));
    double decay = 0;
    EXPECT_TRUE(processor.GetDecay(&decay));
    EXPECT_EQ(decay, 48.0);

    // A gain above 1 is accepted but capped, so channel 0 reads 1.0, which is 0 dB.
    EXPECT_TRUE(processor.SetGain(1.5, 0));
    EXPECT_EQ(processor.GetGain(0), 1.0);
    EXPECT_EQ(processor.GetGainDb(0), 0.0);
    // Channel -1 sets the gain of every channel.
    EXPECT_TRUE(processor.SetGain(0.5, -1));
    float samples[3] = {0.8f, 0.4f, 0.2f};
    // Three samples and one stray byte: the byte is ignored.
    processor.Process(samples, 3 * sizeof(float) + 1);
    // Samples alternate left, right, left, and all three are halved: 0.8 to 0.4, 0.4 to 0.2, 0.2
    // to 0.1.
    EXPECT_FLOAT_EQ(samples[0], 0.4f);
    EXPECT_FLOAT_EQ(samples[1], 0.2f);
    EXPECT_FLOAT_EQ(samples[2], 0.1f);
    // The next call starts on the right channel.
    float right = 0.9f;
    processor.Process(&right, sizeof(right));
    // 0.9 halved is 0.45, and the right channel's level shows it, so levels are taken after gain.
    EXPECT_NEAR(processor.GetLevel(1), 0.45, 1e-6);
    EXPECT_TRUE(processor.SetGain(0.0, 1));
    // A zero gain reads as -144 dB, the floor used for silence.
    EXPECT_EQ(processor.GetGainDb(1), -144.0);

    CZonAudioProcessor loud(kSampleFloat, 1, 48000);
    float big = 1.5f;
    // A mono processor with default gain reports 1.5 as above 0 dB, so the level is not capped at
    // full scale.
    loud.Process(&big, sizeof(big));
    EXPECT_GT(loud.GetLevelDb(0), 0.0);
}

// Samples that are not finite numbers count as silence: they neither raise
// the peak nor make it infinite, through the float whole-buffer path, the
// per-sample path of another type and a meter filter alike.
TEST(AudioProcessorTest, InvalidSamplesCountAsSilence)
{
    const float invalid[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()};
    for (const float bad : invalid)
    {
        // Alone: the level stays at silence, also across a decay step.
        CZonAudioProcessor silent(kSampleFloat, 2, 48000);
        // Every seventh sample is invalid and the rest are silence, over 480 stereo frames.
        // Because 7 is odd, invalid samples land on both channels (index 0 left, 7 right).
        std::vector<float> block(2 * 480, 0.0f);
        for (size_t i = 0; i < block.size(); i += 7)
            block[i] = bad;
        silent.Process(block.data(), static_cast<int>(block.size() * sizeof(float)));
        EXPECT_EQ(silent.GetLevelDb(0), -144.0) << bad;
        EXPECT_EQ(silent.GetLevelDb(1), -144.0) << bad;

        // Among valid samples: the levels of the same block with silence in
        // their place.
        CZonAudioProcessor mixed(kSampleFloat, 2, 48000);
        CZonAudioProcessor zeroed(kSampleFloat, 2, 48000);
        // Indices 10 and 11 are not multiples of 7, so the left 0.5 and the right 0.25 survive in
        // both copies.
        block[10] = 0.5f;
        block[11] = 0.25f;
        std::vector<float> silence = block;
        for (size_t i = 0; i < silence.size(); i += 7)
            silence[i] = 0.0f;
        mixed.Process(block.data(), static_cast<int>(block.size() * sizeof(float)));
        zeroed.Process(silence.data(), static_cast<int>(silence.size() * sizeof(float)));
        // The comparison is exact: an invalid sample changes no level.
        EXPECT_EQ(mixed.GetLevel(0), zeroed.GetLevel(0)) << bad;
        EXPECT_EQ(mixed.GetLevel(1), zeroed.GetLevel(1)) << bad;
        EXPECT_GT(mixed.GetLevel(0), 0.4) << bad;

        // The per-sample path (double samples).
        CZonAudioProcessor wide(kSampleDouble, 1, 48000);
        std::vector<double> samples(100, 0.0);
        samples[0] = bad;
        samples[48] = bad; // the sample that makes the first decay step
        wide.Process(samples.data(), static_cast<int>(samples.size() * sizeof(double)));
        EXPECT_EQ(wide.GetLevelDb(0), -144.0) << bad;
    }

    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioLevelmeter;
    auto meter = std::make_shared<ZRAVAudioLevelmeter>(configuration);
    ASSERT_TRUE(meter->Init().Succeeded());
    ASSERT_TRUE(meter->SetUnitState(ZRAVUnitState::Running).Succeeded());
    // The running meter filter reads -144 dB on both channels after a buffer of -infinity on the
    // left and NaN on the right.
    EXPECT_EQ(meter->PushBuffer(0, StereoFloat(-std::numeric_limits<float>::infinity(),
                                               std::numeric_limits<float>::quiet_NaN(), 480)),
              ZRAVResult::Ok);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 1"), -144.0);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 2"), -144.0);
    meter->Deinit();
}

// The whole-buffer path of float buffers reads the peaks the sample-by-
// sample filter reads, bit for bit, on every kernel level: blocks of odd
// sizes, partial frames, gains below 1, a rate whose step is every sample,
// and edge values (silence, full scale and beyond, subnormals, NaN and
// infinities) among ordinary samples.
TEST(AudioProcessorTest, FloatBlocksMeterAsSampleBySample)
{
    struct Case
    {
        int channels;
        int rate;
        double gain;
        std::vector<int> blocks; // samples per call
        bool edgeValues;
    };
    // Block sizes that are not multiples of the channel count split frames across calls, so the
    // channel a call starts on carries over from the last call.
    const Case cases[] = {
        {2, 48000, 1.0, {960, 960, 960}, false},    {2, 48000, 1.0, {7, 253, 1, 960, 3}, false},
        {1, 44100, 1.0, {441, 441, 100}, false},    {3, 48000, 0.5, {300, 301, 2}, false},
        {8, 48000, 1.0, {8 * 480, 5}, false},       {2, 800, 1.0, {33, 64}, false},
        {4, 48000, 0.25, {1, 2, 3, 1000}, false},   {1, 48000, 1.0, {253, 253, 253}, true},
        {2, 48000, 1.0, {2 * 253, 960, 9}, true},   {2, 48000, 0.5, {960, 17}, true},
        {8, 48000, 1.0, {8 * 253, 8 * 49}, true},   {5, 48000, 1.0, {5 * 253, 7}, true},
        {4, 44100, 0.75, {4 * 441, 4 * 253}, true},
    };
    const float edges[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1.5f,
                           std::numeric_limits<float>::denorm_min(),
                           -1.0e-39f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
    // The whole case list runs once for each kernel level RunnableLevels gives, with that level
    // set while scoped exists.
    for (const int32_t level : kerneltest::RunnableLevels())
    {
        kerneltest::ScopedKernelLevel scoped(level);
        for (const Case& c : cases)
        {
            CZonAudioProcessor blocks(kSampleFloat, c.channels, c.rate);
            // The reference: float samples widened into a double processor.
            CZonAudioProcessor reference(kSampleDouble, c.channels, c.rate);
            for (CZonAudioProcessor* p : {&blocks, &reference})
            {
                // Both processors get the same decay, and the same gain on all channels.
                p->SetDecay(48);
                p->SetGain(c.gain, -1);
            }
            // A fixed seed makes the samples the same on every run and at every level.
            uint32_t seed = 12345;
            for (int size : c.blocks)
            {
                std::vector<float> samples(static_cast<size_t>(size));
                for (float& x : samples)
                {
                    seed = seed * 1103515245u + 12345u;
                    // Values spread over about plus and minus 0.9. With edge values on, 5 of the
                    // 16 values of the seed's top four bits swap in an entry of edges, about 31%
                    // of samples.
                    x = (static_cast<float>((seed >> 8) & 0xFFFF) / 32768.0f - 1.0f) * 0.9f;
                    if (c.edgeValues && (seed >> 28) < 5)
                        x = edges[(seed >> 4) % (sizeof edges / sizeof edges[0])];
                }
                std::vector<double> wide(samples.begin(), samples.end());
                std::vector<float> written = samples;
                // Process writes the gained samples back in place, so written is later compared
                // with the reference's gained doubles.
                blocks.Process(written.data(), static_cast<int>(written.size() * sizeof(float)));
                reference.Process(wide.data(), static_cast<int>(wide.size() * sizeof(double)));
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(blocks.GetLevel(ch), reference.GetLevel(ch))
                        << "kernel level " << level << ", " << c.channels << " channels, block of " << size
                        << ", channel " << ch;
                for (size_t i = 0; i < samples.size(); ++i)
                {
                    // NaN never equals itself, so a NaN must match a NaN. Every other sample must
                    // equal the double result narrowed to float.
                    if (std::isnan(written[i]))
                        ASSERT_TRUE(std::isnan(wide[i])) << "sample " << i;
                    else
                        ASSERT_EQ(written[i], static_cast<float>(wide[i])) << "sample " << i;
                }
            }
        }
    }
}

class LevelmeterTest : public ::testing::Test
{
protected:
    // Returns a meter that is not yet initialized.
    std::shared_ptr<ZRAVAudioLevelmeter> Meter()
    {
        ZRAVFilterConfiguration configuration;
        configuration.filterType = ZRAVFilterTypeAudioLevelmeter;
        return std::make_shared<ZRAVAudioLevelmeter>(configuration);
    }
};

TEST_F(LevelmeterTest, LevelsBeforeAndAfterInit)
{
    auto meter = Meter();
    // Before Init the level and decrease properties read 0, and processing is refused as not
    // initialized.
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 1"), 0.0);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Decrease Value"), 0.0);
    EXPECT_EQ(meter->ProcessInputBuffer(nullptr, 0, StereoFloat(0.5f, 0, 480)), ZRAVResult::ErrNotInitialized);
    ASSERT_TRUE(meter->Init().Succeeded());
    // Init sets the decrease value to 48 and the levels to -144 dB, but processing still waits for
    // Running.
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Decrease Value"), 48.0);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 1"), -144.0);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 2"), -144.0);
    EXPECT_EQ(meter->ProcessInputBuffer(nullptr, 0, StereoFloat(0.5f, 0, 480)), ZRAVResult::ErrInvalidState);
    // A decrease of 0 is ignored and 48 remains.
    meter->SetDoubleProperty("Audio VU Level Decrease Value", 0.0);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Decrease Value"), 48.0);
    meter->Deinit();
}

TEST_F(LevelmeterTest, HalfScaleLeftReadsMinusSixDecibels)
{
    auto meter = Meter();
    ASSERT_TRUE(meter->Init().Succeeded());
    ASSERT_TRUE(meter->SetUnitState(ZRAVUnitState::Running).Succeeded());
    EXPECT_EQ(meter->PushBuffer(0, StereoFloat(0.5f, 0.0f, 480)), ZRAVResult::Ok);
    // Half scale is 20 log10(0.5), about -6.02 dB. The right channel, all zeros, stays at -144 dB.
    EXPECT_NEAR(meter->GetDoubleProperty("Audio VU Level Channel 1"), -6.02, 0.01);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 2"), -144.0);

    // Beyond full scale: the first read returns it and clears the peaks.
    EXPECT_EQ(meter->PushBuffer(0, StereoFloat(1.5f, 0.0f, 4)), ZRAVResult::Ok);
    // 1.5 is 20 log10(1.5), about 3.52 dB.
    EXPECT_NEAR(meter->GetDoubleProperty("Audio VU Level Channel 1"), 3.52, 0.01);
    EXPECT_EQ(meter->GetDoubleProperty("Audio VU Level Channel 1"), -144.0);
    meter->Deinit();
}

// A receiver that keeps the time stamps of what arrives.
class StampReceiver : public ZRAVMediaBufferDelegate
{
public:
    // Records each arriving buffer's stamp under the lock and wakes WaitFor.
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        stamps.push_back(buffer->GetTimestamp().GetUSeconds());
        changed.notify_all();
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "StampReceiver"; }
    // Blocks until count stamps have arrived or 10 seconds pass; false means the wait timed out.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return stamps.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int64_t> stamps;
};

TEST(FilterDelayTest, DelayMovesTimeStampsAndNegativeIsClamped)
{
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeFilterDelay;
    auto delay = std::make_shared<ZRAVFilterDelay>(configuration);
    // A delay set before Init is kept only until Init, which resets it to 0.
    delay->SetDelay(100);
    EXPECT_EQ(delay->GetDelay(), 100);
    ASSERT_TRUE(delay->Init().Succeeded());
    EXPECT_EQ(delay->GetDelay(), 0);
    // Processing before Running is refused.
    EXPECT_EQ(delay->ProcessInputBuffer(nullptr, 0, StereoFloat(0, 0, 480, 5)), ZRAVResult::ErrInvalidState);
    // A negative delay is clamped to 0.
    delay->SetDelay(-20);
    EXPECT_EQ(delay->GetDelay(), 0);

    auto receiver = std::make_shared<StampReceiver>();
    ASSERT_TRUE(delay->AddOutputPinReceiver(0, receiver).Succeeded());
    ASSERT_TRUE(delay->SetUnitState(ZRAVUnitState::Running).Succeeded());
    // The first buffer passes with its stamp of 1000 us. After the 100 ms source audio delay is
    // set, the same stamp leaves as 1000 + 100000 = 101000 us.
    EXPECT_EQ(delay->ProcessInputBuffer(nullptr, 0, StereoFloat(0, 0, 480, 1000)), ZRAVResult::Ok);
    delay->SetIntProperty(kZRAVKeySourceAudioDelayMs, 100);
    EXPECT_EQ(delay->ProcessInputBuffer(nullptr, 0, StereoFloat(0, 0, 480, 1000)), ZRAVResult::Ok);
    // Delivery is awaited before stamps is read.
    ASSERT_TRUE(receiver->WaitFor(2));
    EXPECT_EQ(receiver->stamps[0], 1000);
    EXPECT_EQ(receiver->stamps[1], 101000);
    delay->Deinit();
}

// The input queue holds the delay's worth of 40 ms buffers as its maximum
// buffer count.
TEST(FilterDelayTest, TheDelaySetsTheInputQueuesBufferCount)
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeFilterDelay;
    auto delay = std::make_shared<ZRAVFilterDelay>(configuration);
    ASSERT_TRUE(delay->Init().Succeeded());
    std::shared_ptr<ZRAVQueueInterface> queue = delay->GetInputPin(0)->GetQueue();
    ASSERT_TRUE(queue);
    // After Init, with no delay set, the queue holds up to 50 buffers.
    EXPECT_EQ(queue->GetMaxBuffers(), 50);

    struct Case
    {
        int64_t delayMs;
        int expected;
    };
    // The count is the delay in whole 40 ms units, rounded down. 100 ms gives 2 (from 2.5), 130 ms
    // gives 3 (from 3.25), 2000 ms gives 50 and 0 gives 0.
    for (const Case& c : {Case{100, 2}, Case{0, 0}, Case{2000, 50}, Case{130, 3}})
    {
        delay->SetDelay(c.delayMs);
        EXPECT_EQ(queue->GetMaxBuffers(), c.expected) << c.delayMs << " ms";
    }

    // The 40 ms unit follows the format of the buffers that came through.
    ASSERT_TRUE(delay->SetUnitState(ZRAVUnitState::Running).Succeeded());
    // A 10 ms mono Int16 buffer: 480 samples of 2 bytes make 960 bytes.
    const ZRAVAudioFormat mono16(48000, 1, ZRAVAudioSampleType::Int16, 0);
    std::vector<int16_t> samples(480, 0);
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("test", 960, mono16, samples.data(), 960);
    buffer->SetTimestamp(ZRAVTimestamp(0));
    buffer->SetDuration(ZRAVDuration(10000));
    EXPECT_EQ(delay->ProcessInputBuffer(nullptr, 0, buffer), ZRAVResult::Ok);
    delay->SetDelay(120);
    // 120 ms is exactly three 40 ms units.
    EXPECT_EQ(queue->GetMaxBuffers(), 3);
    delay->Deinit();
}

TEST(FilterDelayTest, FactoryAnswersForTypesNineAndTen)
{
    // Registration comes before MakeFilter. The manager then builds both filter types and, with
    // the last argument true here, returns them already initialized.
    ZRAVAudioFilters_RegisterMakers();
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    for (int32_t type : {ZRAVFilterTypeFilterDelay, ZRAVFilterTypeAudioLevelmeter})
    {
        ZRAVFilterConfiguration configuration;
        configuration.filterType = type;
        std::shared_ptr<ZRAVUnit> unit;
        ASSERT_TRUE(manager->MakeFilter(configuration, unit, nullptr, true).Succeeded()) << type;
        ASSERT_TRUE(unit);
        EXPECT_TRUE(unit->IsInitialized());
        unit->Deinit();
    }
}

} // namespace
