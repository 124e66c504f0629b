// mixora: no-unity-build (names also used by a neighbouring test file: Value)
#include "FirKernels.h"

#include "SoundKernelTable.h"
#include "TResamplingFilterCoefficients.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using kerneltest::ProcessorRunsAvx2;
using kerneltest::RunnableLevels;
using kerneltest::ScopedKernelLevel;

namespace
{

// Float samples enter the models unchanged.
float Value(float x)
{
    return x;
}
// Int16 samples scale by 2^-15, so 16384 stands for 0.5 and -32768 for -1.0.
float Value(int16_t x)
{
    return static_cast<float>(x) / 32768.0f;
}

// The lane model of every row, written from the row definitions: lane k of
// a row with W lanes collects the taps t with t mod W = k (per channel for
// the stereo rows), then the lanes reduce in the row's fixed order.
template <class S>
void ModelFloatMono(const S* x, const float* c, int32_t N, float* out)
{
    float a[8] = {};
    // Only N rounded down to a multiple of 8 taps count, so N = 12 ignores taps 8 to 11. Each lane
    // adds its taps in tap order, which fixes every rounding step.
    for (int32_t t = 0; t < N / 8 * 8; ++t)
    {
        const float p = Value(x[t]) * c[t];
        a[t % 8] += p;
    }
    // Lanes four apart pair first, then the pairs two apart, then the halves. Float addition is
    // not associative, so only this exact grouping allows a bit-for-bit comparison.
    out[0] = ((a[0] + a[4]) + (a[2] + a[6])) + ((a[1] + a[5]) + (a[3] + a[7]));
}

template <class S>
void ModelFloatStereo(const S* x, const float* c, int32_t N, float* out)
{
    float l[4] = {}, r[4] = {};
    // Input is interleaved left and right, so tap t reads frame t at 2t and 2t + 1, and both
    // channels share c[t]. N is truncated to a multiple of 4.
    for (int32_t t = 0; t < N / 4 * 4; ++t)
    {
        const float pl = Value(x[2 * t]) * c[t];
        const float pr = Value(x[2 * t + 1]) * c[t];
        l[t % 4] += pl;
        r[t % 4] += pr;
    }
    out[0] = (l[0] + l[2]) + (l[1] + l[3]);
    out[1] = (r[0] + r[2]) + (r[1] + r[3]);
}

template <class S>
void ModelDoubleMono(const S* x, const double* c, int32_t N, float* out)
{
    double d[4] = {};
    for (int32_t t = 0; t < N / 4 * 4; ++t)
    {
        // Products and the four lane sums stay in double. Each lane sum is rounded to float on its
        // own before the float additions.
        const double p = static_cast<double>(Value(x[t])) * c[t];
        d[t % 4] += p;
    }
    out[0] =
        (static_cast<float>(d[0]) + static_cast<float>(d[2])) + (static_cast<float>(d[1]) + static_cast<float>(d[3]));
}

// Even taps and odd taps per channel; tap order within each lane.
template <class S>
void ModelDoubleStereo(const S* x, const double* c, int32_t N, int32_t block, float* out)
{
    double d[2][2] = {};
    // block truncates N. Callers pass 2 for the float row and 4 for the int16 row, so N = 6 keeps
    // all six taps with block 2 but would keep only four with block 4.
    for (int32_t t = 0; t < N / block * block; ++t)
    {
        const double pl = static_cast<double>(Value(x[2 * t])) * c[t];
        const double pr = static_cast<double>(Value(x[2 * t + 1])) * c[t];
        d[t % 2][0] += pl;
        d[t % 2][1] += pr;
    }
    out[0] = static_cast<float>(d[0][0]) + static_cast<float>(d[1][0]);
    out[1] = static_cast<float>(d[0][1]) + static_cast<float>(d[1][1]);
}

// Output j uses row p. Then p grows by M, and each time it reaches L it drops by L and the input
// moves one frame. With L = 2 and M = 1 the rows go 0, 1, 0, 1, and the input advances after every
// second output.
template <class S, class T, class Dot>
std::vector<float> RunModel(const S* x, const TResamplingFilterCoefficients<T>& set, int32_t frames, int32_t phase,
                            int32_t channels, Dot dot)
{
    std::vector<float> out(static_cast<std::size_t>(frames > 0 ? frames : 0) * channels);
    // p is held in 64 bits so that p + M cannot overflow for any int32 L and M.
    int64_t p = phase;
    for (int32_t j = 0; j < frames; ++j)
    {
        dot(x, set.GetRow(static_cast<int32_t>(p)), set.N, out.data() + j * channels);
        p += set.M;
        while (p >= set.L)
        {
            p -= set.L;
            x += channels;
        }
    }
    return out;
}

// The last output's window starts (phase + (frames - 1) * M) / L frames in and spans N frames,
// with one spare frame after it. For L = 160, M = 147, phase 0 and 37 frames, 5292 / 160 = 33,
// giving 33 + N + 1.
int64_t InputFrames(int32_t L, int32_t M, int32_t N, int32_t frames, int32_t phase)
{
    const int64_t last = frames > 0 ? (phase + static_cast<int64_t>(frames - 1) * M) / L : 0;
    return last + N + 1;
}

template <class T>
void FillRandom(TResamplingFilterCoefficients<T>& set, std::mt19937& random)
{
    std::uniform_real_distribution<T> values(T(-0.5), T(0.5));
    for (std::size_t k = 0; k < set.GetCoefficientCount(); ++k)
    {
        set.GetTable()[k] = values(random);
    }
}

struct Geometry
{
    int32_t L, M;
};
// The geometries cover L = M, L > M (more output frames than input frames) and L < M. Ratios such
// as 160:147 make the phase run through many rows before it repeats.
const Geometry kGeometries[] = {{1, 1}, {2, 1}, {1, 2}, {160, 147}, {147, 160}, {3, 7}, {1, 5}};

// Output at a 4-byte offset from a 16-byte boundary, input one sample off.
struct Buffers
{
    std::vector<float> outStorage;
    float* out;
    std::size_t outCount;
};

template <class S>
std::vector<S> RandomInput(std::size_t count, std::mt19937& random)
{
    // One extra element lets callers start one element in and still have count samples.
    std::vector<S> input(count + 1);
    for (auto& v : input)
    {
        if constexpr (std::is_same<S, float>::value)
        {
            v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        }
        else
        {
            v = static_cast<int16_t>(random());
        }
    }
    return input;
}

// Runs row at level and returns the output block (NaN-filled where the
// kernel wrote nothing) and framesDone.
template <SoundKernelRow Row, class S>
std::vector<float> RunRow(int32_t level, const S* input, const CResamplingFilterSpec& set, int32_t frames,
                          int32_t channels, int32_t phase, int32_t* framesDone)
{
    const std::size_t count = static_cast<std::size_t>(frames > 0 ? frames : 0) * channels;
    // Two guard slots sit outside the block, one before and one after. Every slot starts at
    // -12345, so any output the kernel leaves unwritten keeps that value and fails an exact
    // comparison.
    std::vector<float> storage(count + 2, -12345.0f);
    // Output starts one float in, 4 bytes off the vector's own alignment.
    float* out = storage.data() + 1;
    FirJob job = {out, input, &set, frames, channels, phase, -77};
    {
        ScopedKernelLevel scoped(level);
        CallSoundKernel<Row>(&job);
    }
    *framesDone = job.framesDone;
    EXPECT_EQ(storage.back(), -12345.0f) << "wrote past the output";
    return std::vector<float>(out, out + count);
}

template <SoundKernelRow Row, class S, class T, class Dot>
void CheckRowAgainstModel(int32_t channels, std::initializer_list<int32_t> tapCounts, bool doubleRow, Dot dot)
{
    // The seed comes from the row, so each row gets its own repeatable data.
    std::mt19937 random(static_cast<uint32_t>(Row) * 7919u);
    for (const Geometry& g : kGeometries)
    {
        for (int32_t N : tapCounts)
        {
            TResamplingFilterCoefficients<T> set;
            set.Allocate(CResamplingFilterSpec(BlackmanWindow, g.L, g.M, N));
            FillRandom(set, random);
            for (int32_t frames : {0, 1, 5, 37})
            {
                const int32_t phase = static_cast<int32_t>(random() % static_cast<uint32_t>(g.L));
                const int64_t inputFrames = InputFrames(g.L, g.M, N, frames, phase);
                const std::vector<S> inputStorage =
                    RandomInput<S>(static_cast<std::size_t>(inputFrames) * channels, random);
                const S* input = inputStorage.data() + 1; // off the vector alignment
                const std::vector<float> expected = RunModel(input, set, frames, phase, channels, dot);
                for (int32_t level : RunnableLevels())
                {
                    SCOPED_TRACE("L " + std::to_string(g.L) + " M " + std::to_string(g.M) + " N " + std::to_string(N) +
                                 " frames " + std::to_string(frames) + " level " + std::to_string(level));
                    int32_t done = 0;
                    const std::vector<float> out = RunRow<Row>(level, input, set, frames, channels, phase, &done);
                    // A double row at level 3 must report 0 frames done and leave every output
                    // slot at -12345.
                    if (doubleRow && level == 3)
                    {
                        EXPECT_EQ(done, 0);
                        EXPECT_EQ(out, std::vector<float>(out.size(), -12345.0f));
                        continue;
                    }
                    EXPECT_EQ(done, frames > 0 ? frames : 0);
                    ASSERT_EQ(out.size(), expected.size());
                    // memcmp compares bits, so results that differ only in the sign of a zero
                    // still fail. The empty check keeps memcmp away from zero-frame cases.
                    EXPECT_TRUE(out.empty() ||
                                std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)) == 0);
                }
            }
        }
    }
}

