/*
 * Checks four channel-layout kernels (deinterleave, interleave, stereo-to-mono averaging and
 * mono-to-stereo duplication) at every level RunnableLevels reports, each run through RunAtLevel
 * with a job struct that the kernel updates in place. Most jobs start their done count at a
 * sentinel, so the test can tell whether the kernel wrote it. TestBuffer offsets place buffers on
 * both aligned and deliberately misaligned addresses. The copy kernels are compared byte by byte
 * against the index rule (frame * channels + channel) * sampleBytes, and the test also checks how
 * far every cursor and channel pointer moved. The conversion kernels are compared with per-sample
 * reference rules; they must leave frames past the last whole group of eight unwritten and must
 * change nothing when they refuse a job.
 */
#include "ChannelLayoutKernels.h"

#include "GainRampFormat.h"
#include "SoundKernelTable.h"
#include "support/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kerneltest::RunAtLevel;
using kerneltest::RunnableLevels;
using kerneltest::TestBuffer;

namespace
{

// One combination of channel count, bytes per sample and frame count, fed to both the interleave
// and the deinterleave tests.
struct LayoutCase
{
    int32_t channels;
    int32_t sampleBytes;
    int32_t frames;
};

// Builds the full cross product: 7 channel counts times 5 sample sizes times 10 frame counts gives
// 350 cases. The frame counts mix 0, values just below, at and above multiples of 8, odd sizes
// such as 13 and 33, and 253, and sizes 3 and 11 are not powers of two.
std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases;
    for (int32_t channels : {1, 2, 3, 4, 6, 8, 11})
    {
        for (int32_t sampleBytes : {1, 2, 3, 4, 8})
        {
            for (int32_t frames : {0, 1, 3, 6, 7, 8, 13, 16, 33, 253})
            {
                cases.push_back({channels, sampleBytes, frames});
            }
        }
    }
    return cases;
}

// Label for SCOPED_TRACE, so that a failing expectation names the exact case, level and buffer
// variant.
std::string Describe(const LayoutCase& c, int32_t level, int variant)
{
    return "channels " + std::to_string(c.channels) + ", bytes " + std::to_string(c.sampleBytes) + ", frames " +
           std::to_string(c.frames) + ", level " + std::to_string(level) + ", variant " + std::to_string(variant);
}

// Variant 0: every block 64-byte aligned; 1: odd offsets everywhere; 2:
// channel blocks aligned, source off by 4; 3: aligned with channel 1 null.
std::size_t SourceOffset(int variant)
{
    // Variant 2 shifts only the interleaved side by 4 and keeps the channel blocks aligned, while
    // variant 1 uses an odd shift of 3.
    return variant == 1 ? 3 : variant == 2 ? 4 : 0;
}
std::size_t ChannelOffset(int variant, int32_t c)
{
    // In variant 1 each channel gets a different odd offset, 1 + 2c, so channel 2 sits 5 bytes
    // off; every other variant leaves channel blocks at offset 0.
    return variant == 1 ? static_cast<std::size_t>(1 + 2 * c) : 0;
}

// What one deinterleave run leaves behind, read back after the kernel returns.
struct DeinterleaveResult
{
    std::vector<std::vector<uint8_t>> channels;
    // Bytes by which the kernel moved the shared source cursor forward.
    std::ptrdiff_t sourceAdvance = 0;
    // For each channel, the bytes by which the kernel moved that channel's destination pointer; -1
    // for a channel that was given a null pointer.
    std::vector<std::ptrdiff_t> channelAdvance;
    bool guardsIntact = true;
    int32_t framesDone = 0;
};

