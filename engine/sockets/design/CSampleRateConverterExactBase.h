#pragma once

// The filter part of every exact sample-rate converter: its spec and a
// counted reference to the shared coefficient table, float or double (only
// one of the two is set). Built where a chain is built (the cache lookup
// takes a lock); the table is then read without locks.

#include "CCoefficientsCache.h"
#include "CResamplingFilterSpec.h"
#include "TResamplingFilterCoefficientsCache.h"

class CSampleRateConverterExactBase : public CResamplingFilterSpec
{
public:
    // Copies spec and takes the double table for it when useDouble is set,
    // else the float table. Throws what CoefficientsCacheGet throws.
    CSampleRateConverterExactBase(const CResamplingFilterSpec& spec, bool useDouble);
    ~CSampleRateConverterExactBase();

    bool UsesDoubleCoefficients() const { return static_cast<bool>(m_doubleCoefficients); }
    const TResamplingFilterCoefficientsCache<float>* GetFloatCoefficients() const { return m_floatCoefficients.Get(); }
    const TResamplingFilterCoefficientsCache<double>* GetDoubleCoefficients() const
    {
        return m_doubleCoefficients.Get();
    }

protected:
    CCountedPtr<TResamplingFilterCoefficientsCache<float>> m_floatCoefficients;
    CCountedPtr<TResamplingFilterCoefficientsCache<double>> m_doubleCoefficients;
};