// The set is heap-allocated and owned by the caller. rows fills the table from entry 0 and stops
// where either rows or the table ends, so row r starts at entry r * N.
template <class T>
TResamplingFilterCoefficients<T>* MakeSet(int32_t L, int32_t M, int32_t N, std::vector<T> rows)
{
    auto* set = new TResamplingFilterCoefficients<T>();
    set->Allocate(CResamplingFilterSpec(BlackmanWindow, L, M, N));
    for (std::size_t k = 0; k < rows.size() && k < set->GetCoefficientCount(); ++k)
    {
        set->GetTable()[k] = rows[k];
    }
    return set;
}

} // namespace

// Mono tap counts are multiples of 8 and stereo ones multiples of 4, so the lane models use every
// tap.
TEST(FirKernelRows, FloatRowsMatchTheLaneModelBitForBitAtEveryLevel)
{
    CheckRowAgainstModel<SoundKernelRow::FirFloatMono, float, float>(1, {8, 16, 48, 120}, false, ModelFloatMono<float>);
    CheckRowAgainstModel<SoundKernelRow::FirInt16Mono, int16_t, float>(1, {8, 48}, false, ModelFloatMono<int16_t>);
    CheckRowAgainstModel<SoundKernelRow::FirFloatStereo, float, float>(2, {4, 8, 48, 120}, false,
                                                                       ModelFloatStereo<float>);
    CheckRowAgainstModel<SoundKernelRow::FirInt16Stereo, int16_t, float>(2, {4, 48}, false, ModelFloatStereo<int16_t>);
}

