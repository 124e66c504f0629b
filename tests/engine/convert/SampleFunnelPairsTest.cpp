// Every ordered pair of the 26 sample types: the factory, the reference
// rules, the identity filter and the byte-swapped twins.
#include "CSampleFunnel.h"
#include "SoundSampleType.h"
#include "ZERUFloatShortQuantizer.h"
#include "support/FunnelTestUtil.h"
#include "support/SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using namespace FunnelTest;
namespace Ref = SampleReference;

namespace
{

// Edge patterns plus pseudo-random ones, as whole samples of `code`.
Bytes SampleInputs(int code)
{
    // Each edge integer is laid out by L over n bytes; the list includes the signed and unsigned
    // limits of the 8-, 16-, 24- and 32-bit ranges, so every width meets its own extremes.
    const int n = Ref::Bytes(code);
    Bytes in;
    auto add = [&](const Bytes& b) { in.insert(in.end(), b.begin(), b.end()); };
    for (int64_t v : {0LL, 1LL, -1LL, 2LL, 33LL, -122LL, 127LL, -128LL, 255LL, 32767LL, -32768LL, 65535LL, 8388607LL,
                      -8388608LL, 16777215LL, -16777216LL, 2147483647LL, -2147483647LL - 1, 2097153LL})
    {
        add(L(v, n));
    }
    // Types of four bytes or more also get float bit patterns zero-padded to n bytes plus two
    // fixed 8-byte patterns; in an 8-byte type the float bits fill the first four bytes.
    if (n >= 4)
    {
        for (float f : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, -2.0f, 1e-40f, 3e38f})
        {
            Bytes b = OfFloat(f);
            b.resize(n, 0);
            add(b);
        }
        add(H("01 00 80 7F 00 00 00 00"));
        add(H("00 00 C0 FF 00 00 00 00"));
        in.resize(in.size() - (in.size() % n));
    }
    if (n == 8)
    {
        for (double d : {0.0, -0.0, 1.0, -1.0, 0.1, 1e10, -1e300, 2.5e-310})
        {
            add(OfDouble(d));
        }
    }
    // Seeding from the code gives each type different random bytes that repeat from run to run, as
    // mt19937 is deterministic for a given seed.
    std::mt19937 rng(static_cast<unsigned>(code) * 7919u);
    for (int i = 0; i < 200 * n; ++i)
    {
        in.push_back(static_cast<uint8_t>(rng()));
    }
    in.resize(in.size() - (in.size() % n));
    return in;
}

// Expected bytes, built one sample at a time from the scalar reference rules.
Bytes ReferenceOutput(int src, int dst, const Bytes& in, bool filtered)
{
    const int sb = Ref::Bytes(src), db = Ref::Bytes(dst);
    const size_t count = in.size() / sb;
    Bytes out(count * db);
    for (size_t i = 0; i < count; ++i)
    {
        Ref::Convert(src, dst, in.data() + i * sb, out.data() + i * db, db, filtered);
    }
    return out;
}

// Reverses every whole n-byte sample of a copy, moving bytes between a swapped type's order and
// its twin's; a trailing partial sample would be left alone.
Bytes Reverse(int code, Bytes b)
{
    const int n = Ref::Bytes(code);
    for (size_t i = 0; i + n <= b.size(); i += n)
    {
        std::reverse(b.begin() + i, b.begin() + i + n);
    }
    return b;
}

