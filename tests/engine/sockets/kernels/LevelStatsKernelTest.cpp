// mixora: no-unity-build (names also used by a neighbouring test file: NewJob)
#include "LevelStatsKernels.h"

#include "SoundKernelTable.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using kerneltest::RunnableLevels;
using kerneltest::TestBuffer;

namespace
{

const SoundKernelRow kFloatRows[] = {SoundKernelRow::MeasureLevelsFloat, SoundKernelRow::MeasureLevelsFloatUnaligned};
const SoundKernelRow kInt16Rows[] = {SoundKernelRow::MeasureLevelsInt16, SoundKernelRow::MeasureLevelsInt16Unaligned};
const SoundKernelRow kSwappedRows[] = {SoundKernelRow::MeasureLevelsInt16Swapped,
                                       SoundKernelRow::MeasureLevelsInt16SwappedUnaligned};

// Results with a sentinel in every field, so unwritten elements show.
LevelStatsJob NewJob(const void* rows, int32_t channels, int32_t blocks, int32_t rowsPerBlock, int32_t stride)
{
    LevelStatsJob job;
    std::memset(&job, 0x5A, sizeof job);
    job.rows = rows;
    job.rowsEnd = nullptr;
    job.channels = channels;
    job.blocks = blocks;
    job.rowsPerBlock = rowsPerBlock;
    job.rowStride = stride;
    return job;
}

// The job is taken by value, so the kernel writes into a copy and the caller's job stays unchanged
// for reuse at every level.
LevelStatsJob RunStats(SoundKernelRow row, int32_t level, LevelStatsJob job)
{
    SelectSoundKernel(row, level)(&job);
    return job;
}

// Channel c of the per-lane values by the folding table.
template <class T, class Op>
T FoldChannel(const T (&v)[8], int32_t channels, int32_t c, Op op)
{
    // Lanes are combined pairwise in a fixed grouping because the float sums are compared bit for
    // bit, and float addition depends on grouping. With 2 channels, channel c gets lanes c, c+2,
    // c+4 and c+6. With 3 channels it gets c and c+3, so lanes 6 and 7 belong to no channel. With
    // 0 or 5 and more channels, each lane stands alone.
    switch (channels)
    {
    case 1:
        return op(op(op(v[0], v[4]), op(v[2], v[6])), op(op(v[1], v[5]), op(v[3], v[7])));
    case 2:
        return op(op(v[c], v[c + 4]), op(v[c + 2], v[c + 6]));
    case 3:
        return op(v[c], v[c + 3]);
    case 4:
        return op(v[c], v[c + 4]);
    default:
        return v[c];
    }
}

int32_t MeaningfulChannels(int32_t channels)
{
    // Channels 1 to 4 fold the lanes into that many results; any other count, 0 included, gives
    // all 8 per-lane results, matching FoldChannel's default case.
    return channels >= 1 && channels <= 4 ? channels : 8;
}

float Add(float a, float b)
{
    return a + b;
}
float Larger(float a, float b)
{
    return a > b ? a : b;
}
int32_t AddCount(int32_t a, int32_t b)
{
    return a + b;
}

// The float statistics of one call, written from the row definition.
struct Model
{
    // Indexed like the job's result arrays; only the first MeaningfulChannels entries are filled,
    // and the rest stay zero from the value initialisation.
    float peak[8];
    float squares[8];
    // Clipped samples summed over all blocks.
    int32_t clipCount[8];
    // Largest clipped count of any single block.
    int32_t clipCountMax[8];
    // When false, ExpectModel skips the peaks of channels beyond the real channel count.
    bool peakAll;
};

Model FloatModel(const uint8_t* rows, int32_t channels, int32_t blocks, int32_t perBlock, int32_t stride)
{
    Model m = {};
    m.peakAll = true;
    float p[8] = {}, q[8] = {};
    int64_t row = 0;
    for (int32_t b = 0; b < blocks; ++b)
    {
        int32_t lane[8] = {};
        for (int32_t r = 0; r < perBlock; ++r, ++row)
        {
            float x[8];
            std::memcpy(x, rows + row * stride, sizeof x);
            for (int k = 0; k < 8; ++k)
            {
                // Absolute value that also turns -0 into +0, since -0 < 0 is false and -0 == 0 is
                // true.
                const float a = x[k] < 0.0f ? -x[k] : (x[k] == 0.0f ? 0.0f : x[k]);
                // A magnitude of 1.0 or more counts as clipped, so 0.99999994 does not.
                lane[k] += a >= 1.0f ? 1 : 0;
                p[k] = a > p[k] ? a : p[k];
                // Squares are summed per lane over every row of every block and folded only at the
                // end, which fixes the order of additions.
                const float square = a * a;
                q[k] += square;
            }
        }
        // Clip counts are folded per block, so clipCountMax is the largest single-block count of a
        // channel, not of a lane.
        for (int32_t c = 0; c < MeaningfulChannels(channels); ++c)
        {
            const int32_t count = FoldChannel(lane, channels, c, AddCount);
            m.clipCount[c] += count;
            m.clipCountMax[c] = count > m.clipCountMax[c] ? count : m.clipCountMax[c];
        }
    }
    for (int32_t c = 0; c < MeaningfulChannels(channels); ++c)
    {
        m.peak[c] = FoldChannel(p, channels, c, Larger);
        m.squares[c] = FoldChannel(q, channels, c, Add);
    }
    return m;
}

Model Int16Model(const uint8_t* rows, bool swapped, int32_t channels, int32_t blocks, int32_t perBlock, int32_t stride)
{
    Model m = {};
    m.peakAll = false;
    // The low and high values start at 0, so a lane of only positive samples compares 0 on the
    // negative side.
    int32_t low[8] = {}, high[8] = {};
    float q[8] = {};
    int64_t row = 0;
    for (int32_t b = 0; b < blocks; ++b)
    {
        int32_t lane[8] = {};
        for (int32_t r = 0; r < perBlock; ++r, ++row)
        {
            const uint8_t* bytes = rows + row * stride;
            for (int k = 0; k < 8; ++k)
            {
                const uint8_t first = bytes[2 * k], second = bytes[2 * k + 1];
                // Bytes are read low byte first unless swapped. For example, plain bytes 0x00 0x40
                // and swapped bytes 0x40 0x00 both give 16384.
                const int32_t x = static_cast<int16_t>(swapped ? (first << 8) | second : (second << 8) | first);
                // Only the two end values count; -32767 does not clip.
                lane[k] += (x == 32767 || x == -32768) ? 1 : 0;
                low[k] = x < low[k] ? x : low[k];
                high[k] = x > high[k] ? x : high[k];
                const float f = static_cast<float>(x);
                const float square = f * f;
                q[k] += square;
            }
        }
        for (int32_t c = 0; c < MeaningfulChannels(channels); ++c)
        {
            const int32_t count = FoldChannel(lane, channels, c, AddCount);
            m.clipCount[c] += count;
            m.clipCountMax[c] = count > m.clipCountMax[c] ? count : m.clipCountMax[c];
        }
    }
    for (int32_t c = 0; c < MeaningfulChannels(channels); ++c)
    {
        const int32_t mx = FoldChannel(high, channels, c, [](int32_t a, int32_t b) { return a > b ? a : b; });
        const int32_t mn = FoldChannel(low, channels, c, [](int32_t a, int32_t b) { return a < b ? a : b; });
        // The two sides are scaled by their own extremes, so both 32767 and -32768 give 1.0. For
        // example, max 16384 and min -5 give 16384/32767, about 0.50001526.
        const double a = mx / 32767.0, b = mn / -32768.0;
        m.peak[c] = static_cast<float>(a > b ? a : b);
        // The float lane sums of integer squares are folded per channel, then multiplied by a
        // fixed factor.
        m.squares[c] = FoldChannel(q, channels, c, Add) * 9.313230187046884e-10f;
    }
    return m;
}

// Every comparison is exact equality, so the model has to reproduce the kernels' results bit for
// bit.
void ExpectModel(const LevelStatsJob& job, const Model& m, int32_t channels)
{
    for (int32_t c = 0; c < MeaningfulChannels(channels); ++c)
    {
        // The int16 rows write the peaks of real channels only (at least one).
        if (m.peakAll || c < channels || c == 0)
        {
            EXPECT_EQ(job.peak[c], m.peak[c]) << "channel " << c;
        }
        EXPECT_EQ(job.sumSquares[c], m.squares[c]) << "channel " << c;
        EXPECT_EQ(job.clipCount[c], m.clipCount[c]) << "channel " << c;
        EXPECT_EQ(job.clipCountMax[c], m.clipCountMax[c]) << "channel " << c;
    }
}

// memcmp compares bits, so a differing NaN payload or sign of zero also counts. All eight entries
// of each array are compared, not only the meaningful channels.
bool SameResults(const LevelStatsJob& a, const LevelStatsJob& b)
{
    return std::memcmp(a.peak, b.peak, sizeof a.peak) == 0 &&
           std::memcmp(a.sumSquares, b.sumSquares, sizeof a.sumSquares) == 0 &&
           std::memcmp(a.clipCount, b.clipCount, sizeof a.clipCount) == 0 &&
           std::memcmp(a.clipCountMax, b.clipCountMax, sizeof a.clipCountMax) == 0 && a.rowsEnd == b.rowsEnd;
}

// Random rows with clipped and silent values mixed in.
void FillFloatRows(uint8_t* data, std::size_t bytes, std::mt19937& random)
{
    std::uniform_real_distribution<float> values(-1.2f, 1.2f);
    // Only whole 4-byte values are written; any trailing bytes are left as the buffer holds them.
    for (std::size_t k = 0; k + 4 <= bytes; k += 4)
    {
        // On average four picks in sixteen are exact edge values: ±1.0 for clipping, -0 for the
        // sign of zero, and 0.99999994 just below clipping. The rest are uniform in [-1.2, 1.2],
        // so some exceed 1.
        const uint32_t pick = random() % 16;
        const float v = pick == 0   ? 1.0f
                        : pick == 1 ? -1.0f
                        : pick == 2 ? -0.0f
                        : pick == 3 ? 0.99999994f
                                    : values(random);
        std::memcpy(data + k, &v, 4);
    }
}

void FillInt16Rows(uint8_t* data, std::size_t bytes, std::mt19937& random)
{
    for (std::size_t k = 0; k + 2 <= bytes; k += 2)
    {
        // On average one pick in twelve goes to each of 32767, -32768 and -32767, the last not
        // clipped. The rest truncate a random 32-bit value.
        const uint32_t pick = random() % 12;
        const int16_t v = pick == 0   ? int16_t{32767}
                          : pick == 1 ? int16_t{-32768}
                          : pick == 2 ? int16_t{-32767}
                                      : static_cast<int16_t>(random());
        std::memcpy(data + k, &v, 2);
    }
}

struct Shape
{
    // The stride is counted in samples; CheckRows multiplies it by the sample size and negates it
    // when backwards is set.
    int32_t channels, blocks, rowsPerBlock, strideSamples;
    bool backwards;
};

// The shapes cover 0 to 8 channels, zero blocks or rows per block, negative strides, and strides
// under 8 samples, where the 8-sample rows overlap.
const Shape kShapes[] = {
    {1, 3, 5, 8, false}, {2, 2, 7, 8, false}, {3, 4, 3, 6, false}, {4, 1, 9, 8, false}, {5, 2, 4, 8, false},
    {6, 3, 2, 8, false}, {8, 5, 3, 8, false}, {2, 3, 4, 8, true},  {1, 1, 1, 8, false}, {7, 2, 3, 11, false},
    {3, 2, 5, 6, true},  {0, 2, 2, 8, false}, {2, 0, 4, 8, false}, {1, 6, 0, 8, false}, {4, 7, 13, 12, false},
};

template <class Fill, class MakeModel>
void CheckRows(const SoundKernelRow* rows, int sampleBytes, Fill fill, MakeModel makeModel)
{
    // Seeding from the first row's number makes each format's data repeat from run to run.
    std::mt19937 random(static_cast<uint32_t>(rows[0]) * 31u + 7u);
    for (const Shape& shape : kShapes)
    {
        // For example, 8 samples of 4-byte floats give 32 bytes, or -32 when backwards.
        const int32_t stride = shape.strideSamples * sampleBytes * (shape.backwards ? -1 : 1);
        const int64_t rowCount = static_cast<int64_t>(shape.blocks) * shape.rowsPerBlock;
        // The span reaches the start of the last row plus one full row of 8 samples. For example,
        // 3 blocks of 5 float rows at stride 32 need 14 * 32 + 32 = 480 bytes; with no rows it
        // still holds one row.
        const std::size_t span = static_cast<std::size_t>((rowCount > 0 ? rowCount - 1 : 0) * std::abs(stride)) +
                                 8 * static_cast<std::size_t>(sampleBytes);
        // Offsets of 0, 4 and 6 bytes place the rows at different alignments for both rows of the
        // pair.
        for (std::size_t offset : {0u, 4u, 6u})
        {
            TestBuffer buffer(span, offset);
            fill(buffer.data(), span, random);
            // With a negative stride the first row is the last one in memory, so stepping
            // backwards stays inside the buffer.
            const uint8_t* first =
                shape.backwards ? buffer.data() + (rowCount > 0 ? rowCount - 1 : 0) * std::abs(stride) : buffer.data();
            for (int r = 0; r < 2; ++r)
            {
                SCOPED_TRACE("channels " + std::to_string(shape.channels) + " blocks " + std::to_string(shape.blocks) +
                             " rows " + std::to_string(shape.rowsPerBlock) + " stride " + std::to_string(stride) +
                             " offset " + std::to_string(offset) + " row " + std::to_string(static_cast<int>(rows[r])));
                const LevelStatsJob job = NewJob(first, shape.channels, shape.blocks, shape.rowsPerBlock, stride);
                // Only level 0 is checked against the model; every other runnable level must then
                // equal it bit for bit.
                const LevelStatsJob plain = RunStats(rows[r], 0, job);
                ExpectModel(plain, makeModel(first, shape.channels, shape.blocks, shape.rowsPerBlock, stride),
                            shape.channels);
                // With no rows, rowsEnd must stay at first. Otherwise it lies one stride past the
                // last row; for example, 15 rows at stride 32 end 480 bytes after first.
                const int64_t advanced = shape.rowsPerBlock < 1 ? 0 : rowCount;
                EXPECT_EQ(plain.rowsEnd, first + advanced * stride);
                for (int32_t level : RunnableLevels())
                {
                    EXPECT_TRUE(SameResults(RunStats(rows[r], level, job), plain)) << "level " << level;
                }
            }
        }
    }
}

} // namespace

