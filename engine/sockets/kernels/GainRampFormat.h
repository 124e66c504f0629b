#pragma once

// Sample layouts the mixing kernels know, as the int32 codes their job
// records carry.

#include <cstdint>

enum class GainRampFormat : int32_t
{
    // 32-bit IEEE floats.
    Float32 = 1,
    // Signed 16-bit integers in native byte order; v stands for v x 2^-15.
    Int16 = 2,
    // Signed 16-bit integers with their two bytes exchanged in memory.
    Int16Swapped = 3,
};
