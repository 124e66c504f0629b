// The chunky sample-rate converter: chunk geometry, clamping, reads that
// cut chunks, and the placement of its output.

#include "CSampleRateConverter.h"
#include "CSampleRateConverterChunky.h"
#include "support/ResampleTestSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace resampletest;

namespace
{

// Wraps the chunky converter in a counted pointer; buffer bytes default to 0x400000.
CCountedPtr<CSampleRateConverterChunky> MakeChunky(CSoundPullSocket* source, int32_t L, int32_t M, int32_t N,
                                                   int32_t bufferBytes = 0x400000)
{
    return CCountedPtr<CSampleRateConverterChunky>(
        new CSampleRateConverterChunky(source, CResamplingFilterSpec(BlackmanWindow, L, M, N), bufferBytes, false));
}

TEST(SampleRateConverterChunky, ChunkGeometry)
{
    CCountedPtr<CFunctionSource> source16(new CFunctionSource(6, 2, 16000, Constant(0.0)));
    CCountedPtr<CSampleRateConverterChunky> up = MakeChunky(source16.Get(), 3, 1, 48);
    // 16000 Hz up by 3: chunks of 51 input frames, the smallest multiple of 3 above 49, give 51 ×
    // 3 = 153 output frames; rate 48000 and L × N = 3 × 48 = 144.
    EXPECT_EQ(up->GetChunkFrames(), 51);
    EXPECT_EQ(up->GetOutputChunkFrames(), 153);
    EXPECT_EQ(up->GetRate(), 48000);
    EXPECT_EQ(up->GetLN(), 144);
    // max(3, (0x400000 / 8) / 51) chunks.
    EXPECT_EQ(up->GetInputBuffer()->GetWindowChunks(), (0x400000 / 8) / 51);

    CCountedPtr<CFunctionSource> source44(new CFunctionSource(2, 1, 44100, Constant(0.0)));
    CCountedPtr<CSampleRateConverterChunky> mid = MakeChunky(source44.Get(), 160, 147, 48);
    EXPECT_EQ(mid->GetChunkFrames(), 23520);
    // The output chunk is 23520 × 160 / 147 = 25600 frames.
    EXPECT_EQ(mid->GetOutputChunkFrames(), 25600);
    EXPECT_EQ(mid->GetLM(), 23520);
    // The int16 source still yields float output, type 6.
    EXPECT_EQ(mid->GetSampleType(), 6u);

    // A known short length needs fewer chunks.
    CCountedPtr<CFunctionSource> shortSource(new CFunctionSource(6, 1, 16000, Constant(0.0), 60, true));
    CCountedPtr<CSampleRateConverterChunky> few = MakeChunky(shortSource.Get(), 3, 1, 48);
    // The 60 reported frames fit in 2 chunks of 51.
    EXPECT_EQ(few->GetInputBuffer()->GetWindowChunks(), 2);

    // 48000 -> 47999 would need chunks of 2.3e9 frames.
    CCountedPtr<CFunctionSource> source48(new CFunctionSource(6, 1, 48000, Constant(0.0)));
    // L × M = 47999 × 48000 frames per chunk; construction throws an int32_t instead.
    EXPECT_THROW(MakeChunky(source48.Get(), 47999, 48000, 48), int32_t);
}

TEST(SampleRateConverterChunky, OutputsAreClampedToFullScale)
{
    // A full-scale step: the filter overshoots, the converter clamps.
    CCountedPtr<CFunctionSource> source(
        new CFunctionSource(6, 1, 16000, [](int64_t p, int32_t) { return (p / 40) % 2 == 0 ? -1.0 : 1.0; }));
    // The source is a full-scale square wave switching sign every 40 frames.
    CCountedPtr<CSampleRateConverterChunky> chunky = MakeChunky(source.Get(), 3, 1, 48);
    // 1530 outputs are ten output chunks of 153.
    const std::vector<float> out = ReadFloats(*chunky, 0, 1530);
    ASSERT_EQ(out.size(), 1530u);
    bool reachedTop = false;
    for (float v : out)
    {
        ASSERT_LE(std::fabs(v), 1.0f);
        // Some output must reach exactly 1.0, so the overshoot is cut at full scale.
        reachedTop = reachedTop || v == 1.0f;
    }
    EXPECT_TRUE(reachedTop);
}

TEST(SampleRateConverterChunky, ReadsThatCutChunksMatchWholeChunks)
{
    const SampleFunction f = Sine(500.0, 16000.0, 0.7);
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 2, 16000, f));
    CCountedPtr<CSampleRateConverterChunky> chunky = MakeChunky(source.Get(), 3, 1, 48);
    // 306 frames are exactly two output chunks of 153.
    const std::vector<float> whole = ReadFloats(*chunky, 0, 306);
    // Frames 120..152 of chunk 0 and 0..66 of chunk 1.
    const std::vector<float> part = ReadFloats(*chunky, 120, 100);
    // 100 stereo frames give 200 samples.
    ASSERT_EQ(part.size(), 200u);
    for (size_t i = 0; i < part.size(); ++i)
    {
        // Exact equality: a read starting mid-chunk must give the same bits as the whole-chunk
        // read; frame 120 is sample 240 with two channels.
        EXPECT_EQ(part[i], whole[240 + i]) << i;
    }
}

TEST(SampleRateConverterChunky, OutputIsTheInputDelayedByHalfTheFilterAndOne)
{
    const SampleFunction f = Sine(200.0, 16000.0, 0.5);
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 1, 16000, f));
    // Mode 5 puts the chunky converter under the wrapper, which supplies the position the chunky
    // one requires.
    CCountedPtr<CSampleRateConverter> converter(
        new CSampleRateConverter(source.Get(), 48000, CSampleRateConverterOptions{0.2, 0x400000, 5, false}));
    const std::vector<float> out = ReadFloats(*converter, kPositionNone, 3000);
    ASSERT_EQ(out.size(), 3000u);
    // Output k carries the input at k / 3 - 25.
    for (int64_t k = 300; k < 3000; k += 7)
    {
        const double t = static_cast<double>(k) / 3.0 - 25.0;
        const double expected = 0.5 * std::sin(2.0 * 3.141592653589793 * 200.0 * t / 16000.0);
        ASSERT_NEAR(out[static_cast<size_t>(k)], expected, 2e-3) << k;
    }
    // A constant stays constant.
    CCountedPtr<CFunctionSource> one(new CFunctionSource(6, 2, 16000, Constant(1.0)));
    CCountedPtr<CSampleRateConverterChunky> chunky = MakeChunky(one.Get(), 3, 1, 48);
    // Read from 500, well away from the start.
    const std::vector<float> flat = ReadFloats(*chunky, 500, 400);
    for (float v : flat)
    {
        ASSERT_NEAR(v, 1.0f, 2e-6);
    }
}

TEST(SampleRateConverterChunky, AReadWithoutPositionIsRefused)
{
    CCountedPtr<CFunctionSource> source(new CFunctionSource(6, 1, 16000, Constant(0.0)));
    CCountedPtr<CSampleRateConverterChunky> chunky = MakeChunky(source.Get(), 3, 1, 48);
    int32_t status = 0;
    ReadFloats(*chunky, kPositionNone, 10, &status);
    // The chunky converter needs an explicit position; kPositionNone gives kSocketErrParameter.
    EXPECT_EQ(status, kSocketErrParameter);
}

} // namespace
