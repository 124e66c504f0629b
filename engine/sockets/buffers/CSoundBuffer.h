#pragma once

// A CDataBuffer that also presents the sound-socket faces. Every read,
// write, length and pump operation of either face is the data buffer's, so
// its PumpTo makes a plain data pump (no format adaptation), while
// CreatePump called on its sound pull face makes a sound pump.

#include "CDataBuffer.h"
#include "CSoundSocket.h"

class CSoundBuffer : public CDataBuffer, public CSoundPullSocket, public CSoundPushSocket
{
public:
    CSoundBuffer(const CSoundTraits& traits, int64_t capacity, int32_t flags = 0,
                 const CSidebandEntry* initialEntries = nullptr, int32_t initialCount = 0, int64_t pre = 0,
                 int64_t post = 0);
    ~CSoundBuffer() override;

    int64_t QuerySize(int kind) const override;

    int64_t DoRead(CDataRequest& request) override;
    int64_t DoGetLength() override;
    int64_t DoWrite(CDataRequest& request) override;
    int32_t DoFlush(void* argument) override;
    int64_t PumpTo(CDataPushSocket* push, CDataRequest& request, int64_t downstreamPosition, int64_t chunkFrames,
                   CDataPumpProgress* progress, bool clearAfterUse) override;

    CDataPullSocket* AsDataPull() { return static_cast<CDataBuffer*>(this); }
    CDataPushSocket* AsDataPush() { return static_cast<CDataBuffer*>(this); }
    CSoundPullSocket* AsSoundPull() { return this; }
    CSoundPushSocket* AsSoundPush() { return this; }
    const CSoundTraits& GetSoundTraits() const { return CSoundPullSocket::GetSoundTraits(); }
    const CDataTraits& GetDataTraits() const { return CDataBuffer::GetDataTraits(); }
};
