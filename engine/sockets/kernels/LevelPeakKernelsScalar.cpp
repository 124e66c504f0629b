// The largest-magnitude search of level 0: the plain loop.

#include "LevelPeakKernels.h"

#include "LevelPeakLoop.h"

namespace SoundKernelsScalar
{

void LargestMagnitudes(const float* samples, int64_t frames, int32_t channels, float* largest)
{
    levelpeak::LargestMagnitudesLoop(samples, frames, channels, largest);
}

} // namespace SoundKernelsScalar