// Each double row must match its model at every level except 3, where it must write nothing and
// report 0 frames. Float stereo tap counts 2 and 6 exercise block 2.
TEST(FirKernelRows, DoubleRowsMatchTheLaneModelAndTheirSse2EntriesReportNothing)
{
    CheckRowAgainstModel<SoundKernelRow::FirFloatMonoDouble, float, double>(1, {4, 8, 48, 120}, true,
                                                                            ModelDoubleMono<float>);
    CheckRowAgainstModel<SoundKernelRow::FirInt16MonoDouble, int16_t, double>(1, {4, 48}, true,
                                                                              ModelDoubleMono<int16_t>);
    CheckRowAgainstModel<SoundKernelRow::FirFloatStereoDouble, float, double>(
        2, {2, 6, 48, 120}, true,
        [](const float* x, const double* c, int32_t N, float* out) { ModelDoubleStereo(x, c, N, 2, out); });
    CheckRowAgainstModel<SoundKernelRow::FirInt16StereoDouble, int16_t, double>(
        2, {4, 48}, true,
        [](const int16_t* x, const double* c, int32_t N, float* out) { ModelDoubleStereo(x, c, N, 4, out); });
}

// With L = M = 1 and only tap 0 set to 1, output j is exactly input j. The 12 input floats cover
// InputFrames(1, 1, 8, 4, 0) = 3 + 8 + 1.
TEST(FirKernelRows, UnitFirstTapCopiesTheInputFrameByFrame)
{
    std::unique_ptr<TResamplingFilterCoefficients<float>> set(MakeSet<float>(1, 1, 8, {1, 0, 0, 0, 0, 0, 0, 0}));
    float input[12];
    for (int k = 0; k < 12; ++k)
    {
        input[k] = 0.5f * static_cast<float>(k) - 1.0f;
    }
    for (int32_t level : RunnableLevels())
    {
        int32_t done = 0;
        const std::vector<float> out = RunRow<SoundKernelRow::FirFloatMono>(level, input, *set, 4, 1, 0, &done);
        EXPECT_EQ(out, std::vector<float>(input, input + 4)) << level;
        EXPECT_EQ(done, 4);
    }
}

