#pragma once

// Reads a multi-channel upstream in chunks and splits the frames into
// separate per-channel blocks, writing only the channels the caller asks
// for. Used by the thread driving its chain.

#include "CCountedObject.h"
#include "CDataRequest.h"
#include "CDataTraits.h"
#include "CFrameBlock.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSoundChannelDeinterleaver : public CDataTraits, public virtual CCountedObject
{
public:
    // The most channels an upstream may have.
    static constexpr int32_t kMaxChannels = 64;

    // Takes a reference to the upstream; the staging block holds chunk
    // frames of it. Raises E_POINTER without an upstream, kSocketErrParameter
    // for a chunk below 1 or above 2^31 - 1 frames, E_OUTOFMEMORY.
    CSoundChannelDeinterleaver(CSoundPullSocket* upstream, int64_t chunkFrames);
    ~CSoundChannelDeinterleaver() override;

    // Reads the request's frames from the upstream at the request's position
    // and writes channel c of frame f to element f of channelPointers[c]
    // (one entry per upstream channel; null skips the channel). The
    // request's destination list receives the upstream's entries. Returns
    // the frames split; the request carries the upstream's status.
    virtual int64_t Deinterleave(CDataRequest& request, void* const* channelPointers);
    // A new reference to the upstream.
    virtual void GetUpstream(CCountedPtr<CSoundPullSocket>& out);

    int64_t GetChunkFrames() const { return m_staging.frames; }

private:
    CCountedPtr<CSoundPullSocket> m_upstream;
    CFrameBlockHolder m_stagingHolder;
    CFrameBlock& m_staging = m_stagingHolder.block;
};
