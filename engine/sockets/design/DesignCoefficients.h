#pragma once

// The windowed-sinc design of a polyphase resampling filter. Pure double
// arithmetic in a fixed order of operations, so every build and every
// processor gives the same table.

#include "CResamplingFilterSpec.h"
#include "TResamplingFilterCoefficients.h"

// The raw (unnormalised) coefficient of phase i, tap j:
//   c = L x (N div 2), e = L x (j + 1) - c - i,
//   Sinc(e x (pi / max(L, M))) x window((e x pi) / (c + 1)).
double DesignRawCoefficient(const CResamplingFilterSpec& spec, int32_t phase, int32_t tap);

// Allocates the table for spec and fills it: every row is divided by its
// sum (accumulated in tap order), so each phase has unit gain at zero
// frequency. The spec must be designable (CResamplingFilterSpec::
// IsDesignable); a spec that is not is thrown as
// kResamplingFilterErrParameter without touching the table.
template <class T>
void DesignCoefficients(TResamplingFilterCoefficients<T>& table, const CResamplingFilterSpec& spec);

extern template void DesignCoefficients<float>(TResamplingFilterCoefficients<float>&, const CResamplingFilterSpec&);
extern template void DesignCoefficients<double>(TResamplingFilterCoefficients<double>&, const CResamplingFilterSpec&);
