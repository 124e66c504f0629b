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
namespace
{
// No vectors wider than 16 bytes here.
inline std::ptrdiff_t WideDeinterleaveBlocks(int32_t, int32_t, void**, const uint8_t*&, std::ptrdiff_t)
{
    // No frames are handled here, and the channel pointers and the source or destination reference
    // are left as they are.
    return 0;
}
inline std::ptrdiff_t WideInterleaveBlocks(int32_t, int32_t, uint8_t*&, const void**, std::ptrdiff_t)
{
    return 0;
}
// False here, where the pair helpers below have empty bodies and write nothing.
constexpr bool kWideGroupPairs = false;
inline void WideAverageFloatPair(const uint8_t*, uint8_t*) {}
inline void WideAverageInt16Pair(const uint8_t*, bool, uint8_t*) {}
inline void WideDuplicatePair(int32_t, const uint8_t*, uint8_t*, std::ptrdiff_t) {}
} // namespace

#include "ChannelLayoutKernelBodies.inc"
} // namespace SoundKernelsSse2
