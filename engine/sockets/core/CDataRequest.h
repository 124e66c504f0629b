#pragma once

// The record that every socket read and write passes. A request lives on the
// stack of the operation that made it and is completed exactly once, by the
// socket that served it (Complete). Sockets report the outcome in status and
// done; they throw only where the request's flags ask for it.

#include "CDataErrorHandler.h"
#include "CDataTraits.h"
#include "CSidebandList.h"
#include "SocketResults.h"

#include <cstdint>
#include <limits>

class CDataRequest
{
public:
    // Status while the request runs.
    static constexpr int32_t Pending = 1;

    // Flag bits.
    static constexpr int32_t ThrowOnNestedFailure = 0x0001;
    static constexpr int32_t ThrowOnNestedShort = 0x0002;
    static constexpr int32_t ThrowOnNestedTimeout = 0x0004;
    static constexpr int32_t ThrowOnFailure = 0x0008;
    static constexpr int32_t ThrowOnEndOfStream = 0x0010;
    static constexpr int32_t ThrowOnTimeout = 0x0020;
    static constexpr int32_t ThrowPastHandler = 0x0040;
    // Made by a forwarding socket for the same frames as its parent.
    static constexpr int32_t Nested = 0x8000;
    // The six bits that sub-requests never take from their parent.
    static constexpr int32_t kThrowBits = 0x003F;

    static constexpr int64_t kNoTimeout = std::numeric_limits<int64_t>::max();

    // Where a sub-request delivers its sideband entries.
    enum DestinationChoice
    {
        kParentDestination,
        kOwnList,
    };

    // A top-level request. Without a destination the request delivers its
    // entries into its own sideband list.
    CDataRequest(int64_t frames, const CFramePointer& data, int64_t position = kPositionNone, int32_t flags = 0,
                 CSidebandList* destination = nullptr, CDataErrorHandler* handler = nullptr,
                 int64_t timeout = kNoTimeout);
    // A sub-request: frames kPositionNone takes the parent's frames, position
    // kPositionInherit the parent's position (a sub-request never keeps
    // kPositionInherit). It copies the timeout, the handler and the data
    // pointer and takes the parent's flags without the throw bits.
    CDataRequest(const CDataRequest& parent, int64_t frames, int64_t position,
                 DestinationChoice destination = kParentDestination);
    CDataRequest(const CDataRequest&) = delete;
    CDataRequest& operator=(const CDataRequest&) = delete;

    // Finishes the request and returns done: a short transfer without a
    // failure becomes kSocketErrEndOfStream (kSocketErrIo when Nested); a
    // failure is raised when its throw bit is set (to the handler, or thrown
    // when there is none or ThrowPastHandler is set), unless an exception is
    // already propagating; a status that is not a failure becomes 0.
    int64_t Complete();
    // Status becomes code when pending, when code is a failure, or when
    // forced; done becomes frames when frames is not negative.
    int32_t SetResult(int32_t code, int64_t frames, bool force = false);
    // SetResult with the sub-request's status (pending counts as 0); a
    // negative frames is replaced by the sub-request's done.
    int32_t TakeResult(const CDataRequest& sub, int64_t frames = -1, bool force = false);

    bool IsPending() const { return status == Pending; }
    bool Failed() const { return status < 0; }

    int64_t timeout;
    CSidebandList sideband;
    CCountedPtr<CDataErrorHandler> errorHandler;
    CSidebandList* destination;
    CDataRequest* parent = nullptr;
    int64_t frames;
    int64_t done = 0;
    int64_t position;
    int32_t status = Pending;
    int32_t flags;
    int32_t mode = 0;
    void* modeSocket = nullptr;
    CFramePointer data;
};
