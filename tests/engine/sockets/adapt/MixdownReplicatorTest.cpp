/*
 * Tests the channel-count adapters: the free functions MixdownFrames and ReplicateFrames on raw
 * sample blocks, then the pull and push mixdown and replicator sockets wired to the pattern
 * sources and byte sinks of the support header. The socket tests check the results and also the
 * chunking that reaches the neighbour socket: the positions and frame counts of each upstream read
 * or downstream write, and where sideband tags land. A constructor's failure is checked as a
 * thrown int32_t.
 */
#include "CSoundBuffer.h"
#include "CSoundMixdownSocket.h"
#include "CSoundReplicatorSocket.h"
#include "MixdownReplicateFrames.h"
#include "SocketResults.h"

#include "support/AdaptTestSockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The sockets of these tests live on the stack (or are counted from the
// heap): the last release never deletes a stack socket.
namespace
{
// The 16-byte alignment puts values[0] on a boundary, so a destination at values is aligned and
// one at values + 1 is two bytes off.
struct alignas(16) AlignedInt16
{
    int16_t values[64];
};

int16_t SwapBytes(int16_t value)
{
    // Shifting the unsigned copy keeps a negative sample's sign bits out of the result; for
    // example, 0x0102 becomes 0x0201.
    const uint16_t bits = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((bits >> 8) | (bits << 8)));
}
} // namespace

TEST(MixdownFramesTest, AveragesStereoPairsAsSpecifiedInEveryPath)
{
    // 13 frames: 8 through the kernel (aligned destination), 5 through the
    // loop; the same pairs at the start and at the end.
    const int16_t pairs[][3] = {{3, 4, 4},    {-3, -4, -3}, {32767, 32767, 32767}, {-32768, -32768, -32768}, {1, 2, 2},
                                {-1, -2, -1}, {0, 0, 0}};
    AlignedInt16 source{};
    AlignedInt16 swapped{};
    AlignedInt16 destination{};
    for (int f = 0; f < 13; ++f)
    {
        // Frames repeat the pairs with period 7, so frame 9 holds pairs[2].
        source.values[f * 2] = pairs[f % 7][0];
        source.values[f * 2 + 1] = pairs[f % 7][1];
        swapped.values[f * 2] = SwapBytes(pairs[f % 7][0]);
        swapped.values[f * 2 + 1] = SwapBytes(pairs[f % 7][1]);
    }
    // Each expected value is (a + b + 1) >> 1 on a wider integer: 3 and 4 give 4, -3 and -4 give
    // -3, and 32767 twice stays 32767 without wrapping.
    EXPECT_EQ(13, MixdownFrames(destination.values, source.values, 2, 2, 13));
    for (int f = 0; f < 13; ++f)
    {
        EXPECT_EQ(pairs[f % 7][2], destination.values[f]) << f;
    }
    // Byte-swapped input comes out native.
    AlignedInt16 native{};
    // Sample type 14 is passed with the swapped block, and its result must match the type 2 result
    // byte for byte.
    EXPECT_EQ(13, MixdownFrames(native.values, swapped.values, 14, 2, 13));
    EXPECT_EQ(0, std::memcmp(native.values, destination.values, 13 * sizeof(int16_t)));
    // The unaligned destination takes the loop for every frame.
    AlignedInt16 shifted{};
    EXPECT_EQ(13, MixdownFrames(shifted.values + 1, source.values, 2, 2, 13));
    EXPECT_EQ(0, std::memcmp(shifted.values + 1, destination.values, 13 * sizeof(int16_t)));

    alignas(16) float floats[26];
    alignas(16) float mono[13];
    for (int f = 0; f < 13; ++f)
    {
        floats[f * 2] = f % 2 == 0 ? 0.5f : 0.25f;
        floats[f * 2 + 1] = f % 2 == 0 ? -0.5f : 0.5f;
    }
    EXPECT_EQ(13, MixdownFrames(mono, floats, 6, 2, 13));
    for (int f = 0; f < 13; ++f)
    {
        // Even frames average 0.5 and -0.5 to 0; odd frames average 0.25 and 0.5 to 0.375, which
        // is exact in float.
        EXPECT_EQ(f % 2 == 0 ? 0.0f : 0.375f, mono[f]) << f;
    }

    // With sample type 5 the call returns 0 frames.
    EXPECT_EQ(0, MixdownFrames(mono, floats, 5, 2, 13));
}

