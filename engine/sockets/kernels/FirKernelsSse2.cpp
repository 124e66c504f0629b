// The FIR kernels of level 3: SSE2 only. The float rows keep the eight
// lanes of the AVX2 entries as two four-lane halves and reduce them in the
// same order, so they give the same bits; the double rows compute nothing
// and report 0 frames, and the caller computes the run itself.

#include "FirKernels.h"

#include <emmintrin.h>

#include <cstdint>

#include "FirKernelLoop.h"

namespace SoundKernelsSse2
{
namespace
{

// Sign-extends eight int16 values and scales them by 2^-15 (exact).
inline void Int16ToFloat8(const int16_t* x, __m128& low, __m128& high)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    low = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), scale);
    high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), scale);
}

// Lanes a0..a3 in low, a4..a7 in high: ((a0 + a4) + (a2 + a6)) + ((a1 +
// a5) + (a3 + a7)).
inline float ReduceMono(__m128 low, __m128 high)
{
    const __m128 s = _mm_add_ps(low, high);
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1))));
}

// l0 r0 l1 r1 in low, l2 r2 l3 r3 in high.
inline void StoreStereo(__m128 low, __m128 high, float* output)
{
    const __m128 s = _mm_add_ps(low, high);
    _mm_storel_pi(reinterpret_cast<__m64*>(output), _mm_add_ps(s, _mm_movehl_ps(s, s)));
}

struct FloatMonoDot
{
    void operator()(const float* x, const float* c, int32_t N, float* output) const
    {
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (int32_t t = 0; t + 8 <= N; t += 8)
        {
            low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(x + t), _mm_loadu_ps(c + t)));
            high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(x + t + 4), _mm_loadu_ps(c + t + 4)));
        }
        output[0] = ReduceMono(low, high);
    }
};

struct Int16MonoDot
{
    void operator()(const int16_t* x, const float* c, int32_t N, float* output) const
    {
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (int32_t t = 0; t + 8 <= N; t += 8)
        {
            __m128 xl, xh;
            Int16ToFloat8(x + t, xl, xh);
            low = _mm_add_ps(low, _mm_mul_ps(xl, _mm_loadu_ps(c + t)));
            high = _mm_add_ps(high, _mm_mul_ps(xh, _mm_loadu_ps(c + t + 4)));
        }
        output[0] = ReduceMono(low, high);
    }
};

struct FloatStereoDot
{
    void operator()(const float* x, const float* c, int32_t N, float* output) const
    {
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            const __m128 v = _mm_loadu_ps(c + t);
            low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(x + 2 * t), _mm_unpacklo_ps(v, v)));
            high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(x + 2 * t + 4), _mm_unpackhi_ps(v, v)));
        }
        StoreStereo(low, high, output);
    }
};

struct Int16StereoDot
{
    void operator()(const int16_t* x, const float* c, int32_t N, float* output) const
    {
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            __m128 xl, xh;
            Int16ToFloat8(x + 2 * t, xl, xh);
            const __m128 v = _mm_loadu_ps(c + t);
            low = _mm_add_ps(low, _mm_mul_ps(xl, _mm_unpacklo_ps(v, v)));
            high = _mm_add_ps(high, _mm_mul_ps(xh, _mm_unpackhi_ps(v, v)));
        }
        StoreStereo(low, high, output);
    }
};

int64_t ReportNothingDone(void* job)
{
    static_cast<FirJob*>(job)->framesDone = 0;
    return 0;
}

} // namespace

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

int64_t FirFloatMonoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t FirFloatStereoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t FirInt16MonoDouble(void* job)
{
    return ReportNothingDone(job);
}

int64_t FirInt16StereoDouble(void* job)
{
    return ReportNothingDone(job);
}

} // namespace SoundKernelsSse2
