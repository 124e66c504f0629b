/*
 * Keeps a window of consecutive upstream chunks in one frame block, with three chunks of silence
 * before and after it, and serves them by chunk number (GetChunk) or as an ordered frame stream
 * (DoRead). The window is filled lazily. The first GetChunk primes it from position 0. Later calls
 * slide it so the wanted chunk, and where room allows its neighbours, lie inside; the slots they
 * share are moved and only the chunks that came in are read. DoRead turns its read position into
 * chunk numbers and copies out of GetChunk's result. m_end starts as the upstream's length and is
 * lowered whenever a window read comes back short.
 */
#include "CSoundChunkyInputBuffer.h"

#include "CFrameOps.h"
#include "ZonResult.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
// Silence kept before and after the window, in chunks.
constexpr int64_t kMarginChunks = 3;

// The flags of the window reads: every nested failure, short read and
// timeout, and any failure of the read itself, is raised.
constexpr int32_t kWindowReadFlags = CDataRequest::ThrowOnNestedFailure | CDataRequest::ThrowOnNestedShort |
                                     CDataRequest::ThrowOnNestedTimeout | CDataRequest::ThrowOnFailure;

CSoundTraits ChunkyInputTraitsOf(const CSoundPullSocket* upstream)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    return upstream->GetSoundTraits();
}

int64_t LengthOf(CSoundPullSocket* upstream)
{
    return upstream != nullptr ? upstream->GetLength() : kPositionNone;
}
} // namespace

// The block spans windowChunks plus six margin chunks: a window of 4 with 256-frame chunks gives
// (4 + 6) × 256 = 2560 frames, and slot 0 starts 768 frames in.
CSoundChunkyInputBuffer::CSoundChunkyInputBuffer(CSoundPullSocket* upstream, int32_t windowChunks, int64_t chunkFrames,
                                                 bool primeNow)
    : CSoundPullSocket(ChunkyInputTraitsOf(upstream)), m_upstream(upstream), m_end(LengthOf(upstream)),
      m_margin(kMarginChunks * chunkFrames), m_windowChunks(windowChunks), m_chunk(chunkFrames),
      m_chunkCount(kUnknownChunkCount)
{
    // The block must stay addressable with 64-bit frame offsets.
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (windowChunks < 1 || chunkFrames < 1 || chunkFrames > limit || bytesPerFrame < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        m_windowChunks = 1;
        m_chunk = 1;
        m_margin = kMarginChunks;
    }
    // A negative upstream length is treated as unknown, like a missing upstream.
    if (m_end < 0)
    {
        m_end = kPositionNone;
    }
    else
    {
        // The chunk count is the end rounded up to whole chunks and capped at kUnknownChunkCount.
        // An end of 1000 with 256-frame chunks gives 999 / 256 + 1 = 4, and an end of 0 gives 1.
        m_chunkCount = static_cast<int32_t>(std::min<int64_t>((m_end - 1) / m_chunk + 1, kUnknownChunkCount));
    }
    m_block.Allocate(GetDataTraits(), (windowChunks + 2 * kMarginChunks) * chunkFrames, true);
    if (primeNow && m_upstream)
    {
        // Priming here has neither timeout nor handler, so a short first read records the end
        // instead of failing.
        Prime(CDataRequest::kNoTimeout, nullptr);
    }
}

CSoundChunkyInputBuffer::~CSoundChunkyInputBuffer() = default;

// Slot 0 is the window's first chunk; negative slots and slots from m_windowChunks on fall in the
// silent margins.
CFramePointer CSoundChunkyInputBuffer::SlotFrames(int64_t slot) const
{
    return m_block.Advanced(m_margin + slot * m_chunk);
}

