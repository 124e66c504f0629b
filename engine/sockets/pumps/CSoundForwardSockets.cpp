/*
 * Pass-through sound sockets with one neighbour each, and ProcessFrames as the place to work on
 * the frames. The pull socket reads from its upstream first, then runs ProcessFrames on a nested
 * sub-request over the frames delivered. The push socket runs ProcessFrames first, then writes the
 * caller's request downstream. A ProcessFrames failure is copied into the caller's request and
 * completes it.
 */
#include "CSoundForwardSockets.h"

#include <algorithm>

CSoundForwardPullSocket::CSoundForwardPullSocket(const CSoundTraits& traits, CSoundPullSocket* upstream)
    : CSoundPullSocket(traits), m_upstream(upstream)
{
}

CSoundForwardPullSocket::~CSoundForwardPullSocket() = default;

int64_t CSoundForwardPullSocket::DoRead(CDataRequest& request)
{
    if (!m_upstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    const int64_t n = m_upstream->Read(request);
    // When the read returns kPositionNone, the sub-request covers the whole requested count.
    CDataRequest sub(request, n == kPositionNone ? request.frames : n, request.position);
    sub.flags |= CDataRequest::Nested;
    const int64_t processed = ProcessFrames(sub);
    if (sub.Failed())
    {
        // The frames counted as done are the sub-request's own when processing returned a negative
        // count, and otherwise the smaller of read and processed: 100 read with 60 processed
        // counts 60.
        int64_t m = processed < 0 ? sub.done : std::min(n, processed);
        request.TakeResult(sub, m);
        return request.Complete();
    }
    // On success the read count is returned, whatever count processing reported.
    return n;
}

int64_t CSoundForwardPullSocket::DoGetLength()
{
    return m_upstream ? m_upstream->GetLength() : kPositionNone;
}

bool CSoundForwardPullSocket::SetUpstream(CSoundPullSocket* upstream)
{
    m_upstream = upstream;
    return true;
}

CCountedPtr<CSoundPullSocket>& CSoundForwardPullSocket::UpstreamSlot()
{
    return m_upstream;
}

CSoundForwardPushSocket::CSoundForwardPushSocket(const CSoundTraits& traits, CSoundPushSocket* downstream)
    : CSoundPushSocket(traits), m_downstream(downstream)
{
}

CSoundForwardPushSocket::~CSoundForwardPushSocket() = default;

int64_t CSoundForwardPushSocket::DoWrite(CDataRequest& request)
{
    if (!m_downstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    // Processing runs before the write, over a sub-request with the same count and position.
    CDataRequest sub(request, request.frames, request.position);
    const int64_t processed = ProcessFrames(sub);
    if (sub.Failed())
    {
        int64_t m = processed;
        request.TakeResult(sub, m);
        return request.Complete();
    }
    // The caller's request, not the sub-request, is what reaches the downstream.
    return m_downstream->Write(request);
}

int32_t CSoundForwardPushSocket::DoFlush(void* argument)
{
    return m_downstream ? m_downstream->Flush(argument) : kSocketErrState;
}

bool CSoundForwardPushSocket::SetDownstream(CSoundPushSocket* downstream)
{
    m_downstream = downstream;
    return true;
}

CCountedPtr<CSoundPushSocket>& CSoundForwardPushSocket::DownstreamSlot()
{
    return m_downstream;
}