TEST(LevelStatsKernels, FloatRowsMatchTheLaneModelAndAgreeBitForBitAtEveryLevel)
{
    CheckRows(kFloatRows, 4, FillFloatRows, FloatModel);
}

TEST(LevelStatsKernels, Int16RowsMatchTheLaneModelAndAgreeBitForBitAtEveryLevel)
{
    CheckRows(kInt16Rows, 2, FillInt16Rows,
              [](const uint8_t* rows, int32_t ch, int32_t b, int32_t n, int32_t s)
              { return Int16Model(rows, false, ch, b, n, s); });
    CheckRows(kSwappedRows, 2, FillInt16Rows,
              [](const uint8_t* rows, int32_t ch, int32_t b, int32_t n, int32_t s)
              { return Int16Model(rows, true, ch, b, n, s); });
}

TEST(LevelStatsKernels, FloatExamples)
{
    // In one channel all 8 lanes fold together. The peak is 1.0, the squares sum to 0.25 + 1 +
    // 0.0625 + 1 = 2.3125, and the two ±1.0 samples clip.
    alignas(16) const float row[8] = {0.5f, -1.0f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) const float edges[8] = {0.99999994f, -0.99999994f, 1.0f, -1.0f, -0.0f, 0.0f, 2.0f, 0.0f};
    for (int32_t level : RunnableLevels())
    {
        const LevelStatsJob job = RunStats(SoundKernelRow::MeasureLevelsFloat, level, NewJob(row, 1, 1, 1, 32));
        EXPECT_EQ(job.peak[0], 1.0f) << level;
        EXPECT_EQ(job.sumSquares[0], 2.3125f);
        EXPECT_EQ(job.clipCount[0], 2);
        EXPECT_EQ(job.clipCountMax[0], 2);
        // One 32-byte stride moves rowsEnd eight floats on.
        EXPECT_EQ(job.rowsEnd, static_cast<const void*>(row + 8));

        // 8 channels: one frame per row, no folding.
        const LevelStatsJob each = RunStats(SoundKernelRow::MeasureLevelsFloat, level, NewJob(edges, 8, 1, 1, 32));
        // Lanes 2, 3 and 6 hold 1.0, -1.0 and 2.0 and clip; ±0.99999994 stay below 1.0.
        const int16_t clipped[8] = {0, 0, 1, 1, 0, 0, 1, 0};
        for (int c = 0; c < 8; ++c)
        {
            EXPECT_EQ(each.clipCount[c], clipped[c]) << c;
        }
        // -0 is measured as +0.
        EXPECT_FALSE(std::signbit(each.peak[4]));
    }
}

