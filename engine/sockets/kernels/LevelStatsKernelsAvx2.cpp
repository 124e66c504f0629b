// The level-statistics kernels of level 2: the 16-byte code of the SSE2 entries in AVX encoding.

#include "LevelStatsKernels.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LevelStatsLanes.h"

namespace SoundKernelsAvx2
{
#include "LevelStatsKernelBodies.inc"
} // namespace SoundKernelsAvx2
