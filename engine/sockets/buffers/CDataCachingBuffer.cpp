/*
 * Keeps a window of an upstream stream in one block: offsets 0 to m_capacity after m_pre frames,
 * with frames held from m_head to m_tail and m_tailPosition the stream position just after m_tail.
 * FillEx pulls more at the tail, Advance and Seek move the head, and ShortenEnd and Shrink cut the
 * window; each keeps the head position, m_tailPosition - m_tail + m_head, in step. m_end is
 * negative until the end is known, from the upstream's length or a short read.
 */
#include "CDataCachingBuffer.h"

#include "CFrameOps.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
CDataTraits CachedDataTraitsOf(const CDataPullSocket* upstream)
{
    if (upstream == nullptr)
    {
        // A null upstream raises E_POINTER before any member is built.
        ZonResult_ThrowIfFailed(E_POINTER);
        return CDataTraits{};
    }
    return upstream->GetDataTraits();
}

// The smallest multiple of granule that is not below value.
int64_t RoundUpToGranule(int64_t value, int64_t granule)
{
    // The remainder is made non-negative so negative values round up too: 1000 with granule 256
    // gives 1024, -10 gives 0; granule must be above 0.
    int64_t remainder = value % granule;
    if (remainder < 0)
    {
        remainder += granule;
    }
    return remainder == 0 ? value : value + (granule - remainder);
}
} // namespace

CDataCachingBuffer::CDataCachingBuffer(CDataPullSocket* upstream, int64_t capacity, int64_t granule,
                                       int32_t readAheadLimit, int64_t post, int64_t pre)
    : CDataTraits(CachedDataTraitsOf(upstream)),
      m_capacity(std::max<int64_t>(capacity, 0)),
      m_initialCapacity(std::max<int64_t>(capacity, 0)),
      m_granule(std::max<int64_t>(granule, 0)),
      m_pre(std::max<int64_t>(pre, 0)),
      m_post(std::max<int64_t>(post, 0)),
      m_upstream(upstream),
      m_readAheadLimit(readAheadLimit)
{
    if (ops == nullptr)
    {
        ops = &GetDefaultFrameOps();
    }
    m_blockHolder.block.Allocate(*this, m_pre + m_capacity + m_post, true);
    if (m_upstream)
    {
        m_end = m_upstream->GetLength();
        // A negative upstream length leaves the end unknown.
        if (m_end < 0)
        {
            m_end = kPositionNone;
        }
    }
}

CDataCachingBuffer::~CDataCachingBuffer() = default;

uint8_t* CDataCachingBuffer::OffsetAddress(int64_t offset) const
{
    const CFrameBlock& block = m_blockHolder.block;
    const int64_t frame = m_pre + offset;
    // Offsets from -pre up to capacity + post, the frame just past the block included, give an
    // address.
    if (block.data == nullptr || frame < 0 || frame > block.frames)
    {
        return nullptr;
    }
    return block.data + frame * block.bytesPerFrame;
}

CFramePointer CDataCachingBuffer::OffsetPointer(int64_t offset) const
{
    return CFramePointer(*this, OffsetAddress(offset));
}

int64_t CDataCachingBuffer::GetAvailable() const
{
    return m_tail - m_head;
}

int64_t CDataCachingBuffer::GetCapacity() const
{
    return m_capacity;
}

int64_t CDataCachingBuffer::GetRemaining() const
{
    return EndKnown() ? m_end - GetHeadPosition() : 0x7FFFFFFF;
}

int64_t CDataCachingBuffer::Fill(int64_t& frames, bool grow, bool exact)
{
    return FillEx(frames, CDataRequest::kNoTimeout, nullptr, grow, exact);
}

void CDataCachingBuffer::MoveToFront()
{
    const int64_t held = m_tail - m_head;
    const CFrameOps& table = Ops();
    if (m_head != 0 && held > 0)
    {
        table.Copy(OffsetPointer(0), OffsetPointer(m_head), held);
    }
    // Up to post frames after the moved frames are cleared: capacity 1000, head 300, tail 500
    // moves 200 frames to offset 0, clears from 200 and leaves tail at 200.
    const int64_t room = m_capacity + m_post - held;
    table.Zero(OffsetPointer(held), std::min(m_post, std::max<int64_t>(room, 0)));
    m_tail -= m_head;
    m_head = 0;
}

