#include "MixKernels.h"

#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using kerneltest::RunnableLevels;
using kerneltest::SameBytes;
using kerneltest::ScopedKernelLevel;
using kerneltest::TestBuffer;

namespace
{

// What the samples of a case hold.
enum class MixFill
{
    Random,    // uniform in [-1, 1]
    Silence,   // +0 and -0
    FullScale, // +1 and -1
    Denormals, // subnormal values and values whose products underflow
    NonFinite, // NaNs of several payloads and infinities among signals
};

float MixFillValue(MixFill fill, std::mt19937& random, size_t i)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    switch (fill)
    {
    case MixFill::Silence:
        return i % 2 ? -0.0f : 0.0f;
    case MixFill::FullScale:
        return i % 3 ? 1.0f : -1.0f;
    case MixFill::Denormals:
    {
        const float tiny[] = {std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              3.0e-39f,
                              -1.0e-38f,
                              1.0e-30f};
        return tiny[random() % 6];
    }
    case MixFill::NonFinite:
    {
        const uint32_t r = static_cast<uint32_t>(random());
        if (r % 4 == 0)
        {
            // A quiet NaN with a payload of its own and either sign.
            const uint32_t bits = 0x7FC00000u | (r >> 10 & 0x3FFFFFu) | (r & 1u) << 31;
            float nan = 0.0f;
            std::memcpy(&nan, &bits, sizeof nan);
            return nan;
        }
        if (r % 4 == 1)
            return r & 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return uniform(random);
    }
    case MixFill::Random:
        break;
    }
    return uniform(random);
}

std::vector<float> MixSamples(MixFill fill, size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = MixFillValue(fill, random, i);
    return samples;
}

// Single-precision arithmetic with NaN operands as the processor does it:
// the first operand's NaN, quieted, else the second's. The compiler may
// order the operands of a plain a * b either way, so the reference states
// the order of the mixer's loops itself.
float Quiet(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits |= 0x00400000u;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

float Multiply(float first, float second)
{
    if (std::isnan(first))
        return Quiet(first);
    if (std::isnan(second))
        return Quiet(second);
    return first * second;
}

float Add(float first, float second)
{
    if (std::isnan(first))
        return Quiet(first);
    if (std::isnan(second))
        return Quiet(second);
    return first + second;
}

// The mixer's loops one sample at a time, as the bus has always computed
// them: the sample times the gain, then the product plus the bus sample.
void PlainScale(float* samples, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        samples[i] = Multiply(samples[i], gain);
}

void PlainAddScaled(float* mixed, const float* added, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        mixed[i] = Add(Multiply(added[i], gain), mixed[i]);
}

struct MixCase
{
    MixFill mixed;
    MixFill added;
    float gain;
};

// Sample counts that hit every vector body and tail: 253 frames of 1 and
// of 11 channels among them.
const int64_t kMixCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 253, 960, 253 * 11};

} // namespace

