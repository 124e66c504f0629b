// The level-statistics kernels of level 3 (SSE2).

#include "LevelStatsKernels.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LevelStatsLanes.h"

namespace SoundKernelsSse2
{
#include "LevelStatsKernelBodies.inc"
} // namespace SoundKernelsSse2
