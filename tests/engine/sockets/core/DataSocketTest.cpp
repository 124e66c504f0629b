/*
 * Checks the base data sockets and the forwarding pull socket: what unimplemented reads and writes
 * report, how Read prepares the destination list, and how PumpTo builds a pump towards a push
 * socket. It also checks how a forwarding socket calls its begin, data, process, end and abort
 * hooks around the upstream read. CHookedForwardSocket logs each hook in calls and can fail at
 * begin, fail with a chosen count in ProcessFrames, or throw there. Each case then compares the
 * logged order with the request's final status and done count.
 */
#include "CDataPumpSocket.h"
#include "CDataSocket.h"
#include "SocketResults.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A forwarding socket that records its hooks and can fail or throw while
// processing.
class CHookedForwardSocket : public CDataForwardPullSocket
{
public:
    explicit CHookedForwardSocket(CDataPullSocket* upstream) : CDataForwardPullSocket(Int32Traits(), upstream) {}

    void OnTransferBegin(CDataRequest& request) override
    {
        calls.push_back("begin");
        if (failAtBegin)
        {
            // A failure with 3 frames set at begin leaves the request no longer pending, so the
            // socket skips the upstream read.
            request.SetResult(kSocketErrParameter, 3);
        }
    }
    void OnTransferData(CDataRequest&) override { calls.push_back("data"); }
    int64_t ProcessFrames(CDataRequest& request) override
    {
        calls.push_back("process " + std::to_string(request.frames) +
                        ((request.flags & CDataRequest::Nested) != 0 ? " nested" : ""));
        if (throwInProcess)
        {
            throw 42;
        }
        // A nonzero processFailure completes the request itself with that status and the processed
        // count, bypassing the base processing, so the transfer ends with that count.
        if (processFailure != 0)
        {
            request.SetResult(processFailure, processed);
            request.Complete();
            return processed;
        }
        return CDataForwardPullSocket::ProcessFrames(request);
    }
    void OnTransferEnd(CDataRequest&, int64_t frames) override { calls.push_back("end " + std::to_string(frames)); }
    void OnTransferAbort(CDataRequest&) override { calls.push_back("abort"); }

    std::vector<std::string> calls;
    bool failAtBegin = false;
    bool throwInProcess = false;
    int32_t processFailure = 0;
    int64_t processed = 0;
};
} // namespace

TEST(DataSocketTest, BaseOperationsAreNotImplemented)
{
    CDataPullSocket pull(4);
    CDataPushSocket push(4);
    std::vector<int32_t> frames(8, 7);
    // ThrowOnEndOfStream does not cover the not-implemented status, so this read returns 0 with
    // E_NOTIMPL and nothing done, while ThrowOnFailure below makes the same read throw.
    CDataRequest read(8, PointerTo(frames), kPositionNone, CDataRequest::ThrowOnEndOfStream);
    EXPECT_EQ(0, pull.Read(read));
    EXPECT_EQ(E_NOTIMPL, read.status);
    EXPECT_EQ(0, read.done);
    EXPECT_EQ(kPositionNone, pull.GetLength());

    CDataRequest write(8, PointerTo(frames));
    EXPECT_EQ(0, push.Write(write));
    EXPECT_EQ(E_NOTIMPL, write.status);
    EXPECT_EQ(E_NOTIMPL, push.Flush(nullptr));

    // With ThrowOnFailure the failure is thrown.
    CDataRequest throwing(8, PointerTo(frames), kPositionNone, CDataRequest::ThrowOnFailure);
    EXPECT_THROW(pull.Read(throwing), int32_t);
}

TEST(DataSocketTest, ReadClearsTheDestinationAndProcessFramesCompletesAll)
{
    CCountingPullSocket source(4);
    CSidebandList list;
    CSidebandEntry stale;
    list.Add(stale);
    std::vector<int32_t> frames(4);
    // The destination list starts with a stale entry; Read empties it before serving, and the
    // counting source fills frames 0..3.
    CDataRequest read(4, PointerTo(frames), kPositionNone, 0, &list);
    source.Read(read);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Sequence(0, 4), frames);

    CDataSocket socket(4);
    // A 6-frame sub-request of read: the base ProcessFrames counts all 6 as done with success, and
    // a zero-frame request gives 0, also with success.
    CDataRequest sub(read, 6, kPositionInherit);
    EXPECT_EQ(6, socket.ProcessFrames(sub));
    EXPECT_EQ(0, sub.status);
    CDataRequest none(0, CFramePointer());
    EXPECT_EQ(0, socket.ProcessFrames(none));
    EXPECT_EQ(0, none.status);
}

