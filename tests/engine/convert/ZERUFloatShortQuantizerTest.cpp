/*
 * Tests the float to 16-bit quantizer built by Make: clamping, truncation, byte order, guard
 * bytes, whole-frame checks and filter ownership. Each test makes a funnel from float to native or
 * swapped 16-bit samples, calls Convert with a sample count, then checks the output bytes or the
 * thrown int code. Buffers are pre-filled with 77 or 0xCD, so any byte Convert should not touch
 * shows up if it changes.
 */
#include "ZERUFloatShortQuantizer.h"

#include "support/FunnelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace FunnelTest;

namespace
{

// Uses one channel and no filter; out is sized to in, giving one int16 per float.
std::vector<int16_t> Quantize(const std::vector<float>& in, bool swap = false)
{
    auto funnel = Make(kSampleFloat, swap ? kSampleSwapped16 : kSampleInt16, {}, 1);
    std::vector<int16_t> out(in.size());
    funnel->Convert(out.data(), in.data(), static_cast<int32_t>(in.size()));
    return out;
}

TEST(ZERUFloatShortQuantizerTest, ClampsAtFullScaleAndTruncatesInside)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Inputs at or beyond ±1 clamp unevenly to 32767 and -32768. Inputs inside scale by 32767 and
    // truncate toward zero: 0.5 gives 16383.5, which becomes 16383. NaN, -0 and tiny values give
    // 0.
    const struct
    {
        float in;
        int16_t out;
    } cases[] = {
        {1.0f, 32767},
        {2.0f, 32767},
        {inf, 32767},
        {-1.0f, -32768},
        {-3.0f, -32768},
        {-inf, -32768},
        {0.5f, 16383},
        {-0.5f, -16383},
        {std::nextafter(1.0f, 0.0f), 32766},
        {std::nextafter(-1.0f, 0.0f), -32766},
        {0.00001f, 0},
        {-0.00001f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-0.0f, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Quantize({c.in})[0], c.out) << c.in;
    }
}

TEST(ZERUFloatShortQuantizerTest, SwappedVariantStoresHighByteFirst)
{
    // Native order puts the low byte first: 32767 is 0x7FFF, stored as FF 7F, and -32768 is
    // 0x8000, stored as 00 80.
    auto out = Quantize({1.0f, -1.0f}, false);
    EXPECT_EQ(Hex(Bytes(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(out.data()) + 4)),
              "FF 7F 00 80 ");
    out = Quantize({1.0f, -1.0f}, true);
    EXPECT_EQ(Hex(Bytes(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(out.data()) + 4)),
              "7F FF 80 00 ");
}

TEST(ZERUFloatShortQuantizerTest, SwappedVariantWritesOnlyItsOwnSamples)
{
    // Output starts two bytes in, so two 0xCD guard bytes sit on each side of the samples for
    // every count.
    for (int count : {1, 7, 8, 9, 17})
    {
        std::vector<float> in(static_cast<size_t>(count), 0.25f);
        in.back() = 1.0f;
        std::vector<uint8_t> out(static_cast<size_t>(count) * 2 + 4, 0xCD);
        auto funnel = Make(kSampleFloat, kSampleSwapped16, {}, 1);
        funnel->Convert(out.data() + 2, in.data(), count);
        EXPECT_EQ(out[0], 0xCD);
        EXPECT_EQ(out[1], 0xCD);
        // With count 1 the only sample is the 1.0 one, so the first byte is 7F.
        EXPECT_EQ(out[2], count > 1 ? 0x1F : 0x7F); // 0.25 -> 8191 = 1F FF
        EXPECT_EQ(out[static_cast<size_t>(count) * 2], 0x7F);
        EXPECT_EQ(out[static_cast<size_t>(count) * 2 + 1], 0xFF);
        EXPECT_EQ(out[static_cast<size_t>(count) * 2 + 2], 0xCD);
    }
}

TEST(ZERUFloatShortQuantizerTest, PartialFramesThrowAndWriteNothing)
{
    auto funnel = Make(kSampleFloat, kSampleInt16, {}, 2);
    const std::vector<float> in(6, 0.5f);
    std::vector<int16_t> out(6, 77);
    funnel->Convert(out.data(), in.data(), 6);
    EXPECT_EQ(out, std::vector<int16_t>(6, 16383));
    std::fill(out.begin(), out.end(), 77);
    try
    {
        // Five samples over two channels is not a whole frame, so Convert must throw -50 before
        // writing anything.
        funnel->Convert(out.data(), in.data(), 5);
        ADD_FAILURE() << "no exception";
    }
    catch (int code)
    {
        EXPECT_EQ(code, -50);
    }
    EXPECT_EQ(out, std::vector<int16_t>(6, 77));
    // A zero count is a whole number of frames: it must not throw and writes nothing.
    funnel->Convert(out.data(), in.data(), 0);
    EXPECT_EQ(out, std::vector<int16_t>(6, 77));
    // Still usable after the failure.
    funnel->Convert(out.data(), in.data(), 2);
    EXPECT_EQ(out[0], 16383);
}

// A channel count below 1 cannot describe a frame: the quantizer refuses
// every block instead of dividing by zero.
TEST(ZERUFloatShortQuantizerTest, ChannelCountBelowOneIsRefused)
{
    for (int channels : {0, -1, -2})
    {
        auto funnel = Make(kSampleFloat, kSampleInt16, {}, channels);
        ASSERT_NE(funnel, nullptr);
        const std::vector<float> in(4, 0.5f);
        std::vector<int16_t> out(4, 77);
        // With no valid channel count, every block is refused, even 0 and INT32_MIN.
        for (int count : {4, 0, INT32_MIN})
        {
            EXPECT_THROW(funnel->Convert(out.data(), in.data(), count), int) << channels << " " << count;
        }
        EXPECT_EQ(out, std::vector<int16_t>(4, 77));
    }
}

TEST(ZERUFloatShortQuantizerTest, HoldsButNeverCallsItsFilter)
{
    auto* recorder = new RecordingFilter(0.0);
    CCountedPtr<CSampleFunnel::Filter> filter(recorder);
    for (int dst : {kSampleInt16, kSampleSwapped16})
    {
        auto funnel = Make(kSampleFloat, dst, filter, 1);
        auto* quantizer = dynamic_cast<ZERUFloatShortQuantizer*>(funnel.get());
        ASSERT_NE(quantizer, nullptr);
        EXPECT_EQ(quantizer->GetSwapBytes(), dst == kSampleSwapped16);
        EXPECT_EQ(quantizer->GetChannelCount(), 1);
        // The count is two, one held by the test and one by the funnel; it falls back to 1 once
        // the funnel is destroyed.
        EXPECT_EQ(filter->GetRefCount(), 2);
        const float in = 0.5f;
        int16_t out = 0;
        funnel->Convert(&out, &in, 1);
        // The filter's gain of 0 would zero the output if it were called; seen must stay empty.
        EXPECT_TRUE(recorder->seen.empty());
    }
    EXPECT_EQ(filter->GetRefCount(), 1);
}

} // namespace