// Zeroes both margins and reads the first window, or the whole stream when its known end is
// shorter, from position 0 into slot 0; whatever does not arrive is silenced. With a timeout or
// handler, a short read returns false and leaves the buffer unprimed, so the next GetChunk tries
// again; without either, the short count becomes the stream's end.
bool CSoundChunkyInputBuffer::Prime(int64_t timeout, CDataErrorHandler* handler)
{
    const CFrameOps& ops = Ops();
    const int64_t window = static_cast<int64_t>(m_windowChunks) * m_chunk;
    ops.Zero(m_block, m_margin);
    ops.Zero(SlotFrames(m_windowChunks), m_margin);
    int64_t wanted = window;
    // With an end of 300 frames and a window of 4 × 256 = 1024 frames, only 300 frames are asked
    // for and the other 724 are zeroed.
    if (EndKnown() && m_end < window)
    {
        wanted = m_end;
        ops.Zero(SlotFrames(0).Advanced(m_end), window - m_end);
    }
    CDataRequest request(wanted, SlotFrames(0), 0, kWindowReadFlags, &m_sideband);
    const int64_t got = std::max<int64_t>(m_upstream->Read(request), 0);
    if (got < wanted)
    {
        ops.Zero(SlotFrames(0).Advanced(got), window - got);
        if (timeout != CDataRequest::kNoTimeout || handler != nullptr)
        {
            return false;
        }
        m_end = got;
    }
    m_windowStart = 0;
    m_primed = true;
    return true;
}

// Entries are gathered in a fresh list before being added to m_sideband. For example, with
// 256-frame chunks, first 2, count 2 and an end of 700, the position is 512, the slots hold 512
// frames, 188 are asked for and 324 are zeroed.
bool CSoundChunkyInputBuffer::ReadChunks(int64_t first, int32_t slot, int32_t count, int64_t timeout,
                                         CDataErrorHandler* handler)
{
    const CFrameOps& ops = Ops();
    const int64_t position = first * m_chunk;
    const int64_t frames = static_cast<int64_t>(count) * m_chunk;
    int64_t wanted = frames;
    if (EndKnown() && m_end - position < wanted)
    {
        wanted = std::max<int64_t>(m_end - position, 0);
    }
    int64_t got = 0;
    int32_t status = 0;
    if (wanted > 0)
    {
        CSidebandList fresh;
        CDataRequest request(wanted, SlotFrames(slot), position, kWindowReadFlags, &fresh, handler, timeout);
        got = std::min(std::max<int64_t>(m_upstream->Read(request), 0), wanted);
        status = request.status;
        m_sideband.AddAll(fresh);
    }
    // Whatever did not come back is silence, also a chunk wholly beyond an
    // end learnt after construction.
    ops.Zero(SlotFrames(slot).Advanced(got), frames - got);
    if (got < wanted)
    {
        // A short read marks the end of the stream unless its status is a failure other than end
        // of stream; the end is then lowered to where the data stopped.
        if (status < 0 && status != kSocketErrEndOfStream)
        {
            return false;
        }
        m_end = position + got;
    }
    return true;
}

CFramePointer CSoundChunkyInputBuffer::GetChunk(int64_t chunk, CSidebandList* list)
{
    return GetChunk(chunk, list, CDataRequest::kNoTimeout, nullptr);
}

