/*
 * Adapts a pull socket into per-channel blocks. Each Deinterleave call reads the upstream one
 * chunk at a time into a staging block and passes the sideband entries on. The deinterleave kernel
 * then scatters each chunk's samples to the caller's channel pointers.
 */
#include "CSoundChannelDeinterleaver.h"

#include "SoundKernelTable.h"
#include "SoundSampleType.h"
#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
CDataTraits DeinterleavedTraitsOf(const CSoundPullSocket* upstream)
{
    // Runs while the CDataTraits base is being built, before m_upstream exists, so a null upstream
    // is caught before anything dereferences it.
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CDataTraits();
    }
    return upstream->GetDataTraits();
}
} // namespace

CSoundChannelDeinterleaver::CSoundChannelDeinterleaver(CSoundPullSocket* upstream, int64_t chunkFrames)
    : CDataTraits(DeinterleavedTraitsOf(upstream)), m_upstream(upstream)
{
    if (chunkFrames < 1 || chunkFrames > std::numeric_limits<int32_t>::max())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    m_staging.Allocate(*this, chunkFrames, false);
}

CSoundChannelDeinterleaver::~CSoundChannelDeinterleaver() = default;

void CSoundChannelDeinterleaver::GetUpstream(CCountedPtr<CSoundPullSocket>& out)
{
    out = m_upstream;
}

int64_t CSoundChannelDeinterleaver::Deinterleave(CDataRequest& request, void* const* channelPointers)
{
    const int32_t channels = m_upstream ? m_upstream->GetChannels() : 0;
    const int32_t sampleBytes =
        BytesPerSample(m_upstream ? static_cast<SoundSampleType>(m_upstream->GetSampleType()) : kSampleNone);
    // Checks the upstream's format against the size of the local pointer array and against the
    // staging block before any reading.
    if (channels < 1 || channels > kMaxChannels || sampleBytes < 1 || m_staging.frames < 1)
    {
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }
    void* pointers[kMaxChannels];
    std::copy(channelPointers, channelPointers + channels, pointers);
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    int64_t done = 0;
    int64_t position = request.position;
    while (done < frames)
    {
        // E.g. 1000 frames with a 256-frame chunk are read as 256, 256, 256 and 232.
        const int64_t r = std::min(m_staging.frames, frames - done);
        CDataRequest sub(request, r, position, CDataRequest::kOwnList);
        sub.flags &= ~CDataRequest::Nested;
        sub.data = m_staging;
        // A negative result counts as 0 frames and an overlong one is capped at the chunk, so the
        // kernel never reads past staging.
        const int64_t h = std::min(std::max<int64_t>(m_upstream->Read(sub), 0), r);
        if (request.destination != nullptr)
        {
            request.destination->AddAll(sub.sideband);
        }
        const void* source = m_staging.data;
        DeinterleaveJob job{pointers, &source, static_cast<int32_t>(h), channels, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::DeinterleaveSamples>(&job);
        request.TakeResult(sub, 0);
        done += h;
        if (sub.status != 0)
        {
            break;
        }
        if (position != kPositionNone)
        {
            position += h;
        }
    }
    request.SetResult(0, done);
    return request.Complete();
}
