// The mix kernels of level 0: one sample at a time.

#include "MixKernels.h"

namespace SoundKernelsScalar
{

void ScaleFloats(float* samples, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        samples[i] = samples[i] * gain;
}

void AddScaledFloats(float* mixed, const float* added, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        mixed[i] = mixed[i] + gain * added[i];
}

} // namespace SoundKernelsScalar
