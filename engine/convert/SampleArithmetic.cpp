#include "SampleArithmetic.h"

namespace SampleArithmetic
{

namespace
{

// Opaque to the optimiser so that nothing below folds at compile time.
double Opaque(double v)
{
    volatile double hold = v;
    return hold;
}

} // namespace

bool IsStrictArithmetic()
{
    // (1 + 2^-30) * (1 - 2^-30) - 1 is -2^-60 exactly, but the rounded
    // product is 1.0, so the separate steps give 0 and a fused one -2^-60.
    const double a = Opaque(1.0 + 0x1p-30);
    const double b = Opaque(1.0 - 0x1p-30);
    const double c = Opaque(-1.0);
    const double product = a * b;
    const bool unfused = (product + c) == 0.0;

    // -0.0 + 0.0 is +0.0; dropping the addition keeps the sign.
    const double sum = Opaque(-0.0) + 0.0;
    uint64_t sumBits = 0;
    std::memcpy(&sumBits, &sum, sizeof(sumBits));
    const bool signedZeros = sumBits == 0;

    // (x + big) - big must not be simplified to x.
    const double x = Opaque(1.0);
    const double big = Opaque(0x1p53);
    const bool ordered = ((x + big) - big) == 0.0;

    // A NaN must stay a NaN through comparisons.
    const double nan = Opaque(__builtin_nan(""));
    const bool nans = !(nan == nan);

    return unfused && signedZeros && ordered && nans;
}

} // namespace SampleArithmetic
