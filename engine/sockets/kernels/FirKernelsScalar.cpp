// The FIR kernels of level 0: plain loops over the lanes of the AVX2
// entries, in the same order, so they give the same bits on any processor.

#include "FirKernels.h"

#include <cstdint>

#include "FirKernelLoop.h"

namespace SoundKernelsScalar
{
namespace
{

inline float Sample(float x)
{
    return x;
}

// Exact in float.
inline float Sample(int16_t x)
{
    return static_cast<float>(x) * (1.0f / 32768.0f);
}

// Eight lanes a[k] over taps 8b + k.
template <class S>
struct MonoDot
{
    void operator()(const S* x, const float* c, int32_t N, float* output) const
    {
        float a[8] = {};
        for (int32_t t = 0; t + 8 <= N; t += 8)
        {
            for (int k = 0; k < 8; ++k)
            {
                const float product = Sample(x[t + k]) * c[t + k];
                a[k] = a[k] + product;
            }
        }
        output[0] = ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7]));
    }
};

// Four left and four right lanes over frames 4b + m.
template <class S>
struct StereoDot
{
    void operator()(const S* x, const float* c, int32_t N, float* output) const
    {
        float l[4] = {};
        float r[4] = {};
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            for (int m = 0; m < 4; ++m)
            {
                const float left = Sample(x[2 * (t + m)]) * c[t + m];
                const float right = Sample(x[2 * (t + m) + 1]) * c[t + m];
                l[m] = l[m] + left;
                r[m] = r[m] + right;
            }
        }
        output[0] = (l[0] + l[2]) + (l[1] + l[3]);
        output[1] = (r[0] + r[2]) + (r[1] + r[3]);
    }
};

// Four double lanes over taps 4b + k, each rounded to float before the sum.
template <class S>
struct MonoDoubleDot
{
    void operator()(const S* x, const double* c, int32_t N, float* output) const
    {
        double d[4] = {};
        for (int32_t t = 0; t + 4 <= N; t += 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                const double product = static_cast<double>(Sample(x[t + k])) * c[t + k];
                d[k] = d[k] + product;
            }
        }
        const float f0 = static_cast<float>(d[0]);
        const float f1 = static_cast<float>(d[1]);
        const float f2 = static_cast<float>(d[2]);
        const float f3 = static_cast<float>(d[3]);
        output[0] = (f0 + f2) + (f1 + f3);
    }
};

// Left and right of even and of odd taps; Block frames per step, the first
// pair of a step added before the second.
template <class S, int Block>
struct StereoDoubleDot
{
    void operator()(const S* x, const double* c, int32_t N, float* output) const
    {
        double dl0 = 0.0, dr0 = 0.0, dl1 = 0.0, dr1 = 0.0;
        for (int32_t t = 0; t + Block <= N; t += Block)
        {
            for (int32_t p = t; p < t + Block; p += 2)
            {
                const double l0 = static_cast<double>(Sample(x[2 * p])) * c[p];
                const double r0 = static_cast<double>(Sample(x[2 * p + 1])) * c[p];
                const double l1 = static_cast<double>(Sample(x[2 * p + 2])) * c[p + 1];
                const double r1 = static_cast<double>(Sample(x[2 * p + 3])) * c[p + 1];
                dl0 = dl0 + l0;
                dr0 = dr0 + r0;
                dl1 = dl1 + l1;
                dr1 = dr1 + r1;
            }
        }
        output[0] = static_cast<float>(dl0) + static_cast<float>(dl1);
        output[1] = static_cast<float>(dr0) + static_cast<float>(dr1);
    }
};

} // namespace

int64_t FirFloatMono(void* job)
{
    RunFirJob<float, 1, float>(static_cast<FirJob*>(job), MonoDot<float>());
    return 0;
}

int64_t FirFloatStereo(void* job)
{
    RunFirJob<float, 2, float>(static_cast<FirJob*>(job), StereoDot<float>());
    return 0;
}

int64_t FirInt16Mono(void* job)
{
    RunFirJob<int16_t, 1, float>(static_cast<FirJob*>(job), MonoDot<int16_t>());
    return 0;
}

int64_t FirInt16Stereo(void* job)
{
    RunFirJob<int16_t, 2, float>(static_cast<FirJob*>(job), StereoDot<int16_t>());
    return 0;
}

int64_t FirFloatMonoDouble(void* job)
{
    RunFirJob<float, 1, double>(static_cast<FirJob*>(job), MonoDoubleDot<float>());
    return 0;
}

int64_t FirFloatStereoDouble(void* job)
{
    RunFirJob<float, 2, double>(static_cast<FirJob*>(job), StereoDoubleDot<float, 2>());
    return 0;
}

int64_t FirInt16MonoDouble(void* job)
{
    RunFirJob<int16_t, 1, double>(static_cast<FirJob*>(job), MonoDoubleDot<int16_t>());
    return 0;
}

int64_t FirInt16StereoDouble(void* job)
{
    RunFirJob<int16_t, 2, double>(static_cast<FirJob*>(job), StereoDoubleDot<int16_t, 4>());
    return 0;
}

} // namespace SoundKernelsScalar
