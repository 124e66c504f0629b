/*
 * Adapts between one-channel and multi-channel sound sockets by copying each sample into every
 * channel. The pull socket lets its upstream fill the start of the consumer's memory, then spreads
 * those frames in place from the last down. The push socket spreads each piece of the producer's
 * data into its own block and writes that block downstream. It advances its position by what the
 * downstream accepted.
 */
#include "CSoundReplicatorSocket.h"

#include "CFrameOps.h"
#include "MixdownReplicateFrames.h"
#include "SoundSampleType.h"
#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
// Bytes of one sample of the traits' type. The constructors refuse a type for which this is below
// 1.
int32_t ReplicatedSampleBytesOf(const CSoundTraits& traits)
{
    return BytesPerSample(static_cast<SoundSampleType>(traits.GetSampleType()));
}

// Runs before the push base class is built, so a missing downstream is raised here. The socket
// takes one channel of the downstream's type and rate.
CSoundTraits PushTraits(const CSoundPushSocket* downstream)
{
    if (downstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    return CSoundTraits(downstream->GetSampleType(), 1, downstream->GetRate());
}
} // namespace

CSoundReplicatorSocket::CSoundReplicatorSocket(const CSoundTraits& traits, CSoundPullSocket* upstream)
    : CSoundPullSocket(traits), m_upstream(upstream)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return;
    }
    if (upstream->GetChannels() != 1 || upstream->GetSampleType() != traits.GetSampleType() ||
        upstream->GetRate() != traits.GetRate() || traits.GetChannels() < 1 || ReplicatedSampleBytesOf(traits) < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
}

CSoundReplicatorSocket::~CSoundReplicatorSocket() = default;

int64_t CSoundReplicatorSocket::DoGetLength()
{
    return m_upstream ? m_upstream->GetLength() : kPositionNone;
}

int64_t CSoundReplicatorSocket::DoRead(CDataRequest& request)
{
    if (!m_upstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    // The upstream writes its one-channel frames into the start of the
    // consumer's memory; they are then spread in place from the last down.
    CDataRequest sub(request, request.frames, request.position);
    if (request.data.data != nullptr)
    {
        sub.data = CFramePointer(m_upstream->GetDataTraits(), request.data.data);
    }
    // Frames to spread: the upstream's count clamped to 0..request.frames, so a negative read
    // spreads nothing. For two int16 channels and b = 3, frame 2 is written first to bytes 8..11
    // from the sample at bytes 4..5, then frames 1 and 0.
    const int64_t b = std::min(std::max<int64_t>(m_upstream->Read(sub), 0), std::max<int64_t>(request.frames, 0));
    if (b > 0 && request.data.data != nullptr)
    {
        ReplicateFrames(request.data.data, request.data.data, ReplicatedSampleBytesOf(*this), GetChannels(), b, true);
    }
    request.TakeResult(sub, b);
    return request.Complete();
}

CSoundPushReplicatorSocket::CSoundPushReplicatorSocket(CSoundPushSocket* downstream, int64_t chunkFrames)
    : CSoundPushSocket(PushTraits(downstream)), m_downstream(downstream)
{
    if (downstream == nullptr)
    {
        return;
    }
    if (chunkFrames < 1 || downstream->GetChannels() < 1 || ReplicatedSampleBytesOf(*this) < 1 ||
        chunkFrames > std::numeric_limits<int32_t>::max())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    // The block holds chunkFrames multi-channel frames of the downstream's traits, and its length
    // bounds one downstream write.
    m_block.Allocate(downstream->GetDataTraits(), chunkFrames, false);
}

CSoundPushReplicatorSocket::~CSoundPushReplicatorSocket() = default;

int32_t CSoundPushReplicatorSocket::DoFlush(void* argument)
{
    if (m_downstream)
    {
        m_downstream->Flush(argument);
    }
    return 0;
}

int64_t CSoundPushReplicatorSocket::DoWrite(CDataRequest& request)
{
    if (!m_downstream || m_block.frames < 1)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    // A positioned write moves the socket there; otherwise the frames follow the last one written.
    if (request.position != kPositionNone)
    {
        m_position = request.position;
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const int32_t sampleBytes = ReplicatedSampleBytesOf(*this);
    const int32_t channels = m_downstream->GetChannels();
    int64_t written = 0;
    CFramePointer source = request.data;
    while (written < frames)
    {
        // Pieces of at most the block's length: with a 1024-frame block, 2500 frames go as 1024,
        // 1024 and 452, unless the downstream takes fewer.
        const int64_t chunk = std::min(m_block.frames, frames - written);
        if (source.data != nullptr)
        {
            ReplicateFrames(m_block.data, source.data, sampleBytes, channels, chunk, false);
        }
        else
        {
            // Without producer data the piece is written as silence.
            m_block.Ops().Zero(m_block, chunk);
        }
        CDataRequest sub(request, chunk, m_position, CDataRequest::kOwnList);
        if (request.destination != nullptr)
        {
            // The piece carries the producer's sideband entries for its own position range.
            sub.sideband = request.destination->Range(m_position, m_position + chunk);
        }
        sub.data = m_block;
        // Only what the downstream accepted counts. After a short write the next pass starts from
        // the new position, and a non-zero status stops the loop.
        const int64_t w = std::min(std::max<int64_t>(m_downstream->Write(sub), 0), chunk);
        m_position += w;
        source.Advance(w);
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
