#pragma once

// A pump between a sound pull socket and a sound push socket. When a push
// socket is given, a format-adaptation chain (AdaptTo) sits in front of the
// pull socket, so that the frames moved have the push socket's traits.

#include "CDataPumpSocket.h"
#include "CSampleRateConverterOptions.h"
#include "CSoundSocket.h"
#include "CSoundTraits.h"

class CSoundPumpSocket : public CDataPumpSocket, public CSoundTraits
{
public:
    // Raises E_POINTER without an upstream, and the failures of AdaptTo and of
    // the data pump. Its sound traits are the downstream's, or the upstream's
    // without a downstream.
    CSoundPumpSocket(CSoundPullSocket* upstream, CSoundPushSocket* downstream,
                     const CSampleRateConverterOptions& options, int64_t chunkFrames, CDataPumpProgress* progress);
    ~CSoundPumpSocket() override;

    // The data pump's loop with a copy of the downstream position.
    int64_t DoRun(CDataRequest& request, int64_t& downstreamPosition, CDataPumpObserver* observer) override;
};
