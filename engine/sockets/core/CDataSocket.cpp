/*
 * Supplies the default behaviour of the data sockets. The base Do methods complete requests with
 * E_NOTIMPL. Read clears the destination and then dispatches to DoRead, while Write dispatches to
 * DoWrite without clearing. CDataForwardPullSocket::DoRead calls OnTransferBegin, then the
 * upstream Read into the same request, then OnTransferData, then ProcessFrames on a nested
 * sub-request, then OnTransferEnd. If any step throws, it calls OnTransferAbort and rethrows.
 * PumpTo builds a fresh pump for each call and runs it.
 */
#include "CDataSocket.h"

#include "CDataPumpSocket.h"
#include "CFrameOps.h"
#include "ZonResult.h"

#include <algorithm>
#include <new>

namespace
{
CDataTraits HostTraits(int32_t bytesPerFrame)
{
    CDataTraits traits;
    traits.bytesPerFrame = bytesPerFrame;
    traits.hostMemory = 1;
    traits.ops = &GetDefaultFrameOps();
    return traits;
}
} // namespace

CDataSocket::CDataSocket(int32_t bytesPerFrame) : CDataTraits(HostTraits(bytesPerFrame)) {}

// A missing table is replaced by the default one, so a socket's ops is not left null.
CDataSocket::CDataSocket(const CDataTraits& traits) : CDataTraits(traits)
{
    if (ops == nullptr)
    {
        ops = &GetDefaultFrameOps();
    }
}

CDataSocket::~CDataSocket() = default;

void CDataSocket::OnTransferBegin(CDataRequest&) {}

void CDataSocket::OnTransferData(CDataRequest&) {}

int64_t CDataSocket::ProcessFrames(CDataRequest& request)
{
    // A negative frame count passes -1, which leaves done unchanged.
    request.SetResult(0, request.frames >= 0 ? request.frames : -1);
    return request.Complete();
}

void CDataSocket::OnTransferEnd(CDataRequest&, int64_t) {}

void CDataSocket::OnTransferAbort(CDataRequest&) {}

int64_t CDataPullSocket::Read(CDataRequest& request)
{
    if (request.destination != nullptr)
    {
        // Entries from a previous read would otherwise stay in the caller's list.
        request.destination->Clear();
    }
    return DoRead(request);
}

int64_t CDataPullSocket::GetLength()
{
    return DoGetLength();
}

int32_t CDataPullSocket::CreatePump(CCountedPtr<CDataPumpSocket>& out, CDataPushSocket* push, int64_t chunkFrames,
                                    CDataPumpProgress* progress, bool clearAfterUse)
{
    // Emptied first, so every failure path returns with out empty.
    out.Release();
    try
    {
        CDataPumpSocket* pump = new (std::nothrow) CDataPumpSocket(this, push, chunkFrames, progress, clearAfterUse);
        if (pump == nullptr)
        {
            return E_OUTOFMEMORY;
        }
        out = pump;
        return 0;
    }
    catch (int32_t code)
    {
        // A thrown code of 0 is mapped to a failure so the caller never mistakes an exception for
        // success.
        return code != 0 ? code : kSocketErrUnhandledException;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return kSocketErrUnhandledException;
    }
}

int64_t CDataPullSocket::PumpTo(CDataPushSocket* push, CDataRequest& request, int64_t downstreamPosition,
                                int64_t chunkFrames, CDataPumpProgress* progress, bool clearAfterUse)
{
    CCountedPtr<CDataPumpSocket> pump;
    // The return code is not used; any failure to build a pump is reported as kSocketErrState.
    CreatePump(pump, push, chunkFrames, progress, clearAfterUse);
    if (!pump)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    return pump->Run(request, downstreamPosition);
}

int64_t CDataPullSocket::DoRead(CDataRequest& request)
{
    request.SetResult(E_NOTIMPL, 0);
    return request.Complete();
}

int64_t CDataPullSocket::DoGetLength()
{
    return kPositionNone;
}

int64_t CDataPushSocket::Write(CDataRequest& request)
{
    return DoWrite(request);
}

int32_t CDataPushSocket::Flush(void* argument)
{
    return DoFlush(argument);
}

int64_t CDataPushSocket::DoWrite(CDataRequest& request)
{
    request.SetResult(E_NOTIMPL, 0);
    return request.Complete();
}

int32_t CDataPushSocket::DoFlush(void*)
{
    return E_NOTIMPL;
}

CDataForwardPullSocket::CDataForwardPullSocket(const CDataTraits& traits, CDataPullSocket* upstream)
    : CDataPullSocket(traits), m_upstream(upstream)
{
}

CDataForwardPullSocket::~CDataForwardPullSocket() = default;

CCountedPtr<CDataPullSocket>& CDataForwardPullSocket::UpstreamSlot()
{
    return m_upstream;
}

int64_t CDataForwardPullSocket::DoRead(CDataRequest& request)
{
    if (!m_upstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    OnTransferBegin(request);
    // A hook can fail the request through SetResult; done is reset to 0 before completing.
    if (request.Failed())
    {
        request.done = 0;
        return request.Complete();
    }
    int64_t n = 0;
    try
    {
        // The upstream socket serves and completes the same request; n is the frame count it
        // delivered.
        n = m_upstream->Read(request);
        OnTransferData(request);
        // The sub-request covers the delivered frames, or all requested frames when upstream
        // returned kPositionNone. Nested keeps the sub-request's sideband in place and turns a
        // short count into kSocketErrIo.
        CDataRequest sub(request, n == kPositionNone ? request.frames : n, request.position);
        sub.flags |= CDataRequest::Nested;
        const int64_t processed = ProcessFrames(sub);
        if (sub.Failed())
        {
            // A negative count falls back to the sub-request's done; otherwise it is clamped to
            // what upstream delivered. Example: n 100 and processed 40 give 40.
            int64_t m = processed < 0 ? sub.done : std::min(n, processed);
            request.TakeResult(sub, m);
            n = request.Complete();
        }
    }
    catch (...)
    {
        // The hook runs first, then the same exception continues to the caller.
        OnTransferAbort(request);
        throw;
    }
    // Reached only without an exception, with the final frame count.
    OnTransferEnd(request, n);
    return n;
}

int64_t CDataForwardPullSocket::DoGetLength()
{
    return m_upstream ? m_upstream->GetLength() : kPositionNone;
}