// Copies data into an offset source buffer and builds one destination block per channel. It then
// runs the deinterleave kernel at the given level and collects how far every pointer moved and
// what each block holds.
DeinterleaveResult RunDeinterleave(int32_t level, const LayoutCase& c, int variant, const std::vector<uint8_t>& data)
{
    const std::size_t frameBytes = static_cast<std::size_t>(c.channels) * c.sampleBytes;
    // A negative frame count is clamped to an empty block, so it cannot wrap to a huge unsigned
    // size.
    const std::size_t channelBytes = static_cast<std::size_t>(c.frames > 0 ? c.frames : 0) * c.sampleBytes;
    TestBuffer source(data.size(), SourceOffset(variant));
    // The memcpy is skipped for zero frames, where data is empty and data.data() may be null.
    if (!data.empty())
    {
        std::memcpy(source.data(), data.data(), data.size());
    }
    std::vector<std::unique_ptr<TestBuffer>> blocks;
    std::vector<void*> pointers;
    for (int32_t ch = 0; ch < c.channels; ++ch)
    {
        // A block is built even for the skipped channel, so blocks stays index-aligned with
        // pointers for the guard check.
        blocks.emplace_back(new TestBuffer(channelBytes, ChannelOffset(variant, ch)));
        const bool skipped = variant == 3 && ch == 1;
        // Variant 3 hands channel 1 a null pointer; the test still expects the source cursor to
        // advance past that channel's samples.
        pointers.push_back(skipped ? nullptr : blocks.back()->data());
    }
    const void* cursor = source.data();
    // framesDone starts at -99, so a field the kernel never touches fails the frame-count check.
    // The kernel receives the pointer array and the cursor's address and advances both in place.
    DeinterleaveJob job = {pointers.data(), &cursor, c.frames, c.channels, c.sampleBytes, -99};
    RunAtLevel<SoundKernelRow::DeinterleaveSamples>(level, &job);

    DeinterleaveResult result;
    result.framesDone = job.framesDone;
    // The kernel moves cursor itself, so its distance from the start is the number of bytes
    // consumed.
    result.sourceAdvance = static_cast<const uint8_t*>(cursor) - source.data();
    for (int32_t ch = 0; ch < c.channels; ++ch)
    {
        result.guardsIntact = result.guardsIntact && blocks[ch]->GuardIntact();
        // This is checked after the run: a pointer that is still null yields an empty byte vector
        // and an advance of -1, which is the value the test expects for the skipped channel.
        if (pointers[ch] == nullptr)
        {
            result.channels.emplace_back();
            result.channelAdvance.push_back(-1);
            continue;
        }
        result.channels.push_back(blocks[ch]->Bytes());
        // Advance, in bytes, of the pointer the kernel updated, measured from the start of its
        // block.
        result.channelAdvance.push_back(static_cast<uint8_t*>(pointers[ch]) - blocks[ch]->data());
    }
    (void)frameBytes;
    return result;
}

} // namespace

// Random bytes are drawn once per case and reused for every variant and level, so all levels are
// compared on the same input.
TEST(DeinterleaveSamplesKernel, EveryLevelSplitsLikeAPerSampleCopy)
{
    std::mt19937 random(1234);
    for (const LayoutCase& c : LayoutCases())
    {
        const std::size_t frameBytes = static_cast<std::size_t>(c.channels) * c.sampleBytes;
        std::vector<uint8_t> data(frameBytes * static_cast<std::size_t>(c.frames));
        for (uint8_t& b : data)
        {
            b = static_cast<uint8_t>(random());
        }
        for (int variant = 0; variant < 4; ++variant)
        {
            // Variant 3 needs a channel 1 to null out, so single-channel cases skip it.
            if (variant == 3 && c.channels < 2)
            {
                continue;
            }
            for (int32_t level : RunnableLevels())
            {
                SCOPED_TRACE(Describe(c, level, variant));
                const DeinterleaveResult r = RunDeinterleave(level, c, variant, data);
                EXPECT_EQ(r.framesDone, c.frames);
                // The source cursor must pass over all of data even in variant 3, where channel
                // 1's samples are skipped over but not stored.
                EXPECT_EQ(r.sourceAdvance, static_cast<std::ptrdiff_t>(data.size()));
                EXPECT_TRUE(r.guardsIntact);
                for (int32_t ch = 0; ch < c.channels; ++ch)
                {
                    if (variant == 3 && ch == 1)
                    {
                        EXPECT_EQ(r.channelAdvance[ch], -1);
                        continue;
                    }
                    // Each non-null channel pointer ends frames times sampleBytes past its start;
                    // for example, 13 frames of 3-byte samples move it 39 bytes.
                    EXPECT_EQ(r.channelAdvance[ch], static_cast<std::ptrdiff_t>(c.frames) * c.sampleBytes);
                    for (int32_t f = 0; f < c.frames; ++f)
                    {
                        // With 3 channels of 2 bytes, channel 1 of frame 2 starts at (2 * 3 + 1) *
                        // 2 = byte 14.
                        const uint8_t* expected = data.data() + (f * c.channels + ch) * c.sampleBytes;
                        // ASSERT ends the whole test at the first mismatched sample instead of
                        // reporting every one.
                        ASSERT_EQ(std::memcmp(r.channels[ch].data() + f * c.sampleBytes, expected, c.sampleBytes), 0)
                            << "channel " << ch << ", frame " << f;
                    }
                }
            }
        }
    }
}

