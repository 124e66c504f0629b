// Block handling of the funnels: counts, untouched bytes, filter order,
// in-place conversion, the strict-arithmetic guard.
#include "CSampleFunnel.h"
#include "SampleArithmetic.h"
#include "SoundSampleType.h"
#include "support/FunnelTestUtil.h"
#include "support/SampleReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FunnelTest;

namespace
{

// Both the library's own report and the test build's compiler macros must show strict arithmetic,
// since the expected bytes elsewhere hinge on signed zeros and exact IEEE results.
TEST(SampleArithmeticTest, BuildKeepsStrictIeeeArithmetic)
{
    EXPECT_TRUE(SampleArithmetic::IsStrictArithmetic());
#if defined(__FAST_MATH__) || defined(__NO_SIGNED_ZEROS__)
    ADD_FAILURE() << "the tests were built with fast-math options";
#endif
}

TEST(SampleArithmeticTest, TruncationGivesTheMinimumOutsideTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Truncation goes toward zero (-0.9 gives 0, 2147483647.9 gives 2147483647); values the type
    // cannot hold, NaN and both infinities give its minimum. -2147483648.9 yields INT32_MIN as a
    // true result, 2147483648.0 as the out-of-range one; 2^63 is one past the 64-bit maximum,
    // while -2^63 is exactly INT64_MIN.
    const struct
    {
        double v;
        int32_t t32;
        int64_t t64;
    } cases[] = {
        {0.0, 0, 0},
        {-0.9, 0, 0},
        {2147483647.9, 2147483647, 2147483647},
        {2147483648.0, INT32_MIN, 2147483648LL},
        {-2147483648.9, INT32_MIN, -2147483648LL},
        {-2147483649.0, INT32_MIN, -2147483649LL},
        {9223372036854775808.0, INT32_MIN, INT64_MIN},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN},
        {nan, INT32_MIN, INT64_MIN},
        {inf, INT32_MIN, INT64_MIN},
        {-inf, INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SampleArithmetic::TruncateToInt32(c.v), c.t32) << c.v;
        EXPECT_EQ(SampleArithmetic::TruncateToInt64(c.v), c.t64) << c.v;
    }
}

// Counts of 0 or below write nothing and call no filter; positive counts
// write exactly that many samples.
TEST(SampleFunnelTest, ConvertsExactlyCountSamples)
{
    // Sources of 1, 2, 3, 4 and 8 bytes meet destinations of 2, 3 and 4 bytes, one pair being a
    // plain byte swap when unfiltered.
    const int pairs[][2] = {{kSampleInt16, kSampleFloat},     {kSampleFloat, kSampleFloat},
                            {kSamplePacked24, kSampleFloat},  {kSampleInt8, kSampleSwappedUnsigned32},
                            {kSampleInt16, kSampleSwapped16}, {kSampleDouble, kSampleUnsignedPacked24}};
    for (const auto& pair : pairs)
    {
        const int sb = SampleReference::Bytes(pair[0]), db = SampleReference::Bytes(pair[1]);
        for (bool filtered : {false, true})
        {
            auto* identity = new IdentityFilter();
            CCountedPtr<CSampleFunnel::Filter> filter(identity);
            // One funnel meets every count in turn, so a zero or negative call must leave it fit
            // for the positive ones.
            auto funnel = Make(pair[0], pair[1], filtered ? filter : CCountedPtr<CSampleFunnel::Filter>());
            for (int count : {0, -1, -5, 1, 3, 5, 9, 17})
            {
                Bytes in(static_cast<size_t>(20) * sb, 0x11);
                // Output starts as 0xCD, so any changed byte past count samples shows a write
                // beyond the block.
                Bytes out(static_cast<size_t>(20) * db, 0xCD);
                identity->calls = 0;
                funnel->Convert(out.data(), in.data(), count);
                const int written = count > 0 ? count : 0;
                for (size_t i = static_cast<size_t>(written) * db; i < out.size(); ++i)
                {
                    ASSERT_EQ(out[i], 0xCD) << pair[0] << " to " << pair[1] << " count " << count;
                }
                if (written > 0)
                {
                    // The final byte of the last sample must have left 0xCD, proving that sample
                    // was written.
                    EXPECT_NE(out[static_cast<size_t>(written) * db - 1], 0xCD);
                }
                EXPECT_EQ(identity->calls, filtered ? written : 0);
            }
        }
    }
}

