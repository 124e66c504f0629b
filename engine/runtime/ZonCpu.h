#pragma once

// Processor information, detected once while the library loads and read
// without locks afterwards. The audio kernels choose between their
// vectorised and plain forms by the feature word.

#include <cstdint>

// Bits of ZonCpuInfo::features; bits not listed stay 0.
constexpr uint32_t ZON_CPU_SSE2 = 1u << 2;
constexpr uint32_t ZON_CPU_SSE3 = 1u << 3;
constexpr uint32_t ZON_CPU_SSSE3 = 1u << 4;
constexpr uint32_t ZON_CPU_SSE41 = 1u << 5;
constexpr uint32_t ZON_CPU_SSE42 = 1u << 6;
constexpr uint32_t ZON_CPU_SSE4A = 1u << 7;
constexpr uint32_t ZON_CPU_LONG_MODE = 1u << 9;
constexpr uint32_t ZON_CPU_MULTI2 = 1u << 10; // at least 2 logical processors
constexpr uint32_t ZON_CPU_MULTI4 = 1u << 11; // at least 4 logical processors
constexpr uint32_t ZON_CPU_HTT = 1u << 14;
constexpr uint32_t ZON_CPU_AVX = 1u << 15;
constexpr uint32_t ZON_CPU_AVX2 = 1u << 16;
constexpr uint32_t ZON_CPU_CMPXCHG8B = 1u << 17;
constexpr uint32_t ZON_CPU_CMPXCHG16B = 1u << 18;

struct ZonCpuInfo
{
    uint32_t features;
    // Logical processors, at least 1.
    int32_t processorCount;
    // Nominal clock rate; 0 when it cannot be read.
    uint32_t mhz;
    // 0 until detection ran.
    uint32_t initialised;
};

// The library's processor record, filled by ZonCpu_Detect.
extern ZonCpuInfo g_ZonCpuInfo;

// Fills g_ZonCpuInfo unless it is already filled; always returns 1. Runs
// from the library's static initialisation.
int ZonCpu_Detect();

// The processor identification values the feature word is made from.
struct ZonCpuIdentity
{
    uint32_t maxLeaf;  // leaf 0 EAX
    uint32_t leaf1Ecx; // leaf 1
    uint32_t leaf1Edx;
    uint32_t leaf7Ebx;   // leaf 7, sub-leaf 0
    uint32_t maxExtLeaf; // leaf 0x80000000 EAX
    uint32_t ext1Ecx;    // leaf 0x80000001
    uint32_t ext1Edx;
    uint64_t xcr0; // enabled register state (XGETBV 0); 0 without OSXSAVE
};

// Reads the identification of the processor this runs on.
ZonCpuIdentity ZonCpu_ReadIdentity();

// The feature word of an identification and a processor count. AVX and AVX2
// count only when the system saves the AVX register state.
uint32_t ZonCpu_FeatureWord(const ZonCpuIdentity& identity, int32_t processorCount);

// The nominal clock rate in MHz: the base frequency in kHz from sysfsPath,
// else the first "cpu MHz" line of cpuinfoPath; 0 when neither gives one.
uint32_t ZonCpu_ReadNominalMhz(const char* sysfsPath, const char* cpuinfoPath);
