#pragma once

// Job record and entries of the gain-ramp kernels: row 11 GainRamp (32-bit
// float only) and row 10 GainRampLimit (float, int16 and byte-exchanged
// int16, with a soft limiter). Both apply a per-channel exponential gain
// ramp to interleaved samples, in place (destination null) or while mixing
// the source into the destination. No dispatcher of the system asks for
// these rows.
//
// A call divides its block: when channels is 1, 2, 4 or 8 and the buffer
// written (source in place, destination when mixing) lies on a 16-byte
// boundary, a single-precision vector body does the first frames rounded
// down to a multiple of 8, eight samples per step (lane k = channel
// k mod channels); a double-precision tail does the rest (or everything).
// The body's lane gains are seeded from the record every 32 samples and
// advanced by ratio^(8 / channels) per step, and the record's gains follow
// in double, so consecutive calls with one record continue one ramp.
//
// Body and tail differ on purpose: the body's limiter adds kneeBias and
// divides through the processor's approximate reciprocal (relative error
// at most 1.5 x 2^-12), the tail's adds 1 and divides exactly; the body
// stores int16 as round-to-nearest-even of y x 32768 with saturation, the
// tail truncates y x 32767 toward zero (saturated to the 16-bit range).
// Every entry of a row gives the same bits on one processor: they share the
// instructions that decide rounding (rcpss/rcpps, cvtss2si/cvtps2dq).

#include "GainRampFormat.h"

#include <cstdint>

struct GainRampJob
{
    // Gain of the next frame per channel; advanced by the kernel.
    double gain[8];
    // Per-frame multiplier of each channel's gain.
    double ratio[8];
    // Limiter threshold T, coefficient K and the body's bias B (GainRampLimit
    // only): above T a magnitude a becomes (a - T) / (K (a - T) + B) + T.
    double threshold;
    double knee;
    double kneeBias;
    // In place: the interleaved samples processed and overwritten. Mixing:
    // the samples read (never written); any alignment.
    void* source;
    // Null for in place; else the interleaved samples mixed into.
    void* destination;
    int32_t frames;
    // 1 to 8; any other count processes nothing.
    int32_t channels;
    // GainRampFormat of both buffers (GainRampLimit only); other codes
    // process nothing.
    int32_t format;
    // Set to frames at the end of every call.
    int32_t framesDone;
};

// The entries of one level each: AVX2 encoding of the 128-bit code (level
// 2), SSE2 (level 3) and per-lane loops (level 0). Each takes a
// GainRampJob* and returns 0.
#define MIXORA_GAIN_RAMP_ENTRIES                                                                                       \
    int64_t GainRampLimit(void* job);                                                                                  \
    int64_t GainRamp(void* job);

namespace SoundKernelsAvx2
{
MIXORA_GAIN_RAMP_ENTRIES
} // namespace SoundKernelsAvx2

namespace SoundKernelsSse2
{
MIXORA_GAIN_RAMP_ENTRIES
} // namespace SoundKernelsSse2

namespace SoundKernelsScalar
{
MIXORA_GAIN_RAMP_ENTRIES
} // namespace SoundKernelsScalar

#undef MIXORA_GAIN_RAMP_ENTRIES
