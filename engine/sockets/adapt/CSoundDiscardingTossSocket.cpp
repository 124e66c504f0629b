/*
 * Discards every frame written through the toss socket's own write, logging one warning on the
 * first write that carries frames.
 */
#include "CSoundDiscardingTossSocket.h"

#include "ZonLog.h"

// The socket belongs to the audio converter's adaptation chains.
ZON_LOG_CHANNEL("ZRAVAudioConverter");

CSoundDiscardingTossSocket::CSoundDiscardingTossSocket(const CSoundTraits& offered, int32_t downstreamChannels)
    : CSoundTossSocket(offered), m_downstreamChannels(downstreamChannels)
{
}

CSoundDiscardingTossSocket::~CSoundDiscardingTossSocket() = default;

int64_t CSoundDiscardingTossSocket::DoWrite(CDataRequest& request)
{
    // Writes of zero or fewer frames never trigger the warning, and m_warned limits it to once per
    // socket.
    if (!m_warned && request.frames > 0)
    {
        m_warned = true;
        ZON_WRN("CSoundTossSocket::DoWrite", "discarding audio: %d channels cannot be written into %d channels",
                GetChannels(), m_downstreamChannels);
    }
    return CSoundTossSocket::DoWrite(request);
}
