/*
 * Maps each of the 26 sample type codes to a traits type through an explicit specialisation.
 * Native types use TSampleTraits with the storage type, the lowest and highest value, and the
 * code. Byte-swapped types use TSwappedSampleTraits, which takes a fifth argument: the native type
 * the swapped storage is read as.
 */
#pragma once

// The traits class of every sample type code.

#include "TSampleTraits.h"
#include "TSwappedSampleTraits.h"

// Declared only, so naming a code that has no specialisation below fails at compile time instead
// of picking a default.
template <SoundSampleType Code>
struct TSampleTraitsOf;

// The traits type is passed as variadic arguments because its template argument list contains
// commas, which would otherwise split it into several macro arguments.
#define MIXORA_SAMPLE_TRAITS(code, ...)                                                                                \
    template <>                                                                                                        \
    struct TSampleTraitsOf<code>                                                                                       \
    {                                                                                                                  \
        using Type = __VA_ARGS__;                                                                                      \
    }

// For integer types the bounds cover the full range of the stored bits: 8-bit signed runs from
// -128 to 127.
MIXORA_SAMPLE_TRAITS(kSampleInt8, TSampleTraits<signed char, -128, 127, kSampleInt8>);
MIXORA_SAMPLE_TRAITS(kSampleInt16, TSampleTraits<short, -32768, 32767, kSampleInt16>);
MIXORA_SAMPLE_TRAITS(kSamplePacked24, TSampleTraits<Packed24, -8388608, 8388607, kSamplePacked24>);
MIXORA_SAMPLE_TRAITS(kSampleWide24, TSampleTraits<Wide24, -8388608, 8388607, kSampleWide24>);
// The 32-bit bounds are long long literals: 2147483648 does not fit an int, so the lower bound
// cannot be written as a negated int literal.
MIXORA_SAMPLE_TRAITS(kSampleInt32, TSampleTraits<int, -2147483648LL, 2147483647LL, kSampleInt32>);
// Floating types take -1 and 1 as bounds, the common scale itself.
MIXORA_SAMPLE_TRAITS(kSampleFloat, TSampleTraits<float, -1, 1, kSampleFloat>);
MIXORA_SAMPLE_TRAITS(kSampleDouble, TSampleTraits<double, -1, 1, kSampleDouble>);
// Unsigned types start at 0; 8-bit unsigned spans 0 to 255, the same 256 steps as the signed type.
MIXORA_SAMPLE_TRAITS(kSampleUInt8, TSampleTraits<unsigned char, 0, 255, kSampleUInt8>);
MIXORA_SAMPLE_TRAITS(kSampleUInt16, TSampleTraits<unsigned short, 0, 65535, kSampleUInt16>);
MIXORA_SAMPLE_TRAITS(kSampleUnsignedPacked24, TSampleTraits<UnsignedPacked24, 0, 16777215, kSampleUnsignedPacked24>);
MIXORA_SAMPLE_TRAITS(kSampleUnsignedWide24, TSampleTraits<UnsignedWide24, 0, 16777215, kSampleUnsignedWide24>);
MIXORA_SAMPLE_TRAITS(kSampleUInt32, TSampleTraits<unsigned int, 0, 4294967295LL, kSampleUInt32>);
// The last argument is the native type the swapped storage is read as; the 24-bit types read as
// int or unsigned int.
MIXORA_SAMPLE_TRAITS(kSampleSwapped8, TSwappedSampleTraits<Swapped8Sample, -128, 127, kSampleSwapped8, signed char>);
MIXORA_SAMPLE_TRAITS(kSampleSwapped16, TSwappedSampleTraits<Swapped16Sample, -32768, 32767, kSampleSwapped16, short>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedPacked24,
                     TSwappedSampleTraits<SwappedPacked24Sample, -8388608, 8388607, kSampleSwappedPacked24, int>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedWide24,
                     TSwappedSampleTraits<SwappedWide24Sample, -8388608, 8388607, kSampleSwappedWide24, int>);
MIXORA_SAMPLE_TRAITS(kSampleSwapped32,
                     TSwappedSampleTraits<Swapped32Sample, -2147483648LL, 2147483647LL, kSampleSwapped32, int>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedFloat, TSwappedSampleTraits<SwappedFloatSample, -1, 1, kSampleSwappedFloat, float>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedDouble,
                     TSwappedSampleTraits<SwappedDoubleSample, -1, 1, kSampleSwappedDouble, double>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedUnsigned8,
                     TSwappedSampleTraits<SwappedUnsigned8Sample, 0, 255, kSampleSwappedUnsigned8, unsigned char>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedUnsigned16,
                     TSwappedSampleTraits<SwappedUnsigned16Sample, 0, 65535, kSampleSwappedUnsigned16, unsigned short>);
MIXORA_SAMPLE_TRAITS(
    kSampleSwappedUnsignedPacked24,
    TSwappedSampleTraits<SwappedUnsignedPacked24Sample, 0, 16777215, kSampleSwappedUnsignedPacked24, unsigned int>);
MIXORA_SAMPLE_TRAITS(
    kSampleSwappedUnsignedWide24,
    TSwappedSampleTraits<SwappedUnsignedWide24Sample, 0, 16777215, kSampleSwappedUnsignedWide24, unsigned int>);
MIXORA_SAMPLE_TRAITS(
    kSampleSwappedUnsigned32,
    TSwappedSampleTraits<SwappedUnsigned32Sample, 0, 4294967295LL, kSampleSwappedUnsigned32, unsigned int>);
// The 25-bit types span -16777216 to 16777215, that is -2^24 to 2^24 - 1.
MIXORA_SAMPLE_TRAITS(kSampleWide25, TSampleTraits<Wide25, -16777216, 16777215, kSampleWide25>);
MIXORA_SAMPLE_TRAITS(kSampleSwappedWide25,
                     TSwappedSampleTraits<SwappedWide25Sample, -16777216, 16777215, kSampleSwappedWide25, int>);

#undef MIXORA_SAMPLE_TRAITS