// Three frames of three channels with 3-byte samples make 27 bytes, and each byte holds its own
// index so positions can be read straight off the output.
TEST(DeinterleaveSamplesKernel, ThreeByteSamplesOfThreeChannels)
{
    uint8_t source[27];
    for (int k = 0; k < 27; ++k)
    {
        source[k] = static_cast<uint8_t>(k);
    }
    for (int32_t level : RunnableLevels())
    {
        uint8_t c0[9] = {}, c1[9] = {}, c2[9] = {};
        void* pointers[3] = {c0, c1, c2};
        const void* cursor = source;
        // Job fields: 3 frames, 3 channels, 3 bytes per sample, and framesDone starting at 0.
        DeinterleaveJob job = {pointers, &cursor, 3, 3, 3, 0};
        RunAtLevel<SoundKernelRow::DeinterleaveSamples>(level, &job);
        // Channel 2's sample of frame 1 is bytes 15 to 17.
        EXPECT_EQ(c2[3], 15);
        EXPECT_EQ(c2[4], 16);
        EXPECT_EQ(c2[5], 17);
        // The cursor advances past the whole 27-byte input.
        EXPECT_EQ(cursor, source + 27);
    }
}

// With a single channel whose pointer is null, the kernel must report all 4 frames done yet leave
// the source cursor where it was. This differs from the multi-channel null case, where the cursor
// passes over everything.
TEST(DeinterleaveSamplesKernel, OneChannelWithoutDestinationReadsNothing)
{
    const int16_t source[4] = {1, 2, 3, 4};
    for (int32_t level : RunnableLevels())
    {
        void* pointers[1] = {nullptr};
        const void* cursor = source;
        DeinterleaveJob job = {pointers, &cursor, 4, 1, 2, 0};
        RunAtLevel<SoundKernelRow::DeinterleaveSamples>(level, &job);
        EXPECT_EQ(cursor, static_cast<const void*>(source)) << level;
        EXPECT_EQ(pointers[0], nullptr);
        EXPECT_EQ(job.framesDone, 4);
    }
}

TEST(DeinterleaveSamplesKernel, NoFramesMovesNothing)
{
    const int16_t source[4] = {1, 2, 3, 4};
    for (int32_t level : RunnableLevels())
    {
        for (int32_t frames : {0, -5})
        {
            int16_t c0[2] = {7, 7}, c1[2] = {7, 7};
            void* pointers[2] = {c0, c1};
            const void* cursor = source;
            // framesDone starts at 99, so a matching value proves the kernel wrote it; -5 must
            // come back unchanged rather than clamped to 0.
            DeinterleaveJob job = {pointers, &cursor, frames, 2, 2, 99};
            RunAtLevel<SoundKernelRow::DeinterleaveSamples>(level, &job);
            EXPECT_EQ(job.framesDone, frames);
            EXPECT_EQ(job.frames, frames);
            EXPECT_EQ(cursor, static_cast<const void*>(source));
            EXPECT_EQ(pointers[0], c0);
            // Channel contents still at 7 show that nothing was written.
            EXPECT_EQ(c0[0], 7);
        }
    }
}

