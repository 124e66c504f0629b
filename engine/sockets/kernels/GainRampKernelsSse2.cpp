// The gain-ramp kernels of level 3 (SSE2).

#include "GainRampKernels.h"

#include <emmintrin.h>

#include <cstdint>

#include "GainRampSteps.h"

namespace SoundKernelsSse2
{
#include "GainRampKernelBodies.inc"
} // namespace SoundKernelsSse2
