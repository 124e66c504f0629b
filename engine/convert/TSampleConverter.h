#pragma once

// The converter of one ordered pair of sample types: each sample is decoded
// by From, passed to the filter when there is one, and encoded by To. A few
// pairs of 16-bit and floating types follow rules of their own, which stored
// data and callers rely on.

#include "CSampleFunnel.h"
#include "SampleTypeTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The general rule, sample by sample in buffer order. Sample i is read
// before it is written, so same-size conversions can run in place.
template <class From, class To>
struct TSampleConversion
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            To::Encode(From::Decode(src + static_cast<size_t>(i) * From::kBytes),
                       dst + static_cast<size_t>(i) * To::kBytes);
        }
    }

    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double x = From::Decode(src + static_cast<size_t>(i) * From::kBytes);
            To::Encode(filter->FilterSample(x), dst + static_cast<size_t>(i) * To::kBytes);
        }
    }
};

// The short scale of the 16-bit special pairs: x / 32768 on the way in,
// y * 32767 truncated and cut to 16 bits on the way out.
namespace ShortScale
{

inline double Decode(int16_t x)
{
    return static_cast<double>(x) * 0x1p-15;
}

inline int16_t Encode(double y)
{
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(SampleArithmetic::TruncateToInt32(y * 32767.0))));
}

inline int16_t LoadNative(const uint8_t* p)
{
    return SampleArithmetic::Load<int16_t>(p);
}

inline int16_t LoadSwapped(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

inline void StoreNative(uint8_t* p, int16_t v)
{
    SampleArithmetic::Store<int16_t>(p, v);
}

inline void StoreSwapped(uint8_t* p, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u >> 8);
    p[1] = static_cast<uint8_t>(u);
}

// Exchanges the two bytes of every sample; no arithmetic.
inline void ExchangeBytes(uint8_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const uint16_t v = SampleArithmetic::Load<uint16_t>(src + 2 * static_cast<size_t>(i));
        SampleArithmetic::Store<uint16_t>(dst + 2 * static_cast<size_t>(i), static_cast<uint16_t>((v << 8) | (v >> 8)));
    }
}

// Short-scale decode into floats. The float product of an int16 and 2^-15
// is exact, so it equals the double product narrowed to float.
inline void DecodeToFloat(uint8_t* dst, const uint8_t* src, int32_t count, bool swapped)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    for (; i + 8 <= count; i += 8)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * static_cast<size_t>(i)));
        if (swapped)
        {
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        }
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        float* out = reinterpret_cast<float*>(dst + 4 * static_cast<size_t>(i));
        _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(out + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
#endif
    for (; i < count; ++i)
    {
        const uint8_t* p = src + 2 * static_cast<size_t>(i);
        const int16_t x = swapped ? LoadSwapped(p) : LoadNative(p);
        SampleArithmetic::Store<float>(dst + 4 * static_cast<size_t>(i), static_cast<float>(Decode(x)));
    }
}

} // namespace ShortScale

using Int16SampleTraits = TSampleTraitsOf<kSampleInt16>::Type;
using Swapped16SampleTraits = TSampleTraitsOf<kSampleSwapped16>::Type;
using FloatSampleTraits = TSampleTraitsOf<kSampleFloat>::Type;
using DoubleSampleTraits = TSampleTraitsOf<kSampleDouble>::Type;

template <>
struct TSampleConversion<Int16SampleTraits, FloatSampleTraits>
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count)
    {
        ShortScale::DecodeToFloat(dst, src, count, false);
    }
    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double x = ShortScale::Decode(ShortScale::LoadNative(src + 2 * static_cast<size_t>(i)));
            FloatSampleTraits::Encode(filter->FilterSample(x), dst + 4 * static_cast<size_t>(i));
        }
    }
};

template <>
struct TSampleConversion<Swapped16SampleTraits, FloatSampleTraits>
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count)
    {
        ShortScale::DecodeToFloat(dst, src, count, true);
    }
    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double x = ShortScale::Decode(ShortScale::LoadSwapped(src + 2 * static_cast<size_t>(i)));
            FloatSampleTraits::Encode(filter->FilterSample(x), dst + 4 * static_cast<size_t>(i));
        }
    }
};

template <>
struct TSampleConversion<Int16SampleTraits, Swapped16SampleTraits>
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count) { ShortScale::ExchangeBytes(dst, src, count); }
    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double x = ShortScale::Decode(ShortScale::LoadNative(src + 2 * static_cast<size_t>(i)));
            ShortScale::StoreSwapped(dst + 2 * static_cast<size_t>(i), ShortScale::Encode(filter->FilterSample(x)));
        }
    }
};

template <>
struct TSampleConversion<Swapped16SampleTraits, Int16SampleTraits>
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count) { ShortScale::ExchangeBytes(dst, src, count); }
    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const double x = ShortScale::Decode(ShortScale::LoadSwapped(src + 2 * static_cast<size_t>(i)));
            ShortScale::StoreNative(dst + 2 * static_cast<size_t>(i), ShortScale::Encode(filter->FilterSample(x)));
        }
    }
};

// Float to float and double to double copy every bit pattern unchanged
// (a signalling NaN stays signalling) unless a filter is set.
template <class Traits>
struct TSampleCopyConversion
{
    static void Plain(uint8_t* dst, const uint8_t* src, int32_t count)
    {
        if (dst != src)
        {
            std::memmove(dst, src, static_cast<size_t>(count) * Traits::kBytes);
        }
    }
    static void Filtered(uint8_t* dst, const uint8_t* src, int32_t count, CSampleFunnel::Filter* filter)
    {
        TSampleConversion<Traits, Traits>::Filtered(dst, src, count, filter);
    }
};

template <class From, class To>
struct TSampleConversionOf
{
    using Type = TSampleConversion<From, To>;
};
template <>
struct TSampleConversionOf<FloatSampleTraits, FloatSampleTraits>
{
    using Type = TSampleCopyConversion<FloatSampleTraits>;
};
template <>
struct TSampleConversionOf<DoubleSampleTraits, DoubleSampleTraits>
{
    using Type = TSampleCopyConversion<DoubleSampleTraits>;
};

template <class From, class To>
class TSampleConverter final : public CSampleFunnel
{
public:
    explicit TSampleConverter(const CCountedPtr<Filter>& filter) : CSampleFunnel(From::kCode, To::kCode, filter) {}

    void Convert(void* dst, const void* src, int32_t count) override
    {
        using Conversion = typename TSampleConversionOf<From, To>::Type;
        Filter* filter = m_filter.Get();
        if (count <= 0)
        {
            return;
        }
        auto* out = static_cast<uint8_t*>(dst);
        const auto* in = static_cast<const uint8_t*>(src);
        if (filter != nullptr)
        {
            Conversion::Filtered(out, in, count, filter);
        }
        else
        {
            Conversion::Plain(out, in, count);
        }
    }
};
