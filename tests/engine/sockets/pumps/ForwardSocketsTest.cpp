/*
 * Tests forward pull and push sockets through small subclasses whose ProcessFrames override
 * watches or changes the frames before calling the base. It also tests a toss socket and the
 * re-randomizer pull socket that supplies positions. Neighbours are attached with SetUpstream,
 * SetDownstream or UpstreamSlot, reference counts are checked at each step, and stack-owned
 * neighbours are let go before they die. The tests also check what a socket reports with no
 * neighbour and on a short read.
 */
#include "CReRandomizerPullSocket.h"
#include "CSoundForwardSockets.h"
#include "CSoundTossSocket.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts the frames it processes on the way and can fail after some.
class CCountingForwardPush : public CSoundForwardPushSocket
{
public:
    using CSoundForwardPushSocket::CSoundForwardPushSocket;
    // When failAfter is 0 or more, every call completes the request itself with
    // kSocketErrParameter and failAfter frames done, and skips the base, so nothing reaches
    // downstream. Otherwise it counts the frames asked for and lets the base write them on.
    int64_t ProcessFrames(CDataRequest& request) override
    {
        if (failAfter >= 0)
        {
            request.SetResult(kSocketErrParameter, failAfter);
            request.Complete();
            return failAfter;
        }
        processed += request.frames;
        return CSoundForwardPushSocket::ProcessFrames(request);
    }
    int64_t processed = 0;
    int64_t failAfter = -1;
};

class CNegatingForwardPull : public CSoundForwardPullSocket
{
public:
    using CSoundForwardPullSocket::CSoundForwardPullSocket;
    // Runs after the upstream read has filled the buffer, since the test sees the read values
    // negated. It reads one int32 per frame, so it suits only mono int32 traits.
    int64_t ProcessFrames(CDataRequest& request) override
    {
        int32_t* values = reinterpret_cast<int32_t*>(request.data.data);
        for (int64_t i = 0; i < request.frames; ++i)
        {
            values[i] = -values[i];
        }
        nested = (request.flags & CDataRequest::Nested) != 0;
        return CSoundForwardPullSocket::ProcessFrames(request);
    }
    bool nested = false;
};
} // namespace

TEST(SoundForwardPullSocketTest, ForwardsAndProcessesOrReportsAMissingUpstream)
{
    CNegatingForwardPull forward(MonoInt32());
    std::vector<int32_t> frames(5);
    CDataRequest request(5, PointerTo(frames));
    // With no upstream the read moves nothing and reports kSocketErrState, and the length is
    // unknown.
    EXPECT_EQ(0, forward.Read(request));
    EXPECT_EQ(kSocketErrState, request.status);
    EXPECT_EQ(0, request.done);
    EXPECT_EQ(kPositionNone, forward.GetLength());

    CSoundCountingPullSocket source(MonoInt32());
    source.length = 8;
    EXPECT_TRUE(forward.SetUpstream(&source));
    EXPECT_EQ(2, source.GetRefCount());
    EXPECT_EQ(8, forward.GetLength());
    // Five frames from position 4 of an 8-frame source: only 4 to 7 exist. So 4 frames come back
    // with end of stream, negated to -4..-7, and the fifth slot keeps its 0.
    CDataRequest read(5, PointerTo(frames), 4);
    EXPECT_EQ(4, forward.Read(read));
    EXPECT_EQ(kSocketErrEndOfStream, read.status);
    EXPECT_EQ((std::vector<int32_t>{-4, -5, -6, -7, 0}), frames);
    EXPECT_TRUE(forward.nested);

    CSoundCountingPullSocket other(MonoInt32());
    // Assigning through the slot moves the reference: source drops back to 1 and other rises to 2.
    forward.UpstreamSlot() = &other;
    EXPECT_EQ(1, source.GetRefCount());
    EXPECT_EQ(2, other.GetRefCount());
    forward.SetUpstream(nullptr);
    EXPECT_EQ(1, other.GetRefCount());
}

