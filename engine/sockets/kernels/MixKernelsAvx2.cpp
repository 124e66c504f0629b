// The mix kernels of level 2 (AVX2, without FMA): sixteen samples a step in
// two eight-lane halves, then eight, the last few one at a time.

#include "MixKernels.h"
#include "MixSampleSteps.h"

#include <immintrin.h>

namespace SoundKernelsAvx2
{
namespace
{
// product + sample with the product as the instruction's first source, as
// the plain loop adds them: of two NaNs the sum keeps the product's. The
// compiler may swap the operands of the intrinsic; it keeps these. The
// sample may stay in memory: the VEX form takes any alignment.
inline __m256 AddToProduct(__m256 product, __m256 sample)
{
    __m256 sum;
    asm("vaddps %2, %1, %0" : "=x"(sum) : "x"(product), "xm"(sample));
    return sum;
}
} // namespace

void CopyScaledFloats(float* scaled, const float* samples, int64_t count, float gain)
{
    const __m256 g = _mm256_set1_ps(gain);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256 lo = _mm256_loadu_ps(samples + i);
        const __m256 hi = _mm256_loadu_ps(samples + i + 8);
        _mm256_storeu_ps(scaled + i, _mm256_mul_ps(lo, g));
        _mm256_storeu_ps(scaled + i + 8, _mm256_mul_ps(hi, g));
    }
    if (i + 8 <= count)
    {
        _mm256_storeu_ps(scaled + i, _mm256_mul_ps(_mm256_loadu_ps(samples + i), g));
        i += 8;
    }
    for (; i < count; ++i)
        scaled[i] = mixstep::Scaled(samples[i], gain);
}

void ScaleFloats(float* samples, int64_t count, float gain)
{
    // Each step loads its samples before it stores them.
    CopyScaledFloats(samples, samples, count, gain);
}

void AddScaledFloats(float* mixed, const float* added, int64_t count, float gain)
{
    const __m256 g = _mm256_set1_ps(gain);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256 lo = _mm256_mul_ps(_mm256_loadu_ps(added + i), g);
        const __m256 hi = _mm256_mul_ps(_mm256_loadu_ps(added + i + 8), g);
        _mm256_storeu_ps(mixed + i, AddToProduct(lo, _mm256_loadu_ps(mixed + i)));
        _mm256_storeu_ps(mixed + i + 8, AddToProduct(hi, _mm256_loadu_ps(mixed + i + 8)));
    }
    if (i + 8 <= count)
    {
        const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(added + i), g);
        _mm256_storeu_ps(mixed + i, AddToProduct(p, _mm256_loadu_ps(mixed + i)));
        i += 8;
    }
    for (; i < count; ++i)
        mixed[i] = mixstep::Added(mixstep::Scaled(added[i], gain), mixed[i]);
}

} // namespace SoundKernelsAvx2
