#pragma once

// The lane arithmetic of the level-statistics kernels, one sample at a
// time, as the vector entries do it lane by lane: the plain entries run on
// it, and it states exactly what each vector instruction computes (maxps
// and minps pick their second operand unless the first is strictly
// larger or smaller; whole-register shifts fill with zeros). Internal to
// the kernel files; each file gets its own copy (an anonymous namespace),
// compiled with that file's instruction set.

#include "LevelStatsKernels.h"

#include <cstdint>

namespace
{
namespace levelstats
{

// _mm_max_ps / _mm_min_ps on one lane.
inline float MaxLane(float a, float b)
{
    return a > b ? a : b;
}
inline float MinLane(float a, float b)
{
    return a < b ? a : b;
}
inline float AddLane(float a, float b)
{
    return a + b;
}

// The float fold over lanes lo = V0..V3 and hi = V4..V7: only the low four
// elements fold, the high four stay the unfolded lanes 4..7.
template <class Op>
inline void FoldFloatLanes(const float (&v)[8], int32_t channels, Op op, float (&out)[8])
{
    for (int k = 0; k < 8; ++k)
    {
        out[k] = v[k];
    }
    if (channels == 3)
    {
        // lo op (V3, V4, V5, V6).
        for (int k = 0; k < 4; ++k)
        {
            out[k] = op(v[k], v[k + 3]);
        }
        return;
    }
    if (channels < 1 || channels > 4)
    {
        return;
    }
    float s[4];
    for (int k = 0; k < 4; ++k)
    {
        s[k] = op(v[k], v[k + 4]);
    }
    if (channels <= 2)
    {
        // s op (s2, s3, 0, 0).
        const float shifted[4] = {s[2], s[3], 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            s[k] = op(s[k], shifted[k]);
        }
    }
    if (channels == 1)
    {
        // t op (t1, t2, t3, 0).
        const float shifted[4] = {s[1], s[2], s[3], 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            s[k] = op(s[k], shifted[k]);
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        out[k] = s[k];
    }
}

// The 16-bit fold over one 8-lane register: V op (V shifted down by n
// lanes, zeros behind), n = 4, 2, 1 for one channel, 4, 2 for two, 4 for
// four, 3 for three.
template <class Op>
inline void FoldInt16Lanes(const int16_t (&v)[8], int32_t channels, Op op, int16_t (&out)[8])
{
    for (int k = 0; k < 8; ++k)
    {
        out[k] = v[k];
    }
    int shifts[3] = {0, 0, 0};
    switch (channels)
    {
    case 1:
        shifts[0] = 4, shifts[1] = 2, shifts[2] = 1;
        break;
    case 2:
        shifts[0] = 4, shifts[1] = 2;
        break;
    case 3:
        shifts[0] = 3;
        break;
    case 4:
        shifts[0] = 4;
        break;
    default:
        break;
    }
    for (int n : shifts)
    {
        if (n == 0)
        {
            break;
        }
        int16_t next[8];
        for (int k = 0; k < 8; ++k)
        {
            next[k] = op(out[k], k + n < 8 ? out[k + n] : int16_t{0});
        }
        for (int k = 0; k < 8; ++k)
        {
            out[k] = next[k];
        }
    }
}

inline int16_t AddInt16(int16_t a, int16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b));
}
inline int16_t MaxInt16(int16_t a, int16_t b)
{
    return a > b ? a : b;
}
inline int16_t MinInt16(int16_t a, int16_t b)
{
    return a < b ? a : b;
}

// Adds a block's folded clip counts to the totals.
inline void AddBlockCounts(const int16_t (&counts)[8], int32_t channels, LevelStatsJob* job)
{
    int16_t folded[8];
    FoldInt16Lanes(counts, channels, AddInt16, folded);
    for (int k = 0; k < 8; ++k)
    {
        job->clipCount[k] = AddInt16(job->clipCount[k], folded[k]);
        job->clipCountMax[k] = MaxInt16(job->clipCountMax[k], folded[k]);
    }
}

inline void ClearResults(LevelStatsJob* job)
{
    for (int k = 0; k < 8; ++k)
    {
        job->clipCount[k] = 0;
        job->clipCountMax[k] = 0;
    }
}

inline const uint8_t* RowAt(const LevelStatsJob* job, int64_t row)
{
    return static_cast<const uint8_t*>(job->rows) + row * static_cast<int64_t>(job->rowStride);
}

inline void SetRowsEnd(LevelStatsJob* job)
{
    const int64_t rows =
        job->rowsPerBlock < 1 || job->blocks < 1 ? 0 : static_cast<int64_t>(job->blocks) * job->rowsPerBlock;
    job->rowsEnd = RowAt(job, rows);
}

// The results of the float rows from the lanes P (peaks) and Q (squares).
inline void FinishFloat(const float (&p)[8], const float (&q)[8], LevelStatsJob* job)
{
    FoldFloatLanes(p, job->channels, MaxLane, job->peak);
    FoldFloatLanes(q, job->channels, AddLane, job->sumSquares);
}

// The results of the int16 rows from the lanes N (minima), X (maxima) and Q.
inline void FinishInt16(const int16_t (&n)[8], const int16_t (&x)[8], const float (&q)[8], LevelStatsJob* job)
{
    float squares[8];
    FoldFloatLanes(q, job->channels, AddLane, squares);
    for (int k = 0; k < 8; ++k)
    {
        job->sumSquares[k] = squares[k] * kLevelStatsInt16SquareScale;
    }
    int16_t minima[8], maxima[8];
    FoldInt16Lanes(n, job->channels, MinInt16, minima);
    FoldInt16Lanes(x, job->channels, MaxInt16, maxima);
    const int32_t count = job->channels < 1 ? 1 : (job->channels > 8 ? 8 : job->channels);
    for (int32_t c = 0; c < count; ++c)
    {
        const double high = static_cast<double>(maxima[c]) * (1.0 / 32767.0);
        const double low = static_cast<double>(minima[c]) * (-1.0 / 32768.0);
        job->peak[c] = static_cast<float>(high > low ? high : low);
    }
}

inline int16_t SwapBytes(int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    return static_cast<int16_t>(static_cast<uint16_t>((u << 8) | (u >> 8)));
}

} // namespace levelstats
} // namespace
