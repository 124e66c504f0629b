// The FIR kernels of level 2: 256-bit AVX2 vectors, eight float or four
// double lanes per accumulator, no fused multiply-add.

#include "FirKernels.h"

#include <immintrin.h>

#include <cstdint>

#include "FirKernelLoop.h"

namespace SoundKernelsAvx2
{
namespace
{

// 2^-15: an int16 value v stands for v x 2^-15, formed exactly in float.
inline __m256 Int16ToFloat8(const int16_t* x)
{
    // Reads 16 bytes and sign-extends the eight values to 32 bits. Since |v| <= 32768 and the
    // scale is a power of two, both the conversion and the product are exact.
    const __m256i wide = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(wide), _mm256_set1_ps(1.0f / 32768.0f));
}

// Reads only 8 bytes (four values) through loadl_epi64.
inline __m128 Int16ToFloat4(const int16_t* x)
{
    const __m128i wide = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)));
    return _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(1.0f / 32768.0f));
}

// ((a0 + a4) + (a2 + a6)) + ((a1 + a5) + (a3 + a7)).
inline float ReduceMono(__m256 a)
{
    // s holds a0+a4, a1+a5, a2+a6, a3+a7. movehl brings s2 and s3 down, so t0 = s0+s2 and t1 =
    // s1+s3, and add_ss forms t0 + t1 in lane 0.
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1))));
}

// Lanes l0 r0 l1 r1 l2 r2 l3 r3: left (l0 + l2) + (l1 + l3), right alike.
inline void StoreStereo(__m256 a, float* output)
{
    // s holds l0+l2, r0+r2, l1+l3, r1+r3. Adding the high pair gives left in t0 and right in t1,
    // and storel_pi writes exactly output[0] and output[1].
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    _mm_storel_pi(reinterpret_cast<__m64*>(output), t);
}

// Each coefficient twice: c0 c0 c1 c1 c2 c2 c3 c3.
inline __m256 PairedCoefficients(const float* c)
{
    const __m128 v = _mm_loadu_ps(c);
    // _mm256_set_m128 takes the high half first, so the low 128 bits are c0 c0 c1 c1.
    return _mm256_set_m128(_mm_unpackhi_ps(v, v), _mm_unpacklo_ps(v, v));
}

// c0 c0 c1 c1 in double.
inline __m256d PairedCoefficients(const double* c)
{
    // Reads two doubles.
    const __m128d v = _mm_loadu_pd(c);
    return _mm256_set_m128d(_mm_unpackhi_pd(v, v), _mm_unpacklo_pd(v, v));
}

// Four double lanes each rounded to float: (f0 + f2) + (f1 + f3).
inline float ReduceMonoDouble(__m256d d)
{
    // cvtpd_ps rounds each double lane to float before any addition, which is the order the scalar
    // MonoDoubleDot keeps.
    const __m128 f = _mm256_cvtpd_ps(d);
    const __m128 t = _mm_add_ps(f, _mm_movehl_ps(f, f));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1))));
}

// Lanes dl0 dr0 dl1 dr1 rounded to float: left fl0 + fl1, right fr0 + fr1.
inline void StoreStereoDouble(__m256d d, float* output)
{
    const __m128 f = _mm256_cvtpd_ps(d);
    // f is fl0 fr0 fl1 fr1. movehl brings fl1 fr1 down, so the two stored floats are fl0 + fl1 and
    // fr0 + fr1.
    _mm_storel_pi(reinterpret_cast<__m64*>(output), _mm_add_ps(f, _mm_movehl_ps(f, f)));
}

// Lane k accumulates the taps 8b + k. The loop stops at the last whole block, so N below 8 stores
// 0.
struct FloatMonoDot
{
    void operator()(const float* x, const float* c, int32_t N, float* output) const
    {
        __m256 a = _mm256_setzero_ps();
        for (int32_t t = 0; t + 8 <= N; t += 8)
        {
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(x + t), _mm256_loadu_ps(c + t)));
        }
        output[0] = ReduceMono(a);
    }
};

// Same lane order as FloatMonoDot. The samples are scaled to float before the multiply, so the
// product is rounded once in float.
struct Int16MonoDot
{
    void operator()(const int16_t* x, const float* c, int32_t N, float* output) const
    {
        __m256 a = _mm256_setzero_ps();
        for (int32_t t = 0; t + 8 <= N; t += 8)
        {
            a = _mm256_add_ps(a, _mm256_mul_ps(Int16ToFloat8(x + t), _mm256_loadu_ps(c + t)));
        }
        output[0] = ReduceMono(a);
    }
};

// Each step takes four frames: the eight interleaved floats at x + 2t against coefficients doubled
// to match left and right.
struct FloatStereoDot
{
    void operator()(const float* x, const float* c, int32_t N, float* output) const
    {
        __m256 a = _mm256_setzero_ps();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(x + 2 * t), PairedCoefficients(c + t)));
        }
        StoreStereo(a, output);
    }
};

