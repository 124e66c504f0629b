/*
 * Puts sound traits on a CDataBuffer: the data buffer is built from data traits that take only the
 * frame size from the sound traits, the sound pull and push faces carry the full traits, and
 * reads, writes, length, flush and pumps all go to the data buffer's own code.
 */
#include "CSoundBuffer.h"

namespace
{
CDataTraits BufferDataTraitsOf(const CSoundTraits& traits)
{
    CDataTraits data;
    data.bytesPerFrame = traits.GetBytesPerFrame();
    return data;
}
} // namespace

CSoundBuffer::CSoundBuffer(const CSoundTraits& traits, int64_t capacity, int32_t flags,
                           const CSidebandEntry* initialEntries, int32_t initialCount, int64_t pre, int64_t post)
    : CDataBuffer(BufferDataTraitsOf(traits), capacity, flags, initialEntries, initialCount, pre, post),
      CSoundPullSocket(traits),
      CSoundPushSocket(traits)
{
}

CSoundBuffer::~CSoundBuffer() = default;

int64_t CSoundBuffer::QuerySize(int kind) const
{
    const int64_t size = CDataBuffer::QuerySize(kind);
    // Kind 1 swaps the data buffer's object size for this object's; other kinds pass through
    // unchanged.
    return kind == 1 ? size - static_cast<int64_t>(sizeof(CDataBuffer)) + static_cast<int64_t>(sizeof(*this)) : size;
}

int64_t CSoundBuffer::DoRead(CDataRequest& request)
{
    return CDataBuffer::DoRead(request);
}

int64_t CSoundBuffer::DoGetLength()
{
    return CDataBuffer::DoGetLength();
}

int64_t CSoundBuffer::DoWrite(CDataRequest& request)
{
    return CDataBuffer::DoWrite(request);
}

int32_t CSoundBuffer::DoFlush(void* argument)
{
    return CDataBuffer::DoFlush(argument);
}

int64_t CSoundBuffer::PumpTo(CDataPushSocket* push, CDataRequest& request, int64_t downstreamPosition,
                             int64_t chunkFrames, CDataPumpProgress* progress, bool clearAfterUse)
{
    // The data buffer's own pull face makes the pump, with the data CreatePump.
    return AsDataPull()->CDataPullSocket::PumpTo(push, request, downstreamPosition, chunkFrames, progress,
                                                 clearAfterUse);
}
