/*
 * Drives the audio converter filter end to end. Buffers pushed into input pin 0 set the input
 * format, and pulls hand out buffers in the configured output format, mapped, mixed or resampled
 * as needed. The fixture makes one converter per test. Start brings it up in the order the
 * converter needs: Init first, then the output format, then Running. The tests cover refused
 * states, channel routes, the static MixChannels, a chain rebuilt when the producer's format
 * changes, exceptions from the chain turned into results, direct reads matching chained reads, and
 * resampling latency.
 */
#include "support/AudioTestBuffers.h"

#include "CDataRequest.h"
#include "CSoundConverterInputSocket.h"
#include "CSoundSocket.h"
#include "ZRAVAudioConverter.h"
#include "ZRAVAudioFormatConfiguration.h"
#include "ZRAVAudioSocket.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace
{

using audio_test::FloatBuffer;
using audio_test::FloatsOf;

// A converter whose chain end can be replaced by a socket that throws.
class TestConverter : public ZRAVAudioConverter
{
public:
    using ZRAVAudioConverter::ReplaceChainOutput;
    using ZRAVAudioConverter::ZRAVAudioConverter;
};

// Every read on this socket throws. Kind 0 throws the socket I/O error code as an int32_t, kind 1
// throws std::bad_alloc, and any other kind throws std::runtime_error. These are the three
// exception types ExceptionsFromTheChainBecomeFailedPulls expects to become results.
class ThrowingSocket : public CSoundPullSocket
{
public:
    explicit ThrowingSocket(int kind) : CSoundPullSocket(CSoundTraits(6, 2, 48000)), m_kind(kind) {}
    int64_t DoRead(CDataRequest&) override
    {
        if (m_kind == 0)
            throw int32_t(kSocketErrIo);
        if (m_kind == 1)
            throw std::bad_alloc();
        throw std::runtime_error("chain");
    }

private:
    int m_kind;
};

class AudioConverterTest : public ::testing::Test
{
protected:
    // EnsureManager runs before each converter is made. ChannelRoutes calls SetUp and TearDown
    // again for each case to get a fresh converter.
    void SetUp() override
    {
        audio_test::EnsureManager();
        ZRAVFilterConfiguration configuration;
        configuration.filterType = ZRAVFilterTypeAudioConverter;
        converter = std::make_shared<TestConverter>(configuration);
    }
    void TearDown() override { converter->Deinit(); }

    // Init, output format, Running.
    void Start(const ZRAVAudioFormat& output)
    {
        // The format is set after Init because Init puts the default output format back, as
        // InitRestoresTheDefaultOutputFormat shows.
        ASSERT_TRUE(converter->Init().Succeeded());
        converter->SetJsonProperty("Audio Format Configuration", ZRAVAudioFormatConfiguration(output).ToJSON());
        ASSERT_TRUE(converter->SetUnitState(ZRAVUnitState::Running).Succeeded());
    }
    static ZRAVAudioFormat Float(uint32_t rate, uint32_t channels)
    {
        return ZRAVAudioFormat(rate, channels, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
    }
    ZRAVResult Pull(int64_t frames, std::shared_ptr<ZRAVAudioBuffer>& out)
    {
        // Pulls the given number of frames from time stamp zero into out and returns the result
        // code. The refusal tests show that out stays empty when a pull fails.
        return converter->PullAudioFrame(ZRAVTimestamp(0), &out, frames, -1);
    }

    std::shared_ptr<TestConverter> converter;
};

TEST_F(AudioConverterTest, SameFormatPassesSamplesAndTimeStamps)
{
    Start(Float(48000, 2));
    // In the first buffer, frame f is f/480 on the left and its negative on the right, so frame
    // 240 reads 0.5 and -0.5. The second buffer starts 10 ms later, at 15000 us.
    converter->PushBuffer(
        0, FloatBuffer(48000, 2, 480, 5000, [](int f, uint32_t c) { return c ? -f / 480.0f : f / 480.0f; }));
    converter->PushBuffer(0, FloatBuffer(48000, 2, 480, 15000, [](int, uint32_t) { return 0.5f; }));
    EXPECT_TRUE(converter->IsInputFormatKnown());
    // Equal input and output formats need no adaptation, so no flag is set.
    EXPECT_EQ(converter->GetAdaptationFlags(), 0);
    std::shared_ptr<ZRAVAudioBuffer> out;
    ASSERT_EQ(Pull(480, out), ZRAVResult::Ok);
    ASSERT_TRUE(out);
    // 480 frames at 48 kHz last 10000 us, and the time stamp is the first buffer's own.
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 5000);
    EXPECT_EQ(out->GetDuration().GetUSeconds(), 10000);
    const std::vector<float> first = FloatsOf(out);
    ASSERT_EQ(first.size(), 960u);
    EXPECT_FLOAT_EQ(first[2 * 240], 0.5f);
    EXPECT_FLOAT_EQ(first[2 * 240 + 1], -0.5f);
    // Ten milliseconds at 48 kHz are 480 frames.
    ASSERT_EQ(converter->PullAudioFrameForDuration(ZRAVTimestamp(0), &out, ZRAVDuration(10000), -1), ZRAVResult::Ok);
    // The pull by duration takes the second buffer whole and keeps its stamp of 15000.
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 15000);
    EXPECT_EQ(FloatsOf(out).size(), 960u);
}

