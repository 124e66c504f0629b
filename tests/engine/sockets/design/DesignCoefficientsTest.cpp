/*
 * Checks DesignCoefficients, which fills an L × N table of resampling coefficients from a
 * CResamplingFilterSpec. The table has L phases of N taps each; every tap is a sinc weighted by
 * the spec's window, and every row is scaled to sum to one. The tests compare the result bit for
 * bit with a literal transcription of the formula, and check the centre tap, the cut-off and the
 * table's alignment. They also list specs that IsDesignable and DesignCoefficients must refuse.
 */
#include "DesignCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

template <class T>
void ExpectRowsSumToOne(const CResamplingFilterSpec& spec, double tolerance)
{
    TResamplingFilterCoefficients<T> table;
    DesignCoefficients(table, spec);
    // The table holds exactly L × N coefficients, starting on a 16-byte boundary.
    ASSERT_EQ(table.GetCoefficientCount(), static_cast<std::size_t>(spec.L) * spec.N);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.GetTable()) % 16, 0u);
    for (int32_t i = 0; i < spec.L; ++i)
    {
        double sum = 0.0;
        for (int32_t j = 0; j < spec.N; ++j)
        {
            sum += table.GetRow(i)[j];
        }
        ASSERT_NEAR(sum, 1.0, tolerance) << "phase " << i;
    }
}

// The raw coefficient in the order of operations the design is defined by.
double LiteralRaw(WindowFunction window, int32_t L, int32_t M, int32_t N, int32_t i, int32_t j)
{
    // c is the offset of the centre tap and e is the tap's distance from it. For L 147, N 48,
    // phase 0 and tap 23, c = 3528 and e = 147 × 24 - 3528 = 0.
    const int32_t c = L * (N / 2);
    const int32_t e = L * (j + 1) - c - i;
    const double pi = 3.141592653589793;
    const double cutoff = pi / std::max(L, M);
    return Sinc(e * cutoff) * window((e * pi) / (c + 1));
}

} // namespace

TEST(DesignCoefficients, EveryRowSumsToOne)
{
    const CResamplingFilterSpec specs[] = {
        {BlackmanWindow, 147, 160, 48}, {BlackmanWindow, 160, 147, 48}, {BlackmanWindow, 160, 147, 120},
        {HannWindow, 2, 1, 16},         {HammingWindow, 1, 3, 8},       {LanczosWindow, 5, 4, 32},
        {RectangularWindow, 3, 2, 24},
    };
    for (const CResamplingFilterSpec& spec : specs)
    {
        SCOPED_TRACE("L " + std::to_string(spec.L) + " M " + std::to_string(spec.M) + " N " + std::to_string(spec.N));
        // Rounding to float widens the allowed error from 1e-12 to 1e-5.
        ExpectRowsSumToOne<double>(spec, 1e-12);
        ExpectRowsSumToOne<float>(spec, 1e-5);
    }
}

TEST(DesignCoefficients, CentreTapOfPhaseZeroIsTheLargest)
{
    const CResamplingFilterSpec spec(BlackmanWindow, 147, 160, 48);
    // e = 0: Sinc(0) x BlackmanWindow(0), which is 1 within its last bit.
    EXPECT_DOUBLE_EQ(DesignRawCoefficient(spec, 0, 23), 1.0);
    EXPECT_EQ(DesignRawCoefficient(spec, 0, 23), BlackmanWindow(0.0));
    TResamplingFilterCoefficients<double> table;
    DesignCoefficients(table, spec);
    const double* row = table.GetRow(0);
    // The largest tap sits at index 23, where e is 0.
    EXPECT_EQ(std::max_element(row, row + 48) - row, 23);
    // Symmetric around the centre tap.
    for (int k = 1; k <= 23; ++k)
    {
        // Taps 23 ± k give e = ±147k and compare equal. Tap 47 has no partner within 48 taps, so k
        // stops at 23.
        EXPECT_EQ(row[23 - k], row[23 + k]) << k;
    }
}

