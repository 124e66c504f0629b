#pragma once

// The plain loop of the largest-magnitude search, for the level 0 entry and
// for what the vector entries leave to it. Internal to the kernel files;
// each gets its own copy, compiled with its own instruction set.

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
namespace levelpeak
{

// |x|, or 0 when x is not a finite number.
inline float MagnitudeOf(float x)
{
    const float a = std::fabs(x);
    return a <= std::numeric_limits<float>::max() ? a : 0.0f;
}

inline void LargestMagnitudesLoop(const float* samples, int64_t frames, int32_t channels, float* largest)
{
    for (int32_t c = 0; c < channels; ++c)
        largest[c] = 0.0f;
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
        {
            const float a = MagnitudeOf(samples[f * channels + c]);
            largest[c] = a > largest[c] ? a : largest[c];
        }
}

inline bool LinesUpWithLanes(int32_t channels)
{
    return channels == 1 || channels == 2 || channels == 4 || channels == 8;
}

} // namespace levelpeak
} // namespace