TEST_F(AudioConverterTest, ATimeStampOfZeroIsValid)
{
    Start(Float(48000, 2));
    converter->PushBuffer(0, FloatBuffer(48000, 2, 480, 0, [](int, uint32_t) { return 0.25f; }));
    std::shared_ptr<ZRAVAudioBuffer> out;
    ASSERT_EQ(Pull(480, out), ZRAVResult::Ok);
    ASSERT_TRUE(out);
    // A buffer stamped 0 comes out with stamp 0.
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 0);
}

TEST_F(AudioConverterTest, StatesAndMissingInputAreRefused)
{
    std::shared_ptr<ZRAVAudioBuffer> out;
    // Before Init a pull reports ErrNotInitialized. After Init but before Running it reports
    // ErrInvalidState, and so does RequestAudioFrame.
    EXPECT_EQ(Pull(480, out), ZRAVResult::ErrNotInitialized);
    ASSERT_TRUE(converter->Init().Succeeded());
    EXPECT_EQ(Pull(480, out), ZRAVResult::ErrInvalidState);
    EXPECT_EQ(converter->RequestAudioFrame(ZRAVTimestamp(0), ZRAVDuration(10000), -1), ZRAVResult::ErrInvalidState);
    converter->SetUnitState(ZRAVUnitState::Running);
    // No buffer has arrived: no input format yet.
    EXPECT_EQ(Pull(480, out), ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(converter->RequestAudioFrame(ZRAVTimestamp(0), ZRAVDuration(10000), -1), ZRAVResult::ErrNotInitialized);
    // An emptied queue: tagged silence upstream becomes no data.
    converter->PushBuffer(0, FloatBuffer(48000, 2, 480, 1000, [](int, uint32_t) { return 0.1f; }));
    ASSERT_EQ(Pull(480, out), ZRAVResult::Ok);
    out.reset();
    // The first pull took all 480 frames, so the second finds nothing. out was reset beforehand,
    // which lets the check show the failed pull left it empty.
    EXPECT_EQ(Pull(480, out), ZRAVResult::ErrNoData);
    EXPECT_FALSE(out);
}

TEST_F(AudioConverterTest, ChannelRoutes)
{
    // in and out are channel counts; expectLeft and expectRight are the output's first two
    // channels at frame 100.
    struct Case
    {
        uint32_t in;
        uint32_t out;
        bool monoMix;
        float expectLeft;
        float expectRight;
    };
    // Input left 0.25, right 0.5 (mono: 0.25).
    const Case cases[] = {
        {1, 2, false, 0.25f, 0.25f}, // mono to both
        {2, 2, true, 0.75f, 0.75f},  // folded, no halving
        {2, 1, false, 0.0f, 0.0f},   // no route: silence
        {1, 4, false, 0.25f, 0.25f}, // first two of four
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh converter from SetUp and releases it with TearDown, so the mono
        // mix setting and formats of one case never reach the next.
        SetUp();
        Start(Float(48000, c.out));
        converter->SetBoolProperty("Audio Converter Mono Mix", c.monoMix);
        converter->PushBuffer(0,
                              FloatBuffer(48000, c.in, 480, 1000, [](int, uint32_t ch) { return ch ? 0.5f : 0.25f; }));
        std::shared_ptr<ZRAVAudioBuffer> out;
        ASSERT_EQ(Pull(480, out), ZRAVResult::Ok) << c.in << "->" << c.out;
        const std::vector<float> samples = FloatsOf(out);
        ASSERT_EQ(samples.size(), 480u * c.out);
        // Output is interleaved, so index c.out * 100 is the first channel of frame 100. With four
        // channels that is index 400, then 401 for the second channel and 402 for the third, which
        // stays silent.
        EXPECT_FLOAT_EQ(samples[c.out * 100], c.expectLeft) << c.in << "->" << c.out;
        if (c.out > 1)
        {
            EXPECT_FLOAT_EQ(samples[c.out * 100 + 1], c.expectRight) << c.in << "->" << c.out;
        }
        if (c.out == 4)
        {
            EXPECT_EQ(samples[c.out * 100 + 2], 0.0f);
        }
        TearDown();
    }
}

TEST_F(AudioConverterTest, MixChannelsRefusesWhatItCannotMix)
{
    // Only input channel 0 is routed, to output channel 0, so output channel 1 has no source.
    ZRAVAudioConverter::RouteMatrix routes{};
    routes[0][0] = 1;
    auto floatIn = FloatBuffer(48000, 1, 480, 0, [](int, uint32_t) { return 0.5f; });
    auto int16Out = audio_test::Int16Buffer(48000, 2, 480, 0, 0);
    // Both full-length outputs start filled with 9.0 so that any channel the mix leaves untouched
    // would show. The successful mix zeroes the unrouted channel 1.
    auto floatOut = FloatBuffer(48000, 2, 480, 0, [](int, uint32_t) { return 9.0f; });
    auto shortOut = FloatBuffer(48000, 2, 240, 0, [](int, uint32_t) { return 9.0f; });
    // Each refusal has its own result. An Int16 output is not mixed, a 240-frame output is too
    // short for 480 input frames, and a null output is rejected.
    EXPECT_EQ(ZRAVAudioConverter::MixChannels(routes, floatIn, int16Out), ZRAVResult::ErrInvalidFormat);
    EXPECT_EQ(ZRAVAudioConverter::MixChannels(routes, floatIn, shortOut), ZRAVResult::ErrInsufficientMemory);
    EXPECT_EQ(ZRAVAudioConverter::MixChannels(routes, floatIn, nullptr), ZRAVResult::ErrNullPointer);
    ASSERT_EQ(ZRAVAudioConverter::MixChannels(routes, floatIn, floatOut), ZRAVResult::Ok);
    const std::vector<float> mixed = FloatsOf(floatOut);
    EXPECT_FLOAT_EQ(mixed[0], 0.5f);
    EXPECT_EQ(mixed[1], 0.0f);
}

TEST_F(AudioConverterTest, InitRestoresTheDefaultOutputFormat)
{
    // A format set before Init is lost: Init restores 48 kHz stereo float.
    converter->SetJsonProperty("Audio Format Configuration", ZRAVAudioFormatConfiguration(Float(44100, 1)).ToJSON());
    ASSERT_TRUE(converter->Init().Succeeded());
    const ZRAVAudioFormat output = converter->GetOutputFormat();
    EXPECT_EQ(output.GetSampleRate(), 48000u);
    EXPECT_EQ(output.GetNumChannels(), 2u);
    EXPECT_EQ(output.GetSampleType(), ZRAVAudioSampleType(ZRAVAudioSampleType::Float));
}

TEST_F(AudioConverterTest, AProducerFormatChangeRebuildsTheChain)
{
    Start(Float(48000, 2));
    converter->PushBuffer(0, FloatBuffer(48000, 2, 480, 1000, [](int, uint32_t) { return 0.5f; }));
    std::shared_ptr<ZRAVAudioBuffer> out;
    ASSERT_EQ(Pull(480, out), ZRAVResult::Ok);
    // The producer goes mono: the new samples are mapped to both channels,
    // never read as stereo.
    converter->PushBuffer(0, FloatBuffer(48000, 1, 480, 11000, [](int, uint32_t) { return 0.125f; }));
    ASSERT_EQ(Pull(480, out), ZRAVResult::Ok);
    EXPECT_EQ(converter->GetInputFormat().GetNumChannels(), 1u);
    // The new input channel count sets kMapChannels. All 960 samples (480 frames by two channels)
    // equal the mono value, so the single input channel reaches both outputs.
    EXPECT_NE(converter->GetAdaptationFlags() & ZRAVAudioConverter::kMapChannels, 0);
    const std::vector<float> samples = FloatsOf(out);
    ASSERT_EQ(samples.size(), 960u);
    for (float sample : samples)
        ASSERT_FLOAT_EQ(sample, 0.125f);
    // The output stamp is the new buffer's.
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 11000);
}

