// The channel-layout kernels of level 3 (SSE2).

#include "ChannelLayoutKernels.h"

#include "GainRampFormat.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChannelLayoutLoops.h"

namespace SoundKernelsSse2
{
#include "ChannelLayoutKernelBodies.inc"
} // namespace SoundKernelsSse2
