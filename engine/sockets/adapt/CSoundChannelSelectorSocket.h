#pragma once

// Picks, reorders or repeats channels of one upstream: output channel i is
// upstream channel map[i] (for example channels 1 and 0 of a stereo stream,
// or channel 0 alone). Reads the upstream in chunks; a channel named twice
// is split once per chunk. Used by the thread driving its chain.

#include "CFrameBlock.h"
#include "CSoundChannelDeinterleaver.h"
#include "CSoundChannelInterleaver.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSoundChannelSelectorSocket : public CSoundPullSocket
{
public:
    // Output traits: the upstream's sample type and rate, channelCount
    // channels. Raises E_POINTER without an upstream or map,
    // kSocketErrParameter when the upstream has no or more than 64
    // channels, channelCount is outside 1..64, a map entry is negative or
    // not below the upstream's channel count, or the chunk is below 1;
    // E_OUTOFMEMORY.
    CSoundChannelSelectorSocket(CSoundPullSocket* upstream, int32_t channelCount, const int32_t* channelMap,
                                int64_t chunkFrames);
    ~CSoundChannelSelectorSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    // The upstream's length.
    int64_t DoGetLength() override;
    // Accepts only an upstream with the selector's own sample type, channel
    // count and rate, and splits it from then on.
    bool SetUpstream(CSoundPullSocket* upstream) override;

    int32_t GetMappedChannel(int32_t outputChannel) const { return m_map[outputChannel]; }
    int64_t GetChunkFrames() const { return m_chunk; }
    CSoundPullSocket* GetUpstream() const;

private:
    CCountedPtr<CSoundChannelDeinterleaver> m_deinterleaver;
    CCountedPtr<CSoundChannelInterleaver> m_interleaver;
    int64_t m_chunk;
    // One block per output channel at most, each starting on a 64-byte
    // boundary.
    CFrameBlockHolder m_workHolder;
    CFrameBlock& m_work = m_workHolder.block;
    int64_t m_workStride = 0;
    int32_t m_map[CSoundChannelDeinterleaver::kMaxChannels] = {};
};
