#pragma once

// A sliding window of frames read ahead from an upstream pull socket: Fill
// tops it up, Advance drops frames at the head, Seek jumps, and the end of
// the stream becomes known when a read comes back short. Not a socket; its
// owner (a sample-rate converter) uses it on the thread driving the chain.
// Frames are moved down only when that is cheap or unavoidable, and reads
// are sized in whole granules so the upstream sees large, aligned requests.

#include "CDataErrorHandler.h"
#include "CDataSocket.h"
#include "CFrameBlock.h"
#include "CSidebandList.h"

#include <cstdint>

class CDataCachingBuffer : public CDataTraits
{
public:
    // Holds capacity frames, with pre frames before and post frames after
    // them inside the block (cleared: silence around the window). Raises
    // E_POINTER without an upstream and E_OUTOFMEMORY.
    CDataCachingBuffer(CDataPullSocket* upstream, int64_t capacity, int64_t granule, int32_t readAheadLimit,
                       int64_t post, int64_t pre);
    virtual ~CDataCachingBuffer();
    CDataCachingBuffer(const CDataCachingBuffer&) = delete;
    CDataCachingBuffer& operator=(const CDataCachingBuffer&) = delete;

    // Frames held from the head.
    virtual int64_t GetAvailable() const;
    virtual int64_t GetCapacity() const;
    // Frames from the head to the end, or 0x7FFFFFFF while the end is not
    // known.
    virtual int64_t GetRemaining() const;
    // FillEx without a time limit and without an error handler.
    virtual int64_t Fill(int64_t& frames, bool grow, bool exact);
    // Makes at least the requested frames available from the head (fewer at
    // the end of the stream); returns the frames available, at most the
    // request, also through frames. Raises the upstream's failures, -39
    // when the end moves, and E_OUTOFMEMORY when growing fails.
    virtual int64_t FillEx(int64_t& frames, int64_t timeout, CDataErrorHandler* handler, bool grow, bool exact);
    // Drops frames at the head (or seeks past the window); returns the new
    // head position.
    virtual int64_t Advance(int64_t frames);
    // The frame at head + offset; a null address when offset is not below
    // the available count (or lies before the block).
    virtual CFramePointer GetFrames(int64_t offset) const;
    virtual uint8_t* GetFrameAddress(int64_t offset);
    virtual const uint8_t* GetFrameAddress(int64_t offset) const;
    virtual int64_t GetEnd() const;
    virtual int64_t CopySidebandTo(CSidebandList& destination, int64_t frames, int64_t position);
    virtual CSidebandEntry FindTag(int64_t position) const;
    virtual int64_t GetHeadPosition() const;
    // Moves the head to a position (clamped to the stream); returns it.
    virtual int64_t Seek(int64_t& position);
    // Cuts frames off the end of a stream whose end is known (else raises
    // kSocketErrEndOfStream); returns the new end.
    virtual int64_t ShortenEnd(int64_t& frames);
    // Reduces the capacity, keeping the oldest frames; returns the capacity.
    virtual int64_t Shrink(int64_t capacity);

    int64_t GetTailPosition() const { return m_tailPosition; }
    CSidebandList& GetSideband() { return m_sideband; }
    CDataPullSocket* GetUpstream() const { return m_upstream.Get(); }

private:
    bool EndKnown() const { return m_end >= 0; }
    uint8_t* OffsetAddress(int64_t offset) const;
    CFramePointer OffsetPointer(int64_t offset) const;
    // Moves the held frames to offset 0 and clears the post area after them.
    void MoveToFront();
    // Keeps the entries of the frames the block holds.
    void TrimSideband();

    CFrameBlockHolder m_blockHolder;
    int64_t m_capacity;
    int64_t m_head = 0;
    int64_t m_tail = 0;
    int64_t m_tailPosition = 0;
    int64_t m_end = kPositionNone;
    int64_t m_initialCapacity;
    int64_t m_granule;
    int64_t m_pre;
    int64_t m_post;
    CCountedPtr<CDataPullSocket> m_upstream;
    CSidebandList m_sideband;
    int32_t m_readAheadLimit;
};
