#pragma once

// Pull socket that reads a one-channel upstream and copies every sample
// into each of its own channels (ReplicateFrames, in place in the
// consumer's memory). Used by the thread driving its chain.

#include "CFrameBlock.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSoundReplicatorSocket : public CSoundPullSocket
{
public:
    // traits: {the upstream's sample type, the wanted channels, the
    // upstream's rate}. Raises E_POINTER without an upstream,
    // kSocketErrParameter when the upstream has other than one channel or
    // another type or rate than the traits, or the traits have no channels.
    CSoundReplicatorSocket(const CSoundTraits& traits, CSoundPullSocket* upstream);
    ~CSoundReplicatorSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    // The upstream's length.
    int64_t DoGetLength() override;

    CSoundPullSocket* GetUpstream() const { return m_upstream.Get(); }

private:
    CCountedPtr<CSoundPullSocket> m_upstream;
};

// Push socket that accepts one channel and writes every sample into each
// channel of its multi-channel downstream, in pieces of its block.
class CSoundPushReplicatorSocket : public CSoundPushSocket
{
public:
    // Traits {the downstream's sample type, 1, the downstream's rate}; a
    // block of chunkFrames downstream frames. Raises E_POINTER without a
    // downstream, kSocketErrParameter for a chunk below 1 or a downstream
    // without channels or a sample size, E_OUTOFMEMORY.
    CSoundPushReplicatorSocket(CSoundPushSocket* downstream, int64_t chunkFrames);
    ~CSoundPushReplicatorSocket() override;

    int64_t DoWrite(CDataRequest& request) override;
    // The downstream's Flush; returns 0.
    int32_t DoFlush(void* argument) override;

    CSoundPushSocket* GetDownstream() const { return m_downstream.Get(); }
    int64_t GetChunkFrames() const { return m_block.frames; }
    int64_t GetPosition() const { return m_position; }

private:
    CCountedPtr<CSoundPushSocket> m_downstream;
    CFrameBlockHolder m_blockHolder;
    CFrameBlock& m_block = m_blockHolder.block;
    int64_t m_position = 0;
};
