/*
 * Tests two channel-layout adapters over pattern sources, where the sample at frame p, channel c
 * equals PatternValue(p, c) or PatternFloat(p, c). The selector builds each output channel from
 * the upstream channel named by its map entry. It reads the upstream in chunks of the last
 * constructor argument and passes on the upstream's sideband entries and end-of-stream status. The
 * interleaver merges inputs of one sample type and rate into one output frame per position.
 * Refused construction and refused or replaced upstreams must leave each source's reference count
 * at one.
 */
#include "CSoundChannelInterleaverSocket.h"
#include "CSoundChannelSelectorSocket.h"
#include "SocketResults.h"

#include "support/AdaptTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

// The sockets of these tests live on the stack: their last release never
// deletes them.
namespace
{
// Wraps an int16 buffer as frames; the second argument is the frame size in bytes, two per sample,
// like the 8 and 12 used below for stereo and three-channel float buffers.
CFramePointer Int16Frames(std::vector<int16_t>& samples, int32_t channels)
{
    return FramesOf(samples.data(), 2 * channels);
}
} // namespace

TEST(ChannelSelectorSocketTest, SwapsRepeatsAndPicksChannels)
{
    CPatternSource stereo(CSoundTraits(2, 2, 48000));
    // Output channel 0 takes upstream channel 1 and the reverse, so at position 1000 output frame
    // f holds upstream frame 1000 + f with its two channels exchanged.
    const int32_t swapped[] = {1, 0};
    CCountedPtr<CSoundChannelSelectorSocket> swap(new CSoundChannelSelectorSocket(&stereo, 2, swapped, 64));
    std::vector<int16_t> frames(2 * 100);
    CDataRequest request(100, Int16Frames(frames, 2), 1000);
    EXPECT_EQ(100, swap->Read(request));
    EXPECT_EQ(0, request.status);
    for (int64_t f = 0; f < 100; ++f)
    {
        ASSERT_EQ(PatternValue(1000 + f, 1), frames[static_cast<size_t>(f * 2)]);
        ASSERT_EQ(PatternValue(1000 + f, 0), frames[static_cast<size_t>(f * 2 + 1)]);
    }

    // A map may name one upstream channel twice; the output has one channel per map entry, so
    // frames are 3 × 2 = 6 bytes.
    const int32_t repeated[] = {0, 0, 1};
    CCountedPtr<CSoundChannelSelectorSocket> three(new CSoundChannelSelectorSocket(&stereo, 3, repeated, 64));
    EXPECT_EQ(3, three->GetChannels());
    EXPECT_EQ(6, three->bytesPerFrame);
    std::vector<int16_t> wide(3 * 100);
    CDataRequest read(100, Int16Frames(wide, 3), 0);
    EXPECT_EQ(100, three->Read(read));
    for (int64_t f = 0; f < 100; ++f)
    {
        ASSERT_EQ(PatternValue(f, 0), wide[static_cast<size_t>(f * 3)]);
        ASSERT_EQ(PatternValue(f, 0), wide[static_cast<size_t>(f * 3 + 1)]);
        ASSERT_EQ(PatternValue(f, 1), wide[static_cast<size_t>(f * 3 + 2)]);
    }

    // One channel of six goes straight into the destination, nothing more.
    CPatternSource six(CSoundTraits(2, 6, 48000));
    const int32_t one[] = {1};
    CCountedPtr<CSoundChannelSelectorSocket> pick(new CSoundChannelSelectorSocket(&six, 1, one, 64));
    // The marker fill shows that a 100-frame read writes exactly 100 samples and leaves the last
    // 50 untouched.
    std::vector<int16_t> mono(150, 12345);
    CDataRequest single(100, Int16Frames(mono, 1), 0);
    EXPECT_EQ(100, pick->Read(single));
    for (int64_t f = 0; f < 100; ++f)
    {
        ASSERT_EQ(PatternValue(f, 1), mono[static_cast<size_t>(f)]);
    }
    EXPECT_EQ(std::vector<int16_t>(50, 12345), std::vector<int16_t>(mono.begin() + 100, mono.end()));
}