class SampleFunnelPairsTest : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(SampleFunnelPairsTest, CreatesTheConverterOfThePair)
{
    const int src = std::get<0>(GetParam()), dst = std::get<1>(GetParam());
    CCountedPtr<CSampleFunnel::Filter> filter(new IdentityFilter());
    {
        // The funnel lives only in this block, so the count after it shows the funnel gave back
        // its reference.
        auto funnel = Make(src, dst, filter, 2);
        ASSERT_NE(funnel, nullptr);
        EXPECT_EQ(filter->GetRefCount(), 2);
        auto* quantizer = dynamic_cast<ZERUFloatShortQuantizer*>(funnel.get());
        // Float to 16-bit or swapped 16-bit is the only pair expected as the quantizer class, and
        // it reports kSampleInt16 as its destination even for the swapped target.
        const bool expectQuantizer = src == kSampleFloat && (dst == kSampleInt16 || dst == kSampleSwapped16);
        EXPECT_EQ(quantizer != nullptr, expectQuantizer);
        EXPECT_EQ(funnel->GetSourceType(), src);
        EXPECT_EQ(funnel->GetDestinationType(), expectQuantizer ? kSampleInt16 : dst);
        EXPECT_EQ(funnel->GetFilter(), filter.Get());
    }
    EXPECT_EQ(filter->GetRefCount(), 1);
}

TEST_P(SampleFunnelPairsTest, MatchesTheReferenceRulesWithAndWithoutAFilter)
{
    const int src = std::get<0>(GetParam()), dst = std::get<1>(GetParam());
    const Bytes in = SampleInputs(src);
    const int sb = Ref::Bytes(src), db = Ref::Bytes(dst);
    const Bytes plain = ConvertSamples(src, dst, in, sb, db);
    EXPECT_EQ(plain, ReferenceOutput(src, dst, in, false));

    auto* identity = new IdentityFilter();
    CCountedPtr<CSampleFunnel::Filter> filter(identity);
    const Bytes filtered = ConvertSamples(src, dst, in, sb, db, filter);
    EXPECT_EQ(filtered, ReferenceOutput(src, dst, in, true));
    const bool quantizer = src == kSampleFloat && (dst == kSampleInt16 || dst == kSampleSwapped16);
    // The identity filter runs once per sample, except through the quantizer, which is expected
    // never to call it.
    EXPECT_EQ(identity->calls, quantizer ? 0 : static_cast<int>(in.size() / sb));
    // Special pairs are exempt because a filter may change them, as with the 16-bit byte exchange
    // that turns -32768 into -32767 only when filtered.
    if (!Ref::IsSpecialPair(src, dst))
    {
        EXPECT_EQ(filtered, plain) << "an identity filter changed the output";
    }
}

// A swapped type behaves as its twin with each sample's bytes reversed,
// except where its rules differ: the 16-bit short-scale pairs, the sign of
// zero through the swapped float, and the swapped 24- and 25-bit types
// other than the packed signed one.
bool FollowsItsTwin(int src, int dst)
{
    // A pair is checked only when one side is swapped, neither side is a differing code, and the
    // twins are not both short-scale; testing the twins makes a swapped short-scale code count the
    // same as its plain one.
    auto differs = [](int code) { return code == 16 || code == 22 || code == 23 || code == 26; };
    auto shortScale = [](int code) { return code == 2 || code == 14 || code == 6; };
    return (Ref::IsSwapped(src) || Ref::IsSwapped(dst)) && !differs(src) && !differs(dst) &&
           !(shortScale(Ref::Twin(src)) && shortScale(Ref::Twin(dst)));
}

void ExpectSameAsTwin(int src, int dst)
{
    const int twinSrc = Ref::Twin(src), twinDst = Ref::Twin(dst);
    Bytes in = SampleInputs(src);
    const int sb = Ref::Bytes(src), db = Ref::Bytes(dst);
    const bool zeroSign = src == kSampleSwappedFloat || dst == kSampleSwappedFloat;
    // Only a swapped source has its bytes reversed for the twin.
    Bytes twinIn = Ref::IsSwapped(src) ? Reverse(src, in) : in;
    if (zeroSign)
    {
        // The swapped float differs from float only in the sign of zero:
        // leave negative zeros out.
        Bytes keptIn, keptTwin;
        for (size_t i = 0; i < in.size(); i += sb)
        {
            const Bytes twinSample(twinIn.begin() + i, twinIn.begin() + i + sb);
            // The twin sample is decoded in native order; zero with its sign bit set picks out
            // negative zero and nothing else.
            const double d = Ref::Decode(twinSrc, twinSample.data());
            if (d == 0.0 && std::signbit(d))
            {
                continue;
            }
            keptIn.insert(keptIn.end(), in.begin() + i, in.begin() + i + sb);
            keptTwin.insert(keptTwin.end(), twinSample.begin(), twinSample.end());
        }
        in = keptIn;
        twinIn = keptTwin;
    }
    const Bytes out = ConvertSamples(src, dst, in, sb, db);
    Bytes twinOut = ConvertSamples(twinSrc, twinDst, twinIn, sb, db);
    if (Ref::IsSwapped(dst))
    {
        // The twin pair writes native order, so a swapped destination is reversed back before
        // comparing.
        twinOut = Reverse(dst, twinOut);
    }
    EXPECT_EQ(out, twinOut) << src << " to " << dst;
}