// Mirrors the deinterleave test: random per-channel data is copied into offset blocks and merged
// into one offset destination. Only variants 0 to 2 run, so every channel has a source block.
TEST(InterleaveSamplesKernel, EveryLevelMergesLikeAPerSampleCopy)
{
    std::mt19937 random(99);
    for (const LayoutCase& c : LayoutCases())
    {
        const std::size_t channelBytes = static_cast<std::size_t>(c.frames) * c.sampleBytes;
        std::vector<std::vector<uint8_t>> data(c.channels, std::vector<uint8_t>(channelBytes));
        for (auto& channel : data)
        {
            for (uint8_t& b : channel)
            {
                b = static_cast<uint8_t>(random());
            }
        }
        for (int variant = 0; variant < 3; ++variant)
        {
            for (int32_t level : RunnableLevels())
            {
                SCOPED_TRACE(Describe(c, level, variant));
                std::vector<std::unique_ptr<TestBuffer>> blocks;
                std::vector<const void*> pointers;
                for (int32_t ch = 0; ch < c.channels; ++ch)
                {
                    blocks.emplace_back(new TestBuffer(channelBytes, ChannelOffset(variant, ch)));
                    // Skipped for zero frames, where data[ch] is empty.
                    if (channelBytes > 0)
                    {
                        std::memcpy(blocks.back()->data(), data[ch].data(), channelBytes);
                    }
                    pointers.push_back(blocks.back()->data());
                }
                TestBuffer destination(channelBytes * c.channels, SourceOffset(variant));
                void* cursor = destination.data();
                InterleaveJob job = {&cursor, pointers.data(), c.frames, c.channels, c.sampleBytes, -99};
                // The value RunAtLevel returns is checked as well, and must equal the frame count
                // just like job.framesDone.
                const int64_t returned = RunAtLevel<SoundKernelRow::InterleaveSamples>(level, &job);
                EXPECT_EQ(returned, c.frames);
                EXPECT_EQ(job.framesDone, c.frames);
                EXPECT_EQ(static_cast<uint8_t*>(cursor) - destination.data(),
                          static_cast<std::ptrdiff_t>(channelBytes * c.channels));
                EXPECT_TRUE(destination.GuardIntact());
                for (int32_t ch = 0; ch < c.channels; ++ch)
                {
                    // Each source pointer in pointers is advanced in place by channelBytes.
                    EXPECT_EQ(static_cast<const uint8_t*>(pointers[ch]) - blocks[ch]->data(),
                              static_cast<std::ptrdiff_t>(channelBytes));
                    for (int32_t f = 0; f < c.frames; ++f)
                    {
                        // Same index rule as the deinterleave test, read in the other direction.
                        const uint8_t* written = destination.data() + (f * c.channels + ch) * c.sampleBytes;
                        ASSERT_EQ(std::memcmp(written, data[ch].data() + f * c.sampleBytes, c.sampleBytes), 0)
                            << "channel " << ch << ", frame " << f;
                    }
                }
            }
        }
    }
}

// Five 4-byte samples go into an 8-slot buffer whose last three slots hold -1. The kernel must
// stop at exactly five, leaving out[5] at -1, with both cursors 5 floats along.
TEST(InterleaveSamplesKernel, OneChannelOfFiveFramesWritesExactlyFiveSamples)
{
    for (int32_t level : RunnableLevels())
    {
        const float channel[5] = {1, 2, 3, 4, 5};
        float out[8] = {0, 0, 0, 0, 0, -1, -1, -1};
        const void* pointers[1] = {channel};
        void* cursor = out;
        InterleaveJob job = {&cursor, pointers, 5, 1, 4, 0};
        EXPECT_EQ(RunAtLevel<SoundKernelRow::InterleaveSamples>(level, &job), 5);
        EXPECT_EQ(out[4], 5.0f);
        EXPECT_EQ(out[5], -1.0f);
        EXPECT_EQ(cursor, static_cast<void*>(out + 5));
        EXPECT_EQ(pointers[0], static_cast<const void*>(channel + 5));
    }
}

namespace
{

// One stereo-to-mono scenario: a sample format, the bytes of a single stereo frame, and the bytes
// of the mono result it must give.
struct StereoToMonoCase
{
    GainRampFormat format;
    std::vector<uint8_t> frameBytes; // one stereo frame, repeated 8 times
    std::vector<uint8_t> expected;   // one mono sample
};

// Packs a left/right int16 pair in host byte order as one stereo frame.
std::vector<uint8_t> Int16Bytes(int16_t left, int16_t right)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &left, 2);
    std::memcpy(bytes.data() + 2, &right, 2);
    return bytes;
}

// Host-order bytes of one int16, used as an expected mono sample.
std::vector<uint8_t> Int16Bytes(int16_t value)
{
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

// Copies the floats' host-order bytes, 4 per value.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Rounding average computed in 32 bits, so the sum cannot overflow. For example, (1, 2) gives (3 +
// 1) >> 1 = 2, (-1, -2) gives (-3 + 1) >> 1 = -1, and (32767, 32767) gives 65535 >> 1 = 32767.
int16_t ReferenceAverage(int16_t left, int16_t right)
{
    return static_cast<int16_t>((static_cast<int32_t>(left) + right + 1) >> 1);
}

} // namespace