TEST(MixdownFramesTest, AveragesMoreThanTwoChannels)
{
    const int16_t three[] = {3, 4, 5, -1, -2, -2};
    int16_t out[2] = {};
    // The first frame sums to 12 and averages to 4; the second sums to -5 and comes out as -2.
    EXPECT_EQ(2, MixdownFrames(out, three, 2, 3, 2));
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(-2, out[1]);
}

TEST(ReplicateFramesTest, SpreadsInPlaceBackwardsAndForwards)
{
    for (int32_t channels : {2, 3, 6})
    {
        for (int64_t n : {5, 21})
        {
            // Sized for the largest case: 6 channels times 21 frames.
            alignas(16) int16_t block[6 * 21];
            for (int64_t i = 0; i < n; ++i)
            {
                block[i] = static_cast<int16_t>(100 + i);
            }
            // Source and destination are the same block, with true as the last argument. The wide
            // frames overlap the mono samples not yet read, so filling from the front would
            // overwrite them.
            EXPECT_EQ(n, ReplicateFrames(block, block, 2, channels, n, true));
            for (int64_t f = 0; f < n; ++f)
            {
                for (int32_t c = 0; c < channels; ++c)
                {
                    ASSERT_EQ(100 + f, block[f * channels + c]) << channels << " " << n << " " << f;
                }
            }
        }
    }
    // Three-byte samples, forwards into another block.
    const uint8_t packed[] = {1, 2, 3, 4, 5, 6};
    uint8_t wide[12] = {};
    // With 3-byte samples and 2 channels, each packed sample is copied twice in a row.
    EXPECT_EQ(2, ReplicateFrames(wide, packed, 3, 2, 2, false));
    const uint8_t expected[] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(expected, wide, sizeof(wide)));
}

TEST(SoundMixdownSocketTest, ReadsThroughItsBufferAndAverages)
{
    CPatternSource stereo(CSoundTraits(2, 2, 48000));
    stereo.tagEveryRead = true;
    CCountedPtr<CSoundBuffer> buffer(new CSoundBuffer(CSoundTraits(2, 2, 48000), 480));
    CCountedPtr<CSoundMixdownSocket> mixdown(new CSoundMixdownSocket(CSoundTraits(2, 1, 48000), &stereo, buffer.Get()));
    std::vector<int16_t> frames(1000);
    // Two bytes per frame is one int16 channel, matching the mono output traits.
    CDataRequest request(1000, FramesOf(frames.data(), 2), 20);
    EXPECT_EQ(1000, mixdown->Read(request));
    EXPECT_EQ(0, request.status);
    ASSERT_EQ(3u, stereo.reads.size());
    // With a 480-frame buffer, 1000 frames starting at 20 are read upstream as 480, 480 and 40
    // frames at positions 20, 500 and 980.
    EXPECT_EQ(480, stereo.reads[0].frames);
    EXPECT_EQ(20 + 960, stereo.reads[2].position);
    EXPECT_EQ(40, stereo.reads[2].frames);
    // tagEveryRead adds one tag for each of the three upstream reads.
    EXPECT_EQ(3, request.destination->GetCount());
    for (int64_t f = 0; f < 1000; ++f)
    {
        const int32_t sum = PatternValue(20 + f, 0) + PatternValue(20 + f, 1);
        ASSERT_EQ(static_cast<int16_t>((sum + 1) >> 1), frames[static_cast<size_t>(f)]) << f;
    }

    stereo.length = 1100;
    EXPECT_EQ(1100, mixdown->GetLength());
    CDataRequest tail(1000, FramesOf(frames.data(), 2), 1000);
    // With length 1100, a read at 1000 gets 100 frames and reports end of stream.
    EXPECT_EQ(100, mixdown->Read(tail));
    EXPECT_EQ(kSocketErrEndOfStream, tail.status);

    // A buffer whose frames are not the upstream's would overflow.
    CCountedPtr<CSoundBuffer> small(new CSoundBuffer(CSoundTraits(2, 1, 48000), 480));
    // This buffer holds mono frames, but the upstream delivers stereo ones.
    EXPECT_THROW(CSoundMixdownSocket(CSoundTraits(2, 1, 48000), &stereo, small.Get()), int32_t);
    CPatternSource int32Source(CSoundTraits(5, 2, 48000));
    EXPECT_THROW(CSoundMixdownSocket(CSoundTraits(5, 1, 48000), &int32Source, buffer.Get()), int32_t);
}

