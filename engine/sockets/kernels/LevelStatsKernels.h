#pragma once

// Job record and entries of the level-statistics kernels (rows 4 to 9).
// No dispatcher of the system asks for these rows; they sit in the kernel
// table for callers that want one pass of peak, energy and clip counts over
// a block.
//
// A row is 8 consecutive samples (32 bytes of floats or
// 16 bytes of int16); row r starts at rows + r x rowStride, and block b is
// rows b x rowsPerBlock .. (b + 1) x rowsPerBlock - 1. Position k of a row
// is lane k. Per lane the kernel keeps the peak magnitude (float) or the
// minimum and maximum (int16), the single-precision sum of squares and a
// 16-bit clip counter reset per block. Channels are separated only when the
// lanes are folded at the end (and the counters at the end of each block):
//
//   channels 1: ((V0 + V4) + (V2 + V6)) + ((V1 + V5) + (V3 + V7))
//   channels 2: (Vc + Vc+4) + (Vc+2 + Vc+6)
//   channels 3: Vc + Vc+3
//   channels 4: Vc + Vc+4
//   other:      Vc
//
// ("+" is the larger for peaks and maxima, the smaller for minima). For 1
// to 4 channels the other elements hold partial folds that belong to no
// channel; in the float results (peak of the float rows, sumSquares)
// elements 4 to 7 are the unfolded lanes 4 to 7. The kernels check nothing:
// the caller keeps a block's clip count per channel within 16 bits and
// passes blocks and rowsPerBlock >= 0. Rows may have any alignment.

#include <cstdint>

struct alignas(16) LevelStatsJob
{
    // Peak magnitude per channel: float rows |x|, int16 rows the larger of
    // max x / 32767 and min x / -32768 (elements below channels only).
    float peak[8];
    // Sum of squares per channel; int16 rows scaled by 2^-30 (1 + 2^-21).
    float sumSquares[8];
    // Largest clipped-sample count of one block, per channel.
    int16_t clipCountMax[8];
    // Clipped samples over all blocks (wrapping 16-bit sums).
    int16_t clipCount[8];
    const void* rows;
    // Written: rows + blocks x rowsPerBlock x rowStride (rows when
    // rowsPerBlock < 1).
    const void* rowsEnd;
    int32_t channels;
    int32_t blocks;
    int32_t rowsPerBlock;
    // Bytes from one row to the next; may be negative.
    int32_t rowStride;
};

// 2^-30 x (1 + 2^-21): the scale of the int16 rows' sums of squares.
constexpr float kLevelStatsInt16SquareScale = 0x1.000008p-30f;

// The entries of one level each: AVX2 encoding of the 128-bit code (level
// 2), SSE2 (level 3) and plain loops in the same lane order (level 0); all
// three give the same bits. Each takes a LevelStatsJob* and returns 0.
#define MIXORA_LEVEL_STATS_ENTRIES                                                                                     \
    int64_t MeasureLevelsFloat(void* job);                                                                             \
    int64_t MeasureLevelsFloatUnaligned(void* job);                                                                    \
    int64_t MeasureLevelsInt16(void* job);                                                                             \
    int64_t MeasureLevelsInt16Swapped(void* job);                                                                      \
    int64_t MeasureLevelsInt16Unaligned(void* job);                                                                    \
    int64_t MeasureLevelsInt16SwappedUnaligned(void* job);

namespace SoundKernelsAvx2
{
MIXORA_LEVEL_STATS_ENTRIES
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
MIXORA_LEVEL_STATS_ENTRIES
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
MIXORA_LEVEL_STATS_ENTRIES
} // namespace SoundKernelsScalar

#undef MIXORA_LEVEL_STATS_ENTRIES
