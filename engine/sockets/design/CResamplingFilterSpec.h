#pragma once

// What identifies one polyphase resampling filter: its window, the
// interpolation factor L, the decimation factor M and the taps per phase N.
// A plain value; equal when all four fields are (the window by address).

#include "ResamplingWindows.h"
#include "SocketResults.h"

#include <cstdint>

// The status a refused filter request is thrown with: the socket library's
// parameter error.
constexpr int32_t kResamplingFilterErrParameter = kSocketErrParameter;

// Limits of a filter that may be designed. They admit every ratio between
// two rates up to 65536 Hz apart in their reduced form (48000 -> 47999 has
// 47999 phases, 18 MB of double coefficients at 48 taps); larger ones would
// need tables of hundreds of megabytes, designed while a chain is built.
constexpr int32_t kResamplingFilterMaxPhases = 65536;
constexpr int64_t kResamplingFilterMaxCoefficients = int64_t{1} << 23;

class CResamplingFilterSpec
{
public:
    // The empty spec that marks a free cache slot: {HannWindow, 0, 0, 8}.
    CResamplingFilterSpec() = default;
    CResamplingFilterSpec(WindowFunction window, int32_t L, int32_t M, int32_t N);

    // The mark of a deleted cache slot: {HannWindow, -1, 0, 0}.
    static CResamplingFilterSpec Deleted();

    bool operator==(const CResamplingFilterSpec& other) const;
    bool operator!=(const CResamplingFilterSpec& other) const { return !(*this == other); }

    bool IsEmpty() const { return *this == CResamplingFilterSpec(); }
    bool IsDeleted() const { return *this == Deleted(); }

    // True when a coefficient table can be designed for the filter spec: a window,
    // 1 <= L <= 65536, M >= 1, N a multiple of 8 of at least 8, and at most
    // 2^23 coefficients in all. Otherwise false, with the reason in *reason
    // when it is not null.
    bool IsDesignable(const char** reason = nullptr) const;

    // The cache hash: WindowFunctionId(window) ^ ((M ^ (L << 11)) << 10) ^
    // (N << 5), in 32-bit arithmetic, as unsigned.
    uint32_t Hash() const;

    WindowFunction window = HannWindow;
    int32_t L = 0;
    int32_t M = 0;
    int32_t N = 8;
};