TEST(LevelStatsKernels, Int16Examples)
{
    // The values 32767 and -32768 clip and -32767 does not; either end alone gives a peak of 1.0.
    alignas(16) const int16_t extremes[8] = {0, 32767, 0, 0, -32768, 0, 0, -32767};
    alignas(16) const int16_t stereo[16] = {16384, -16384, 100, -3, 0, 0, -5, 7, 1, -2, 2, -1, 16000, -100, 0, 0};
    // Memory bytes 7F FF read as 32767 once exchanged.
    alignas(16) const uint8_t swapped[16] = {0x7F, 0xFF, 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t level : RunnableLevels())
    {
        const LevelStatsJob job = RunStats(SoundKernelRow::MeasureLevelsInt16, level, NewJob(extremes, 1, 1, 1, 16));
        EXPECT_EQ(job.clipCount[0], 2) << level;
        EXPECT_EQ(job.peak[0], 1.0f);

        const LevelStatsJob two = RunStats(SoundKernelRow::MeasureLevelsInt16, level, NewJob(stereo, 2, 1, 2, 16));
        // Channel 0 takes lanes 0, 2, 4 and 6 of both rows: max 16384 and min -5, so its peak is
        // 16384/32767. Channel 1 reaches -16384, so its peak is 16384/32768 = 0.5.
        EXPECT_EQ(two.peak[0], static_cast<float>(16384.0 / 32767.0));
        EXPECT_EQ(two.peak[0], 0.50001526f);
        EXPECT_EQ(two.peak[1], 0.5f);
        EXPECT_EQ(two.clipCount[0], 0);

        // With 8 channels each lane is its own channel; lane 1's bytes 0x40 0x00, exchanged, give
        // 16384.
        const LevelStatsJob exchanged =
            RunStats(SoundKernelRow::MeasureLevelsInt16Swapped, level, NewJob(swapped, 8, 1, 1, 16));
        EXPECT_EQ(exchanged.clipCount[0], 1);
        EXPECT_EQ(exchanged.peak[0], 1.0f);
        EXPECT_EQ(exchanged.peak[1], static_cast<float>(16384.0 / 32767.0));
    }
}

