// The gain-ramp kernels of level 2: the 16-byte code of the SSE2 entries in AVX encoding.

#include "GainRampKernels.h"

#include <immintrin.h>

#include <cstdint>

#include "GainRampSteps.h"

namespace SoundKernelsAvx2
{
#include "GainRampKernelBodies.inc"
} // namespace SoundKernelsAvx2