TEST(SampleFunnelTwinTest, SwappedTypesMatchTheirTwins)
{
    for (int src = 1; src <= 26; ++src)
    {
        for (int dst = 1; dst <= 26; ++dst)
        {
            if (FollowsItsTwin(src, dst))
            {
                ExpectSameAsTwin(src, dst);
            }
        }
    }
}

std::string PairName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    // Test names may hold only letters, digits and underscores, so each pair becomes a name such
    // as From3To17.
    return "From" + std::to_string(std::get<0>(info.param)) + "To" + std::to_string(std::get<1>(info.param));
}

// Range is half-open: both sides run from 1 to 26, 676 pairs in all.
INSTANTIATE_TEST_SUITE_P(AllPairs, SampleFunnelPairsTest,
                         ::testing::Combine(::testing::Range(1, 27), ::testing::Range(1, 27)), PairName);

TEST(SampleFunnelFactoryTest, InvalidCodesGiveNull)
{
    const int bad[] = {0, 27, 28, -1, -100, 1000};
    CCountedPtr<CSampleFunnel::Filter> filter(new IdentityFilter());
    for (int code : bad)
    {
        for (int other : {kSampleInt16, kSampleFloat, kSampleSwapped16})
        {
            EXPECT_EQ(Make(code, other, filter), nullptr) << code << " to " << other;
            EXPECT_EQ(Make(other, code, filter), nullptr) << other << " to " << code;
        }
    }
    // Failed calls keep no reference on the filter.
    EXPECT_EQ(filter->GetRefCount(), 1);
}

TEST(SampleFunnelFactoryTest, EachCallGivesANewFunnelWithItsOwnReference)
{
    CCountedPtr<CSampleFunnel::Filter> filter(new IdentityFilter());
    auto a = Make(kSampleInt16, kSampleFloat, filter);
    auto b = Make(kSampleInt16, kSampleFloat, filter);
    EXPECT_NE(a.get(), b.get());
    // Each funnel holds a reference of its own, so the count is the test's one plus two.
    EXPECT_EQ(filter->GetRefCount(), 3);
    a.reset();
    EXPECT_EQ(filter->GetRefCount(), 2);
    auto none = Make(kSampleInt16, kSampleFloat);
    EXPECT_EQ(none->GetFilter(), nullptr);
}

TEST(SampleFunnelFactoryTest, BytesPerSampleFollowsTheTable)
{
    // Codes 1 to 4 take 1 to 4 bytes, 7 and 19 take 8, 25 and 26 take 4, and anything outside
    // 1..26, down to INT32_MIN, gives 0.
    const std::pair<int, int> cases[] = {{1, 1},  {2, 2}, {3, 3},  {4, 4},  {7, 8},  {19, 8},       {25, 4},
                                         {26, 4}, {0, 0}, {27, 0}, {28, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(BytesPerSample(static_cast<SoundSampleType>(c.first)), c.second) << c.first;
    }
    // Each of codes 1 to 12 has the same size as the code twelve above it.
    for (int n = 1; n <= 12; ++n)
    {
        EXPECT_EQ(BytesPerSample(static_cast<SoundSampleType>(n)),
                  BytesPerSample(static_cast<SoundSampleType>(n + 12)));
    }
}

} // namespace
