/*
 * Tests the processor-feature detection: ZonCpu_FeatureWord turns a recorded identification and a
 * processor count into a feature bit word, and ZonCpu_ReadNominalMhz reads a nominal rate from a
 * sysfs file with a cpuinfo file as fallback. Fixed identities exercise each rule without
 * depending on the machine, and TempDir builds the input files in a fresh directory. The last test
 * compares the library's own detected record with these functions applied to this machine.
 */
#include "ZonCpu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Leaf 1 ECX bits.
constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;
// A processor with every listed feature and the AVX state enabled.
ZonCpuIdentity FullIdentity()
{
    // Starts from all zeros so that only the fields set below affect the result.
    ZonCpuIdentity id = {};
    id.maxLeaf = 0x16;
    id.leaf1Ecx = (1u << 0) | (1u << 9) | (1u << 13) | (1u << 19) | (1u << 20) | kOsxsave | kAvx;
    id.leaf1Edx = (1u << 8) | (1u << 26) | (1u << 28);
    id.leaf7Ebx = 1u << 5;
    id.maxExtLeaf = 0x80000008u;
    id.ext1Ecx = 1u << 6;
    id.ext1Edx = 1u << 29;
    // Includes the AVX state bit that the 0x3 value in the next test lacks.
    id.xcr0 = 0x7;
    return id;
}

const uint32_t kAllIdentityBits = ZON_CPU_SSE2 | ZON_CPU_SSE3 | ZON_CPU_SSSE3 | ZON_CPU_SSE41 | ZON_CPU_SSE42 |
                                  ZON_CPU_SSE4A | ZON_CPU_LONG_MODE | ZON_CPU_HTT | ZON_CPU_AVX | ZON_CPU_AVX2 |
                                  ZON_CPU_CMPXCHG8B | ZON_CPU_CMPXCHG16B;

class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/zoncpu-XXXXXX";
        const char* made = mkdtemp(pattern);
        // An empty path marks a failed mkdtemp; the destructor then removes nothing.
        m_path = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        if (!m_path.empty())
        {
            std::string command = "rm -rf '" + m_path + "'";
            [[maybe_unused]] int rc = std::system(command.c_str());
        }
    }
    // Returns the path even when the file cannot be opened, so the case then reads a missing file.
    std::string Write(const char* name, const std::string& text) const
    {
        const std::string path = m_path + "/" + name;
        FILE* file = std::fopen(path.c_str(), "w");
        if (file != nullptr)
        {
            std::fputs(text.c_str(), file);
            std::fclose(file);
        }
        return path;
    }
    std::string Path(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
} // namespace

TEST(ZonCpuTest, FeatureWordFollowsTheIdentification)
{
    struct Case
    {
        const char* what;
        ZonCpuIdentity identity;
        uint32_t expected;
    };
    ZonCpuIdentity noAvxState = FullIdentity();
    noAvxState.xcr0 = 0x3; // the system does not save the upper AVX halves
    ZonCpuIdentity noOsxsave = FullIdentity();
    noOsxsave.leaf1Ecx &= ~kOsxsave;
    ZonCpuIdentity avx2WithoutAvxFlag = FullIdentity();
    avx2WithoutAvxFlag.leaf1Ecx &= ~kAvx;
    ZonCpuIdentity noLeaf7 = FullIdentity();
    // Leaf 7 lies above the reported maximum, so its bits are ignored even though they are still
    // set.
    noLeaf7.maxLeaf = 6;
    ZonCpuIdentity noLeaf1 = {};
    noLeaf1.maxExtLeaf = 0x80000001u;
    ZonCpuIdentity noExtendedLeaf = FullIdentity();
    noExtendedLeaf.maxExtLeaf = 0x80000000u; // reports no leaf beyond itself
    ZonCpuIdentity extendedWithoutLongMode = FullIdentity();
    extendedWithoutLongMode.ext1Edx = 0;
    ZonCpuIdentity bare = {};
    bare.maxLeaf = 1;
    bare.maxExtLeaf = 0x80000001u;

    const Case cases[] = {
        {"everything", FullIdentity(), kAllIdentityBits},
        {"AVX state off", noAvxState, kAllIdentityBits & ~(ZON_CPU_AVX | ZON_CPU_AVX2)},
        {"no OSXSAVE", noOsxsave, kAllIdentityBits & ~(ZON_CPU_AVX | ZON_CPU_AVX2)},
        {"AVX2 without AVX flag", avx2WithoutAvxFlag, kAllIdentityBits & ~ZON_CPU_AVX},
        {"no leaf 7", noLeaf7, kAllIdentityBits & ~ZON_CPU_AVX2},
        {"no leaf 1", noLeaf1, ZON_CPU_SSE2 | ZON_CPU_CMPXCHG8B},
        {"no extended leaf", noExtendedLeaf, (kAllIdentityBits & ~ZON_CPU_SSE4A) | ZON_CPU_LONG_MODE},
        {"no long mode", extendedWithoutLongMode, kAllIdentityBits & ~ZON_CPU_LONG_MODE},
        {"nothing set", bare, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A count of 1 keeps the multiprocessor bits out of these results.
        EXPECT_EQ(c.expected, ZonCpu_FeatureWord(c.identity, 1));
    }
}

TEST(ZonCpuTest, ProcessorCountSetsTheMultiprocessorBits)
{
    struct Case
    {
        int32_t count;
        uint32_t expected;
    };
    // MULTI2 is set from two processors and MULTI4 from four; higher counts add nothing more.
    const Case cases[] = {
        {1, 0},
        {2, ZON_CPU_MULTI2},
        {3, ZON_CPU_MULTI2},
        {4, ZON_CPU_MULTI2 | ZON_CPU_MULTI4},
        {64, ZON_CPU_MULTI2 | ZON_CPU_MULTI4},
    };
    ZonCpuIdentity bare = {};
    bare.maxLeaf = 1;
    bare.maxExtLeaf = 0x80000001u;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.expected, ZonCpu_FeatureWord(bare, c.count));
    }
}