int64_t CDataCachingBuffer::FillEx(int64_t& frames, int64_t timeout, CDataErrorHandler* handler, bool grow,
                                   bool exact)
{
    int64_t wanted = frames;
    const int64_t held = m_tail - m_head;
    if (wanted <= held)
    {
        return wanted;
    }

    // An empty window restarts at offset 0 with no copy.
    if (held == 0 || m_capacity == 0)
    {
        m_head = 0;
        m_tail = 0;
    }
    else if (m_head * 100 / m_capacity >= 20 && held * 100 / m_capacity <= 30)
    {
        MoveToFront();
    }

    // With the end known, wanted stops at what the upstream still has.
    if (EndKnown() && held + (m_end - m_tailPosition) < wanted)
    {
        wanted = held + (m_end - m_tailPosition);
    }

    if (wanted > m_capacity - m_head)
    {
        // Growth starts from the capacity, else half the initial one, else 512, doubling until
        // wanted fits: from 0 with wanted 1500 it goes 512, 1024, 2048.
        if (wanted > m_capacity && grow)
        {
            int64_t capacity = m_capacity;
            if (capacity == 0)
            {
                capacity = m_initialCapacity / 2;
            }
            if (capacity == 0)
            {
                capacity = 512;
            }
            while (capacity < wanted)
            {
                capacity *= 2;
            }
            ZonResult_ThrowIfFailed(m_blockHolder.block.Resize(m_pre + capacity + m_post, true, nullptr, true));
            m_capacity = capacity;
            Ops().Zero(OffsetPointer(m_capacity), m_post);
        }
        else if (wanted > m_capacity)
        {
            wanted = m_capacity;
        }
        // The held frames must start at offset 0 for wanted frames to fit after them.
        MoveToFront();
    }

    const int64_t available = m_tail - m_head;
    int64_t need = wanted - available;
    const int64_t room = m_capacity - m_tail;
    int64_t readSize = need;
    // Only an untimed, inexact fill reads ahead; otherwise exactly the missing frames are read, up
    // to the room.
    if (timeout == CDataRequest::kNoTimeout && !exact)
    {
        int64_t limit = room;
        if (EndKnown())
        {
            limit = std::min(limit, m_end - m_tailPosition);
        }
        if (m_granule > 0)
        {
            // need is stretched so the read ends on a granule boundary: tail position 1000, need
            // 100, granule 256 gives 280.
            need = RoundUpToGranule(m_tailPosition + need, m_granule) - m_tailPosition;
        }
        if (need > limit)
        {
            readSize = limit;
        }
        else
        {
            readSize = need;
            // When need spans fewer granules than m_readAheadLimit, every whole granule that still
            // fits is added: 280 is 2 granules, and with a limit of 1000 the read grows to 792.
            if (m_granule > 0 && (need - 1) / m_granule + 1 < m_readAheadLimit)
            {
                while (readSize + m_granule <= limit)
                {
                    readSize += m_granule;
                }
            }
        }
    }
    readSize = std::min(readSize, room);

    if (readSize > 0 && m_upstream)
    {
        CSidebandList entries;
        CDataRequest read(readSize, OffsetPointer(m_tail), m_tailPosition,
                          CDataRequest::ThrowOnNestedFailure | CDataRequest::ThrowOnNestedShort |
                              CDataRequest::ThrowOnNestedTimeout | CDataRequest::ThrowOnFailure,
                          &entries, handler, timeout);
        const int64_t got = std::max<int64_t>(m_upstream->Read(read), 0);
        m_sideband.AddAll(entries);
        // An untimed read without a handler that comes back short marks the end; if the end was
        // already known, the end moved and kSocketErrEndMoved is raised.
        if (got < readSize)
        {
            if (timeout == CDataRequest::kNoTimeout && handler == nullptr)
            {
                if (EndKnown())
                {
                    ZonResult_ThrowIfFailed(kSocketErrEndMoved);
                }
                m_end = m_tailPosition + got;
            }
            if (got + available < wanted)
            {
                wanted = got + available;
            }
        }
        m_tail += got;
        m_tailPosition += got;
        // Once the tail reaches the end, post frames after it are cleared so readers past the end
        // see silence.
        if (EndKnown() && m_tailPosition >= m_end && m_post > 0 && m_tail < m_capacity)
        {
            Ops().Zero(OffsetPointer(m_tail), m_post);
        }
    }
    frames = wanted;
    return wanted;
}

