#pragma once

// Reads N one-channel pull sockets and delivers one N-channel stream:
// channel i of every frame comes from input i. Reads its inputs in chunks
// and delivers only the frames that every input delivered. Used by the
// thread driving its chain.

#include "CFrameBlock.h"
#include "CSoundChannelInterleaver.h"
#include "CSoundSocket.h"

#include <cstdint>
#include <vector>

class CSoundChannelInterleaverSocket : public CSoundPullSocket
{
public:
    // Output traits: the first input's sample type and rate, inputCount
    // channels. Takes a reference to each input. Raises E_POINTER without
    // inputs, kSocketErrParameter when inputCount is outside 1..64, an input
    // is missing, has other than one channel or differs from the first in
    // rate or sample type, or the chunk is below 1; E_OUTOFMEMORY.
    CSoundChannelInterleaverSocket(int32_t inputCount, CSoundPullSocket* const* inputs, int64_t chunkFrames);
    ~CSoundChannelInterleaverSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    // The first input's length.
    int64_t DoGetLength() override;

    int32_t GetInputCount() const { return static_cast<int32_t>(m_inputs.size()); }
    CSoundPullSocket* GetInput(int32_t index) const { return m_inputs[static_cast<size_t>(index)].Get(); }
    int64_t GetChunkFrames() const { return m_chunk; }

private:
    std::vector<CCountedPtr<CSoundPullSocket>> m_inputs;
    CCountedPtr<CSoundChannelInterleaver> m_interleaver;
    int64_t m_chunk;
    // inputCount areas of chunk samples, one per input.
    CFrameBlockHolder m_stagingHolder;
    CFrameBlock& m_staging = m_stagingHolder.block;
};
