// The converters' FIR routines against a direct sum, for every path: the
// vector rows (1 and 2 channels), the plain loop (more channels, taps not a
// multiple of the block, the double rows without AVX2), int16 and float.

#include "CCoefficientsCache.h"
#include "ResampleGeometry.h"
#include "RunFir.h"
#include "SoundKernelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Sets the global SoundKernelLevel for its scope and puts back the previous value on destruction,
// so the level chosen for one case does not carry into the next case or test.
class ScopedLevel
{
public:
    explicit ScopedLevel(int32_t level) : m_saved(SoundKernelLevel) { SoundKernelLevel = level; }
    ~ScopedLevel() { SoundKernelLevel = m_saved; }

private:
    int32_t m_saved;
};

// One kernel run: L, M and N build the spec, type 2 feeds int16 samples and any other type floats,
// and level is installed in SoundKernelLevel for the run.
struct FirCase
{
    int32_t L;
    int32_t M;
    int32_t N;
    int32_t channels;
    uint32_t type;
    int32_t level;
};

template <class T>
void CheckAgainstDirectSum(const FirCase& c)
{
    const CResamplingFilterSpec spec(BlackmanWindow, c.L, c.M, c.N);
    const auto table = CoefficientsCacheGet<T>(spec);
    const int64_t outputs = 97;
    // Starting mid-table when there is more than one phase keeps the run from beginning on phase
    // 0.
    const int32_t phase = c.L > 1 ? c.L / 2 : 0;
    // Only as many input frames as the 97 outputs reach, counted from frame 0.
    const int64_t inputFrames = ResampleInputSpan(phase, outputs, spec);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(inputFrames * c.channels));
    for (double& v : x)
    {
        // int16 values are whole multiples of 1/32768 no larger than 32767/32768, so the int16
        // conversion below is exact; float values are rounded to float precision, so x holds
        // exactly what the routine reads in either case.
        v = c.type == 2 ? std::round(value(random) * 32767.0) / 32768.0 : static_cast<float>(value(random));
    }
    std::vector<float> floats(x.begin(), x.end());
    std::vector<int16_t> shorts(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        shorts[i] = static_cast<int16_t>(std::lround(x[i] * 32768.0));
    }
    const void* input = c.type == 2 ? static_cast<const void*>(shorts.data()) : floats.data();
    // Prefilled with -7 so an output the routine skips fails the comparison.
    std::vector<float> out(static_cast<size_t>(outputs * c.channels), -7.0f);
    const CSoundTraits traits(c.type, c.channels, 48000);
    ScopedLevel level(c.level);
    if constexpr (sizeof(T) == sizeof(double))
    {
        RunFirDouble(out.data(), input, traits, phase, outputs, *table);
    }
    else
    {
        RunFirFloat(out.data(), input, traits, phase, outputs, *table);
    }
    for (int64_t k = 0; k < outputs; ++k)
    {
        // 128-bit arithmetic keeps phase + k × M exact; its quotient by L is the window's first
        // frame and its remainder the table row, as in ResamplePlaceOf.
        const __int128 reach = static_cast<__int128>(phase) + static_cast<__int128>(k) * c.M;
        const int64_t first = static_cast<int64_t>(reach / c.L);
        const T* row = table->GetRow(static_cast<int32_t>(reach % c.L));
        for (int32_t ch = 0; ch < c.channels; ++ch)
        {
            double sum = 0.0;
            for (int32_t j = 0; j < c.N; ++j)
            {
                sum += x[static_cast<size_t>((first + j) * c.channels + ch)] * static_cast<double>(row[j]);
            }
            ASSERT_NEAR(out[static_cast<size_t>(k * c.channels + ch)], sum, 2e-6)
                << "L " << c.L << " M " << c.M << " N " << c.N << " channels " << c.channels << " type " << c.type
                << " level " << c.level << " output " << k << " channel " << ch;
        }
    }
}

// The cases mix 1, 2, 3 and 6 channels, tap counts 8, 16, 48 and 120, int16 and float input, and
// levels 0, 2 and 3.
const FirCase kCases[] = {
    {160, 147, 48, 1, 6, 2}, {160, 147, 48, 2, 6, 2}, {147, 160, 48, 1, 2, 2}, {147, 160, 48, 2, 2, 2},
    {160, 147, 48, 2, 6, 3}, {3, 1, 120, 2, 2, 3},    {1, 24, 48, 6, 6, 2},    {2, 1, 8, 3, 2, 2},
    {160, 147, 48, 1, 6, 0}, {24, 1, 16, 2, 6, 2},
};

TEST(RunFirFloat, MatchesTheDirectSumOnEveryPath)
{
    for (const FirCase& c : kCases)
    {
        CheckAgainstDirectSum<float>(c);
    }
}

TEST(RunFirDouble, MatchesTheDirectSumOnEveryPath)
{
    for (const FirCase& c : kCases)
    {
        CheckAgainstDirectSum<double>(c);
    }
}

TEST(RunFir, OtherSampleTypesAndEmptyRunsProduceNothing)
{
    const auto table = CoefficientsCacheGet<double>(CResamplingFilterSpec(BlackmanWindow, 160, 147, 48));
    std::vector<int32_t> input(200, 5);
    std::vector<float> out(4, -7.0f);
    // Sample type 5 and a run of zero outputs both leave the prefilled -7 values untouched.
    RunFirDouble(out.data(), input.data(), CSoundTraits(5, 1, 48000), 0, 4, *table);
    RunFirDouble(out.data(), input.data(), CSoundTraits(6, 1, 48000), 0, 0, *table);
    for (float v : out)
    {
        EXPECT_EQ(v, -7.0f);
    }
}

} // namespace
