// mixora: no-unity-build
// (the status-text table below registers itself when the image loads: in a
// batch it would come with the neighbours of this file as well)
#include "CDataRequest.h"

#include "SocketResultNames40.h"
#include "ZonResult.h"

#include <exception>

namespace
{
// The socket library's status texts, registered for as long as the library
// is loaded. It lives beside Complete so that every image that moves frames
// through sockets also carries the table.
SocketResultNames40 s_socketResultNames40;

// End-of-stream and I/O failures share the short-transfer bits. Nested requests test the nested
// variant of each bit. For example, kSocketErrTimedOut on a nested request tests
// ThrowOnNestedTimeout.
int32_t ThrowBitFor(int32_t status, bool nested)
{
    if (status == kSocketErrEndOfStream || status == kSocketErrIo)
    {
        return nested ? CDataRequest::ThrowOnNestedShort : CDataRequest::ThrowOnEndOfStream;
    }
    if (status == kSocketErrTimedOut)
    {
        return nested ? CDataRequest::ThrowOnNestedTimeout : CDataRequest::ThrowOnTimeout;
    }
    return nested ? CDataRequest::ThrowOnNestedFailure : CDataRequest::ThrowOnFailure;
}
} // namespace

// Without a destination, the pointer targets the request's own sideband member. Copying is
// deleted, so that pointer cannot be left pointing into another object.
CDataRequest::CDataRequest(int64_t frameCount, const CFramePointer& frameData, int64_t startPosition,
                           int32_t requestFlags, CSidebandList* destinationList, CDataErrorHandler* handler,
                           int64_t timeLimit)
    : timeout(timeLimit),
      errorHandler(handler),
      destination(destinationList != nullptr ? destinationList : &sideband),
      frames(frameCount),
      position(startPosition),
      flags(requestFlags),
      data(frameData)
{
}

// Throw bits are stripped, so a sub-request's failure reaches the parent through status rather
// than an exception. The parent member is not set here: Complete only feeds a parent that the
// caller has assigned.
CDataRequest::CDataRequest(const CDataRequest& requestParent, int64_t frameCount, int64_t startPosition,
                           DestinationChoice destinationChoice)
    : timeout(requestParent.timeout),
      errorHandler(requestParent.errorHandler),
      destination(destinationChoice == kOwnList ? &sideband : requestParent.destination),
      frames(frameCount == kPositionNone ? requestParent.frames : frameCount),
      position(startPosition == kPositionInherit ? requestParent.position : startPosition),
      flags(requestParent.flags & ~kThrowBits),
      data(requestParent.data)
{
    // When the parent itself still held kPositionInherit, the sub-request falls back to
    // kPositionNone.
    if (position == kPositionInherit)
    {
        position = kPositionNone;
    }
}

int32_t CDataRequest::SetResult(int32_t code, int64_t frameCount, bool force)
{
    // Once a result is set, a success cannot replace it but a failure can. Example: status 0, then
    // SetResult with kSocketErrIo, gives the failure. A failure followed by SetResult(0) keeps the
    // failure unless forced.
    if (status == Pending || code < 0 || force)
    {
        status = code;
    }
    if (frameCount >= 0)
    {
        done = frameCount;
    }
    return status;
}

int32_t CDataRequest::TakeResult(const CDataRequest& sub, int64_t frameCount, bool force)
{
    if (frameCount < 0)
    {
        frameCount = sub.done;
    }
    // A sub-request that never set a status counts as success.
    return SetResult(sub.status == Pending ? 0 : sub.status, frameCount, force);
}

int64_t CDataRequest::Complete()
{
    const bool nested = (flags & Nested) != 0;
    // Example: frames 100, done 60, status 0 becomes kSocketErrEndOfStream. Zero or negative
    // frames never count as short.
    if (status >= 0 && frames > 0 && done < frames)
    {
        status = nested ? kSocketErrIo : kSocketErrEndOfStream;
    }
    if (parent != nullptr)
    {
        // Nested requests leave their entries in place; others move them up and clear their own
        // list so the entries are not delivered twice.
        if (!nested && parent->destination != nullptr)
        {
            parent->destination->AddAll(sideband);
            sideband.Clear();
        }
        // Frames done accumulate into the parent regardless of success.
        parent->done += done;
    }
    if (status < 0)
    {
        // Only the first failure is recorded in the parent; later ones do not overwrite it.
        if (parent != nullptr && parent->status >= 0)
        {
            parent->status = status;
        }
        const int32_t bit = ThrowBitFor(status, nested);
        // Skipped while an exception is unwinding, so a Complete reached from a destructor does
        // not throw a second exception.
        if ((flags & bit) != 0 && std::uncaught_exceptions() == 0)
        {
            if (!errorHandler || (flags & ThrowPastHandler) != 0)
            {
                ZonResult_ThrowIfFailed(status);
            }
            else
            {
                errorHandler->HandleError(status, nullptr);
            }
        }
    }
    else
    {
        // Positive statuses, including Pending, are normalised to 0.
        status = 0;
    }
    return done;
}