TEST_F(AudioConverterTest, ExceptionsFromTheChainBecomeFailedPulls)
{
    Start(Float(48000, 2));
    converter->PushBuffer(0, FloatBuffer(48000, 2, 480, 1000, [](int, uint32_t) { return 0.5f; }));
    // The int32_t socket error and the runtime_error both become ErrUnknown; bad_alloc becomes
    // ErrInsufficientMemory.
    const int expected[] = {ZRAVResult::ErrUnknown, ZRAVResult::ErrInsufficientMemory, ZRAVResult::ErrUnknown};
    for (int kind = 0; kind < 3; ++kind)
    {
        // Each pass swaps in a new throwing socket at the end of the chain.
        converter->ReplaceChainOutput(CCountedPtr<CSoundPullSocket>(new ThrowingSocket(kind)));
        std::shared_ptr<ZRAVAudioBuffer> out;
        EXPECT_EQ(Pull(480, out), expected[kind]) << kind;
        // A failed pull leaves out empty.
        EXPECT_FALSE(out) << kind;
    }
}

// The audio socket with a count of the reads that reach it through a chain.
class CountingAudioSocket : public ZRAVAudioSocket
{
public:
    using ZRAVAudioSocket::ZRAVAudioSocket;
    // Counts the read, then forwards it, so the read itself behaves as the base socket's.
    int64_t DoRead(CDataRequest& request) override
    {
        ++reads;
        return ZRAVAudioSocket::DoRead(request);
    }
    // The number of reads that reached this socket, compared with the number of pulls at the end.
    int reads = 0;
};

