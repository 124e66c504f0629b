#pragma once

// Traits of the native (little-endian) sample types: how one stored sample
// decodes to a double on the common scale, on which a type's full range
// spans -1 to 1, and how such a double encodes back. Each step is one
// IEEE-754 double operation, in the order written; nothing clamps.

#include "SampleArithmetic.h"
#include "SoundSampleType.h"

#include <cstdint>
#include <type_traits>

// Storage of the 24- and 25-bit types: plain bytes, least significant first,
// with no alignment requirement.
struct Packed24
{
    uint8_t bytes[3];
};
struct Wide24
{
    uint8_t bytes[4];
};
struct UnsignedPacked24
{
    uint8_t bytes[3];
};
struct UnsignedWide24
{
    uint8_t bytes[4];
};
struct Wide25
{
    uint8_t bytes[4];
};

namespace SampleScale
{

// 2^-23, 2^-24 and the double nearest 2/16777215 (2^-23 + 2^-47 + 2^-71).
constexpr double kInv2Pow23 = 0x1p-23;
constexpr double kInv2Pow24 = 0x1p-24;
constexpr double kUnsigned24Scale = 0x1.000001000001p-23;
static_assert(kUnsigned24Scale == 2.0 / 16777215.0, "nearest double to 2/16777215");

// The linear scheme of the 8-, 16- and 32-bit integers: x decodes to
// x * S + C, y encodes to truncate((y - C) * H), so that the minimum decodes
// to -1 and the maximum to 1.
template <class Value, int64_t Min, int64_t Max>
struct TIntegerScale
{
    // The double nearest 2 / (Max - Min).
    static constexpr double kScale = 2.0 / static_cast<double>(Max - Min);
    // (-Min * S) - 1.0; exact for the signed types, -1.0 for the unsigned.
    static constexpr double kOffset = (static_cast<double>(-Min) * kScale) - 1.0;
    static constexpr double kHalfRange = static_cast<double>(Max - Min) / 2.0;
    // The unsigned 32-bit type truncates into 64 bits, all others into 32.
    static constexpr bool kWideTruncation = std::is_same<Value, unsigned int>::value;

    static double Decode(Value v)
    {
        const double x = static_cast<double>(v);
        const double p = x * kScale;
        return p + kOffset;
    }

