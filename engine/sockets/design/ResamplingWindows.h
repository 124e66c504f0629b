#pragma once

// The window functions of the resampling filter design, the sinc, and the
// integer helpers the converters derive their ratio with. Pure functions;
// any thread may call them.

#include <cstdint>

// A window weight for an angle x; the design evaluates it on (-pi, pi).
typedef double (*WindowFunction)(double x);

// pi as the design uses it.
constexpr double kResamplingPi = 3.141592653589793;

// 0.5 + 0.5 cos x on [-pi, pi], else 0.
double HannWindow(double x);
// 0.54 + 0.46 cos x on [-pi, pi], else 0.
double HammingWindow(double x);
// 0.42 + 0.5 cos x + 0.08 cos 2x on [-pi, pi], else 0.
double BlackmanWindow(double x);
// 1 everywhere (no range test).
double RectangularWindow(double x);
// sin x / x (1 at 0) on [-pi, pi], else 0.
double LanczosWindow(double x);

// sin x / x, exactly 1 at 0.
double Sinc(double x);

// Euclid's algorithm on int32: while b is not 0, (a, b) = (b, a mod b).
int32_t GreatestCommonDivisor(int32_t a, int32_t b);

// The identity the coefficient caches hash and compare a window by: 1 to 5
// for the five windows above; any other function gets a value derived from
// its address that is 6 modulo 8, so it never collides with those five.
int32_t WindowFunctionId(WindowFunction window);
