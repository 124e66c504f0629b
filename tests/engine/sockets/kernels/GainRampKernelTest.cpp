/*
 * Checks the gain-ramp rows, plain and limiting, at every runnable level through
 * SelectSoundKernel. The broad test runs random float and int16 data on private copies, through
 * cases that vary channel count, frame count, buffer offset and in-place or mixing use. It
 * requires every level to match level 0 in output bytes, in all eight final gains and in
 * framesDone. The other tests hold each level to hand-derived results: the float ramp's body and
 * tail, whole-step gain advance, constant-gain mixing, the limiter curve, both int16 encodings and
 * runs with nothing to do.
 */
#include "GainRampKernels.h"

#include "SoundKernelTable.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using kerneltest::RunnableLevels;
using kerneltest::TestBuffer;

namespace
{

// The neutral job has gain and ratio 1 in all eight channel slots and threshold, knee and kneeBias
// 1. framesDone starts at -7 so that a kernel that never sets it is noticed.
GainRampJob NewJob(void* source, void* destination, int32_t frames, int32_t channels, GainRampFormat format)
{
    GainRampJob job = {};
    for (int c = 0; c < 8; ++c)
    {
        job.gain[c] = 1.0;
        job.ratio[c] = 1.0;
    }
    job.threshold = 1.0;
    job.knee = 1.0;
    job.kneeBias = 1.0;
    job.source = source;
    job.destination = destination;
    job.frames = frames;
    job.channels = channels;
    job.format = static_cast<int32_t>(format);
    job.framesDone = -7;
    return job;
}

void RunRow(SoundKernelRow row, int32_t level, GainRampJob* job)
{
    SelectSoundKernel(row, level)(job);
}

// Float buffers: in-place runs at a buffer offset, source separately.
struct Case
{
    int32_t channels, frames;
    std::size_t writtenOffset, sourceOffset;
    // When mixing, samples come from a separate source and are added into the written buffer.
    // Otherwise the written buffer is scaled in place.
    bool mixing;
};

// The cases cover channel counts 1 to 8, frame counts with various remainders, a zero-frame case
// and a 1000-frame run, at several offsets for both buffers.
const Case kCases[] = {
    {1, 16, 0, 0, false}, {2, 13, 0, 0, false}, {4, 40, 0, 4, true}, {8, 35, 16, 8, true},   {2, 7, 0, 0, false},
    {3, 29, 0, 0, true},  {5, 17, 0, 4, false}, {6, 9, 0, 0, true},  {7, 24, 0, 2, false},   {2, 64, 8, 0, false},
    {1, 101, 4, 6, true}, {2, 0, 0, 0, true},   {8, 8, 0, 0, false}, {4, 33, 48, 12, false}, {1, 1000, 0, 2, true},
};

std::vector<uint8_t> RunOnCopies(SoundKernelRow row, int32_t level, const Case& c, GainRampFormat format,
                                 const std::vector<uint8_t>& written, const std::vector<uint8_t>& source,
                                 GainRampJob recipe, GainRampJob* after)
{
    TestBuffer w(written.size(), c.writtenOffset);
    TestBuffer s(source.size(), c.sourceOffset);
    if (!written.empty())
    {
        std::memcpy(w.data(), written.data(), written.size());
        std::memcpy(s.data(), source.data(), source.size());
    }
    GainRampJob job = recipe;
    // In place, w is both the source and the written buffer, and destination stays null.
    job.source = c.mixing ? s.data() : w.data();
    job.destination = c.mixing ? w.data() : nullptr;
    job.format = static_cast<int32_t>(format);
    RunRow(row, level, &job);
    EXPECT_TRUE(w.GuardIntact());
    *after = job;
    return w.Bytes();
}

void FillSamples(std::vector<uint8_t>& bytes, GainRampFormat format, std::mt19937& random)
{
    if (format == GainRampFormat::Float32)
    {
        for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4)
        {
            // Floats reach ±1.5, so the limiter has samples above the threshold to bend.
            const float v = std::uniform_real_distribution<float>(-1.5f, 1.5f)(random);
            std::memcpy(&bytes[k], &v, 4);
        }
    }
    else
    {
        // Int16 formats take random bytes, so any 16-bit pattern appears in either byte order.
        for (uint8_t& b : bytes)
        {
            b = static_cast<uint8_t>(random());
        }
    }
}

} // namespace

