/*
 * Detects the processor once, during the library's static initialisation, and stores the result in
 * g_ZonCpuInfo. ZonCpu_ReadIdentity gathers the raw CPUID and XCR0 values, and ZonCpu_FeatureWord
 * turns them and the online processor count into feature bits. ZonCpu_ReadNominalMhz takes the
 * clock rate from sysfs, else from cpuinfo. On targets other than x86 the identity stays zero, and
 * the feature word comes from fallbacks alone.
 */
#include "ZonCpu.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ZON_CPU_X86 1
#endif

ZonCpuInfo g_ZonCpuInfo = {0, 0, 0, 0};

namespace
{
constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
// SSE and AVX register state, both needed before AVX code may run.
constexpr uint64_t kXcr0AvxState = 0x6;
constexpr uint32_t kFirstExtendedLeaf = 0x80000001u;

bool Bit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}

// Reads one decimal number from the start of a small text file.
bool ReadNumberFile(const char* path, double* value)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
    {
        return false;
    }
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read)
    {
        return false;
    }
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // True only when strtod consumed at least one character, so an empty or non-numeric file
    // fails.
    return end != text;
}

// The value of the first "cpu MHz" line of a cpuinfo file.
bool ReadCpuinfoMhz(const char* path, double* value)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
    {
        return false;
    }
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, file) != nullptr)
    {
        // Only lines starting with "cpu MHz" count; a line without a colon or without a number
        // after it is skipped, and the search goes on.
        if (std::strncmp(line, "cpu MHz", 7) != 0)
        {
            continue;
        }
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr)
        {
            continue;
        }
        char* end = nullptr;
        *value = std::strtod(colon + 1, &end);
        found = end != colon + 1;
    }
    std::fclose(file);
    return found;
}

// A plausible clock rate as whole MHz, or 0.
uint32_t ToMhz(double mhz)
{
    // Rejects NaN, infinities and values outside 0.5 to 1,000,000 MHz; lround turns 2893.5 into
    // 2894.
    if (!std::isfinite(mhz) || mhz < 0.5 || mhz > 1.0e6)
    {
        return 0;
    }
    return static_cast<uint32_t>(std::lround(mhz));
}
} // namespace

ZonCpuIdentity ZonCpu_ReadIdentity()
{
    ZonCpuIdentity identity = {};
#ifdef ZON_CPU_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    identity.maxLeaf = __get_cpuid_max(0, nullptr);
    // Leaves 1 and 7 are read only when the highest basic leaf reaches them.
    if (identity.maxLeaf >= 1)
    {
        __cpuid(1, eax, ebx, ecx, edx);
        identity.leaf1Ecx = ecx;
        identity.leaf1Edx = edx;
        // XGETBV may be used only when OSXSAVE is set; otherwise xcr0 stays 0 and AVX is never
        // reported.
        if ((ecx & kLeaf1EcxOsxsave) != 0)
        {
            uint32_t low = 0, high = 0;
            __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
            identity.xcr0 = (static_cast<uint64_t>(high) << 32) | low;
        }
    }
    if (identity.maxLeaf >= 7)
    {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        identity.leaf7Ebx = ebx;
    }
    identity.maxExtLeaf = __get_cpuid_max(0x80000000u, nullptr);
    if (identity.maxExtLeaf >= kFirstExtendedLeaf)
    {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        identity.ext1Ecx = ecx;
        identity.ext1Edx = edx;
    }
#endif
    return identity;
}

