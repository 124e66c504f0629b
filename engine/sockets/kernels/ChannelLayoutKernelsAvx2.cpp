// The channel-layout kernels of level 2 (AVX2 encoding of the 16-byte code).

#include "ChannelLayoutKernels.h"

#include "GainRampFormat.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChannelLayoutLoops.h"

namespace SoundKernelsAvx2
{
#include "ChannelLayoutKernelBodies.inc"
} // namespace SoundKernelsAvx2
