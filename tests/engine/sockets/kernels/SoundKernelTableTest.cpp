/*
 * Tests how a kernel is chosen from the table of SoundKernelEntry rows, which hold one entry per
 * level, and that the table is filled as dispatch expects. SelectSoundKernelEntry is first checked
 * on hand-made four-entry rows. The real table, read through RowEntries, is then checked row by
 * row against SelectSoundKernel and against named kernel functions. Further tests check that the
 * starting level follows the processor's AVX flags and that two dispatched rows compute only at
 * the expected levels. The last test checks that ScopedKernelLevel restores the global level word.
 */
#include "SoundKernelTable.h"

#include "TResamplingFilterCoefficients.h"
#include "ZonCpu.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using kerneltest::ScopedKernelLevel;

namespace
{

// Each returns a different value, so the three are distinct functions with their own addresses to
// compare.
int64_t EntryA(void*)
{
    return 10;
}
int64_t EntryB(void*)
{
    return 20;
}
int64_t EntryC(void*)
{
    return 30;
}

struct SelectionCase
{
    std::array<SoundKernelEntry, 4> row;
    int32_t level;
    SoundKernelEntry expected;
};

const SoundKernelRow kDispatchedRows[] = {
    SoundKernelRow::DeinterleaveSamples,   SoundKernelRow::InterleaveSamples,  SoundKernelRow::AverageStereoToMono,
    SoundKernelRow::DuplicateMonoToStereo, SoundKernelRow::FirFloatMono,       SoundKernelRow::FirFloatStereo,
    SoundKernelRow::FirInt16Mono,          SoundKernelRow::FirInt16Stereo,     SoundKernelRow::FirFloatMonoDouble,
    SoundKernelRow::FirFloatStereoDouble,  SoundKernelRow::FirInt16MonoDouble, SoundKernelRow::FirInt16StereoDouble,
};

// The table is row-major with kSoundKernelLevels entries per row, so row r starts at index r *
// kSoundKernelLevels.
const SoundKernelEntry* RowEntries(SoundKernelRow row)
{
    return &SoundKernelTable[static_cast<int32_t>(row) * kSoundKernelLevels];
}

} // namespace

TEST(SoundKernelSelection, FollowsTheRuleOverAnyRow)
{
    // The cases show the rule. Take the entry at the level, clamped to the last one; if it is
    // empty, search downward, then upward. The result is nullptr only for an empty row. For
    // example, level 7 on a four-entry row lands on entry 3.
    const SelectionCase cases[] = {
        // Filled like the table: plain loops, nothing, AVX2, SSE2.
        {{EntryA, nullptr, EntryB, EntryC}, 2, EntryB},
        {{EntryA, nullptr, EntryB, EntryC}, 3, EntryC},
        {{EntryA, nullptr, EntryB, EntryC}, 7, EntryC},
        {{EntryA, nullptr, EntryB, EntryC}, 1, EntryA},
        {{EntryA, nullptr, EntryB, EntryC}, 0, EntryA},
        // Levels 0 and 1 empty: the first filled level above.
        {{nullptr, nullptr, EntryB, EntryC}, 0, EntryB},
        {{nullptr, nullptr, EntryB, EntryC}, 1, EntryB},
        {{nullptr, nullptr, EntryB, EntryC}, 3, EntryC},
        // Search downwards first, then upwards.
        {{nullptr, EntryA, nullptr, nullptr}, 3, EntryA},
        {{nullptr, nullptr, nullptr, EntryC}, 2, EntryC},
        {{nullptr, nullptr, nullptr, EntryC}, 0, EntryC},
        // Nothing at all.
        {{nullptr, nullptr, nullptr, nullptr}, 2, nullptr},
        {{nullptr, nullptr, nullptr, nullptr}, 0, nullptr},
    };
    for (const SelectionCase& c : cases)
    {
        EXPECT_EQ(SelectSoundKernelEntry(c.row.data(), c.level), c.expected) << "level " << c.level;
    }
}

TEST(SoundKernelSelection, LevelTwoRunsTheAvx2EntryOfEveryDispatchedRow)
{
    for (SoundKernelRow row : kDispatchedRows)
    {
        const SoundKernelEntry* entries = RowEntries(row);
        ASSERT_NE(entries[2], nullptr);
        ASSERT_NE(entries[3], nullptr);
        ASSERT_NE(entries[0], nullptr);
        // Entry 1 is empty in every dispatched row, so level 1 falls back to entry 0.
        EXPECT_EQ(entries[1], nullptr);
        EXPECT_EQ(SelectSoundKernel(row, 2), entries[2]);
        EXPECT_EQ(SelectSoundKernel(row, 3), entries[3]);
        // Levels above 3 clamp to the last entry.
        EXPECT_EQ(SelectSoundKernel(row, 4), entries[3]);
        EXPECT_EQ(SelectSoundKernel(row, 1000), entries[3]);
        // The plain loops stand at level 0, so 0 and 1 never reach AVX2 code.
        EXPECT_EQ(SelectSoundKernel(row, 0), entries[0]);
        EXPECT_EQ(SelectSoundKernel(row, 1), entries[0]);
    }
    EXPECT_EQ(SelectSoundKernel(SoundKernelRow::FirFloatMono, 2), &SoundKernelsAvx2::FirFloatMono);
    EXPECT_EQ(SelectSoundKernel(SoundKernelRow::DeinterleaveSamples, 3), &SoundKernelsSse2::DeinterleaveSamples);
}