TEST(ChannelSelectorSocketTest, ReadsTheUpstreamInChunksAndPassesItsEntriesAndEnd)
{
    CPatternSource stereo(CSoundTraits(6, 2, 48000));
    stereo.tagEveryRead = true;
    const int32_t map[] = {1, 0};
    // A 1000-frame read at 0 takes four upstream reads of 256, 256, 256 and 1000 − 768 = 232
    // frames, and each tagged read adds one entry to the request's list.
    CCountedPtr<CSoundChannelSelectorSocket> selector(new CSoundChannelSelectorSocket(&stereo, 2, map, 256));
    std::vector<float> frames(2 * 1000);
    CDataRequest request(1000, FramesOf(frames.data(), 8), 0);
    EXPECT_EQ(1000, selector->Read(request));
    ASSERT_EQ(4u, stereo.reads.size());
    const int64_t sizes[] = {256, 256, 256, 232};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(static_cast<int64_t>(i) * 256, stereo.reads[i].position);
        EXPECT_EQ(sizes[i], stereo.reads[i].frames);
    }
    EXPECT_EQ(4, request.destination->GetCount());
    // Output frame 999, channel 1, comes from upstream channel 0 under the swapped map.
    EXPECT_EQ(PatternFloat(999, 0), frames[1999]);

    // With length 1300, a read with no position continues at 1000 and gets 300 frames and
    // end-of-stream; sample 598 is frame 299, channel 0, that is upstream frame 1299, channel 1.
    stereo.length = 1300;
    EXPECT_EQ(1300, selector->GetLength());
    CDataRequest tail(1000, FramesOf(frames.data(), 8));
    EXPECT_EQ(300, selector->Read(tail));
    EXPECT_EQ(kSocketErrEndOfStream, tail.status);
    EXPECT_EQ(PatternFloat(1299, 1), frames[598]);

    const int32_t single[] = {0};
    CCountedPtr<CSoundChannelSelectorSocket> pick(new CSoundChannelSelectorSocket(&stereo, 1, single, 256));
    // A mono float pick at 1200 of a 1300-frame stream gets only the last 100 frames.
    CDataRequest last(1000, FramesOf(frames.data(), 4), 1200);
    EXPECT_EQ(100, pick->Read(last));
    EXPECT_EQ(kSocketErrEndOfStream, last.status);
}

TEST(ChannelSelectorSocketTest, RefusesMapsOutsideTheUpstreamAndForeignUpstreams)
{
    CPatternSource stereo(CSoundTraits(2, 2, 48000));
    // Entry 2 names a third channel of a two-channel upstream, so the constructor throws
    // kSocketErrParameter as an int32_t.
    const int32_t outside[] = {0, 2};
    try
    {
        CSoundChannelSelectorSocket bad(&stereo, 2, outside, 64);
        ADD_FAILURE() << "map entry 2 of a stereo upstream was accepted";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(kSocketErrParameter, code);
    }
    const int32_t negative[] = {-1};
    EXPECT_THROW(CSoundChannelSelectorSocket(&stereo, 1, negative, 64), int32_t);
    // A 65-entry map and a null upstream are refused as well; the count staying at one shows
    // failed constructions keep no reference.
    std::vector<int32_t> many(65, 0);
    EXPECT_THROW(CSoundChannelSelectorSocket(&stereo, 65, many.data(), 64), int32_t);
    EXPECT_THROW(CSoundChannelSelectorSocket(nullptr, 1, many.data(), 64), int32_t);
    EXPECT_EQ(1, stereo.GetRefCount());

    CPatternSource mono(CSoundTraits(2, 1, 48000));
    CPatternSource other(CSoundTraits(2, 2, 44100));
    CPatternSource next(CSoundTraits(2, 2, 48000));
    const int32_t map[] = {1, 0};
    CCountedPtr<CSoundChannelSelectorSocket> selector(new CSoundChannelSelectorSocket(&stereo, 2, map, 64));
    // A mono upstream, which lacks the mapped channel 1, and one of another rate are refused; an
    // equal shape is accepted, and the old upstream's reference is released.
    EXPECT_FALSE(selector->SetUpstream(&mono));
    EXPECT_FALSE(selector->SetUpstream(&other));
    EXPECT_TRUE(selector->SetUpstream(&next));
    EXPECT_EQ(&next, selector->GetUpstream());
    EXPECT_EQ(1, stereo.GetRefCount());
}

