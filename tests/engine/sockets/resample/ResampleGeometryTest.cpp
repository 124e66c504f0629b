// Filter length from quality, ratio factors and output placement of the
// sample-rate converters.

#include "CSampleRateConverterChunky.h"
#include "ResampleGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST(ResampleTapsFromQuality, RoundsUpToMultiplesOfEightWithAMinimumOfEight)
{
    struct Case
    {
        double quality;
        int32_t taps;
    };
    const Case cases[] = {{0.2, 48}, {0.5, 120}, {0.0, 8}, {0.01, 8}, {1.0, 240}, {0.21, 56}, {-3.0, 8}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ResamplingTapsFromQuality(c.quality), c.taps) << c.quality;
    }
}

// NaN and minus infinity fall to the minimum of eight; for 1e300 the test asks only for a positive
// multiple of eight, so the conversion to int32_t must not wrap to a negative or odd count.
TEST(ResampleTapsFromQuality, OutOfRangeQualitiesGiveATapCountWithoutOverflow)
{
    EXPECT_EQ(ResamplingTapsFromQuality(std::numeric_limits<double>::quiet_NaN()), 8);
    EXPECT_EQ(ResamplingTapsFromQuality(-std::numeric_limits<double>::infinity()), 8);
    const int32_t huge = ResamplingTapsFromQuality(1e300);
    EXPECT_GT(huge, 0);
    EXPECT_EQ(huge % 8, 0);
}

TEST(ResampleSpec, FactorsForCommonAndAwkwardRates)
{
    struct Case
    {
        int32_t in;
        int32_t out;
        int32_t L;
        int32_t M;
    };
    // L and M are the output and input rates divided by their greatest common divisor: 44100 and
    // 48000 share 300, giving 160 and 147; 44100 and 47999 share only 7, giving 6857 and 6300.
    const Case cases[] = {{44100, 48000, 160, 147}, {48000, 44100, 147, 160}, {48000, 47999, 47999, 48000},
                          {44100, 47999, 6857, 6300}, {8000, 192000, 24, 1},   {192000, 8000, 1, 24},
                          {48000, 48000, 1, 1}};
    for (const Case& c : cases)
    {
        const CResamplingFilterSpec spec = MakeResamplingSpec(c.in, c.out, 0.2, BlackmanWindow);
        EXPECT_EQ(spec.L, c.L) << c.in << "->" << c.out;
        EXPECT_EQ(spec.M, c.M) << c.in << "->" << c.out;
        // Quality 0.2 gives 48 taps whatever the ratio.
        EXPECT_EQ(spec.N, 48);
        // The output rate comes back exactly as in × L / M for each case.
        EXPECT_EQ(ResampleOutputRate(c.in, spec), c.out);
    }
}

TEST(ResampleSpec, NonPositiveRatesAreRefused)
{
    // A zero input rate and a negative output rate both throw an int32_t status.
    EXPECT_THROW(MakeResamplingSpec(0, 48000, 0.2, BlackmanWindow), int32_t);
    EXPECT_THROW(MakeResamplingSpec(48000, -1, 0.2, BlackmanWindow), int32_t);
}

TEST(ResamplePlace, OutputZeroIsCentredOnInputZero)
{
    const CResamplingFilterSpec spec(BlackmanWindow, 160, 147, 48);
    // Output 0 times M is 0, so it lands on input frame 0 with phase 0.
    const ResamplePlace place = ResamplePlaceOf(0, spec);
    EXPECT_EQ(place.frame, 0);
    EXPECT_EQ(place.phase, 0);
    // Taps -23 .. 24; the design puts the output at start + N/2 - 1.
    EXPECT_EQ(ResampleWindowStart(0, spec), -23);
    EXPECT_EQ(ResampleWindowStart(0, spec) + spec.N / 2 - 1, 0);
}

TEST(ResamplePlace, PhasesStayInsideTheTableForNegativeAndHugePositions)
{
    // 48000 -> 47999: k x M passes 32 bits after 44740 outputs.
    const CResamplingFilterSpec spec(BlackmanWindow, 47999, 48000, 48);
    // Negative positions check that the frame rounds down rather than toward zero, so the phase
    // stays non-negative; the large ones push k × M far past 32 bits.
    const int64_t positions[] = {-1, -47999, -48001, -1000000007, 44741, 1000000007, int64_t{1} << 40};
    for (int64_t k : positions)
    {
        const ResamplePlace place = ResamplePlaceOf(k, spec);
        EXPECT_GE(place.phase, 0) << k;
        EXPECT_LT(place.phase, spec.L) << k;
        // k x M = L x frame + phase exactly.
        EXPECT_EQ(static_cast<__int128>(k) * spec.M,
                  static_cast<__int128>(place.frame) * spec.L + place.phase)
            << k;
    }
    // For -1 at 160/147: -1 × 147 = -147 = 160 × (-1) + 13, so frame -1 and phase 13.
    EXPECT_EQ(ResamplePlaceOf(-1, CResamplingFilterSpec(BlackmanWindow, 160, 147, 48)).frame, -1);
    EXPECT_EQ(ResamplePlaceOf(-1, CResamplingFilterSpec(BlackmanWindow, 160, 147, 48)).phase, 13);
}

TEST(ResampleInputSpan, CountsTheInputFramesOfARunOfOutputs)
{
    // The span runs from the first output's window start to the last one's end: last frame minus
    // first frame plus N.
    const CResamplingFilterSpec up(BlackmanWindow, 3, 1, 8);
    EXPECT_EQ(ResampleInputSpan(0, 1, up), 8);
    // Phases 2 and 3 of L = 3 fall on frames 0 and 1, so the span is 1 + 8.
    EXPECT_EQ(ResampleInputSpan(2, 2, up), 9); // the second output steps one frame on
    // Phases 0, 1 and 2 all fall on frame 0, so three outputs need only the eight frames of one
    // window.
    EXPECT_EQ(ResampleInputSpan(0, 3, up), 8);
    EXPECT_EQ(ResampleInputSpan(0, 0, up), 0);
    const CResamplingFilterSpec down(BlackmanWindow, 1, 24, 48);
    // Downsampling by 24: the tenth output's frame is 9 × 24 = 216 frames on, plus 48 taps, 264
    // frames.
    EXPECT_EQ(ResampleInputSpan(0, 10, down), 9 * 24 + 48);
}

TEST(ResampleChunkyGeometry, ChunksAreMultiplesOfLTimesMAboveN)
{
    // A chunk is the smallest multiple of L × M above N + 1: with L × M = 3 and N + 1 = 49 that is
    // 51.
    EXPECT_EQ(ResampleChunkyChunkFrames(CResamplingFilterSpec(BlackmanWindow, 3, 1, 48)), 51);
    EXPECT_EQ(ResampleChunkyChunkFrames(CResamplingFilterSpec(BlackmanWindow, 160, 147, 48)), 23520);
    // N + 1 a multiple of L x M: the next multiple.
    EXPECT_EQ(ResampleChunkyChunkFrames(CResamplingFilterSpec(BlackmanWindow, 7, 7, 48)), 98);
    // 48000 -> 47999: L x M does not fit 32 bits.
    EXPECT_EQ(ResampleChunkyChunkFrames(CResamplingFilterSpec(BlackmanWindow, 47999, 48000, 48)),
              int64_t{47999} * 48000);
}

} // namespace