// Every level scales (in place and as it copies) and adds the bits of the
// plain loops, at any alignment and length, for ordinary, silent,
// full-scale, subnormal and non-finite samples (NaNs keep the payload the
// plain loop gives them).
TEST(MixKernels, EveryLevelGivesThePlainLoopsBits)
{
    const MixCase cases[] = {
        {MixFill::Random, MixFill::Random, 0.5f},
        {MixFill::Random, MixFill::Random, 0.3f},
        {MixFill::Random, MixFill::Random, 1.0f},
        {MixFill::Random, MixFill::Random, 0.0f},
        {MixFill::Silence, MixFill::Silence, 0.5f},
        {MixFill::FullScale, MixFill::FullScale, 1.0f},
        {MixFill::FullScale, MixFill::Random, 0.7f},
        {MixFill::Denormals, MixFill::Denormals, 0.5f},
        {MixFill::Random, MixFill::Denormals, 1.0e-10f},
        {MixFill::NonFinite, MixFill::Random, 0.5f},
        {MixFill::Random, MixFill::NonFinite, 0.5f},
        {MixFill::NonFinite, MixFill::NonFinite, 0.25f},
        {MixFill::NonFinite, MixFill::NonFinite, 0.0f},
        {MixFill::NonFinite, MixFill::NonFinite, std::numeric_limits<float>::quiet_NaN()},
        {MixFill::Random, MixFill::Random, -std::numeric_limits<float>::quiet_NaN()},
    };
    uint32_t seed = 1;
    for (const MixCase& c : cases)
    {
        for (const int64_t count : kMixCounts)
        {
            const std::vector<float> mixed = MixSamples(c.mixed, static_cast<size_t>(count), ++seed);
            const std::vector<float> added = MixSamples(c.added, static_cast<size_t>(count), ++seed);
            std::vector<float> scaled = mixed;
            PlainScale(scaled.data(), count, c.gain);
            std::vector<float> sum = mixed;
            PlainAddScaled(sum.data(), added.data(), count, c.gain);
            const size_t bytes = static_cast<size_t>(count) * sizeof(float);
            for (const int32_t level : RunnableLevels())
            {
                for (const size_t offset : {size_t{0}, size_t{4}, size_t{8}})
                {
                    const std::string where = "level " + std::to_string(level) + ", " + std::to_string(count) +
                                              " samples, offset " + std::to_string(offset) + ", gain " +
                                              std::to_string(c.gain);
                    ScopedKernelLevel scoped(level);
                    TestBuffer bus(bytes, offset);
                    if (bytes)
                        std::memcpy(bus.data(), mixed.data(), bytes);
                    MixScaleFloats(reinterpret_cast<float*>(bus.data()), count, c.gain);
                    ASSERT_TRUE(SameBytes(bus.data(), scaled.data(), bytes)) << "scale, " << where;
                    ASSERT_TRUE(bus.GuardIntact()) << where;
                    TestBuffer source(bytes, offset == 0 ? 4 : 0);
                    // The scaled copy: the bits of the copy scaled in place.
                    if (bytes)
                    {
                        std::memset(bus.data(), 0x5A, bytes);
                        std::memcpy(source.data(), mixed.data(), bytes);
                    }
                    MixCopyScaledFloats(reinterpret_cast<float*>(bus.data()),
                                        reinterpret_cast<const float*>(source.data()), count, c.gain);
                    ASSERT_TRUE(SameBytes(bus.data(), scaled.data(), bytes)) << "copy scaled, " << where;
                    ASSERT_TRUE(SameBytes(source.data(), mixed.data(), bytes)) << "copy source kept, " << where;
                    ASSERT_TRUE(bus.GuardIntact()) << where;
                    ASSERT_TRUE(source.GuardIntact()) << where;
                    if (bytes)
                    {
                        std::memcpy(bus.data(), mixed.data(), bytes);
                        std::memcpy(source.data(), added.data(), bytes);
                    }
                    MixAddScaledFloats(reinterpret_cast<float*>(bus.data()),
                                       reinterpret_cast<const float*>(source.data()), count, c.gain);
                    ASSERT_TRUE(SameBytes(bus.data(), sum.data(), bytes)) << "add, " << where;
                    ASSERT_TRUE(SameBytes(source.data(), added.data(), bytes)) << "source kept, " << where;
                    ASSERT_TRUE(bus.GuardIntact()) << where;
                }
            }
        }
    }
}

// A buffer added into itself doubles (with its gain) like the plain loop.
TEST(MixKernels, AddingABufferIntoItselfReadsEachSampleBeforeWritingIt)
{
    const std::vector<float> start = MixSamples(MixFill::Random, 253, 7);
    std::vector<float> expected = start;
    for (float& x : expected)
        x = x + 0.5f * x;
    for (const int32_t level : RunnableLevels())
    {
        ScopedKernelLevel scoped(level);
        std::vector<float> samples = start;
        MixAddScaledFloats(samples.data(), samples.data(), static_cast<int64_t>(samples.size()), 0.5f);
        EXPECT_EQ(std::memcmp(samples.data(), expected.data(), samples.size() * sizeof(float)), 0) << level;
    }
}
