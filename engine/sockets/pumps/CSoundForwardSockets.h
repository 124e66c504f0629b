#pragma once

// Sound sockets that hold one neighbour and pass every transfer on, giving
// their descendants a place to process the frames (ProcessFrames). The
// neighbour may be connected after construction (SetUpstream /
// SetDownstream or the slot); without one, transfers fail with
// kSocketErrState.

#include "CSoundSocket.h"

class CSoundForwardPullSocket : public CSoundPullSocket
{
public:
    explicit CSoundForwardPullSocket(const CSoundTraits& traits, CSoundPullSocket* upstream = nullptr);
    ~CSoundForwardPullSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    int64_t DoGetLength() override;
    // Takes a reference to the new upstream and drops the old one.
    bool SetUpstream(CSoundPullSocket* upstream) override;
    virtual CCountedPtr<CSoundPullSocket>& UpstreamSlot();

protected:
    CCountedPtr<CSoundPullSocket> m_upstream;
};

class CSoundForwardPushSocket : public CSoundPushSocket
{
public:
    explicit CSoundForwardPushSocket(const CSoundTraits& traits, CSoundPushSocket* downstream = nullptr);
    ~CSoundForwardPushSocket() override;

    int64_t DoWrite(CDataRequest& request) override;
    int32_t DoFlush(void* argument) override;
    // Takes a reference to the new downstream and drops the old one.
    bool SetDownstream(CSoundPushSocket* downstream) override;
    virtual CCountedPtr<CSoundPushSocket>& DownstreamSlot();

protected:
    CCountedPtr<CSoundPushSocket> m_downstream;
};
