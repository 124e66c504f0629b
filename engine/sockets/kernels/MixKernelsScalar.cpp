// The mix kernels of level 0: one sample at a time.

#include "MixKernels.h"
#include "MixSampleSteps.h"

namespace SoundKernelsScalar
{

void CopyScaledFloats(float* scaled, const float* samples, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        scaled[i] = mixstep::Scaled(samples[i], gain);
}

void ScaleFloats(float* samples, int64_t count, float gain)
{
    // Each step loads its samples before it stores them.
    CopyScaledFloats(samples, samples, count, gain);
}

void AddScaledFloats(float* mixed, const float* added, int64_t count, float gain)
{
    for (int64_t i = 0; i < count; ++i)
        mixed[i] = mixstep::Added(mixstep::Scaled(added[i], gain), mixed[i]);
}

} // namespace SoundKernelsScalar