// A converter whose output format equals its input's reads its audio socket
// without a request through the chain; what it hands out is what a read
// through the chain hands out: results, time stamps, durations and samples,
// over full, short and missing periods, with and without a channel map. The
// twin's chain is replaced by an equal chain over its own counting socket,
// so its reads go through the chain.
TEST_F(AudioConverterTest, ADirectReadGivesWhatAReadThroughTheChainGives)
{
    struct Case
    {
        const char* name;
        uint32_t inputChannels;
        bool monoMix;
    };
    // Three input shapes: the same format, mono mapped to stereo, and stereo folded by mono mix.
    const Case cases[] = {{"stereo", 2, false}, {"mono to stereo", 1, false}, {"stereo mono mix", 2, true}};
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioConverter;
    for (const Case& c : cases)
    {
        // Each case replaces the fixture's converter with a fresh one, the direct reader, and
        // makes a twin, chained, with the same output format.
        converter = std::make_shared<TestConverter>(configuration);
        auto chained = std::make_shared<TestConverter>(configuration);
        Start(Float(48000, 2));
        ASSERT_TRUE(chained->Init().Succeeded());
        chained->SetJsonProperty("Audio Format Configuration", ZRAVAudioFormatConfiguration(Float(48000, 2)).ToJSON());
        ASSERT_TRUE(chained->SetUnitState(ZRAVUnitState::Running).Succeeded());
        converter->SetMonoMix(c.monoMix);
        chained->SetMonoMix(c.monoMix);
        const uint32_t channels = c.inputChannels;
        // push gives both converters identical buffers. Each sample depends on its frame, channel
        // and stamp, so a sample taken from the wrong place or period would differ.
        auto push = [&](int frames, int64_t stamp)
        {
            for (const std::shared_ptr<TestConverter>& target : {converter, chained})
                target->PushBuffer(0, FloatBuffer(48000, channels, frames, stamp,
                                                  [stamp](int f, uint32_t ch)
                                                  { return 0.001f * static_cast<float>(f + 7 * ch) + stamp * 1e-7f; }));
        };
        push(480, 5000);
        ASSERT_TRUE(chained->IsInputFormatKnown()) << c.name;
        // The counting socket carries the input's channel count and reads from chained's input pin
        // 0. It is made only once the first buffer has made the input format known.
        CCountedPtr<CountingAudioSocket> counted(new CountingAudioSocket(
            CSoundTraits(6, static_cast<int32_t>(channels), 48000), chained, chained->GetInputPin(0)));
        chained->ReplaceChainOutput(
            CCountedPtr<CSoundPullSocket>(new CSoundConverterInputSocket(counted.Get(), 6, nullptr, 480)));
        struct Step
        {
            int pushFrames;
            int64_t pullFrames;
        };
        // The steps mix full periods, missing ones (no push), a short 100-frame period, and a
        // 960-frame push pulled as two 240-frame halves. The stamp advances 10 ms every step,
        // pushed or not, so the stream has gaps.
        const Step steps[] = {{480, 480}, {0, 480}, {0, 480}, {100, 480}, {960, 240}, {0, 240}, {0, 480}, {480, 480}};
        int64_t stamp = 5000;
        int index = 0;
        for (const Step& step : steps)
        {
            stamp += 10000;
            if (step.pushFrames > 0)
                push(step.pushFrames, stamp);
            std::shared_ptr<ZRAVAudioBuffer> direct;
            std::shared_ptr<ZRAVAudioBuffer> through;
            const ZRAVResult directResult = Pull(step.pullFrames, direct);
            const ZRAVResult throughResult = chained->PullAudioFrame(ZRAVTimestamp(0), &through, step.pullFrames, -1);
            const std::string where = std::string(c.name) + ", step " + std::to_string(index++);
            // Result, presence, stamp, duration and every sample must match between the two
            // converters.
            EXPECT_EQ(directResult, throughResult) << where;
            ASSERT_EQ(static_cast<bool>(direct), static_cast<bool>(through)) << where;
            if (!direct)
                continue;
            EXPECT_EQ(direct->GetTimestamp().GetUSeconds(), through->GetTimestamp().GetUSeconds()) << where;
            EXPECT_EQ(direct->GetDuration().GetUSeconds(), through->GetDuration().GetUSeconds()) << where;
            EXPECT_EQ(FloatsOf(direct), FloatsOf(through)) << where;
        }
        // Eight steps give eight reads, so each pull from chained, whatever its outcome, went
        // through the counting socket exactly once.
        EXPECT_EQ(counted->reads, static_cast<int>(std::size(steps))) << c.name;
        // chained is not the fixture's converter, so it is deinitialized here.
        chained->Deinit();
        converter->Deinit();
    }
}

} // namespace

