/*
 * Checks the resampling helpers: each window function against values inside and just outside its
 * range, Sinc, the greatest common divisor, and the integer id WindowFunctionId gives a window.
 * The five named windows have the fixed ids 1 to 5, while any other function pointer, null
 * included, gets an id computed from its address.
 */
#include "ResamplingWindows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Two distinct functions that are none of the five windows, so their addresses exercise the id
// computed for an unknown window.
double OtherWindow(double)
{
    return 0.5;
}
double YetAnotherWindow(double x)
{
    return x;
}

struct WindowCase
{
    const char* name;
    WindowFunction window;
    double x;
    double expected;
};

} // namespace

TEST(ResamplingWindows, ValuesInsideAndOutsideTheRange)
{
    const double pi = kResamplingPi;
    // EXPECT_EQ compares doubles exactly, so each expected value must equal the window's result
    // bit for bit. The points just past pi (3.15, 3.2, -3.2) give zero for Hann, Hamming and
    // Blackman. Rectangular is 1 even at -1e9, and Lanczos still has a value at pi but is zero at
    // 4.
    const WindowCase cases[] = {
        {"Hann 0", HannWindow, 0.0, 1.0},
        {"Hann pi", HannWindow, pi, 0.0},
        {"Hann -pi", HannWindow, -pi, 0.0},
        {"Hann 3.2", HannWindow, 3.2, 0.0},
        {"Hann pi/2", HannWindow, pi / 2, 0.5 + 0.5 * std::cos(pi / 2)},
        {"Hamming 0", HammingWindow, 0.0, 0.54 + 0.46},
        {"Hamming pi", HammingWindow, pi, 0.54 - 0.46},
        {"Hamming -3.2", HammingWindow, -3.2, 0.0},
        // 0.42 + 0.5 + 0.08 in that order is one step below 1.
        {"Blackman 0", BlackmanWindow, 0.0, 0.42 + 0.5 + 0.08},
        {"Blackman 1", BlackmanWindow, 1.0, 0.42 + 0.5 * std::cos(1.0) + 0.08 * std::cos(2.0)},
        {"Blackman 3.15", BlackmanWindow, 3.15, 0.0},
        {"Rectangular 0", RectangularWindow, 0.0, 1.0},
        {"Rectangular 10", RectangularWindow, 10.0, 1.0},
        {"Rectangular -1e9", RectangularWindow, -1e9, 1.0},
        {"Lanczos 0", LanczosWindow, 0.0, 1.0},
        {"Lanczos 1", LanczosWindow, 1.0, std::sin(1.0)},
        {"Lanczos pi", LanczosWindow, pi, std::sin(pi) / pi},
        {"Lanczos 4", LanczosWindow, 4.0, 0.0},
    };
    for (const WindowCase& c : cases)
    {
        EXPECT_EQ(c.window(c.x), c.expected) << c.name;
    }
    // Sinc is 1 at zero, where sin(x)/x would divide by zero, and it is even in x.
    EXPECT_EQ(Sinc(0.0), 1.0);
    EXPECT_EQ(Sinc(2.5), std::sin(2.5) / 2.5);
    EXPECT_EQ(Sinc(-2.5), Sinc(2.5));
}

TEST(ResamplingWindows, GreatestCommonDivisorByEuclid)
{
    // Euclid's steps run (44100, 48000), (48000, 44100), (44100, 3900), (3900, 1200), (1200, 300),
    // (300, 0), giving 300. Argument order does not matter, and a zero argument yields the other
    // one.
    EXPECT_EQ(GreatestCommonDivisor(44100, 48000), 300);
    EXPECT_EQ(GreatestCommonDivisor(48000, 44100), 300);
    EXPECT_EQ(GreatestCommonDivisor(48000, 48000), 48000);
    EXPECT_EQ(GreatestCommonDivisor(7, 0), 7);
    EXPECT_EQ(GreatestCommonDivisor(0, 7), 7);
    EXPECT_EQ(GreatestCommonDivisor(44101, 48000), 1);
    // The remainder of the smallest int32 by -1 would trap; it is 0.
    EXPECT_EQ(GreatestCommonDivisor(INT32_MIN, -1), -1);
}

TEST(ResamplingWindows, WindowIdentities)
{
    EXPECT_EQ(WindowFunctionId(HannWindow), 1);
    EXPECT_EQ(WindowFunctionId(HammingWindow), 2);
    EXPECT_EQ(WindowFunctionId(BlackmanWindow), 3);
    EXPECT_EQ(WindowFunctionId(RectangularWindow), 4);
    EXPECT_EQ(WindowFunctionId(LanczosWindow), 5);
    // For other pointers the test checks only two things: the id's low three bits are 6, and the
    // id matches a value recomputed from the address after folding it to 32 bits by XOR of its
    // halves.
    for (WindowFunction other : {&OtherWindow, &YetAnotherWindow, static_cast<WindowFunction>(nullptr)})
    {
        const int32_t id = WindowFunctionId(other);
        EXPECT_EQ(static_cast<uint32_t>(id) % 8, 6u);
        const uint64_t address = reinterpret_cast<uint64_t>(other);
        const uint32_t x = static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address);
        const uint32_t expected = (((x ^ 0x780000u) & 0xFFFFFFF6u) ^ (x << 19)) | 6u;
        EXPECT_EQ(static_cast<uint32_t>(id), expected);
    }
}