TEST(AverageStereoToMonoKernel, AveragesTheSpecifiedValues)
{
    // The cases cover rounding of positive and negative halves, both int16 extremes, and a pair of
    // extremes where (32767 - 32768 + 1) >> 1 = 0, plus one float case and one byte-swapped case.
    const StereoToMonoCase cases[] = {
        {GainRampFormat::Int16, Int16Bytes(1, 2), Int16Bytes(2)},
        {GainRampFormat::Int16, Int16Bytes(-1, -2), Int16Bytes(-1)},
        {GainRampFormat::Int16, Int16Bytes(-32768, -32768), Int16Bytes(-32768)},
        {GainRampFormat::Int16, Int16Bytes(32767, 32767), Int16Bytes(32767)},
        {GainRampFormat::Int16, Int16Bytes(32767, -32768), Int16Bytes(0)},
        {GainRampFormat::Float32, FloatBytes({0.25f, 0.5f}), FloatBytes({0.375f})},
        // Memory bytes 00 01 and 00 03 are 1 and 3 with their bytes exchanged.
        {GainRampFormat::Int16Swapped, {0x00, 0x01, 0x00, 0x03}, {0x02, 0x00}},
    };
    for (const StereoToMonoCase& c : cases)
    {
        for (int32_t level : RunnableLevels())
        {
            // The frame is repeated 13 times, which gives the kernel one whole group of 8 and a
            // 5-frame remainder.
            TestBuffer source(c.frameBytes.size() * 13, 0);
            for (int f = 0; f < 13; ++f)
            {
                std::memcpy(source.data() + f * c.frameBytes.size(), c.frameBytes.data(), c.frameBytes.size());
            }
            TestBuffer destination(c.expected.size() * 13, 0);
            // The 0x5A fill marks bytes the kernel never wrote.
            std::memset(destination.data(), 0x5A, destination.size());
            // Job fields: 13 frames, 2 channels, the format as an int, bytes per sample (half the
            // frame size), and framesDone starting at 0.
            StereoToMonoJob job = {destination.data(),
                                   source.data(),
                                   13,
                                   2,
                                   static_cast<int32_t>(c.format),
                                   static_cast<int32_t>(c.frameBytes.size() / 2),
                                   0};
            RunAtLevel<SoundKernelRow::AverageStereoToMono>(level, &job);
            // Only the first 8 of the 13 frames are done; the 5-frame remainder is left to the
            // caller.
            EXPECT_EQ(job.framesDone, 8) << level;
            for (int f = 0; f < 8; ++f)
            {
                EXPECT_EQ(std::memcmp(destination.data() + f * c.expected.size(), c.expected.data(), c.expected.size()),
                          0)
                    << "format " << static_cast<int>(c.format) << ", level " << level << ", frame " << f;
            }
            // Frames behind the groups are the caller's.
            EXPECT_EQ(destination.data()[8 * c.expected.size()], 0x5A);
        }
    }
}

