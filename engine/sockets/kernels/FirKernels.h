#pragma once

// Job record and entries of the polyphase FIR kernels of the sample-rate
// converters. For output frames j = 0 .. frames - 1 a kernel forms the dot
// product of N input frames with the coefficient row of the current phase p
// (row p starts at element p x N), stores one float per channel, then
// advances p by M and, each time p reaches L, wraps it by L and moves the
// input one frame on. It keeps its phase and input position to itself; the
// caller advances its own copies by the same rule.
//
// Each row accumulates in several lanes and reduces them in a fixed order,
// so its entries give the same bits at every level (which differs in the
// last bits from one running sum in tap order). Products are rounded before
// they are added; no fused multiply-add anywhere.
//
// The caller guarantees: L >= 1, M >= 0, 0 <= phase < L; N a multiple of the
// row's block (8 for float mono rows, 4 for float stereo and double rows but
// row 25, 2 for row 25); input for every frame the run touches; room for
// frames x channels floats. The kernels check nothing; taps beyond the last
// whole block are not read.

#include "CResamplingFilterSpec.h"

#include <cstdint>

struct FirJob
{
    // frames x channels floats, interleaved for two channels; any alignment.
    float* destination;
    // float or int16 frames (an int16 v stands for v x 2^-15), starting at
    // the first output's N-frame window; any alignment.
    const void* source;
    // The TResamplingFilterCoefficients of the row's coefficient type:
    // float for rows 16 to 19, double for rows 24 to 27.
    const CResamplingFilterSpec* coefficientSet;
    int32_t frames;
    // 1 or 2, for the caller's use; the row fixes the layout.
    int32_t channels;
    // Phase of the first output frame.
    int32_t phase;
    // Set to frames when frames > 0, else 0. The SSE2 entries of the double
    // rows always set 0, telling the caller to compute the run itself.
    int32_t framesDone;
};

// The entries of one level each: AVX2 with 256-bit vectors (level 2), SSE2
// (level 3; the double rows only report 0) and plain loops in the same lane
// order (level 0, any processor). Each takes a FirJob* and returns 0.
namespace SoundKernelsAvx2
{
int64_t FirFloatMono(void* job);
int64_t FirFloatStereo(void* job);
int64_t FirInt16Mono(void* job);
int64_t FirInt16Stereo(void* job);
int64_t FirFloatMonoDouble(void* job);
int64_t FirFloatStereoDouble(void* job);
int64_t FirInt16MonoDouble(void* job);
int64_t FirInt16StereoDouble(void* job);
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
int64_t FirFloatMono(void* job);
int64_t FirFloatStereo(void* job);
int64_t FirInt16Mono(void* job);
int64_t FirInt16Stereo(void* job);
int64_t FirFloatMonoDouble(void* job);
int64_t FirFloatStereoDouble(void* job);
int64_t FirInt16MonoDouble(void* job);
int64_t FirInt16StereoDouble(void* job);
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
int64_t FirFloatMono(void* job);
int64_t FirFloatStereo(void* job);
int64_t FirInt16Mono(void* job);
int64_t FirInt16Stereo(void* job);
int64_t FirFloatMonoDouble(void* job);
int64_t FirFloatStereoDouble(void* job);
int64_t FirInt16MonoDouble(void* job);
int64_t FirInt16StereoDouble(void* job);
} // namespace SoundKernelsScalar
