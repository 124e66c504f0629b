// In-place filtering of buffers and the per-channel interleaved filter.
#include "CInterleavedFilter.h"
#include "CSampleFunnel.h"
#include "support/FunnelTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace FunnelTest;

namespace
{

// Casts the raw int so tests can pass codes outside the enum, and owns the funnel CreateFilter
// returns, so the funnel and its hold on the filter end with the unique_ptr.
std::unique_ptr<CSampleFunnel> MakeFilter(int type, const CCountedPtr<CSampleFunnel::Filter>& filter)
{
    const SoundSampleType t = static_cast<SoundSampleType>(type);
    return std::unique_ptr<CSampleFunnel>(CSampleFunnel::CreateFilter(t, filter));
}

TEST(CSampleFunnelFilterTest, CreatesFiltersForTheFiveTypesOnly)
{
    CCountedPtr<CSampleFunnel::Filter> filter(new IdentityFilter());
    // Codes -3 to 30 take in negative and unknown ones; each funnel dies at the end of its
    // iteration, so the count checked below is the test's reference plus that one funnel's.
    for (int type = -3; type <= 30; ++type)
    {
        const bool supported = type == 1 || type == 2 || type == 5 || type == 6 || type == 7;
        auto funnel = MakeFilter(type, filter);
        EXPECT_EQ(funnel != nullptr, supported) << type;
        if (funnel)
        {
            EXPECT_EQ(funnel->GetSourceType(), type);
            EXPECT_EQ(funnel->GetDestinationType(), type);
            EXPECT_EQ(filter->GetRefCount(), 2);
        }
        // Set against the negation, this requires the same five codes to give a funnel when no
        // filter is passed, and every other code to give null.
        EXPECT_NE(MakeFilter(type, {}) != nullptr, !supported);
    }
    EXPECT_EQ(filter->GetRefCount(), 1);
}

TEST(CSampleFunnelFilterTest, WithoutAFilterTheBufferIsUntouched)
{
    for (int type : {1, 2, 5, 6, 7})
    {
        // 64 bytes are exactly 8 samples of code 7, which the size table gives 8 bytes, and the
        // whole buffer must stay as it was.
        Bytes buffer(64);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            buffer[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        const Bytes before = buffer;
        // The filter funnel works in place on its first argument, so null serves as the source.
        MakeFilter(type, {})->Convert(buffer.data(), nullptr, 8);
        EXPECT_EQ(buffer, before);
    }
}

TEST(CSampleFunnelFilterTest, RewritesSamplesInPlaceThroughTheFilter)
{
    CCountedPtr<CSampleFunnel::Filter> identity(new IdentityFilter());
    CCountedPtr<CSampleFunnel::Filter> half(new RecordingFilter(0.5));

    // 8-bit: 33 and -122 move one step toward zero; the others stay.
    std::vector<int8_t> i8 = {33, -122, 127, -128, 0, 1, -1};
    MakeFilter(kSampleInt8, identity)->Convert(i8.data(), nullptr, 7);
    EXPECT_EQ(i8, (std::vector<int8_t>{32, -121, 127, -128, 0, 1, -1}));
    i8 = {127};
    // A filter built with 0.5 gives 63 from 127 here, and 16383 and -16384 from the 16-bit
    // extremes below; these are the bytes the encode rows for 0.5 and -0.5 expect in
    // SampleTraitsTest.
    MakeFilter(kSampleInt8, half)->Convert(i8.data(), nullptr, 1);
    EXPECT_EQ(i8[0], 63);

    std::vector<int16_t> i16 = {33, 32767, -32768};
    MakeFilter(kSampleInt16, identity)->Convert(i16.data(), nullptr, 3);
    EXPECT_EQ(i16, (std::vector<int16_t>{32, 32767, -32768}));
    i16 = {32767, -32768};
    MakeFilter(kSampleInt16, half)->Convert(i16.data(), nullptr, 2);
    EXPECT_EQ(i16, (std::vector<int16_t>{16383, -16384}));

    // Float comes back unchanged but for a quieted signalling NaN; double
    // bit for bit.
    Bytes f = H("01 00 80 7F 00 00 80 BF 00 00 00 80");
    MakeFilter(kSampleFloat, identity)->Convert(f.data(), nullptr, 3);
    EXPECT_EQ(Hex(f), "01 00 C0 7F 00 00 80 BF 00 00 00 80 ");
    Bytes d = H("01 00 00 00 00 00 F0 7F 00 00 00 00 00 00 00 80");
    const Bytes d0 = d;
    MakeFilter(kSampleDouble, identity)->Convert(d.data(), nullptr, 2);
    EXPECT_EQ(d, d0);

    // A count of 0 or less does nothing.
    i16 = {33};
    MakeFilter(kSampleInt16, identity)->Convert(i16.data(), nullptr, 0);
    MakeFilter(kSampleInt16, identity)->Convert(i16.data(), nullptr, -3);
    EXPECT_EQ(i16[0], 33);
}

// Hands the vector's size and storage to Create; the vector keeps its own references, which is why
// a channel counts two once Create succeeds.
CCountedPtr<CInterleavedFilter> Interleave(std::vector<CCountedPtr<CSampleFunnel::Filter>>& channels)
{
    return CCountedPtr<CInterleavedFilter>(
        CInterleavedFilter::Create(static_cast<int32_t>(channels.size()), channels.data()));
}

TEST(CInterleavedFilterTest, HandsSamplesToTheChannelsInTurnAcrossBlocks)
{
    // Raw pointers stay usable for reading the recorded samples after the vector takes ownership.
    auto* left = new RecordingFilter();
    auto* right = new RecordingFilter();
    std::vector<CCountedPtr<CSampleFunnel::Filter>> channels = {left, right};
    CCountedPtr<CInterleavedFilter> interleaved = Interleave(channels);
    ASSERT_TRUE(interleaved);
    EXPECT_EQ(left->GetRefCount(), 2);

    // The interleaved filter is itself a Filter and drives a double funnel here, whose channels
    // record the block values as given.
    CCountedPtr<CSampleFunnel::Filter> asFilter(interleaved);
    auto funnel = std::unique_ptr<CSampleFunnel>(CSampleFunnel::CreateFilter(kSampleDouble, asFilter));
    std::vector<double> block = {0.0, 1.0, 2.0};
    // The first block goes left, right, left; the second starts on the right, so 3.0 goes right
    // and 4.0 left.
    funnel->Convert(block.data(), nullptr, 3);
    block = {3.0, 4.0};
    funnel->Convert(block.data(), nullptr, 2);
    EXPECT_EQ(left->seen, (std::vector<double>{0.0, 2.0, 4.0}));
    EXPECT_EQ(right->seen, (std::vector<double>{1.0, 3.0}));
    // Five samples over two channels leave the next channel at 5 mod 2 = 1.
    EXPECT_EQ(interleaved->GetNextChannel(), 1);

    // Releasing the funnel and the other holders releases the channels.
    funnel.reset();
    asFilter.Release();
    interleaved.Release();
    EXPECT_EQ(left->GetRefCount(), 1);
    EXPECT_EQ(right->GetRefCount(), 1);
}

TEST(CInterleavedFilterTest, OneChannelGetsEverySample)
{
    auto* only = new RecordingFilter();
    std::vector<CCountedPtr<CSampleFunnel::Filter>> channels = {only};
    CCountedPtr<CInterleavedFilter> interleaved = Interleave(channels);
    for (double x : {0.1, 0.2, 0.3})
    {
        // Called directly, with no funnel; with one channel the index wraps to 0 after each
        // sample.
        interleaved->FilterSample(x);
    }
    EXPECT_EQ(only->seen.size(), 3u);
}

// A filter with no channel, or with an empty channel, could not filter a
// sample: it is refused when it is set up.
TEST(CInterleavedFilterTest, RefusesFewerThanOneChannelOrAnEmptyChannel)
{
    std::vector<CCountedPtr<CSampleFunnel::Filter>> channels = {new IdentityFilter(), new IdentityFilter()};
    // Counts of zero or below and a null array all give null.
    EXPECT_EQ(CInterleavedFilter::Create(0, channels.data()), nullptr);
    EXPECT_EQ(CInterleavedFilter::Create(-1, channels.data()), nullptr);
    EXPECT_EQ(CInterleavedFilter::Create(2, nullptr), nullptr);
    channels[1].Release();
    // An emptied slot fails a two-channel Create even though the first channel is usable.
    EXPECT_EQ(CInterleavedFilter::Create(2, channels.data()), nullptr);
    // The refused Create leaves no reference behind on the first channel.
    EXPECT_EQ(channels[0]->GetRefCount(), 1);
}

} // namespace
