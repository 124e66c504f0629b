#pragma once

// The codes of the 26 PCM sample representations. Codes 13 to 24 store the
// same values as codes 1 to 12 with the bytes of each sample reversed; 26
// reverses 25.

#include <cstdint>

enum SoundSampleType : int32_t
{
    kSampleNone = 0,
    kSampleInt8 = 1,
    kSampleInt16 = 2,
    kSamplePacked24 = 3,
    kSampleWide24 = 4,
    kSampleInt32 = 5,
    kSampleFloat = 6,
    kSampleDouble = 7,
    kSampleUInt8 = 8,
    kSampleUInt16 = 9,
    kSampleUnsignedPacked24 = 10,
    kSampleUnsignedWide24 = 11,
    kSampleUInt32 = 12,
    kSampleSwapped8 = 13,
    kSampleSwapped16 = 14,
    kSampleSwappedPacked24 = 15,
    kSampleSwappedWide24 = 16,
    kSampleSwapped32 = 17,
    kSampleSwappedFloat = 18,
    kSampleSwappedDouble = 19,
    kSampleSwappedUnsigned8 = 20,
    kSampleSwappedUnsigned16 = 21,
    kSampleSwappedUnsignedPacked24 = 22,
    kSampleSwappedUnsignedWide24 = 23,
    kSampleSwappedUnsigned32 = 24,
    kSampleWide25 = 25,
    kSampleSwappedWide25 = 26,
};

// Bytes one sample of one channel takes in a buffer; 0 for kSampleNone and
// for any code outside 1 to 26.
int BytesPerSample(SoundSampleType type);
