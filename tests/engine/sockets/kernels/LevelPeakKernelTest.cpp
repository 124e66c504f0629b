/*
 * Checks LargestFloatMagnitudes, which finds the largest magnitude of each channel in interleaved
 * float samples, against PlainLargest, a sample-by-sample loop. PeakSamples builds the input from
 * a fill kind and a seed, and the test computes the expected peaks once. It then runs every
 * runnable level at three buffer offsets. Each run must give identical bytes for the reported
 * channels, leave the slots past them untouched and leave the samples unchanged.
 */
#include "LevelPeakKernels.h"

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

// The level processor's sample-by-sample rule: |x|, with non-finite
// samples as 0, and the peak raised only by a larger magnitude.
void PlainLargest(const float* samples, int64_t frames, int32_t channels, float* largest)
{
    // Peaks start at +0, so an empty run reports 0 for every channel.
    for (int32_t c = 0; c < channels; ++c)
        largest[c] = 0.0f;
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
        {
            float a = std::fabs(samples[f * channels + c]);
            // The test is negated so that NaN, which fails every comparison, joins both infinities
            // at 0.
            if (!(a <= std::numeric_limits<float>::max()))
                a = 0.0f;
            if (a > largest[c])
                largest[c] = a;
        }
}

enum class PeakFill
{
    Random,
    Silence,
    FullScale,
    Denormals,
    NonFinite,
    // One loud sample per channel at a chosen place, silence elsewhere: the
    // loudest sample sits in the body, the tail or the reloaded last step.
    Spike,
};

std::vector<float> PeakSamples(PeakFill fill, int64_t frames, int32_t channels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const size_t count = static_cast<size_t>(frames * channels);
    std::vector<float> samples(count, 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        switch (fill)
        {
        case PeakFill::Random:
            samples[i] = uniform(random);
            break;
        case PeakFill::Silence:
            // Samples 0, 3, 6 and so on are -0.0, and the rest are +0.0. fabs gives +0 either way,
            // and the byte comparison rejects a level that returns -0.
            samples[i] = i % 3 ? 0.0f : -0.0f;
            break;
        case PeakFill::FullScale:
            samples[i] = random() % 2 ? 1.0f : -1.0f;
            break;
        case PeakFill::Denormals:
        {
            // Each value is subnormal or -0.0, since 1.0e-38 lies below the smallest normal float.
            // A level that flushed subnormals to zero would report a different peak.
            const float tiny[] = {std::numeric_limits<float>::denorm_min(), -3.0e-39f, 1.0e-38f, -0.0f};
            samples[i] = tiny[random() % 4];
            break;
        }
        case PeakFill::NonFinite:
        {
            const uint32_t r = static_cast<uint32_t>(random());
            // One sample in five is NaN and one in five is infinity with its sign taken from bit
            // 3. The rest are finite and below 0.5 in magnitude.
            if (r % 5 == 0)
                samples[i] = std::numeric_limits<float>::quiet_NaN();
            else if (r % 5 == 1)
                samples[i] = r & 8 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            else
                samples[i] = uniform(random) * 0.5f;
            break;
        }
        case PeakFill::Spike:
            break;
        }
    }
    // count > 0 keeps frames nonzero for the modulo. Magnitudes 0.75 + 0.01c differ per channel
    // and signs alternate, so a channel mix-up shows.
    if (fill == PeakFill::Spike && count > 0)
        for (int32_t c = 0; c < channels; ++c)
        {
            const int64_t frame = static_cast<int64_t>(random() % static_cast<uint32_t>(frames));
            samples[static_cast<size_t>(frame * channels + c)] = c % 2 ? -0.75f - 0.01f * c : 0.75f + 0.01f * c;
        }
    return samples;
}

} // namespace

// Every level finds the plain loop's largest magnitude of each channel, bit
// for bit: all channel counts, runs of every length around the vector
// steps, any alignment, and silent, full-scale, subnormal, non-finite and
// single-spike samples.
TEST(LevelPeakKernels, EveryLevelFindsThePlainLoopsLargestMagnitudes)
{
    const PeakFill fills[] = {PeakFill::Random,    PeakFill::Silence,   PeakFill::FullScale,
                              PeakFill::Denormals, PeakFill::NonFinite, PeakFill::Spike};
    const int64_t frameCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 47, 48, 49, 253, 480};
    uint32_t seed = 3;
    for (const PeakFill fill : fills)
        for (int32_t channels = 1; channels <= 8; ++channels)
            for (const int64_t frames : frameCounts)
            {
                // The pre-incremented seed gives each fill, channel count and frame count its own
                // data.
                const std::vector<float> samples = PeakSamples(fill, frames, channels, ++seed);
                float expected[8];
                PlainLargest(samples.data(), frames, channels, expected);
                const size_t bytes = samples.size() * sizeof(float);
                for (const int32_t level : RunnableLevels())
                    for (const size_t offset : {size_t{0}, size_t{4}, size_t{12}})
                    {
                        ScopedKernelLevel scoped(level);
                        TestBuffer buffer(bytes, offset);
                        if (bytes)
                            std::memcpy(buffer.data(), samples.data(), bytes);
                        float largest[8];
                        for (float& x : largest)
                            x = -1.0f;
                        LargestFloatMagnitudes(reinterpret_cast<const float*>(buffer.data()), frames, channels,
                                               largest);
                        ASSERT_EQ(std::memcmp(largest, expected, static_cast<size_t>(channels) * sizeof(float)), 0)
                            << "level " << level << ", fill " << static_cast<int>(fill) << ", " << channels
                            << " channels, " << frames << " frames, offset " << offset;
                        for (int32_t c = channels; c < 8; ++c)
                            ASSERT_EQ(largest[c], -1.0f) << "wrote past channel " << channels - 1;
                        ASSERT_TRUE(SameBytes(buffer.data(), samples.data(), bytes)) << "samples changed";
                    }
            }
}
