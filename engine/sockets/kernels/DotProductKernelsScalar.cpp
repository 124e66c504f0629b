// The dot-product kernels of level 0: plain loops over the lanes of the
// AVX2 entries, in the same order, so they give the same bits on any
// processor (the double rows included).

#include "DotProductKernels.h"

#include <cstdint>

namespace SoundKernelsScalar
{
namespace
{

// Whole blocks for the taps wanted; 0 when none.
inline int32_t Blocks(int32_t taps, int32_t block)
{
    return taps > 0 ? static_cast<int32_t>((static_cast<int64_t>(taps) + block - 1) / block) : 0;
}

// 16-bit samples are taken as their values.
inline float Value(float x)
{
    return x;
}
inline float Value(int16_t x)
{
    return static_cast<float>(x);
}

template <class S>
void DotMono(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 8);
    float a[8] = {};
    for (int32_t b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < 8; ++k)
        {
            const float product = Value(x[8 * b + k]) * c[8 * b + k];
            a[k] = a[k] + product;
        }
    }
    float* sums = static_cast<float*>(job->sums);
    for (int k = 0; k < 4; ++k)
    {
        sums[k] = a[k] + a[k + 4];
    }
    job->tapsDone = blocks * 8;
}

// Lane 2m: left, 2m + 1: right of frame 4b + m.
template <class S>
void DotStereo(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const float* c = static_cast<const float*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 4);
    float a[8] = {};
    for (int32_t b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < 8; ++k)
        {
            const float product = Value(x[8 * b + k]) * c[4 * b + k / 2];
            a[k] = a[k] + product;
        }
    }
    float* sums = static_cast<float*>(job->sums);
    for (int k = 0; k < 4; ++k)
    {
        sums[k] = a[k] + a[k + 4];
    }
    job->tapsDone = blocks * 4;
}

template <class S>
void DotMonoDouble(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const double* c = static_cast<const double*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, 4);
    double d[4] = {};
    for (int32_t b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < 4; ++k)
        {
            const double product = static_cast<double>(Value(x[4 * b + k])) * c[4 * b + k];
            d[k] = d[k] + product;
        }
    }
    double* sums = static_cast<double*>(job->sums);
    sums[0] = d[0] + d[2];
    sums[1] = d[1] + d[3];
    job->tapsDone = blocks * 4;
}

// Lanes: left and right of even frames, left and right of odd frames, each
// in frame order (for blocks of 4 frames the first pair is added before
// the second, which is the same order).
template <class S, int Block>
void DotStereoDouble(DotProductJob* job)
{
    const S* x = static_cast<const S*>(job->samples);
    const double* c = static_cast<const double*>(job->coefficients);
    const int32_t blocks = Blocks(job->taps, Block);
    double d[4] = {};
    for (int32_t frame = 0; frame < blocks * Block; ++frame)
    {
        const int lane = 2 * (frame % 2);
        const double left = static_cast<double>(Value(x[2 * frame])) * c[frame];
        const double right = static_cast<double>(Value(x[2 * frame + 1])) * c[frame];
        d[lane] = d[lane] + left;
        d[lane + 1] = d[lane + 1] + right;
    }
    double* sums = static_cast<double*>(job->sums);
    sums[0] = d[0] + d[2];
    sums[1] = d[1] + d[3];
    job->tapsDone = blocks * Block;
}

} // namespace

int64_t DotFloatMono(void* job)
{
    DotMono<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotFloatStereo(void* job)
{
    DotStereo<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16Mono(void* job)
{
    DotMono<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16Stereo(void* job)
{
    DotStereo<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotFloatMonoDouble(void* job)
{
    DotMonoDouble<float>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotFloatStereoDouble(void* job)
{
    DotStereoDouble<float, 2>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16MonoDouble(void* job)
{
    DotMonoDouble<int16_t>(static_cast<DotProductJob*>(job));
    return 0;
}

int64_t DotInt16StereoDouble(void* job)
{
    DotStereoDouble<int16_t, 4>(static_cast<DotProductJob*>(job));
    return 0;
}

} // namespace SoundKernelsScalar
