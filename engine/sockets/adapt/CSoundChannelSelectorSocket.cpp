/*
 * Picks and reorders channels of one upstream into a new stream: output channel i is upstream
 * channel channelMap[i], and a channel may appear more than once. Reads go through a
 * deinterleaver, which splits each upstream chunk into per-channel blocks in a 64-byte-aligned
 * work area. An interleaver then merges the mapped blocks into the caller's buffer. A single
 * output channel skips the interleaver and is written straight into the destination.
 */
#include "CSoundChannelSelectorSocket.h"

#include "SoundSampleType.h"
#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int32_t kSelectedMaxChannels = CSoundChannelDeinterleaver::kMaxChannels;

CSoundTraits SelectedOutputTraits(const CSoundPullSocket* upstream, int32_t channelCount)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits(0, channelCount, 0);
    }
    return CSoundTraits(upstream->GetSampleType(), channelCount, upstream->GetRate());
}

int32_t SelectedSampleBytesOf(const CSoundTraits& traits)
{
    return BytesPerSample(static_cast<SoundSampleType>(traits.GetSampleType()));
}
} // namespace

CSoundChannelSelectorSocket::CSoundChannelSelectorSocket(CSoundPullSocket* upstream, int32_t channelCount,
                                                         const int32_t* channelMap, int64_t chunkFrames)
    : CSoundPullSocket(SelectedOutputTraits(upstream, channelCount)), m_chunk(chunkFrames)
{
    // The traits helper has already raised E_POINTER. If construction goes on, the socket has no
    // deinterleaver and DoRead reports kSocketErrState.
    if (upstream == nullptr)
    {
        return;
    }
    if (channelMap == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return;
    }
    const int32_t upstreamChannels = upstream->GetChannels();
    bool valid = upstreamChannels >= 1 && upstreamChannels <= kSelectedMaxChannels && channelCount >= 1 &&
                 channelCount <= kSelectedMaxChannels && chunkFrames >= 1 &&
                 chunkFrames <= std::numeric_limits<int32_t>::max() && SelectedSampleBytesOf(*this) >= 1;
    for (int32_t i = 0; valid && i < channelCount; ++i)
    {
        // Entries may repeat; each only has to name an existing upstream channel.
        valid = channelMap[i] >= 0 && channelMap[i] < upstreamChannels;
    }
    if (!valid)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    std::copy(channelMap, channelMap + channelCount, m_map);
    m_deinterleaver = new CSoundChannelDeinterleaver(upstream, chunkFrames);
    if (channelCount != 1)
    {
        m_interleaver = new CSoundChannelInterleaver(GetSoundTraits());
        // Each channel block starts on a 64-byte boundary, so the layout
        // kernels can take their block paths.
        m_workStride = (chunkFrames * SelectedSampleBytesOf(*this) + 63) / 64 * 64;
        CDataTraits bytes;
        // With one byte per frame, the block's frame count is its size in bytes, that is, stride
        // times channelCount.
        bytes.bytesPerFrame = 1;
        m_work.Allocate(bytes, m_workStride * channelCount, false);
    }
}

CSoundChannelSelectorSocket::~CSoundChannelSelectorSocket() = default;

CSoundPullSocket* CSoundChannelSelectorSocket::GetUpstream() const
{
    CCountedPtr<CSoundPullSocket> upstream;
    // Null when construction stopped before the deinterleaver was made.
    if (m_deinterleaver)
    {
        m_deinterleaver->GetUpstream(upstream);
    }
    return upstream.Get();
}

int64_t CSoundChannelSelectorSocket::DoGetLength()
{
    CSoundPullSocket* upstream = GetUpstream();
    return upstream != nullptr ? upstream->GetLength() : kPositionNone;
}

bool CSoundChannelSelectorSocket::SetUpstream(CSoundPullSocket* upstream)
{
    // The new upstream must match this socket's channel count, rate and sample type, and must
    // cover every map entry. The replacement deinterleaver keeps the same chunk size.
    if (upstream == nullptr || upstream->GetChannels() != GetChannels() || upstream->GetRate() != GetRate() ||
        upstream->GetSampleType() != GetSampleType())
    {
        return false;
    }
    for (int32_t i = 0; i < GetChannels(); ++i)
    {
        if (m_map[i] >= upstream->GetChannels())
        {
            return false;
        }
    }
    m_deinterleaver = new CSoundChannelDeinterleaver(upstream, m_chunk);
    return true;
}

int64_t CSoundChannelSelectorSocket::DoRead(CDataRequest& request)
{
    const int32_t channelCount = GetChannels();
    if (!m_deinterleaver || channelCount < 1 || channelCount > kSelectedMaxChannels)
    {
        // No deinterleaver means construction did not finish, which is reported as a state error
        // rather than a bad parameter.
        request.SetResult(m_deinterleaver ? kSocketErrParameter : kSocketErrState, -1);
        return request.Complete();
    }
    void* upstreamPointers[kSelectedMaxChannels] = {};
    if (channelCount == 1)
    {
        // The wanted channel goes straight into the destination.
        upstreamPointers[m_map[0]] = request.data.data;
        CDataRequest sub(request, request.frames, request.position);
        const int64_t frames = m_deinterleaver->Deinterleave(sub, upstreamPointers);
        request.TakeResult(sub, frames);
        return request.Complete();
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    int64_t done = 0;
    int64_t position = request.position;
    const void* outputPointers[kSelectedMaxChannels] = {};
    while (done < frames)
    {
        // The blocks are refilled from their start for each chunk, since the interleaver does not
        // advance the pointers it is given.
        const int64_t g = std::min(m_chunk, frames - done);
        // One block per distinct upstream channel, in map order.
        std::fill(upstreamPointers, upstreamPointers + kSelectedMaxChannels, nullptr);
        int32_t blocks = 0;
        for (int32_t i = 0; i < channelCount; ++i)
        {
            // E.g. map {1, 0, 1} puts upstream channel 1 in block 0 and channel 0 in block 1,
            // giving output pointers {block 0, block 1, block 0}.
            const int32_t channel = m_map[i];
            if (upstreamPointers[channel] == nullptr)
            {
                upstreamPointers[channel] = m_work.data + m_workStride * blocks++;
            }
            outputPointers[i] = upstreamPointers[channel];
        }
        CDataRequest sub(request, g, position, CDataRequest::kOwnList);
        const int64_t l = std::min(std::max<int64_t>(m_deinterleaver->Deinterleave(sub, upstreamPointers), 0), g);
        if (l > 0)
        {
            if (request.data.data != nullptr)
            {
                m_interleaver->Interleave(request.data.Advanced(done), outputPointers, l);
            }
            if (request.destination != nullptr)
            {
                request.destination->AddAll(sub.sideband);
            }
            done += l;
            if (position != kPositionNone)
            {
                position += l;
            }
        }
        // The status is merged even for an empty chunk, and any nonzero status ends the read.
        request.TakeResult(sub, 0);
        if (sub.status != 0)
        {
            break;
        }
    }
    request.SetResult(0, done);
    return request.Complete();
}
