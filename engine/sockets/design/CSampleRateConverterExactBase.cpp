/*
 * Builds the filter part of an exact converter from a copied spec and one shared cached table.
 */
#include "CSampleRateConverterExactBase.h"

CSampleRateConverterExactBase::CSampleRateConverterExactBase(const CResamplingFilterSpec& spec, bool useDouble)
    : CResamplingFilterSpec(spec)
{
    if (useDouble)
    {
        m_doubleCoefficients = CoefficientsCacheGet<double>(spec);
    }
    else
    {
        m_floatCoefficients = CoefficientsCacheGet<float>(spec);
    }
}

// Releases whichever counted reference is held.
CSampleRateConverterExactBase::~CSampleRateConverterExactBase() = default;
