// The largest-magnitude search of level 3 (SSE2): eight samples a step in
// two four-lane halves.

#include "LevelPeakKernels.h"

#include <emmintrin.h>

#include <limits>

#include "LevelPeakLoop.h"

namespace SoundKernelsSse2
{
namespace
{
// |x| per lane, 0 where x is not finite (NaN and infinity fail the
// comparison).
inline __m128 Magnitudes(__m128 x, __m128 absMask, __m128 limit)
{
    const __m128 a = _mm_and_ps(x, absMask);
    return _mm_and_ps(a, _mm_cmple_ps(a, limit));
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
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 m0 = _mm_setzero_ps();
    __m128 m1 = _mm_setzero_ps();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        m0 = _mm_max_ps(m0, Magnitudes(_mm_loadu_ps(samples + i), absMask, limit));
        m1 = _mm_max_ps(m1, Magnitudes(_mm_loadu_ps(samples + i + 4), absMask, limit));
    }
    if (i < count)
    {
        // The last eight samples start on a frame too (channels divides 8).
        const float* last = samples + count - 8;
        m0 = _mm_max_ps(m0, Magnitudes(_mm_loadu_ps(last), absMask, limit));
        m1 = _mm_max_ps(m1, Magnitudes(_mm_loadu_ps(last + 4), absMask, limit));
    }
    if (channels == 8)
    {
        _mm_storeu_ps(largest, m0);
        _mm_storeu_ps(largest + 4, m1);
        return;
    }
    // Fold the lanes onto the channels.
    __m128 m = _mm_max_ps(m0, m1);
    if (channels < 4)
        m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    if (channels == 1)
        m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    float lanes[4];
    _mm_storeu_ps(lanes, m);
    for (int32_t c = 0; c < channels; ++c)
        largest[c] = lanes[c];
}

} // namespace SoundKernelsSse2
