#pragma once

// The toss socket that a push adaptation ends in when no socket can turn
// the offered channels into the downstream's: it discards every frame like
// any toss socket, and says so once, at warning level, the first time it
// discards audio.

#include "CSoundTossSocket.h"

#include <cstdint>

class CSoundDiscardingTossSocket : public CSoundTossSocket
{
public:
    // offered: the traits written into it; downstreamChannels: the channel
    // count that could not be reached (for the warning).
    CSoundDiscardingTossSocket(const CSoundTraits& offered, int32_t downstreamChannels);
    ~CSoundDiscardingTossSocket() override;

    int64_t DoWrite(CDataRequest& request) override;

    bool HasWarned() const { return m_warned; }

private:
    int32_t m_downstreamChannels;
    bool m_warned = false;
};
