// The mix kernels of level 3 (SSE2): eight samples a step in two four-lane
// halves, the last few one at a time.

#include "MixKernels.h"
#include "MixSampleSteps.h"

#include <emmintrin.h>

namespace SoundKernelsSse2
{
namespace
{
// product + sample with the product as the instruction's first operand, as
// the plain loop adds them: of two NaNs the sum keeps the product's. The
// compiler may swap the operands of the intrinsic; it keeps these.
inline __m128 AddToProduct(__m128 product, __m128 sample)
{
    asm("addps %1, %0" : "+x"(product) : "x"(sample));
    return product;
}
} // namespace

void CopyScaledFloats(float* scaled, const float* samples, int64_t count, float gain)
{
    const __m128 g = _mm_set1_ps(gain);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128 lo = _mm_loadu_ps(samples + i);
        const __m128 hi = _mm_loadu_ps(samples + i + 4);
        _mm_storeu_ps(scaled + i, _mm_mul_ps(lo, g));
        _mm_storeu_ps(scaled + i + 4, _mm_mul_ps(hi, g));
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
    const __m128 g = _mm_set1_ps(gain);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128 lo = _mm_mul_ps(_mm_loadu_ps(added + i), g);
        const __m128 hi = _mm_mul_ps(_mm_loadu_ps(added + i + 4), g);
        _mm_storeu_ps(mixed + i, AddToProduct(lo, _mm_loadu_ps(mixed + i)));
        _mm_storeu_ps(mixed + i + 4, AddToProduct(hi, _mm_loadu_ps(mixed + i + 4)));
    }
    for (; i < count; ++i)
        mixed[i] = mixstep::Added(mixstep::Scaled(added[i], gain), mixed[i]);
}

} // namespace SoundKernelsSse2
