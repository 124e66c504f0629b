#pragma once

// One sample's multiply and add of the mix kernels, for the level 0 entry
// and for what the vector entries leave to it. The operands go into the
// instruction in the plain loop's order (the sample times the gain, the
// product plus the bus sample), whatever order the compiler would give an
// expression: of two NaNs the result keeps the first operand's, as the
// vector entries' ordered adds do. Internal to the kernel files; each gets
// its own copy, compiled with its own instruction set.

namespace
{
namespace mixstep
{

// sample x gain.
inline float Scaled(float sample, float gain)
{
#ifdef __AVX__
    float product;
    asm("vmulss %2, %1, %0" : "=x"(product) : "x"(sample), "xm"(gain));
    return product;
#else
    asm("mulss %1, %0" : "+x"(sample) : "xm"(gain));
    return sample;
#endif
}

// product + sample.
inline float Added(float product, float sample)
{
#ifdef __AVX__
    float sum;
    asm("vaddss %2, %1, %0" : "=x"(sum) : "x"(product), "xm"(sample));
    return sum;
#else
    asm("addss %1, %0" : "+x"(product) : "xm"(sample));
    return product;
#endif
}

} // namespace mixstep
} // namespace