TEST(GainRampKernels, EveryLevelGivesTheSameBitsAndGains)
{
    std::mt19937 random(2024);
    struct RowFormat
    {
        SoundKernelRow row;
        GainRampFormat format;
    };
    const RowFormat rows[] = {{SoundKernelRow::GainRamp, GainRampFormat::Float32},
                              {SoundKernelRow::GainRampLimit, GainRampFormat::Float32},
                              {SoundKernelRow::GainRampLimit, GainRampFormat::Int16},
                              {SoundKernelRow::GainRampLimit, GainRampFormat::Int16Swapped}};
    for (const RowFormat& rf : rows)
    {
        const std::size_t bytesPerSample = rf.format == GainRampFormat::Float32 ? 4 : 2;
        for (const Case& c : kCases)
        {
            SCOPED_TRACE("row " + std::to_string(static_cast<int>(rf.row)) + " format " +
                         std::to_string(static_cast<int>(rf.format)) + " channels " + std::to_string(c.channels) +
                         " frames " + std::to_string(c.frames) + " offset " + std::to_string(c.writtenOffset));
            const std::size_t bytes = static_cast<std::size_t>(c.frames) * c.channels * bytesPerSample;
            std::vector<uint8_t> written(bytes), source(bytes);
            FillSamples(written, rf.format, random);
            FillSamples(source, rf.format, random);
            GainRampJob recipe = NewJob(nullptr, nullptr, c.frames, c.channels, rf.format);
            for (int ch = 0; ch < 8; ++ch)
            {
                // Each channel slot gets its own gain and ratio, so a level that mixes up slots
                // changes the bits. Ratios this close to 1 keep a 1000-frame ramp in range.
                recipe.gain[ch] = std::uniform_real_distribution<double>(0.2, 1.3)(random);
                recipe.ratio[ch] = std::uniform_real_distribution<double>(0.999, 1.001)(random);
            }
            recipe.threshold = 0.6;
            recipe.knee = 2.5;
            recipe.kneeBias = 1.0;
            GainRampJob plainAfter;
            // Level 0 is the reference that every runnable level is compared to, in samples, all
            // eight gains and framesDone.
            const std::vector<uint8_t> plain =
                RunOnCopies(rf.row, 0, c, rf.format, written, source, recipe, &plainAfter);
            EXPECT_EQ(plainAfter.framesDone, c.frames);
            for (int32_t level : RunnableLevels())
            {
                GainRampJob after;
                EXPECT_EQ(RunOnCopies(rf.row, level, c, rf.format, written, source, recipe, &after), plain)
                    << "level " << level;
                EXPECT_EQ(std::memcmp(after.gain, plainAfter.gain, sizeof after.gain), 0) << "level " << level;
                EXPECT_EQ(after.framesDone, c.frames);
            }
        }
    }
}

TEST(GainRampKernels, FloatRampFollowsTheBodyAndTailModel)
{
    // Two channels, aligned, 13 frames: frames 0..7 in the body (single
    // precision, lane gains seeded per 32 samples), 8..12 in the tail.
    alignas(16) float samples[26];
    std::mt19937 random(3);
    for (float& v : samples)
    {
        v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    }
    const double gain0[2] = {0.5, 1.25};
    const double ratio[2] = {1.01, 0.98};
    // The model, from the row definition.
    std::vector<float> expected(26);
    double g[2] = {gain0[0], gain0[1]};
    // The step is the ratio to the fourth, multiplied left to right. With two channels, one
    // 8-float step covers four frames.
    const double step[2] = {ratio[0] * ratio[0] * ratio[0] * ratio[0], ratio[1] * ratio[1] * ratio[1] * ratio[1]};
    float lane[8];
    // Lane 2j + c holds channel c's gain for frame j of a step, rounded to float. For channel 0
    // these are 0.5, 0.505, 0.51005 and 0.5151505.
    for (int c = 0; c < 2; ++c)
    {
        double t = g[c];
        for (int j = 0; j < 4; ++j)
        {
            lane[2 * j + c] = static_cast<float>(t);
            t *= ratio[c];
        }
    }
    // Two steps cover samples 0 to 15, which are frames 0 to 7. The lanes advance in float while g
    // advances in double by the same step.
    for (int s = 0; s < 16; s += 8)
    {
        for (int k = 0; k < 8; ++k)
        {
            expected[s + k] = samples[s + k] * lane[k];
        }
        for (int k = 0; k < 8; ++k)
        {
            lane[k] *= static_cast<float>(step[k % 2]);
        }
        g[0] = step[0] * g[0];
        g[1] = step[1] * g[1];
    }
    // Tail frames multiply in double by g, rounding only the product, and advance g by one ratio
    // per frame.
    for (int f = 8; f < 13; ++f)
    {
        for (int c = 0; c < 2; ++c)
        {
            expected[2 * f + c] = static_cast<float>(static_cast<double>(samples[2 * f + c]) * g[c]);
            g[c] *= ratio[c];
        }
    }
    for (int32_t level : RunnableLevels())
    {
        alignas(16) float buffer[26];
        std::memcpy(buffer, samples, sizeof buffer);
        GainRampJob job = NewJob(buffer, nullptr, 13, 2, GainRampFormat::Float32);
        for (int c = 0; c < 2; ++c)
        {
            job.gain[c] = gain0[c];
            job.ratio[c] = ratio[c];
        }
        RunRow(SoundKernelRow::GainRamp, level, &job);
        EXPECT_EQ(std::vector<float>(buffer, buffer + 26), expected) << level;
        EXPECT_EQ(job.gain[0], g[0]);
        EXPECT_EQ(job.gain[1], g[1]);
        EXPECT_EQ(job.framesDone, 13);
        // No jump at the seam beyond single-precision rounding.
        const double before = buffer[14] / samples[14], after = buffer[16] / samples[16];
        EXPECT_NEAR(after / before, ratio[0], 1e-5);
    }
}