CFramePointer CSoundChunkyInputBuffer::GetChunk(int64_t chunk, CSidebandList* list, int64_t timeout,
                                                CDataErrorHandler* handler)
{
    CFramePointer none(GetDataTraits(), nullptr);
    // The list is cleared only once priming has succeeded.
    if (!m_upstream || (!m_primed && !Prime(timeout, handler)))
    {
        return none;
    }
    if (list != nullptr)
    {
        list->Clear();
    }
    const int64_t count = m_chunkCount;
    const int64_t window = m_windowChunks;
    int64_t i = chunk;
    int64_t overshoot = 0;
    // A chunk before 0 maps to chunk 0 with an overshoot of -1 or -2. A chunk at or past the count
    // maps to the last chunk with an overshoot of 1 or 2. The overshoot then picks a silent margin
    // slot, so chunk -5 returns slot -2 relative to chunk 0.
    if (i < 0)
    {
        overshoot = std::max<int64_t>(i, -2);
        i = 0;
    }
    else if (i >= count)
    {
        overshoot = std::min<int64_t>(i - count + 1, 2);
        i = count - 1;
    }

    // Moving back, the window ends one chunk after i; moving forward, it starts one chunk before
    // i. With a window of 4 starting at 0, chunk 5 gives start 4; with start 10, chunk 8 gives
    // start 6.
    int64_t start = m_windowStart;
    if (std::max<int64_t>(i - 1, 0) < start)
    {
        start = i - window + 2;
    }
    else if (start + window < std::min<int64_t>(count, i + 2))
    {
        start = i - 1;
    }
    // A window too short for the neighbours of the chunk must at least hold
    // the chunk itself.
    if (i < start || i >= start + window)
    {
        start = i;
    }
    // Clamping keeps the window inside the stream's chunks, and a stream shorter than the window
    // keeps it at 0.
    start = std::max<int64_t>(std::min<int64_t>(start, count - window), 0);

    const int64_t delta = start - m_windowStart;
    if (delta != 0 || !m_windowValid)
    {
        const CFrameOps& ops = Ops();
        // The start is stored before reading, so after a failed read the next call sees a delta of
        // 0 and, with m_windowValid false, reads the whole window again.
        m_windowStart = static_cast<int32_t>(start);
        m_sideband.Trim(start * m_chunk, (start + window) * m_chunk);
        bool ok = true;
        // Overlapping windows keep the slots they share. Moving from start 6 to start 4 with a
        // window of 4 copies chunks 6 and 7 into slots 2 and 3, then reads chunks 4 and 5 into
        // slots 0 and 1.
        if (m_windowValid && std::llabs(delta) < window)
        {
            if (delta < 0)
            {
                ops.Copy(SlotFrames(-delta), SlotFrames(0), (window + delta) * m_chunk);
                ok = ReadChunks(start, 0, static_cast<int32_t>(-delta), timeout, handler);
            }
            else
            {
                ops.Copy(SlotFrames(0), SlotFrames(delta), (window - delta) * m_chunk);
                ok = ReadChunks(start + window - delta, static_cast<int32_t>(window - delta),
                                static_cast<int32_t>(delta), timeout, handler);
            }
        }
        else
        {
            ok = ReadChunks(start, 0, static_cast<int32_t>(window), timeout, handler);
        }
        m_windowValid = ok;
        if (!ok)
        {
            return none;
        }
    }
    // Silent overshoot chunks receive no entries.
    if (list != nullptr && overshoot == 0)
    {
        m_sideband.CopyRangeTo(*list, m_chunk, i * m_chunk);
    }
    return SlotFrames(i + overshoot - start);
}

// Copies frames from the read position chunk by chunk through GetChunk. It stops at a known end,
// on a failed window read, or when the request is full; a null destination address only advances
// the position.
int64_t CSoundChunkyInputBuffer::DoRead(CDataRequest& request)
{
    const CFrameOps& ops = Ops();
    if (m_positionedReads && request.position != kPositionNone)
    {
        // Before the stream the silent chunks serve.
        m_readPosition = request.position;
    }
    int64_t wanted = std::max<int64_t>(request.frames, 0);
    int64_t delivered = 0;
    CFramePointer destination = request.data;
    while (delivered < wanted)
    {
        if (EndKnown())
        {
            wanted = std::min(wanted, delivered + std::max<int64_t>(m_end - m_readPosition, 0));
            if (delivered >= wanted)
            {
                break;
            }
        }
        // Floor division: a position before 0 lies in a silent chunk.
        int64_t chunk = m_readPosition / m_chunk;
        // For position -10 with 256-frame chunks, -10 / 256 is 0, so the chunk becomes -1 and the
        // offset 246, giving 10 silent frames.
        if (m_readPosition < 0 && chunk * m_chunk != m_readPosition)
        {
            --chunk;
        }
        const CFramePointer frames = GetChunk(chunk, nullptr, request.timeout, request.errorHandler.Get());
        if (frames.data == nullptr)
        {
            break;
        }
        // The window read may have found the end.
        if (EndKnown())
        {
            wanted = std::min(wanted, delivered + std::max<int64_t>(m_end - m_readPosition, 0));
        }
        const int64_t offset = m_readPosition - chunk * m_chunk;
        const int64_t n = std::min(m_chunk - offset, wanted - delivered);
        if (n <= 0)
        {
            break;
        }
        if (destination.data != nullptr)
        {
            destination = ops.Copy(destination, frames.Advanced(offset), n);
        }
        if (request.destination != nullptr)
        {
            CSidebandList entries;
            m_sideband.CopyRangeTo(entries, n, m_readPosition);
            request.destination->AddAll(entries);
        }
        m_readPosition += n;
        delivered += n;
    }
    // The status is 0 with the frames delivered so far, even when a window read ended the loop.
    request.SetResult(0, delivered);
    return request.Complete();
}

// The end becomes known, or smaller, once a window read comes back short.
int64_t CSoundChunkyInputBuffer::DoGetLength()
{
    return m_end;
}
