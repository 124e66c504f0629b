#pragma once

#include <cstdint>

// The sample type codes (CSoundTraits) that the resamplers take and give:
// 16-bit integers in, 32-bit floats in and out.
inline constexpr uint32_t kResampleTypeInt16 = 2;
inline constexpr uint32_t kResampleTypeFloat = 6;
