/*
 * Pins down how CDataRequest finishes a transfer: Complete turns the frames moved and any status
 * set into a final status, then throws, calls the error handler or returns, according to the
 * request's flag bits. A table of cases covers the combinations. Further cases cover completion
 * during stack unwinding, the global no-throw switch, a parent request gathering its children's
 * frames, entries and failures, how sub-requests copy a parent, and the SetResult and TakeResult
 * rules. A last case checks the texts and facility range of the socket result codes.
 */
#include "CDataRequest.h"
#include "SocketResultNames40.h"
#include "SocketResults.h"
#include "ZonResult.h"

#include "../support/SocketTestSockets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{
constexpr int32_t kFailure = static_cast<int32_t>(0x80004005u);

// Prints codes as eight hex digits, so a mismatch in the table shows the code readably instead of
// as a negative decimal.
std::string Hex(int32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// One row of the completion table; rows run in order, and each builds a fresh request and handler.
struct CompletionCase
{
    const char* name;
    int32_t flags;
    // Frames asked and moved; a short transfer without status becomes end
    // of stream (I/O error when Nested).
    int64_t frames;
    int64_t done;
    // Status set before Complete (Pending: none).
    int32_t status;
    // Whether the request is given the counting error handler.
    bool handler;
    // Expected outcome.
    int32_t finalStatus;
    bool throws;
    bool handlerCalled;
};

constexpr int32_t kNested = CDataRequest::Nested;
constexpr int32_t kPending = CDataRequest::Pending;
constexpr int32_t kPast = CDataRequest::ThrowPastHandler;

// The bit values follow the row names: 0x10 ThrowOnEndOfStream, 0x20 ThrowOnTimeout, 0x8
// ThrowOnFailure, and with Nested, 0x1, 0x2 and 0x4 for nested failure, short and timeout. Read
// down: a timeout under 0xF does not throw, since 0xF lacks 0x20. A nested short becomes an I/O
// error, yet only 0x2 makes it throw. With a handler, the handler is called in place of a throw
// unless ThrowPastHandler is set, and it is not called when no throw bit applies.
const CompletionCase kCompletionCases[] = {
    {"zero frames", 0xFF, 0, 0, kPending, false, 0, false, false},
    {"full transfer", 0xFF, 10, 10, kPending, false, 0, false, false},
    {"status 1 becomes 0", 0, 10, 10, 1, false, 0, false, false},
    {"short, no flags", 0, 10, 4, kPending, false, kSocketErrEndOfStream, false, false},
    {"short, 0xF", 0xF, 10, 4, kPending, false, kSocketErrEndOfStream, false, false},
    {"failure, 0xF", 0xF, 10, 0, kFailure, false, kFailure, true, false},
    {"timeout, 0xF", 0xF, 10, 0, kSocketErrTimedOut, false, kSocketErrTimedOut, false, false},
    {"short, ThrowOnEndOfStream", 0x10, 10, 4, kPending, false, kSocketErrEndOfStream, true, false},
    {"io, ThrowOnEndOfStream", 0x10, 10, 4, kSocketErrIo, false, kSocketErrIo, true, false},
    {"timeout, ThrowOnTimeout", 0x20, 10, 0, kSocketErrTimedOut, false, kSocketErrTimedOut, true, false},
    {"failure, ThrowOnEndOfStream only", 0x10, 10, 0, kFailure, false, kFailure, false, false},
    {"short nested, no flags", kNested, 10, 4, kPending, false, kSocketErrIo, false, false},
    {"short nested, 0x8", kNested | 0x8, 10, 4, kPending, false, kSocketErrIo, false, false},
    {"short nested, ThrowOnNestedShort", kNested | 0x2, 10, 4, kPending, false, kSocketErrIo, true, false},
    {"end nested, ThrowOnNestedShort", kNested | 0x2, 10, 4, kSocketErrEndOfStream, false, kSocketErrEndOfStream,
     true, false},
    {"failure nested, ThrowOnNestedFailure", kNested | 0x1, 10, 0, kFailure, false, kFailure, true, false},
    {"failure nested, ThrowOnFailure only", kNested | 0x8, 10, 0, kFailure, false, kFailure, false, false},
    {"timeout nested, ThrowOnNestedTimeout", kNested | 0x4, 10, 0, kSocketErrTimedOut, false, kSocketErrTimedOut,
     true, false},
    {"failure, 0xF, handler", 0xF, 10, 0, kFailure, true, kFailure, false, true},
    {"failure, 0xF, past handler", 0xF | kPast, 10, 0, kFailure, true, kFailure, true, false},
    {"short, ThrowOnEndOfStream, handler", 0x10, 10, 4, kPending, true, kSocketErrEndOfStream, false, true},
    {"short, no throw bit, handler", kPast, 10, 4, kPending, true, kSocketErrEndOfStream, false, false},
    {"nested failure, handler", kNested | 0x1, 10, 0, kFailure, true, kFailure, false, true},
    {"nested failure, past handler", kNested | 0x1 | kPast, 10, 0, kFailure, true, kFailure, true, false},
};
} // namespace