// Eight int16 samples, four frames, are converted per step, against four coefficients.
struct Int16StereoDot
{
    void operator()(const int16_t* x, const float* c, int32_t N, float* output) const
    {
        __m256 a = _mm256_setzero_ps();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            a = _mm256_add_ps(a, _mm256_mul_ps(Int16ToFloat8(x + 2 * t), PairedCoefficients(c + t)));
        }
        StoreStereo(a, output);
    }
};

// Four taps per step are widened to double, and the product and sum stay in double until
// ReduceMonoDouble.
struct FloatMonoDoubleDot
{
    void operator()(const float* x, const double* c, int32_t N, float* output) const
    {
        __m256d d = _mm256_setzero_pd();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            d = _mm256_add_pd(d, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + t)), _mm256_loadu_pd(c + t)));
        }
        output[0] = ReduceMonoDouble(d);
    }
};

// Int16ToFloat4 yields the exact float value, then it is widened to double like the float samples.
struct Int16MonoDoubleDot
{
    void operator()(const int16_t* x, const double* c, int32_t N, float* output) const
    {
        __m256d d = _mm256_setzero_pd();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            d = _mm256_add_pd(d, _mm256_mul_pd(_mm256_cvtps_pd(Int16ToFloat4(x + t)), _mm256_loadu_pd(c + t)));
        }
        output[0] = ReduceMonoDouble(d);
    }
};

// Two frames per step: the lanes l0 r0 l1 r1 times c0 c0 c1 c1. Lanes 0 and 1 gather the even taps
// and lanes 2 and 3 the odd taps, so N must be a multiple of 2.
struct FloatStereoDoubleDot
{
    void operator()(const float* x, const double* c, int32_t N, float* output) const
    {
        __m256d d = _mm256_setzero_pd();
        for (int32_t t = 0; t + 2 <= N; t += 2)
        {
            d = _mm256_add_pd(d, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + 2 * t)), PairedCoefficients(c + t)));
        }
        StoreStereoDouble(d, output);
    }
};

// Steps of four frames converted at once. Splitting the step into its first and second frame pair
// keeps the two adds in the order of the scalar StereoDoubleDot with block 4.
struct Int16StereoDoubleDot
{
    void operator()(const int16_t* x, const double* c, int32_t N, float* output) const
    {
        __m256d d = _mm256_setzero_pd();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            const __m256 frames = Int16ToFloat8(x + 2 * t);
            const __m256d first = _mm256_cvtps_pd(_mm256_castps256_ps128(frames));
            const __m256d second = _mm256_cvtps_pd(_mm256_extractf128_ps(frames, 1));
            // The first two frames are added before the last two.
            d = _mm256_add_pd(_mm256_add_pd(d, _mm256_mul_pd(first, PairedCoefficients(c + t))),
                              _mm256_mul_pd(second, PairedCoefficients(c + t + 2)));
        }
        StoreStereoDouble(d, output);
    }
};

} // namespace

// RunFirJob does the phase stepping and input advance and sets framesDone. The entry always
// returns 0.
int64_t FirFloatMono(void* job)
{
    RunFirJob<float, 1, float>(static_cast<FirJob*>(job), FloatMonoDot());
    return 0;
}

int64_t FirFloatStereo(void* job)
{
    RunFirJob<float, 2, float>(static_cast<FirJob*>(job), FloatStereoDot());
    return 0;
}

int64_t FirInt16Mono(void* job)
{
    RunFirJob<int16_t, 1, float>(static_cast<FirJob*>(job), Int16MonoDot());
    return 0;
}

int64_t FirInt16Stereo(void* job)
{
    RunFirJob<int16_t, 2, float>(static_cast<FirJob*>(job), Int16StereoDot());
    return 0;
}

// Double coefficient rows: the set must hold double tables.
int64_t FirFloatMonoDouble(void* job)
{
    RunFirJob<float, 1, double>(static_cast<FirJob*>(job), FloatMonoDoubleDot());
    return 0;
}

int64_t FirFloatStereoDouble(void* job)
{
    RunFirJob<float, 2, double>(static_cast<FirJob*>(job), FloatStereoDoubleDot());
    return 0;
}

int64_t FirInt16MonoDouble(void* job)
{
    RunFirJob<int16_t, 1, double>(static_cast<FirJob*>(job), Int16MonoDoubleDot());
    return 0;
}

int64_t FirInt16StereoDouble(void* job)
{
    RunFirJob<int16_t, 2, double>(static_cast<FirJob*>(job), Int16StereoDoubleDot());
    return 0;
}

} // namespace SoundKernelsAvx2