TEST(GainRampKernels, OneChannelAdvancesTheGainByWholeSteps)
{
    alignas(16) float buffer[16] = {};
    for (int32_t level : RunnableLevels())
    {
        GainRampJob job = NewJob(buffer, nullptr, 16, 1, GainRampFormat::Float32);
        // Sixteen mono frames make two body steps of eight. step is r^8 built by repeated
        // multiplication, and the gain takes it once per step, so 0.8 ends as step * (step * 0.8).
        // The samples are zero and do not matter.
        const double r = 0.999;
        job.gain[0] = 0.8;
        job.ratio[0] = r;
        double step = r;
        for (int i = 1; i < 8; ++i)
        {
            step = step * r;
        }
        RunRow(SoundKernelRow::GainRamp, level, &job);
        EXPECT_EQ(job.gain[0], step * (step * 0.8)) << level;
    }
}

TEST(GainRampKernels, ConstantGainMixesWithTheGainRoundedToFloat)
{
    alignas(16) float destination[16];
    float source[17];
    for (int k = 0; k < 16; ++k)
    {
        destination[k] = 0.25f * static_cast<float>(k);
        source[k + 1] = 1.0f - 0.125f * static_cast<float>(k);
    }
    for (int32_t level : RunnableLevels())
    {
        alignas(16) float mixed[16];
        std::memcpy(mixed, destination, sizeof mixed);
        // An unaligned source still runs the body (the destination is written).
        GainRampJob job = NewJob(source + 1, mixed, 8, 2, GainRampFormat::Float32);
        // The ratio stays 1, so the gain is constant. The expected value multiplies by 0.1f, the
        // float nearest 0.1, and the gain comes back exactly 0.1.
        job.gain[0] = job.gain[1] = 0.1;
        RunRow(SoundKernelRow::GainRamp, level, &job);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ(mixed[k], source[k + 1] * 0.1f + destination[k]) << k;
        }
        EXPECT_EQ(job.gain[0], 0.1);
    }
}

TEST(GainRampKernels, LimiterCurveInBodyAndTail)
{
    // 8 aligned mono frames go through the body, a ninth through the tail.
    const float in[9] = {0.5f, 1.0f, -1.0f, 3.0f, 0.25f, -0.5f, 0.75f, -3.0f, 1.0f};
    for (int32_t level : RunnableLevels())
    {
        alignas(16) float buffer[9];
        std::memcpy(buffer, in, sizeof buffer);
        GainRampJob job = NewJob(buffer, nullptr, 9, 1, GainRampFormat::Float32);
        // The expected values agree with 0.5 + e / (1 + 2e), where e is the magnitude above the
        // 0.5 threshold. So 1.0 gives 0.5 + 0.5 / 2 = 0.75 and 3.0 gives 0.5 + 2.5 / 6. Magnitudes
        // at or below 0.5 come back unchanged with their sign.
        job.threshold = 0.5;
        job.knee = 2.0;
        job.kneeBias = 1.0;
        RunRow(SoundKernelRow::GainRampLimit, level, &job);
        // Body results are allowed an error of 1.5 / 4096, scaled per sample. The tail sample must
        // be exact.
        const double tolerance = 1.5 / 4096.0;
        EXPECT_EQ(buffer[0], 0.5f) << level;
        EXPECT_NEAR(buffer[1], 0.75, 0.25 * tolerance);
        EXPECT_NEAR(buffer[2], -0.75, 0.25 * tolerance);
        EXPECT_NEAR(buffer[3], 0.5 + 2.5 / 6.0, 2.5 * tolerance);
        EXPECT_EQ(buffer[4], 0.25f);
        EXPECT_EQ(buffer[5], -0.5f);
        EXPECT_NEAR(buffer[7], -(0.5 + 2.5 / 6.0), 2.5 * tolerance);
        // The tail divides exactly: 1.0 gives 0.75.
        EXPECT_EQ(buffer[8], 0.75f);
    }
}

