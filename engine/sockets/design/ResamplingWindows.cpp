/*
 * Defines the window weights, the sinc, Euclid's divisor, and the window identity that the filter
 * caches hash with. Every function depends only on its arguments.
 */
#include "ResamplingWindows.h"

#include <cmath>

namespace
{
bool OutsideRange(double x)
{
    // The bounds are inclusive, so the endpoints are still evaluated; Hann gives 0.5 + 0.5 cos pi
    // = 0 there.
    return x < -kResamplingPi || x > kResamplingPi;
}
} // namespace

double HannWindow(double x)
{
    if (OutsideRange(x))
    {
        return 0.0;
    }
    return 0.5 + 0.5 * std::cos(x);
}

double HammingWindow(double x)
{
    if (OutsideRange(x))
    {
        return 0.0;
    }
    return 0.54 + 0.46 * std::cos(x);
}

double BlackmanWindow(double x)
{
    if (OutsideRange(x))
    {
        return 0.0;
    }
    return 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
}

double RectangularWindow(double)
{
    return 1.0;
}

double LanczosWindow(double x)
{
    if (OutsideRange(x))
    {
        return 0.0;
    }
    // This avoids 0 / 0 at the centre.
    if (x == 0.0)
    {
        return 1.0;
    }
    return std::sin(x) / x;
}

double Sinc(double x)
{
    if (x == 0.0)
    {
        return 1.0;
    }
    return std::sin(x) / x;
}

int32_t GreatestCommonDivisor(int32_t a, int32_t b)
{
    // For example, (12, 18) becomes (18, 12), then (12, 6), then (6, 0), giving 6. The result
    // keeps the sign the steps leave, and (0, 0) gives 0.
    while (b != 0)
    {
        // INT32_MIN mod -1 traps on x86; the remainder is 0 for any a.
        const int32_t remainder = b == -1 ? 0 : a % b;
        a = b;
        b = remainder;
    }
    return a;
}

int32_t WindowFunctionId(WindowFunction window)
{
    if (window == HannWindow)
    {
        return 1;
    }
    if (window == HammingWindow)
    {
        return 2;
    }
    if (window == BlackmanWindow)
    {
        return 3;
    }
    if (window == RectangularWindow)
    {
        return 4;
    }
    if (window == LanczosWindow)
    {
        return 5;
    }
    const uint64_t address = reinterpret_cast<uint64_t>(window);
    const uint32_t x = static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address);
    // The mask clears bits 0 and 3, the shift by 19 leaves the low bits alone, and the final OR
    // sets bits 1 and 2. The low three bits are therefore 110.
    const uint32_t id = (((x ^ 0x780000u) & 0xFFFFFFF6u) ^ (x << 19)) | 6u;
    return static_cast<int32_t>(id);
}