int64_t CDataCachingBuffer::Advance(int64_t frames)
{
    // Moves within the held frames shift the head; negative or larger moves seek.
    if (frames >= 0 && frames <= m_tail - m_head)
    {
        m_head += frames;
    }
    else
    {
        int64_t position = GetHeadPosition() + frames;
        Seek(position);
    }
    return GetHeadPosition();
}

CFramePointer CDataCachingBuffer::GetFrames(int64_t offset) const
{
    // Negative offsets reach back over consumed frames into the pre area, down to -pre from offset
    // 0.
    if (offset >= m_tail - m_head || m_head + offset < -m_pre)
    {
        return CFramePointer(*this, nullptr);
    }
    return OffsetPointer(m_head + offset);
}

uint8_t* CDataCachingBuffer::GetFrameAddress(int64_t offset)
{
    return hostMemory != 0 ? GetFrames(offset).data : nullptr;
}

const uint8_t* CDataCachingBuffer::GetFrameAddress(int64_t offset) const
{
    return hostMemory != 0 ? GetFrames(offset).data : nullptr;
}

int64_t CDataCachingBuffer::GetEnd() const
{
    return m_end;
}

int64_t CDataCachingBuffer::CopySidebandTo(CSidebandList& destination, int64_t frames, int64_t position)
{
    return m_sideband.CopyRangeTo(destination, frames, position);
}

CSidebandEntry CDataCachingBuffer::FindTag(int64_t position) const
{
    return m_sideband.FindAtOrBefore(position);
}

int64_t CDataCachingBuffer::GetHeadPosition() const
{
    // E.g. tail position 5000, tail 800, head 300 gives head position 4500.
    return m_tailPosition - m_tail + m_head;
}

void CDataCachingBuffer::TrimSideband()
{
    m_sideband.Trim(m_tailPosition - m_tail, m_tailPosition);
}

int64_t CDataCachingBuffer::Seek(int64_t& position)
{
    int64_t target = std::max<int64_t>(position, 0);
    if (EndKnown())
    {
        target = std::min(target, m_end);
    }
    const int64_t headPosition = GetHeadPosition();
    // A target outside the held frames empties the window there; one inside only moves the head
    // forward, e.g. 4900 in the example above sets head to 700.
    if (target < headPosition || target >= m_tailPosition)
    {
        m_head = 0;
        m_tail = 0;
        m_tailPosition = target;
    }
    else if (target != headPosition)
    {
        m_head = m_tail - (m_tailPosition - target);
    }
    TrimSideband();
    position = target;
    return target;
}

int64_t CDataCachingBuffer::ShortenEnd(int64_t& frames)
{
    if (!EndKnown())
    {
        ZonResult_ThrowIfFailed(kSocketErrEndOfStream);
        return m_end;
    }
    // frames is clamped to 0 through the end and handed back as cut: end 10000, tail position
    // 9800, cutting 500 gives end 9500 and drops the last 300 held frames.
    frames = std::min(std::max<int64_t>(frames, 0), m_end);
    const int64_t newEnd = m_end - frames;
    if (newEnd < m_tailPosition)
    {
        const int64_t difference = m_tailPosition - newEnd;
        m_tail -= difference;
        m_tailPosition -= difference;
        // With nothing left after the head, the window restarts empty at the new end.
        if (m_head >= m_tail)
        {
            m_head = 0;
            m_tail = 0;
        }
    }
    TrimSideband();
    m_end = newEnd;
    return m_end;
}

int64_t CDataCachingBuffer::Shrink(int64_t capacity)
{
    if (capacity > 0 && capacity < m_capacity)
    {
        CFrameBlock fresh;
        fresh.Allocate(*this, capacity + m_pre + m_post, true);
        const int64_t held = m_tail - m_head;
        // The oldest frames are kept and the newest dropped, so the head position holds: 600 held
        // at tail position 5000 shrunk to 400 leaves tail position 4800, head position still 4400.
        const int64_t kept = std::min(capacity, held);
        if (kept > 0)
        {
            Ops().Copy(CFramePointer(fresh, fresh.data + m_pre * fresh.bytesPerFrame), OffsetPointer(m_head), kept);
        }
        m_blockHolder.block.TakeFrom(fresh);
        m_tailPosition -= held - kept;
        m_head = 0;
        m_tail = kept;
        m_capacity = capacity;
        TrimSideband();
    }
    return m_capacity;
}
