/*
 * Holds the value rules of a filter spec: equality over all four fields, the design limits, and
 * the hash the coefficient caches probe with.
 */
#include "CResamplingFilterSpec.h"

CResamplingFilterSpec::CResamplingFilterSpec(WindowFunction window_, int32_t L_, int32_t M_, int32_t N_)
    : window(window_), L(L_), M(M_), N(N_)
{
}

CResamplingFilterSpec CResamplingFilterSpec::Deleted()
{
    // L = -1 is refused by IsDesignable, and the empty spec has L = 0, so neither slot mark can
    // equal a designable spec.
    return CResamplingFilterSpec(HannWindow, -1, 0, 0);
}

bool CResamplingFilterSpec::operator==(const CResamplingFilterSpec& other) const
{
    return L == other.L && M == other.M && N == other.N && window == other.window;
}

bool CResamplingFilterSpec::IsDesignable(const char** reason) const
{
    // The first failed test decides the reason.
    const char* why = nullptr;
    if (window == nullptr)
    {
        why = "no window function";
    }
    else if (L < 1 || L > kResamplingFilterMaxPhases)
    {
        why = "interpolation factor outside 1..65536";
    }
    else if (M < 1)
    {
        why = "decimation factor below 1";
    }
    else if (N < 8 || N % 8 != 0)
    {
        why = "taps per phase not a multiple of 8 of at least 8";
    }
    else if (static_cast<int64_t>(L) * N > kResamplingFilterMaxCoefficients)
    {
        why = "more than 2^23 coefficients";
    }
    if (reason != nullptr)
    {
        *reason = why;
    }
    return why == nullptr;
}

uint32_t CResamplingFilterSpec::Hash() const
{
    const uint32_t id = static_cast<uint32_t>(WindowFunctionId(window));
    const uint32_t l = static_cast<uint32_t>(L);
    const uint32_t m = static_cast<uint32_t>(M);
    const uint32_t n = static_cast<uint32_t>(N);
    // For Hann (id 1), L = 2, M = 1, N = 48: (1 ^ 4096) << 10 = 0x400400, N << 5 = 0x600, and the
    // result is 0x400201.
    return id ^ ((m ^ (l << 11)) << 10) ^ (n << 5);
}
