#pragma once

// Reads its upstream in fixed-size chunks and keeps a window of consecutive
// chunks in one block, framed by three silent chunks before and three after,
// so that a consumer can ask for any chunk by number (GetChunk) or simply
// read frames in order (Read). Chunks before the stream and the two chunks
// after its last one read as silence. Used by the thread driving its chain.

#include "CFrameBlock.h"
#include "CSidebandList.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSoundChunkyInputBuffer : public CSoundPullSocket
{
public:
    // The chunk count of a stream whose end is not known.
    static constexpr int32_t kUnknownChunkCount = 0x7FFF0000;

    // Takes a reference to the upstream and copies its traits; primes (reads
    // the first window) at once when asked. Raises E_POINTER without an
    // upstream, kSocketErrParameter for a window or chunk below 1 or traits
    // without a frame size, E_OUTOFMEMORY, and the failures of priming.
    CSoundChunkyInputBuffer(CSoundPullSocket* upstream, int32_t windowChunks, int64_t chunkFrames, bool primeNow);
    ~CSoundChunkyInputBuffer() override;

    // The chunk's frames (chunk frames long) inside the block, or a pointer
    // with a null address when priming or the window read failed. A given
    // list receives the sideband entries of the chunk (none for the silent
    // chunks before and after the stream).
    CFramePointer GetChunk(int64_t chunk, CSidebandList* list, int64_t timeout, CDataErrorHandler* handler);
    CFramePointer GetChunk(int64_t chunk, CSidebandList* list);

    // Delivers frames in order from the read position; the request's
    // position is not used, unless positioned reads are switched on.
    int64_t DoRead(CDataRequest& request) override;
    // With positioned reads a request with a position is served from there
    // (the read position moves to it), so that several readers can take the
    // same frames one after the other out of the window. Off by default.
    void SetPositionedReads(bool on) { m_positionedReads = on; }
    // The end of the stream, kPositionNone while it is not known.
    int64_t DoGetLength() override;

    int64_t GetChunkFrames() const { return m_chunk; }
    int32_t GetWindowChunks() const { return m_windowChunks; }
    int32_t GetWindowStart() const { return m_windowStart; }
    int32_t GetChunkCount() const { return m_chunkCount; }
    int64_t GetReadPosition() const { return m_readPosition; }
    bool IsPrimed() const { return m_primed; }
    CSoundPullSocket* GetUpstream() const { return m_upstream.Get(); }

private:
    bool Prime(int64_t timeout, CDataErrorHandler* handler);
    // Reads chunks from stream chunk first into window slot slot; false on a
    // failure other than the end of the stream.
    bool ReadChunks(int64_t first, int32_t slot, int32_t count, int64_t timeout, CDataErrorHandler* handler);
    CFramePointer SlotFrames(int64_t slot) const;
    bool EndKnown() const { return m_end != kPositionNone; }

    CCountedPtr<CSoundPullSocket> m_upstream;
    int64_t m_end;
    int64_t m_margin;
    int32_t m_windowStart = 0;
    int32_t m_windowChunks;
    CFrameBlockHolder m_blockHolder;
    CFrameBlock& m_block = m_blockHolder.block;
    int64_t m_chunk;
    int32_t m_chunkCount;
    int64_t m_readPosition = 0;
    CSidebandList m_sideband;
    bool m_primed = false;
    bool m_positionedReads = false;
    // False after a failed window read: the next GetChunk reads the whole
    // window again instead of trusting slots that may be incomplete.
    bool m_windowValid = true;
};