uint32_t ZonCpu_FeatureWord(const ZonCpuIdentity& identity, int32_t processorCount)
{
    uint32_t features = 0;
    if (identity.maxLeaf >= 1)
    {
        const uint32_t ecx = identity.leaf1Ecx;
        const uint32_t edx = identity.leaf1Edx;
        // Both bits 1 and 2 of XCR0 are needed: an xcr0 of 0x7 masks to 0x6 and allows AVX and
        // AVX2, while 0x3 masks to 0x2 and allows neither.
        const bool avxState = Bit(ecx, 27) && (identity.xcr0 & kXcr0AvxState) == kXcr0AvxState;
        features |= Bit(edx, 26) ? ZON_CPU_SSE2 : 0;
        features |= Bit(ecx, 0) ? ZON_CPU_SSE3 : 0;
        features |= Bit(ecx, 9) ? ZON_CPU_SSSE3 : 0;
        features |= Bit(ecx, 19) ? ZON_CPU_SSE41 : 0;
        features |= Bit(ecx, 20) ? ZON_CPU_SSE42 : 0;
        features |= Bit(edx, 28) ? ZON_CPU_HTT : 0;
        features |= (ecx & kLeaf1EcxAvx) != 0 && avxState ? ZON_CPU_AVX : 0;
        features |= Bit(edx, 8) ? ZON_CPU_CMPXCHG8B : 0;
        features |= Bit(ecx, 13) ? ZON_CPU_CMPXCHG16B : 0;
        if (identity.maxLeaf >= 7)
        {
            features |= Bit(identity.leaf7Ebx, 5) && avxState ? ZON_CPU_AVX2 : 0;
        }
    }
    else
    {
        // Without leaf 1, as with the all-zero identity of non-x86 targets, SSE2 and CMPXCHG8B are
        // assumed.
        features |= ZON_CPU_SSE2 | ZON_CPU_CMPXCHG8B;
    }
    // Extended leaves report their highest leaf with the top bit set; a
    // smaller value means leaf 0x80000001 does not exist.
    if (identity.maxExtLeaf >= kFirstExtendedLeaf)
    {
        features |= Bit(identity.ext1Ecx, 6) ? ZON_CPU_SSE4A : 0;
        features |= Bit(identity.ext1Edx, 29) ? ZON_CPU_LONG_MODE : 0;
    }
    else
    {
        // Long mode is likewise assumed when leaf 0x80000001 is absent.
        features |= ZON_CPU_LONG_MODE;
    }
    features |= processorCount >= 2 ? ZON_CPU_MULTI2 : 0;
    features |= processorCount >= 4 ? ZON_CPU_MULTI4 : 0;
    return features;
}

uint32_t ZonCpu_ReadNominalMhz(const char* sysfsPath, const char* cpuinfoPath)
{
    double value = 0.0;
    if (sysfsPath != nullptr && ReadNumberFile(sysfsPath, &value))
    {
        // The sysfs file gives kHz, so 3600000 becomes 3600 MHz. A value that ToMhz rejects falls
        // through to cpuinfo.
        const uint32_t mhz = ToMhz(value / 1000.0);
        if (mhz != 0)
        {
            return mhz;
        }
    }
    if (cpuinfoPath != nullptr && ReadCpuinfoMhz(cpuinfoPath, &value))
    {
        return ToMhz(value);
    }
    return 0;
}

int ZonCpu_Detect()
{
    // Repeat calls return at once, so the static initialiser and explicit callers detect only
    // once.
    if (g_ZonCpuInfo.initialised != 0)
    {
        return 1;
    }
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; that, 0, or a count too large for int32 becomes 1.
    const int32_t processorCount = count > 0 && count < 0x7FFFFFFF ? static_cast<int32_t>(count) : 1;
    const ZonCpuIdentity identity = ZonCpu_ReadIdentity();

    g_ZonCpuInfo.mhz = ZonCpu_ReadNominalMhz("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency", "/proc/cpuinfo");
    g_ZonCpuInfo.processorCount = processorCount;
    g_ZonCpuInfo.initialised = 1;
    g_ZonCpuInfo.features = ZonCpu_FeatureWord(identity, processorCount);
    return 1;
}

namespace
{
// Detection runs before any audio code does.
[[maybe_unused]] const int s_zonCpuDetected = ZonCpu_Detect();
} // namespace