    static Value Encode(double y)
    {
        const double s = y - kOffset;
        const double v = s * kHalfRange;
        if constexpr (kWideTruncation)
        {
            return static_cast<Value>(static_cast<uint64_t>(SampleArithmetic::TruncateToInt64(v)));
        }
        else
        {
            return static_cast<Value>(static_cast<uint32_t>(SampleArithmetic::TruncateToInt32(v)));
        }
    }
};

// The constants, bit for bit.
static_assert(TIntegerScale<signed char, -128, 127>::kScale == 0x1.0101010101010p-7, "int8 scale");
static_assert(TIntegerScale<signed char, -128, 127>::kOffset == 0x1.0101010101000p-8, "int8 offset");
static_assert(TIntegerScale<short, -32768, 32767>::kScale == 0x1.0001000100010p-15, "int16 scale");
static_assert(TIntegerScale<short, -32768, 32767>::kOffset == 0x1.0001000100000p-16, "int16 offset");
static_assert(TIntegerScale<int, -2147483648LL, 2147483647LL>::kScale == 0x1.0000000100000p-31, "int32 scale");
static_assert(TIntegerScale<int, -2147483648LL, 2147483647LL>::kOffset == 0x1p-32, "int32 offset");
static_assert(TIntegerScale<unsigned char, 0, 255>::kOffset == -1.0, "unsigned offset");
static_assert(TIntegerScale<unsigned int, 0, 4294967295LL>::kHalfRange == 2147483647.5, "uint32 half range");

// Sign-extends the low 24 bits of v.
inline int32_t SignExtend24(uint32_t v)
{
    return static_cast<int32_t>((v & 0xFFFFFFu) ^ 0x800000u) - 0x800000;
}

inline uint32_t LoadLE24(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

inline void StoreLE24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

} // namespace SampleScale

// Native integer types: T is the stored value type.
template <class T, int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits
{
    using Storage = T;
    using Scale = SampleScale::TIntegerScale<T, Min, Max>;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = sizeof(T);

    static double Decode(const uint8_t* p) { return Scale::Decode(SampleArithmetic::Load<T>(p)); }
    static void Encode(double y, uint8_t* p) { SampleArithmetic::Store<T>(p, Scale::Encode(y)); }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<float, Min, Max, Code>
{
    using Storage = float;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    // Widening is exact; narrowing rounds to nearest even.
    static double Decode(const uint8_t* p) { return static_cast<double>(SampleArithmetic::Load<float>(p)); }
    static void Encode(double y, uint8_t* p) { SampleArithmetic::Store<float>(p, static_cast<float>(y)); }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<double, Min, Max, Code>
{
    using Storage = double;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 8;

    static double Decode(const uint8_t* p) { return SampleArithmetic::Load<double>(p); }
    static void Encode(double y, uint8_t* p) { SampleArithmetic::Store<double>(p, y); }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<Packed24, Min, Max, Code>
{
    using Storage = Packed24;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 3;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::SignExtend24(SampleScale::LoadLE24(p)));
        return x * SampleScale::kInv2Pow23;
    }
    // The low 24 bits of the truncated product: values beyond full scale
    // wrap.
    static void Encode(double y, uint8_t* p)
    {
        const int32_t t = SampleArithmetic::TruncateToInt32(y * 8388607.0);
        SampleScale::StoreLE24(p, static_cast<uint32_t>(t));
    }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<Wide24, Min, Max, Code>
{
    using Storage = Wide24;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    // Byte 3 is ignored on load; the sign comes from bit 23.
    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::SignExtend24(SampleArithmetic::Load<uint32_t>(p)));
        return x * SampleScale::kInv2Pow23;
    }
    // All 32 bits of the truncated product are stored.
    static void Encode(double y, uint8_t* p)
    {
        const int32_t t = SampleArithmetic::TruncateToInt32(y * 8388607.0);
        SampleArithmetic::Store<uint32_t>(p, static_cast<uint32_t>(t));
    }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<UnsignedPacked24, Min, Max, Code>
{
    using Storage = UnsignedPacked24;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 3;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::LoadLE24(p));
        const double scaled = x * SampleScale::kUnsigned24Scale;
        return scaled - 1.0;
    }
    static void Encode(double y, uint8_t* p)
    {
        const double s = y + 1.0;
        const int32_t t = SampleArithmetic::TruncateToInt32(s * 8388607.5);
        SampleScale::StoreLE24(p, static_cast<uint32_t>(t));
    }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<UnsignedWide24, Min, Max, Code>
{
    using Storage = UnsignedWide24;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    // Byte 3 is ignored on load.
    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleArithmetic::Load<uint32_t>(p) & 0xFFFFFFu);
        const double scaled = x * SampleScale::kUnsigned24Scale;
        return scaled - 1.0;
    }
    static void Encode(double y, uint8_t* p)
    {
        const double s = y + 1.0;
        const int32_t t = SampleArithmetic::TruncateToInt32(s * 8388607.5);
        SampleArithmetic::Store<uint32_t>(p, static_cast<uint32_t>(t));
    }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSampleTraits<Wide25, Min, Max, Code>
{
    using Storage = Wide25;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    // The whole word is the value: words beyond 25 bits decode beyond -1..1.
    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleArithmetic::Load<int32_t>(p));
        return x * SampleScale::kInv2Pow24;
    }
    static void Encode(double y, uint8_t* p)
    {
        const int32_t t = SampleArithmetic::TruncateToInt32(y * 16777215.0);
        SampleArithmetic::Store<int32_t>(p, t);
    }
};