TEST(DataForwardPullSocketTest, WithoutUpstreamItReportsAStateError)
{
    CDataForwardPullSocket socket(Int32Traits(), nullptr);
    std::vector<int32_t> frames(4);
    CDataRequest read(4, PointerTo(frames));
    // With no upstream, Read fails with a state error and moves nothing, and the length is
    // unknown.
    EXPECT_EQ(0, socket.Read(read));
    EXPECT_EQ(kSocketErrState, read.status);
    EXPECT_EQ(0, read.done);
    EXPECT_EQ(kPositionNone, socket.GetLength());
}

TEST(DataForwardPullSocketTest, PassesTheTransferOnWithItsHooks)
{
    CCountingPullSocket source(4);
    source.length = 100;
    CHookedForwardSocket socket(&source);
    // The length passes through from the upstream source.
    EXPECT_EQ(100, socket.GetLength());
    std::vector<int32_t> frames(10);
    CDataRequest read(10, PointerTo(frames), 20);
    EXPECT_EQ(10, socket.Read(read));
    EXPECT_EQ(0, read.status);
    EXPECT_EQ(Sequence(20, 10), frames);
    // The hooks run in this order, and the request handed to ProcessFrames carries the Nested flag
    // with the 10 frames asked.
    EXPECT_EQ((std::vector<std::string>{"begin", "data", "process 10 nested", "end 10"}), socket.calls);
}

TEST(DataForwardPullSocketTest, AProcessingFailureCutsTheFramesAndFailsTheRequest)
{
    CCountingPullSocket source(4);
    CHookedForwardSocket socket(&source);
    socket.processFailure = kSocketErrParameter;
    socket.processed = 6;
    std::vector<int32_t> frames(10);
    CDataRequest read(10, PointerTo(frames));
    // ProcessFrames fails after 6 of 10 frames: Read returns 6, the request keeps the parameter
    // error, and the end hook sees the cut count of 6.
    EXPECT_EQ(6, socket.Read(read));
    EXPECT_EQ(kSocketErrParameter, read.status);
    EXPECT_EQ(6, read.done);
    EXPECT_EQ("end 6", socket.calls.back());

    // A request that already failed when the transfer begins is not served.
    CHookedForwardSocket failing(&source);
    failing.failAtBegin = true;
    CDataRequest second(10, PointerTo(frames));
    EXPECT_EQ(0, failing.Read(second));
    EXPECT_EQ(kSocketErrParameter, second.status);
    // The source's read log still holds only the first case's read.
    EXPECT_EQ(1u, source.reads.size());

    // An exception while processing aborts the transfer and travels on.
    CHookedForwardSocket throwing(&source);
    throwing.throwInProcess = true;
    CDataRequest third(10, PointerTo(frames));
    EXPECT_THROW(throwing.Read(third), int);
    // The int 42 propagates out of Read, and the last hook logged is abort rather than end.
    EXPECT_EQ("abort", throwing.calls.back());
}

TEST(DataPullSocketTest, PumpToMovesFramesThroughAPumpOfItsOwn)
{
    CCountingPullSocket source(4);
    source.length = 50;
    CRecordingPushSocket sink(4);
    CDataRequest request(50, CFramePointer(), 0);
    // All 50 frames from position 0 reach the sink in order with success status.
    EXPECT_EQ(50, source.PumpTo(&sink, request, kPositionInherit, 16, nullptr, false));
    EXPECT_EQ(0, request.status);
    EXPECT_EQ(Sequence(0, 50), sink.values);

    // No pump can be made towards a sink of another frame size.
    CRecordingPushSocket wide(8);
    CCountedPtr<CDataPumpSocket> pump;
    // A sink of 8 bytes per frame cannot take 4-byte frames: CreatePump refuses with a parameter
    // error and leaves the pointer empty, and PumpTo then moves nothing and reports a state error.
    EXPECT_EQ(kSocketErrParameter, source.CreatePump(pump, &wide, 16, nullptr, false));
    EXPECT_FALSE(pump);
    CDataRequest refused(10, CFramePointer(), 0);
    EXPECT_EQ(0, source.PumpTo(&wide, refused, 0, 16, nullptr, false));
    EXPECT_EQ(kSocketErrState, refused.status);
}