TEST(DataRequestCompletionTest, ThrowAndHandlerMatrix)
{
    for (const CompletionCase& c : kCompletionCases)
    {
        SCOPED_TRACE(c.name);
        CCountingErrorHandler handler;
        CDataRequest request(c.frames, CFramePointer(), kPositionNone, c.flags, nullptr,
                             c.handler ? &handler : nullptr);
        // The row's status, with Pending meaning none yet, and its done count are set directly, so
        // Complete sees exactly that transfer.
        request.status = c.status;
        request.done = c.done;
        bool threw = false;
        int32_t thrown = 0;
        int64_t result = -1;
        try
        {
            // On return Complete gives the frames done; when it throws, the thrown value equals
            // the final status.
            result = request.Complete();
        }
        catch (int32_t code)
        {
            threw = true;
            thrown = code;
        }
        EXPECT_EQ(Hex(c.finalStatus), Hex(request.status));
        EXPECT_EQ(c.throws, threw);
        if (threw)
        {
            EXPECT_EQ(Hex(c.finalStatus), Hex(thrown));
        }
        else
        {
            EXPECT_EQ(c.done, result);
        }
        EXPECT_EQ(c.handlerCalled ? 1 : 0, handler.calls);
        if (c.handlerCalled)
        {
            EXPECT_EQ(Hex(c.finalStatus), Hex(handler.lastStatus));
            // The handler receives the final status and a null argument.
            EXPECT_EQ(nullptr, handler.lastArgument);
        }
    }
}

