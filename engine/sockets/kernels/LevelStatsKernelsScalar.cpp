// The level-statistics kernels of level 0: plain loops over the eight lanes
// of the vector entries, in the same order, so they give the same bits on
// any processor.

#include "LevelStatsKernels.h"

#include <cstdint>
#include <cstring>

#include "LevelStatsLanes.h"

namespace SoundKernelsScalar
{
namespace
{

using namespace levelstats;

constexpr float kFloatClipLimit = 0.99999994f; // 1 - 2^-24

// Walks the rows in order (row b x rowsPerBlock + r of block b), keeping per lane a peak magnitude
// P and a single-precision sum of squares Q across every block. Each block's clip counts are
// folded onto the channels after its last row. With rowsPerBlock < 1 or blocks < 1 no row is read,
// so the results fold all-zero lanes and rowsEnd stays at rows.
void MeasureFloat(LevelStatsJob* job)
{
    float p[8] = {}, q[8] = {};
    ClearResults(job);
    const int32_t perBlock = job->rowsPerBlock;
    int64_t row = 0;
    for (int32_t b = 0; b < job->blocks && perBlock > 0; ++b)
    {
        int16_t counts[8] = {};
        for (int32_t r = 0; r < perBlock; ++r, ++row)
        {
            float x[8];
            // memcpy reads the 32-byte row at any alignment, so the aligned and unaligned entries
            // share this loop.
            std::memcpy(x, RowAt(job, row), sizeof x);
            for (int k = 0; k < 8; ++k)
            {
                // The magnitude is formed as the vector code forms it, maxps of x and 0 - x, so
                // the lane result matches bit for bit.
                const float a = MaxLane(x[k], 0.0f - x[k]);
                // A magnitude above 1 - 2^-24 is one of at least 1.0, which counts as clipped.
                if (a > kFloatClipLimit)
                {
                    counts[k] = AddInt16(counts[k], 1);
                }
                p[k] = MaxLane(p[k], a);
                const float square = a * a;
                // The squares accumulate per lane in row order; the lane sums are added together
                // only when they are folded at the end.
                q[k] = q[k] + square;
            }
        }
        AddBlockCounts(counts, job->channels, job);
    }
    FinishFloat(p, q, job);
    SetRowsEnd(job);
}

void MeasureInt16(LevelStatsJob* job, bool swapped)
{
    // Minima and maxima start at 0, so each channel's int16 peak is never below 0.
    int16_t n[8] = {}, x[8] = {};
    float q[8] = {};
    ClearResults(job);
    const int32_t perBlock = job->rowsPerBlock;
    int64_t row = 0;
    for (int32_t b = 0; b < job->blocks && perBlock > 0; ++b)
    {
        int16_t counts[8] = {};
        for (int32_t r = 0; r < perBlock; ++r, ++row)
        {
            int16_t v[8];
            std::memcpy(v, RowAt(job, row), sizeof v);
            for (int k = 0; k < 8; ++k)
            {
                // In swapped rows each sample's bytes are reversed before it is compared, counted
                // or squared.
                const int16_t s = swapped ? SwapBytes(v[k]) : v[k];
                // x + 1 < -32766 in wrapping 16-bit arithmetic: 32767 and -32768.
                if (AddInt16(s, 1) < -32766)
                {
                    counts[k] = AddInt16(counts[k], 1);
                }
                n[k] = MinInt16(n[k], s);
                x[k] = MaxInt16(x[k], s);
                const float f = static_cast<float>(s);
                const float square = f * f;
                q[k] = q[k] + square;
            }
        }
        AddBlockCounts(counts, job->channels, job);
    }
    FinishInt16(n, x, q, job);
    SetRowsEnd(job);
}

} // namespace

int64_t MeasureLevelsFloat(void* job)
{
    MeasureFloat(static_cast<LevelStatsJob*>(job));
    return 0;
}

// Same loop as the aligned entry, since each row is read through memcpy.
int64_t MeasureLevelsFloatUnaligned(void* job)
{
    MeasureFloat(static_cast<LevelStatsJob*>(job));
    return 0;
}

int64_t MeasureLevelsInt16(void* job)
{
    MeasureInt16(static_cast<LevelStatsJob*>(job), false);
    return 0;
}

int64_t MeasureLevelsInt16Swapped(void* job)
{
    MeasureInt16(static_cast<LevelStatsJob*>(job), true);
    return 0;
}

int64_t MeasureLevelsInt16Unaligned(void* job)
{
    MeasureInt16(static_cast<LevelStatsJob*>(job), false);
    return 0;
}

int64_t MeasureLevelsInt16SwappedUnaligned(void* job)
{
    MeasureInt16(static_cast<LevelStatsJob*>(job), true);
    return 0;
}

} // namespace SoundKernelsScalar
