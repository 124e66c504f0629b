#pragma once

// Traits of the byte-swapped (big-endian) sample types. A swapped sample
// holds the number of its native twin with its bytes in reverse order; the
// 24- and 25-bit forms and the float form differ from their twins in a few
// stated places, which stored data relies on.

#include "TSampleTraits.h"

#include <cstdint>

// Storage of the swapped types: plain bytes, most significant first, with no
// alignment requirement.
struct Swapped8Sample
{
    uint8_t bytes[1];
};
struct Swapped16Sample
{
    uint8_t bytes[2];
};
struct SwappedPacked24Sample
{
    uint8_t bytes[3];
};
struct SwappedWide24Sample
{
    uint8_t bytes[4];
};
struct Swapped32Sample
{
    uint8_t bytes[4];
};
struct SwappedFloatSample
{
    uint8_t bytes[4];
};
struct SwappedDoubleSample
{
    uint8_t bytes[8];
};
struct SwappedUnsigned8Sample
{
    uint8_t bytes[1];
};
struct SwappedUnsigned16Sample
{
    uint8_t bytes[2];
};
struct SwappedUnsignedPacked24Sample
{
    uint8_t bytes[3];
};
struct SwappedUnsignedWide24Sample
{
    uint8_t bytes[4];
};
struct SwappedUnsigned32Sample
{
    uint8_t bytes[4];
};
struct SwappedWide25Sample
{
    uint8_t bytes[4];
};

namespace SampleScale
{

// Loads and stores a value of type T from and to bytes in reverse order.
template <class T>
inline T LoadReversed(const uint8_t* p)
{
    uint8_t bytes[sizeof(T)];
    for (unsigned i = 0; i < sizeof(T); ++i)
    {
        bytes[i] = p[sizeof(T) - 1 - i];
    }
    return SampleArithmetic::Load<T>(bytes);
}

template <class T>
inline void StoreReversed(uint8_t* p, T v)
{
    uint8_t bytes[sizeof(T)];
    SampleArithmetic::Store<T>(bytes, v);
    for (unsigned i = 0; i < sizeof(T); ++i)
    {
        p[i] = bytes[sizeof(T) - 1 - i];
    }
}

inline uint32_t LoadBE24(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | static_cast<uint32_t>(p[2]);
}

inline void StoreBE24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}

} // namespace SampleScale

// The swapped 8-, 16- and 32-bit integers: the twin's arithmetic on the
// number that the reversed bytes hold.
template <class S, int64_t Min, int64_t Max, SoundSampleType Code, class Value>
struct TSwappedSampleTraits
{
    static_assert(sizeof(S) == sizeof(Value), "storage holds one value");
    using Storage = S;
    using Scale = SampleScale::TIntegerScale<Value, Min, Max>;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = sizeof(S);

    static double Decode(const uint8_t* p) { return Scale::Decode(SampleScale::LoadReversed<Value>(p)); }
    static void Encode(double y, uint8_t* p) { SampleScale::StoreReversed<Value>(p, Scale::Encode(y)); }
};

// Adding +0.0 on both sides turns a negative zero positive; it is the only
// difference from the native float besides the byte order.
template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedFloatSample, Min, Max, Code, float>
{
    using Storage = SwappedFloatSample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    static double Decode(const uint8_t* p)
    {
        const double widened = static_cast<double>(SampleScale::LoadReversed<float>(p));
        return widened + 0.0;
    }
    static void Encode(double y, uint8_t* p)
    {
        const double sum = y + 0.0;
        SampleScale::StoreReversed<float>(p, static_cast<float>(sum));
    }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedDoubleSample, Min, Max, Code, double>
{
    using Storage = SwappedDoubleSample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 8;

    static double Decode(const uint8_t* p) { return SampleScale::LoadReversed<double>(p); }
    static void Encode(double y, uint8_t* p) { SampleScale::StoreReversed<double>(p, y); }
};

template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedPacked24Sample, Min, Max, Code, int>
{
    using Storage = SwappedPacked24Sample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 3;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::SignExtend24(SampleScale::LoadBE24(p)));
        return x * SampleScale::kInv2Pow23;
    }
    static void Encode(double y, uint8_t* p)
    {
        const int32_t a = SampleArithmetic::TruncateToInt32(y * 8388607.0);
        SampleScale::StoreBE24(p, static_cast<uint32_t>(a));
    }
};

// The spare byte comes first; it is never read and always written as 00.
template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedWide24Sample, Min, Max, Code, int>
{
    using Storage = SwappedWide24Sample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::SignExtend24(SampleScale::LoadBE24(p + 1)));
        return x * SampleScale::kInv2Pow23;
    }
    static void Encode(double y, uint8_t* p)
    {
        const int32_t a = SampleArithmetic::TruncateToInt32(y * 8388607.0);
        p[0] = 0;
        SampleScale::StoreBE24(p + 1, static_cast<uint32_t>(a));
    }
};

// Truncates into 64 bits, where the native twin uses 32.
template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedUnsignedPacked24Sample, Min, Max, Code, unsigned int>
{
    using Storage = SwappedUnsignedPacked24Sample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 3;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::LoadBE24(p));
        const double scaled = x * SampleScale::kUnsigned24Scale;
        return scaled - 1.0;
    }
    static void Encode(double y, uint8_t* p)
    {
        const double s = y + 1.0;
        const int64_t a = SampleArithmetic::TruncateToInt64(s * 8388607.5);
        SampleScale::StoreBE24(p, static_cast<uint32_t>(static_cast<uint64_t>(a)));
    }
};

// The spare byte counts on load (the whole word is the value), and the
// product truncates into 64 bits.
template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedUnsignedWide24Sample, Min, Max, Code, unsigned int>
{
    using Storage = SwappedUnsignedWide24Sample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::LoadReversed<uint32_t>(p));
        const double scaled = x * SampleScale::kUnsigned24Scale;
        return scaled - 1.0;
    }
    static void Encode(double y, uint8_t* p)
    {
        const double s = y + 1.0;
        const int64_t a = SampleArithmetic::TruncateToInt64(s * 8388607.5);
        SampleScale::StoreReversed<uint32_t>(p, static_cast<uint32_t>(static_cast<uint64_t>(a)));
    }
};

// Encodes with the factor 2^24, where the native twin uses 16777215.
template <int64_t Min, int64_t Max, SoundSampleType Code>
struct TSwappedSampleTraits<SwappedWide25Sample, Min, Max, Code, int>
{
    using Storage = SwappedWide25Sample;
    static constexpr SoundSampleType kCode = Code;
    static constexpr int64_t kMin = Min;
    static constexpr int64_t kMax = Max;
    static constexpr int kBytes = 4;

    static double Decode(const uint8_t* p)
    {
        const double x = static_cast<double>(SampleScale::LoadReversed<int32_t>(p));
        return x * SampleScale::kInv2Pow24;
    }
    static void Encode(double y, uint8_t* p)
    {
        const int32_t a = SampleArithmetic::TruncateToInt32(y * 16777216.0);
        SampleScale::StoreReversed<int32_t>(p, a);
    }
};