TEST(ChannelInterleaverSocketTest, MergesInputsAndStopsAtTheShortestInput)
{
    CPatternSource left(CSoundTraits(2, 1, 48000));
    CPatternSource right(CSoundTraits(2, 1, 48000));
    // The right input ends after 100 frames, so a 256-frame read stops there with end-of-stream.
    right.limit = 100;
    CSoundPullSocket* inputs[] = {&left, &right};
    CCountedPtr<CSoundChannelInterleaverSocket> socket(new CSoundChannelInterleaverSocket(2, inputs, 256));
    EXPECT_EQ(2, socket->GetChannels());
    EXPECT_EQ(2u, socket->GetSampleType());
    // The socket holds one reference per input until its release below.
    EXPECT_EQ(2, left.GetRefCount());
    std::vector<int16_t> frames(2 * 256);
    CDataRequest request(256, Int16Frames(frames, 2), 0);
    EXPECT_EQ(100, socket->Read(request));
    EXPECT_EQ(kSocketErrEndOfStream, request.status);
    for (int64_t f = 0; f < 100; ++f)
    {
        ASSERT_EQ(PatternValue(f, 0), frames[static_cast<size_t>(f * 2)]);
        ASSERT_EQ(PatternValue(f, 0), frames[static_cast<size_t>(f * 2 + 1)]);
    }
    socket.Release();
    EXPECT_EQ(1, left.GetRefCount());
    EXPECT_EQ(1, right.GetRefCount());
}

TEST(ChannelInterleaverSocketTest, ReadsInChunksAtConsecutivePositions)
{
    CPatternSource a(CSoundTraits(6, 1, 48000));
    CPatternSource b(CSoundTraits(6, 1, 48000));
    CPatternSource c(CSoundTraits(6, 1, 48000));
    a.length = 5000;
    CSoundPullSocket* inputs[] = {&a, &b, &c};
    CCountedPtr<CSoundChannelInterleaverSocket> socket(new CSoundChannelInterleaverSocket(3, inputs, 256));
    EXPECT_EQ(5000, socket->GetLength());
    std::vector<float> frames(3 * 600);
    // 600 frames at 40 in chunks of 256 read each input at 40, 296 and 552, the last 600 − 512 =
    // 88 frames; the third input fills channel 2.
    CDataRequest request(600, FramesOf(frames.data(), 12), 40);
    EXPECT_EQ(600, socket->Read(request));
    EXPECT_EQ(0, request.status);
    ASSERT_EQ(3u, c.reads.size());
    EXPECT_EQ(40 + 512, c.reads[2].position);
    EXPECT_EQ(88, c.reads[2].frames);
    EXPECT_EQ(PatternFloat(40 + 599, 0), frames[3 * 599 + 2]);
}

TEST(ChannelInterleaverSocketTest, RefusesInputsOfAnotherShape)
{
    CPatternSource mono(CSoundTraits(2, 1, 48000));
    CPatternSource stereo(CSoundTraits(2, 2, 48000));
    CPatternSource slow(CSoundTraits(2, 1, 44100));
    CPatternSource wider(CSoundTraits(6, 1, 48000));
    // Each second input differs from mono int16 at 48000 in one way (two channels, another rate,
    // float samples) or is null; every case throws kSocketErrParameter.
    for (CSoundPullSocket* second : {static_cast<CSoundPullSocket*>(&stereo), static_cast<CSoundPullSocket*>(&slow),
                                     static_cast<CSoundPullSocket*>(&wider), static_cast<CSoundPullSocket*>(nullptr)})
    {
        CSoundPullSocket* inputs[] = {&mono, second};
        try
        {
            CSoundChannelInterleaverSocket bad(2, inputs, 256);
            ADD_FAILURE() << "an input of another shape was accepted";
        }
        catch (int32_t code)
        {
            EXPECT_EQ(kSocketErrParameter, code);
        }
    }
    EXPECT_EQ(1, mono.GetRefCount());
    EXPECT_EQ(1, stereo.GetRefCount());
}
