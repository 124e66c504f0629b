/*
 * Gives reads without a position one. The data re-randomizer keeps a cursor: it fills the cursor
 * into requests that carry no position, moves the cursor to any position a request does carry, and
 * after the forwarded read advances it by the frames done. The sound variant also offers the sound
 * pull interface and forwards its read and length to the data part.
 */
#include "CReRandomizerPullSocket.h"

#include "ZonResult.h"

namespace
{
CSoundTraits SoundTraitsOf(const CSoundPullSocket* upstream)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    return upstream->GetSoundTraits();
}

// A null upstream gives empty traits here; SoundTraitsOf, run first for the first-declared base,
// has already raised for it.
CDataTraits ReRandomizedDataTraitsOf(const CSoundPullSocket* upstream)
{
    return upstream != nullptr ? upstream->GetDataTraits() : CDataTraits();
}
} // namespace

CDataReRandomizerPullSocket::CDataReRandomizerPullSocket(const CDataTraits& traits, CDataPullSocket* upstream)
    : CDataForwardPullSocket(traits, upstream)
{
}

CDataReRandomizerPullSocket::~CDataReRandomizerPullSocket() = default;

int64_t CDataReRandomizerPullSocket::DoRead(CDataRequest& request)
{
    // The sub-request carries the resolved position to the forwarded read, while the caller's
    // request keeps its own.
    CDataRequest sub(request, request.frames, request.position);
    if (sub.position == kPositionNone)
    {
        sub.position = m_cursor;
    }
    else
    {
        m_cursor = sub.position;
    }
    CDataForwardPullSocket::DoRead(sub);
    // The cursor moves by the frames done even when the read failed part way.
    m_cursor += sub.done;
    if (request.IsPending() || sub.Failed())
    {
        request.TakeResult(sub, sub.done);
    }
    request.done = sub.done;
    return request.Complete();
}

// The upstream is held twice, as the data part's upstream and as m_soundUpstream.
CSoundReRandomizerPullSocket::CSoundReRandomizerPullSocket(CSoundPullSocket* upstream)
    : CSoundPullSocket(SoundTraitsOf(upstream)),
      CDataReRandomizerPullSocket(ReRandomizedDataTraitsOf(upstream), upstream),
      m_soundUpstream(upstream)
{
}

CSoundReRandomizerPullSocket::~CSoundReRandomizerPullSocket() = default;

int64_t CSoundReRandomizerPullSocket::DoRead(CDataRequest& request)
{
    return CDataReRandomizerPullSocket::DoRead(request);
}

int64_t CSoundReRandomizerPullSocket::DoGetLength()
{
    return CDataReRandomizerPullSocket::DoGetLength();
}
