/*
 * Stores frames in one block laid out as pre frames, the stream, then post frames, with stream
 * position 0 at block frame pre. DoRead and DoWrite share m_position and leave it after what they
 * moved, so a request without a position carries on where the last one stopped; sideband entries
 * travel with the frames both ways.
 */
#include "CDataBuffer.h"

#include "CFrameOps.h"

#include <algorithm>

CDataBuffer::CDataBuffer(const CDataTraits& traits, int64_t capacity, int32_t flags,
                         const CSidebandEntry* initialEntries, int32_t initialCount, int64_t pre, int64_t post)
    : CDataPullSocket(traits),
      CDataPushSocket(traits),
      m_pre(std::max<int64_t>(pre, 0)),
      m_post(std::max<int64_t>(post, 0)),
      m_sideband(initialEntries, initialCount),
      m_flags(flags)
{
    const CDataTraits& own = GetDataTraits();
    // Negative counts become 0: capacity 100, pre 8, post 4 gives a block of 112 frames and a
    // Length() of 100.
    m_block.Allocate(own, std::max<int64_t>(capacity, 0) + m_pre + m_post, (flags & kFlagNoClear) == 0);
}

CDataBuffer::~CDataBuffer() = default;

int64_t CDataBuffer::QuerySize(int kind) const
{
    switch (kind)
    {
    case 1:
        return static_cast<int64_t>(sizeof(*this)) +
               m_block.Ops().SizeInBytes(m_block, m_block.frames, CFrameOps::kUnitFrames);
    case 2:
        return m_block.frames;
    default:
        return 0;
    }
}

uint8_t* CDataBuffer::GetFrameAddress(int64_t position) const
{
    const int64_t frame = m_pre + position;
    // Valid positions run from -pre to Length() + post - 1, so the pre and post frames can be
    // addressed too.
    if (m_block.data == nullptr || frame < 0 || frame >= m_block.frames)
    {
        return nullptr;
    }
    return m_block.data + frame * m_block.bytesPerFrame;
}

bool CDataBuffer::FitsRequest(const CDataRequest& request) const
{
    return request.data.data == nullptr || request.data.bytesPerFrame == m_block.bytesPerFrame;
}

int64_t CDataBuffer::DoRead(CDataRequest& request)
{
    if (!FitsRequest(request))
    {
        request.SetResult(kSocketErrParameter, 0);
        return request.Complete();
    }
    if (request.position != kPositionNone)
    {
        m_position = request.position;
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const CFrameOps& ops = m_block.Ops();
    int64_t zeroed = 0;
    // Positions before 0 read as silence, not from the pre frames: position -3, 10 frames, length
    // 5 zeroes 3, copies 5, reports 8 and leaves the position at 5.
    if (m_position < 0)
    {
        zeroed = std::min(-m_position, frames);
        ops.Zero(request.data, zeroed);
        m_position += zeroed;
    }
    // Past the end this goes negative and nothing is copied, so only the zeroed frames count and 0
    // means end of stream.
    const int64_t copied = std::min(frames - zeroed, Length() - m_position);
    if (copied > 0)
    {
        const CFramePointer source(m_block, m_block.data + (m_pre + m_position) * m_block.bytesPerFrame);
        ops.Copy(request.data.Advanced(zeroed), source, copied);
        int64_t from = m_position;
        m_sideband.CopyRangeTo(*request.destination, copied, from);
        m_position += copied;
    }
    request.SetResult(0, zeroed + std::max<int64_t>(copied, 0));
    return request.Complete();
}

int64_t CDataBuffer::DoGetLength()
{
    return Length();
}

int64_t CDataBuffer::DoWrite(CDataRequest& request)
{
    if (!FitsRequest(request))
    {
        request.SetResult(kSocketErrParameter, 0);
        return request.Complete();
    }
    if (request.position != kPositionNone)
    {
        m_position = request.position;
    }
    int64_t n = 0;
    // A negative position writes nothing and reports 0 frames.
    if (m_position >= 0 && request.frames > 0)
    {
        n = request.frames;
        const int64_t length = Length();
        if ((m_flags & kFlagGrow) == 0)
        {
            n = std::max<int64_t>(std::min(n, length - m_position), 0);
        }
        else if (m_position + n > length)
        {
            // The new part is cleared when a gap opens before the write or post frames exist:
            // length 100, post 4, 10 frames written at 120 resizes to 134 frames.
            const bool clearNewPart = m_position > length || m_post > 0;
            const int32_t resized = m_block.Resize(m_post + m_pre + m_position + n, true, nullptr, clearNewPart);
            if (resized != 0)
            {
                request.SetResult(resized, 0);
                return request.Complete();
            }
        }
        if (n > 0)
        {
            const CFramePointer target(m_block, m_block.data + (m_pre + m_position) * m_block.bytesPerFrame);
            m_block.Ops().Copy(target, request.data, n);
            // Entries from this buffer's own list are not added again, but the cursor still moves
            // to the write's end.
            if (request.destination != nullptr && request.destination != &m_sideband)
            {
                m_sideband.AddRange(*request.destination, m_position, m_position + n);
            }
            m_sideband.SetCursor(m_position + n);
            m_position += n;
        }
    }
    request.SetResult(0, n);
    return request.Complete();
}

int32_t CDataBuffer::DoFlush(void*)
{
    return 0;
}
