/*
 * Picks the concrete funnel for a pair of sample types. The float to 16-bit pairs get the
 * quantizer directly. Every other pair goes through a compile-time table of per-source factories,
 * indexed by source code, and each factory picks the converter for the destination from its own
 * table. Filter-only funnels come from a switch over the five native types that have one. Every
 * result is allocated with new and handed to the caller.
 */
#include "CSampleFunnel.h"

#include "SampleConverterFactory.h"
#include "TSampleFilter.h"
#include "ZERUFloatShortQuantizer.h"

#include <array>
#include <utility>

// Lists each of the 26 sample type codes once, so that a macro can be applied to every one; the
// order here sets no table index.
#define MIXORA_FOR_EACH_SAMPLE_TYPE(X)                                                                                 \
    X(kSampleInt8);                                                                                                    \
    X(kSampleInt16);                                                                                                   \
    X(kSamplePacked24);                                                                                                \
    X(kSampleWide24);                                                                                                  \
    X(kSampleInt32);                                                                                                   \
    X(kSampleFloat);                                                                                                   \
    X(kSampleDouble);                                                                                                  \
    X(kSampleUInt8);                                                                                                   \
    X(kSampleUInt16);                                                                                                  \
    X(kSampleUnsignedPacked24);                                                                                        \
    X(kSampleUnsignedWide24);                                                                                          \
    X(kSampleUInt32);                                                                                                  \
    X(kSampleSwapped8);                                                                                                \
    X(kSampleSwapped16);                                                                                               \
    X(kSampleSwappedPacked24);                                                                                         \
    X(kSampleSwappedWide24);                                                                                           \
    X(kSampleSwapped32);                                                                                               \
    X(kSampleSwappedFloat);                                                                                            \
    X(kSampleSwappedDouble);                                                                                           \
    X(kSampleSwappedUnsigned8);                                                                                        \
    X(kSampleSwappedUnsigned16);                                                                                       \
    X(kSampleSwappedUnsignedPacked24);                                                                                 \
    X(kSampleSwappedUnsignedWide24);                                                                                   \
    X(kSampleSwappedUnsigned32);                                                                                       \
    X(kSampleWide25);                                                                                                  \
    X(kSampleSwappedWide25)

// Declares each per-source factory as an extern template, so this unit uses the instantiations
// made in the converter source files instead of compiling all 676 converters itself.
MIXORA_FOR_EACH_SAMPLE_TYPE(MIXORA_SAMPLE_CONVERTERS_DECLARE);

namespace
{

using SourceFactory = CSampleFunnel* (*)(SoundSampleType, const CCountedPtr<CSampleFunnel::Filter>&);

// Entry i is the factory of code i + 1, since code 0 is not a sample type: for a source code of 2,
// the entry at index 1 is used.
template <int... Index>
constexpr auto MakeSourceFactories(std::integer_sequence<int, Index...>)
{
    return std::array<SourceFactory, sizeof...(Index)>{
        {&CreateSampleConverterFrom<static_cast<SoundSampleType>(Index + 1)>...}};
}

} // namespace

CSampleFunnel::CSampleFunnel(SoundSampleType sourceType, SoundSampleType destinationType,
                             const CCountedPtr<Filter>& filter)
    : m_sourceType(sourceType), m_destinationType(destinationType), m_filter(filter)
{
}

CSampleFunnel::~CSampleFunnel()
{
    m_filter.Release();
}

CSampleFunnel* CSampleFunnel::Create(const SoundSampleType& sourceType, const SoundSampleType& destinationType,
                                     int32_t channelCount, const CCountedPtr<Filter>& filter)
{
    // These two pairs are checked before the table so that they get the clamping quantizer rather
    // than the generic converter; the last argument asks for swapped output bytes.
    if (sourceType == kSampleFloat && destinationType == kSampleInt16)
    {
        return new ZERUFloatShortQuantizer(channelCount, filter, false);
    }
    if (sourceType == kSampleFloat && destinationType == kSampleSwapped16)
    {
        return new ZERUFloatShortQuantizer(channelCount, filter, true);
    }
    // Built at compile time, with one entry for each code from 1 to 26.
    static constexpr auto kFactories = MakeSourceFactories(std::make_integer_sequence<int, 26>());
    // The subtraction is unsigned, so code 0 wraps to 4294967295 and one comparison rejects both 0
    // and every code above 26; code 27 gives index 26 and a null result.
    const uint32_t index = static_cast<uint32_t>(sourceType) - 1u;
    if (index > 25u)
    {
        return nullptr;
    }
    // The factory checks the destination code the same way and returns null for one out of range.
    return kFactories[index](destinationType, filter);
}

CSampleFunnel* CSampleFunnel::CreateFilter(const SoundSampleType& type, const CCountedPtr<Filter>& filter)
{
    // Only these five types have a filter funnel; unsigned, 24- and 25-bit and byte-swapped
    // buffers give null.
    switch (type)
    {
    case kSampleInt8:
        return new TSampleFilter<TSampleTraitsOf<kSampleInt8>::Type>(filter);
    case kSampleInt16:
        return new TSampleFilter<TSampleTraitsOf<kSampleInt16>::Type>(filter);
    case kSampleInt32:
        return new TSampleFilter<TSampleTraitsOf<kSampleInt32>::Type>(filter);
    case kSampleFloat:
        return new TSampleFilter<TSampleTraitsOf<kSampleFloat>::Type>(filter);
    case kSampleDouble:
        return new TSampleFilter<TSampleTraitsOf<kSampleDouble>::Type>(filter);
    default:
        return nullptr;
    }
}
