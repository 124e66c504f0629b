/*
 * Mixes multichannel frames of 16-bit integer or float samples down to one channel, in both
 * directions. CSoundMixdownSocket reads the upstream into a supplied buffer and mixes from there
 * into the reader's frames. CSoundPushMixdownSocket mixes the writer's frames into that buffer and
 * writes it to a mono downstream. Both work in pieces no longer than the buffer, pass each piece's
 * sideband entries along, and stop on the first non-zero sub-request status.
 */
#include "CSoundMixdownSocket.h"

#include "MixdownReplicateFrames.h"
#include "SoundSampleType.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
bool MixingType(uint32_t type)
{
    // Both constructors accept only these two types for mixing.
    return type == kSampleInt16 || type == kSampleFloat;
}

int64_t BufferLength(CSoundBuffer* buffer)
{
    // The buffer's length in frames bounds each piece; a length of 0 makes reads and writes
    // deliver nothing.
    return static_cast<CDataBuffer*>(buffer)->GetLength();
}

CFramePointer BufferFrames(CSoundBuffer* buffer)
{
    CDataBuffer* data = buffer;
    return CFramePointer(data->GetDataTraits(), data->GetFrameAddress(0));
}

// The buffer must hold whole frames of the given size.
bool BufferFits(CSoundBuffer* buffer, int32_t bytesPerFrame)
{
    // The frame size must match exactly, because frames are read or mixed into the buffer without
    // conversion. On the pull side it is the upstream's multichannel size; on the push side it is
    // the downstream's mono size.
    return BufferLength(buffer) >= 1 &&
           static_cast<CDataBuffer*>(buffer)->GetDataTraits().bytesPerFrame == bytesPerFrame && bytesPerFrame >= 1;
}
} // namespace

CSoundMixdownSocket::CSoundMixdownSocket(const CSoundTraits& traits, CSoundPullSocket* upstream, CSoundBuffer* buffer)
    : CSoundPullSocket(traits), m_upstream(upstream), m_buffer(buffer)
{
    if (upstream == nullptr || buffer == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return;
    }
    // The output must be mono, with the upstream's type and rate.
    if (traits.GetChannels() != 1 || traits.GetSampleType() != upstream->GetSampleType() ||
        traits.GetRate() != upstream->GetRate() || !MixingType(traits.GetSampleType()) || upstream->GetChannels() < 1 ||
        !BufferFits(buffer, upstream->bytesPerFrame))
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
}

CSoundMixdownSocket::~CSoundMixdownSocket() = default;

int64_t CSoundMixdownSocket::DoGetLength()
{
    return m_upstream ? m_upstream->GetLength() : kPositionNone;
}

int64_t CSoundMixdownSocket::DoRead(CDataRequest& request)
{
    if (!m_upstream || !m_buffer)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const int64_t length = BufferLength(m_buffer.Get());
    const CFramePointer staging = BufferFrames(m_buffer.Get());
    const int32_t upstreamChannels = m_upstream->GetChannels();
    int64_t produced = 0;
    int64_t position = request.position;
    CFramePointer destination = request.data;
    while (produced < frames && length > 0)
    {
        const int64_t chunk = std::min(frames - produced, length);
        CDataRequest sub(request, chunk, position, CDataRequest::kOwnList);
        sub.data = staging;
        const int64_t l = std::min(std::max<int64_t>(m_upstream->Read(sub), 0), chunk);
        // Only frames actually read are mixed; with no destination address they count as produced
        // without mixing.
        if (l > 0)
        {
            const int64_t m = destination.data != nullptr
                                  ? MixdownFrames(destination.data, staging.data, GetSampleType(), upstreamChannels, l)
                                  : l;
            if (request.destination != nullptr)
            {
                request.destination->AddAll(sub.sideband);
            }
            destination.Advance(m);
            produced += m;
            // Fewer mixed frames than read frames is reported as kSocketErrState and ends the
            // loop.
            if (m < l)
            {
                request.SetResult(kSocketErrState, -1);
                break;
            }
            // The position advances by mixed frames, so the next sub-request starts at the frame
            // after the last one delivered.
            if (position != kPositionNone)
            {
                position += m;
            }
        }
        request.TakeResult(sub, 0);
        if (request.Failed() || sub.status != 0)
        {
            break;
        }
    }
    request.SetResult(0, produced);
    return request.Complete();
}

CSoundPushMixdownSocket::CSoundPushMixdownSocket(const CSoundTraits& traits, CSoundPushSocket* downstream,
                                                 CSoundBuffer* buffer)
    : CSoundPushSocket(traits), m_downstream(downstream), m_buffer(buffer)
{
    if (downstream == nullptr || buffer == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return;
    }
    if (downstream->GetChannels() != 1 || traits.GetSampleType() != downstream->GetSampleType() ||
        traits.GetRate() != downstream->GetRate() || !MixingType(traits.GetSampleType()) || traits.GetChannels() < 1 ||
        !BufferFits(buffer, downstream->bytesPerFrame))
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
}

CSoundPushMixdownSocket::~CSoundPushMixdownSocket() = default;

// Flush is forwarded to the downstream, but its result is not passed on: the socket always reports
// 0.
int32_t CSoundPushMixdownSocket::DoFlush(void* argument)
{
    if (m_downstream)
    {
        m_downstream->Flush(argument);
    }
    return 0;
}

int64_t CSoundPushMixdownSocket::DoWrite(CDataRequest& request)
{
    if (!m_downstream || !m_buffer)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    // A positioned write moves m_position, which gives both the downstream position and each
    // piece's sideband range.
    if (request.position != kPositionNone)
    {
        m_position = request.position;
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const int64_t length = BufferLength(m_buffer.Get());
    const CFramePointer staging = BufferFrames(m_buffer.Get());
    int64_t written = 0;
    CFramePointer source = request.data;
    while (written < frames && length > 0)
    {
        const int64_t chunk = std::min(frames - written, length);
        // Each piece is mixed into staging before it is written. A missing source or a short
        // mixdown fails the whole request with kSocketErrParameter and a result of 0, even when
        // earlier pieces were already written.
        if (source.data == nullptr ||
            MixdownFrames(staging.data, source.data, GetSampleType(), GetChannels(), chunk) < chunk)
        {
            request.SetResult(kSocketErrParameter, 0);
            return request.Complete();
        }
        CDataRequest sub(request, chunk, m_position, CDataRequest::kOwnList);
        if (request.destination != nullptr)
        {
            sub.sideband = request.destination->Range(m_position, m_position + chunk);
        }
        sub.data = staging;
        const int64_t w = std::min(std::max<int64_t>(m_downstream->Write(sub), 0), chunk);
        // Source and position advance only by what the downstream accepted, so a piece taken only
        // in part is mixed again from its first unwritten frame.
        source.Advance(w);
        m_position += w;
        written += w;
        request.TakeResult(sub, 0);
        if (sub.status != 0)
        {
            break;
        }
    }
    request.SetResult(0, written);
    return request.Complete();
}
