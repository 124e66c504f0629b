#pragma once

// The sound faces of the socket library: data sockets whose frames are
// interleaved samples of a sample type, a channel count and a rate, with the
// operations that connect and adapt sound streams. Every sound socket
// derives from CSoundPullSocket or CSoundPushSocket. Driven by one thread at
// a time, like every socket.

#include "CDataSocket.h"
#include "CSampleRateConverterOptions.h"
#include "CSoundTraits.h"

#include <cstdint>

class CSoundPumpSocket;
class CSoundPushSocket;

class CSoundPullSocket : public CDataPullSocket, public CSoundTraits
{
public:
    explicit CSoundPullSocket(const CSoundTraits& traits);
    ~CSoundPullSocket() override;

    uint32_t SetSampleType(const uint32_t& type) override;
    void SetChannels(int32_t channelCount) override;

    // A sound pump (with format adaptation) into push when it is a sound push
    // socket, otherwise a pump without downstream; the default converter
    // options. clearAfterUse is not taken. Never throws: returns 0, or
    // kSocketErrState with out left empty.
    int32_t CreatePump(CCountedPtr<CDataPumpSocket>& out, CDataPushSocket* push, int64_t chunkFrames,
                       CDataPumpProgress* progress, bool clearAfterUse) override;

    // A CSoundPumpSocket from this socket into push (may be null). Never
    // throws; out stays empty on any failure.
    virtual void CreateSoundPump(CCountedPtr<CSoundPumpSocket>& out, CSoundPushSocket* push,
                                 const CSampleRateConverterOptions& options, int64_t chunkFrames,
                                 CDataPumpProgress* progress);
    // Serves the request through a sound pump made for it (kSocketErrState
    // when none can be made); returns the frames moved.
    virtual int64_t SoundPumpTo(CSoundPushSocket* push, CDataRequest& request, int64_t downstreamPosition,
                                const CSampleRateConverterOptions& options, int64_t chunkFrames,
                                CDataPumpProgress* progress);
    // Builders of a socket (or short chain) over this one that delivers the
    // wanted traits; they raise their failures.
    virtual void ConvertTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                           const CSampleRateConverterOptions& options, int64_t chunkFrames);
    virtual void AdaptTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                         const CSampleRateConverterOptions& options, int64_t chunkFrames);
    virtual void SelectChannel(CCountedPtr<CSoundPullSocket>& out, int32_t channelIndex, int32_t channelCount,
                               int64_t chunkFrames);
    virtual void SelectFirstTwoChannels(CCountedPtr<CSoundPullSocket>& out, int64_t chunkFrames);
    // Replaces the upstream; a socket without one refuses (false).
    virtual bool SetUpstream(CSoundPullSocket* upstream);
};

class CSoundPushSocket : public CDataPushSocket, public CSoundTraits
{
public:
    explicit CSoundPushSocket(const CSoundTraits& traits);
    ~CSoundPushSocket() override;

    uint32_t SetSampleType(const uint32_t& type) override;
    void SetChannels(int32_t channelCount) override;

    // Replaces the downstream; a socket without one refuses (false).
    virtual bool SetDownstream(CSoundPushSocket* downstream);
    // Builders of a socket (or short chain) that accepts the offered traits
    // and writes into this one; they raise their failures.
    virtual void ConvertFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                             const CSampleRateConverterOptions& options, int64_t chunkFrames);
    virtual void AdaptFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                           const CSampleRateConverterOptions& options, int64_t chunkFrames);
};
