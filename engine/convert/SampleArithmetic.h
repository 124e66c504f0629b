#pragma once

// Exact arithmetic helpers of the sample converters. Every conversion is a
// fixed sequence of IEEE-754 operations, each rounded to nearest even, so
// this code must never be built with value-changing floating-point options.

#include <cstdint>
#include <cstring>

#if defined(__FAST_MATH__) || defined(__NO_SIGNED_ZEROS__) || defined(__ASSOCIATIVE_MATH__) ||                         \
    defined(__RECIPROCAL_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "Sample conversion needs strict IEEE-754 arithmetic: build without fast-math options"
#endif
#if defined(__GCC_IEC_559) && __GCC_IEC_559 == 0
#error "Sample conversion needs IEC 60559 (IEEE-754) semantics"
#endif
#if !defined(MIXORA_FP_CONTRACT_OFF)
#error "Sample conversion must be built with -ffp-contract=off (MIXORA_FP_CONTRACT_OFF marks that build)"
#endif

namespace SampleArithmetic
{

// Truncates toward zero into a signed 32-bit integer. A NaN, an infinity or
// a value whose truncation lies outside the 32-bit range gives INT32_MIN.
inline int32_t TruncateToInt32(double v)
{
    // Both limits are exact doubles; NaN fails the test.
    if (v > -2147483649.0 && v < 2147483648.0)
    {
        return static_cast<int32_t>(v);
    }
    return INT32_MIN;
}

// As TruncateToInt32, into a signed 64-bit integer (INT64_MIN when out of
// range).
inline int64_t TruncateToInt64(double v)
{
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
    {
        return static_cast<int64_t>(v);
    }
    return INT64_MIN;
}

// Unaligned native-order loads and stores of one value.
template <class T>
inline T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Runs a few operations whose results differ when the compiler fuses a
// multiply and an add, drops the sign of a zero, reassociates or assumes
// that no NaN occurs. True when every result is the strict IEEE-754 one.
bool IsStrictArithmetic();

} // namespace SampleArithmetic