TEST(SoundKernelSelection, EveryRowHasItsPlainAvx2AndSse2Entries)
{
    for (int32_t row = 0; row < kSoundKernelRows; ++row)
    {
        const SoundKernelEntry* entries = RowEntries(static_cast<SoundKernelRow>(row));
        EXPECT_NE(entries[0], nullptr) << row;
        EXPECT_EQ(entries[1], nullptr) << row;
        EXPECT_NE(entries[2], nullptr) << row;
        EXPECT_NE(entries[3], nullptr) << row;
        // The entries at levels 2 and 3 must be different functions.
        EXPECT_NE(entries[2], entries[3]) << row;
    }
    EXPECT_EQ(SelectSoundKernel(SoundKernelRow::MeasureLevelsFloat, 2), &SoundKernelsAvx2::MeasureLevelsFloat);
    EXPECT_EQ(SelectSoundKernel(SoundKernelRow::GainRamp, 3), &SoundKernelsSse2::GainRamp);
    EXPECT_EQ(SelectSoundKernel(SoundKernelRow::DotInt16StereoDouble, 0), &SoundKernelsScalar::DotInt16StereoDouble);
}

TEST(SoundKernelLevelWord, StartsAtTheLevelTheProcessorConfirms)
{
    const uint32_t avx = ZON_CPU_AVX | ZON_CPU_AVX2;
    // Level 2 needs both the AVX and AVX2 flags; without either the level is 3.
    const int32_t expected = (g_ZonCpuInfo.features & avx) == avx ? 2 : 3;
    EXPECT_EQ(SoundKernelProcessorLevel(), expected);
    EXPECT_EQ(SoundKernelLevel, expected);
}

TEST(SoundKernelDispatch, InterleaveReturnsItsFrameCountAtEveryLevel)
{
    for (int32_t level : kerneltest::RunnableLevels())
    {
        int16_t left[5] = {1, 2, 3, 4, 5};
        int16_t right[5] = {-1, -2, -3, -4, -5};
        int16_t out[10] = {};
        const void* channels[2] = {left, right};
        void* cursor = out;
        InterleaveJob job = {&cursor, channels, 5, 2, 2, -1};
        // The count must come back both as the return value and in framesDone. The last output
        // slot holding the right channel's fifth sample shows all ten slots were written.
        EXPECT_EQ(kerneltest::RunAtLevel<SoundKernelRow::InterleaveSamples>(level, &job), 5) << level;
        EXPECT_EQ(job.framesDone, 5);
        EXPECT_EQ(out[9], -5);
    }
}

TEST(SoundKernelDispatch, DoubleFirRowsComputeAtLevelsZeroToTwoAndReportNothingAtThree)
{
    TResamplingFilterCoefficients<double> set;
    set.Allocate(CResamplingFilterSpec(BlackmanWindow, 1, 1, 4));
    set.GetTable()[0] = 1.0;
    const float input[8] = {0.5f, 0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    // Level 2 is expected to compute only where the processor runs AVX2.
    const std::vector<int32_t> computing =
        kerneltest::ProcessorRunsAvx2() ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 1};
    for (int32_t level : computing)
    {
        float out[3] = {-7.0f, -7.0f, -7.0f};
        FirJob job = {out, input, &set, 3, 1, 0, -1};
        kerneltest::RunAtLevel<SoundKernelRow::FirFloatMonoDouble>(level, &job);
        EXPECT_EQ(job.framesDone, 3) << level;
        // Only the first coefficient is set to 1.0, and outputs 0 and 2 are expected to equal
        // inputs 0 and 2.
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[2], 1.0f);
    }
    for (int32_t level : {3, 4, 99})
    {
        // The -7 values show the output is left untouched at levels 3 and above, where framesDone
        // must be 0.
        float out[3] = {-7.0f, -7.0f, -7.0f};
        FirJob job = {out, input, &set, 3, 1, 0, -1};
        kerneltest::RunAtLevel<SoundKernelRow::FirFloatMonoDouble>(level, &job);
        EXPECT_EQ(job.framesDone, 0) << level;
        EXPECT_EQ(out[0], -7.0f);
    }
}

TEST(SoundKernelDispatch, ScopedLevelPutsTheWordBack)
{
    // The level is recorded so it can be compared after the scoped object is destroyed.
    const int32_t before = SoundKernelLevel;
    {
        ScopedKernelLevel scoped(0);
        EXPECT_EQ(SoundKernelLevel, 0);
    }
    EXPECT_EQ(SoundKernelLevel, before);
}