TEST(SoundForwardPushSocketTest, ProcessesThenWritesDownstream)
{
    CCountingForwardPush forward(MonoInt32());
    std::vector<int32_t> frames = Sequence(0, 6);
    CDataRequest orphan(6, PointerTo(frames));
    // Without a downstream, both Write and Flush report kSocketErrState and nothing is taken.
    EXPECT_EQ(0, forward.Write(orphan));
    EXPECT_EQ(kSocketErrState, orphan.status);
    EXPECT_EQ(kSocketErrState, forward.Flush(nullptr));

    CSoundRecordingPushSocket sink(MonoInt32());
    EXPECT_TRUE(forward.SetDownstream(&sink));
    CDataRequest write(6, PointerTo(frames));
    EXPECT_EQ(6, forward.Write(write));
    EXPECT_EQ(0, write.status);
    EXPECT_EQ(6, forward.processed);
    EXPECT_EQ(Sequence(0, 6), sink.values);
    EXPECT_EQ(0, forward.Flush(nullptr));
    EXPECT_EQ(1, sink.flushes);

    forward.failAfter = 2;
    CDataRequest failing(6, PointerTo(frames));
    // The failing override reports 2 frames and the error. The sink still holds only the 6 frames
    // of the earlier write.
    EXPECT_EQ(2, forward.Write(failing));
    EXPECT_EQ(kSocketErrParameter, failing.status);
    EXPECT_EQ(6, sink.Taken());
    // The sink lives on this stack: let go of it before it goes.
    forward.SetDownstream(nullptr);
    EXPECT_EQ(1, sink.GetRefCount());
}

TEST(SoundTossSocketTest, SwallowsEveryFrame)
{
    CSoundTossSocket toss(CSoundTraits(6, 2, 48000));
    EXPECT_FALSE(toss.SetDownstream(nullptr));
    for (int64_t frames : {0, 1, 480, 100000})
    {
        // An empty frame pointer with arbitrary position and flags is used here. Every size, 0 and
        // 100000 included, counts as fully written with status 0.
        CDataRequest write(frames, CFramePointer(), 12345, 0xFF);
        EXPECT_EQ(frames, toss.Write(write));
        EXPECT_EQ(0, write.status);
    }
    EXPECT_EQ(0, toss.Flush(nullptr));
}

TEST(ReRandomizerPullSocketTest, TheCursorGivesPositionsToRequestsWithoutOne)
{
    CSoundCountingPullSocket source(MonoInt32());
    // Construction adds two references to the source, taking its count from 1 to 3.
    CCountedPtr<CSoundReRandomizerPullSocket> cursor(new CSoundReRandomizerPullSocket(&source));
    EXPECT_EQ(3, source.GetRefCount());
    EXPECT_TRUE(cursor->SameAs(MonoInt32()));
    EXPECT_EQ(4, cursor->CSoundPullSocket::bytesPerFrame);

    CSoundPullSocket* pull = cursor.Get();
    std::vector<int32_t> frames(100);
    for (int round = 0; round < 2; ++round)
    {
        // Requests without a position take the cursor: reads start at 0, then at 100, leaving the
        // cursor at 200.
        CDataRequest request(100, PointerTo(frames));
        EXPECT_EQ(100, pull->Read(request));
        EXPECT_EQ(0, request.status);
        EXPECT_EQ(Sequence(100 * round, 100), frames);
    }
    EXPECT_EQ(0, source.reads[0].position);
    EXPECT_EQ(100, source.reads[1].position);
    EXPECT_EQ(200, cursor->GetCursor());

    // An explicit position is used as given, and the cursor follows it: 500 + 100 = 600.
    CDataRequest jump(100, PointerTo(frames), 500);
    EXPECT_EQ(100, pull->Read(jump));
    EXPECT_EQ(600, cursor->GetCursor());
    EXPECT_EQ(Sequence(500, 100), frames);

    // A short read moves the cursor by what was delivered.
    source.length = 650;
    EXPECT_EQ(650, pull->GetLength());
    // From 600 the 650-frame source has 50 frames left. The read is short with end of stream, and
    // the cursor stops at 650.
    CDataRequest tail(100, PointerTo(frames));
    EXPECT_EQ(50, pull->Read(tail));
    EXPECT_EQ(kSocketErrEndOfStream, tail.status);
    EXPECT_EQ(650, cursor->GetCursor());

    // Dropping the only counted pointer releases both references the cursor took on the source.
    cursor.Release();
    EXPECT_EQ(1, source.GetRefCount());

    try
    {
        CSoundReRandomizerPullSocket orphan(nullptr);
        FAIL() << "no exception";
    }
    catch (int32_t code)
    {
        EXPECT_EQ(E_POINTER, code);
    }
}