TEST(SampleFunnelTest, FilterSeesEverySampleInOrderOnItsScale)
{
    auto* recorder = new RecordingFilter();
    CCountedPtr<CSampleFunnel::Filter> filter(recorder);
    const Bytes in = H("00 80 FF 7F 00 00");
    // The little-endian input holds -32768, 32767 and 0; toward float the filter sees 32767 as
    // 32767/32768 = 0.999969482421875, but toward double as exactly 1.0.
    ConvertSamples(kSampleInt16, kSampleFloat, in, 2, 4, filter);
    ASSERT_EQ(recorder->seen.size(), 3u);
    EXPECT_EQ(recorder->seen[0], -1.0);
    EXPECT_EQ(recorder->seen[1], 0.999969482421875);
    EXPECT_EQ(recorder->seen[2], 0.0);
    recorder->seen.clear();
    ConvertSamples(kSampleInt16, kSampleDouble, in, 2, 8, filter);
    ASSERT_EQ(recorder->seen.size(), 3u);
    EXPECT_EQ(recorder->seen[1], 1.0);

    // Values beyond full scale reach the filter unchanged.
    recorder->seen.clear();
    ConvertSamples(kSampleFloat, kSampleInt8, OfFloat(3.5f), 4, 1, filter);
    EXPECT_EQ(recorder->seen.at(0), 3.5);
}

TEST(SampleFunnelTest, ByteExchangePairsUseTheShortScaleWithAFilter)
{
    CCountedPtr<CSampleFunnel::Filter> filter(new IdentityFilter());
    // Unfiltered, the pair only swaps bytes; filtered, -32768 comes out as 80 01, which is -32767
    // in swapped order.
    EXPECT_EQ(Hex(ConvertSamples(kSampleInt16, kSampleSwapped16, H("00 80"), 2, 2)), "80 00 ");
    EXPECT_EQ(Hex(ConvertSamples(kSampleInt16, kSampleSwapped16, H("00 80"), 2, 2, filter)), "80 01 ");
    EXPECT_EQ(Hex(ConvertSamples(kSampleSwapped16, kSampleInt16, H("80 00 12 34"), 2, 2)), "00 80 34 12 ");
    // The other direction matches: 80 00 becomes 01 80, -32767 in little-endian order.
    EXPECT_EQ(Hex(ConvertSamples(kSampleSwapped16, kSampleInt16, H("80 00"), 2, 2, filter)), "01 80 ");
}

// Same-size conversions run in place.
TEST(SampleFunnelTest, SameSizeConversionsRunInPlace)
{
    // Each pair keeps source and destination the same size, so one buffer can serve as both.
    const int pairs[][2] = {{kSampleFloat, kSampleFloat},          {kSampleFloat, kSampleInt32},
                            {kSampleInt16, kSampleSwapped16},      {kSampleSwapped16, kSampleInt16},
                            {kSampleInt16, kSampleUInt16},         {kSampleDouble, kSampleSwappedDouble},
                            {kSampleWide24, kSampleSwappedWide25}, {kSampleSwappedFloat, kSampleSwapped32}};
    for (const auto& pair : pairs)
    {
        const int n = SampleReference::Bytes(pair[0]);
        Bytes in;
        // 37 is not a multiple of 2, 4 or 8, so grouping the samples by any of those leaves a
        // remainder.
        for (int i = 0; i < 37 * n; ++i)
        {
            in.push_back(static_cast<uint8_t>(i * 37 + 11));
        }
        // Expected bytes come from separate buffers; the in-place run must reproduce them exactly.
        const Bytes expected = ConvertSamples(pair[0], pair[1], in, n, n);
        Bytes buffer = in;
        auto funnel = Make(pair[0], pair[1]);
        funnel->Convert(buffer.data(), buffer.data(), 37);
        EXPECT_EQ(buffer, expected) << pair[0] << " to " << pair[1];
    }
}

// Samples need no alignment.
TEST(SampleFunnelTest, UnalignedBuffersConvert)
{
    // One leading byte puts every 4-byte sample at an odd address; the expected result comes from
    // an aligned copy.
    Bytes in(1 + 4 * 9);
    for (size_t i = 0; i < in.size(); ++i)
    {
        in[i] = static_cast<uint8_t>(i * 29);
    }
    const Bytes aligned(in.begin() + 1, in.end());
    const Bytes expected = ConvertSamples(kSampleFloat, kSampleSwappedUnsigned32, aligned, 4, 4);
    Bytes out(1 + 4 * 9);
    auto funnel = Make(kSampleFloat, kSampleSwappedUnsigned32);
    // Both pointers are shifted by one, so reads and writes are misaligned together; out[0] is not
    // checked.
    funnel->Convert(out.data() + 1, in.data() + 1, 9);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), expected);
}

} // namespace