TEST(DesignCoefficients, FollowsTheDefiningOrderOfOperations)
{
    const CResamplingFilterSpec specs[] = {{BlackmanWindow, 147, 160, 48},
                                           {BlackmanWindow, 160, 147, 120},
                                           {HannWindow, 1, 1, 8},
                                           {LanczosWindow, 7, 3, 16}};
    for (const CResamplingFilterSpec& spec : specs)
    {
        TResamplingFilterCoefficients<double> doubles;
        TResamplingFilterCoefficients<float> floats;
        DesignCoefficients(doubles, spec);
        DesignCoefficients(floats, spec);
        for (int32_t i = 0; i < spec.L; ++i)
        {
            double sum = 0.0;
            for (int32_t j = 0; j < spec.N; ++j)
            {
                const double raw = LiteralRaw(spec.window, spec.L, spec.M, spec.N, i, j);
                ASSERT_EQ(DesignRawCoefficient(spec, i, j), raw);
                sum += raw;
            }
            for (int32_t j = 0; j < spec.N; ++j)
            {
                // Each row is multiplied by the reciprocal of its sum rather than divided by it,
                // and the exact equality depends on that order. The float table holds the same
                // double value rounded to float.
                const double stored = LiteralRaw(spec.window, spec.L, spec.M, spec.N, i, j) * (1.0 / sum);
                ASSERT_EQ(doubles.GetRow(i)[j], stored) << i << " " << j;
                ASSERT_EQ(floats.GetRow(i)[j], static_cast<float>(stored)) << i << " " << j;
            }
        }
    }
}

TEST(DesignCoefficients, CutOffIsTheLowerNyquistFrequency)
{
    // Phase 0, tap N/2 (e = L): the sinc argument is L x pi / max(L, M).
    const CResamplingFilterSpec upsampling(RectangularWindow, 4, 3, 8);
    const CResamplingFilterSpec downsampling(RectangularWindow, 3, 4, 8);
    const CResamplingFilterSpec single(RectangularWindow, 1, 2, 8);
    // At phase 0 and tap 4 of 8 taps, e equals L. max(L, M) is 4 in both specs, so upsampling
    // gives Sinc(π) and downsampling gives Sinc(3π/4).
    EXPECT_EQ(DesignRawCoefficient(upsampling, 0, 4), Sinc(4 * (kResamplingPi / 4)));
    EXPECT_EQ(DesignRawCoefficient(downsampling, 0, 4), Sinc(3 * (kResamplingPi / 4)));
    TResamplingFilterCoefficients<float> one;
    DesignCoefficients(one, single);
    // An L of 1 gives a single row of 8 coefficients.
    EXPECT_EQ(one.GetCoefficientCount(), 8u);
}

TEST(DesignCoefficients, RefusesFiltersItCannotOrShouldNotDesign)
{
    const CResamplingFilterSpec refused[] = {
        {BlackmanWindow, 65537, 1, 8}, // too many phases
        {BlackmanWindow, 96000, 88201, 48},
        {BlackmanWindow, 0, 1, 8},  // the empty spec's L
        {BlackmanWindow, -1, 0, 0}, // the deleted spec
        {BlackmanWindow, 2, 0, 8},  // no decimation factor
        {BlackmanWindow, 2, 1, 12}, // taps not a multiple of 8
        {BlackmanWindow, 2, 1, 0},
        {BlackmanWindow, 65536, 1, 136}, // more than 2^23 coefficients
        {nullptr, 2, 1, 8},
    };
    for (const CResamplingFilterSpec& spec : refused)
    {
        const char* reason = nullptr;
        // Every refused spec here also reports a reason.
        EXPECT_FALSE(spec.IsDesignable(&reason)) << spec.L << " " << spec.N;
        EXPECT_NE(reason, nullptr);
        TResamplingFilterCoefficients<double> table;
        try
        {
            DesignCoefficients(table, spec);
            ADD_FAILURE() << "designed L " << spec.L << " N " << spec.N;
        }
        catch (int32_t status)
        {
            // Design refuses with kResamplingFilterErrParameter and leaves the table unallocated.
            EXPECT_EQ(status, kResamplingFilterErrParameter);
        }
        EXPECT_EQ(table.GetTable(), nullptr);
    }
    const char* reason = "unset";
    // 4096 × 256 = 1,048,576 and 47999 × 120 = 5,759,880 coefficients stay under 2^23, which 65536
    // × 136 = 8,912,896 passes. An accepted spec resets reason to null.
    EXPECT_TRUE(CResamplingFilterSpec(BlackmanWindow, 4096, 4095, 256).IsDesignable(&reason));
    EXPECT_EQ(reason, nullptr);
    EXPECT_TRUE(CResamplingFilterSpec(BlackmanWindow, 47999, 48000, 120).IsDesignable(&reason));
    EXPECT_EQ(reason, nullptr);
}
