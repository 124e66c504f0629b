/*
 * Implements the shared resampling arithmetic: quality to taps, a rate pair to an L/M/N spec,
 * floor division on 128-bit products, and the mapping of an output frame to its input frame, phase
 * and input span. Apart from reading the processor feature word, every function depends only on
 * its arguments.
 */
#include "ResampleGeometry.h"

#include "SocketResults.h"
#include "ZonCpu.h"
#include "ZonResult.h"

#include <cmath>

int32_t ResamplingTapsFromQuality(double quality)
{
    // For quality 0.2 the product is -48; 7 + 48 = 55, which is masked down to 48.
    double product = quality * -240.0;
    if (std::isnan(product))
    {
        product = 0.0;
    }
    // Keep 7 - product inside int32 as well.
    constexpr double kLow = -2147483640.0;
    constexpr double kHigh = 2147483647.0;
    if (product < kLow)
    {
        product = kLow;
    }
    else if (product > kHigh)
    {
        product = kHigh;
    }
    const int32_t truncated = static_cast<int32_t>(product);
    const int64_t taps = (int64_t{7} - truncated) & ~int64_t{7};
    // A quality of 0 or below leaves 7 - truncated at 7 or less, which masks to 0 or a negative
    // value, so the floor of 8 applies.
    return taps < 8 ? 8 : static_cast<int32_t>(taps > INT32_MAX ? (INT32_MAX & ~7) : taps);
}

bool ResampleProcessorHasAvx2()
{
    return (g_ZonCpuInfo.features & ZON_CPU_AVX2) != 0;
}

CResamplingFilterSpec MakeResamplingSpec(int32_t inputRate, int32_t outputRate, double quality,
                                         WindowFunction window)
{
    if (inputRate <= 0 || outputRate <= 0)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
    // Reduces the ratio: 44100 to 48000 has gcd 300, giving L = 160 and M = 147.
    const int32_t g = GreatestCommonDivisor(inputRate, outputRate);
    return CResamplingFilterSpec(window, outputRate / g, inputRate / g, ResamplingTapsFromQuality(quality));
}

int64_t ResampleFloorDivide(__int128 a, int64_t b)
{
    __int128 q = a / b;
    // Division truncates toward zero, so one is subtracted when the remainder is non-zero and the
    // signs differ: -7 / 2 gives -3, corrected to -4.
    if ((a % b) != 0 && (a < 0) != (b < 0))
    {
        --q;
    }
    return static_cast<int64_t>(q);
}

ResamplePlace ResamplePlaceOf(int64_t output, const CResamplingFilterSpec& spec)
{
    const __int128 product = static_cast<__int128>(output) * spec.M;
    const int64_t frame = ResampleFloorDivide(product, spec.L);
    // Output 3 at M = 147 and L = 160 gives product 441, frame 2 and phase 441 - 320 = 121.
    const int32_t phase = static_cast<int32_t>(product - static_cast<__int128>(frame) * spec.L);
    return ResamplePlace{frame, phase};
}

int64_t ResampleWindowStart(int64_t output, const CResamplingFilterSpec& spec)
{
    return ResamplePlaceOf(output, spec).frame - (spec.N - 1) / 2;
}

int64_t ResampleInputSpan(int32_t phase, int64_t n, const CResamplingFilterSpec& spec)
{
    if (n <= 0)
    {
        return 0;
    }
    // The last output's offset from the first output's frame, in input frames, is (phase + (n - 1)
    // x M) / L; adding N covers that output's whole window.
    const __int128 reach = static_cast<__int128>(phase) + static_cast<__int128>(n - 1) * spec.M;
    return ResampleFloorDivide(reach, spec.L) + spec.N;
}

int32_t ResampleOutputRate(int32_t inputRate, const CResamplingFilterSpec& spec)
{
    if (spec.M <= 0)
    {
        return 0;
    }
    // 44100 x 160 = 7056000, and 7056000 / 147 = 48000.
    return static_cast<int32_t>(static_cast<int64_t>(inputRate) * spec.L / spec.M);
}
