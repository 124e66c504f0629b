/*
 * Checks the dot-product kernel rows against scalar models that reproduce each row's lane layout
 * and summation order, so results can be compared bit for bit. CheckRow draws random samples and
 * coefficients for several tap counts, rounds each count up to the row's block size, and evaluates
 * the model over that rounded count. It then runs RunDot at every runnable level; RunDot prefills
 * the sums and tapsDone with sentinels and calls the kernel returned by SelectSoundKernel. At
 * level 3 the double rows must report zero taps and leave the sums untouched.
 */
#include "DotProductKernels.h"

#include "SoundKernelTable.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using kerneltest::ProcessorRunsAvx2;
using kerneltest::RunnableLevels;

namespace
{

template <class S>
float Value(S x)
{
    // Every int16 value is exactly representable as a float.
    return static_cast<float>(x);
}

// The lane models of the rows: lane k of a W-lane row collects the taps
// (or frame samples) t with t mod W = k, in order.
template <class S>
std::vector<float> ModelMono(const S* x, const float* c, int32_t taps)
{
    // Eight partial sums are folded to four by adding lanes k and k+4; for x = 1..8 and unit
    // coefficients that gives {6, 8, 10, 12}.
    float a[8] = {};
    for (int32_t t = 0; t < taps; ++t)
    {
        const float p = Value(x[t]) * c[t];
        a[t % 8] += p;
    }
    return {a[0] + a[4], a[1] + a[5], a[2] + a[6], a[3] + a[7]};
}

template <class S>
std::vector<float> ModelStereo(const S* x, const float* c, int32_t frames)
{
    float a[8] = {};
    for (int32_t i = 0; i < 2 * frames; ++i)
    {
        // Left and right of frame i/2 share one coefficient. The fold gives, in order, the left of
        // even frames, the right of even frames, the left of odd frames and the right of odd
        // frames.
        const float p = Value(x[i]) * c[i / 2];
        a[i % 8] += p;
    }
    return {a[0] + a[4], a[1] + a[5], a[2] + a[6], a[3] + a[7]};
}

template <class S>
std::vector<double> ModelMonoDouble(const S* x, const double* c, int32_t taps)
{
    double d[4] = {};
    for (int32_t t = 0; t < taps; ++t)
    {
        // Products are taken in double, and the fold {d0 + d2, d1 + d3} separates even taps from
        // odd taps.
        const double p = static_cast<double>(Value(x[t])) * c[t];
        d[t % 4] += p;
    }
    return {d[0] + d[2], d[1] + d[3]};
}

template <class S>
std::vector<double> ModelStereoDouble(const S* x, const double* c, int32_t frames)
{
    double d[4] = {};
    for (int32_t f = 0; f < frames; ++f)
    {
        const double l = static_cast<double>(Value(x[2 * f])) * c[f];
        const double r = static_cast<double>(Value(x[2 * f + 1])) * c[f];
        // d0 and d1 hold the left and right of even frames, and d2 and d3 those of odd frames, so
        // the result is the left total followed by the right total.
        d[2 * (f % 2)] += l;
        d[2 * (f % 2) + 1] += r;
    }
    return {d[0] + d[2], d[1] + d[3]};
}

template <class S>
std::vector<S> RandomSamples(std::size_t count, std::mt19937& random)
{
    // One spare element, so the caller can start one element in and still have count values.
    std::vector<S> v(count + 1);
    for (S& s : v)
    {
        if constexpr (std::is_same<S, float>::value)
        {
            s = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        }
        else
        {
            // random() is truncated to the sample type, which covers the full int16 range.
            s = static_cast<S>(random());
        }
    }
    return v;
}

template <class T>
std::vector<T> RandomCoefficients(std::size_t count, std::mt19937& random)
{
    std::vector<T> v(count + 1);
    for (T& c : v)
    {
        // Coefficients are drawn from [-0.5, 0.5).
        c = std::uniform_real_distribution<T>(T(-0.5), T(0.5))(random);
    }
    return v;
}

// Runs row at level; sums prefilled with a sentinel.
template <class Sum>
std::vector<Sum> RunDot(SoundKernelRow row, int32_t level, const void* x, const void* c, int32_t taps, int32_t* done)
{
    // Sixteen bytes of sums, which is four floats or two doubles, prefilled with -99 so an
    // unwritten lane is visible; tapsDone starts at -5 for the same reason.
    alignas(16) Sum sums[16 / sizeof(Sum)] = {};
    constexpr int count = 16 / sizeof(Sum);
    for (int k = 0; k < count; ++k)
    {
        sums[k] = Sum(-99);
    }
    DotProductJob job = {sums, x, c, taps, -5};
    SelectSoundKernel(row, level)(&job);
    *done = job.tapsDone;
    return std::vector<Sum>(sums, sums + count);
}

template <class S, class T, class Sum, class Model>
void CheckRow(SoundKernelRow row, int32_t block, int32_t channels, bool doubleRow, Model model)
{
    std::mt19937 random(static_cast<uint32_t>(row) * 101u);
    for (int32_t taps : {1, 3, 4, 5, 8, 13, 16, 47, 120})
    {
        // Taps are rounded up to the block size: 13 taps in blocks of 8 become 16, and 5 in blocks
        // of 4 become 8. Both the data and the model cover this count, and done must equal it.
        const int32_t whole = (taps + block - 1) / block * block;
        const std::vector<S> samples = RandomSamples<S>(static_cast<std::size_t>(whole) * channels, random);
        const std::vector<T> coefficients = RandomCoefficients<T>(static_cast<std::size_t>(whole), random);
        // Both runs one element off their vector alignment.
        const S* x = samples.data() + 1;
        const T* c = coefficients.data() + 1;
        const std::vector<Sum> expected = model(x, c, whole);
        for (int32_t level : RunnableLevels())
        {
            SCOPED_TRACE("taps " + std::to_string(taps) + " level " + std::to_string(level));
            int32_t done = 0;
            const std::vector<Sum> sums = RunDot<Sum>(row, level, x, c, taps, &done);
            // At level 3 the double rows must report 0 taps and leave every sum at -99.
            if (doubleRow && level == 3)
            {
                EXPECT_EQ(done, 0);
                EXPECT_EQ(sums, std::vector<Sum>(sums.size(), Sum(-99)));
                continue;
            }
            EXPECT_EQ(done, whole);
            // memcmp over the 16 bytes requires bit-identical results, not merely close ones.
            EXPECT_EQ(std::memcmp(sums.data(), expected.data(), 16), 0);
        }
    }
}

} // namespace