namespace
{

TEST_F(AudioConverterTest, Int16StereoOutputFromAMonoInputCannotBeMixed)
{
    // The pull fails with ErrInvalidFormat and hands out nothing, matching the result MixChannels
    // gives for an Int16 output.
    Start(ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Int16), 0));
    converter->PushBuffer(0, FloatBuffer(48000, 1, 480, 1000, [](int, uint32_t) { return 0.5f; }));
    ASSERT_TRUE(converter->IsInputFormatKnown());
    std::shared_ptr<ZRAVAudioBuffer> out;
    EXPECT_EQ(Pull(480, out), ZRAVResult::ErrInvalidFormat);
    EXPECT_FALSE(out);
}

TEST_F(AudioConverterTest, A44100InputIsResampledTo48000)
{
    Start(Float(48000, 2));
    int64_t stamp = 1000;
    // Twenty 10 ms periods of 441 frames at 44.1 kHz, 200 ms in all, give more input than the ten
    // 480-frame pulls (100 ms) use.
    for (int i = 0; i < 20; ++i, stamp += 10000)
        converter->PushBuffer(0, FloatBuffer(44100, 2, 441, stamp, [](int, uint32_t) { return 0.25f; }));
    EXPECT_NE(converter->GetAdaptationFlags() & ZRAVAudioConverter::kConvertRate, 0);
    std::shared_ptr<ZRAVAudioBuffer> out;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Pull(480, out), ZRAVResult::Ok) << i;
    // Index 480 is the left sample of frame 240 in the tenth pull.
    const std::vector<float> samples = FloatsOf(out);
    ASSERT_EQ(samples.size(), 960u);
    // A constant stays that constant once the filter has filled.
    EXPECT_NEAR(samples[480], 0.25f, 1e-3);
    EXPECT_EQ(out->GetAudioFormat()->GetSampleRate(), 48000u);
}

