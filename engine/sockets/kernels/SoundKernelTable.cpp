/*
 * Fills the process-wide kernel table, each row naming one kernel's plain, empty, AVX2 and SSE2
 * entries in level order, and sets the level word during this file's static initialisation. The
 * word is constant-initialised to 3, so any dispatch that runs before this file's initialisers
 * still finds an entry; the namespace-scope flag then replaces it with the level this processor
 * reports.
 */
#include "SoundKernelTable.h"

#include "ZonCpu.h"

// Entries by level: 0 plain loops, 1 none, 2 AVX2, 3 SSE2.
#define MIXORA_KERNEL_ROW(name) SoundKernelsScalar::name, nullptr, SoundKernelsAvx2::name, SoundKernelsSse2::name

// Row order must match the SoundKernelRow values, because a row's entries start at row × 4; 28
// rows of four give the 112 entries the array size demands. With level 1 always null, a level word
// of 1 selects the plain loop at level 0.
const SoundKernelEntry SoundKernelTable[kSoundKernelRows * kSoundKernelLevels] = {
    MIXORA_KERNEL_ROW(DeinterleaveSamples),                // 0
    MIXORA_KERNEL_ROW(InterleaveSamples),                  // 1
    MIXORA_KERNEL_ROW(AverageStereoToMono),                // 2
    MIXORA_KERNEL_ROW(DuplicateMonoToStereo),              // 3
    MIXORA_KERNEL_ROW(MeasureLevelsFloat),                 // 4
    MIXORA_KERNEL_ROW(MeasureLevelsFloatUnaligned),        // 5
    MIXORA_KERNEL_ROW(MeasureLevelsInt16),                 // 6
    MIXORA_KERNEL_ROW(MeasureLevelsInt16Swapped),          // 7
    MIXORA_KERNEL_ROW(MeasureLevelsInt16Unaligned),        // 8
    MIXORA_KERNEL_ROW(MeasureLevelsInt16SwappedUnaligned), // 9
    MIXORA_KERNEL_ROW(GainRampLimit),                      // 10
    MIXORA_KERNEL_ROW(GainRamp),                           // 11
    MIXORA_KERNEL_ROW(DotFloatMono),                       // 12
    MIXORA_KERNEL_ROW(DotFloatStereo),                     // 13
    MIXORA_KERNEL_ROW(DotInt16Mono),                       // 14
    MIXORA_KERNEL_ROW(DotInt16Stereo),                     // 15
    MIXORA_KERNEL_ROW(FirFloatMono),                       // 16
    MIXORA_KERNEL_ROW(FirFloatStereo),                     // 17
    MIXORA_KERNEL_ROW(FirInt16Mono),                       // 18
    MIXORA_KERNEL_ROW(FirInt16Stereo),                     // 19
    MIXORA_KERNEL_ROW(DotFloatMonoDouble),                 // 20
    MIXORA_KERNEL_ROW(DotFloatStereoDouble),               // 21
    MIXORA_KERNEL_ROW(DotInt16MonoDouble),                 // 22
    MIXORA_KERNEL_ROW(DotInt16StereoDouble),               // 23
    MIXORA_KERNEL_ROW(FirFloatMonoDouble),                 // 24
    MIXORA_KERNEL_ROW(FirFloatStereoDouble),               // 25
    MIXORA_KERNEL_ROW(FirInt16MonoDouble),                 // 26
    MIXORA_KERNEL_ROW(FirInt16StereoDouble),               // 27
};

#undef MIXORA_KERNEL_ROW

int32_t SoundKernelProcessorLevel()
{
    ZonCpu_Detect();
    // Both bits are required, so a processor with AVX but without AVX2 gets 3.
    const uint32_t avx = ZON_CPU_AVX | ZON_CPU_AVX2;
    // The feature word counts AVX and AVX2 only when XGETBV confirms that
    // the system saves the AVX registers.
    return (g_ZonCpuInfo.features & avx) == avx ? 2 : 3;
}

// SSE2 until the processor has been asked: safe on every x86-64 processor,
// even for a dispatch from another library's static initialisation.
int32_t SoundKernelLevel = 3;

namespace
{
// The comma expression stores the detected level and yields true, so detection runs once when this
// file is initialised; the flag itself is never read.
[[maybe_unused]] const bool s_soundKernelLevelSet = (SoundKernelLevel = SoundKernelProcessorLevel(), true);
} // namespace
