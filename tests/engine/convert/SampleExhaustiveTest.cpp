// Every value of the 8- and 16-bit types through every converter, the
// same-type counts that pin the arithmetic down, and the vector kernels
// against the scalar rule.
#include "CSampleFunnel.h"
#include "SoundSampleType.h"
#include "support/FunnelTestUtil.h"
#include "support/SampleReference.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace FunnelTest;
namespace Ref = SampleReference;

namespace
{

// Every bit pattern of an n-byte type, n being 1 or 2.
Bytes AllValues(int n)
{
    const int total = 1 << (8 * n);
    Bytes in(static_cast<size_t>(total) * n);
    for (int v = 0; v < total; ++v)
    {
        for (int b = 0; b < n; ++b)
        {
            in[static_cast<size_t>(v) * n + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    return in;
}

TEST(SampleExhaustiveTest, EveryEightAndSixteenBitValueConvertsByTheRules)
{
    const int sources[] = {kSampleInt8,  kSampleUInt8,  kSampleSwapped8,  kSampleSwappedUnsigned8,
                           kSampleInt16, kSampleUInt16, kSampleSwapped16, kSampleSwappedUnsigned16};
    for (int src : sources)
    {
        const int sb = Ref::Bytes(src);
        const Bytes in = AllValues(sb);
        const size_t count = in.size() / sb;
        for (int dst = 1; dst <= 26; ++dst)
        {
            const int db = Ref::Bytes(dst);
            for (bool filtered : {false, true})
            {
                CCountedPtr<CSampleFunnel::Filter> filter;
                if (filtered)
                {
                    filter = new IdentityFilter();
                }
                const Bytes out = ConvertSamples(src, dst, in, sb, db, filter);
                Bytes expected(count * db);
                for (size_t i = 0; i < count; ++i)
                {
                    Ref::Convert(src, dst, in.data() + i * sb, expected.data() + i * db, db, filtered);
                }
                ASSERT_EQ(out, expected) << src << " to " << dst << (filtered ? " filtered" : "");
            }
        }
    }
}

// Same-type conversion is no copy: some values move one step, and how many
// depends on every constant and on the order of every operation.
TEST(SampleExhaustiveTest, SameTypeConversionChangesExactlyTheKnownValues)
{
    struct Case
    {
        int type;
        int changed;
    };
    const Case cases[] = {
        {kSampleInt8, 32},   {kSampleUInt8, 40},    {kSampleSwapped8, 32},   {kSampleSwappedUnsigned8, 40},
        {kSampleInt16, 160}, {kSampleUInt16, 5479}, {kSampleSwapped16, 160}, {kSampleSwappedUnsigned16, 5479}};
    for (const Case& c : cases)
    {
        const int n = Ref::Bytes(c.type);
        const Bytes in = AllValues(n);
        const Bytes out = ConvertSamples(c.type, c.type, in, n, n);
        int changed = 0;
        for (size_t i = 0; i < in.size(); i += n)
        {
            changed += std::memcmp(&in[i], &out[i], n) != 0;
        }
        EXPECT_EQ(changed, c.changed) << "type " << c.type;
    }
}

TEST(SampleExhaustiveTest, UnsignedTwentyFourBitSameTypeLowersTheKnownCount)
{
    for (int type : {kSampleUnsignedPacked24, kSampleSwappedUnsignedPacked24})
    {
        const int total = 1 << 24;
        Bytes in(static_cast<size_t>(total) * 3);
        for (int v = 0; v < total; ++v)
        {
            const Bytes b = L(v, 3);
            std::memcpy(&in[static_cast<size_t>(v) * 3], b.data(), 3);
        }
        const Bytes out = ConvertSamples(type, type, in, 3, 3);
        int lowered = 0;
        int other = 0;
        for (int v = 0; v < total; ++v)
        {
            const size_t at = static_cast<size_t>(v) * 3;
            // Byte order does not matter for "one lower": compare as numbers.
            auto value = [&](const Bytes& b)
            {
                return type == kSampleSwappedUnsignedPacked24 ? (b[at] << 16) | (b[at + 1] << 8) | b[at + 2]
                                                              : b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
            };
            const int before = value(in), after = value(out);
            lowered += after == before - 1;
            other += after != before && after != before - 1;
        }
        EXPECT_EQ(lowered, 1396759) << "type " << type;
        EXPECT_EQ(other, 0) << "type " << type;
    }
}

// The 16-bit to float kernel against the scalar rule, for every value and
// for every alignment of the block and its tail.
TEST(SampleExhaustiveTest, SixteenBitToFloatKernelMatchesTheScalarRule)
{
    for (int src : {kSampleInt16, kSampleSwapped16})
    {
        const Bytes in = AllValues(2);
        for (int offset = 0; offset < 9; ++offset)
        {
            const Bytes part(in.begin() + offset * 2, in.end() - offset * 2);
            const Bytes out = ConvertSamples(src, kSampleFloat, part, 2, 4);
            for (size_t i = 0; i < part.size() / 2; ++i)
            {
                uint8_t expected[4];
                Ref::Convert(src, kSampleFloat, &part[i * 2], expected, sizeof expected, false);
                ASSERT_EQ(std::memcmp(expected, &out[i * 4], 4), 0) << "sample " << i << " offset " << offset;
            }
        }
    }
}

// The quantizer's vector kernel against the scalar rule, over a sweep of
// float bit patterns that covers every exponent and all of -1..1 densely.
TEST(SampleExhaustiveTest, QuantizerKernelMatchesTheScalarRule)
{
    std::vector<float> in;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4093)
    {
        float f;
        const uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&f, &b, 4);
        in.push_back(f);
    }
    for (int i = -40000; i <= 40000; ++i)
    {
        in.push_back(static_cast<float>(i) / 32767.0f);
        in.push_back(std::nextafter(static_cast<float>(i) / 32767.0f, 2.0f));
    }
    in.resize(in.size() - in.size() % 2);
    for (int dst : {kSampleInt16, kSampleSwapped16})
    {
        auto funnel = Make(kSampleFloat, dst, {}, 2);
        std::vector<uint8_t> out(in.size() * 2);
        funnel->Convert(out.data(), in.data(), static_cast<int32_t>(in.size()));
        for (size_t i = 0; i < in.size(); ++i)
        {
            uint8_t expected[2];
            Ref::Convert(kSampleFloat, dst, reinterpret_cast<const uint8_t*>(&in[i]), expected, sizeof expected,
                         false);
            ASSERT_EQ(std::memcmp(expected, &out[i * 2], 2), 0) << "input " << in[i];
        }
    }
}

} // namespace
