#include "ZERUFloatShortQuantizer.h"

#include "SampleArithmetic.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// -1.0 and below give -32768, above 1.0 gives 32767 (both compared in single
// precision); in between, x * 32767 in double truncated toward zero. A NaN
// fails both tests and truncates to a value whose low 16 bits are 0.
inline int16_t Quantize(float x)
{
    if (x <= -1.0f)
    {
        return -32768;
    }
    if (x > 1.0f)
    {
        return 32767;
    }
    const double scaled = static_cast<double>(x) * 32767.0;
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(SampleArithmetic::TruncateToInt32(scaled))));
}

inline void Store(uint8_t* p, int16_t v, bool swapBytes)
{
    uint16_t u = static_cast<uint16_t>(v);
    if (swapBytes)
    {
        u = static_cast<uint16_t>((u << 8) | (u >> 8));
    }
    SampleArithmetic::Store<uint16_t>(p, u);
}

#if defined(__SSE2__)
// Four samples by the same rule. The truncating conversion gives 0x80000000
// for a NaN, whose low 16 bits are 0 as in the scalar rule; every other
// lane outside -1..1 is replaced by its clamp.
inline __m128i Quantize4(__m128 x)
{
    const __m128d scale = _mm_set1_pd(32767.0);
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), scale);
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), scale);
    __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    // Keep the low 16 bits, sign-extended, so that the pack below is exact.
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    const __m128i low = _mm_castps_si128(_mm_cmple_ps(x, _mm_set1_ps(-1.0f)));
    const __m128i high = _mm_castps_si128(_mm_cmpgt_ps(x, _mm_set1_ps(1.0f)));
    v = _mm_or_si128(_mm_andnot_si128(low, v), _mm_and_si128(low, _mm_set1_epi32(-32768)));
    v = _mm_or_si128(_mm_andnot_si128(high, v), _mm_and_si128(high, _mm_set1_epi32(32767)));
    return v;
}
#endif

} // namespace

ZERUFloatShortQuantizer::ZERUFloatShortQuantizer(int32_t channelCount, const CCountedPtr<Filter>& filter,
                                                 bool swapBytes)
    : CSampleFunnel(kSampleFloat, kSampleInt16, filter), m_channelCount(channelCount), m_swapBytes(swapBytes)
{
}

void ZERUFloatShortQuantizer::Convert(void* dst, const void* src, int32_t count)
{
    // A channel count below 1 cannot describe a frame.
    if (m_channelCount < 1 || count % m_channelCount != 0)
    {
        throw kErrorParameter;
    }
    if (count <= 0)
    {
        return;
    }
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
    {
        const __m128 x0 = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * static_cast<size_t>(i)));
        const __m128 x1 = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * static_cast<size_t>(i) + 16));
        __m128i packed = _mm_packs_epi32(Quantize4(x0), Quantize4(x1));
        if (m_swapBytes)
        {
            packed = _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * static_cast<size_t>(i)), packed);
    }
#endif
    for (; i < count; ++i)
    {
        Store(out + 2 * static_cast<size_t>(i),
              Quantize(SampleArithmetic::Load<float>(in + 4 * static_cast<size_t>(i))), m_swapBytes);
    }
}