TEST(GainRampKernels, Int16BodyRoundsWith32768AndTheTailTruncatesWith32767)
{
    // Frames 0..7 body, 8..9 tail; T = 1 so only the encoding differs.
    const int16_t in[10] = {16384, -16384, 32767, -32768, 1, 0, 0, 0, 16384, -16384};
    for (int32_t level : RunnableLevels())
    {
        alignas(16) int16_t buffer[10];
        std::memcpy(buffer, in, sizeof buffer);
        // Gain 1 and threshold 1 come from NewJob, so samples pass the limiter unchanged.
        GainRampJob job = NewJob(buffer, nullptr, 10, 1, GainRampFormat::Int16);
        RunRow(SoundKernelRow::GainRampLimit, level, &job);
        EXPECT_EQ(buffer[0], 16384) << level;
        EXPECT_EQ(buffer[1], -16384);
        EXPECT_EQ(buffer[2], 32767);
        EXPECT_EQ(buffer[3], -32768);
        EXPECT_EQ(buffer[4], 1);
        // In the tail, 16384 decodes to 0.5, and 0.5 × 32767 = 16383.5 truncates to 16383.
        // Likewise -16383.5 truncates toward zero to -16383.
        EXPECT_EQ(buffer[8], 16383);
        EXPECT_EQ(buffer[9], -16383);

        // y = 1.0 and -1.0 in the body: 32767 and -32768; in the tail -1.0 stores -32767.
        alignas(16) int16_t halves[9] = {16384, -16384, 0, 0, 0, 0, 0, 0, -16384};
        GainRampJob twice = NewJob(halves, nullptr, 9, 1, GainRampFormat::Int16);
        // Gain 2 with threshold 4 doubles ±0.5 to ±1.0 without limiting. 1.0 × 32768 does not fit
        // int16, so the body store gives 32767, while -32768 fits.
        twice.gain[0] = 2.0;
        twice.threshold = 4.0;
        RunRow(SoundKernelRow::GainRampLimit, level, &twice);
        EXPECT_EQ(halves[0], 32767);
        EXPECT_EQ(halves[1], -32768);
        EXPECT_EQ(halves[8], -32767);
    }
}

TEST(GainRampKernels, SwappedInt16ExchangesBytesOnLoadAndStore)
{
    for (int32_t level : RunnableLevels())
    {
        // Memory bytes 40 00 decode to 0.5; a body result of 0.5 stores 40 00.
        alignas(16) uint8_t bytes[18] = {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x00};
        GainRampJob job = NewJob(bytes, nullptr, 9, 1, GainRampFormat::Int16Swapped);
        RunRow(SoundKernelRow::GainRampLimit, level, &job);
        EXPECT_EQ(bytes[0], 0x40) << level;
        EXPECT_EQ(bytes[1], 0x00);
        EXPECT_EQ(bytes[2], 0x20);
        EXPECT_EQ(bytes[3], 0x00);
        // The tail: 0.5 x 32767 truncated is 16383 = 3F FF.
        EXPECT_EQ(bytes[16], 0x3F);
        EXPECT_EQ(bytes[17], 0xFF);
    }
}

TEST(GainRampKernels, NothingToDoLeavesBuffersAndGains)
{
    for (int32_t level : RunnableLevels())
    {
        for (SoundKernelRow row : {SoundKernelRow::GainRamp, SoundKernelRow::GainRampLimit})
        {
            alignas(16) float buffer[16] = {0.5f, 0.5f};
            // Each case must leave buffer and gain alone: zero frames, negative frames, zero
            // channels, and nine channels (one more than the gain slots). framesDone must echo the
            // frame count given, even -3.
            for (const auto& fc : {std::pair<int32_t, int32_t>{0, 2}, {-3, 2}, {8, 0}, {8, 9}})
            {
                GainRampJob job = NewJob(buffer, nullptr, fc.first, fc.second, GainRampFormat::Float32);
                job.gain[0] = 0.25;
                job.ratio[0] = 0.5;
                RunRow(row, level, &job);
                EXPECT_EQ(job.framesDone, fc.first);
                EXPECT_EQ(job.gain[0], 0.25);
                EXPECT_EQ(buffer[0], 0.5f);
            }
        }
    }
}