// Periods of 10 ms pushed one at a time, each pulled at once at the output
// rate: a resampled pull needs no input from the period after its own (the
// filter's reach past an output's time is taken as a delay of the stream
// instead), and that delay is under a millisecond.
TEST_F(AudioConverterTest, AResampledPullNeedsOnlyThePeriodOfItsOwnTime)
{
    struct Case
    {
        uint32_t inputRate;
        uint32_t outputRate;
    };
    // Upsampling from 44.1 and 32 kHz, downsampling from 96 kHz, and 48 kHz down to 44.1 kHz.
    const Case cases[] = {{44100, 48000}, {32000, 48000}, {96000, 48000}, {48000, 44100}};
    ZRAVFilterConfiguration configuration;
    configuration.filterType = ZRAVFilterTypeAudioConverter;
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.inputRate) + " to " + std::to_string(c.outputRate);
        converter = std::make_shared<TestConverter>(configuration);
        Start(Float(c.outputRate, 2));
        // One period is a hundredth of a second, e.g. 441 input frames and 480 output frames for
        // 44.1 to 48 kHz.
        const int inputFrames = static_cast<int>(c.inputRate / 100);
        const int64_t outputFrames = c.outputRate / 100;
        std::vector<float> first;
        int64_t stamp = 1000;
        for (int period = 0; period < 10; ++period, stamp += 10000)
        {
            // An impulse on the stream's first frame.
            converter->PushBuffer(0, FloatBuffer(c.inputRate, 2, inputFrames, stamp,
                                                 [period](int f, uint32_t)
                                                 { return period == 0 && f == 0 ? 1.0f : 0.0f; }));
            std::shared_ptr<ZRAVAudioBuffer> out;
            // Each pull comes right after its own period's push, so Ok here shows that no later
            // input was needed.
            ASSERT_EQ(Pull(outputFrames, out), ZRAVResult::Ok) << name << ", period " << period;
            if (period == 0)
                first = FloatsOf(out);
        }
        ASSERT_EQ(first.size(), static_cast<size_t>(outputFrames * 2)) << name;
        // Finds the frame with the largest left sample in the first output period.
        size_t peak = 0;
        for (size_t f = 0; f < first.size() / 2; ++f)
            if (first[f * 2] > first[peak * 2])
                peak = f;
        EXPECT_GT(first[peak * 2], 0.25f) << name;
        // The impulse's peak must come out above 0.25 and within outputRate / 1000 frames, e.g. 48
        // frames at 48 kHz or 44 at 44.1 kHz.
        EXPECT_LT(peak, c.outputRate / 1000) << name;
        converter->Deinit();
    }
}

} // namespace