TEST(DotProductKernels, FloatRowsMatchTheLaneModelBitForBitAtEveryLevel)
{
    CheckRow<float, float, float>(SoundKernelRow::DotFloatMono, 8, 1, false, ModelMono<float>);
    CheckRow<int16_t, float, float>(SoundKernelRow::DotInt16Mono, 8, 1, false, ModelMono<int16_t>);
    CheckRow<float, float, float>(SoundKernelRow::DotFloatStereo, 4, 2, false, ModelStereo<float>);
    CheckRow<int16_t, float, float>(SoundKernelRow::DotInt16Stereo, 4, 2, false, ModelStereo<int16_t>);
}

TEST(DotProductKernels, DoubleRowsMatchTheLaneModelAndTheirSse2EntriesReportNothing)
{
    CheckRow<float, double, double>(SoundKernelRow::DotFloatMonoDouble, 4, 1, true, ModelMonoDouble<float>);
    CheckRow<int16_t, double, double>(SoundKernelRow::DotInt16MonoDouble, 4, 1, true, ModelMonoDouble<int16_t>);
    CheckRow<float, double, double>(SoundKernelRow::DotFloatStereoDouble, 2, 2, true, ModelStereoDouble<float>);
    CheckRow<int16_t, double, double>(SoundKernelRow::DotInt16StereoDouble, 4, 2, true, ModelStereoDouble<int16_t>);
}

TEST(DotProductKernels, TapsRoundUpToWholeBlocksAndNoTapsGiveZeroSums)
{
    // Five taps wanted: a block of eight is used (the caller supplies them).
    const float x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float c[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int32_t level : RunnableLevels())
    {
        int32_t done = 0;
        // Five taps run as one block of eight, so the model's {1+5, 2+6, 3+7, 4+8} appears.
        EXPECT_EQ(RunDot<float>(SoundKernelRow::DotFloatMono, level, x, c, 5, &done),
                  (std::vector<float>{6, 8, 10, 12}));
        EXPECT_EQ(done, 8);
        for (int32_t taps : {0, -4})
        {
            // Zero or negative taps must replace the -99 sentinels with zero sums and report 0
            // done.
            EXPECT_EQ(RunDot<float>(SoundKernelRow::DotFloatStereo, level, x, c, taps, &done),
                      std::vector<float>(4, 0.0f));
            EXPECT_EQ(done, 0);
        }
    }
    // The stereo sums: left of frames 0 and 2, right of 0 and 2, then frames 1 and 3.
    const int16_t stereo[8] = {1, -1, 10, -10, 100, -100, 1000, -1000};
    int32_t done = 0;
    EXPECT_EQ(RunDot<float>(SoundKernelRow::DotInt16Stereo, 0, stereo, c, 4, &done),
              (std::vector<float>{101, -101, 1010, -1010}));
    // Level 2 runs only when ProcessorRunsAvx2 reports true.
    if (ProcessorRunsAvx2())
    {
        const double cd[4] = {1, 1, 1, 1};
        // Three taps round up to a block of 4, giving a left sum of 1+10+100+1000 and a right sum
        // that is its negative.
        EXPECT_EQ(RunDot<double>(SoundKernelRow::DotInt16StereoDouble, 2, stereo, cd, 3, &done),
                  (std::vector<double>{1111, -1111}));
        EXPECT_EQ(done, 4);
        EXPECT_EQ(RunDot<double>(SoundKernelRow::DotFloatMonoDouble, 2, x, cd, 0, &done), (std::vector<double>{0, 0}));
        EXPECT_EQ(done, 0);
    }
}