TEST(ZonCpuTest, NominalRateComesFromSysfsThenCpuinfoElseZero)
{
    TempDir dir;
    const std::string cpuinfo = dir.Write("cpuinfo", "processor\t: 0\nmodel name\t: Test CPU\ncpu MHz\t\t: 2399.998\n"
                                                     "processor\t: 1\ncpu MHz\t\t: 800.000\n");
    const std::string noMhz = dir.Write("cpuinfo-nomhz", "processor\t: 0\nflags\t\t: fpu\n");
    const std::string base = dir.Write("base_frequency", "3100000\n");
    const std::string garbage = dir.Write("garbage", "unknown\n");
    const std::string zero = dir.Write("zero", "0\n");
    const std::string missing = dir.Path("missing");

    struct Case
    {
        const char* what;
        std::string sysfs;
        std::string proc;
        uint32_t expected;
    };
    // The sysfs value is in kHz, so 3100000 gives 3100; cpuinfo's first "cpu MHz" line, 2399.998,
    // rounds to 2400 and the second processor's 800 is ignored.
    const Case cases[] = {
        {"sysfs base frequency", base, cpuinfo, 3100},
        {"first cpuinfo line", missing, cpuinfo, 2400},
        {"unreadable sysfs value", garbage, cpuinfo, 2400},
        {"zero sysfs value", zero, cpuinfo, 2400},
        {"no rate anywhere", missing, noMhz, 0},
        {"no files", missing, missing, 0},
        {"garbage everywhere", garbage, garbage, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ZonCpu_ReadNominalMhz(c.sysfs.c_str(), c.proc.c_str()));
    }
}

TEST(ZonCpuTest, LibraryRecordIsFilledOnceFromThisMachine)
{
    ASSERT_NE(0u, g_ZonCpuInfo.initialised);
    const ZonCpuInfo before = g_ZonCpuInfo;
    // Detecting again returns 1 and leaves the features as they were.
    EXPECT_EQ(1, ZonCpu_Detect());
    EXPECT_EQ(before.features, g_ZonCpuInfo.features);

    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // The record holds the online processor count, or 1 when sysconf gives no positive value.
    EXPECT_EQ(online > 0 ? online : 1, g_ZonCpuInfo.processorCount);
    EXPECT_EQ(ZonCpu_FeatureWord(ZonCpu_ReadIdentity(), g_ZonCpuInfo.processorCount), g_ZonCpuInfo.features);
#if defined(__x86_64__)
    // Every 64-bit x86 processor has these.
    EXPECT_NE(0u, g_ZonCpuInfo.features & ZON_CPU_SSE2);
    EXPECT_NE(0u, g_ZonCpuInfo.features & ZON_CPU_LONG_MODE);
#endif
}
