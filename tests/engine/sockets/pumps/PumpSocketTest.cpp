/*
 * Checks CDataPumpSocket, which repeatedly reads up to one chunk of frames from an upstream pull
 * socket into a staging block and hands it to ProcessChunk. It then writes the chunk to the
 * downstream, if one is set, until the request's count or the stream runs out. A progress observer
 * hears each cycle's start and its frame count. Run's second argument places the downstream
 * writes, and kPositionInherit makes them follow the read positions. The tests trace chunk sizes,
 * positions, final status, throwing at end of stream, clearing of the staging block, failures,
 * constructor checks and inherited positions.
 */
#include "CDataPumpSocket.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts OnCycleBegin calls and records, in order, each count passed to OnFramesMoved.
class CCountingProgress : public CDataPumpProgress
{
public:
    void OnCycleBegin() override { ++cycles; }
    void OnFramesMoved(int64_t& frames) override { moved.push_back(frames); }

    int cycles = 0;
    std::vector<int64_t> moved;
};

// Records the staging frames it is handed before they are written, and can
// fail a chunk.
class CCheckingPump : public CDataPumpSocket
{
public:
    using CDataPumpSocket::CDataPumpSocket;

    // chunk.frames is the staging block's size, while frames is this cycle's count. So lastOfBlock
    // reads the block's final slot even when the last chunk is shorter. Returning
    // kSocketErrParameter on the failAt-th call, counted from 1, stops the pump.
    int32_t ProcessChunk(CCountedObject*, CFrameBlock& chunk, int64_t frames) override
    {
        ++chunks;
        const int32_t* values = reinterpret_cast<const int32_t*>(chunk.data);
        firstValues.push_back(values[0]);
        lastOfBlock = values[chunk.frames - 1];
        (void)frames;
        return chunks == failAt ? kSocketErrParameter : 0;
    }

    int chunks = 0;
    int failAt = -1;
    std::vector<int32_t> firstValues;
    int32_t lastOfBlock = -1;
};

std::vector<int64_t> ReadSizes(const CCountingPullSocket& source)
{
    std::vector<int64_t> sizes;
    for (const ReadRecord& read : source.reads)
    {
        sizes.push_back(read.frames);
    }
    return sizes;
}
} // namespace

TEST(DataPumpSocketTest, CyclesOfTheChunkUpToTheEndOfTheStream)
{
    struct Case
    {
        int64_t asked;
        int32_t status;
    };
    // Asking for 1000 frames of a 600-frame stream ends with kSocketErrEndOfStream. Asking for
    // exactly 600, or for -1, ends with status 0. All three cases move the same 600 frames.
    for (const Case c : {Case{1000, kSocketErrEndOfStream}, Case{600, 0}, Case{-1, 0}})
    {
        SCOPED_TRACE(c.asked);
        CCountingPullSocket source(4);
        source.length = 600;
        CRecordingPushSocket sink(4);
        CCountingProgress progress;
        CDataPumpSocket pump(&source, &sink, 256, &progress, false);
        CDataRequest request(c.asked, CFramePointer(), 0);
        // With a 256-frame chunk, 600 frames take three cycles of 256, 256 and 88. Under
        // kPositionInherit the writes follow the reads, the first at 0 and the third at 512, and
        // the request ends at 600.
        EXPECT_EQ(600, pump.Run(request, kPositionInherit));
        EXPECT_EQ(600, request.done);
        EXPECT_EQ(c.status, request.status);
        EXPECT_EQ((std::vector<int64_t>{256, 256, 88}), ReadSizes(source));
        EXPECT_EQ(Sequence(0, 600), sink.values);
        EXPECT_EQ(600, request.position);
        EXPECT_EQ(3, progress.cycles);
        EXPECT_EQ((std::vector<int64_t>{256, 256, 88}), progress.moved);
        EXPECT_EQ(1, sink.flushes);
        ASSERT_EQ(3u, sink.writes.size());
        EXPECT_EQ(0, sink.writes[0].position);
        EXPECT_EQ(512, sink.writes[2].position);
    }
}

TEST(DataPumpSocketTest, AnUnknownLengthEndsWithTheShortCycle)
{
    CCountingPullSocket source(4);
    // No length is known; the source simply stops after 300 frames.
    source.limit = 300;
    CRecordingPushSocket sink(4);
    CDataPumpSocket pump(&source, &sink, 256, nullptr, false);
    CDataRequest request(-1, CFramePointer(), 0);
    // Writes are placed from 1000, the second argument, and advance by a chunk: 1000, then 1256
    // for the last 44 frames. The short second cycle ends the run with end of stream.
    EXPECT_EQ(300, pump.Run(request, 1000));
    EXPECT_EQ(kSocketErrEndOfStream, request.status);
    EXPECT_EQ(Sequence(0, 300), sink.values);
    ASSERT_EQ(2u, sink.writes.size());
    EXPECT_EQ(1000, sink.writes[0].position);
    EXPECT_EQ(1256, sink.writes[1].position);

    // With ThrowOnEndOfStream the end is raised after the frames are moved.
    CCountingPullSocket again(4);
    again.limit = 300;
    CRecordingPushSocket other(4);
    CDataPumpSocket thrower(&again, &other, 256, nullptr, false);
    CDataRequest throwing(1000, CFramePointer(), 0, CDataRequest::ThrowOnEndOfStream);
    EXPECT_THROW(thrower.Run(throwing, 0), int32_t);
    EXPECT_EQ(300, other.Taken());
}

