#pragma once

// The process-wide table of sound-loop kernels: 28 rows, one per kernel,
// and 4 entries per row, one per processor level. A dispatch picks the
// entry of its row for the level word SoundKernelLevel and hands it the
// job record; the entry reads its inputs from the record and writes its
// results there and into the buffers it names.
//
// Levels: 0 plain loops (any processor), 1 empty, 2 AVX2, 3 SSE2. The level
// word is 2 when the processor and the system support AVX2 (CPUID and
// XGETBV), else 3; nothing changes it at run time except tests. The table
// and the word are read-only after loading, so any thread dispatches
// without locks.

#include "ChannelLayoutKernels.h"
#include "DotProductKernels.h"
#include "FirKernels.h"
#include "GainRampKernels.h"
#include "LevelStatsKernels.h"

#include <cstdint>

// One calling form for every entry: the job pointer. Only row 1 returns a
// value callers use (its frame count); the others return 0.
typedef int64_t (*SoundKernelEntry)(void* job);

constexpr int32_t kSoundKernelRows = 28;
constexpr int32_t kSoundKernelLevels = 4;

enum class SoundKernelRow : int32_t
{
    DeinterleaveSamples = 0,
    InterleaveSamples = 1,
    AverageStereoToMono = 2,
    DuplicateMonoToStereo = 3,
    MeasureLevelsFloat = 4,
    MeasureLevelsFloatUnaligned = 5,
    MeasureLevelsInt16 = 6,
    MeasureLevelsInt16Swapped = 7,
    MeasureLevelsInt16Unaligned = 8,
    MeasureLevelsInt16SwappedUnaligned = 9,
    GainRampLimit = 10,
    GainRamp = 11,
    DotFloatMono = 12,
    DotFloatStereo = 13,
    DotInt16Mono = 14,
    DotInt16Stereo = 15,
    FirFloatMono = 16,
    FirFloatStereo = 17,
    FirInt16Mono = 18,
    FirInt16Stereo = 19,
    DotFloatMonoDouble = 20,
    DotFloatStereoDouble = 21,
    DotInt16MonoDouble = 22,
    DotInt16StereoDouble = 23,
    FirFloatMonoDouble = 24,
    FirFloatStereoDouble = 25,
    FirInt16MonoDouble = 26,
    FirInt16StereoDouble = 27,
};

// Row-major: the four levels of row 0 first. A null entry is empty.
extern const SoundKernelEntry SoundKernelTable[kSoundKernelRows * kSoundKernelLevels];

// The processor level every dispatch reads.
extern int32_t SoundKernelLevel;

// The level this processor supports: 2 when CPUID reports AVX and AVX2 and
// XGETBV shows the system saves the AVX state, else 3.
int32_t SoundKernelProcessorLevel();

// The selection rule over the four entries of one row: L = level, at most
// 3; the first non-empty entry at L, L - 1, ... 0; else at L + 1 ... 3;
// else the entry at level 0, which may be empty (null).
inline SoundKernelEntry SelectSoundKernelEntry(const SoundKernelEntry* rowEntries, int32_t level)
{
    const int32_t top = level < 3 ? level : 3;
    for (int32_t l = top; l >= 0; --l)
    {
        if (rowEntries[l] != nullptr)
        {
            return rowEntries[l];
        }
    }
    for (int32_t l = top + 1; l <= 3; ++l)
    {
        if (l >= 0 && rowEntries[l] != nullptr)
        {
            return rowEntries[l];
        }
    }
    return rowEntries[0];
}

inline SoundKernelEntry SelectSoundKernel(SoundKernelRow row, int32_t level)
{
    return SelectSoundKernelEntry(&SoundKernelTable[static_cast<int32_t>(row) * kSoundKernelLevels], level);
}

// The job record of each row that has a dispatch. Rows 4 to 15 and 20 to
// 23 have none: only the table refers to them (SelectSoundKernel).
template <SoundKernelRow Row>
struct SoundKernelJob;

template <>
struct SoundKernelJob<SoundKernelRow::DeinterleaveSamples>
{
    typedef DeinterleaveJob Type;
};
template <>
struct SoundKernelJob<SoundKernelRow::InterleaveSamples>
{
    typedef InterleaveJob Type;
};
template <>
struct SoundKernelJob<SoundKernelRow::AverageStereoToMono>
{
    typedef StereoToMonoJob Type;
};
template <>
struct SoundKernelJob<SoundKernelRow::DuplicateMonoToStereo>
{
    typedef MonoToStereoJob Type;
};
#define MIXORA_FIR_KERNEL_JOB(row)                                                                                     \
    template <>                                                                                                        \
    struct SoundKernelJob<SoundKernelRow::row>                                                                         \
    {                                                                                                                  \
        typedef FirJob Type;                                                                                           \
    };
MIXORA_FIR_KERNEL_JOB(FirFloatMono)
MIXORA_FIR_KERNEL_JOB(FirFloatStereo)
MIXORA_FIR_KERNEL_JOB(FirInt16Mono)
MIXORA_FIR_KERNEL_JOB(FirInt16Stereo)
MIXORA_FIR_KERNEL_JOB(FirFloatMonoDouble)
MIXORA_FIR_KERNEL_JOB(FirFloatStereoDouble)
MIXORA_FIR_KERNEL_JOB(FirInt16MonoDouble)
MIXORA_FIR_KERNEL_JOB(FirInt16StereoDouble)
#undef MIXORA_FIR_KERNEL_JOB

// The dispatch of one row: selects the entry for the current level word on
// every call and runs it with the job. Returns the entry's result (for row
// 1 the frame count), or 0 without calling anything when the row is empty.
template <SoundKernelRow Row>
inline int64_t CallSoundKernel(typename SoundKernelJob<Row>::Type* job)
{
    const SoundKernelEntry entry = SelectSoundKernel(Row, SoundKernelLevel);
    if (entry == nullptr)
    {
        return 0;
    }
    return entry(job);
}
