/*
 * CSampleFunnel::Create looks up the per-source factory by source code. That factory looks up a
 * maker by destination code in its own table, and the maker allocates the TSampleConverter of the
 * two traits types. The declare macro makes a factory an extern template, and the from macro
 * instantiates it in one source unit.
 */
#pragma once

// The per-source-type converter factories behind CSampleFunnel::Create: one
// per source type, each making the converter of its type to any of the 26
// destinations. They are instantiated in a few source files so that the 676
// converters compile in parallel.

#include "TSampleConverter.h"

#include <cstdint>
#include <utility>

template <SoundSampleType Source>
CSampleFunnel* CreateSampleConverterFrom(SoundSampleType destination, const CCountedPtr<CSampleFunnel::Filter>& filter);

namespace SampleConverterFactory
{

using MakeFunction = CSampleFunnel* (*)(const CCountedPtr<CSampleFunnel::Filter>&);

template <class From, SoundSampleType Destination>
CSampleFunnel* Make(const CCountedPtr<CSampleFunnel::Filter>& filter)
{
    return new TSampleConverter<From, typename TSampleTraitsOf<Destination>::Type>(filter);
}

template <class From, int... Index>
CSampleFunnel* CreateFrom(SoundSampleType destination, const CCountedPtr<CSampleFunnel::Filter>& filter,
                          std::integer_sequence<int, Index...>)
{
    // One maker per destination code, entry i for code i + 1, built once at compile time for each
    // source type.
    static constexpr MakeFunction kMakers[] = {&Make<From, static_cast<SoundSampleType>(Index + 1)>...};
    // The subtraction is unsigned, so destination code 0 becomes a huge index; codes 0 and above
    // 26 both give null.
    const uint32_t index = static_cast<uint32_t>(destination) - 1u;
    if (index > 25u)
    {
        return nullptr;
    }
    return kMakers[index](filter);
}

} // namespace SampleConverterFactory

template <SoundSampleType Source>
CSampleFunnel* CreateSampleConverterFrom(SoundSampleType destination, const CCountedPtr<CSampleFunnel::Filter>& filter)
{
    // The source code is resolved to its traits type here, so the makers depend only on that type.
    return SampleConverterFactory::CreateFrom<typename TSampleTraitsOf<Source>::Type>(
        destination, filter, std::make_integer_sequence<int, 26>());
}

#define MIXORA_SAMPLE_CONVERTERS_FROM(code)                                                                            \
    template CSampleFunnel* CreateSampleConverterFrom<code>(SoundSampleType, const CCountedPtr<CSampleFunnel::Filter>&)

#define MIXORA_SAMPLE_CONVERTERS_DECLARE(code)                                                                         \
    extern template CSampleFunnel* CreateSampleConverterFrom<code>(SoundSampleType,                                    \
                                                                   const CCountedPtr<CSampleFunnel::Filter>&)
