#pragma once

// Job record and entries of the dot-product kernels (rows 12 to 15 and 20
// to 23): one FIR output without phase stepping, the products of a run of
// samples with a run of coefficients left as partial sums for the caller
// to add up. No dispatcher of the system asks for these rows.
//
// B = ceil(taps / block) blocks are taken (taps of 0 or less: none, sums
// all zero); the sample and coefficient runs must be readable for B whole
// blocks. Products are rounded before they are added; no fused
// multiply-add. Lanes, in tap order each:
//   float rows, mono (block 8): a[k] over taps 8b + k; sums a[k] + a[k+4];
//   float rows, stereo (block 4 frames): lane 2m left, 2m + 1 right of
//     frame 4b + m; sums (a0 + a4, a1 + a5, a2 + a6, a3 + a7), so left =
//     sums[0] + sums[2], right = sums[1] + sums[3];
//   double rows, mono (block 4): d[k] over taps 4b + k; sums d0 + d2,
//     d1 + d3;
//   double rows, stereo (block 2 frames, row 23 block 4): lanes left and
//     right of even frames, then of odd frames; sums (left, right).
// int16 samples are taken as their values (no scaling).

#include <cstdint>

struct DotProductJob
{
    // 4 floats (rows 12 to 15) or 2 doubles (rows 20 to 23).
    void* sums;
    // float or int16 (stereo interleaved for the stereo rows); any alignment.
    const void* samples;
    // float (rows 12 to 15) or double (rows 20 to 23); any alignment.
    const void* coefficients;
    // Taps wanted (frames for the stereo rows).
    int32_t taps;
    // Written: taps rounded up to whole blocks, 0 when taps <= 0. The SSE2
    // entries of rows 20 to 23 write 0 and nothing else.
    int32_t tapsDone;
};

// The entries of one level each: AVX2 with 256-bit vectors (level 2), SSE2
// (level 3; rows 20 to 23 only report 0 taps done) and plain loops in the
// same lane order (level 0). Each takes a DotProductJob* and returns 0.
#define MIXORA_DOT_PRODUCT_ENTRIES                                                                                     \
    int64_t DotFloatMono(void* job);                                                                                   \
    int64_t DotFloatStereo(void* job);                                                                                 \
    int64_t DotInt16Mono(void* job);                                                                                   \
    int64_t DotInt16Stereo(void* job);                                                                                 \
    int64_t DotFloatMonoDouble(void* job);                                                                             \
    int64_t DotFloatStereoDouble(void* job);                                                                           \
    int64_t DotInt16MonoDouble(void* job);                                                                             \
    int64_t DotInt16StereoDouble(void* job);

namespace SoundKernelsAvx2
{
MIXORA_DOT_PRODUCT_ENTRIES
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
MIXORA_DOT_PRODUCT_ENTRIES
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
MIXORA_DOT_PRODUCT_ENTRIES
} // namespace SoundKernelsScalar

#undef MIXORA_DOT_PRODUCT_ENTRIES
