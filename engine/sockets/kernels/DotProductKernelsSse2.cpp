// The dot-product kernels of level 3: SSE2 only. The float rows keep the
// eight lanes of the AVX2 entries as two four-lane halves, so they give the
// same bits; the double rows compute nothing and report 0 taps done.

#include "DotProductKernels.h"

#include <emmintrin.h>

#include <cstdint>

namespace SoundKernelsSse2
{
namespace
{

// Counts blocks rounded up, in 64 bits so taps + block - 1 cannot overflow, and gives 0 for taps
// <= 0. For example, taps 10 with block 8 gives (10 + 7) / 8 = 2, so 16 taps are read and tapsDone
// reports 16.
inline int32_t Blocks(int32_t taps, int32_t block)
{
    return taps > 0 ? static_cast<int32_t>((static_cast<int64_t>(taps) + block - 1) / block) : 0;
}

// Eight values as floats, in two halves; 16-bit values unscaled.
inline void Load8(const float* x, __m128& lo, __m128& hi)
{
    lo = _mm_loadu_ps(x);
    hi = _mm_loadu_ps(x + 4);
}
// Reads 16 bytes, which is eight values.
inline void Load8(const int16_t* x, __m128& lo, __m128& hi)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    // Unpacking v with itself puts each 16-bit value in the upper half of a 32-bit lane. The
    // arithmetic shift right by 16 then sign-extends it, so -1 stays -1. The conversion to float
    // is exact.
    lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}

// Lane k of the pair accumulates the taps 8b + k: lanes 0 to 3 are in lo and 4 to 7 in hi. The
// sums are not reduced to one value: sums receives four floats.
template <class S>
void DotMono(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 8);
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int32_t b = 0; b < blocks; ++b)
    {
        __m128 xLo, xHi;
        Load8(x + 8 * b, xLo, xHi);
        lo = _mm_add_ps(lo, _mm_mul_ps(xLo, _mm_loadu_ps(c + 8 * b)));
        hi = _mm_add_ps(hi, _mm_mul_ps(xHi, _mm_loadu_ps(c + 8 * b + 4)));
    }
    // Stores lane k as lo[k] + hi[k], which joins the taps k and k + 4 of every block. Any further
    // reduction is left to the reader of sums.
    _mm_storeu_ps(static_cast<float*>(job->sums), _mm_add_ps(lo, hi));
    job->tapsDone = blocks * 8;
}

// Each block is four interleaved frames, eight samples, against four coefficients. The samples
// advance 8 per block while the coefficients advance 4.
template <class S>
void DotStereo(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 4);
    __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
    for (int32_t b = 0; b < blocks; ++b)
    {
        __m128 xLo, xHi;
        Load8(x + 8 * b, xLo, xHi);
        const __m128 v = _mm_loadu_ps(c + 4 * b);
        // The unpacks give c0 c0 c1 c1 and c2 c2 c3 c3, which match the lanes l0 r0 l1 r1 and l2
        // r2 l3 r3.
        lo = _mm_add_ps(lo, _mm_mul_ps(xLo, _mm_unpacklo_ps(v, v)));
        hi = _mm_add_ps(hi, _mm_mul_ps(xHi, _mm_unpackhi_ps(v, v)));
    }
    // Stored lanes: left of frames 4b and 4b+2, right of the same, then left and right of frames
    // 4b+1 and 4b+3.
    _mm_storeu_ps(static_cast<float*>(job->sums), _mm_add_ps(lo, hi));
    job->tapsDone = blocks * 4;
}

// Writes only tapsDone and leaves sums as they were.
int64_t ReportNothingDone(void* job)
{
    static_cast<DotProductJob*>(job)->tapsDone = 0;
    return 0;
}

} // namespace

// Every entry returns 0; the results are in the job record.
int64_t DotFloatMono(void* job)
{
    DotMono<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotFloatStereo(void* job)
{
    DotStereo<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16Mono(void* job)
{
    DotMono<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16Stereo(void* job)
{
    DotStereo<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

// The double rows read no samples.
int64_t DotFloatMonoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t DotFloatStereoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t DotInt16MonoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t DotInt16StereoDouble(void* job)
{
    return ReportNothingDone(job);
}

} // namespace SoundKernelsSse2