// Compares 253 random frames with the scalar rules at every level, using a source 5 bytes off and
// a destination at offset 16.
TEST(AverageStereoToMonoKernel, RandomBlocksMatchThePerSampleRuleAtEveryLevel)
{
    std::mt19937 random(7);
    const int32_t frames = 253;
    for (GainRampFormat format : {GainRampFormat::Int16, GainRampFormat::Int16Swapped, GainRampFormat::Float32})
    {
        // Float32 samples are 4 bytes; both int16 formats use 2.
        const std::size_t bytes = format == GainRampFormat::Float32 ? 4 : 2;
        TestBuffer source(bytes * 2 * frames, 5);
        if (format == GainRampFormat::Float32)
        {
            std::uniform_real_distribution<float> values(-2.0f, 2.0f);
            for (int k = 0; k < 2 * frames; ++k)
            {
                const float v = values(random);
                std::memcpy(source.data() + 4 * k, &v, 4);
            }
        }
        else
        {
            // The int16 formats take raw random bytes, so any 16-bit pattern, including both
            // extremes, can occur.
            source.Randomise(random);
        }
        std::vector<uint8_t> expected(bytes * frames);
        // Only 248 frames, which is 253 rounded down to a multiple of 8, get an expected value.
        // The rest of expected stays zero to match the zeroed destination, so any write past frame
        // 248 fails the comparison.
        for (int f = 0; f < 248; ++f)
        {
            if (format == GainRampFormat::Float32)
            {
                float l, r;
                std::memcpy(&l, source.data() + 8 * f, 4);
                std::memcpy(&r, source.data() + 8 * f + 4, 4);
                // Float rule: the sum is halved by multiplying it by 0.5f.
                const float m = (l + r) * 0.5f;
                std::memcpy(expected.data() + 4 * f, &m, 4);
            }
            else
            {
                uint16_t l, r;
                std::memcpy(&l, source.data() + 4 * f, 2);
                std::memcpy(&r, source.data() + 4 * f + 2, 2);
                if (format == GainRampFormat::Int16Swapped)
                {
                    // Swapped input is byte-swapped before averaging, and the result m is then
                    // stored in host order without swapping back.
                    l = static_cast<uint16_t>((l << 8) | (l >> 8));
                    r = static_cast<uint16_t>((r << 8) | (r >> 8));
                }
                const int16_t m = ReferenceAverage(static_cast<int16_t>(l), static_cast<int16_t>(r));
                std::memcpy(expected.data() + 2 * f, &m, 2);
            }
        }
        for (int32_t level : RunnableLevels())
        {
            TestBuffer destination(bytes * frames, 16);
            std::memset(destination.data(), 0, destination.size());
            StereoToMonoJob job = {destination.data(),
                                   source.data(),
                                   frames,
                                   2,
                                   static_cast<int32_t>(format),
                                   static_cast<int32_t>(bytes),
                                   0};
            RunAtLevel<SoundKernelRow::AverageStereoToMono>(level, &job);
            EXPECT_EQ(job.framesDone, 248);
            EXPECT_EQ(destination.Bytes(), expected) << "format " << static_cast<int>(format) << ", level " << level;
            EXPECT_TRUE(destination.GuardIntact());
        }
    }
}

// framesDone starts at -3, so an unchanged -3 means the kernel refused the job, while 0 means it
// ran but found no whole group. Either way the destination must stay all 0x5A.
TEST(AverageStereoToMonoKernel, DoesNothingUnlessItsConditionsHold)
{
    struct Refusal
    {
        std::size_t destinationOffset;
        int32_t channels;
        int32_t format;
        int32_t frames;
        int32_t expectedDone;
    };
    const Refusal cases[] = {
        {8, 2, 2, 16, -3}, // destination off a 16-byte boundary
        {0, 1, 2, 16, -3}, // not stereo
        {0, 2, 0, 16, -3}, // unknown format
        {0, 2, 4, 16, -3}, // unknown format
        {0, 2, 2, 7, 0},   // acts, but no whole group
        {0, 2, 2, -12, 0}, // acts on nothing
    };
    for (const Refusal& c : cases)
    {
        for (int32_t level : RunnableLevels())
        {
            TestBuffer source(64, 0);
            std::memset(source.data(), 1, 64);
            TestBuffer destination(32, c.destinationOffset);
            std::memset(destination.data(), 0x5A, 32);
            // Every case uses 2-byte samples and changes one of alignment, channel count, format
            // or frame count away from an accepted job.
            StereoToMonoJob job = {destination.data(), source.data(), c.frames, c.channels, c.format, 2, -3};
            RunAtLevel<SoundKernelRow::AverageStereoToMono>(level, &job);
            EXPECT_EQ(job.framesDone, c.expectedDone) << "level " << level << ", format " << c.format;
            EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(32, 0x5A));
        }
    }
}

