#pragma once

// A random-access store of frames that is a pull socket and a push socket at
// once: a producer writes frames at positions, a consumer reads them back at
// positions, and the sideband entries of those frames stay beside them.
// Reads and writes share one position. Used by the thread driving its chain.

#include "CDataSocket.h"
#include "CFrameBlock.h"
#include "CSidebandList.h"

#include <cstdint>

class CDataBuffer : public CDataPullSocket, public CDataPushSocket
{
public:
    // Leave the block uncleared at construction.
    static constexpr int32_t kFlagNoClear = 0x1;
    // Grow when written past the end.
    static constexpr int32_t kFlagGrow = 0x2;

    // capacity frames of stream (plus pre frames before position 0 and post
    // frames after the end inside the block), cleared unless kFlagNoClear;
    // the sideband list starts with the given entries. Raises E_OUTOFMEMORY.
    CDataBuffer(const CDataTraits& traits, int64_t capacity, int32_t flags = 0,
                const CSidebandEntry* initialEntries = nullptr, int32_t initialCount = 0, int64_t pre = 0,
                int64_t post = 0);
    ~CDataBuffer() override;

    // Kind 1: the object's size plus the block's bytes; kind 2: the block's
    // frames.
    int64_t QuerySize(int kind) const override;

    // Reads at the request's position (or the buffer's): silence before
    // position 0, the stored frames up to the end, then end of stream.
    int64_t DoRead(CDataRequest& request) override;
    // The stored length in frames.
    int64_t DoGetLength() override;
    // Writes at the request's position (or the buffer's); a fixed buffer
    // stores what fits, a growing one grows.
    int64_t DoWrite(CDataRequest& request) override;
    int32_t DoFlush(void* argument) override;

    const CDataTraits& GetDataTraits() const { return CDataPullSocket::GetDataTraits(); }
    int64_t GetPosition() const { return m_position; }
    void SetPosition(int64_t position) { m_position = position; }
    CSidebandList& GetSideband() { return m_sideband; }
    const CFrameBlock& GetBlock() const { return m_block; }
    // The address of the frame at a stream position (inside the block), or
    // null.
    uint8_t* GetFrameAddress(int64_t position) const;

private:
    int64_t Length() const { return m_block.frames - m_post - m_pre; }
    // The request's memory must have this buffer's frame size.
    bool FitsRequest(const CDataRequest& request) const;

    CFrameBlockHolder m_blockHolder;
    CFrameBlock& m_block = m_blockHolder.block;
    int64_t m_position = 0;
    int64_t m_pre;
    int64_t m_post;
    CSidebandList m_sideband;
    int32_t m_flags;
};
