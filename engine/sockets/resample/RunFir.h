#pragma once

// The FIR routines of the sample-rate converters: n output frames of float
// samples from int16 or float input frames with one polyphase filter. The
// input pointer points at the first frame of the first output's window;
// after each output the phase advances by M and the input by one frame per
// wrap of the phase past L. One and two channels run in the vector kernels
// of the kernel table when the taps per phase allow it (a multiple of 8 for
// float coefficients, of 4 for double coefficients, which also need AVX2);
// everything else runs in a plain loop that sums in tap order (in float for
// float coefficients, in double for double ones). Input of any other type
// produces nothing. The caller guarantees 0 <= phase < L, the input frames
// the run touches (ResampleInputSpan) and room for n x channels floats.
// Runs on the calling thread; no locks, no allocation.

#include "CSoundTraits.h"
#include "TResamplingFilterCoefficients.h"

#include <cstdint>

void RunFirFloat(float* output, const void* input, const CSoundTraits& inputTraits, int32_t phase, int64_t frames,
                 const TResamplingFilterCoefficients<float>& table);
void RunFirDouble(float* output, const void* input, const CSoundTraits& inputTraits, int32_t phase, int64_t frames,
                  const TResamplingFilterCoefficients<double>& table);