TEST(DataRequestCompletionTest, NoThrowWhileAnotherExceptionPropagates)
{
    // Complete runs in this destructor while the runtime_error is in flight; throwing then would
    // end the program, so even with every flag of 0xFF set the failure stays only in the status.
    struct CompletesWhenUnwound
    {
        ~CompletesWhenUnwound()
        {
            CDataRequest request(10, CFramePointer(), kPositionNone, 0xFF);
            request.status = static_cast<int32_t>(0x80004005u);
            request.Complete();
            status = request.status;
        }
        int32_t& status;
    };
    int32_t status = 0;
    try
    {
        CompletesWhenUnwound guard{status};
        throw std::runtime_error("unwinding");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(static_cast<int32_t>(0x80004005u), status);
}

TEST(DataRequestCompletionTest, NoThrowSwitchKeepsTheStatus)
{
    // The switch is global, so it is turned off again right after the call to keep later cases
    // throwing; while it is on, a short transfer under ThrowOnEndOfStream returns its 3 frames and
    // still records end of stream.
    ZonResult_SetNoThrow(true);
    CDataRequest request(10, CFramePointer(), kPositionNone, 0x10);
    request.done = 3;
    EXPECT_EQ(3, request.Complete());
    ZonResult_SetNoThrow(false);
    EXPECT_EQ(kSocketErrEndOfStream, request.status);
}

TEST(DataRequestCompletionTest, AParentCollectsFramesEntriesAndFailures)
{
    CSidebandList callerList;
    // The parent asks for 20 frames and names callerList as where entries go.
    CDataRequest parent(20, CFramePointer(), 0, 0, &callerList);
    {
        // kOwnList gives the child its own sideband list; parent is set by hand so that Complete
        // reports to this parent.
        CDataRequest child(parent, 5, kPositionInherit, CDataRequest::kOwnList);
        child.parent = &parent;
        CSidebandEntry entry;
        entry.position = 3;
        child.sideband.Add(entry);
        // A full 5-of-5 result: Complete moves the child's entry on to callerList, adds 5 to the
        // parent's done and leaves the parent pending.
        child.SetResult(0, 5);
        child.Complete();
        EXPECT_TRUE(child.sideband.IsEmpty());
    }
    EXPECT_EQ(5, parent.done);
    EXPECT_EQ(1, callerList.GetCount());
    EXPECT_EQ(CDataRequest::Pending, parent.status);
    {
        CDataRequest child(parent, 5, kPositionInherit, CDataRequest::kOwnList);
        child.parent = &parent;
        // Nested with a short count of 2 of 5 makes completion fail the parent with an I/O error
        // while still adding the 2 frames, so done reaches 5 + 2 = 7 and callerList gains nothing.
        child.flags |= CDataRequest::Nested;
        CSidebandEntry entry;
        child.sideband.Add(entry);
        child.done = 2;
        child.Complete();
        // A Nested child keeps its entries; the short transfer fails the parent.
        EXPECT_EQ(1, child.sideband.GetCount());
    }
    EXPECT_EQ(7, parent.done);
    EXPECT_EQ(1, callerList.GetCount());
    EXPECT_EQ(kSocketErrIo, parent.status);
}

TEST(DataRequestTest, SubRequestsInheritWithoutTheThrowBits)
{
    CCountingErrorHandler handler;
    CSidebandList callerList;
    int32_t frames[4] = {};
    const CFramePointer data(Int32Traits(), frames);
    // The parent sets every bit of 0x7F plus Nested, with a caller list, handler, timeout 1234 and
    // a mode of 3.
    CDataRequest parent(480, data, 960, 0x7F | CDataRequest::Nested, &callerList, &handler, 1234);
    parent.mode = 3;

    // kPositionNone as the frame count and kPositionInherit as the position take both from the
    // parent. The copy keeps frames, position, timeout, destination, handler and data, clears the
    // 0x3F bits while keeping 0x40 and Nested, and starts over with mode 0, no parent, Pending
    // status and nothing done.
    CDataRequest inherited(parent, kPositionNone, kPositionInherit);
    EXPECT_EQ(480, inherited.frames);
    EXPECT_EQ(960, inherited.position);
    EXPECT_EQ(1234, inherited.timeout);
    EXPECT_EQ(&callerList, inherited.destination);
    EXPECT_EQ(&handler, inherited.errorHandler.Get());
    EXPECT_EQ(0x40 | CDataRequest::Nested, inherited.flags);
    EXPECT_EQ(0, inherited.mode);
    EXPECT_EQ(nullptr, inherited.parent);
    EXPECT_EQ(CDataRequest::Pending, inherited.status);
    EXPECT_EQ(0, inherited.done);
    EXPECT_EQ(data.data, inherited.data.data);
    EXPECT_EQ(4, inherited.data.bytesPerFrame);

    // kOwnList points the child's destination at its own sideband instead of the caller list.
    CDataRequest own(parent, 10, 20, CDataRequest::kOwnList);
    EXPECT_EQ(10, own.frames);
    EXPECT_EQ(20, own.position);
    EXPECT_EQ(&own.sideband, own.destination);

    // A request built without a list points its destination at its own sideband, and a child of a
    // request with no position has no position either.
    CDataRequest noPosition(480, data);
    CDataRequest child(noPosition, kPositionNone, kPositionInherit);
    EXPECT_EQ(kPositionNone, child.position);
    EXPECT_EQ(&noPosition.sideband, noPosition.destination);
}

TEST(DataRequestTest, SetResultAndTakeResult)
{
    CDataRequest request(10, CFramePointer());
    // SetResult returns the status then held. The first call on a pending request stores success
    // and done 4; once not pending, a success leaves status and done alone while a failure
    // replaces the status, and a true third argument forces status 7 and done 1.
    EXPECT_EQ(0, request.SetResult(0, 4));
    EXPECT_EQ(4, request.done);
    // Not pending any more: a success does not overwrite, a failure does.
    EXPECT_EQ(0, request.SetResult(5, -1));
    EXPECT_EQ(4, request.done);
    EXPECT_EQ(kSocketErrState, request.SetResult(kSocketErrState, -1));
    EXPECT_EQ(7, request.SetResult(7, 1, true));
    EXPECT_EQ(1, request.done);

    CDataRequest sub(request, 3, kPositionInherit);
    sub.done = 3;
    CDataRequest taker(10, CFramePointer());
    // TakeResult copies the sub-request's status and done; a second argument replaces the count,
    // here 1 instead of 3.
    EXPECT_EQ(0, taker.TakeResult(sub));
    EXPECT_EQ(3, taker.done);
    sub.status = kSocketErrIo;
    EXPECT_EQ(kSocketErrIo, taker.TakeResult(sub, 1));
    EXPECT_EQ(1, taker.done);
}

TEST(SocketResultNamesTest, EveryCodeHasItsText)
{
    // Each of the eight socket codes must map to its text, and the codes just outside them,
    // 0x8C000000 and 0x8C000009, to null.
    const std::pair<uint32_t, const char*> names[] = {
        {0x8C000001u, "Socket operation timed out"},
        {0x8C000002u, "End of socket stream"},
        {0x8C000003u, "Socket I/O error"},
        {0x8C000004u, "Socket parameter error"},
        {0x8C000005u, "Socket state error"},
        {0x8C000006u, "Socket unblocked"},
        {0x8C000007u, "Socket operation completed partially"},
        {0x8C000008u, "Socket reentrancy check failed"},
    };
    for (const auto& name : names)
    {
        EXPECT_STREQ(name.second, ZonResult_GetName(static_cast<int32_t>(name.first))) << std::hex << name.first;
    }
    EXPECT_EQ(nullptr, ZonResult_GetName(static_cast<int32_t>(0x8C000009u)));
    EXPECT_EQ(nullptr, ZonResult_GetName(static_cast<int32_t>(0x8C000000u)));

    SocketResultNames40 table;
    EXPECT_EQ(3072, table.GetFirstFacility());
    EXPECT_EQ(3073, table.GetEndFacility());
    EXPECT_TRUE(table.AnswersFor(kSocketErrReentrancy));
    EXPECT_FALSE(table.AnswersFor(static_cast<int32_t>(0x80004005u)));
}