TEST(FirKernelRows, PhaseSteppingMovesTheWindowByTheRatio)
{
    // Row 0 picks tap 0, row 1 picks tap 1: doubling the rate alternates
    // between the two rows over the same window.
    std::unique_ptr<TResamplingFilterCoefficients<float>> doubling(
        MakeSet<float>(2, 1, 8, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    std::unique_ptr<TResamplingFilterCoefficients<float>> halving(MakeSet<float>(1, 2, 8, {1, 0, 0, 0, 0, 0, 0, 0}));
    float input[24];
    for (int k = 0; k < 24; ++k)
    {
        input[k] = static_cast<float>(k);
    }
    for (int32_t level : RunnableLevels())
    {
        int32_t done = 0;
        // At phase 0, row 0 reads x[0] and row 1 reads x[1]. The input then moves one frame and
        // the pair repeats, giving 0, 1, 1, 2, 2, 3.
        EXPECT_EQ(RunRow<SoundKernelRow::FirFloatMono>(level, input, *doubling, 6, 1, 0, &done),
                  (std::vector<float>{0, 1, 1, 2, 2, 3}));
        // Phase 1 starts on row 1, reading x[1] before the first input step.
        EXPECT_EQ(RunRow<SoundKernelRow::FirFloatMono>(level, input, *doubling, 3, 1, 1, &done),
                  (std::vector<float>{1, 1, 2}));
        // L = 1 with M = 2 moves the input two frames per output.
        EXPECT_EQ(RunRow<SoundKernelRow::FirFloatMono>(level, input, *halving, 5, 1, 0, &done),
                  (std::vector<float>{0, 2, 4, 6, 8}));
    }
}

TEST(FirKernelRows, Int16InputStandsForValueTimesTwoToTheMinus15)
{
    // Eight taps of 0.125 times eight samples of 16384 / 32768 = 0.5 sum to exactly 0.5.
    std::unique_ptr<TResamplingFilterCoefficients<float>> set(MakeSet<float>(1, 1, 8, std::vector<float>(8, 0.125f)));
    const int16_t input[9] = {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    for (int32_t level : RunnableLevels())
    {
        int32_t done = 0;
        EXPECT_EQ(RunRow<SoundKernelRow::FirInt16Mono>(level, input, *set, 1, 1, 0, &done), std::vector<float>{0.5f});
    }
}

TEST(FirKernelRows, StereoChannelsNeverMix)
{
    // The right channel is all zeros, so any nonzero right output means left samples leaked
    // across. The 64 frames exceed InputFrames(3, 2, 16, 20, 1) = 13 + 16 + 1 = 30.
    std::mt19937 random(5);
    TResamplingFilterCoefficients<float> set;
    set.Allocate(CResamplingFilterSpec(BlackmanWindow, 3, 2, 16));
    FillRandom(set, random);
    std::vector<float> input(2 * 64);
    for (std::size_t k = 0; k < input.size(); k += 2)
    {
        input[k] = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        input[k + 1] = 0.0f;
    }
    for (int32_t level : RunnableLevels())
    {
        int32_t done = 0;
        const std::vector<float> out =
            RunRow<SoundKernelRow::FirFloatStereo>(level, input.data(), set, 20, 2, 1, &done);
        for (std::size_t k = 1; k < out.size(); k += 2)
        {
            EXPECT_EQ(out[k], 0.0f) << level;
        }
    }
}

TEST(FirKernelRows, DoubleMonoRowSumsLanesRoundedToFloat)
{
    // The four lane sums are rounded to float before they are added, which
    // can differ in the last bit from the double sum rounded once.
    if (!ProcessorRunsAvx2())
    {
        GTEST_SKIP() << "the processor runs no AVX2 entries";
    }
    std::mt19937 random(11);
    TResamplingFilterCoefficients<double> set;
    set.Allocate(CResamplingFilterSpec(BlackmanWindow, 1, 1, 8));
    bool differed = false;
    // The test draws fresh data until one case shows the two roundings differ, for at most 200
    // tries. Each try must still match the model exactly.
    for (int attempt = 0; attempt < 200 && !differed; ++attempt)
    {
        FillRandom(set, random);
        float input[9];
        for (float& v : input)
        {
            v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
        }
        int32_t done = 0;
        // Level 2 is run directly. The skip above limits this test to processors that run AVX2
        // entries.
        const std::vector<float> out = RunRow<SoundKernelRow::FirFloatMonoDouble>(2, input, set, 1, 1, 0, &done);
        // The reference sums the products in tap order in double and rounds to float once.
        double sum = 0.0;
        for (int t = 0; t < 8; ++t)
        {
            sum += static_cast<double>(input[t]) * set.GetTable()[t];
        }
        float model = 0.0f;
        ModelDoubleMono(input, set.GetTable(), 8, &model);
        EXPECT_EQ(out[0], model);
        differed = out[0] != static_cast<float>(sum);
    }
    EXPECT_TRUE(differed);
}

TEST(FirKernelRows, NoFramesWriteNothing)
{
    std::unique_ptr<TResamplingFilterCoefficients<float>> set(MakeSet<float>(1, 1, 8, {1}));
    const float input[16] = {};
    for (int32_t level : RunnableLevels())
    {
        // Zero and negative frame counts must both leave out[0] at 5 and bring framesDone back as
        // 0.
        for (int32_t frames : {0, -3})
        {
            float out[2] = {5.0f, 5.0f};
            FirJob job = {out, input, set.get(), frames, 1, 0, 99};
            ScopedKernelLevel scoped(level);
            CallSoundKernel<SoundKernelRow::FirFloatMono>(&job);
            EXPECT_EQ(job.framesDone, 0);
            EXPECT_EQ(out[0], 5.0f);
        }
    }
}
