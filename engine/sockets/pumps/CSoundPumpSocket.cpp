/*
 * Builds a data pump whose upstream is the sound source. When there is a push socket, the source
 * is first adapted with AdaptTo to that socket's sound traits, and the pump's sound traits follow
 * the push socket. DoRun forwards to the data pump's loop on a copy of the downstream position, so
 * the caller's variable is never advanced.
 */
#include "CSoundPumpSocket.h"

#include "ZonResult.h"

namespace
{
// Runs inside the base initializer. A null upstream is raised; without a downstream the upstream
// itself is pumped; with one, the chain that AdaptTo builds toward the downstream's traits is
// pumped.
CCountedPtr<CDataPullSocket> SourceFor(CSoundPullSocket* upstream, CSoundPushSocket* downstream,
                                       const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CCountedPtr<CDataPullSocket>();
    }
    if (downstream == nullptr)
    {
        return CCountedPtr<CDataPullSocket>(upstream);
    }
    CCountedPtr<CSoundPullSocket> adapted;
    upstream->AdaptTo(adapted, downstream->GetSoundTraits(), options, chunkFrames);
    return CCountedPtr<CDataPullSocket>(adapted);
}

// The downstream's traits win; the upstream's apply only when there is no downstream.
CSoundTraits SoundTraitsFor(const CSoundPullSocket* upstream, const CSoundPushSocket* downstream)
{
    if (downstream != nullptr)
    {
        return downstream->GetSoundTraits();
    }
    return upstream != nullptr ? upstream->GetSoundTraits() : CSoundTraits();
}
} // namespace

CSoundPumpSocket::CSoundPumpSocket(CSoundPullSocket* upstream, CSoundPushSocket* downstream,
                                   const CSampleRateConverterOptions& options, int64_t chunkFrames,
                                   CDataPumpProgress* progress)
    : CDataPumpSocket(SourceFor(upstream, downstream, options, chunkFrames).Get(), downstream, chunkFrames, progress,
                      false),
      CSoundTraits(SoundTraitsFor(upstream, downstream))
{
}

CSoundPumpSocket::~CSoundPumpSocket() = default;

int64_t CSoundPumpSocket::DoRun(CDataRequest& request, int64_t& downstreamPosition, CDataPumpObserver* observer)
{
    // Because of the copy, the positions advanced in the loop are never seen by the caller.
    int64_t position = downstreamPosition;
    return CDataPumpSocket::DoRun(request, position, observer);
}