// For 2- and 4-byte samples and direction values 0, 5 and -1, 29 frames must give 24 done (29
// rounded down to a multiple of 8), with each mono sample written twice in a row.
TEST(DuplicateMonoToStereoKernel, WritesEverySampleTwiceInBothDirections)
{
    std::mt19937 random(3);
    for (int32_t sampleBytes : {2, 4})
    {
        for (int32_t direction : {0, 5, -1})
        {
            for (int32_t level : RunnableLevels())
            {
                const int32_t frames = 29;
                TestBuffer source(static_cast<std::size_t>(sampleBytes) * frames, 3);
                source.Randomise(random);
                TestBuffer destination(static_cast<std::size_t>(sampleBytes) * 2 * frames, 32);
                std::memset(destination.data(), 0x5A, destination.size());
                // Job fields: destination, source, 29 frames, 2 channels, the direction, the
                // sample size, and framesDone starting at -1.
                MonoToStereoJob job = {destination.data(), source.data(), frames, 2, direction, sampleBytes, -1};
                RunAtLevel<SoundKernelRow::DuplicateMonoToStereo>(level, &job);
                EXPECT_EQ(job.framesDone, 24);
                for (int f = 0; f < 24; ++f)
                {
                    const uint8_t* in = source.data() + f * sampleBytes;
                    const uint8_t* out = destination.data() + 2 * f * sampleBytes;
                    ASSERT_EQ(std::memcmp(out, in, sampleBytes), 0) << f;
                    ASSERT_EQ(std::memcmp(out + sampleBytes, in, sampleBytes), 0) << f;
                }
                // Byte 48 * sampleBytes is the first byte after 24 stereo frames, so the 5
                // leftover frames must stay unwritten.
                EXPECT_EQ(destination.data()[48 * sampleBytes], 0x5A);
                EXPECT_TRUE(destination.GuardIntact());
            }
        }
    }
}

// Source and destination are the same block, with the mono samples in its first half. Output frame
// f covers input samples 2f and 2f+1, so a forward pass would overwrite input before reading it;
// direction -1 must avoid that.
TEST(DuplicateMonoToStereoKernel, BackwardWorksInPlace)
{
    for (int32_t sampleBytes : {2, 4})
    {
        for (int32_t frames : {16, 40, 61})
        {
            for (int32_t level : RunnableLevels())
            {
                const std::size_t bytes = static_cast<std::size_t>(sampleBytes) * 2 * frames;
                TestBuffer block(bytes, 0);
                std::vector<uint8_t> values(static_cast<std::size_t>(sampleBytes) * frames);
                for (std::size_t k = 0; k < values.size(); ++k)
                {
                    // The 7k + 1 pattern gives neighbouring bytes different values, so a sample
                    // read from the wrong place shows up.
                    values[k] = static_cast<uint8_t>(7 * k + 1);
                }
                std::memcpy(block.data(), values.data(), values.size());
                MonoToStereoJob job = {block.data(), block.data(), frames, 2, -1, sampleBytes, 0};
                RunAtLevel<SoundKernelRow::DuplicateMonoToStereo>(level, &job);
                // Frame counts 16, 40 and 61 give 16, 40 and 56 frames done.
                const int32_t done = frames / 8 * 8;
                EXPECT_EQ(job.framesDone, done);
                for (int32_t f = 0; f < done; ++f)
                {
                    const uint8_t* out = block.data() + 2 * f * sampleBytes;
                    ASSERT_EQ(std::memcmp(out, values.data() + f * sampleBytes, sampleBytes), 0)
                        << "level " << level << ", bytes " << sampleBytes << ", frames " << frames << ", frame " << f;
                    ASSERT_EQ(std::memcmp(out + sampleBytes, values.data() + f * sampleBytes, sampleBytes), 0);
                }
                EXPECT_TRUE(block.GuardIntact());
            }
        }
    }
}

// Each case breaks one condition: a destination 4 bytes off, 3 channels, or a sample size of 1, 3
// or 8 bytes. framesDone must stay -3 and the destination must be untouched.
TEST(DuplicateMonoToStereoKernel, DoesNothingUnlessItsConditionsHold)
{
    struct Refusal
    {
        std::size_t destinationOffset;
        int32_t channels;
        int32_t sampleBytes;
    };
    const Refusal cases[] = {{4, 2, 2}, {0, 3, 2}, {0, 2, 1}, {0, 2, 3}, {0, 2, 8}};
    for (const Refusal& c : cases)
    {
        for (int32_t level : RunnableLevels())
        {
            TestBuffer source(64, 0);
            TestBuffer destination(128, c.destinationOffset);
            std::memset(destination.data(), 0x5A, 128);
            MonoToStereoJob job = {destination.data(), source.data(), 16, c.channels, 0, c.sampleBytes, -3};
            RunAtLevel<SoundKernelRow::DuplicateMonoToStereo>(level, &job);
            EXPECT_EQ(job.framesDone, -3) << level;
            EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(128, 0x5A));
        }
    }
}
