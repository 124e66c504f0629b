#pragma once

// The shared, reference-counted form of a designed filter: what the
// coefficient caches store and the converters hold. Its table is never
// written after the cache inserted it, so any number of threads read it.

#include "CCountedObject.h"
#include "TResamplingFilterCoefficients.h"

template <class T>
class TResamplingFilterCoefficientsCache : public virtual CCountedObject, public TResamplingFilterCoefficients<T>
{
public:
    TResamplingFilterCoefficientsCache() = default;
    ~TResamplingFilterCoefficientsCache() override = default;
};
