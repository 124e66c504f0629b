// The dot-product kernels of level 2: 256-bit AVX2 vectors, eight float or
// four double lanes, no fused multiply-add.

#include "DotProductKernels.h"

#include <immintrin.h>

#include <cstdint>

namespace SoundKernelsAvx2
{
namespace
{

// Rounds taps up to whole blocks in 64 bits so taps near the int32 limit do not overflow: 10 taps
// of block 8 give 2 blocks, and 0 or fewer give 0.
inline int32_t Blocks(int32_t taps, int32_t block)
{
    return taps > 0 ? static_cast<int32_t>((static_cast<int64_t>(taps) + block - 1) / block) : 0;
}

// Eight values as floats; 16-bit values unscaled (exact).
inline __m256 Load8(const float* x)
{
    return _mm256_loadu_ps(x);
}
inline __m256 Load8(const int16_t* x)
{
    // Loads 16 bytes, sign-extends them to 32 bits and converts; every int16 fits in a float's
    // 24-bit mantissa.
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x))));
}

// Four values widened to double (exactly).
inline __m256d Load4Double(const float* x)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(x));
}
inline __m256d Load4Double(const int16_t* x)
{
    // Reads only 8 bytes, the four samples, rather than a full 16-byte load.
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
}

// c0 c0 c1 c1 c2 c2 c3 c3.
inline __m256 PairedCoefficients(const float* c)
{
    const __m128 v = _mm_loadu_ps(c);
    // The high half is the first argument, so the vector holds c0 c0 c1 c1 in the low half and c2
    // c2 c3 c3 in the high half: one coefficient for the left and right sample of each frame.
    return _mm256_set_m128(_mm_unpackhi_ps(v, v), _mm_unpacklo_ps(v, v));
}

// c0 c0 c1 c1 in double.
inline __m256d PairedCoefficients(const double* c)
{
    const __m128d v = _mm_loadu_pd(c);
    return _mm256_set_m128d(_mm_unpackhi_pd(v, v), _mm_unpacklo_pd(v, v));
}

// (a0 + a4, a1 + a5, a2 + a6, a3 + a7).
inline void StoreSums(__m256 a, void* sums)
{
    _mm_storeu_ps(static_cast<float*>(sums), _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1)));
}

// (d0 + d2, d1 + d3).
inline void StoreSums(__m256d d, void* sums)
{
    _mm_storeu_pd(static_cast<double*>(sums), _mm_add_pd(_mm256_castpd256_pd128(d), _mm256_extractf128_pd(d, 1)));
}

template <class S>
void DotMono(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 8);
    __m256 a = _mm256_setzero_ps();
    for (int32_t b = 0; b < blocks; ++b)
    {
        // Multiply and add are separate instructions, so each product is rounded before it is
        // summed. 10 taps take 2 blocks, read 16 samples and 16 coefficients, and report 16.
        a = _mm256_add_ps(a, _mm256_mul_ps(Load8(x + 8 * b), _mm256_loadu_ps(c + 8 * b)));
    }
    StoreSums(a, job->sums);
    job->tapsDone = blocks * 8;
}

template <class S>
void DotStereo(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 4);
    __m256 a = _mm256_setzero_ps();
    for (int32_t b = 0; b < blocks; ++b)
    {
        // Each step covers 4 frames: 8 interleaved samples against 4 coefficients. 5 frames take 2
        // blocks, read 16 samples and 8 coefficients, and report 8.
        a = _mm256_add_ps(a, _mm256_mul_ps(Load8(x + 8 * b), PairedCoefficients(c + 4 * b)));
    }
    StoreSums(a, job->sums);
    job->tapsDone = blocks * 4;
}

template <class S>
void DotMonoDouble(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const double* c = static_cast<const double*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 4);
    __m256d d = _mm256_setzero_pd();
    for (int32_t b = 0; b < blocks; ++b)
    {
        d = _mm256_add_pd(d, _mm256_mul_pd(Load4Double(x + 4 * b), _mm256_loadu_pd(c + 4 * b)));
    }
    StoreSums(d, job->sums);
    job->tapsDone = blocks * 4;
}

// Two frames per step: lanes left, right of the even frame, left, right of
// the odd frame.
template <class S, int Block>
void DotStereoDouble(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const double* c = static_cast<const double*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, Block);
    __m256d d = _mm256_setzero_pd();
    // Each step reads 4 samples (frames f and f + 1) and the coefficients c[f] and c[f + 1]. With
    // block 4, 5 frames round up to 8 frames in 4 steps; with block 2 they round up to 6 in 3.
    for (int32_t frame = 0; frame < blocks * Block; frame += 2)
    {
        d = _mm256_add_pd(d, _mm256_mul_pd(Load4Double(x + 2 * frame), PairedCoefficients(c + frame)));
    }
    // Lanes 0 and 2 add into the left sum, and lanes 1 and 3 into the right.
    StoreSums(d, job->sums);
    job->tapsDone = blocks * Block;
}

} // namespace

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

int64_t DotFloatMonoDouble(void* job)
{
    DotMonoDouble<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotFloatStereoDouble(void* job)
{
    DotStereoDouble<float, 2>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16MonoDouble(void* job)
{
    DotMonoDouble<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16StereoDouble(void* job)
{
    // Block 4 rather than 2: the two-frame step is the same, and only the rounding of frames done
    // differs.
    DotStereoDouble<int16_t, 4>(static_cast<DotProductJob*>(job));
    return 0;
}

} // namespace SoundKernelsAvx2
