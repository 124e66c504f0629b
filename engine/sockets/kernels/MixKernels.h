#pragma once

// The arithmetic of the PCM mixer's buses over contiguous floats: a master
// buffer scaled in place by its gain (or scaled as it is copied into the
// bus), an added slot's samples scaled by theirs and added into the bus.
// Every sample gets exactly one single-precision multiply (and one add), with
// the sample's own operands, so the vector entries give the bits of the plain
// loop on every processor: lanes are independent and nothing is contracted or
// reassociated. The operands also keep the plain loop's order (the sample
// times the gain, then the product plus the bus sample), which decides the
// payload of a NaN made from two NaNs. The vector encodings may put the gain
// first in a multiply, so a gain that is NaN takes the plain loop.
//
// Entries of one instruction set each: AVX2 (level 2),
// SSE2 (level 3) and the plain loops (level 0). The dispatch functions pick
// the entry for SoundKernelLevel. Any thread; buffers may have any
// alignment; count <= 0 does nothing. mixed and added are either the same
// buffer or do not overlap.

#include "SoundKernelTable.h"

#include <cmath>
#include <cstdint>

#define MIXORA_MIX_ENTRIES                                                                                             \
    /* samples[i] = samples[i] x gain */                                                                               \
    void ScaleFloats(float* samples, int64_t count, float gain);                                                       \
    /* scaled[i] = samples[i] x gain; the two are the same or do not overlap */                                        \
    void CopyScaledFloats(float* scaled, const float* samples, int64_t count, float gain);                             \
    /* mixed[i] = mixed[i] + gain x added[i] */                                                                        \
    void AddScaledFloats(float* mixed, const float* added, int64_t count, float gain);

namespace SoundKernelsAvx2
{
MIXORA_MIX_ENTRIES
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
MIXORA_MIX_ENTRIES
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
MIXORA_MIX_ENTRIES
} // namespace SoundKernelsScalar

#undef MIXORA_MIX_ENTRIES

inline void MixScaleFloats(float* samples, int64_t count, float gain)
{
    switch (std::isnan(gain) ? 0 : SoundKernelLevel)
    {
    case 2:
        SoundKernelsAvx2::ScaleFloats(samples, count, gain);
        break;
    case 0:
        SoundKernelsScalar::ScaleFloats(samples, count, gain);
        break;
    default:
        SoundKernelsSse2::ScaleFloats(samples, count, gain);
        break;
    }
}

inline void MixCopyScaledFloats(float* scaled, const float* samples, int64_t count, float gain)
{
    switch (std::isnan(gain) ? 0 : SoundKernelLevel)
    {
    case 2:
        SoundKernelsAvx2::CopyScaledFloats(scaled, samples, count, gain);
        break;
    case 0:
        SoundKernelsScalar::CopyScaledFloats(scaled, samples, count, gain);
        break;
    default:
        SoundKernelsSse2::CopyScaledFloats(scaled, samples, count, gain);
        break;
    }
}

inline void MixAddScaledFloats(float* mixed, const float* added, int64_t count, float gain)
{
    switch (std::isnan(gain) ? 0 : SoundKernelLevel)
    {
    case 2:
        SoundKernelsAvx2::AddScaledFloats(mixed, added, count, gain);
        break;
    case 0:
        SoundKernelsScalar::AddScaledFloats(mixed, added, count, gain);
        break;
    default:
        SoundKernelsSse2::AddScaledFloats(mixed, added, count, gain);
        break;
    }
}