TEST(DataPumpSocketTest, WithoutDownstreamItCountsAndAdvances)
{
    CCountingPullSocket source(4);
    source.length = 1000;
    CDataPumpSocket pump(&source, nullptr, 100, nullptr, false);
    // 250 frames from position 300, in chunks of 100, are read at 300, 400 and 500. The last read
    // is only 50 frames, which leaves the request at 550.
    CDataRequest request(250, CFramePointer(), 300);
    EXPECT_EQ(250, pump.Run(request, kPositionInherit));
    EXPECT_EQ(0, request.status);
    EXPECT_EQ(550, request.position);
    ASSERT_EQ(3u, source.reads.size());
    EXPECT_EQ(300, source.reads[0].position);
    EXPECT_EQ(500, source.reads[2].position);
    EXPECT_EQ(50, source.reads[2].frames);

    // Nothing left after the position: completes at once, end of stream.
    CDataRequest beyond(10, CFramePointer(), 1000);
    EXPECT_EQ(0, pump.Run(beyond, 0));
    EXPECT_EQ(kSocketErrEndOfStream, beyond.status);
    // A zero-frame request completes with status 0. Neither this run nor the one before it reads
    // the source, so the read count stays at 3.
    CDataRequest none(0, CFramePointer(), 0);
    EXPECT_EQ(0, pump.Run(none, 0));
    EXPECT_EQ(0, none.status);
    EXPECT_EQ(3u, source.reads.size());
}

TEST(DataPumpSocketTest, ClearAfterUseZeroesTheStagingFrames)
{
    for (const bool clear : {true, false})
    {
        CCountingPullSocket source(4);
        source.length = 40;
        CRecordingPushSocket sink(4);
        CCheckingPump pump(&source, &sink, 10, nullptr, clear);
        CDataRequest request(40, CFramePointer(), 5);
        // Asking for 40 frames from position 5 of a 40-frame stream leaves 35. These are read in
        // chunks starting at 5, 15, 25 and 35.
        EXPECT_EQ(35, pump.Run(request, 0));
        EXPECT_EQ((std::vector<int32_t>{5, 15, 25, 35}), pump.firstValues);
        // 34 is the last frame of the chunk 25..34 that came before the five-frame tail.
        EXPECT_EQ(Sequence(5, 35), sink.values);
        // The last chunk holds 5 frames; the rest of the staging block still
        // holds the previous chunk unless it was cleared after use.
        EXPECT_EQ(clear ? 0 : 34, pump.lastOfBlock);
    }
}

TEST(DataPumpSocketTest, AFailedChunkOrWriteStopsThePump)
{
    CCountingPullSocket source(4);
    source.length = 100;
    CRecordingPushSocket sink(4);
    CCheckingPump pump(&source, &sink, 10, nullptr, false);
    pump.failAt = 3;
    CDataRequest request(100, CFramePointer(), 0);
    // The third chunk fails. Only the two chunks written before it, 20 frames, are counted, and
    // the request takes the chunk's error.
    EXPECT_EQ(20, pump.Run(request, 0));
    EXPECT_EQ(kSocketErrParameter, request.status);

    CCountingPullSocket second(4);
    second.length = 100;
    CRecordingPushSocket full(4);
    // The sink takes 15 frames in all. The first write of 10 fits, the second gets only 5 in, and
    // the pump stops after two reads.
    full.room = 15;
    CDataPumpSocket writer(&second, &full, 10, nullptr, false);
    CDataRequest blocked(100, CFramePointer(), 0);
    EXPECT_EQ(15, writer.Run(blocked, 0));
    // The short write of a nested request is an I/O error.
    EXPECT_EQ(kSocketErrIo, blocked.status);
    EXPECT_EQ(2u, second.reads.size());
}

TEST(DataPumpSocketTest, ConstructionChecksItsNeighbours)
{
    CCountingPullSocket source(4);
    CRecordingPushSocket wide(8);
    struct Case
    {
        CDataPullSocket* upstream;
        CDataPushSocket* downstream;
        int64_t chunk;
        int32_t code;
    };
    // A null upstream gives E_POINTER. A downstream built with 8 against the source's 4, or a
    // chunk of 0, gives kSocketErrParameter.
    const Case cases[] = {
        {nullptr, nullptr, 16, E_POINTER},
        {&source, &wide, 16, kSocketErrParameter},
        {&source, nullptr, 0, kSocketErrParameter},
    };
    for (const Case& c : cases)
    {
        try
        {
            CDataPumpSocket pump(c.upstream, c.downstream, c.chunk, nullptr, false);
            ADD_FAILURE() << "no exception";
        }
        catch (int32_t code)
        {
            EXPECT_EQ(c.code, code);
        }
    }
    // No failed construction leaves a reference behind on either neighbour.
    EXPECT_EQ(1, source.GetRefCount());
    EXPECT_EQ(1, wide.GetRefCount());
}

TEST(DataPumpSocketTest, InheritedPositionsStartAtTheBeginningOfAKnownStream)
{
    for (const int64_t length : {int64_t{64}, int64_t{-1}})
    {
        CCountingPullSocket source(4);
        source.length = length;
        // The cursor of 7 matters only when the length is unknown. With a known length, an
        // inherited position starts at 0 and the request ends at 32. With an unknown length, both
        // the write position and the request position stay kPositionNone.
        source.cursor = 7;
        CRecordingPushSocket sink(4);
        CDataPumpSocket pump(&source, &sink, 32, nullptr, false);
        CDataRequest request(32, CFramePointer(), kPositionInherit);
        EXPECT_EQ(32, pump.Run(request, kPositionInherit));
        ASSERT_EQ(1u, source.reads.size());
        // Known length: from position 0; unknown: where the source stands.
        EXPECT_EQ(length > 0 ? 0 : 7, source.reads[0].position);
        EXPECT_EQ(length > 0 ? 0 : kPositionNone, sink.writes[0].position);
        EXPECT_EQ(length > 0 ? 32 : kPositionNone, request.position);
    }
}
