#include "SoundKernelTable.h"

#include "ZonCpu.h"

// Entries by level: 0 plain loops, 1 none, 2 AVX2, 3 SSE2. Rows 4 to 15 and
// 20 to 23 (level statistics, gain ramps, dot products) have no kernels yet.
#define MIXORA_KERNEL_ROW(name) SoundKernelsScalar::name, nullptr, SoundKernelsAvx2::name, SoundKernelsSse2::name
#define MIXORA_EMPTY_ROW nullptr, nullptr, nullptr, nullptr

const SoundKernelEntry SoundKernelTable[kSoundKernelRows * kSoundKernelLevels] = {
    MIXORA_KERNEL_ROW(DeinterleaveSamples),   // 0
    MIXORA_KERNEL_ROW(InterleaveSamples),     // 1
    MIXORA_KERNEL_ROW(AverageStereoToMono),   // 2
    MIXORA_KERNEL_ROW(DuplicateMonoToStereo), // 3
    MIXORA_EMPTY_ROW,                         // 4 MeasureLevelsFloat
    MIXORA_EMPTY_ROW,                         // 5 MeasureLevelsFloatUnaligned
    MIXORA_EMPTY_ROW,                         // 6 MeasureLevelsInt16
    MIXORA_EMPTY_ROW,                         // 7 MeasureLevelsInt16Swapped
    MIXORA_EMPTY_ROW,                         // 8 MeasureLevelsInt16Unaligned
    MIXORA_EMPTY_ROW,                         // 9 MeasureLevelsInt16SwappedUnaligned
    MIXORA_EMPTY_ROW,                         // 10 GainRampLimit
    MIXORA_EMPTY_ROW,                         // 11 GainRamp
    MIXORA_EMPTY_ROW,                         // 12 DotFloatMono
    MIXORA_EMPTY_ROW,                         // 13 DotFloatStereo
    MIXORA_EMPTY_ROW,                         // 14 DotInt16Mono
    MIXORA_EMPTY_ROW,                         // 15 DotInt16Stereo
    MIXORA_KERNEL_ROW(FirFloatMono),          // 16
    MIXORA_KERNEL_ROW(FirFloatStereo),        // 17
    MIXORA_KERNEL_ROW(FirInt16Mono),          // 18
    MIXORA_KERNEL_ROW(FirInt16Stereo),        // 19
    MIXORA_EMPTY_ROW,                         // 20 DotFloatMonoDouble
    MIXORA_EMPTY_ROW,                         // 21 DotFloatStereoDouble
    MIXORA_EMPTY_ROW,                         // 22 DotInt16MonoDouble
    MIXORA_EMPTY_ROW,                         // 23 DotInt16StereoDouble
    MIXORA_KERNEL_ROW(FirFloatMonoDouble),    // 24
    MIXORA_KERNEL_ROW(FirFloatStereoDouble),  // 25
    MIXORA_KERNEL_ROW(FirInt16MonoDouble),    // 26
    MIXORA_KERNEL_ROW(FirInt16StereoDouble),  // 27
};

#undef MIXORA_KERNEL_ROW
#undef MIXORA_EMPTY_ROW

int32_t SoundKernelProcessorLevel()
{
    ZonCpu_Detect();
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
[[maybe_unused]] const bool s_soundKernelLevelSet = (SoundKernelLevel = SoundKernelProcessorLevel(), true);
} // namespace