TEST(SoundPushMixdownSocketTest, WritesAveragedChunksWithTheirEntries)
{
    CByteSink mono(CSoundTraits(6, 1, 48000));
    CCountedPtr<CSoundBuffer> buffer(new CSoundBuffer(CSoundTraits(6, 1, 48000), 480));
    CCountedPtr<CSoundPushMixdownSocket> mixdown(
        new CSoundPushMixdownSocket(CSoundTraits(6, 2, 48000), &mono, buffer.Get()));
    std::vector<float> frames(2000);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i] = (i % 2 == 0) ? 0.25f : 0.5f;
    }
    CSidebandList entries;
    CSidebandEntry entry;
    entry.tag = new CBitstreamTagPTS(1, 1);
    entry.position = 600;
    entries.Add(entry);
    CDataRequest request(1000, FramesOf(frames.data(), 8), 100, 0, &entries);
    EXPECT_EQ(1000, mixdown->Write(request));
    EXPECT_EQ(0, request.status);
    ASSERT_EQ(3u, mono.writes.size());
    EXPECT_EQ(100, mono.writes[0].position);
    EXPECT_EQ(580, mono.writes[1].position);
    // 1000 frames written at 100 reach the sink as 480, 480 and 40 frames at 100, 580 and 1060.
    EXPECT_EQ(1060, mono.writes[2].position);
    EXPECT_EQ(40, mono.writes[2].frames);
    // The tag at 600 falls in the second chunk and reaches the sink with its position unchanged.
    EXPECT_EQ(std::vector<int64_t>{600}, mono.tagPositions);
    // Each frame averages 0.25 and 0.5 to 0.375.
    EXPECT_EQ(std::vector<float>(1000, 0.375f), mono.Samples<float>());
    EXPECT_EQ(1100, mixdown->GetPosition());
    EXPECT_EQ(0, mixdown->Flush(nullptr));
    EXPECT_EQ(1, mono.flushes);
}

TEST(SoundReplicatorSocketTest, SpreadsInTheConsumersMemory)
{
    CPatternSource mono(CSoundTraits(2, 1, 48000));
    CCountedPtr<CSoundReplicatorSocket> replicator(new CSoundReplicatorSocket(CSoundTraits(2, 2, 48000), &mono));
    std::vector<int16_t> frames(10);
    // Four bytes per frame is stereo int16; ten samples hold the five requested frames.
    CDataRequest request(5, FramesOf(frames.data(), 4), 7);
    EXPECT_EQ(5, replicator->Read(request));
    EXPECT_EQ(0, request.status);
    for (int64_t f = 0; f < 5; ++f)
    {
        ASSERT_EQ(PatternValue(7 + f, 0), frames[static_cast<size_t>(f * 2)]);
        ASSERT_EQ(PatternValue(7 + f, 0), frames[static_cast<size_t>(f * 2 + 1)]);
    }

    CPatternSource stereo(CSoundTraits(2, 2, 48000));
    try
    {
        // A replicator's upstream must be mono, so a stereo one makes the constructor throw.
        CSoundReplicatorSocket bad(CSoundTraits(2, 4, 48000), &stereo);
        ADD_FAILURE() << "a stereo upstream was accepted";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
}

TEST(SoundPushReplicatorSocketTest, SplitsWritesIntoBlocksAtConsecutivePositions)
{
    CByteSink stereo(CSoundTraits(2, 2, 48000));
    CCountedPtr<CSoundPushReplicatorSocket> replicator(new CSoundPushReplicatorSocket(&stereo, 256));
    // The replicator reports 1 channel and the sink's sample type, taken from the stereo int16
    // sink.
    EXPECT_EQ(1, replicator->GetChannels());
    EXPECT_EQ(2u, replicator->GetSampleType());
    std::vector<int16_t> frames(600);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i] = PatternValue(static_cast<int64_t>(i), 0);
    }
    CDataRequest request(600, FramesOf(frames.data(), 2), 50);
    EXPECT_EQ(600, replicator->Write(request));
    ASSERT_EQ(3u, stereo.writes.size());
    EXPECT_EQ(50, stereo.writes[0].position);
    EXPECT_EQ(306, stereo.writes[1].position);
    // With blocks of 256 frames, 600 frames at 50 go out as 256, 256 and 88 frames at 50, 306 and
    // 562.
    EXPECT_EQ(562, stereo.writes[2].position);
    EXPECT_EQ(88, stereo.writes[2].frames);
    const std::vector<int16_t> samples = stereo.Samples<int16_t>();
    ASSERT_EQ(1200u, samples.size());
    for (size_t f = 0; f < 600; ++f)
    {
        ASSERT_EQ(frames[f], samples[f * 2]);
        ASSERT_EQ(frames[f], samples[f * 2 + 1]);
    }
}
