// The largest-magnitude search of level 2 (AVX2): sixteen samples a step in
// two eight-lane halves.

#include "LevelPeakKernels.h"

#include <immintrin.h>

#include <limits>

#include "LevelPeakLoop.h"

namespace SoundKernelsAvx2
{
namespace
{
// |x| per lane, 0 where x is not finite (NaN and infinity fail the
// comparison).
inline __m256 Magnitudes(__m256 x, __m256 absMask, __m256 limit)
{
    const __m256 a = _mm256_and_ps(x, absMask);
    return _mm256_and_ps(a, _mm256_cmp_ps(a, limit, _CMP_LE_OQ));
}
} // namespace

void LargestMagnitudes(const float* samples, int64_t frames, int32_t channels, float* largest)
{
    const int64_t count = frames * channels;
    if (!levelpeak::LinesUpWithLanes(channels) || count < 8)
    {
        levelpeak::LargestMagnitudesLoop(samples, frames, channels, largest);
        return;
    }
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(std::numeric_limits<float>::max());
    __m256 m0 = _mm256_setzero_ps();
    __m256 m1 = _mm256_setzero_ps();
    int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        m0 = _mm256_max_ps(m0, Magnitudes(_mm256_loadu_ps(samples + i), absMask, limit));
        m1 = _mm256_max_ps(m1, Magnitudes(_mm256_loadu_ps(samples + i + 8), absMask, limit));
    }
    if (i + 8 <= count)
    {
        m0 = _mm256_max_ps(m0, Magnitudes(_mm256_loadu_ps(samples + i), absMask, limit));
        i += 8;
    }
    if (i < count)
    {
        // The last eight samples start on a frame too (channels divides 8).
        m1 = _mm256_max_ps(m1, Magnitudes(_mm256_loadu_ps(samples + count - 8), absMask, limit));
    }
    const __m256 m8 = _mm256_max_ps(m0, m1);
    if (channels == 8)
    {
        _mm256_storeu_ps(largest, m8);
        return;
    }
    // Fold the lanes onto the channels.
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(m8), _mm256_extractf128_ps(m8, 1));
    if (channels < 4)
        m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    if (channels == 1)
        m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    float lanes[4];
    _mm_storeu_ps(lanes, m);
    for (int32_t c = 0; c < channels; ++c)
        largest[c] = lanes[c];
}

} // namespace SoundKernelsAvx2
