#pragma once

// The arithmetic every sample-rate converter shares: the converter modes,
// the filter length a quality asks for, the filter spec of a pair of rates
// and the position of an output frame on the input time line. Output frame
// k lies at input time k x M / L; its N-frame window starts at input frame
// floor(k x M / L) - (N - 1) div 2 and is filtered with coefficient row
// (k x M) mod L. Products of positions and factors are formed in 128 bits
// and divided with floor division, so any ratio (48000 -> 47999 included)
// and any position (negative ones included) give a row inside the table.
// Pure functions; any thread may call them.

#include "CResamplingFilterSpec.h"
#include "CSampleRateConverterOptions.h"
#include "ResamplingWindows.h"

#include <cstdint>

// The converter modes of CSampleRateConverterOptions::mode. Any other value
// is ResampleModeAuto.
constexpr int32_t ResampleModeAuto = 0;
constexpr int32_t ResampleModeDouble = 1;
constexpr int32_t ResampleModeFloat = 2;
constexpr int32_t ResampleModeFloatSmallChunk = 4;
constexpr int32_t ResampleModeChunky = 5;

// The largest chunk of ResampleModeFloatSmallChunk.
constexpr int64_t kResampleSmallChunkFrames = 16384;

// Taps per phase for a quality: max(8, (7 - trunc(quality x -240)) AND
// NOT 7), i.e. trunc(240 x quality) rounded up to a multiple of 8 (0.2
// gives 48, 0.5 gives 120, 0 gives 8). A quality that is not a number
// counts as 0; the product is clamped to the int32 range before it is
// truncated.
int32_t ResamplingTapsFromQuality(double quality);

// True when the processor has AVX2 (the runtime's feature word); the
// automatic mode then takes double coefficients.
bool ResampleProcessorHasAvx2();

// The filter spec for converting inputRate to outputRate: g = gcd of the
// rates, L = outputRate / g, M = inputRate / g, N from the quality. Raises
// kSocketErrParameter when a rate is not positive.
CResamplingFilterSpec MakeResamplingSpec(int32_t inputRate, int32_t outputRate, double quality,
                                         WindowFunction window);

// floor(a / b) for b > 0, without overflow for any int64 a and int32-range b
// products.
int64_t ResampleFloorDivide(__int128 a, int64_t b);

// Where output frame k of a filter lies on the input time line.
struct ResamplePlace
{
    // floor(k x M / L): the input frame at or before output k.
    int64_t frame;
    // k x M - L x frame, 0 <= phase < L: the coefficient row.
    int32_t phase;
};

ResamplePlace ResamplePlaceOf(int64_t output, const CResamplingFilterSpec& spec);

// The first input frame of output k's window: frame - (N - 1) div 2.
int64_t ResampleWindowStart(int64_t output, const CResamplingFilterSpec& spec);

// Input frames that n consecutive outputs touch, counted from the first
// output's window start, when the first has the given phase:
// floor((phase + (n - 1) x M) / L) + N; 0 for n <= 0.
int64_t ResampleInputSpan(int32_t phase, int64_t n, const CResamplingFilterSpec& spec);

// The output rate of a converter: inputRate x L / M with a 64-bit product.
int32_t ResampleOutputRate(int32_t inputRate, const CResamplingFilterSpec& spec);
