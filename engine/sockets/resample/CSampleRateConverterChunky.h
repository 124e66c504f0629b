#pragma once

// The chunk-based pull sample-rate converter (ResampleModeChunky): the input
// is cut into chunks whose length is a multiple of L x M, so every chunk
// starts at phase 0 and gives the same number of output frames, and whole
// chunks are filtered from a chunky input buffer that keeps the previous
// chunk in front of each one. Double coefficients, sums in double in tap
// order, output clamped to [-1, 1]; the output is the input delayed by
// N/2 + 1 input frames. Keeps no position: each read finds its chunks from
// the request's position. Driven by the thread that reads the chain.

#include "CResamplingFilterSpec.h"
#include "CSoundChunkyInputBuffer.h"
#include "CSoundSocket.h"
#include "TResamplingFilterCoefficientsCache.h"

#include <cstdint>

class CSampleRateConverterChunky : public CSoundPullSocket, public CResamplingFilterSpec
{
public:
    // The largest chunk this converter takes: a ratio whose L x M needs
    // more input frames per chunk is refused.
    static constexpr int64_t kMaxChunkFrames = int64_t{1} << 22;

    // Reads source through a float converter socket and a chunky input
    // buffer of n = max(3, (bufferBytes div (channels x 4)) div chunk)
    // chunks (fewer when the source's length is known and shorter); the
    // buffer primes at once when primeNow is set. Raises kSocketErrParameter
    // for a frameless source (E_POINTER without one), a spec that cannot be
    // designed or a chunk above kMaxChunkFrames.
    CSampleRateConverterChunky(CSoundPullSocket* source, const CResamplingFilterSpec& spec, int32_t bufferBytes,
                               bool primeNow);
    ~CSampleRateConverterChunky() override;

    // Serves a request at its position (kSocketErrParameter without one).
    int64_t DoRead(CDataRequest& request) override;
    // The input buffer's length converted to output frames (ceil(length x
    // L / M)), or kPositionNone.
    int64_t DoGetLength() override;

    // Filters n output frames of one chunk whose first input frame is at
    // input; the N frames before it (the previous chunk) must be readable.
    void FilterChunk(float* output, int64_t frames, const float* input) const;

    int64_t GetChunkFrames() const { return m_chunk; }
    int64_t GetOutputChunkFrames() const { return m_outputChunk; }
    int64_t GetLN() const { return m_LN; }
    int64_t GetLM() const { return m_LM; }
    CSoundChunkyInputBuffer* GetInputBuffer() const { return m_inputBuffer.Get(); }
    const TResamplingFilterCoefficientsCache<double>* GetTable() const { return m_table.Get(); }

private:
    int64_t m_LN;
    int64_t m_LM;
    int64_t m_chunk;
    int64_t m_outputChunk;
    CCountedPtr<CSoundChunkyInputBuffer> m_inputBuffer;
    CCountedPtr<TResamplingFilterCoefficientsCache<double>> m_table;
};

// The input frames per chunk for a spec: the smallest multiple of L x M
// that exceeds N (when N + 1 is itself a multiple, the next one), in 64 bits.
int64_t ResampleChunkyChunkFrames(const CResamplingFilterSpec& spec);
