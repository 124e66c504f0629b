#pragma once

// The level processor's search for each channel's largest magnitude over a
// run of whole frames of interleaved floats. A sample that is not a finite
// number counts as 0. The largest of a set of magnitudes (all >= +0, none
// NaN once the non-finite ones are 0) does not depend on the order they are
// compared in, so every entry gives the bits of the plain loop.
//
// Entries of one instruction set each: AVX2 (level 2), SSE2 (level 3) and
// the plain loop (level 0); LargestFloatMagnitudes picks the entry for
// SoundKernelLevel. The vector entries take 1, 2, 4 and 8 channels, whose
// frames line up with the lanes (lane k is channel k mod channels), eight
// or sixteen samples a step; a run's last, partial step reloads the run's
// last eight samples, which only repeats magnitudes already compared. Other
// channel counts and runs shorter than eight samples go through the plain
// loop. Any thread; samples may have any alignment; channels 1..8.

#include "SoundKernelTable.h"

#include <cstdint>

#define MIXORA_LEVEL_PEAK_ENTRIES                                                                                      \
    /* largest[c], c < channels: the largest magnitude of channel c over */                                            \
    /* frames frames (0 for none) */                                                                                   \
    void LargestMagnitudes(const float* samples, int64_t frames, int32_t channels, float* largest);

namespace SoundKernelsAvx2
{
MIXORA_LEVEL_PEAK_ENTRIES
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
MIXORA_LEVEL_PEAK_ENTRIES
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
MIXORA_LEVEL_PEAK_ENTRIES
} // namespace SoundKernelsScalar

#undef MIXORA_LEVEL_PEAK_ENTRIES

inline void LargestFloatMagnitudes(const float* samples, int64_t frames, int32_t channels, float* largest)
{
    switch (SoundKernelLevel)
    {
    case 2:
        SoundKernelsAvx2::LargestMagnitudes(samples, frames, channels, largest);
        break;
    case 0:
        SoundKernelsScalar::LargestMagnitudes(samples, frames, channels, largest);
        break;
    default:
        SoundKernelsSse2::LargestMagnitudes(samples, frames, channels, largest);
        break;
    }
}