TEST(LevelStatsKernels, BlockCountsAddUpAndKeepTheLargestBlock)
{
    // Block 0: three clipped samples of channel 0, block 1: one.
    alignas(16) const float rows[16] = {1.0f, 0, 1.0f, 0, -1.0f, 0, 0, 0, 0, 0, 0, 0, 2.0f, 0, 0, 0};
    for (int32_t level : RunnableLevels())
    {
        // Two blocks of one 8-sample row each. The 2.0 in block 1 sits in lane 4, so the counts
        // are 3 + 1 = 4 with a largest block of 3.
        const LevelStatsJob job = RunStats(SoundKernelRow::MeasureLevelsFloat, level, NewJob(rows, 1, 2, 1, 32));
        EXPECT_EQ(job.clipCount[0], 4) << level;
        EXPECT_EQ(job.clipCountMax[0], 3);
        // In stereo, channel 0 owns lanes 0, 2, 4 and 6, which hold every clipped sample.
        const LevelStatsJob stereo = RunStats(SoundKernelRow::MeasureLevelsFloat, level, NewJob(rows, 2, 2, 1, 32));
        EXPECT_EQ(stereo.clipCount[0], 4);
        EXPECT_EQ(stereo.clipCount[1], 0);
    }
}

TEST(LevelStatsKernels, NoBlocksGiveZeroResults)
{
    alignas(16) const float rows[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (SoundKernelRow row : {SoundKernelRow::MeasureLevelsFloat, SoundKernelRow::MeasureLevelsInt16})
    {
        for (int32_t level : RunnableLevels())
        {
            // No row is read, yet the 0x5A fill must be replaced by zeros, and rowsEnd must stay
            // at the start.
            const LevelStatsJob job = RunStats(row, level, NewJob(rows, 2, 0, 4, 32));
            EXPECT_EQ(job.peak[0], 0.0f);
            EXPECT_EQ(job.peak[1], 0.0f);
            EXPECT_EQ(job.sumSquares[0], 0.0f);
            EXPECT_EQ(job.clipCount[0], 0);
            EXPECT_EQ(job.clipCountMax[1], 0);
            EXPECT_EQ(job.rowsEnd, static_cast<const void*>(rows));
        }
    }
}
